// The device lock.
#include "CScannerLock.h"

#include "CWIAScannerDevice.h"
#include "platform/Registry.h"
#include "trace/CTraceScope.h"

namespace {
// Only for trace text: 0 is the process lock and any other value prints as the thread lock, though
// Lock accepts only 0 and 1.
const char* TypeName(LONG type) { return type == 0 ? "PROCESS" : "THREAD"; }

// The longest wait for a holder elsewhere (ms): setting LockWaitLimit, else 120 s. A caller's
// longer or endless wait is cut to it, so a holder that never lets go fails the lock in time.
DWORD LockWaitLimit() {
  DWORD limit = 120000;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Lumivex\\Ardel", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD value = 0, size = sizeof value, type = 0;
    // Only a REG_DWORD value other than INFINITE replaces the default, so the cap never becomes an
    // endless wait; a missing key or value keeps 120000.
    if (RegQueryValueExA(key, "LockWaitLimit", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && value != INFINITE)
      limit = value;
    RegCloseKey(key);
  }
  return limit;
}
}  // namespace

CScannerLock::CScannerLock(const char* devName) {
  CTraceScope scope("CScannerLock::Constructor", 0, nullptr, 4);
  // A null devName yields an empty name; only the part after the last backslash is kept, so
  // "a\\b\\Dev" gives "Dev".
  std::string name = devName ? devName : "";
  size_t slash = name.rfind('\\');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // The "Global\\" prefix puts the name in the machine-wide namespace, so processes in different
  // sessions open the same semaphore.
  if (GetVersionExA(&version) && version.dwPlatformId == 2 && version.dwMajorVersion >= 5) name = "Global\\" + name;
  if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
  m_strName = name;
  m_Log.Trace(0x44, "Lock Semaphore name is %s", m_strName.c_str());
  // Default security: the semaphore is open to the user who created it (the users of one device
  // on this machine), and its handle is not inherited by child processes.
  m_hSemaphore = CreateSemaphoreA(nullptr, 1, 1, m_strName.c_str());
  // A null handle makes every later Lock fail at its wait.
  scope.SetResult(HResultFromError(LONG(GetLastError())));
}

CScannerLock::~CScannerLock() {
  {
    // Gives back a hold still recorded before the handle is closed; Unlock enters m_Guard again,
    // which a critical section allows on the same thread.
    CCritSecLock guard(&m_Guard);
    if (m_lLockCount > 0) Unlock();
  }
  if (m_hSemaphore) CloseHandle(m_hSemaphore);
}

// While held, a request of the same type succeeds at once, only raising the count, for a process
// lock or for the owning thread of a thread lock; otherwise it waits on the one-count semaphore.
// Example: INFINITE with no setting waits at most 120000 ms.
BOOL CScannerLock::Lock(LONG type, DWORD timeout) {
  CTraceScope scope("CScannerLock::Lock", 0, nullptr, 4);
  if (type != 0 && type != 1) return FALSE;
  CCritSecLock guard(&m_Guard);
  m_Log.Trace(4, "Using Session locking:  Requested Lock type = %s, Current LockCount = %d", TypeName(type),
              m_lLockCount);
  if (m_lLockCount > 0) {
    if (type != m_lLockType) {
      m_Log.Trace(0x80000004, "Requested lock type does not match original lock, returning failure");
      return FALSE;
    }
    if (m_lLockType == 0 || m_dwOwnerThread == GetCurrentThreadId()) {
      ++m_lLockCount;
      m_Log.Trace(4, "Lock obtained, new LockCount = %d", m_lLockCount);
      return TRUE;
    }
    m_Log.Trace(0x80000004, "Lock Failed, calling thread (%lx) != locking thread (%lx)", GetCurrentThreadId(),
                m_dwOwnerThread);
  }
  // The guard is dropped before the wait so that a holder on another thread can still enter
  // m_Guard in Unlock and release the semaphore; waiting under it would block that release.
  guard.Leave();
  DWORD limit = LockWaitLimit();
  if (timeout > limit) {
    m_Log.Trace(4, "Lock wait of %lu ms cut to %lu ms", timeout, limit);
    timeout = limit;
  }
  if (!m_hSemaphore || WaitForSingleObject(m_hSemaphore, timeout) != WAIT_OBJECT_0) {
    m_Log.Trace(0x80000004, "Error:  Lock wait failed");
    return FALSE;
  }
  // The owner fields are written under the guard again, so IsLockedByCaller and Unlock never see
  // them half set.
  CCritSecLock again(&m_Guard);
  m_dwOwnerProcess = GetCurrentProcessId();
  m_dwOwnerThread = GetCurrentThreadId();
  ++m_lLockCount;
  m_lLockType = type;
  m_Log.Trace(4, "Lock obtained, PID (%lx), TID (%lx), new lockcount = %d", m_dwOwnerProcess, m_dwOwnerThread,
              m_lLockCount);
  return TRUE;
}

// The count falls by one per call; the semaphore is released, and the owner cleared, only when it
// reaches zero.
BOOL CScannerLock::Unlock() {
  CTraceScope scope("CScannerLock::Unlock", 0, nullptr, 4);
  CCritSecLock guard(&m_Guard);
  if (m_lLockCount == 0) {
    m_Log.Trace(0x20000004, "Unlock called and LockCount is already 0");
    return FALSE;
  }
  if (m_lLockType == 1 && m_dwOwnerThread != GetCurrentThreadId()) {
    m_Log.Trace(0x80000004, "Error - current TID (%lx) doesn't match lock TID (%lx)", GetCurrentThreadId(),
                m_dwOwnerThread);
    return FALSE;
  }
  if (m_lLockType == 0 && m_dwOwnerProcess != GetCurrentProcessId()) {
    m_Log.Trace(0x80000004, "Error - current PID (%lx) doesn't match lock PID (%lx)", GetCurrentProcessId(),
                m_dwOwnerProcess);
    return FALSE;
  }
  if (--m_lLockCount > 0) {
    m_Log.Trace(4, "Unlock succeeded, lockcount is %d", m_lLockCount);
    return TRUE;
  }
  m_Log.Trace(4, "Unlock - Releasing Lock Semaphores");
  BOOL released = ReleaseSemaphore(m_hSemaphore, 1, nullptr);
  if (!released) scope.SetResult(HResultFromError(LONG(GetLastError())));
  m_dwOwnerProcess = m_dwOwnerThread = 0;
  // -1 matches neither accepted type; Lock compares types only while the count is above zero.
  m_lLockType = -1;
  return released;
}

BOOL CScannerLock::IsLocked() {
  CCritSecLock guard(&m_Guard);
  return m_lLockCount > 0;
}

BOOL CScannerLock::IsLockedByCaller() {
  CCritSecLock guard(&m_Guard);
  if (m_lLockCount <= 0) return FALSE;
  if (m_lLockType == 1) return m_dwOwnerThread == GetCurrentThreadId();
  return m_dwOwnerProcess == GetCurrentProcessId();
}

LONG CScannerLock::GetLockCount() {
  CCritSecLock guard(&m_Guard);
  return m_lLockCount;
}
