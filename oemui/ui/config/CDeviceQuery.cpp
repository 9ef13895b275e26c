// CDeviceQuery: COM and printer set-up, status-component discovery, registration and availability,
// stored device state and the communication-error message.
#include "CDeviceQuery.h"

#include <cstdio>
#include <cstring>

#include "StatusComponentIds.h"
#include "platform/Platform.h"

namespace {

// The component files, in the order of the discovery.
const LPCWSTR kComponents[7] = {u"statsrvps.dll", u"statsrv.exe",    u"mibagent.exe", u"statsrv.dll",
                                u"devquery.dll",  u"mibagentps.dll", u"mibagent.dll"};

// Their places in that list.
enum ComponentIndex : int {
  kStatusProxyIndex = 0,
  kStatusProgramIndex = 1,
  kAgentProgramIndex = 2,
  kStatusLibraryIndex = 3,
  kDeviceQueryIndex = 4,
  kAgentProxyIndex = 5,
  kAgentLibraryIndex = 6,
};

// The two programs are registered by running them with an option; every other entry is a library
// whose exports are called.
bool IsComponentProgram(int index) { return index == kStatusProgramIndex || index == kAgentProgramIndex; }

// Whether a class of the status components can be created now (the object is released again).
bool CanCreateComponentClass(REFCLSID clsid) {
  // CLSCTX_ALL lets COM use an in-process, local or remote server, so a class served by a
  // registered program counts too; a success code that yields no object counts as unavailable.
  IUnknown* object = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object))) ||
      !object) {
    return false;
  }
  object->Release();
  return true;
}

// Resource ids of the message and its caption, read from the status text module in
// ShowCommunicationError.
constexpr DWORD kStatusStringMessage = 3890;
constexpr DWORD kStatusStringCaption = 3889;

// Entry `index` of a multi-string, or null when the list ends before it (an empty entry ends it).
const WCHAR* EntryAt(const WCHAR* list, DWORD index) {
  if (!list) return nullptr;
  const WCHAR* at = list;
  // Each step skips one entry and its terminator: for "A\0BB\0\0", index 1 skips 2 characters and
  // returns "BB", while index 2 reaches the closing empty entry and returns null.
  for (DWORD i = 0; i < index; ++i) {
    if (!*at) return nullptr;
    at += lstrlenW(at) + 1;
  }
  return *at ? at : nullptr;
}

}  // namespace

CDeviceQuery::CDeviceQuery() = default;

CDeviceQuery::CDeviceQuery(CHelperXmlRules* rules, HMODULE stringModule) {
  m_rules = rules;
  SetStringModule(stringModule);
}

CDeviceQuery::~CDeviceQuery() {
  // Texts an applier filled without the pending-results run that frees them.
  FreeDeviceLists();
  // The string module belongs to whoever handed it over.
  SetStringModule(nullptr);
}

BOOL CDeviceQuery::Open() {
  // RPC_E_CHANGED_MODE is accepted but not counted in m_comEntered, so Close calls CoUninitialize
  // only for an entry this object made.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return FALSE;
  // A thread already in a single-threaded apartment stays there and keeps its own entry.
  m_comEntered = SUCCEEDED(hr) ? 1 : 0;
  // Process-wide COM security with no authentication and identify-level impersonation; its result
  // is not checked, and Open goes on either way.
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY, nullptr,
                       EOAC_NONE, nullptr);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(m_printerName, &h, &defaults)) {
    // The printer's error is saved before CoUninitialize can overwrite it, and is restored, so the
    // caller sees why the open failed.
    DWORD error = GetLastError();
    if (m_comEntered) CoUninitialize();
    m_comEntered = 0;
    SetLastError(error);
    return FALSE;
  }
  m_hPrinter = h;
  m_printerOpened = 1;
  return TRUE;
}

void CDeviceQuery::Close() {
  if (m_comEntered) CoUninitialize();
  m_comEntered = 0;
  // The flags let Close run after a failed Open or twice, undoing only what Open did.
  if (m_printerOpened && m_hPrinter) ClosePrinter(m_hPrinter);
  if (m_printerOpened) m_hPrinter = nullptr;
  m_printerOpened = 0;
}

BOOL CDeviceQuery::IsDependentFile(WCHAR* path, LPCWSTR name) {
  if (!name) return FALSE;
  DRIVER_INFO_3W* info = nullptr;
  // The driver data is allocated by GetDriverInfo3ByName and released with LocalFree once the
  // search ends.
  if (!GetDriverInfo3ByName(m_hPrinter, m_printerName, nullptr, &info)) return FALSE;
  WCHAR wanted[256];
  lstrcpynW(wanted, name, 256);
  CharUpperW(wanted);
  BOOL found = FALSE;
  // Both names are uppercased and compared by substring, so a full path ending in the name
  // matches; the first matching entry is copied, uppercased and cut to 255 characters.
  for (const WCHAR* f = info->pDependentFiles; f && *f && !found; f += lstrlenW(f) + 1) {
    WCHAR entry[256];
    lstrcpynW(entry, f, 256);
    CharUpperW(entry);
    if (wcsstr16(entry, wanted)) {
      found = TRUE;
      if (path) lstrcpynW(path, entry, 256);
    }
  }
  LocalFree(info);
  return found;
}

BOOL CDeviceQuery::FindStatusComponents(WCHAR (*paths)[256]) {
  bool serverProgramMissing = false, agentProgramMissing = false;
  for (int i = 0; i < 7; ++i) {
    WCHAR entry[256] = {};
    if (IsDependentFile(entry, kComponents[i])) {
      if (paths) lstrcpynW(paths[i], entry, 256);
      continue;
    }
    if (i == 1) serverProgramMissing = true;
    if (i == 2) agentProgramMissing = true;
    if ((i == 3 && serverProgramMissing) || (i == 6 && agentProgramMissing)) return FALSE;
  }
  return TRUE;
}

BOOL CDeviceQuery::AreComClassesAvailable() {
  for (const GUID* clsid : {&CLSID_StatusServer, &CLSID_DeviceQuerySession, &CLSID_DeviceQueryRequest,
                            &CLSID_DeviceObjectServer}) {
    if (!CanCreateComponentClass(*clsid)) return FALSE;
  }
  return TRUE;
}

// paths must have seven rows; the first row containing the name, compared without case, is
// returned uppercased in path.
BOOL CDeviceQuery::FindComponentPath(WCHAR (*paths)[256], LPCWSTR name, WCHAR* path) {
  if (!paths || !name || !path || !*name) return FALSE;
  WCHAR wanted[256];
  lstrcpynW(wanted, name, 256);
  CharUpperW(wanted);
  for (int i = 0; i < 7; ++i) {
    WCHAR entry[256];
    lstrcpynW(entry, paths[i], 256);
    CharUpperW(entry);
    if (wcsstr16(entry, wanted)) {
      lstrcpynW(path, entry, 256);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CDeviceQuery::CallComponentExport(LPCWSTR path, const char* exportName) {
  if (!path) return FALSE;
  HMODULE module = LoadLibraryW(path);
  // Any handle value below 32 is treated as failure, which also covers the null that LoadLibraryW
  // returns on error.
  if (reinterpret_cast<UINT_PTR>(module) < 32) return FALSE;
  using RegistrationExport = HRESULT(STDAPICALLTYPE*)();
  auto call = reinterpret_cast<RegistrationExport>(GetProcAddress(module, exportName));
  // Only S_OK counts as success, so S_FALSE gives FALSE; the module is freed after the export has
  // returned.
  BOOL ok = call && call() == S_OK;
  FreeLibrary(module);
  return ok;
}

BOOL CDeviceQuery::RegisterDll(LPCWSTR path) { return CallComponentExport(path, "DllRegisterServer"); }

BOOL CDeviceQuery::UnregisterDll(LPCWSTR path) { return CallComponentExport(path, "DllUnregisterServer"); }

BOOL CDeviceQuery::RunComponentProgram(LPCWSTR path, LPCWSTR option, BOOL* started) {
  if (started) *started = FALSE;
  if (!path || !*path) return FALSE;
  // The path is quoted, so that a blank in it does not end the program's name; a command line that
  // would not fit is refused rather than cut.
  size_t pathLength = size_t(lstrlenW(path)), optionLength = size_t(lstrlenW(option));
  WCHAR commandLine[256];
  // The line needs the path, the option, two quotes, a blank and a terminator. With a
  // 200-character path and a 10-character option, the sum plus 3 is 213, below 256, so a
  // 213-character line is built; a sum of 253 or more is refused.
  if (pathLength + optionLength + 3 >= 256) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  commandLine[0] = u'"';
  std::memcpy(commandLine + 1, path, pathLength * sizeof(WCHAR));
  commandLine[pathLength + 1] = u'"';
  commandLine[pathLength + 2] = u' ';
  std::memcpy(commandLine + pathLength + 3, option, optionLength * sizeof(WCHAR));
  commandLine[pathLength + 3 + optionLength] = 0;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command-line buffer, so a writable local array is passed.
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return FALSE;
  }
  if (started) *started = TRUE;
  DWORD wait = WaitForSingleObject(process.hProcess, m_registrationWaitMs);
  // The error is read before CloseHandle, so a failed wait keeps its own code.
  DWORD error = GetLastError();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // On a timeout only the handles are closed; the program goes on running.
  if (wait != WAIT_OBJECT_0) {
    SetLastError(wait == WAIT_TIMEOUT ? DWORD(ERROR_TIMEOUT) : error);
    return FALSE;
  }
  return TRUE;
}

BOOL CDeviceQuery::RegisterExe(LPCWSTR path) { return RunComponentProgram(path, u"-RegServer", nullptr); }

BOOL CDeviceQuery::UnregisterExe(LPCWSTR path) { return RunComponentProgram(path, u"-UnregServer", nullptr); }

// A file's bit enters *mask only after its library registered or its program started, so
// UnregisterComponents touches only what this session did; mask must be valid.
BOOL CDeviceQuery::RegisterComponentFile(WCHAR (*paths)[256], int index, DWORD* mask) {
  WCHAR path[256] = {};
  if (!FindComponentPath(paths, kComponents[index], path)) return FALSE;
  if (!IsComponentProgram(index)) {
    if (!RegisterDll(path)) return FALSE;
    *mask |= ComponentFileBit(index);
    return TRUE;
  }
  // A program that started may register its classes even when it does not end in time: it is
  // recorded, so that the session's end unregisters it too.
  BOOL started = FALSE;
  BOOL ended = RunComponentProgram(path, u"-RegServer", &started);
  if (started) *mask |= ComponentFileBit(index);
  return ended;
}

// Each of the three servers is registered only when its class cannot be created, and creation is
// tried again afterwards. A program is preferred over a library when both were found. An early
// FALSE leaves the bits of files already registered in *mask, so they can still be unregistered.
BOOL CDeviceQuery::RegisterComponents(WCHAR (*paths)[256], DWORD* mask) {
  if (!paths || !mask) return FALSE;
  WCHAR found[256];
  if (!CanCreateComponentClass(CLSID_StatusServer)) {
    if (!RegisterComponentFile(paths, kStatusProxyIndex, mask)) return FALSE;
    // found is scratch space; only whether the program was found decides.
    int server = FindComponentPath(paths, kComponents[kStatusProgramIndex], found) ? kStatusProgramIndex
                                                                                   : kStatusLibraryIndex;
    if (!RegisterComponentFile(paths, server, mask) || !CanCreateComponentClass(CLSID_StatusServer)) return FALSE;
    *mask |= kStatusServerRegistered;
  }
  bool session = CanCreateComponentClass(CLSID_DeviceQuerySession);
  bool request = CanCreateComponentClass(CLSID_DeviceQueryRequest);
  // One devquery.dll registration serves both classes, and only the class that was missing is
  // tried again.
  if (!session || !request) {
    if (!RegisterComponentFile(paths, kDeviceQueryIndex, mask)) return FALSE;
    if (!session) session = CanCreateComponentClass(CLSID_DeviceQuerySession);
    if (!request) request = CanCreateComponentClass(CLSID_DeviceQueryRequest);
    if (!session || !request) return FALSE;
    *mask |= kDeviceQueryRegistered;
  }
  if (CanCreateComponentClass(CLSID_DeviceObjectServer)) return TRUE;
  if (!RegisterComponentFile(paths, kAgentProxyIndex, mask)) return FALSE;
  int agent = FindComponentPath(paths, kComponents[kAgentProgramIndex], found) ? kAgentProgramIndex
                                                                              : kAgentLibraryIndex;
  if (!RegisterComponentFile(paths, agent, mask) || !CanCreateComponentClass(CLSID_DeviceObjectServer)) return FALSE;
  *mask |= kDeviceObjectServerRegistered;
  return TRUE;
}

void CDeviceQuery::UnregisterComponents(WCHAR (*paths)[256], DWORD mask) {
  // Registrations last only for the session: every file registered is unregistered, also after
  // one of them fails, in the order they were registered.
  static constexpr int kUnregisterOrder[] = {kStatusProxyIndex, kStatusProgramIndex, kStatusLibraryIndex,
                                             kDeviceQueryIndex, kAgentProxyIndex,    kAgentProgramIndex,
                                             kAgentLibraryIndex};
  for (int index : kUnregisterOrder) {
    WCHAR path[256] = {};
    // A file is unregistered only when its bit is set and its path is among the collected ones.
    if (!paths || !(mask & ComponentFileBit(index)) || !FindComponentPath(paths, kComponents[index], path)) continue;
    if (IsComponentProgram(index)) {
      UnregisterExe(path);
    } else {
      UnregisterDll(path);
    }
  }
  // The paths block is released here, so it must come from a LocalAlloc-compatible allocation and
  // must not be used after this call.
  LocalFree(paths);
}

void CDeviceQuery::StampMediaNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount,
                                        DWORD newCount) {
  // Media and output bins share the same comparison and stamp.
  StampNotifyDate(oldNames, newNames, oldCount, newCount);
}

void CDeviceQuery::StampOutputBinNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount,
                                            DWORD newCount) {
  StampNotifyDate(oldNames, newNames, oldCount, newCount);
}

void CDeviceQuery::StampNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount, DWORD newCount) {
  // Counts are compared first, then entries without case: old "A4\0Letter\0" and new
  // "a4\0Letter\0", both with count 2, count as unchanged.
  bool changed = oldCount != newCount;
  for (DWORD i = 0; !changed && i < oldCount; ++i) {
    const WCHAR* a = EntryAt(oldNames, i);
    const WCHAR* b = EntryAt(newNames, i);
    if (!a || !b) {
      // When one list ends early, they still match only if the other ends at the same index.
      changed = a != b;
      break;  // an empty entry ends the comparison
    }
    changed = lstrcmpiW(a, b) != 0;
  }
  // The stamp is written only when something changed and the printer handle is open.
  if (!changed || !m_hPrinter) return;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char text[64];
  // UTC time from GetSystemTime as month/day/year:hour:minute:second, 19 characters.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d:%02d:%02d:%02d", now.wMonth, now.wDay, now.wYear, now.wHour,
                now.wMinute, now.wSecond);
  WCHAR wide[64] = {};
  // The ASCII text is widened character by character; the size passed to SetPrinterDataW includes
  // the terminator.
  for (int i = 0; text[i] && i < 63; ++i) wide[i] = WCHAR(text[i]);
  SetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(u"NotifyDate"), REG_SZ, reinterpret_cast<LPBYTE>(wide),
                  DWORD((lstrlenW(wide) + 1) * sizeof(WCHAR)));
}

BOOL CDeviceQuery::ShowCommunicationError() {
  // The status text module is loaded for the message alone; a module handed over stays as it is.
  HMODULE kept = StringModule();
  // The string module is cleared so that the module LoadStatusResourceDll loads can be read back
  // through StringModule and freed after the message.
  SetStringModule(nullptr);
  if (!LoadStatusResourceDll(m_printerName)) {
    SetStringModule(kept);
    return FALSE;
  }
  WCHAR message[512], caption[256];
  // When a resource cannot be read, a built-in English text is used, so the message is still
  // shown.
  if (!LoadLongStringById(kStatusStringMessage, message)) {
    lstrcpynW(message, u"This command could not be completed because a printer communication error occurred.", 512);
  }
  if (!LoadStringById(kStatusStringCaption, caption)) lstrcpynW(caption, u"For Your Information", 256);
  // The box has no owner window and returns after the user dismisses it.
  MessageBoxW(nullptr, message, caption, MB_ICONERROR);
  FreeLibrary(StringModule());
  SetStringModule(kept);
  return TRUE;
}

BOOL CDeviceQuery::WriteEacStatus(DWORD value, HANDLE hPrinter) {
  // The value is passed as a 4-byte REG_DWORD under "QXBIDIInfo" and "EACStatus"; TRUE only when
  // WriteUserSetting returns exactly 1.
  return WriteUserSetting(hPrinter, TRUE, u"QXBIDIInfo", u"EACStatus", reinterpret_cast<const BYTE*>(&value),
                          sizeof value, REG_DWORD) == 1;
}
