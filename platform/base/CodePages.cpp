// MultiByteToWideChar/WideCharToMultiByte over UTF-8 and the single-byte code pages.
#include <cstring>
#include <string>

#include "CodePageTables.h"
#include "LocaleTable.h"
#include "Utf8Codec.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "platform/internal/MachineListeners.h"

namespace platform {

namespace {

// Used in lenient decoding for bytes the page leaves undefined.
constexpr char16_t kReplacement = 0xFFFD;

// The machine's pages as this thread last read them from the profile, and the profile generation
// they were read under (MachineListeners.h): while it stays, a conversion takes no lock.
struct MachinePages {
  // Starting at all ones makes a thread's first lookup read the profile, unless the current
  // generation equals that value.
  uint64_t generation = ~uint64_t(0);
  UINT ansi = 0, oem = 0;
};
thread_local MachinePages t_pages;

// CP_ACP, CP_THREAD_ACP and CP_OEMCP name the machine's pages.
UINT ResolveCodePage(UINT codePage) {
  // Other page numbers pass through unchanged, so IsSupported judges them as given. CP_THREAD_ACP
  // resolves to the same ANSI page as CP_ACP.
  if (codePage != CP_ACP && codePage != CP_THREAD_ACP && codePage != CP_OEMCP) return codePage;
  uint64_t generation = ProfileGeneration();
  // Each thread rereads both pages only when the profile generation has moved since its last read.
  if (t_pages.generation != generation) {
    MachineProfile profile = CurrentProfileOrDefault();
    t_pages = MachinePages{generation, profile.ansiCodePage, profile.oemCodePage};
  }
  return codePage == CP_OEMCP ? t_pages.oem : t_pages.ansi;
}

bool IsSupported(UINT resolved) { return resolved == CP_UTF8 || FindSingleByteTable(resolved); }

bool DecodeSingleByte(const SingleByteTable& table, const unsigned char* in, size_t n, bool strict,
                      std::u16string& out) {
  // Each byte yields exactly one unit. Strict mode stops at the first undefined byte and returns
  // false, leaving out partly filled. Lenient mode writes U+FFFD instead.
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = in[i];
    char16_t c = b < 0x80 ? char16_t(b) : table.high[b - 0x80];
    if (c == 0xFFFF) {
      if (strict) return false;
      c = kReplacement;
    }
    out.push_back(c);
  }
  return true;
}

// The byte of a character in a single-byte page, or -1 when the page cannot hold it.
int ByteOf(const SingleByteTable& table, char16_t c) {
  // This is a linear scan of the 128 high entries; if a character appears twice, the lowest byte
  // is used.
  if (c < 0x80) return c;
  for (int k = 0; k < 128; ++k)
    if (table.high[k] == c) return 0x80 + k;
  return -1;
}

void EncodeSingleByte(const SingleByteTable& table, const char16_t* in, size_t n, char defaultChar,
                      std::string& out, bool& usedDefault) {
  // Bytes are appended after what out already holds, one per UTF-16 unit. UsedDefault is only ever
  // set here, so the caller must start it at false.
  size_t start = out.size();
  out.resize(start + n);  // one byte per unit
  char* bytes = out.data() + start;
  for (size_t i = 0; i < n; ++i) {
    int b = ByteOf(table, in[i]);
    if (b < 0) {
      usedDefault = true;
      bytes[i] = defaultChar;
    } else {
      bytes[i] = char(b);
    }
  }
}

// The ranges are half-open. A at 100 with 4 bytes overlaps b at 103, but not b at 104.
bool Overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + bBytes && pb < pa + aBytes;
}

}  // namespace

// Decoding is lenient. An unsupported page returns an empty string and sets ok to false.
std::u16string MultiByteToUtf16(std::string_view text, UINT codePage, bool* ok) {
  UINT cp = ResolveCodePage(codePage);
  std::u16string out;
  bool good = true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (cp == CP_UTF8) {
    DecodeUtf8(bytes, text.size(), false, out);
  } else if (const SingleByteTable* t = FindSingleByteTable(cp)) {
    DecodeSingleByte(*t, bytes, text.size(), false, out);
  } else {
    good = false;
  }
  if (ok) *ok = good;
  return out;
}

std::string Utf16ToMultiByte(std::u16string_view text, UINT codePage, bool* usedDefault, bool* ok) {
  UINT cp = ResolveCodePage(codePage);
  std::string out;
  bool good = true, used = false;
  if (cp == CP_UTF8) {
    EncodeUtf8(text.data(), text.size(), false, out);
  } else if (const SingleByteTable* t = FindSingleByteTable(cp)) {
    EncodeSingleByte(*t, text.data(), text.size(), '?', out, used);
  } else {
    good = false;
  }
  if (usedDefault) *usedDefault = used;
  if (ok) *ok = good;
  return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
  bool ok = true;
  std::u16string out = MultiByteToUtf16(text, CP_ACP, &ok);
  // If the machine's ANSI page is not supported, code page 1252 is used instead.
  return ok ? out : MultiByteToUtf16(text, 1252);
}

std::string Utf16ToAnsi(std::u16string_view text) {
  bool ok = true;
  std::string out = Utf16ToMultiByte(text, CP_ACP, nullptr, &ok);
  return ok ? out : Utf16ToMultiByte(text, 1252);
}

}  // namespace platform

PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                     LPWSTR lpWideCharStr, int cchWideChar) try {
  using namespace platform;
  // A length of -1 means a NUL-terminated input; 0 and values below -1 are rejected.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted: "ab" gives 3 bytes and a result of 3 units.
  size_t inBytes = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
  // The output is sized in WCHARs, so its byte span is twice cchWideChar.
  if (cchWideChar > 0 && Overlaps(lpMultiByteStr, inBytes, lpWideCharStr, size_t(cchWideChar) * 2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = ResolveCodePage(CodePage);
  if (!IsSupported(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_PRECOMPOSED is accepted for single-byte pages but does not change their decoding.
  DWORD allowed = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  std::u16string out;
  out.reserve(inBytes);
  // The whole result is built before any capacity check, so a failure leaves the caller's buffer
  // untouched.
  bool good = cp == CP_UTF8 ? DecodeUtf8(bytes, inBytes, strict, out)
                            : DecodeSingleByte(*FindSingleByteTable(cp), bytes, inBytes, strict, out);
  if (!good) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A capacity of 0 returns the units needed. The output is terminated only when the input
  // included a terminator.
  if (cchWideChar == 0) return int(out.size());
  if (out.size() > size_t(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
  return int(out.size());
} catch (...) {
  // Any exception, such as an allocation failure in the string buffers, ends in FailedWith's 0.
  return platform::FailedWith<int>(0);
}

PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                     LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar) try {
  using namespace platform;
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A length of -1 counts the terminating unit, as the byte length does in MultiByteToWideChar.
  size_t inUnits = cchWideChar == -1 ? WideLength(lpWideCharStr) + 1 : size_t(cchWideChar);
  if (cbMultiByte > 0 && Overlaps(lpWideCharStr, inUnits * 2, lpMultiByteStr, size_t(cbMultiByte))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = ResolveCodePage(CodePage);
  if (!IsSupported(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  out.reserve(inUnits);
  if (cp == CP_UTF8) {
    // UTF-8 output accepts only WC_ERR_INVALID_CHARS, which turns on strict encoding, and it takes
    // no default-character arguments.
    if (dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!EncodeUtf8(lpWideCharStr, inUnits, (dwFlags & WC_ERR_INVALID_CHARS) != 0, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    // WC_NO_BEST_FIT_CHARS is accepted, and only exact matches are mapped in any case, because
    // ByteOf requires the table to hold the character.
    if (dwFlags & ~DWORD(WC_NO_BEST_FIT_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    bool used = false;
    // Only the first byte of lpDefaultChar is used, and '?' applies when none is given.
    EncodeSingleByte(*FindSingleByteTable(cp), lpWideCharStr, inUnits, lpDefaultChar ? *lpDefaultChar : '?', out,
                     used);
    // The flag is written only for single-byte pages; UTF-8 rejects the pointer above.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  }
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // This follows the same size-query and short-buffer rules as the decoding direction, counted in
  // bytes.
  if (cbMultiByte == 0) return int(out.size());
  if (out.size() > size_t(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, out.data(), out.size());
  return int(out.size());
} catch (...) {
  return platform::FailedWith<int>(0);
}
