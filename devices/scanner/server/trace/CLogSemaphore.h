// The named semaphore that serialises writes to one log file across processes.
#pragma once

#include "platform/Base.h"

class CLogSemaphore {
 public:
  // The name is the path with every backslash and colon removed.
  explicit CLogSemaphore(const char* path);
  virtual ~CLogSemaphore();
  CLogSemaphore(const CLogSemaphore&) = delete;
  CLogSemaphore& operator=(const CLogSemaphore&) = delete;

  // Waits up to `timeout` ms; true when the semaphore was taken.
  bool Acquire(DWORD timeout);
  // Gives it back when the calling process took it.
  void Release();

 private:
  HANDLE m_hSemaphore = nullptr;
  DWORD m_dwOwnerProcess = 0;
};
