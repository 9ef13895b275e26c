// The plain-host check, percent-encoding, the address rewrites and the argument quoting of the
// service launchers.
#include "ServiceAddress.h"

#include <string>

namespace {

bool IsAsciiDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsHexDigit(WCHAR c) { return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// ":" and 1 to 5 digits up to 65535, then the end.
bool IsPortPart(const WCHAR* p) {
  // Called with p on the character right after the host, so "h:80" passes, while "h:" fails on
  // zero digits, "h:80x" fails because a non-terminator follows the digits, and "h:65536" fails on
  // the value.
  if (*p != u':') return false;
  ++p;
  int digits = 0;
  unsigned value = 0;
  for (; IsAsciiDigit(*p); ++p, ++digits) {
    // A sixth digit is refused before it is added, so value stays below 100000 and the unsigned
    // multiply cannot overflow.
    if (digits == 5) return false;
    value = value * 10 + unsigned(*p - u'0');
  }
  return digits > 0 && *p == 0 && value <= 65535;
}

}  // namespace

BOOL IsPlainHostAddress(LPCWSTR text) {
  // Texts of 256 characters or more are refused outright, which also keeps the label and host
  // counters small.
  if (!text || !text[0] || lstrlenW(text) >= 256) return FALSE;
  const WCHAR* p = text;
  // A leading bracket selects the IPv6 form: up to the closing bracket only hex digits, colons and
  // dots are allowed, at least two of them and at least one colon. "[::1]" gives count 3 and
  // passes, while "[12]" fails for lack of a colon.
  if (*p == u'[') {
    ++p;
    int count = 0;
    bool colon = false;
    for (; *p && *p != u']'; ++p, ++count) {
      if (*p == u':') {
        colon = true;
      } else if (!IsHexDigit(*p) && *p != u'.') {
        return FALSE;
      }
    }
    if (*p != u']' || count < 2 || !colon) return FALSE;
    ++p;
    return *p == 0 || IsPortPart(p) ? TRUE : FALSE;
  }
  int labelLength = 0;
  int hostLength = 0;
  // Otherwise the host runs to the first colon, and each dot closes a label. A label may be
  // neither empty (".a", "a..b") nor longer than 63 characters.
  for (; *p && *p != u':'; ++p, ++hostLength) {
    if (*p == u'.') {
      if (labelLength == 0) return FALSE;  // empty label
      labelLength = 0;
    } else if (IsAsciiLetter(*p) || IsAsciiDigit(*p) || *p == u'-') {
      if (++labelLength > 63) return FALSE;
    } else {
      return FALSE;
    }
  }
  // A text starting with ':' has an empty host and is refused even when its port is valid.
  if (hostLength == 0) return FALSE;
  return *p == 0 || IsPortPart(p) ? TRUE : FALSE;
}

void PercentEncode(LPCWSTR text, WCHAR* out, int capacity) {
  if (!out || capacity <= 0) return;
  out[0] = 0;
  if (!text) return;
  // The first call with a null buffer only measures. With length -1 the count includes the
  // terminating NUL, which the loop below skips by stopping at size - 1.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  std::string utf8(size_t(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr) != bytes) return;
  static const char16_t kHex[] = u"0123456789ABCDEF";
  int used = 0;
  for (size_t i = 0; i + 1 < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    int need = plain ? 1 : 3;
    // One slot is kept for the terminator, and an escape is written whole or not at all. With
    // capacity 4 and input "a b", "a" uses 1, then "%20" would need 1 + 3 = 4 > 3, so the output
    // is just "a".
    if (used + need > capacity - 1) break;
    if (plain) {
      out[used++] = static_cast<WCHAR>(c);
    } else {
      out[used++] = u'%';
      // High nibble first, so the byte 0xC3 becomes "%C3".
      out[used++] = kHex[c >> 4];
      out[used++] = kHex[c & 15];
    }
  }
  out[used] = 0;
}

BOOL ReplaceParameterLetters(WCHAR* target, int capacity, LPCWSTR name, LPCWSTR letters) {
  if (!target || !name || !letters || capacity <= 0) return FALSE;
  WCHAR* found = wcsstr16(target, name);
  if (!found) return FALSE;
  // at points just past the first occurrence of name: in "x?h_lang=en&y" with name "h_lang=" and
  // letters "de" the address becomes "x?h_lang=de&y".
  int at = static_cast<int>(found - target) + lstrlenW(name);
  for (int k = 0; k < 2 && letters[k]; ++k, ++at) {
    // Letters overwrite existing characters in place while the text reaches. Past its end each
    // letter is appended with a fresh terminator, but only while that terminator still fits within
    // capacity.
    if (target[at]) {
      target[at] = letters[k];
    } else if (at < capacity - 1) {
      target[at] = letters[k];
      target[at + 1] = 0;
    } else {
      break;  // the address ends at the end of its buffer: nothing more fits
    }
  }
  // TRUE once the name is found, even when no letter fit or letters is empty.
  return TRUE;
}

BOOL ReplaceToken(WCHAR* target, int capacity, LPCWSTR token, LPCWSTR replacement) {
  if (!target || !token || !token[0] || capacity <= 0) return FALSE;
  WCHAR* found = wcsstr16(target, token);
  if (!found) return FALSE;
  // The result is built in a separate string, so a replacement of any length shifts the tail, and
  // a null replacement simply deletes the token.
  std::u16string result(target, size_t(found - target));
  result += replacement ? replacement : u"";
  result += found + lstrlenW(token);
  // lstrcpynW copies at most capacity - 1 characters and always terminates, so a result that grew
  // loses its tail.
  lstrcpynW(target, result.c_str(), capacity);
  return TRUE;
}

void ParseServiceEntryText(LPCWSTR text, int* first, int* second, int* third) {
  // Texts of 256 characters or more leave every output untouched; the limit also keeps the copy
  // within its buffer.
  if (!text || lstrlenW(text) >= 256) return;
  WCHAR copy[256];
  lstrcpyW(copy, text);
  WCHAR* state = nullptr;
  int field = 0;
  // In "Inet_SID_264_BID_514_HID_266" fields 2, 4 and 6 are "264", "514" and "266". _wtoi reads a
  // field that is not a number as 0.
  for (WCHAR* token = wcstok16(copy, u"_", &state); token; token = wcstok16(nullptr, u"_", &state), ++field) {
    if (field == 2 && first) *first = _wtoi(token);
    if (field == 4 && second) *second = _wtoi(token);
    if (field == 6 && third) *third = _wtoi(token);
  }
}

int ServiceEntryField(LPCWSTR text, int field, int fallback) {
  if (!text || lstrlenW(text) >= 256) return fallback;
  WCHAR copy[256];
  lstrcpyW(copy, text);
  WCHAR* state = nullptr;
  int index = 0;
  for (WCHAR* token = wcstok16(copy, u"_", &state); token; token = wcstok16(nullptr, u"_", &state), ++index) {
    // Field 1 of that same text is "SID", which yields 0 rather than the fallback; the fallback
    // comes only when there are too few fields.
    if (index == field) return _wtoi(token);
  }
  return fallback;
}

BOOL ResolveHelpTarget(LPCWSTR text, LPCWSTR base, bool pages, const std::function<bool(LPCWSTR)>& exists,
                       const std::function<bool(LPCWSTR, LPCWSTR, WCHAR*)>& extract, WCHAR* target) {
  constexpr int kChars = 260;
  // target is emptied before anything else, so every return leaves a terminated text; it must be
  // non-null and hold 260 characters.
  target[0] = 0;
  if (!text || !base) return FALSE;
  WCHAR copy[kChars];
  // Tokenising writes into its text, so the split works on a copy cut to 259 characters.
  lstrcpynW(copy, text, kChars);
  WCHAR* state = nullptr;
  WCHAR* token = wcstok16(copy, u",", &state);
  while (token) {
    WCHAR candidate[kChars];
    lstrcpynW(candidate, base, kChars);
    int used = lstrlenW(candidate);
    lstrcpynW(candidate + used, token, kChars - used);
    // A token without ".chm" must exist, and a missing one ends the walk with FALSE at once. With
    // pages, each ".htm" token overwrites the target, so the last one found wins.
    if (!wcsstr16(token, u".chm")) {
      if (!exists(candidate)) return FALSE;
      if (pages && wcsstr16(token, u".htm")) lstrcpynW(target, candidate, kChars);
      token = wcstok16(nullptr, u",", &state);
      continue;
    }
    // A ".chm" token consumes the next token as its cabinet. If that token lacks ".cab" or
    // extraction fails, the walk resumes after it, and the consumed token is never passed to
    // exists.
    WCHAR* cabinet = wcstok16(nullptr, u",", &state);
    if (cabinet && wcsstr16(cabinet, u".cab")) {
      WCHAR extracted[MAX_PATH] = {};
      if (extract(cabinet, token, extracted)) {
        lstrcpynW(target, extracted, kChars);
        return TRUE;
      }
    }
    token = wcstok16(nullptr, u",", &state);
  }
  // Reaching the end is success even when target stayed empty.
  return TRUE;
}

std::u16string QuotedArgument(LPCWSTR text) {
  std::u16string quoted(1, u'"');
  size_t backslashes = 0;
  // A null text gives the empty argument "".
  for (const WCHAR* c = text ? text : u""; *c; ++c) {
    if (*c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand alone.
    quoted.append(*c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    // Example: a\"b (a, backslash, quote, b) becomes "a\\\"b", since one pending backslash before
    // the quote gives 2*1+1 = 3 backslashes.
    quoted += *c;
    backslashes = 0;
  }
  // Before the closing quote they are doubled too.
  quoted.append(2 * backslashes, u'\\');
  quoted += u'"';
  return quoted;
}
