// The driver's INI file and its ComponentFiles section.
#include "CDriverIniFile.h"

#include "CDriverHelper.h"
#include "CQueryMemo.h"

namespace {
// Capacity, in characters, of every component-name buffer here: the INI value read, the copy into
// `out` and the copy from the memo.
constexpr int kNameChars = 30;
}

CDriverIniFile::CDriverIniFile() { m_path[0] = 0; }

int CDriverIniFile::FindDriverIniFile(HANDLE hPrinter) {
  if (!hPrinter) return 0;
  CLocalHelper helper;
  DRIVER_INFO_3W* info = nullptr;
  if (!helper.GetDriverInfo3(hPrinter, &info) || !info) return 0;
  int found = 0;
  // pDependentFiles is a run of zero-ended names closed by an empty one. The first name holding
  // ".INI" anywhere wins, compared after upper-casing, so the kept path is the upper-cased copy.
  for (const WCHAR* f = info->pDependentFiles; f && *f; f += lstrlenW(f) + 1) {
    WCHAR copy[MAX_PATH];
    lstrcpynW(copy, f, MAX_PATH);
    CharUpperW(copy);
    if (wcsstr16(copy, u".INI")) {
      lstrcpynW(m_path, copy, MAX_PATH);
      found = 1;
      break;
    }
  }
  LocalFree(info);
  return found;
}

int CDriverIniFile::GetComponentFileName(WCHAR* out, LPCWSTR defaultName, LPCWSTR key) {
  if (!out || !defaultName || !key || lstrlenW(defaultName) > kNameChars || !m_path[0]) return 0;
  WCHAR value[kNameChars];
  // The return is the count copied; a value cut to fit 30 units returns 29, so a 29-character
  // value is refused as well.
  DWORD n = GetPrivateProfileStringW(u"ComponentFiles", key, defaultName, value, kNameChars, m_path);
  // A value that does not fit the field is not used.
  if (n >= kNameChars - 1) {
    lstrcpynW(out, defaultName, kNameChars);
    return 0;
  }
  lstrcpynW(out, value, kNameChars);
  return 1;
}

// The current query memo, when one exists, answers repeated lookups for the same printer, key and
// default without searching the driver files again.
void ReadComponentFileName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName, WCHAR* out) {
  CQueryMemo* memo = CQueryMemo::Current();
  if (const std::u16string* known = memo ? memo->FindComponentName(hPrinter, key, defaultName) : nullptr) {
    lstrcpynW(out, known->c_str(), kNameChars);
    return;
  }
  CDriverIniFile ini;
  // `out` holds the default first, because GetComponentFileName leaves it untouched when it fails
  // early.
  lstrcpynW(out, defaultName, kNameChars);
  if (ini.FindDriverIniFile(hPrinter)) ini.GetComponentFileName(out, defaultName, key);
  // The result is remembered even when it is only the default.
  if (memo) memo->KeepComponentName(hPrinter, key, defaultName, out);
}
