// The plug-in object's printer and driver events: printer initialisation, connections, deletion,
// the driver's upgrade, driver events, and the per-process key that quiets the sheet hooks.
#include <cstring>

#include "platform/SpoolerDrivers.h"
#include "../config/CDeviceQuery.h"
#include "../config/ProcessMarks.h"
#include "CThreadTimer.h"
#include "CUIPlugin.h"

namespace {


// A store GUID as the per-user store writes it: 1 to 8 hexadecimal digits, then groups of 4, 4, 4
// and 12, joined by '-'. Only such a text may name a key to delete.
bool IsStoreGuidText(const WCHAR* text) {
  static const int groups[] = {8, 4, 4, 4, 12};
  const WCHAR* c = text;
  for (int g = 0; g < 5; ++g) {
    int n = 0;
    while ((*c >= u'0' && *c <= u'9') || (*c >= u'a' && *c <= u'f') || (*c >= u'A' && *c <= u'F')) {
      ++c;
      ++n;
    }
    // Only the first group may be short (1 to 8 digits); later groups must match exactly. For
    // example, "ab-1234-…" passes the first group with n 2, but a 3-digit second group fails.
    if (n == 0 || n > groups[g] || (g > 0 && n != groups[g])) return false;
    // Each of the first four groups must be followed by '-', and nothing may follow the 12-digit
    // last group.
    if (g < 4 && *c++ != u'-') return false;
  }
  return *c == 0;
}

DWORD MajorVersion() {
  // The struct starts zeroed, so a failed call reads as major version 0, which callers treat as
  // below 6.
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  GetVersionExW(&v);
  return v.dwMajorVersion;
}

void WritePrinterDword(HANDLE printer, LPCWSTR name, DWORD value) {
  // The write's status is ignored.
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof(value));
}

using MiniInstallerEntry = BOOL(WINAPI*)(HANDLE, DWORD, DWORD);

}  // namespace

// Creates the HKCU key named by ProcessKeyName, stamps its owner and sets DisableDPSExtension to
// 1. From then until DeleteProcessKey runs, IsDpsExtensionDisabled reports TRUE and
// SheetHooksAvailable answers false for this process.
void CUIPlugin::CreateProcessKey() {
  WCHAR path[kProcessKeyChars];
  ProcessKeyName(path);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  StampProcessOwner(key);
  DWORD one = 1;
  RegSetValueExW(key, u"DisableDPSExtension", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
}

void CUIPlugin::DeleteProcessKey() {
  WCHAR path[kProcessKeyChars];
  ProcessKeyName(path);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, u"DisableDPSExtension");
    RegCloseKey(key);
  }
  // The key is deleted even if opening it failed. RegDeleteKeyW removes it only when it has no
  // subkeys.
  RegDeleteKeyW(HKEY_CURRENT_USER, path);
}

BOOL CUIPlugin::IsDpsExtensionDisabled() {
  WCHAR path[kProcessKeyChars];
  ProcessKeyName(path);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD value = 0, size = sizeof(value), type = 0;
  // Anything other than a four-byte value of 1 counts as not disabled, as does a missing key or
  // value.
  BOOL disabled = RegQueryValueExW(key, u"DisableDPSExtension", nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                                   &size) == ERROR_SUCCESS &&
                  size == sizeof(value) && value == 1;
  RegCloseKey(key);
  return disabled;
}

// Mode 0 reports whether TicketType is the text "2". Modes 1 to 3 load the ticket manager DLL
// named in the process key: mode 1 calls StartAnnotation with the ticket path and printer name,
// mode 2 calls EndAnnotation, and mode 3 hands out Annotate and, through module, the loaded
// library, which the caller then owns.
BOOL CUIPlugin::ReadProcessTicketSettings(DWORD mode, AnnotateEntry* annotate, HMODULE* module) {
  // The outputs are cleared first, so callers see null on every path that hands nothing out.
  if (annotate) *annotate = nullptr;
  if (module) *module = nullptr;
  WCHAR path[kProcessKeyChars];
  ProcessKeyName(path);
  if (mode == 0) {
    BYTE* type = nullptr;
    BOOL two = ReadHkcuValue(path, u"TicketType", &type) && lstrcmpW(reinterpret_cast<WCHAR*>(type), u"2") == 0;
    LocalFree(type);
    return two;
  }
  // The values come terminated: the reader adds a zero unit behind the stored bytes.
  BYTE* manager = nullptr;
  BYTE* printerName = nullptr;
  BYTE* ticketPath = nullptr;
  ReadHkcuValue(path, u"TicketManager", &manager);
  ReadHkcuValue(path, u"PrinterName", &printerName);
  ReadHkcuValue(path, u"TicketPath", &ticketPath);
  auto text = [](BYTE* value) { return reinterpret_cast<LPCWSTR>(value); };
  // The ticket manager is the DLL the outside program names for this process.
  HMODULE loaded = manager && text(manager)[0]
                       ? LoadLibraryExW(text(manager), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                       : nullptr;
  if (loaded) {
    using StartAnnotationEntry = int(WINAPI*)(LPCWSTR, LPCWSTR);
    using EndAnnotationEntry = int(WINAPI*)(LPCWSTR);
    auto start = reinterpret_cast<StartAnnotationEntry>(GetProcAddress(loaded, "StartAnnotation"));
    auto end = reinterpret_cast<EndAnnotationEntry>(GetProcAddress(loaded, "EndAnnotation"));
    auto entry = reinterpret_cast<AnnotateEntry>(GetProcAddress(loaded, "Annotate"));
    if (mode == 1 && start) start(text(ticketPath), text(printerName));
    if (mode == 2 && end) end(text(ticketPath));
    if (mode == 3) {
      if (annotate) *annotate = entry;
      if (module) {
        *module = loaded;
        loaded = nullptr;
      }
    }
    // The library stays loaded only when it was handed to the caller through module.
    if (loaded) FreeLibrary(loaded);
  }
  LocalFree(manager);
  LocalFree(printerName);
  LocalFree(ticketPath);
  // Every nonzero mode returns TRUE, whether or not the DLL loaded or exported anything.
  return TRUE;
}

BOOL CUIPlugin::IsPSDocumentEventEnabled(HANDLE hPrinter) {
  WCHAR* driverName = nullptr;
  WCHAR* keyPath = nullptr;
  BOOL enabled = FALSE;
  // The driver's HKLM key is found through the driver name and the local helper; if either lookup
  // fails, the answer is FALSE.
  if (GetDriverName(hPrinter, &driverName) && m_localHelper.GetDriverRegistryPath(hPrinter, driverName, &keyPath)) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD value = 0, size = sizeof(value), type = 0;
      enabled = RegQueryValueExW(key, u"EnablePSDocumentEvent", nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                                 &size) == ERROR_SUCCESS &&
                size == sizeof(value) && value == 1;
      RegCloseKey(key);
    }
  }
  // Both strings are freed on every path; null is allowed.
  LocalFree(keyPath);
  LocalFree(driverName);
  return enabled;
}

bool CUIPlugin::SheetHooksAvailable(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (!info) return false;
  // The printer normally comes from the feature model's stored parameters. Only during the init
  // call, with none stored, does lParam supply it.
  HANDLE printer = m_featureModel.m_param ? m_featureModel.m_param->hPrinter : nullptr;
  if (!printer && info->Reason == PROPSHEETUI_REASON_INIT && lParam) {
    printer = reinterpret_cast<POEMUIPSPARAM>(lParam)->hPrinter;
  }
  WCHAR* driverName = nullptr;
  GetDriverName(printer, &driverName);
  bool loaded = LoadHookLists(printer, driverName) != FALSE;
  LocalFree(driverName);
  // Hooks need both lists loaded and no DisableDPSExtension mark for this process.
  return loaded && !IsDpsExtensionDisabled();
}

void CUIPlugin::RunInstallDeviceQuery(LPCWSTR printerName) {
  CDeviceQuery query(&m_helperXml, m_statusModule);
  lstrcpynW(query.m_printerName, printerName, 256);
  query.m_driverUi = m_driverUI;
  if (!query.Open()) return;
  // The state is set to 1 before the session. Whatever state remains is written by WriteEacStatus
  // even when no status components were found.
  if (query.FindStatusComponents(nullptr)) {
    query.m_queryState = 1;
    HMODULE miniInstaller = nullptr;
    WCHAR path[256] = {};
    // The mini installer is loaded only when the COM classes are missing and the DLL is one of the
    // driver's dependent files.
    if (!query.AreComClassesAvailable() && query.IsDependentFile(path, u"miniinst.dll")) {
      miniInstaller = LoadLibraryW(path);
    }
    if (auto init = miniInstaller ? reinterpret_cast<MiniInstallerEntry>(
                                        GetProcAddress(miniInstaller, "InitializeMiniInstaller"))
                                  : nullptr) {
      // Initialize and kill bracket the query session with the same arguments, and kill runs only
      // if the library loaded.
      init(query.m_hPrinter, 0, 1);
    }
    query.RunQuerySession(1);
    if (miniInstaller) {
      if (auto kill = reinterpret_cast<MiniInstallerEntry>(GetProcAddress(miniInstaller, "KillMiniInstaller"))) {
        kill(query.m_hPrinter, 0, 1);
      }
      FreeLibrary(miniInstaller);
    }
  }
  query.WriteEacStatus(static_cast<DWORD>(query.m_queryState), query.m_hPrinter);
  query.Close();
}

void CUIPlugin::TakeSerialNumber(LPCWSTR printerName, HANDLE hPrinter) {
  DWORD type = 0, needed = 0;
  // An existing empty value answers success and is kept.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"SerialNumber"), &type, nullptr, 0, &needed) == ERROR_SUCCESS) {
    return;
  }
  needed = 0;
  GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"QXSTSSTR"), &type, nullptr, 0, &needed);
  // needed stays 0 when QXSTSSTR is missing, and then nothing is done.
  if (needed == 0) return;
  // One more zero byte ends the text even when the value carries no terminator of its own.
  auto* status = static_cast<CHAR*>(LocalAlloc(LPTR, static_cast<size_t>(needed) + 1));
  if (!status) return;
  WCHAR* text = nullptr;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"QXSTSSTR"), &type, reinterpret_cast<LPBYTE>(status), needed,
                      &needed) == ERROR_SUCCESS &&
      CDriverHelper::NarrowToWide(&text, status, CP_ACP) && text) {
    WCHAR serial[520] = {};
    // Finds the first "SN:" and copies up to ';' or the end, at most 519 units. For example,
    // "X;SN:AB12;Y" yields "AB12".
    for (const WCHAR* c = text; c[0] && c[1] && c[2]; ++c) {
      if (c[0] != u'S' || c[1] != u'N' || c[2] != u':') continue;
      int n = 0;
      for (const WCHAR* s = c + 3; *s && *s != u';' && n < 519; ++s) serial[n++] = *s;
      serial[n] = 0;
      break;
    }
    OutputDebugStringW(serial);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    // The write goes through a separate full-access handle opened by name, and only when a serial
    // was found. The size counts the terminator: 4 characters give 10 bytes.
    if (serial[0] && OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) {
      SetPrinterDataW(printer, const_cast<LPWSTR>(u"SerialNumber"), REG_SZ, reinterpret_cast<LPBYTE>(serial),
                      static_cast<DWORD>(lstrlenW(serial) * 2 + 2));
      ClosePrinter(printer);
    }
  }
  LocalFree(text);
  LocalFree(status);
}

void CUIPlugin::OnInitializePrinter(LPCWSTR printerName, HANDLE printer, LPCWSTR driverName, bool hooks, DWORD flags,
                                    LPARAM lParam) {
  const DWORD major = MajorVersion();
  WriteDemFileData(driverName, printer);
  // Hooks run twice, with phase 0 before initialization and phase 1 after it.
  if (hooks) RunPrinterEventHooks(printerName, PRINTER_EVENT_INITIALIZE, flags, lParam, 0);
  CTabData tables;
  if (printerName) {
    tables.EnsureUserStoreGuid(printerName);
    tables.PublishTrayTable(printerName);
    tables.PublishMediaTable(printerName);
  }
  SetDriverPrintProcessor(printerName);
  GetStatusDllVersion(printer);
  LoadFeatureXmlFile();
  // The status module is loaded once, without resolving its imports, and the feature model shares
  // it for its strings.
  if (!m_statusModule) {
    WCHAR* path = nullptr;
    if (m_localHelper.GetDriverFilePath(printer, &path, u"statres.DLL") && path) {
      m_statusModule = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
      m_featureModel.SetStringModule(m_statusModule);
    }
    LocalFree(path);
  }
  // The device query runs only on major version 6 or later.
  if (major >= 6 && printerName) RunInstallDeviceQuery(printerName);
  CThreadTimer timer;
  timer.Start();
  // The config file is installed only when the import returns 0.
  if (ImportDriverConfiguration(printerName, 0, 0) == 0) InstallConfigFile(printerName);
  // The process key exists only while the default devmode is rebuilt (below version 6) and the
  // timer reports. While it exists, IsDpsExtensionDisabled reports TRUE.
  CreateProcessKey();
  if (major < 6) RebuildDefaultDevmode(printerName);
  timer.Stop();
  timer.Report();
  DeleteProcessKey();
  if (printerName) tables.WriteInstallDate(printerName);
  if (hooks) RunPrinterEventHooks(printerName, PRINTER_EVENT_INITIALIZE, flags, lParam, 1);
  TakeSerialNumber(printerName, printer);
  if (major >= 6 && printer) {
    // DC_BINS, DC_BINNAMES and DC_MEDIATYPENAMES keep the core answers until InstallationComplete
    // is written as 0, after auto-configuration.
    WritePrinterDword(printer, u"CombinedMediaStatus", 1);
    RunAutoConfiguration(printer);
    WritePrinterDword(printer, u"InstallationComplete", 0);
  }
}

BOOL CUIPlugin::OnPrinterEvent(LPCWSTR printerName, INT event, DWORD flags, LPARAM lParam) {
  if (!m_devmodeHelper) return FALSE;
  WCHAR name[256] = {};
  // Names over 254 characters are not copied, so initialization then gets a null name.
  if (printerName && lstrlenW(printerName) <= 254) lstrcpynW(name, printerName, 256);
  LPCWSTR given = name[0] ? name : nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  WCHAR* driverName = nullptr;
  bool hooks = false;
  // Hook lists are loaded only when the printer opens; otherwise printer stays null and no hooks
  // run.
  if (printerName && OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults) && printer) {
    GetDriverName(printer, &driverName);
    hooks = LoadHookLists(printer, driverName) != FALSE;
  } else {
    printer = nullptr;
  }
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
      m_localHelper.SyncToolPaths(printer);
      WriteDemFileDataForPrinter(printerName, printer);
      if (hooks) RunPrinterEventHooks(printerName, event, flags, lParam, 3);
      break;
    case PRINTER_EVENT_DELETE_CONNECTION: {
      HANDLE user = nullptr;
      PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
      if (printerName && OpenPrinterW(const_cast<LPWSTR>(printerName), &user, &use)) {
        WCHAR guid[260] = {};
        // Only GUID-shaped text passing IsStoreGuidText is appended to the fixed base path before
        // the tree is deleted.
        if (CDriverHelper::ReadStoreGuid(user, guid) && IsStoreGuidText(guid)) {
          WCHAR path[261];
          wnsprintfW(path, std::size(path), u"Software\\Corvane\\%s", guid);
          CTabData::DeleteUserKeyTree(path);
        }
        ClosePrinter(user);
      }
      break;
    }
    case PRINTER_EVENT_INITIALIZE: OnInitializePrinter(given, printer, driverName, hooks, flags, lParam); break;
    case PRINTER_EVENT_DELETE:
      if (hooks) RunPrinterEventHooks(printerName, event, flags, lParam, 2);
      break;
    case PRINTER_EVENT_CACHE_REFRESH:
      if (hooks) RunPrinterEventHooks(printerName, event, flags, lParam, 4);
      break;
    default: break;
  }
  if (printer) ClosePrinter(printer);
  LocalFree(driverName);
  // Every event reports TRUE once the devmode helper exists, whatever happened inside.
  return TRUE;
}

BOOL CUIPlugin::OnUpgradePrinter(DWORD level, PBYTE info) {
  // Levels 1 and 2 both start with the printer name, so that field is read the same way for
  // either.
  if (!info || (level != 1 && level != 2)) return TRUE;
  auto* upgrade = reinterpret_cast<DRIVER_UPGRADE_INFO_1W*>(info);
  LPCWSTR printerName = upgrade->pPrinterName;
  SetDriverPrintProcessor(printerName);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  DWORD unchanged = 0;
  if (printerName && OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) {
    WCHAR stored[261] = {};
    DWORD type = 0, needed = 0;
    // 520 bytes are 260 WCHARs, so the last unit of stored stays zero.
    if (GetPrinterDataExW(printer, u"DsSpooler", u"driverName", &type, reinterpret_cast<LPBYTE>(stored), 520,
                          &needed) == ERROR_SUCCESS &&
        level == 2) {
      auto* upgrade2 = reinterpret_cast<DRIVER_UPGRADE_INFO_2W*>(info);
      // unchanged is 1 only at level 2, when the stored driverName equals the new driver name.
      unchanged = upgrade2->pName && lstrcmpW(stored, upgrade2->pName) == 0 ? 1 : 0;
    }
  }
  // The import runs even when the printer could not be opened.
  ImportDriverConfiguration(printerName, 3, unchanged);
  if (printer) ClosePrinter(printer);
  return TRUE;
}

HRESULT CUIPlugin::OnDriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam) {
  WCHAR name[256] = {};
  if (driverInfo && level == 1) {
    // Level 1 supplies only the name; levels 2 and 3 also set the driver environment.
    if (LPCWSTR n = reinterpret_cast<DRIVER_INFO_1W*>(driverInfo)->pName) lstrcpynW(name, n, 256);
  } else if (driverInfo && (level == 2 || level == 3)) {
    auto* info2 = reinterpret_cast<DRIVER_INFO_2W*>(driverInfo);
    if (info2->pName) lstrcpynW(name, info2->pName, 256);
    m_featureModel.SetDriverEnvironment(info2->pEnvironment);
    // The hook-list lookup finds the driver's key through the same environment.
    m_localHelper.SetDriverEnvironment(info2->pEnvironment);
  }
  HANDLE printer = nullptr;
  bool loaded = false;
  if (name[0]) {
    // A failed open leaves printer null, but the hook lists are still looked up by name.
    if (!OpenPrinterW(name, &printer, nullptr)) printer = nullptr;
    loaded = LoadHookLists(printer, name) != FALSE;
  }
  // Initialize and delete events run the driver hooks with phases 17 and 18.
  if (loaded && event == DRIVER_EVENT_INITIALIZE) RunDriverEventHooks(event, level, driverInfo, lParam, 17);
  if (loaded && event == DRIVER_EVENT_DELETE) RunDriverEventHooks(event, level, driverInfo, lParam, 18);
  if (printer) ClosePrinter(printer);
  // E_NOTIMPL is returned for every event, whether or not hooks ran.
  return E_NOTIMPL;
}
