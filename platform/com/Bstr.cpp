// BSTR allocation: a byte length, the characters and a zero character in one block.
#include <cstdlib>
#include <cstring>

#include "platform/Boundary.h"
#include "platform/Com.h"

namespace {

// The block holds 4 bytes of padding and the 4-byte length before the characters, so that the
// characters start 8-aligned, and 2 zero bytes after them.
constexpr size_t kPrefix = 8;
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

BYTE* BlockOf(BSTR bstr) { return reinterpret_cast<BYTE*>(bstr) - kPrefix; }

DWORD StoredLength(BSTR bstr) {
  DWORD bytes;
  std::memcpy(&bytes, reinterpret_cast<BYTE*>(bstr) - sizeof(DWORD), sizeof bytes);
  return bytes;
}

// A BSTR of `bytes` bytes copied from `data` (zeroed when data is null).
BSTR Allocate(const void* data, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  BYTE* block = static_cast<BYTE*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  DWORD length = bytes;
  std::memset(block, 0, kPrefix);
  std::memcpy(block + kPrefix - sizeof(DWORD), &length, sizeof length);
  if (data) {
    std::memcpy(block + kPrefix, data, bytes);
  } else {
    std::memset(block + kPrefix, 0, bytes);
  }
  block[kPrefix + bytes] = 0;
  block[kPrefix + bytes + 1] = 0;
  return reinterpret_cast<BSTR>(block + kPrefix);
}

UINT Length(const OLECHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n > kMaxBytes / sizeof(OLECHAR) ? kMaxBytes : static_cast<UINT>(n);
}

}  // namespace

PLATFORM_API BSTR SysAllocString(const OLECHAR* psz) try {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, Length(psz));
} catch (...) {
  return platform::FailedWith<BSTR>(nullptr);
}

PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) try {
  if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return Allocate(strIn, ui * static_cast<UINT>(sizeof(OLECHAR)));
} catch (...) {
  return platform::FailedWith<BSTR>(nullptr);
}

PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) try {
  return Allocate(psz, len);
} catch (...) {
  return platform::FailedWith<BSTR>(nullptr);
}

PLATFORM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) try {
  if (!pbstr) return FALSE;
  // The new string is made before the old one is freed: psz may point into it.
  BSTR fresh = nullptr;
  if (psz) {
    fresh = SysAllocString(psz);
    if (!fresh) return FALSE;
  }
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
} catch (...) {
  return platform::FailedWith<INT>(0);
}

PLATFORM_API void SysFreeString(BSTR bstrString) try {
  if (bstrString) std::free(BlockOf(bstrString));
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API UINT SysStringLen(BSTR pbstr) { return pbstr ? StoredLength(pbstr) / sizeof(OLECHAR) : 0; }

PLATFORM_API UINT SysStringByteLen(BSTR bstr) { return bstr ? StoredLength(bstr) : 0; }
