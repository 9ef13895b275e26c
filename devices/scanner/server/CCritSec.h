// A critical section and its scoped guard.
#pragma once

#include "platform/Threads.h"

// Owns one platform critical section, initialized in the constructor and deleted in the
// destructor; copying is deleted so that no section is deleted twice.
class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_cs); }
  virtual ~CCritSec() { DeleteCriticalSection(&m_cs); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Enter() { EnterCriticalSection(&m_cs); }
  void Leave() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

class CCritSecLock {
 public:
  // Enters at construction and leaves in the destructor, so any return from the guarded scope
  // leaves too; cs must not be null.
  explicit CCritSecLock(CCritSec* cs) : m_pCs(cs) { m_pCs->Enter(); }
  virtual ~CCritSecLock() { Leave(); }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;
  // Leaves before the end of the scope.
  void Leave() {
    // Clearing the pointer makes a second Leave, including the one the destructor makes, do
    // nothing.
    if (m_pCs) m_pCs->Leave();
    m_pCs = nullptr;
  }

 private:
  CCritSec* m_pCs;
};
