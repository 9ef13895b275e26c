// wsprintf and wvsprintf with the platform's format directives, and the conversion core they share
// with FormatMessage.
#include <cstdarg>
#include <cstring>
#include <string>
#include <type_traits>

#include "Formatter.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Both wsprintf forms pass this as the limit. VFormat stops appending once the text reaches 1024
// characters, then cuts it to 1023 so the terminator still fits.
constexpr size_t kWsprintfLimit = 1024;  // characters the platform writes, terminator included

// Counts characters up to the first NUL, but no more than `precision` when it is non-negative. For
// "hello", precision 3 gives 3 and precision -1 gives 5. The precision test comes first, so with a
// precision the string is never read past that many characters.
template <class Char>
size_t Length(const Char* s, int precision) {
  size_t n = 0;
  while ((precision < 0 || n < size_t(precision)) && s[n]) ++n;
  return n;
}

// Appends text of either width to an output of the family's width (converting in the ANSI page).
void AppendText(std::u16string& out, const char16_t* s, size_t n) { out.append(s, n); }
void AppendText(std::string& out, const char* s, size_t n) { out.append(s, n); }
// The mixed-width pairs serve %s/%S and %c/%C when the argument's width differs from the output's.
void AppendText(std::u16string& out, const char* s, size_t n) { out += AnsiToUtf16(std::string_view(s, n)); }
void AppendText(std::string& out, const char16_t* s, size_t n) { out += Utf16ToAnsi(std::u16string_view(s, n)); }

template <class Char>
void Pad(std::basic_string<Char>& out, size_t count, Char c) {
  out.append(count, c);
}

// Width -1 (none given) counts as 0. A body already as wide as the width or wider is appended
// whole, never cut. Example: width 5, body "42", no '-' gives "   42"; with '-' it gives "42   ".
template <class Char>
void AppendPadded(const FormatSpec& spec, const std::basic_string<Char>& body, std::basic_string<Char>& out) {
  size_t width = spec.width > 0 ? size_t(spec.width) : 0;
  if (body.size() >= width) {
    out += body;
  } else if (spec.left) {
    out += body;
    Pad(out, width - body.size(), Char(' '));
  } else {
    Pad(out, width - body.size(), Char(' '));
    out += body;
  }
}

// The size modifier decides how many low bits of `raw` count. For d and i they are sign-extended
// from 16, 32 or 64 bits; for the other types they are zero-extended. Example: %hd with raw 0xFFFF
// reads int16 -1, so `negative` is set and `magnitude` is 1.
template <class Char>
void AppendNumber(const FormatSpec& spec, uint64_t raw, std::basic_string<Char>& out) {
  bool negative = false;
  uint64_t magnitude = 0;
  const bool is64 = spec.size == FormatSpec::Int64;
  if (spec.type == 'd' || spec.type == 'i') {
    int64_t v = is64 ? int64_t(raw) : spec.size == FormatSpec::Short ? int64_t(int16_t(raw)) : int64_t(int32_t(raw));
    negative = v < 0;
    // The negation is done in unsigned arithmetic, so INT64_MIN gives magnitude 2^63 without
    // signed overflow.
    magnitude = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  } else {
    magnitude = is64 ? raw : spec.size == FormatSpec::Short ? uint64_t(uint16_t(raw)) : uint64_t(uint32_t(raw));
  }
  unsigned base = 10;
  const char* digitsOf = "0123456789abcdef";
  // 'p' is printed in hexadecimal with the uppercase digits, like 'X'. Every type other than x, X,
  // p and o stays decimal.
  if (spec.type == 'x' || spec.type == 'X' || spec.type == 'p') base = 16;
  if (spec.type == 'o') base = 8;
  if (spec.type == 'X' || spec.type == 'p') digitsOf = "0123456789ABCDEF";
  std::string digits;
  // Digits come least significant first and are inserted at the front. The do-while makes a zero
  // value give "0" rather than nothing.
  do {
    digits.insert(digits.begin(), digitsOf[magnitude % base]);
    magnitude /= base;
  } while (magnitude);
  // A precision sets the minimum number of digits: %.4x of 0x1F gives "001f".
  if (spec.precision >= 0 && digits.size() < size_t(spec.precision))
    digits.insert(0, size_t(spec.precision) - digits.size(), '0');
  // Precision 0 with value zero prints no digits at all, though a sign or prefix added below still
  // appears.
  if (spec.precision == 0 && digits == "0") digits.clear();
  std::string prefix;
  if (negative) prefix = "-";
  else if (spec.plus && (spec.type == 'd' || spec.type == 'i')) prefix = "+";
  else if (spec.space && (spec.type == 'd' || spec.type == 'i')) prefix = " ";
  // '#' adds 0x or 0X only for x and X, never for p. For o it adds one leading 0 unless the digits
  // already begin with one.
  if (spec.alt && (spec.type == 'x' || spec.type == 'X')) prefix += spec.type == 'x' ? "0x" : "0X";
  if (spec.alt && spec.type == 'o' && (digits.empty() || digits[0] != '0')) prefix += "0";
  size_t width = spec.width > 0 ? size_t(spec.width) : 0;
  // Zero padding applies only without '-' and without a precision, and goes between the prefix and
  // the digits. Example: %#06x of 0xab has prefix "0x" and digits "ab", so two zeros are inserted
  // giving "0x00ab", and AppendPadded has nothing left to pad.
  if (spec.zero && !spec.left && spec.precision < 0 && prefix.size() + digits.size() < width)
    digits.insert(0, width - prefix.size() - digits.size(), '0');
  std::string text = prefix + digits;
  // The text here is ASCII only, so widening it character by character to Char is exact.
  AppendPadded(spec, std::basic_string<Char>(text.begin(), text.end()), out);
}

}  // namespace

// Flags may repeat and come in any order. A '0' counts as the zero flag only before the first
// width digit, because the flag loop stops at the first other character. Example: "-08.3lld" sets
// left and zero, width 8, precision 3, size Int64, type 'd', and returns 8.
template <class Char>
size_t ParseFormatSpec(const Char* text, size_t length, bool printfFlags, FormatSpec& spec) {
  spec = FormatSpec{};
  size_t i = 0;
  for (; i < length; ++i) {
    Char c = text[i];
    if (c == '-') spec.left = true;
    else if (c == '0') spec.zero = true;
    else if (c == '#') spec.alt = true;
    else if (printfFlags && c == '+') spec.plus = true;
    else if (printfFlags && c == ' ') spec.space = true;
    else break;
  }
  if (printfFlags && i < length && text[i] == '*') {
    spec.widthFromArgument = true;
    ++i;
  } else {
    while (i < length && text[i] >= '0' && text[i] <= '9') {
      // Width starts at -1 (none), so the first digit replaces it instead of multiplying it.
      // Clamping at 4096 keeps long digit runs from overflowing int.
      spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + int(text[i] - '0');
      if (spec.width > 4096) spec.width = 4096;
      ++i;
    }
  }
  if (i < length && text[i] == '.') {
    ++i;
    // A '.' with no digits after it means precision 0, not "no precision".
    spec.precision = 0;
    if (printfFlags && i < length && text[i] == '*') {
      spec.precisionFromArgument = true;
      ++i;
    } else {
      while (i < length && text[i] >= '0' && text[i] <= '9') {
        spec.precision = spec.precision * 10 + int(text[i] - '0');
        if (spec.precision > 4096) spec.precision = 4096;
        ++i;
      }
    }
  }
  if (i < length) {
    Char c = text[i];
    // 'h' is Short, "ll" and "I64" are Int64, and 'l' and 'w' are Long. "I32" is consumed but
    // keeps the default size. A lone 'I' not followed by 64 or 32 is left to be read as the type
    // character.
    if (c == 'h') spec.size = FormatSpec::Short, ++i;
    else if (c == 'l' && i + 1 < length && text[i + 1] == 'l') spec.size = FormatSpec::Int64, i += 2;
    else if (c == 'l' || c == 'w') spec.size = FormatSpec::Long, ++i;
    else if (c == 'I' && i + 2 < length && text[i + 1] == '6' && text[i + 2] == '4') spec.size = FormatSpec::Int64, i += 3;
    else if (c == 'I' && i + 2 < length && text[i + 1] == '3' && text[i + 2] == '2') i += 3;
  }
  // Returning 0 tells the caller that the text ended inside the conversion; VFormat stops
  // formatting there.
  if (i >= length) return 0;
  // An unknown type is written as it stands and takes no argument.
  spec.type = char16_t(static_cast<std::make_unsigned_t<Char>>(text[i++]));
  // 'o' is a known type only with printfFlags. In wsprintf, "%o" is a literal and prints "o".
  const std::u16string_view known = printfFlags ? u"cCdiuxXsSpo" : u"cCdiuxXsSp";
  spec.literal = known.find(spec.type) == std::u16string_view::npos;
  return i;
}

// Tells VFormat which va_arg to read. Int64 is chosen only for the integer types with ll or I64,
// and %c always reads an int. Literal types read nothing, so they do not shift the later
// arguments.
ArgKind ArgumentKind(const FormatSpec& spec) {
  if (spec.literal) return ArgKind::None;
  switch (spec.type) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
      return spec.size == FormatSpec::Int64 ? ArgKind::Int64 : ArgKind::Int32;
    case 'c': case 'C':
      return ArgKind::Int32;
    case 's': case 'S': case 'p':
      return ArgKind::Pointer;
    default:
      return ArgKind::None;
  }
}

template <class Char>
void AppendConversion(const FormatSpec& spec, uint64_t value, bool wideFamily, std::basic_string<Char>& out) {
  // A literal type is written alone; any flags, width and precision parsed before it are dropped.
  if (spec.literal) {
    out.push_back(Char(spec.type));
    return;
  }
  switch (spec.type) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
      AppendNumber(spec, value, out);
      return;
    case 'p': {
      // A pointer prints as an unsigned 64-bit value with at least 2*sizeof(void*) uppercase hex
      // digits. On a 64-bit build, 0x1234 prints as 0000000000001234, and any width given still
      // pads around that.
      FormatSpec p = spec;
      p.size = FormatSpec::Int64;
      p.precision = int(2 * sizeof(void*));
      AppendNumber(p, value, out);
      return;
    }
    case 'c': case 'C': {
      // 'l' or 'w' forces wide and 'h' forces narrow; otherwise %c matches the family and %C takes
      // the opposite. Example: in wsprintfA, %C compares false with wideFamily false, which is
      // true, so the character is wide.
      bool wide = spec.size == FormatSpec::Long || (spec.size != FormatSpec::Short && (spec.type == 'c') == wideFamily);
      std::basic_string<Char> body;
      if (wide) {
        // Only the low 16 bits (wide) or low 8 bits (narrow) of the int argument are kept.
        char16_t c = char16_t(value);
        AppendText(body, &c, 1);
      } else {
        char c = char(value);
        AppendText(body, &c, 1);
      }
      AppendPadded(spec, body, out);
      return;
    }
    case 's': case 'S': {
      bool wide = spec.size == FormatSpec::Long || (spec.size != FormatSpec::Short && (spec.type == 's') == wideFamily);
      std::basic_string<Char> body;
      const void* p = reinterpret_cast<const void*>(uintptr_t(value));
      // A null pointer prints "(null)", still cut by the precision: %.3s gives "(nu".
      if (!p) {
        static const char kNull[] = "(null)";
        AppendText(body, kNull, Length(kNull, spec.precision));
      } else if (wide) {
        const auto* s = static_cast<const char16_t*>(p);
        AppendText(body, s, Length(s, spec.precision));
      } else {
        const auto* s = static_cast<const char*>(p);
        AppendText(body, s, Length(s, spec.precision));
      }
      AppendPadded(spec, body, out);
      return;
    }
    default:
      out.push_back(Char(spec.type));
      return;
  }
}

// These explicit instantiations make the definitions in this file available for both narrow and
// wide text through the declarations in Formatter.h.
template size_t ParseFormatSpec<char>(const char*, size_t, bool, FormatSpec&);
template size_t ParseFormatSpec<char16_t>(const char16_t*, size_t, bool, FormatSpec&);
template void AppendConversion<char>(const FormatSpec&, uint64_t, bool, std::string&);
template void AppendConversion<char16_t>(const FormatSpec&, uint64_t, bool, std::u16string&);

namespace {

// wvsprintf and wvnsprintf: formats into `out`, at most limit - 1 characters and the terminator.
template <class Char>
int VFormat(Char* out, size_t limit, const Char* format, va_list args, bool wideFamily) {
  // Nothing is written in this case: the result is 0 with ERROR_INVALID_PARAMETER.
  if (!out || !format || limit == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  va_list ap;
  // va_arg advances only the copy, so the va_list the caller passed in is not advanced here.
  va_copy(ap, args);
  std::basic_string<Char> text;
  const size_t length = std::char_traits<Char>::length(format);
  // Appending stops once the text reaches `limit` characters, one more than fits, so the cut below
  // still sees the overflow. A single conversion can still push the text well past `limit`.
  for (size_t i = 0; i < length && text.size() < limit;) {
    if (format[i] != '%') {
      text.push_back(format[i++]);
      continue;
    }
    ++i;
    // "%%" writes one percent sign and reads no argument.
    if (i < length && format[i] == '%') {
      text.push_back(Char('%'));
      ++i;
      continue;
    }
    FormatSpec spec;
    size_t used = ParseFormatSpec(format + i, length - i, false, spec);
    // A format that ends inside a conversion, such as a trailing "%" or "%-5", keeps the text
    // produced so far and stops.
    if (used == 0) break;
    i += used;
    uint64_t value = 0;
    switch (ArgumentKind(spec)) {
      // Int32 arguments are read as int and zero-extended to 64 bits; AppendNumber restores the
      // sign for d and i from the low 32 or 16 bits.
      case ArgKind::Int32: value = uint32_t(va_arg(ap, int)); break;
      case ArgKind::Int64: value = uint64_t(va_arg(ap, long long)); break;
      case ArgKind::Pointer: value = uint64_t(uintptr_t(va_arg(ap, const void*))); break;
      case ArgKind::None: break;
    }
    AppendConversion(spec, value, wideFamily, text);
  }
  va_end(ap);
  // The returned count never includes the terminator. Example: with limit 1024, a 1500-character
  // result is cut to 1023 characters and 1023 is returned.
  if (text.size() > limit - 1) {
    text.resize(limit - 1);
    // A cut text never ends in the first half of a surrogate pair: that half goes too.
    if constexpr (sizeof(Char) == 2) {
      if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    }
  }
  std::memcpy(out, text.data(), text.size() * sizeof(Char));
  out[text.size()] = Char(0);
  return int(text.size());
}

}  // namespace

}  // namespace platform

// The W entry points pass wideFamily true, so their %s and %c take wide text.
PLATFORM_API int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) try {
  return platform::VFormat<char16_t>(lpOut, platform::kWsprintfLimit, lpFmt, arglist, true);
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) try {
  return platform::VFormat<char>(lpOut, platform::kWsprintfLimit, lpFmt, arglist, false);
} catch (...) {
  return platform::FailedWith<int>(0);
}

// The variadic forms gather their arguments and share VFormat with the va_list forms. Any
// exception leaves through FailedWith with 0 as the result.
PLATFORM_API int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) try {
  va_list args;
  va_start(args, lpFmt);
  int n = platform::VFormat<char16_t>(lpOut, platform::kWsprintfLimit, lpFmt, args, true);
  va_end(args);
  return n;
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) try {
  va_list args;
  va_start(args, lpFmt);
  int n = platform::VFormat<char>(lpOut, platform::kWsprintfLimit, lpFmt, args, false);
  va_end(args);
  return n;
} catch (...) {
  return platform::FailedWith<int>(0);
}

// The n-variants use the caller's count as the limit. They answer -1, not 0, when that count is
// zero or negative.
PLATFORM_API int wvnsprintfW(LPWSTR pszDest, int cchDest, LPCWSTR pszFmt, va_list arglist) try {
  if (cchDest <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return platform::VFormat<char16_t>(pszDest, size_t(cchDest), pszFmt, arglist, true);
} catch (...) {
  return platform::FailedWith<int>(-1);
}

PLATFORM_API int wvnsprintfA(LPSTR pszDest, int cchDest, LPCSTR pszFmt, va_list arglist) try {
  if (cchDest <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return platform::VFormat<char>(pszDest, size_t(cchDest), pszFmt, arglist, false);
} catch (...) {
  return platform::FailedWith<int>(-1);
}

PLATFORM_API int wnsprintfW(LPWSTR pszDest, int cchDest, LPCWSTR pszFmt, ...) try {
  if (cchDest <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  va_list args;
  va_start(args, pszFmt);
  int n = platform::VFormat<char16_t>(pszDest, size_t(cchDest), pszFmt, args, true);
  va_end(args);
  return n;
} catch (...) {
  return platform::FailedWith<int>(-1);
}

PLATFORM_API int wnsprintfA(LPSTR pszDest, int cchDest, LPCSTR pszFmt, ...) try {
  if (cchDest <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  va_list args;
  va_start(args, pszFmt);
  int n = platform::VFormat<char>(pszDest, size_t(cchDest), pszFmt, args, false);
  va_end(args);
  return n;
} catch (...) {
  return platform::FailedWith<int>(-1);
}
