// The one UTF-8 codec of the platform: every UTF-8 conversion of the stand-in and its tools goes here.
#include "Utf8Codec.h"

#include <cstdint>

namespace platform {

bool EncodeUtf8(const char16_t* in, size_t n, bool strict, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (strict) return false;
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

// Follows the platform's rule for ill-formed input (Unicode's "maximal subpart" practice): the second
// byte's range depends on the first (no overlong forms, surrogates or values past U+10FFFF), so a
// bad sequence is cut where it stops being a possible prefix.
bool DecodeUtf8(const unsigned char* in, size_t n, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = in[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    size_t k = 1;
    if (len) {
      for (; k < len && i + k < n; ++k) {
        unsigned char cc = in[i + k];
        if (k == 1 ? (cc < lo || cc > hi) : (cc & 0xC0) != 0x80) break;
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (!len || k < len) {
      if (strict) return false;
      out.push_back(char16_t(0xFFFD));
      i += len ? k : 1;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += len;
  }
  return true;
}

}  // namespace platform
