// The scoped scanner lock: LockScanner at construction, UnlockScanner at destruction when taken.
#pragma once

#include "DRIVERLib.h"

class CArdelLock {
 public:
  // Locks `session` of `scanner` (may be null: nothing is locked) with the lock type and time-out;
  // the toolkit code lands in *errorCode.
  CArdelLock(IScanner* scanner, unsigned long session, unsigned short lockType, unsigned long timeout,
             unsigned long* errorCode);
  // A thread lock without waiting.
  CArdelLock(IScanner* scanner, unsigned long session);
  ~CArdelLock();
  CArdelLock(const CArdelLock&) = delete;
  CArdelLock& operator=(const CArdelLock&) = delete;

  bool IsLocked() const { return locked != 0; }

 private:
  void Lock(unsigned short lockType, unsigned long timeout, unsigned long* errorCode);

  LONG locked = 0;
  IScanner* m_pScanner;
  unsigned long m_hSession;
};
