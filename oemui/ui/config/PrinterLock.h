// A lock of one printer that every process and sheet of the machine takes turns under.
#pragma once

#include "platform/Platform.h"

// A named mutex: `prefix` and the printer's name (a backslash, which names a namespace in an
// object name, as a slash). The constructor waits for it at most `waitMs`; a mutex whose holder
// ended is taken over. With `waitingMessage`, a wait for another holder first says so to the
// debugger. Held() tells whether the lock was had; the destructor releases it.
class PrinterLock {
 public:
  PrinterLock(LPCWSTR prefix, LPCWSTR printer, DWORD waitMs, LPCWSTR waitingMessage = nullptr);
  ~PrinterLock();
  PrinterLock(const PrinterLock&) = delete;
  PrinterLock& operator=(const PrinterLock&) = delete;
  bool Held() const { return m_held; }

 private:
  HANDLE m_mutex = nullptr;
  bool m_held = false;
};
