// jobprompts' lookups in the printer's driver.
#include "DriverComponents.h"

#include <cstring>

namespace {

// A LocalAlloc'd level of GetPrinterDriverW or GetPrinterW, after a size query.
template <typename Query>
BYTE* QueryRecord(Query query) {
  // The first call passes no buffer only to learn the size. A reported size of zero returns null,
  // and a failed second call frees the zero-filled block and also returns null.
  DWORD needed = 0;
  query(nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!buffer) return nullptr;
  if (!query(buffer, needed, &needed)) {
    LocalFree(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace

DRIVER_INFO_3W* GetDriverInfo3(HANDLE hPrinter) {
  if (!hPrinter) return nullptr;
  // Level 3 with a null environment; the caller frees the result with LocalFree.
  return reinterpret_cast<DRIVER_INFO_3W*>(QueryRecord([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(hPrinter, nullptr, 3, buffer, size, needed);
  }));
}

BOOL FindDriverIni(HANDLE hPrinter, WCHAR* path) {
  DRIVER_INFO_3W* info = GetDriverInfo3(hPrinter);
  if (!info) return FALSE;
  BOOL found = FALSE;
  // pDependentFiles holds strings back to back, ended by an empty one, and each step skips one
  // terminator. For example, "A.DLL\0B.INI\0\0" stops on B.INI.
  for (const WCHAR* f = info->pDependentFiles; f && *f; f += lstrlenW(f) + 1) {
    WCHAR copy[MAX_PATH];
    // Upper-casing a copy makes the ".INI" match ignore case: "drv.ini" becomes "DRV.INI", and
    // that upper-cased form is what path receives.
    lstrcpynW(copy, f, MAX_PATH);
    CharUpperW(copy);
    if (wcsstr16(copy, u".INI")) {
      lstrcpynW(path, copy, MAX_PATH);
      found = TRUE;
      break;
    }
  }
  LocalFree(info);
  return found;
}

void ReadComponentName(const WCHAR* iniPath, LPCWSTR key, LPCWSTR defaultName, WCHAR* out) {
  lstrcpynW(out, defaultName, kComponentNameChars);
  if (!iniPath || !iniPath[0]) return;
  WCHAR value[kComponentNameChars];
  // A value too long for the buffer is cut, and the count then equals 29. That count keeps the
  // default, so a 35-character value gives n 29 and is not used.
  DWORD n = GetPrivateProfileStringW(u"ComponentFiles", key, defaultName, value, kComponentNameChars, iniPath);
  // A value that does not fit the field is not used.
  if (n != kComponentNameChars - 1) lstrcpynW(out, value, kComponentNameChars);
}

void ReadPrinterComponentName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName, WCHAR* out) {
  WCHAR ini[MAX_PATH] = {};
  // Without an INI the path stays empty, so ReadComponentName keeps the default name.
  if (!FindDriverIni(hPrinter, ini)) ini[0] = 0;
  ReadComponentName(ini, key, defaultName, out);
}

bool IsPlainFileName(const WCHAR* name) {
  if (!name || !name[0]) return false;
  size_t length = 0;
  for (const WCHAR* c = name; *c; ++c, ++length) {
    // Units below 0x20 and the listed ASCII characters reject the name. Units at 0x80 or above are
    // tested as 'x', which is not listed, so they pass.
    if (*c < 0x20 || std::strchr("\\/:*?\"<>|&'", *c < 0x80 ? static_cast<char>(*c) : 'x')) return false;
  }
  // "." and ".." are rejected; longer names made only of dots pass.
  return !(length == 1 && name[0] == u'.') && !(length == 2 && name[0] == u'.' && name[1] == u'.');
}

WCHAR* BuildDriverDirPath(HANDLE hPrinter, const WCHAR* name) {
  if (!name) return nullptr;
  DRIVER_INFO_3W* info = GetDriverInfo3(hPrinter);
  if (!info) return nullptr;
  WCHAR* path = nullptr;
  const WCHAR* driver = info->pDriverPath;
  const WCHAR* slash = driver ? wcsrchr16(driver, u'\\') : nullptr;
  // No backslash, or one only at index 0, gives null. "C:\drv\x.dll" with "a.ini" gives folder 6
  // and "C:\drv\a.ini".
  if (slash && slash > driver) {
    size_t folder = static_cast<size_t>(slash - driver), nameLength = static_cast<size_t>(lstrlenW(name));
    path = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (folder + 1 + nameLength + 1) * sizeof(WCHAR)));
    if (path) {
      std::memcpy(path, driver, folder * sizeof(WCHAR));
      path[folder] = u'\\';
      std::memcpy(path + folder + 1, name, (nameLength + 1) * sizeof(WCHAR));
    }
  }
  LocalFree(info);
  return path;
}

WCHAR* GetPrinterNameLevel4(HANDLE hPrinter) {
  if (!hPrinter) return nullptr;
  BYTE* record = QueryRecord([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(hPrinter, 4, buffer, size, needed);
  });
  if (!record) return nullptr;
  const WCHAR* name = reinterpret_cast<PRINTER_INFO_4W*>(record)->pPrinterName;
  WCHAR* copy = nullptr;
  if (name) {
    // The name is copied into its own block so that the GetPrinterW buffer can be freed here.
    size_t units = static_cast<size_t>(lstrlenW(name)) + 1;
    copy = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (copy) std::memcpy(copy, name, units * sizeof(WCHAR));
  }
  LocalFree(record);
  return copy;
}
