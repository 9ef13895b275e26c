// The device lock: a named semaphore per device that serialises its users across processes and
// threads, with per-process recursion for PROCESS locks and per-thread for THREAD locks.
#pragma once

#include <string>

#include "CCritSec.h"
#include "trace/CTraceLog.h"

class CScannerLock {
 public:
  // The semaphore is named after the part of the device name after its last backslash.
  explicit CScannerLock(const char* devName);
  virtual ~CScannerLock();
  CScannerLock(const CScannerLock&) = delete;
  CScannerLock& operator=(const CScannerLock&) = delete;

  // type 0 PROCESS or 1 THREAD; waits up to `timeout` ms for a holder elsewhere. 1 on success.
  BOOL Lock(LONG type, DWORD timeout);
  BOOL Unlock();
  BOOL IsLocked();
  BOOL IsLockedByCaller();
  LONG GetLockCount();
  const std::string& Name() const { return m_strName; }

 private:
  std::string m_strName;
  HANDLE m_hSemaphore = nullptr;
  DWORD m_dwOwnerProcess = 0;
  DWORD m_dwOwnerThread = 0;
  LONG m_lLockCount = 0;
  LONG m_lLockType = -1;
  CCritSec m_Guard;
  CTraceLog m_Log;
};
