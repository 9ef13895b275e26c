// CSharedMutex: a named mutex ("SHRMUT_" + name) with a hold count, made for one access.
#pragma once

#include "platform/Platform.h"

// Result codes of the mutex.
enum SharedMutexResult : int {
  SHRMUT_OK = 0,
  SHRMUT_FAILED = -2821,          // the wait, release, creation or closing failed
  SHRMUT_DESTROYED_HELD = -2822,  // destroyed while still held: the handle stays open
  SHRMUT_STILL_HELD = 2823,       // released once, still held
};

class CSharedMutex {
 public:
  explicit CSharedMutex(LPCWSTR name);
  ~CSharedMutex();
  CSharedMutex(const CSharedMutex&) = delete;
  CSharedMutex& operator=(const CSharedMutex&) = delete;

  // Waits without a time-out: 0 (also for a mutex abandoned by a holder that ended), or -2821.
  virtual int Lock();
  // 0 when no longer held, 2823 when still held, -2821 when the release failed.
  virtual int Unlock();

  int CreateResult() const { return m_createResult; }
  // What the destructor found: 0, -2822 (still held) or -2821 (closing failed).
  int DestroyResult() const { return m_destroyResult; }
  LONG HoldCount() const { return m_holdCount; }

 private:
  int Create(LPCWSTR objectName);
  LONG m_holdCount = 0;
  HANDLE m_handle = nullptr;
  int m_createResult = SHRMUT_OK;

 public:
  // Where the destructor reports its result (tests); may be null.
  int* m_destroyReport = nullptr;
  int m_destroyResult = SHRMUT_OK;
};
