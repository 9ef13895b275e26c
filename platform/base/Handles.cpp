// Handle table of the process, CloseHandle and the per-thread last error.
#include "platform/Boundary.h"
#include "platform/internal/Handles.h"

#include <pthread.h>

#include <mutex>
#include <unordered_map>

#include "platform/Base.h"
#include "platform/Errors.h"

namespace platform {

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // never destroyed: handles may close at exit
  return *table;
}

thread_local DWORD t_lastError = 0;

// A child forked while another thread holds the table's lock would wait for it forever. The lock is
// a leaf (nothing else is locked while it is held), so it is taken last before a fork: these
// handlers are registered before every ordinary static initialiser runs (constructor priority),
// and the prepare handlers registered first run last.
__attribute__((constructor(101))) void RegisterForkHandlers() {
  ::pthread_atfork([] { Table().lock.lock(); }, [] { Table().lock.unlock(); }, [] { Table().lock.unlock(); });
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  t.next += 4;  // handle values are multiples of 4, as the platform's are
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> dropped;  // released outside the lock: destructors may close handles
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  dropped = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace platform

PLATFORM_API DWORD GetLastError() { return platform::t_lastError; }

PLATFORM_API void SetLastError(DWORD dwErrCode) { platform::t_lastError = dwErrCode; }

PLATFORM_API BOOL CloseHandle(HANDLE hObject) try {
  // The pseudo handles of the current process (-1) and thread (-2) close without effect.
  if (hObject == reinterpret_cast<HANDLE>(intptr_t(-1)) || hObject == reinterpret_cast<HANDLE>(intptr_t(-2)))
    return TRUE;
  if (!platform::RemoveHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
