// pagepeek's module-wide state and the language-aware string loader.
#include "PreviewModule.h"

#include <algorithm>
#include <cstring>

HMODULE g_hPagePeekModule = nullptr;
HMODULE g_hTextModule = nullptr;
// Each LoadResString call resets this to the user's UI language, and the language walk may then
// change it.
LANGID g_wLookupLanguage = 1033;

PreviewPaperRecord& PaperRecord() {
  // Built on the first call and shared by every caller; its first field, 56, equals the record's
  // size.
  static PreviewPaperRecord record{56, 1, 1, 1, 1, 8.5, 11.0, 0.12, 0.5};
  return record;
}

PreviewJobRecord& JobRecord() {
  static PreviewJobRecord record{};
  return record;
}

// Stops at the field's terminator, after `units` units, or when only the terminator still fits.
// For example, units 512, outUnits 4 and "abcdef" give "abc". A null field gives an empty string.
void CopyField(const WCHAR* field, size_t units, WCHAR* out, size_t outUnits) {
  if (!out || outUnits == 0) return;
  size_t n = 0;
  while (field && n < units && n + 1 < outUnits && field[n]) {
    out[n] = field[n];
    ++n;
  }
  out[n] = 0;
}

namespace {

// The walk over the first string block's languages: a language of the user's primary language
// is taken and ends the walk; any other selects English and goes on.
BOOL CALLBACK PickLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR user) {
  // Compares primary languages through the low ten bits, so a user language of 0x0809 takes a
  // block in 0x0409.
  if ((language & 0x3FF) == (static_cast<LANGID>(user) & 0x3FF)) {
    g_wLookupLanguage = language;
    return FALSE;
  }
  g_wLookupLanguage = 1033;
  return TRUE;
}

BOOL CALLBACK FirstBlock(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR user) {
  EnumResourceLanguagesW(module, type, name, PickLanguage, user);
  return FALSE;  // only the first block the enumeration reports
}

}  // namespace

// String tables hold sixteen strings per block, so id 35 is entry 3 of block 3. The user's
// language is tried first. Only a missing language leads to the walk over the first block's
// languages; any other failure returns 0.
int LoadResString(UINT id, WCHAR* buffer, int count) {
  HMODULE module = g_hTextModule;
  if (!module || !buffer || count <= 0) return 0;
  LANGID user = GetUserDefaultUILanguage();
  g_wLookupLanguage = user;
  LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  HRSRC found = FindResourceExW(module, RT_STRING, block, g_wLookupLanguage);
  if (!found) {
    if (GetLastError() != ERROR_RESOURCE_LANG_NOT_FOUND) return 0;
    EnumResourceNamesW(module, RT_STRING, FirstBlock, user);
    found = FindResourceExW(module, RT_STRING, block, g_wLookupLanguage);
    if (!found) return 0;
  }
  HGLOBAL loaded = LoadResource(module, found);
  const BYTE* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  if (!bytes) return 0;
  size_t units = SizeofResource(module, found) / 2, at = 0;
  auto unit = [&](size_t i) {
    WCHAR c;
    std::memcpy(&c, bytes + i * 2, 2);
    return c;
  };
  // Each entry is a length unit followed by that many units. Skipping id % 16 entries walks these
  // lengths and checks each step against the block's size.
  for (UINT entry = 0; entry < id % 16; ++entry) {
    if (at >= units) return 0;
    at += 1 + size_t(unit(at));
  }
  if (at >= units) return 0;
  size_t length = unit(at);
  if (length == 0 || at + 1 + length > units) return 0;
  // The copy is cut to the buffer and to 255 characters, yet the full stored length is returned.
  size_t copy = std::min<size_t>({size_t(count - 1), length, 255});
  size_t n = 0;
  for (; n < copy; ++n) {
    WCHAR c = unit(at + 1 + n);
    if (c == 0) break;
    buffer[n] = c;
  }
  buffer[n] = 0;
  return static_cast<int>(length);
}
