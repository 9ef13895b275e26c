// The engine's global system functions: OS detection, rights, Plug and Play, services, files.
#include "SetupSystem.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CAPIFunction.h"
#include "CExtDll.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupGlobals.h"
#include "SpoolerLists.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"

namespace {

// The percentage applied to the engine's waits; 100 leaves them unchanged.
std::atomic<unsigned> g_sleepScale{100};

// Polls a service until it reaches `wanted`: a tenth of its wait hint between polls (100 to 1000
// ms), the clock restarting whenever its check point advances; 1052 when it gets stuck.
DWORD WaitForState(SC_HANDLE service, DWORD pending, DWORD wanted, DWORD* state) {
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service, &status)) return GetLastError();
  DWORD start = GetTickCount(), checkPoint = status.dwCheckPoint;
  DWORD waited = 0;  // the time the polls stand for, whatever they really slept
  while (status.dwCurrentState == pending) {
    DWORD wait = status.dwWaitHint / 10;
    // A wait hint of 30000 ms gives 3000, cut to 1000; a hint of 0 gives 100.
    wait = wait < 100 ? 100 : wait > 1000 ? 1000 : wait;
    // Each poll sleeps the scaled time but adds the unscaled time to `waited`.
    Sleep(ScaledSleepTime(wait));
    waited += wait;
    // A failed query stops polling and the last known state decides the result.
    if (!QueryServiceStatus(service, &status)) break;
    // Any progress of the check point restarts both the tick clock and the polled sum.
    if (status.dwCheckPoint > checkPoint) {
      start = GetTickCount();
      waited = 0;
      checkPoint = status.dwCheckPoint;
    } else if (waited > status.dwWaitHint && GetTickCount() - start >= ScaledSleepTime(status.dwWaitHint)) {
      break;
    }
  }
  if (state) *state = status.dwCurrentState;
  return status.dwCurrentState == wanted ? DWORD(0) : DWORD(ERROR_INVALID_SERVICE_CONTROL);
}

DWORD ControlAndWait(const char* name, bool start, DWORD* state) {
  if (!name || !*name) return ERROR_INVALID_PARAMETER;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return GetLastError();
  DWORD result = 0;
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
  if (!service) {
    result = GetLastError();
  } else {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
      result = GetLastError();
    } else if (status.dwCurrentState == (start ? SERVICE_RUNNING : SERVICE_STOPPED)) {
      if (state) *state = status.dwCurrentState;
    } else if (start ? !StartServiceA(service, 0, nullptr) : !ControlService(service, SERVICE_CONTROL_STOP, &status)) {
      result = GetLastError();
    } else {
      result = WaitForState(service, start ? SERVICE_START_PENDING : SERVICE_STOP_PENDING,
                            start ? SERVICE_RUNNING : SERVICE_STOPPED, state);
    }
    // Every opened handle is closed, whichever branch set the result.
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return result;
}

}  // namespace

void SetSleepScale(unsigned percent) { g_sleepScale.store(percent); }

DWORD ScaledSleepTime(DWORD milliseconds) {
  // The 64-bit product keeps large values from wrapping, e.g. 5000 ms at 50 gives 2500.
  return static_cast<DWORD>(static_cast<unsigned long long>(milliseconds) * g_sleepScale.load() / 100);
}

bool GetOSVersion(int* id, int* family) {
  if (!id || !family) return false;
  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // When the extended structure is refused, the call is retried with the plain size, leaving
  // wProductType zero.
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) {
    ex = OSVERSIONINFOEXA{};
    ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) return false;
  }
  // The second character of the service-pack text picks the 9x sub-versions below.
  char letter = ex.szCSDVersion[1];
  switch (ex.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      *id = OS_WIN32S;
      *family = OS_FAMILY_WIN32S;
      return true;
    case VER_PLATFORM_WIN32_WINDOWS:
      *family = OS_FAMILY_9X;
      if (ex.dwMinorVersion == 0) *id = letter == 'B' || letter == 'C' ? OS_WIN95_OSR2 : OS_WIN95;
      else if (ex.dwMinorVersion == 10) *id = letter == 'A' ? OS_WIN98_SE : OS_WIN98;
      else if (ex.dwMinorVersion == 90) *id = OS_WINME;
      else *id = OS_WIN9X;
      return true;
    default:
      break;
  }
  // Major version 4 maps to NT4 and anything lower to NT3, both in the NT4 family.
  if (ex.dwMajorVersion <= 4) {
    *id = ex.dwMajorVersion == 4 ? OS_NT4 : OS_NT3;
    *family = OS_FAMILY_NT4;
    return true;
  }
  *family = OS_FAMILY_NT5;
  if (ex.dwMajorVersion == 5) {
    *id = ex.dwMinorVersion == 0 ? OS_WIN2000 : ex.dwMinorVersion == 2 ? OS_WIN2003 : OS_WINXP;
    // A 5.2 workstation running under WOW64 is reported as XP.
    if (*id == OS_WIN2003 && ex.wProductType == VER_NT_WORKSTATION && IsWow64()) *id = OS_WINXP;
  } else if (ex.dwMajorVersion == 6) {
    *id = ex.wProductType == VER_NT_WORKSTATION ? OS_VISTA : OS_VISTA_SERVER;
  } else {
    *id = OS_WIN2000;
  }
  return true;
}

bool IsAdministrator() {
  // The thread's token, else the process's, as an impersonation token for the check.
  HANDLE token = nullptr;
  // The thread's token is used when the thread impersonates; otherwise the process's token is
  // opened.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &token)) {
    return false;
  }
  HANDLE impersonation = nullptr;
  // AccessCheck needs an impersonation token, hence the duplicate.
  bool duplicated = DuplicateToken(token, SecurityImpersonation, &impersonation) != FALSE;
  CloseHandle(token);
  if (!duplicated) return false;
  // A descriptor whose only entry allows the built-in Administrators group.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool granted = false;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorA("O:BAG:BAD:(A;;0x1;;;BA)", SDDL_REVISION_1, &descriptor,
                                                           nullptr)) {
    GENERIC_MAPPING mapping{0x1, 0x2, 0x4, 0x7};
    PRIVILEGE_SET privileges{};
    DWORD size = sizeof privileges, access = 0;
    BOOL status = FALSE;
    // Granted only when AccessCheck succeeds and its status also allows the access.
    granted = AccessCheck(descriptor, impersonation, 0x1, &mapping, &privileges, &size, &access, &status) && status;
    LocalFree(descriptor);
  }
  CloseHandle(impersonation);
  return granted;
}

bool WaitForPnP(bool keepDialogInFront) {
  HMODULE setupapi = LoadLibraryA("setupapi.dll");
  // The function is looked up at run time; when it is missing no wait happens and the answer is
  // false.
  auto wait = setupapi ? reinterpret_cast<DWORD (*)(DWORD)>(GetProcAddress(setupapi, "CMP_WaitNoPendingInstallEvents"))
                       : nullptr;
  bool pending = false;
  // Only this first one-second wait decides the answer; later waits do not change it.
  if (wait && wait(1000) == WAIT_TIMEOUT) {
    pending = true;
    if (keepDialogInFront) {
      // Asked to keep the dialog in front, this waits with no limit, bringing it forward each
      // second.
      while (wait(1000) == WAIT_TIMEOUT) {
        if (CInstallEnv* env = GetInstallEnvPtr()) env->m_ExtDll.MySetForegroundNHWdDialog();
      }
    } else {
      // Otherwise it gives up after at most sixty more one-second waits.
      for (DWORD spent = 0; spent < 60000 && wait(1000) == WAIT_TIMEOUT; spent += 1000) {
      }
    }
  }
  if (setupapi) FreeLibrary(setupapi);
  return pending;
}

DWORD StartServiceAndWait(const char* name, DWORD* state) { return ControlAndWait(name, true, state); }

DWORD StopServiceAndWait(const char* name, DWORD* state) { return ControlAndWait(name, false, state); }

DWORD QueryServiceState(const char* name, DWORD* state) {
  if (!state || !name || !*name) return ERROR_INVALID_PARAMETER;
  // Connect rights on the manager and query rights on the service are enough for this read.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return GetLastError();
  DWORD result = 0;
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  // The error code comes from whichever call failed, opening or querying.
  if (!service || !QueryServiceStatus(service, &status)) {
    result = GetLastError();
  } else {
    *state = status.dwCurrentState;
  }
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

bool FileExists(const char* path) {
  if (!path || !*path) return false;
  // The share flags let files others hold open for writing count as present; a file that cannot be
  // opened counts as absent.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool ComparePortName(const char* name) {
  std::vector<std::string> ports;
  if (!name || !EnumPortList(2, &ports)) return false;
  for (const std::string& port : ports) {
    // The port name is matched without regard to case.
    if (EqualNoCaseAnsi(port, name)) return true;
  }
  return false;
}

bool IsPrinterInstalled(const char* name, bool byPrinter) {
  if (!name) return false;
  std::vector<std::string> names;
  // With `byPrinter` local printer names are compared, else driver names.
  if (byPrinter) {
    std::vector<SpoolerPrinter> printers;
    if (!EnumLocalPrinters(&printers)) return false;
    for (const SpoolerPrinter& p : printers) names.push_back(p.name);
  } else if (!EnumDriverNames(&names)) {
    return false;
  }
  for (const std::string& n : names) {
    if (EqualNoCaseAnsi(n, name)) return true;
  }
  return false;
}

bool DeleteFileAndFolders(const char* path, bool keepFolders) {
  if (!path || !*path) return false;
  bool deleted = DeleteFileA(path) != FALSE;
  if (!keepFolders) {
    std::string folder = path;
    size_t slash = folder.rfind('\\');
    // The folders are removed even when deleting the file failed; the answer reports only the
    // file.
    if (slash != std::string::npos) RemoveFolderChain(folder.substr(0, slash).c_str());
  }
  return deleted;
}

bool RemoveFolderChain(const char* folder) {
  if (!folder || !*folder) return false;
  std::string path = folder;
  bool removed = false;
  // Stops at the drive ("C:") and at the first folder that cannot be removed (not empty).
  while (path.size() > 3 && path.find('\\') != std::string::npos) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.size() <= 2 || !RemoveDirectoryA(path.c_str())) break;
    removed = true;
    // "C:\A\B" removes B, then A, and stops at "C:".
    path.resize(path.rfind('\\'));
  }
  return removed;
}

bool IsWindowsMe() {
  char version[4097] = {};
  if (CRegistry::GetValue("Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", version) != 0) return false;
  return std::string(version).find("4.90.") != std::string::npos;
}

void BytesToHex(const BYTE* bytes, size_t count, char* out) {
  if (!out) return;
  out[0] = '\0';
  // `out` needs room for 2 * count + 1 characters; each snprintf's terminator is overwritten by
  // the next pair.
  for (size_t i = 0; bytes && i < count; ++i) std::snprintf(out + 2 * i, 3, "%02X", bytes[i]);
}

DWORD PassValue(DWORD value) { return value; }

void GetSystemErrorText(DWORD code, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // The buffer stays empty when FormatMessageA finds no text.
  buffer[0] = '\0';
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                 static_cast<DWORD>(size), nullptr);
}

void ShowSystemError(DWORD code, const char* caption) {
  char text[1024] = {};
  GetSystemErrorText(code, text, sizeof text);
  // No box appears when the code has no system text.
  if (*text) SetupMessageBox(nullptr, text, caption, MB_OK | MB_ICONWARNING);
}

void SetSourcePath() {
  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
  char original[4097] = {};
  // The saved value is copied back and then deleted, so a second call finds nothing and does
  // nothing.
  if (CRegistry::GetValue(key, "SourcePath_ORG", original) != 0) return;
  CRegistry::SetValue(key, "SourcePath", original);
  CRegistry::DeleteValue(key, "SourcePath_ORG");
}
