// String helpers: lstr* functions, character case and classes, and the run-time's wide-string helpers.
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"

namespace {

// Counts a space and the five controls from tab to carriage return as blank, the set skipped
// before a number.
bool IsBlank(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Maps a digit or a letter of either case to its value in bases up to 36; anything else, the
// terminator included, gives 99, which is never below a valid base and so ends every digit loop.
int DigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// The run-time's strtol/strtoul over WCHAR with 32-bit results. Returns the value and whether it
// overflowed; `negative` reports a leading '-'.
unsigned long long ParseInteger(const WCHAR* str, WCHAR** endptr, int base, bool& negative, bool& overflow,
                                unsigned long long limit) {
  negative = overflow = false;
  const WCHAR* p = str;
  // Base 0 means the base is chosen from the prefix; 1 and anything outside 0 to 36 are refused
  // with EINVAL and endptr set back to the start.
  if (!p || base < 0 || base == 1 || base > 36) {
    if (endptr) *endptr = const_cast<WCHAR*>(str);
    errno = EINVAL;
    return 0;
  }
  while (IsBlank(*p)) ++p;
  // Only one sign is taken; a second one is not a digit, so "--5" reads no digits and fails.
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  // The 0x prefix is skipped only when a hex digit follows, so "0x" alone parses as 0 with endptr
  // left on the x.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // With base 0, a leading zero selects octal, so "017" is 15; anything else is decimal.
    base = p[0] == u'0' ? 8 : 10;
  }
  const WCHAR* digits = p;
  unsigned long long value = 0;
  // After overflow the value stops growing but digits are still consumed, so endptr lands after
  // the whole digit run; since value never exceeds the limit before a multiply, value*36+35 stays
  // well inside 64 bits.
  for (; DigitValue(*p) < base; ++p) {
    if (!overflow) {
      value = value * unsigned(base) + unsigned(DigitValue(*p));
      if (value > limit) overflow = true;
    }
  }
  // No digits means no conversion: endptr goes back to the very start, before any skipped blanks
  // and sign, and 0 is returned without touching errno.
  if (p == digits) {
    if (endptr) *endptr = const_cast<WCHAR*>(str);
    return 0;
  }
  if (endptr) *endptr = const_cast<WCHAR*>(p);
  if (overflow) errno = ERANGE;
  return value;
}

}  // namespace

// ---- lstr* ----------------------------------------------------------------------------------

PLATFORM_API int lstrlenW(LPCWSTR lpString) { return lpString ? int(platform::WideLength(lpString)) : 0; }

// A null string gives 0 instead of failing.
PLATFORM_API int lstrlenA(LPCSTR lpString) { return lpString ? int(std::strlen(lpString)) : 0; }

PLATFORM_API LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) try {
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // memmove tolerates overlapping strings; the destination size is not checked, so the caller must
  // provide room for n+1 units.
  size_t n = platform::WideLength(lpString2);
  std::memmove(lpString1, lpString2, (n + 1) * sizeof(WCHAR));
  return lpString1;
} catch (...) {
  return platform::FailedWith<LPWSTR>(nullptr);
}

namespace {

// Copies at most maxLength-1 units and terminates whenever maxLength is positive; e.g. maxLength 4
// with "hello" gives "hel". A maxLength of zero or less leaves dst untouched and still returns it.
template <class Char>
Char* CopyN(Char* dst, const Char* src, int maxLength) {
  if (!dst || !src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (maxLength <= 0) return dst;
  int i = 0;
  for (; i < maxLength - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = Char(0);
  return dst;
}

}  // namespace

PLATFORM_API LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) try {
  return CopyN(lpString1, lpString2, iMaxLength);
} catch (...) {
  return platform::FailedWith<LPWSTR>(nullptr);
}

PLATFORM_API LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) try {
  return CopyN(lpString1, lpString2, iMaxLength);
} catch (...) {
  return platform::FailedWith<LPSTR>(nullptr);
}

namespace {

// StrCatBuff: appends as much of `src` as fits in a buffer of `size` characters, terminator
// included; the destination is always terminated.
template <class Char>
Char* CatBuff(Char* dest, const Char* src, int size) {
  // Bad arguments set the last error and return dest unchanged, which may be null.
  if (!dest || !src || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return dest;
  }
  // at ends on the current text's terminator, searching no further than size units.
  size_t at = 0;
  while (at < size_t(size) && dest[at]) ++at;
  if (at >= size_t(size)) {  // not terminated within its buffer: cut it at the end
    dest[size - 1] = Char(0);
    return dest;
  }
  size_t i = 0;
  // One slot is kept for the terminator. Example: size 8, dest "abc", src "defgh": d, e, f, g fill
  // slots 3 to 6, the loop stops with at 7 and i 4, and slot 7 takes the terminator, giving
  // "abcdefg".
  for (; at + 1 < size_t(size) && src[i]; ++i, ++at) dest[at] = src[i];
  // A cut text never ends in the first half of a surrogate pair: that half goes too.
  if constexpr (sizeof(Char) == 2) {
    // A non-zero src[i] means the copy was cut; stepping at back lets the terminator overwrite the
    // lone high surrogate.
    if (src[i] && i > 0 && src[i - 1] >= 0xD800 && src[i - 1] <= 0xDBFF) --at;
  }
  dest[at] = Char(0);
  return dest;
}

}  // namespace

PLATFORM_API LPWSTR StrCatBuffW(LPWSTR pszDest, LPCWSTR pszSrc, int cchDestBuffSize) try {
  return CatBuff(pszDest, pszSrc, cchDestBuffSize);
} catch (...) {
  return platform::FailedWith<LPWSTR>(pszDest);
}

PLATFORM_API LPSTR StrCatBuffA(LPSTR pszDest, LPCSTR pszSrc, int cchDestBuffSize) try {
  return CatBuff(pszDest, pszSrc, cchDestBuffSize);
} catch (...) {
  return platform::FailedWith<LPSTR>(pszDest);
}

PLATFORM_API LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) try {
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No capacity is known here: the buffer must hold both lengths plus the terminator.
  size_t at = platform::WideLength(lpString1);
  size_t n = platform::WideLength(lpString2);
  std::memmove(lpString1 + at, lpString2, (n + 1) * sizeof(WCHAR));
  return lpString1;
} catch (...) {
  return platform::FailedWith<LPWSTR>(nullptr);
}

// ---- characters -----------------------------------------------------------------------------

namespace {

// A pointer whose high-order word is zero carries one character in its low word.
bool IsCharacterInPointer(LPWSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

template <char16_t (*Map)(char16_t)>
LPWSTR MapString(LPWSTR lpsz) {
  // Values below 0x10000 are taken as one character rather than an address; the mapped character
  // comes back in the same form and nothing is dereferenced.
  if (IsCharacterInPointer(lpsz)) {
    char16_t c = char16_t(reinterpret_cast<uintptr_t>(lpsz) & 0xFFFF);
    return reinterpret_cast<LPWSTR>(uintptr_t(Map(c)));
  }
  // A real string is mapped in place up to its terminator and the same pointer is returned.
  for (WCHAR* p = lpsz; *p; ++p) *p = Map(*p);
  return lpsz;
}

}  // namespace

PLATFORM_API LPWSTR CharUpperW(LPWSTR lpsz) { return MapString<platform::UpperChar>(lpsz); }

PLATFORM_API LPWSTR CharLowerW(LPWSTR lpsz) { return MapString<platform::LowerChar>(lpsz); }

PLATFORM_API DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) try {
  if (!lpsz) return 0;
  // Exactly cchLength units are mapped, embedded zeros included; a terminator does not stop the
  // loop.
  for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = platform::UpperChar(lpsz[i]);
  return cchLength;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API BOOL IsCharAlphaW(WCHAR ch) { return platform::IsAlphaChar(ch) ? TRUE : FALSE; }

PLATFORM_API BOOL IsCharAlphaNumericW(WCHAR ch) {
  return platform::IsAlphaChar(ch) || platform::IsDigitChar(ch) ? TRUE : FALSE;
}

PLATFORM_API BOOL IsCharUpperW(WCHAR ch) try {
  // Upper case only when the character has a distinct lower-case form and is its own upper case,
  // so 'A' is TRUE while digits and caseless letters are FALSE.
  return platform::LowerChar(ch) != ch && platform::UpperChar(ch) == ch ? TRUE : FALSE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL IsCharUpperA(CHAR ch) try {
  // The byte goes through the ANSI conversion; one that does not yield exactly one UTF-16 unit is
  // never upper case.
  std::u16string wide = platform::AnsiToUtf16(std::string_view(&ch, 1));
  return wide.size() == 1 && IsCharUpperW(wide[0]);
} catch (...) {
  return platform::FailedWith(FALSE);
}

// ---- run-time helpers -----------------------------------------------------------------------

PLATFORM_API LONG wcstol16(const WCHAR* str, WCHAR** endptr, int base) try {
  bool negative, overflow;
  // The limit 0x80000000 lets "-2147483648" through without overflow; the positive side is cut at
  // 0x7FFFFFFF below.
  unsigned long long v = ParseInteger(str, endptr, base, negative, overflow, 0x80000000ULL);
  if (negative) {
    // errno was already set to ERANGE by ParseInteger when overflow is true.
    if (overflow) return LONG(INT32_MIN);
    return LONG(-static_cast<long long>(v));
  }
  // A positive 2147483648 is within the parser's limit, so it is caught here: errno becomes ERANGE
  // and INT32_MAX is returned.
  if (overflow || v > 0x7FFFFFFFULL) {
    errno = ERANGE;
    return LONG(INT32_MAX);
  }
  return LONG(v);
} catch (...) {
  return platform::FailedWith<LONG>(0);
}

PLATFORM_API ULONG wcstoul16(const WCHAR* str, WCHAR** endptr, int base) try {
  bool negative, overflow;
  unsigned long long v = ParseInteger(str, endptr, base, negative, overflow, 0xFFFFFFFFULL);
  if (overflow) return ULONG(UINT32_MAX);
  // A negative input wraps within ULONG, so "-1" gives the largest ULONG value.
  return negative ? ULONG(0u - ULONG(v)) : ULONG(v);
} catch (...) {
  return platform::FailedWith<ULONG>(0);
}

PLATFORM_API int _wtoi(const WCHAR* str) { return int(wcstol16(str, nullptr, 10)); }

PLATFORM_API LONG _wtol(const WCHAR* str) { return wcstol16(str, nullptr, 10); }

PLATFORM_API double wcstod16(const WCHAR* str, WCHAR** endptr) try {
  // endptr starts at str, so every early return reports that nothing was consumed.
  if (endptr) *endptr = const_cast<WCHAR*>(str);
  if (!str) return 0.0;
  const WCHAR* p = str;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  // The sign is taken here because from_chars accepts no leading '+'.
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  // The ASCII text from here on (numbers are ASCII) for the conversion.
  std::string ascii;
  // Each copied char stands for one WCHAR, so offsets in ascii map straight back onto p; copying
  // stops at the first non-ASCII unit or after 512 units.
  for (const WCHAR* q = p; *q && *q < 0x80 && ascii.size() < 512; ++q) ascii.push_back(char(*q));
  // from_chars would accept a '-' here, so "+-1" or "--1" would otherwise parse; only one sign is
  // allowed.
  if (!ascii.empty() && (ascii[0] == '+' || ascii[0] == '-')) return 0.0;  // a second sign
  double value = 0.0;
  auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
  // Nothing parsed: endptr is still str from above.
  if (result.ec == std::errc::invalid_argument) return 0.0;
  if (result.ec == std::errc::result_out_of_range) {
    errno = ERANGE;
    // Too large gives HUGE_VAL, too small 0 (from_chars leaves the value alone): tell them apart
    // by the exponent's sign.
    std::string_view text(ascii.data(), size_t(result.ptr - ascii.data()));
    size_t e = text.find_first_of("eE");
    // "1e-400" counts as tiny and gives 0, while "1e400" gives HUGE_VAL; errno is ERANGE in both.
    bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  // The count of chars consumed in ascii equals the count of WCHARs consumed after p.
  if (endptr) *endptr = const_cast<WCHAR*>(p + (result.ptr - ascii.data()));
  return negative ? -value : value;
} catch (...) {
  return platform::FailedWith<double>(0);
}

PLATFORM_API WCHAR* _ltow(LONG value, WCHAR* buffer, int radix) try {
  if (!buffer) return nullptr;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Only radix 10 prints a minus sign; in other radices a negative value is written as its ULONG
  // bit pattern.
  bool negative = radix == 10 && value < 0;
  // The magnitude is taken through long long so negating LONG's minimum value does not overflow.
  unsigned long v = negative ? 0ul - (unsigned long)(long long)value : (unsigned long)(ULONG)value;
  char tmp[40];
  int n = 0;
  // Digits come out least significant first into tmp and are copied back reversed; the do-while
  // writes "0" for zero.
  do {
    tmp[n++] = digits[v % unsigned(radix)];
    v /= unsigned(radix);
  } while (v);
  int k = 0;
  if (negative) buffer[k++] = u'-';
  while (n) buffer[k++] = WCHAR(tmp[--n]);
  buffer[k] = 0;
  return buffer;
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}

namespace {
// Scan position for callers that pass no context, kept per thread so tokenising on different
// threads does not mix.
thread_local WCHAR* t_tokenPosition = nullptr;
}  // namespace

PLATFORM_API WCHAR* wcstok16(WCHAR* str, const WCHAR* delimiters, WCHAR** context) try {
  // The reference lets every exit below update whichever position is in use.
  WCHAR*& position = context ? *context : t_tokenPosition;
  WCHAR* p = str ? str : position;
  if (!p || !delimiters) return nullptr;
  auto isDelimiter = [&](WCHAR c) {
    for (const WCHAR* d = delimiters; *d; ++d)
      if (*d == c) return true;
    return false;
  };
  while (*p && isDelimiter(*p)) ++p;
  // Only delimiters remained: position stays on the terminator so later continuation calls also
  // return null.
  if (!*p) {
    position = p;
    return nullptr;
  }
  WCHAR* token = p;
  while (*p && !isDelimiter(*p)) ++p;
  // The delimiter ending the token becomes zero and the scan resumes after it; for "a,,b" with ","
  // the calls return "a", then "b", then null.
  if (*p) *p++ = 0;
  position = p;
  return token;
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}

namespace {

// Only A to Z fold; every other unit compares by its exact value.
WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? WCHAR(c + 32) : c; }

}  // namespace

PLATFORM_API int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count) try {
  if (!string1 || !string2) {
    errno = EINVAL;
    // Null arguments set EINVAL and return INT_MAX.
    return INT_MAX;
  }
  for (size_t i = 0; i < count; ++i) {
    WCHAR a = FoldAscii(string1[i]), b = FoldAscii(string2[i]);
    // Returns the difference of the folded units; the loop ends at the first mismatch or a shared
    // terminator.
    if (a != b || !a) return int(a) - int(b);
  }
  return 0;
} catch (...) {
  return platform::FailedWith<int>(0);
}

// With SIZE_MAX as count, only a mismatch or a terminator ends the comparison.
PLATFORM_API int _wcsicmp(const WCHAR* string1, const WCHAR* string2) { return _wcsnicmp(string1, string2, SIZE_MAX); }

PLATFORM_API size_t wcslen16(const WCHAR* str) { return platform::WideLength(str); }

PLATFORM_API WCHAR* wcscpy16(WCHAR* dest, const WCHAR* src) try {
  size_t n = platform::WideLength(src);
  std::memmove(dest, src, (n + 1) * sizeof(WCHAR));
  return dest;
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}

// As the run-time's wcsncpy: pads with zeros up to count and does not terminate a long source.
PLATFORM_API WCHAR* wcsncpy16(WCHAR* dest, const WCHAR* src, size_t count) try {
  size_t i = 0;
  for (; i < count && src[i]; ++i) dest[i] = src[i];
  for (; i < count; ++i) dest[i] = 0;
  return dest;
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}

PLATFORM_API WCHAR* wcscat16(WCHAR* dest, const WCHAR* src) try {
  wcscpy16(dest + platform::WideLength(dest), src);
  return dest;
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}

PLATFORM_API int wcsncmp16(const WCHAR* string1, const WCHAR* string2, size_t count) try {
  for (size_t i = 0; i < count; ++i) {
    // Units compare by WCHAR value and the result is only -1, 0 or 1.
    if (string1[i] != string2[i]) return string1[i] < string2[i] ? -1 : 1;
    if (!string1[i]) return 0;
  }
  return 0;
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int wcscmp16(const WCHAR* string1, const WCHAR* string2) { return wcsncmp16(string1, string2, SIZE_MAX); }

PLATFORM_API WCHAR* wcschr16(const WCHAR* str, WCHAR c) try {
  for (;; ++str) {
    // The match test comes before the end test, so searching for 0 returns the terminator's
    // address.
    if (*str == c) return const_cast<WCHAR*>(str);
    if (!*str) return nullptr;
  }
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}

PLATFORM_API WCHAR* wcsrchr16(const WCHAR* str, WCHAR c) try {
  const WCHAR* found = nullptr;
  for (;; ++str) {
    if (*str == c) found = str;
    // Keeps the last match up to the terminator; as with wcschr16, searching for 0 yields the
    // terminator.
    if (!*str) return const_cast<WCHAR*>(found);
  }
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}

PLATFORM_API WCHAR* wcsstr16(const WCHAR* str, const WCHAR* strSearch) try {
  for (;; ++str) {
    size_t k = 0;
    while (strSearch[k] && str[k] == strSearch[k]) ++k;
    // An empty strSearch matches at once and returns str; a match is tested before the end check,
    // so only that case can match at the terminator.
    if (!strSearch[k]) return const_cast<WCHAR*>(str);
    if (!*str) return nullptr;
  }
} catch (...) {
  return platform::FailedWith<WCHAR*>(nullptr);
}
