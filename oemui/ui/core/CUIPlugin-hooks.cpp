// The plug-in object's extension hooks: where the hook-list file is named, loading the lists once
// per object, and the runners that call the listed DLLs.
#include <new>

#include "CHookListXml.h"
#include "CUIPlugin.h"

namespace {

// Each of these signatures is the type that one runner casts its hook exports to. Every DLL in one
// hook list is looked up by the same export name, kHookNames[index], so all of them are called
// with the same arguments.
typedef int(WINAPI* PFN_PrinterEventHook)(LPWSTR, INT, DWORD, LPARAM);
typedef int(WINAPI* PFN_DocumentEventHook)(HANDLE, HDC, INT, ULONG, PVOID, ULONG, PVOID, PINT);
typedef int(WINAPI* PFN_PropSheetHook)(PPROPSHEETUI_INFO, LPARAM);
typedef int(WINAPI* PFN_DriverEventHook)(DWORD, DWORD, LPBYTE, LPARAM);
typedef int(WINAPI* PFN_CommonUIPropHook)(DWORD, POEMCUIPPARAM);

// This is the prefix of the per-user subkey that ReadDemFileData and WriteDemFileData build. Its
// length counts toward their check that the whole subkey fits in 256 units.
constexpr WCHAR kMakerKey[] = u"Software\\Corvane\\";

// drvpanel's own directory (with its closing backslash) followed by `name`; null when the name is
// not a bare file name or the path does not fit.
WCHAR* OwnDirectoryPath(LPCWSTR name) {
  if (!name || !CDriverHelper::IsBareFileName(name)) return nullptr;
  WCHAR own[256] = {};
  DWORD n = GetModuleFileNameW(g_module, own, 256);
  // A return of 256 means GetModuleFileNameW truncated the path, so the directory taken from it
  // would be wrong. Both that case and a failure give null.
  if (n == 0 || n >= 256) return nullptr;
  WCHAR* slash = wcsrchr16(own, u'\\');
  // Cutting just after the last backslash keeps the separator, so the name can be appended as it
  // is. For example, "C:\d\m.dll" becomes "C:\d\", and adding "h.dll" gives "C:\d\h.dll".
  if (slash) slash[1] = 0;
  // The buffer holds both parts plus one terminator; for example 5 + 5 + 1 = 11 units. The caller
  // owns the result and frees it with LocalFree.
  size_t chars = static_cast<size_t>(lstrlenW(own) + lstrlenW(name)) + 1;
  auto* path = static_cast<WCHAR*>(LocalAlloc(LPTR, chars * sizeof(WCHAR)));
  if (!path) return nullptr;
  lstrcpynW(path, own, static_cast<int>(chars));
  StrCatBuffW(path, name, static_cast<int>(chars));
  return path;
}

}  // namespace

// On success, *name holds a LocalAlloc copy of the printer's driver name, which the caller frees.
// On any failure, *name stays null and the result is FALSE.
BOOL CUIPlugin::GetDriverName(HANDLE hPrinter, WCHAR** name) {
  *name = nullptr;
  if (!hPrinter) return FALSE;
  DWORD needed = 0;
  // This first call passes no buffer and only learns the size needed for the level-1 driver info.
  GetPrinterDriverW(hPrinter, nullptr, 1, nullptr, 0, &needed);
  BYTE* info = needed ? static_cast<BYTE*>(LocalAlloc(LPTR, needed)) : nullptr;
  if (info && GetPrinterDriverW(hPrinter, nullptr, 1, info, needed, &needed)) {
    const WCHAR* driver = reinterpret_cast<DRIVER_INFO_1W*>(info)->pName;
    if (driver) {
      *name = static_cast<WCHAR*>(LocalAlloc(LPTR, (static_cast<size_t>(lstrlenW(driver)) + 1) * sizeof(WCHAR)));
      if (*name) lstrcpynW(*name, driver, lstrlenW(driver) + 1);
    }
  }
  LocalFree(info);
  return *name != nullptr;
}

// Reads DEMFileName from the driver's key under HKLM into a LocalAlloc buffer. The key path is
// looked up by the printer's own driver name first, and by driverName only when that lookup fails.
BOOL CUIPlugin::GetDemFileName(HANDLE hPrinter, LPCWSTR driverName, WCHAR** fileName) {
  *fileName = nullptr;
  WCHAR* keyPath = nullptr;
  WCHAR* ownName = nullptr;
  // ownName is freed right after this lookup, because only keyPath is needed beyond this step.
  if (hPrinter && GetDriverName(hPrinter, &ownName)) m_localHelper.GetDriverRegistryPath(hPrinter, ownName, &keyPath);
  LocalFree(ownName);
  if (!keyPath && driverName) m_localHelper.GetDriverRegistryPath(hPrinter, driverName, &keyPath);
  if (!keyPath) return FALSE;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD size = 0, type = 0;
    // This first query only sizes the value. A value of size zero counts as absent, so FALSE is
    // returned.
    if (RegQueryValueExW(key, u"DEMFileName", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
      // One more character keeps a value stored without its terminator a string.
      auto* buffer = static_cast<WCHAR*>(LocalAlloc(LPTR, size + sizeof(WCHAR)));
      if (buffer && RegQueryValueExW(key, u"DEMFileName", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) ==
                        ERROR_SUCCESS) {
        *fileName = buffer;
      } else {
        LocalFree(buffer);
      }
    }
    RegCloseKey(key);
  }
  LocalFree(keyPath);
  return *fileName != nullptr;
}

// Opens the HKCU subkey for reading, creating it if it is missing, and returns the raw bytes of
// valueName. The LocalAlloc buffer has one extra zeroed WCHAR, so a string stored without its
// terminator still ends in one. The result is FALSE with *data null when the key can't be opened
// or the value is missing or empty.
BOOL CUIPlugin::ReadHkcuValue(LPCWSTR subKey, LPCWSTR valueName, BYTE** data) {
  *data = nullptr;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, size + sizeof(WCHAR)));
    if (buffer && RegQueryValueExW(key, valueName, nullptr, &type, buffer, &size) == ERROR_SUCCESS) {
      *data = buffer;
    } else {
      LocalFree(buffer);
    }
  }
  RegCloseKey(key);
  return *data != nullptr;
}

// Reads the per-user copy that WriteDemFileData stores under "<maker key>DEMFileData\<driver>",
// value DEMFile. LoadHookLists uses it when the HKLM value is missing.
BOOL CUIPlugin::ReadDemFileData(LPCWSTR driverName, WCHAR** fileName) {
  *fileName = nullptr;
  if (!driverName) return FALSE;
  WCHAR subKey[256];
  // The 12 counts the characters of "DEMFileData\" in the format string. Because the test is >=,
  // the terminator must also fit, so an overlong driver name returns FALSE instead of being cut.
  if (lstrlenW(kMakerKey) + 12 + lstrlenW(driverName) >= 256) return FALSE;
  wnsprintfW(subKey, std::size(subKey), u"%sDEMFileData\\%s", kMakerKey, driverName);
  BYTE* data = nullptr;
  if (!ReadHkcuValue(subKey, u"DEMFile", &data)) return FALSE;
  *fileName = reinterpret_cast<WCHAR*>(data);
  return TRUE;
}

// Copies the driver's HKLM DEMFileName into the per-user key, creating that key if needed. The
// result is the registry error, or ERROR_SUCCESS with nothing written when no file name is found.
LONG CUIPlugin::WriteDemFileData(LPCWSTR driverName, HANDLE hPrinter) {
  if (!driverName) return ERROR_INVALID_PARAMETER;
  WCHAR subKey[256];
  if (lstrlenW(kMakerKey) + 12 + lstrlenW(driverName) >= 256) return ERROR_INVALID_PARAMETER;
  wnsprintfW(subKey, std::size(subKey), u"%sDEMFileData\\%s", kMakerKey, driverName);
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_ALL_ACCESS, &key);
  if (result != ERROR_SUCCESS) {
    result = RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  }
  if (result != ERROR_SUCCESS) return result;
  WCHAR* fileName = nullptr;
  if (GetDemFileName(hPrinter, driverName, &fileName)) {
    result = RegSetValueExW(key, u"DEMFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName),
                            static_cast<DWORD>((lstrlenW(fileName) + 1) * sizeof(WCHAR)));
  }
  LocalFree(fileName);
  RegCloseKey(key);
  return result;
}

// Opens the printer by name only when no handle is given, and closes only a handle it opened
// itself. The copy is written only when the driver name, its registry path and its DEMFileName are
// all found; keyPath serves only as that check.
void CUIPlugin::WriteDemFileDataForPrinter(LPCWSTR printerName, HANDLE hPrinter) {
  HANDLE printer = hPrinter;
  bool opened = false;
  if (!printer) {
    if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return;
    opened = true;
  }
  WCHAR* driverName = nullptr;
  WCHAR* keyPath = nullptr;
  WCHAR* fileName = nullptr;
  if (GetDriverName(printer, &driverName) && m_localHelper.GetDriverRegistryPath(printer, driverName, &keyPath) &&
      GetDemFileName(printer, driverName, &fileName)) {
    WriteDemFileData(driverName, printer);
  }
  LocalFree(fileName);
  LocalFree(keyPath);
  LocalFree(driverName);
  if (opened) ClosePrinter(printer);
}

// The lists load once per object: while m_hookLists is set, every later call returns TRUE at once,
// for any printer. FreeHookLists clears m_hookLists so that the next call reads the file again.
// The file name comes from HKLM first, then from the per-user copy.
BOOL CUIPlugin::LoadHookLists(HANDLE hPrinter, LPCWSTR driverName) {
  if (m_hookLists) return TRUE;
  if (!driverName) return FALSE;
  WCHAR* fileName = nullptr;
  if (!GetDemFileName(hPrinter, driverName, &fileName) && !ReadDemFileData(driverName, &fileName)) return FALSE;
  // The file is looked up in the driver's directory only: a name with a path is no hook-list file.
  WCHAR* path = nullptr;
  // The driver-file lookup comes first. Only when it fails is the module's own directory tried.
  if (CDriverHelper::IsBareFileName(fileName) && !m_localHelper.GetDriverFilePath(hPrinter, &path, fileName)) {
    path = OwnDirectoryPath(fileName);
  }
  if (path) {
    auto* reader = new (std::nothrow) CHookListXml(path);
    // The reader only builds the lists and is deleted at once. The array it returns belongs to
    // this object and is released by FreeHookLists with delete[].
    if (reader) m_hookLists = reader->BuildHookLists();
    delete reader;
  }
  LocalFree(path);
  LocalFree(fileName);
  return m_hookLists != nullptr;
}

// Loads each DLL named in list `index` and passes its export to `call`. The value returned by the
// last DLL that has the export becomes the result. The result is 0 when there are no lists, when
// the index is outside 0..kHookCount-1, or when no DLL has the export.
template <typename Call>
int CUIPlugin::RunHooks(int index, HANDLE hPrinter, Call&& call) {
  if (!m_hookLists || index < 0 || index >= kHookCount) return 0;
  CHAR* exportName = nullptr;
  // GetProcAddress takes an ANSI name, so the wide export name is converted first with the ANSI
  // code page.
  if (!CDriverHelper::WideToNarrow(kHookNames[index], &exportName, CP_ACP) || !exportName) {
    LocalFree(exportName);
    return 0;
  }
  // Lists 13 and 15 are the ones run at the init of the document and device sheets. Their modules
  // stay loaded in m_hookModules until UnloadHookModules runs; the modules of every other list are
  // freed right after their call.
  const bool keep = index == 13 || index == 15;
  HookList& list = m_hookLists[index];
  int result = 0;
  // Next walks the list one name at a time, and Rewind after the loop lets the next run start
  // again from the first name.
  while (const WCHAR* name = list.Next()) {
    WCHAR* path = nullptr;
    if (!hPrinter || !m_localHelper.GetDriverFilePath(hPrinter, &path, name)) path = OwnDirectoryPath(name);
    // A name with a path or a drive is never loaded: hook DLLs come from the driver's directory.
    if (!path) continue;
    // LOAD_WITH_ALTERED_SEARCH_PATH makes the loader resolve the hook DLL's own dependencies from
    // the DLL's directory first.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    LocalFree(path);
    if (!module) continue;
    // Each answering DLL overwrites result. For example, DLLs returning 2 and then 0 make the run
    // return 0.
    if (FARPROC entry = GetProcAddress(module, exportName)) result = call(entry);
    if (keep) {
      m_hookModules.push_back(module);
    } else {
      FreeLibrary(module);
    }
  }
  list.Rewind();
  LocalFree(exportName);
  return result;
}

// Opens the printer by name only for the length of the run, because RunHooks needs a handle for
// the driver-file lookup. The hooks themselves get the name.
int CUIPlugin::RunPrinterEventHooks(LPCWSTR printerName, INT event, DWORD flags, LPARAM lParam, int index) {
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return 0;
  int result = RunHooks(index, printer, [&](FARPROC entry) {
    return reinterpret_cast<PFN_PrinterEventHook>(entry)(const_cast<LPWSTR>(printerName), event, flags, lParam);
  });
  ClosePrinter(printer);
  return result;
}

int CUIPlugin::RunDocumentEventHooks(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                     PVOID pvOut, PINT piResult, int index) {
  // The caller's handle is used as it is. When it is null, RunHooks looks for the DLLs in the
  // module's own directory only.
  return RunHooks(index, hPrinter, [&](FARPROC entry) {
    return reinterpret_cast<PFN_DocumentEventHook>(entry)(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult);
  });
}

int CUIPlugin::RunPropSheetHooks(PPROPSHEETUI_INFO info, LPARAM lParam, int index) {
  // Without a CommonUIProp parameter in the feature model there is no printer handle. Hook DLLs
  // are then looked up only in the module's own directory.
  HANDLE printer = m_featureModel.m_param ? m_featureModel.m_param->hPrinter : nullptr;
  int result = RunHooks(index, printer,
                        [&](FARPROC entry) { return reinterpret_cast<PFN_PropSheetHook>(entry)(info, lParam); });
  // A sheet's destroy call releases the modules its init call kept.
  if (index != 13 && index != 15) UnloadHookModules();
  return result;
}

int CUIPlugin::RunDriverEventHooks(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam, int index) {
  HANDLE printer = m_featureModel.m_param ? m_featureModel.m_param->hPrinter : nullptr;
  return RunHooks(index, printer, [&](FARPROC entry) {
    return reinterpret_cast<PFN_DriverEventHook>(entry)(event, level, driverInfo, lParam);
  });
}

int CUIPlugin::RunCommonUIPropHooks(DWORD mode, POEMCUIPPARAM param, int index) {
  HANDLE printer = m_featureModel.m_param ? m_featureModel.m_param->hPrinter : nullptr;
  return RunHooks(index, printer,
                  [&](FARPROC entry) { return reinterpret_cast<PFN_CommonUIPropHook>(entry)(mode, param); });
}

// Frees the modules that the init-time runs kept. Clearing the vector makes a second call do
// nothing.
void CUIPlugin::UnloadHookModules() {
  for (HMODULE module : m_hookModules) FreeLibrary(module);
  m_hookModules.clear();
}

// Each of the kHookCount lists is cleared before the array is deleted. m_hookLists is then nulled
// so that LoadHookLists reads the file again on its next call.
void CUIPlugin::FreeHookLists() {
  if (m_hookLists) {
    for (int i = 0; i < kHookCount; ++i) m_hookLists[i].Clear();
    delete[] m_hookLists;
    m_hookLists = nullptr;
  }
  if (!m_hookModules.empty()) UnloadHookModules();
}
