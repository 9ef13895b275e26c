// The service control manager: services that tests set up, each with its state, wait hint and the
// number of status queries that a start or stop takes, so that callers poll without real waits.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/internal/InstallerServices.h"

namespace {

// One configured service. setup.state is the state reported right now; while a change is pending,
// target is the state it ends in and checkPoint counts the status queries made so far.
struct Service {
  platform::services::ServiceSetup setup;
  DWORD target = 0;      // the state a pending service moves to
  DWORD checkPoint = 0;  // progress of the pending change
};

// What a handle refers to: either the manager or one service by its upper-cased key. access holds
// the rights that ServiceOf checks later.
struct ScHandle {
  bool manager = false;
  std::u16string service;  // the service's key (upper case)
  DWORD access = 0;
};

std::mutex g_lock;
// Keyed by upper-cased name, so service names match regardless of case.
std::map<std::u16string, Service> g_services;
std::map<SC_HANDLE, std::unique_ptr<ScHandle>> g_handles;
std::vector<std::string> g_log;
// Each new handle adds 4, so the first is 0x5C004 and the next 0x5C008. Values are never reused,
// so a closed handle stays invalid and no handle is ever null.
uintptr_t g_nextHandle = 0x5C000;

std::u16string Key(std::u16string_view name) { return platform::ToUpper(name); }

SC_HANDLE AddHandle(std::unique_ptr<ScHandle> h) {
  SC_HANDLE handle = reinterpret_cast<SC_HANDLE>(g_nextHandle += 4);
  g_handles[handle] = std::move(h);
  return handle;
}

// The service of a handle; null with ERROR_INVALID_HANDLE.
Service* ServiceOf(SC_HANDLE handle, DWORD access) {
  // The checks run in this order, each setting its own last error, and every bit of the requested
  // access must have been granted. A handle outlives ClearServices; after that its service is
  // reported as ERROR_SERVICE_DOES_NOT_EXIST.
  auto it = g_handles.find(handle);
  if (it == g_handles.end() || it->second->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((it->second->access & access) != access) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto service = g_services.find(it->second->service);
  if (service == g_services.end()) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return &service->second;
}

// Zeroes the structure first. Controls accepted is 1 only while the service is running, and the
// check point and wait hint are non-zero only in a pending state.
void Fill(const Service& s, LPSERVICE_STATUS status) {
  *status = SERVICE_STATUS{};
  status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status->dwCurrentState = s.setup.state;
  status->dwControlsAccepted = s.setup.state == SERVICE_RUNNING ? 1u : 0u;
  bool pending = s.setup.state == SERVICE_START_PENDING || s.setup.state == SERVICE_STOP_PENDING;
  status->dwCheckPoint = pending ? s.checkPoint : 0;
  status->dwWaitHint = pending ? s.setup.waitHint : 0;
}

// Moves a service toward `target`: at once without steps, else pending.
void Begin(Service& s, DWORD pending, DWORD target) {
  // A stuck service goes pending even with zero steps, and QueryServiceStatus never advances it
  // out of that state.
  s.target = target;
  s.checkPoint = 0;
  s.setup.state = s.setup.steps == 0 && !s.setup.stuck ? target : pending;
}

SC_HANDLE OpenService(SC_HANDLE manager, std::u16string_view name, DWORD access) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_handles.find(manager);
  if (it == g_handles.end() || !it->second->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (!g_services.count(Key(name))) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  auto h = std::make_unique<ScHandle>();
  h->service = Key(name);
  // SERVICE_ALL_ACCESS is reduced to the three rights that ServiceOf checks; any other mask is
  // kept exactly as passed.
  h->access = access == SERVICE_ALL_ACCESS ? SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP : access;
  return AddHandle(std::move(h));
}

}  // namespace

PLATFORM_API SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR /*lpDatabaseName*/, DWORD dwDesiredAccess) {
  return platform::Guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
    // Only the local machine is served, meaning a null or empty name; the database name is
    // ignored.
    if (lpMachineName && *lpMachineName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    auto h = std::make_unique<ScHandle>();
    h->manager = true;
    h->access = dwDesiredAccess;
    return AddHandle(std::move(h));
  });
}

PLATFORM_API SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR /*lpDatabaseName*/, DWORD dwDesiredAccess) {
  return platform::Guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
    // A null name becomes an empty string, which the wide form then accepts as the local machine.
    std::u16string machine = lpMachineName ? platform::AnsiToUtf16(lpMachineName) : u"";
    return OpenSCManagerW(machine.c_str(), nullptr, dwDesiredAccess);
  });
}

PLATFORM_API SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
  return platform::Guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
    return OpenService(hSCManager, lpServiceName ? lpServiceName : u"", dwDesiredAccess);
  });
}

PLATFORM_API SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
  return platform::Guarded<SC_HANDLE>(nullptr, [&]() -> SC_HANDLE {
    return OpenService(hSCManager, lpServiceName ? platform::AnsiToUtf16(lpServiceName) : u"", dwDesiredAccess);
  });
}

PLATFORM_API BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard<std::mutex> lock(g_lock);
    // Closes manager and service handles alike; closing the same handle a second time fails.
    if (!g_handles.erase(hSCObject)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  });
}

PLATFORM_API BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!lpServiceStatus) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Service* s = ServiceOf(hService, SERVICE_QUERY_STATUS);
    if (!s) return FALSE;
    bool pending = s->setup.state == SERVICE_START_PENDING || s->setup.state == SERVICE_STOP_PENDING;
    if (pending && !s->setup.stuck) {
      // Each query advances a pending change by one check point. With steps set to 3, the first
      // two queries report pending with check points 1 and 2. The third query reaches 3, switches
      // to the target and reports it with check point 0.
      if (++s->checkPoint >= s->setup.steps) s->setup.state = s->target;
    }
    Fill(*s, lpServiceStatus);
    return TRUE;
  });
}

PLATFORM_API BOOL StartServiceW(SC_HANDLE hService, DWORD /*dwNumServiceArgs*/, LPCWSTR* /*lpServiceArgVectors*/) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard<std::mutex> lock(g_lock);
    Service* s = ServiceOf(hService, SERVICE_START);
    if (!s) return FALSE;
    // The attempt is logged before the state check, so a rejected start still appears in the log.
    g_log.push_back("start " + platform::Utf16ToAnsi(g_handles[hService]->service));
    // Any state other than stopped is refused, including both pending states.
    if (s->setup.state != SERVICE_STOPPED) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    Begin(*s, SERVICE_START_PENDING, SERVICE_RUNNING);
    return TRUE;
  });
}

PLATFORM_API BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* /*lpServiceArgVectors*/) {
  // The arguments are passed on as null, since StartServiceW ignores them anyway.
  return StartServiceW(hService, dwNumServiceArgs, nullptr);
}

PLATFORM_API BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!lpServiceStatus) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Stop is the only control supported.
    if (dwControl != SERVICE_CONTROL_STOP) {
      SetLastError(ERROR_INVALID_SERVICE_CONTROL);
      return FALSE;
    }
    Service* s = ServiceOf(hService, SERVICE_STOP);
    if (!s) return FALSE;
    g_log.push_back("stop " + platform::Utf16ToAnsi(g_handles[hService]->service));
    // A stop is accepted from running and from either pending state, and it restarts the check
    // point count.
    if (s->setup.state == SERVICE_STOPPED) {
      SetLastError(ERROR_SERVICE_NOT_ACTIVE);
      return FALSE;
    }
    Begin(*s, SERVICE_STOP_PENDING, SERVICE_STOPPED);
    // The returned status already shows the new state, for example stop-pending with check point
    // 0, or stopped when no steps are configured.
    Fill(*s, lpServiceStatus);
    return TRUE;
  });
}

namespace platform::services {

// Adds or replaces a service. Resetting the target and check point drops any change that was
// pending before.
void SetService(std::u16string_view name, const ServiceSetup& setup) {
  std::lock_guard<std::mutex> lock(g_lock);
  Service& s = g_services[Key(name)];
  s.setup = setup;
  s.target = setup.state;
  s.checkPoint = 0;
}

// Reads the state without counting as a status query, so a pending change does not advance.
bool GetServiceState(std::u16string_view name, DWORD* state) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_services.find(Key(name));
  if (it == g_services.end()) return false;
  *state = it->second.setup.state;
  return true;
}

std::vector<std::string> ServiceControlLog() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_log;
}

// Open handles are kept; they fail with ERROR_SERVICE_DOES_NOT_EXIST until a service of that name
// is set up again.
void ClearServices() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_services.clear();
  g_log.clear();
}

}  // namespace platform::services
