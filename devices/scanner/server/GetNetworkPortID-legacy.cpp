// The address check without the rediscovery service: Netprobe.dll under the machine-wide mutex.
#include <cstring>
#include <string>

#include "GetNetworkPortID.h"
#include "IPDiscoveryDLL.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Threads.h"

namespace {

// Full access for local system, administrators, interactive and authenticated users, remote
// desktop users, power users, users and local service: every process that may scan on this machine
// must be able to open the mutex, whichever account it runs under.
constexpr const char* kMutexAccess =
    "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;IU)(A;OICI;GA;;;AU)(A;OICI;GA;;;RD)(A;OICI;GA;;;PU)"
    "(A;OICI;GA;;;BU)(A;OICI;GA;;;LS)";

typedef BOOL(WINAPI* PFN_CONVERT_SDDL)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

// The process's rediscovery mutex, made at the first legacy check and kept until the process ends.
HANDLE RediscoveryMutex() {
  static HANDLE mutex = CreateGlobalMutex("RediscoveryMutexStaticLib");
  return mutex;
}

// Writes "  GetLastError returns:" and the message text of `error`.
void LogLastError(DWORD error, CTraceLog* log) {
  log->Trace(0x80000000, "  GetLastError returns:");
  TraceSystemText(error, log);
}

}  // namespace

// Loads a DLL with the current directory switched to the DLL's own folder, which puts that folder
// in the search path for the DLL's dependencies, then puts the old directory back. A bare name
// such as "advapi32.dll" has no slash and loads with no change of directory.
HMODULE LoadLibraryInOwnDir(const char* path) {
  std::string full = path ? path : "";
  size_t slash = full.find_last_of("\\/");
  char previous[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(sizeof previous, previous);
  bool restore = false;
  // The directory is changed only when the old one fit in the buffer, so that it can be restored
  // afterwards; a zero n means the query failed.
  if (slash != std::string::npos && n > 0 && n < sizeof previous) {
    // "C:\x.dll" loads from C:\ itself; a folder also moves to its drive.
    std::string folder = full.substr(0, slash == 2 && full[1] == ':' ? 3 : slash);
    restore = SetCurrentDirectoryA(folder.c_str()) != FALSE;
  }
  // Critical-error and open-file dialogs are suppressed only for this load, and the previous mode
  // is restored right after.
  UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(full.c_str());
  // The load's error is saved before the mode and directory calls can change it, then set again,
  // so the caller's GetLastError describes the load.
  DWORD error = GetLastError();
  SetErrorMode(mode);
  if (restore) SetCurrentDirectoryA(previous);
  SetLastError(error);
  return module;
}

// On success the caller owns *module and must free it. When the export is missing, the module is
// freed here, *module becomes null and the GetProcAddress error is kept.
FARPROC LoadProcInOwnDir(const char* path, const char* name, HMODULE* module) {
  *module = LoadLibraryInOwnDir(path);
  if (!*module) return nullptr;
  FARPROC proc = GetProcAddress(*module, name);
  if (!proc) {
    DWORD error = GetLastError();
    FreeLibrary(*module);
    *module = nullptr;
    SetLastError(error);
  }
  return proc;
}

HANDLE CreateGlobalMutex(const char* name) {
  std::string full = name;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5)
    full = "Global\\" + full;
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  // The handle is inheritable, so a child process started with inheritance gets the same mutex.
  attributes.bInheritHandle = TRUE;
  HMODULE advapi = nullptr;
  auto convert = reinterpret_cast<PFN_CONVERT_SDDL>(
      LoadProcInOwnDir("advapi32.dll", "ConvertStringSecurityDescriptorToSecurityDescriptorA", &advapi));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Without the conversion the mutex gets default security.
  if (convert && convert(kMutexAccess, SDDL_REVISION_1, &descriptor, nullptr))
    attributes.lpSecurityDescriptor = descriptor;
  // The mutex is not owned at creation; callers take it by waiting. If another process made it
  // first, this call opens that mutex and reports ERROR_ALREADY_EXISTS.
  HANDLE mutex = CreateMutexA(&attributes, FALSE, full.c_str());
  DWORD error = GetLastError();
  // The descriptor is needed only while the mutex is created, so it and advapi are freed here, and
  // the CreateMutexA error is restored for the caller.
  if (descriptor) LocalFree(descriptor);
  if (advapi) FreeLibrary(advapi);
  SetLastError(error);
  return mutex;
}

// Checks whether the device still answers at `address` and, if not, searches for it by GUID or,
// when there is no GUID, by MAC. A found address is written into `address`, which must hold
// kNetValueSize bytes. All discovery runs while the machine-wide mutex is held.
HRESULT CheckNetworkPortID(const char* guid, const char* mac, char* address, CTraceLog* log) {
  log->Trace(0x40, "Entry:   CheckNetworkPortID");
  HRESULT result = S_OK;
  bool failed = false;
  DWORD error = 0;
  HANDLE mutex = RediscoveryMutex();
  if (!mutex) {
    error = GetLastError();
    log->Trace(0x80000000, "  Rediscovery: mutex create failed");
    result = REDISCOVERY_E_MUTEX;
    failed = true;
  } else {
    log->Trace(0x40, "  Rediscovery, created mutex");
    // Never waits: a check under way in another process makes this one fail at once.
    DWORD wait = WaitForSingleObject(mutex, 0);
    // WAIT_ABANDONED still grants ownership, so a process that ended while holding the mutex does
    // not block later checks.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
      error = GetLastError();
      log->Trace(0x80000000, "  Rediscovery: mutex lock failed");
      result = REDISCOVERY_E_MUTEX;
      failed = true;
    } else {
      log->Trace(0x40, "  Rediscovery, locked mutex");
      try {
        IPDiscoveryDLL discovery;
        DWORD saved = discovery.GetTimeout();
        // The shorter timeout applies only to asking the stored address; each search below
        // restores the saved timeout first.
        discovery.SetTimeout(4000);
        char found[IPDiscoveryDLL::kTextSize] = {};
        // A GUID takes precedence over the MAC. Example: the device at `address` returns the same
        // GUID in a different letter case; lstrcmpiA still matches, which gives
        // REDISCOVERY_SAME_IP.
        if (guid[0]) {
          char answered[IPDiscoveryDLL::kTextSize] = {};
          bool reached = discovery.GetGuidFromIP(address, answered);
          if (reached && lstrcmpiA(answered, guid) == 0) {
            result = REDISCOVERY_SAME_IP;
          } else {
            if (reached) log->Trace(0x40, "  Rediscovery.GetGuidFromIP FAIL");
            discovery.SetTimeout(saved);
            result = discovery.GetIPFromGuid(guid, found) ? REDISCOVERY_REDISCOVERED : REDISCOVERY_E_OFFLINE;
          }
        } else if (discovery.VerifyIPMatchesMac(address, mac)) {
          result = REDISCOVERY_SAME_IP;
        } else {
          discovery.SetTimeout(saved);
          log->Trace(0x40, "  Rediscovery.VerifyIPMatchesMac FAIL");
          result = discovery.GetIPFromMac(mac, found) ? REDISCOVERY_REDISCOVERED : REDISCOVERY_E_OFFLINE;
        }
        // Only a found device's address replaces the stored one.
        if (result == REDISCOVERY_REDISCOVERED) CopyBounded(address, kNetValueSize, found);
        discovery.SetTimeout(saved);
      } catch (...) {
        error = GetLastError();
        result = REDISCOVERY_E_DLL;
        failed = true;
      }
      log->Trace(0x40, "  Rediscovery: mutex unlocked");
      ReleaseMutex(mutex);
    }
  }
  if (failed) LogLastError(error, log);
  log->Trace(0x40, "Exit:    CheckNetworkPortID");
  LogRediscoveryResult(result, log);
  return result;
}

// Reads the device's GUID, MAC, static-IP setting and PortID and sorts the address without the
// service. Only a numeric address that has a MAC or GUID, or a MAC or GUID without any address,
// goes to the network check.
HRESULT CheckNetworkPortIDExLegacy(const NetworkKeys& keys, char* address, DWORD length, CTraceLog* log) {
  log->Trace(0x40, "Enter:   CheckNetworkPortIDExLegacy");
  char guid[kNetValueSize] = {}, mac[kNetValueSize] = {}, staticIp[kNetValueSize] = {}, portId[kNetValueSize] = {};
  GetRegistryText(keys.classKey, keys.devicePath, "GUID", guid, sizeof guid, log);
  GetRegistryText(keys.classKey, keys.devicePath, "MAC", mac, sizeof mac, log);
  DWORD isStatic = 0;
  GetStaticIP(keys, &isStatic, staticIp, sizeof staticIp, log);
  BOOL foundInSettings = FALSE;
  GetRegistryDataWithFallback(keys, "PortID", portId, sizeof portId, &foundInSettings, log);
  // When the static flag is set and there is no PortID, the StaticIP text becomes the address.
  if (isStatic && !portId[0] && staticIp[0]) CopyBounded(portId, sizeof portId, staticIp);
  HRESULT result;
  if (!mac[0] && !guid[0] && !portId[0])
    result = REDISCOVERY_E_NO_DATA;
  else if (portId[0] && (isStatic || (!mac[0] && !guid[0])))
    result = REDISCOVERY_STATIC_IP;
  else if (portId[0] && !IsDigitsAndDots(portId))
    result = REDISCOVERY_HOSTNAME;
  else
    result = CheckNetworkPortID(guid, mac, portId, log);
  // The caller always receives portId, which the network check may have replaced with the
  // rediscovered address; with no data it is empty.
  CopyBounded(address, length, portId);
  log->Trace(0x40, "Exit:    CheckNetworkPortIDExLegacy");
  LogRediscoveryResult(result, log);
  return result;
}
