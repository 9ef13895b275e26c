// The log file's cross-process semaphore.
#include "CLogSemaphore.h"

#include <string>

#include "platform/Threads.h"

CLogSemaphore::CLogSemaphore(const char* path) {
  std::string name;
  // For example, C:\logs\a.log gives the name Clogsa.log, and a null path gives an empty name.
  for (const char* p = path; p && *p; ++p)
    if (*p != '\\' && *p != ':') name.push_back(*p);
  if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
  // The initial and maximum counts are both 1, so only one holder at a time, in any process, can
  // have it.
  m_hSemaphore = CreateSemaphoreA(nullptr, 1, 1, name.c_str());
}

CLogSemaphore::~CLogSemaphore() {
  Release();
  if (m_hSemaphore) CloseHandle(m_hSemaphore);
}

bool CLogSemaphore::Acquire(DWORD timeout) {
  if (!m_hSemaphore) return false;
  if (WaitForSingleObject(m_hSemaphore, timeout) != WAIT_OBJECT_0) return false;
  m_dwOwnerProcess = GetCurrentProcessId();
  return true;
}

void CLogSemaphore::Release() {
  // Does nothing unless this process took the semaphore, so the destructor's call is harmless when
  // Acquire was never called or failed.
  if (!m_hSemaphore || m_dwOwnerProcess != GetCurrentProcessId()) return;
  ReleaseSemaphore(m_hSemaphore, 1, nullptr);
  m_dwOwnerProcess = 0;
}
