// CSharedMutex: creation, wait, release and closing of the named mutex.
#include "CSharedMutex.h"

CSharedMutex::CSharedMutex(LPCWSTR name) {
  WCHAR objectName[128];
  lstrcpyW(objectName, u"SHRMUT_");
  lstrcpynW(objectName + 7, name ? name : u"", 128 - 7);
  m_createResult = Create(objectName);
}

int CSharedMutex::Create(LPCWSTR objectName) {
  m_handle = CreateMutexW(nullptr, FALSE, objectName);
  return m_handle ? SHRMUT_OK : SHRMUT_FAILED;
}

CSharedMutex::~CSharedMutex() {
  if (m_holdCount > 0) {
    m_destroyResult = SHRMUT_DESTROYED_HELD;
  } else if (m_handle && !CloseHandle(m_handle)) {
    m_destroyResult = SHRMUT_FAILED;
  } else {
    m_destroyResult = SHRMUT_OK;
  }
  if (m_destroyReport) *m_destroyReport = m_destroyResult;
}

int CSharedMutex::Lock() {
  if (!m_handle) return SHRMUT_FAILED;
  // An abandoned mutex (its holder ended without letting go) is owned by this thread now, like any
  // other it acquired: what it guards is read again under it, so it counts as taken.
  DWORD waited = WaitForSingleObject(m_handle, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return SHRMUT_FAILED;
  ++m_holdCount;
  return SHRMUT_OK;
}

int CSharedMutex::Unlock() {
  if (!m_handle || !ReleaseMutex(m_handle)) return SHRMUT_FAILED;
  --m_holdCount;
  return m_holdCount > 0 ? SHRMUT_STILL_HELD : SHRMUT_OK;
}
