// The module self-reference and its watch thread.
#include "CModuleRef.h"

// The shared instance checks activity every 1000 ms.
CModuleRef g_moduleRef(1000);

// An interval of 0 falls back to 500 ms.
CModuleRef::CModuleRef(DWORD intervalMs) : m_interval(intervalMs ? intervalMs : 500) {}

CModuleRef::~CModuleRef() {
  if (m_guard) CloseHandle(m_guard);
  m_guard = nullptr;
}

void CModuleRef::Attach(HMODULE module) {
  // A semaphore with count and maximum 1 works as a lock that any thread may release. It is
  // created on the first attach.
  if (!m_guard) m_guard = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  if (!m_guard || WaitForSingleObject(m_guard, INFINITE) != WAIT_OBJECT_0) return;
  if (!m_secondReference && GetModuleFileNameA(module, m_modulePath, MAX_PATH)) StartWatch();
  ReleaseSemaphore(m_guard, 1, nullptr);
}

void CModuleRef::StartWatch() {
  if (m_secondReference) return;
  // Loading its own file again raises the module's reference count, so the module stays mapped
  // while the watch runs.
  m_secondReference = LoadLibraryA(m_modulePath);
  if (!m_secondReference) return;
  HANDLE thread = nullptr;
  // GetCurrentThread gives a pseudo-handle, and duplicating it yields a real handle the watch
  // thread can wait on. Without one, the watch only sleeps.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    thread = nullptr;
  }
  m_loadingThread = thread;
  m_watchThread = CreateThread(nullptr, 4096, WatchThreadProc, this, 0, &m_watchThreadId);
  if (!m_watchThread) {
    FreeLibrary(m_secondReference);
    m_secondReference = nullptr;
    if (m_loadingThread) CloseHandle(m_loadingThread);
    m_loadingThread = nullptr;
    return;
  }
  // The thread runs on after its handle is closed.
  CloseHandle(m_watchThread);
  m_watchThread = nullptr;
}

BOOL CModuleRef::Touch() {
  if (!m_guard || WaitForSingleObject(m_guard, INFINITE) != WAIT_OBJECT_0) return FALSE;
  // The watch decrements this mark once per interval. After a Touch the next check sees 1 and goes
  // on, and the check after that sees 0 and ends the watch.
  m_activity = 1;
  ReleaseSemaphore(m_guard, 1, nullptr);
  return TRUE;
}

bool CModuleRef::Watching() {
  if (!m_guard || WaitForSingleObject(m_guard, INFINITE) != WAIT_OBJECT_0) return false;
  bool watching = m_secondReference != nullptr;
  ReleaseSemaphore(m_guard, 1, nullptr);
  return watching;
}

DWORD WINAPI CModuleRef::WatchThreadProc(LPVOID param) {
  auto* self = static_cast<CModuleRef*>(param);
  if (WaitForSingleObject(self->m_guard, INFINITE) != WAIT_OBJECT_0) return 0;
  while (true) {
    HANDLE loading = self->m_loadingThread;
    DWORD interval = self->m_interval;
    ReleaseSemaphore(self->m_guard, 1, nullptr);
    if (!loading) {
      Sleep(interval);
    } else if (WaitForSingleObject(loading, interval) != WAIT_TIMEOUT) {
      WaitForSingleObject(self->m_guard, INFINITE);
      break;
    }
    if (WaitForSingleObject(self->m_guard, INFINITE) != WAIT_OBJECT_0) break;
    LONG v = self->m_activity;
    self->m_activity = v - 1;
    if (v <= 0) break;
  }
  HMODULE module = self->m_secondReference;
  HANDLE loading = self->m_loadingThread;
  // These fields are cleared under the guard, so Watching turns false and a later StartWatch can
  // take a new reference.
  self->m_secondReference = nullptr;
  self->m_watchThreadId = 0;
  self->m_loadingThread = nullptr;
  ReleaseSemaphore(self->m_guard, 1, nullptr);
  if (loading) CloseHandle(loading);
  // Unloading while the process runs its exit handlers would race them.
  if (self->m_processEnding.load()) ExitThread(0);
  // The reference is dropped and the thread exits in one call, so no code of the unmapped module
  // runs afterwards.
  FreeLibraryAndExitThread(module, 0);
}
