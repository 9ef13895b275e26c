// Small helpers shared by the feature model's files: option texts given as resource ids, 32-bit
// fields of a private devmode, and the "_"-separated tokens of option keywords.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/Platform.h"

namespace featuremodel {

// A text pointer rather than a resource id below 0x10000.
inline bool IsText(const void* p) { return reinterpret_cast<ULONG_PTR>(p) >= 0x10000; }

inline DWORD Get32(const BYTE* pdm, size_t offset) {
  DWORD v;
  std::memcpy(&v, pdm + offset, 4);
  return v;
}
inline void Put32(BYTE* pdm, size_t offset, DWORD v) { std::memcpy(pdm + offset, &v, 4); }

inline WORD Get16(const BYTE* pdm, size_t offset) {
  WORD v;
  std::memcpy(&v, pdm + offset, 2);
  return v;
}
inline void Put16(BYTE* pdm, size_t offset, WORD v) { std::memcpy(pdm + offset, &v, 2); }

// The sheet a callback serves: the document's (OEMCUIP_DOCPROP) or the printer's (OEMCUIP_PRNPROP).
constexpr DWORD kDocumentMode = 1, kPrinterMode = 2;

inline bool StartsWith(LPCWSTR text, std::u16string_view prefix) {
  return text && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

inline bool Contains(LPCWSTR text, LPCWSTR part) {
  return std::u16string_view(text).find(part) != std::u16string_view::npos;
}

// Leading decimal digits of a text (bounded); 0 when there are none.
inline LONG LeadingNumber(LPCWSTR text, LPCWSTR end = nullptr) {
  LONG n = 0;
  for (; text && (!end || text < end) && *text >= u'0' && *text <= u'9' && n < 100000000; ++text) {
    n = n * 10 + (*text - u'0');
  }
  return n;
}

// Token `wanted` of a text (the parts between "_", counted from 0) into `out`, cut to its capacity;
// false, with `out` untouched, when the text has no such token.
inline bool Token(LPCWSTR text, int wanted, WCHAR* out, int capacity) {
  for (int index = 0; text; ++index) {
    LPCWSTR end = text;
    while (*end && *end != u'_') ++end;
    if (index == wanted) {
      int n = static_cast<int>(end - text);
      if (n >= capacity) n = capacity - 1;
      std::memcpy(out, text, static_cast<size_t>(n) * 2);
      out[n] = 0;
      return true;
    }
    if (!*end) return false;
    text = end + 1;
  }
  return false;
}

// Token `wanted` read as a decimal number; false, with `out` untouched, when it is missing.
inline bool TokenNumber(LPCWSTR text, int wanted, LONG* out) {
  WCHAR token[256];
  if (!Token(text, wanted, token, 256)) return false;
  *out = LeadingNumber(token);
  return true;
}

// A decimal number of a text as a C-locale conversion reads it (0 without one).
inline double TextToDouble(LPCWSTR text) {
  char narrow[64] = {};
  for (size_t i = 0; text && i < sizeof(narrow) - 1 && text[i]; ++i) {
    narrow[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  }
  return std::strtod(narrow, nullptr);
}

}  // namespace featuremodel
