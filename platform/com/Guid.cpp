// GUID text forms, parsing and creation.
#include <sys/random.h>

#include <cerrno>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Com.h"

namespace {

constexpr int kGuidChars = CHARS_IN_GUID - 1;  // 38 without the terminator

// Writes the registry form in upper-case hex. For example, Data1 0x12AB gives "{000012AB-".
// Data4[0] and Data4[1] form the fourth group of four digits, and Data4[2..7] form the last group
// of twelve. `out` needs CHARS_IN_GUID characters: 38 plus the terminator.
void FormatGuid(const GUID& g, OLECHAR* out) {
  static const char kHex[] = "0123456789ABCDEF";
  int n = 0;
  auto put = [&](uint64_t value, int digits) {
    // Emits the most significant nibble first, padding with leading zeros to `digits`.
    for (int i = digits - 1; i >= 0; --i) out[n++] = kHex[(value >> (4 * i)) & 0xF];
  };
  out[n++] = u'{';
  put(g.Data1, 8);
  out[n++] = u'-';
  put(g.Data2, 4);
  out[n++] = u'-';
  put(g.Data3, 4);
  out[n++] = u'-';
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  out[n++] = u'-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  out[n++] = u'}';
  out[n] = 0;
}

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Parses exactly "{8-4-4-4-12}" followed by the terminator.
bool ParseGuid(const OLECHAR* s, GUID& g) {
  // Makes sure no terminator comes before index 38, so the fixed-index reads below never run past
  // the end of a shorter string.
  for (int i = 0; i < kGuidChars; ++i) {
    if (s[i] == 0) return false;
  }
  if (s[kGuidChars] != 0 || s[0] != u'{' || s[37] != u'}') return false;
  if (s[9] != u'-' || s[14] != u'-' || s[19] != u'-' || s[24] != u'-') return false;
  // The dashes at 9, 14, 19 and 24 are stepped over inside take, so 32 digits and 4 dashes bring
  // pos to 37, the closing brace.
  int pos = 1;
  auto take = [&](int digits, uint64_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
      if (s[pos] == u'-') ++pos;
      int v = HexValue(s[pos++]);
      if (v < 0) return false;
      value = (value << 4) | static_cast<uint64_t>(v);
    }
    return true;
  };
  uint64_t v = 0;
  if (!take(8, v)) return false;
  g.Data1 = static_cast<DWORD>(v);
  if (!take(4, v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (!take(4, v)) return false;
  g.Data3 = static_cast<WORD>(v);
  for (int i = 0; i < 8; ++i) {
    if (!take(2, v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  return pos == 37;
}

HRESULT StringFromGuidAlloc(REFGUID guid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(CHARS_IN_GUID * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  FormatGuid(guid, *out);
  return S_OK;
}

}  // namespace

PLATFORM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) try {
  // Returns the count written including the terminator, or 0 when the buffer cannot hold all
  // CHARS_IN_GUID characters.
  if (!lpsz || cchMax < CHARS_IN_GUID) return 0;
  FormatGuid(rguid, lpsz);
  return CHARS_IN_GUID;
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) try {
  return StringFromGuidAlloc(rclsid, lplpsz);
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) try {
  return StringFromGuidAlloc(rclsid, lplpsz);
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) try {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  // A null string yields GUID_NULL with success.
  if (!lpsz) return S_OK;
  GUID g;
  if (ParseGuid(lpsz, g)) {
    *pclsid = g;
    return S_OK;
  }
  // Anything that is not a GUID's registry form may be a ProgID.
  if (lpsz[0] != 0 && SUCCEEDED(CLSIDFromProgID(lpsz, &g))) {
    *pclsid = g;
    return S_OK;
  }
  return CO_E_CLASSSTRING;
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) try {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = GUID_NULL;
    return S_OK;
  }
  int length = 0;
  while (length <= kGuidChars && lpsz[length] != 0) ++length;
  if (length != kGuidChars) return E_INVALIDARG;
  GUID g;
  // A string of the right length but the wrong form gives CO_E_IIDSTRING instead.
  if (!ParseGuid(lpsz, g)) return CO_E_IIDSTRING;
  *lpiid = g;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT CoCreateGuid(GUID* pguid) try {
  if (!pguid) return E_INVALIDARG;
  BYTE bytes[sizeof(GUID)];
  size_t filled = 0;
  // getrandom may fill fewer bytes than asked or be interrupted by a signal, so it is called until
  // all 16 bytes are filled. Any other error gives E_FAIL.
  while (filled < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    filled += static_cast<size_t>(n);
  }
  std::memcpy(pguid, bytes, sizeof(GUID));
  // Version 4 (random) in the high nibble of Data3, the variant 10xx in the top bits of Data4[0].
  pguid->Data3 = static_cast<WORD>((pguid->Data3 & 0x0FFF) | 0x4000);
  // For example, Data3 0xABCD becomes 0x4BCD and Data4[0] 0xFF becomes 0xBF.
  pguid->Data4[0] = static_cast<BYTE>((pguid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}
