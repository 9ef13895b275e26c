// CDriverHelper: construction, the string module with its language fallback, text conversions
// and the private-devmode codes.
#include "CDriverHelper.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CAppIdentifier.h"
#include "CDriverIniFile.h"
#include "PrivateDevmode.h"

// The UI language shared by every string lookup in the process. The constructor sets it, and the
// fallback callbacks may overwrite it.
LANGID g_uiLanguage = 0x0409;

// Each construction resets the language, undoing any fallback chosen earlier.
CDriverHelper::CDriverHelper() { g_uiLanguage = GetUserDefaultUILanguage(); }

CDriverHelper::~CDriverHelper() {
  if (m_driverEnvironment) LocalFree(m_driverEnvironment);
  m_driverEnvironment = nullptr;
  // Only the module loaded by LoadUiTextModule is marked as owned. A module loaded by
  // LoadStatusResourceModule is not freed here.
  if (m_ownedModule && m_ownsModule) {
    FreeLibrary(m_ownedModule);
    m_ownedModule = nullptr;
    m_ownsModule = 0;
  }
  delete m_hostApplication;
  m_hostApplication = nullptr;
}

// Created on first use. Because of nothrow it may return null, and Identify runs only when
// creation succeeds.
CAppIdentifier* CDriverHelper::HostApplication() {
  if (!m_hostApplication) {
    m_hostApplication = new (std::nothrow) CAppIdentifier();
    if (m_hostApplication) m_hostApplication->Identify();
  }
  return m_hostApplication;
}

// ---------------------------------------------------------------------------------------------
// Texts

namespace {

struct FallbackSearch {
  WORD wanted;       // primary language asked for
  bool stringType;   // the string type was met
};

// Called for each language of the block. The first language with the wanted primary language is
// kept and ends the enumeration. Each mismatch sets English (United States), so when nothing
// matches, that language remains.
BOOL CALLBACK FallbackLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR lParam) {
  auto* search = reinterpret_cast<FallbackSearch*>(lParam);
  if (PRIMARYLANGID(language) == search->wanted) {
    g_uiLanguage = language;
    return FALSE;
  }
  g_uiLanguage = 0x0409;
  return TRUE;
}

BOOL CALLBACK FirstStringBlock(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR lParam) {
  EnumResourceLanguagesW(module, type, name, FallbackLanguage, lParam);
  return FALSE;  // only the first string block
}

BOOL CALLBACK FindStringType(HMODULE module, LPWSTR type, LONG_PTR lParam) {
  // Matches the string type either by its integer identifier or by name.
  bool isString = IS_INTRESOURCE(type) ? reinterpret_cast<ULONG_PTR>(type) == 6 : _wcsicmp(type, u"RT_STRING") == 0;
  if (!isString) return TRUE;
  reinterpret_cast<FallbackSearch*>(lParam)->stringType = true;
  EnumResourceNamesW(module, type, FirstStringBlock, lParam);
  return FALSE;
}

// The first language of the module's first string block with the same primary language as the
// one asked for, else English (United States).
void RunLanguageFallback(HMODULE module) {
  FallbackSearch search{static_cast<WORD>(PRIMARYLANGID(g_uiLanguage)), false};
  EnumResourceTypesW(module, FindStringType, reinterpret_cast<LONG_PTR>(&search));
}

}  // namespace

// Each string block holds 16 counted strings, and block number = id / 16 + 1. For example, id 35
// is in block 3 after skipping 3 entries. Returns the stored length even when the copy is cut, 0
// for an empty string, and -1 on failure.
int CDriverHelper::FindStringResource(HMODULE module, DWORD id, WCHAR* buffer, int size) {
  if (!module || !buffer || size <= 0) return -1;
  LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  HRSRC res = FindResourceExW(module, RT_STRING, block, g_uiLanguage);
  if (!res && GetLastError() == ERROR_RESOURCE_LANG_NOT_FOUND) {
    RunLanguageFallback(module);
    res = FindResourceExW(module, RT_STRING, block, g_uiLanguage);
  }
  if (!res) return -1;
  HGLOBAL data = LoadResource(module, res);
  const WORD* p = data ? static_cast<const WORD*>(LockResource(data)) : nullptr;
  DWORD bytes = SizeofResource(module, res);
  if (!p) return -1;
  const WORD* end = p + bytes / 2;
  for (DWORD i = 0; i < id % 16; ++i) {
    if (p >= end) return -1;
    // Each entry is a count word followed by that many units.
    p += 1 + *p;
  }
  if (p >= end) return -1;
  if (*p == 0) return 0;  // the buffer is left as it is
  int length = *p;
  // The copy is bounded by the buffer room, the stated length and the units left in the resource.
  int copy = std::min(size - 1, std::min(length, static_cast<int>(end - p - 1)));
  std::memcpy(buffer, p + 1, static_cast<size_t>(copy) * 2);
  buffer[copy] = 0;
  return length;
}

// buffer must hold 256 units, or 512 for LoadLongStringById. An empty string counts as failure.
int CDriverHelper::LoadStringById(DWORD id, WCHAR* buffer) {
  return FindStringResource(m_stringModule, id, buffer, 256) > 0 ? 1 : 0;
}

int CDriverHelper::LoadLongStringById(DWORD id, WCHAR* buffer) {
  return FindStringResource(m_stringModule, id, buffer, 512) > 0 ? 1 : 0;
}

// Allocates twice the needed bytes plus 2, zero-filled, and returns 0 on failure. The caller frees
// *out with LocalFree.
int CDriverHelper::WideToNarrow(LPCWSTR text, CHAR** out, UINT codePage) {
  if (!text || !out) return 0;
  *out = nullptr;
  int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return 0;
  auto* buffer = static_cast<CHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(needed) * 2 + 2));
  if (!buffer) return 0;
  if (WideCharToMultiByte(codePage, 0, text, -1, buffer, needed * 2 + 2, nullptr, nullptr) <= 0) {
    LocalFree(buffer);
    return 0;
  }
  *out = buffer;
  return 1;
}

int CDriverHelper::NarrowToWide(WCHAR** out, LPCSTR text, UINT codePage) {
  if (!text || !out) return 0;
  *out = nullptr;
  int needed = MultiByteToWideChar(codePage, MB_PRECOMPOSED, text, -1, nullptr, 0);
  if (needed <= 0) return 0;
  // Allocates the needed units plus one spare zero unit. The caller frees *out with LocalFree.
  auto* buffer = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(needed) * 2 + 2));
  if (!buffer) return 0;
  if (MultiByteToWideChar(codePage, MB_PRECOMPOSED, text, -1, buffer, needed) <= 0) {
    LocalFree(buffer);
    return 0;
  }
  *out = buffer;
  return 1;
}

// Counts units up to limit. When the count stops at limit on a high surrogate, that unit is
// dropped so a pair is never split. For example, limit 3 on "ab" followed by a surrogate pair
// gives 2. Null text gives 0.
size_t CDriverHelper::KeptTextLength(LPCWSTR text, size_t limit) {
  size_t length = 0;
  while (text && length < limit && text[length]) ++length;
  if (length == limit && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  return length;
}

void CDriverHelper::LoadStatusResourceModule(HANDLE hPrinter) {
  WCHAR name[30];
  ReadComponentFileName(hPrinter, u"Component_R_B", u"statres.DLL", name);
  WCHAR* path = nullptr;
  if (!GetDriverFilePath(hPrinter, &path, name)) return;
  // The first module loaded wins, and this one is not marked as owned.
  if (!m_stringModule) m_stringModule = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  LocalFree(path);
}

void CDriverHelper::LoadUiTextModule(HANDLE hPrinter) {
  WCHAR name[30];
  ReadComponentFileName(hPrinter, u"Component_R_A", u"uitexts.DLL", name);
  WCHAR* path = nullptr;
  if (!GetDriverFilePath(hPrinter, &path, name) || !path) return;
  if (!m_stringModule) {
    m_stringModule = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (m_stringModule) {
      m_ownedModule = m_stringModule;
      m_ownsModule = 1;
    }
  }
  LocalFree(path);
}

// ---------------------------------------------------------------------------------------------
// Private-devmode codes

int CDriverHelper::GetPagesPerSheetCode(const BYTE* pdm) {
  // A booklet gives 6. Pages 2 to 6 map to codes 1 to 5, for example 4 pages give 3. Anything else
  // gives 0.
  DWORD booklet = 0, pages = 0;
  std::memcpy(&booklet, pdm + PrivateDevmode::kOffBooklet, 4);
  std::memcpy(&pages, pdm + PrivateDevmode::kOffPagesPerSheet, 4);
  if (booklet) return 6;
  return pages >= 2 && pages <= 6 ? static_cast<int>(pages) - 1 : 0;
}

// ShiftCodeDown maps 2 to 6 onto 1 to 5 and is the inverse of ShiftCodeUp on 1 to 5. Values out of
// range give 0 and 1 respectively.
int CDriverHelper::ShiftCodeDown(int code) { return code >= 2 && code <= 6 ? code - 1 : 0; }
int CDriverHelper::ShiftCodeUp(int code) { return code >= 1 && code <= 5 ? code + 1 : 1; }
int CDriverHelper::LimitCodeToThree(int code) { return code >= 1 && code <= 3 ? code : 0; }

void CDriverHelper::ClearShortcutEntries(BYTE* out, POEMDMPARAM) {
  // Three entries of 32 bytes, 96 bytes in all.
  std::memset(out + PrivateDevmode::kOffShortcutEntries, 0, 3 * 32);
}

void CDriverHelper::CopyShortcutEntries(BYTE* out, POEMDMPARAM p, const BYTE* in) {
  DWORD version = 0;
  // When the version cannot be read, out is left as it was. A different version clears the
  // entries.
  if (!GetPrivateDevmodeVersion(in, &version)) return;
  if (version == PrivateDevmode::kVersion) {
    std::memcpy(out + PrivateDevmode::kOffShortcutEntries, in + PrivateDevmode::kOffShortcutEntries, 3 * 32);
  } else {
    ClearShortcutEntries(out, p);
  }
}
