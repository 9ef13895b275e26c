// The scoped scanner lock.
#include "CArdelLock.h"

CArdelLock::CArdelLock(IScanner* scanner, unsigned long session, unsigned short lockType, unsigned long timeout,
                       unsigned long* errorCode)
    : m_pScanner(scanner), m_hSession(session) {
  // The extra reference keeps the scanner alive for the lock's lifetime. The destructor releases
  // it.
  if (m_pScanner) m_pScanner->AddRef();
  Lock(lockType, timeout, errorCode);
}

CArdelLock::CArdelLock(IScanner* scanner, unsigned long session) : m_pScanner(scanner), m_hSession(session) {
  if (m_pScanner) m_pScanner->AddRef();
  unsigned long error = 0;
  // The toolkit error is discarded here; IsLocked tells whether the lock was taken.
  Lock(THREAD, 0, &error);
}

void CArdelLock::Lock(unsigned short lockType, unsigned long timeout, unsigned long* errorCode) {
  if (!m_pScanner) return;
  unsigned long local = 0;
  // When errorCode is null, a local receives the toolkit code. locked becomes 1 only when
  // LockScanner succeeds.
  locked = SUCCEEDED(m_pScanner->LockScanner(m_hSession, lockType, timeout, errorCode ? errorCode : &local)) ? 1 : 0;
}

CArdelLock::~CArdelLock() {
  // Only a lock that was taken is undone, and the unlock error is ignored.
  if (locked == 1) {
    unsigned long error = 0;
    m_pScanner->UnlockScanner(m_hSession, &error);
  }
  if (m_pScanner) m_pScanner->Release();
}
