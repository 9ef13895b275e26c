// The named per-printer lock.
#include "PrinterLock.h"

PrinterLock::PrinterLock(LPCWSTR prefix, LPCWSTR printer, DWORD waitMs, LPCWSTR waitingMessage) {
  WCHAR name[MAX_PATH] = {};
  lstrcpynW(name, prefix, MAX_PATH);
  int at = lstrlenW(name);
  // Backslashes become slashes, and a name past MAX_PATH - 1 units is cut, leaving room for the
  // terminator.
  for (LPCWSTR c = printer; c && *c && at < MAX_PATH - 1; ++c) name[at++] = *c == u'\\' ? u'/' : *c;
  name[at] = 0;
  m_mutex = CreateMutexW(nullptr, FALSE, name);
  if (!m_mutex) return;
  // With a message, a zero wait first checks for another holder, so the message appears only when
  // there is one.
  DWORD r = WaitForSingleObject(m_mutex, waitingMessage ? 0 : waitMs);
  if (r == WAIT_TIMEOUT && waitingMessage) {
    OutputDebugStringW(waitingMessage);
    r = WaitForSingleObject(m_mutex, waitMs);
  }
  m_held = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

PrinterLock::~PrinterLock() {
  if (m_held) ReleaseMutex(m_mutex);
  if (m_mutex) CloseHandle(m_mutex);
}
