// The transport base: the overlapped record, the name and the completion wait.
#include "CWIAScannerDevice.h"

#include <cstdlib>
#include <cstring>

#include "platform/Devices.h"
#include "platform/Threads.h"

// The event is manual-reset and starts unsignalled; WaitForOverlapped resets it after every
// completion, so the next transfer that shares this record starts from the unsignalled state.
CWIAScannerDevice::CWIAScannerDevice() : m_pTraceLog(new CTraceLog) {
  m_Overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CWIAScannerDevice::~CWIAScannerDevice() {
  std::free(m_pszDevName);
  if (m_Overlapped.hEvent && m_Overlapped.hEvent != INVALID_HANDLE_VALUE) CloseHandle(m_Overlapped.hEvent);
  if (m_DeviceDefaultDataHandle && m_DeviceDefaultDataHandle != INVALID_HANDLE_VALUE) {
    m_pTraceLog->Trace(2, "QXVNWIA_STI::STI: ~CWIAScannerDevice");
    CloseHandle(m_DeviceDefaultDataHandle);
  }
  m_pTraceLog->Trace(2, "qxvnio::Destructor");
  delete m_pTraceLog;
}

HRESULT CWIAScannerDevice::WaitForOverlapped(OVERLAPPED* pOverlapped, DWORD dwTimeout, DWORD* pdwBytes) {
  // This must run straight after the transfer call that failed, before any other call overwrites
  // the last error. Any code other than ERROR_IO_PENDING is returned at once, for example 31 as
  // 0x8007001F.
  DWORD error = GetLastError();
  if (error != ERROR_IO_PENDING) return HResultFromError(LONG(error));
  if (WaitForSingleObject(pOverlapped->hEvent, dwTimeout) == WAIT_TIMEOUT) {
    // The transfer is still running into the caller's buffer: end it before the buffer is reused.
    CancelIo(m_DeviceDefaultDataHandle);
    DWORD late = 0;
    // The last argument, TRUE, waits for the cancelled transfer to finish, so the caller gets its
    // buffer back only once nothing more is written into it.
    BOOL done = GetOverlappedResult(m_DeviceDefaultDataHandle, pOverlapped, &late, TRUE);
    ResetEvent(pOverlapped->hEvent);
    if (done && late) {  // it completed while being cancelled: keep its bytes
      if (pdwBytes) *pdwBytes = late;
      return 0;
    }
    if (pdwBytes) *pdwBytes = 0;
    return IO_STATUS_TIMEOUT;
  }
  DWORD count = 0;
  BOOL ok = GetOverlappedResult(m_DeviceDefaultDataHandle, pOverlapped, &count, FALSE);
  HRESULT hr = ok ? 0 : HResultFromError(LONG(GetLastError()));
  ResetEvent(pOverlapped->hEvent);
  if (ok && pdwBytes) *pdwBytes = count;
  return hr;
}

bool CWIAScannerDevice::TimeoutEscape(DWORD function, void* in, DWORD inSize, DWORD& read, DWORD& write,
                                      DWORD& flush, HRESULT& result) {
  if (function != GET_TIMEOUTS && function != SET_TIMEOUTS) return false;
  if (!in || inSize < sizeof(IO_TIMEOUTS)) {
    result = E_INVALIDARG;
    return true;
  }
  IO_TIMEOUTS t;
  if (function == GET_TIMEOUTS) {
    // GET_TIMEOUTS writes the current values back into the input buffer; the escape uses no output
    // buffer.
    t = {read, write, flush};
    std::memcpy(in, &t, sizeof t);
  } else {
    std::memcpy(&t, in, sizeof t);
    // A zero field leaves that time-out unchanged: {0, 5000, 0} changes only the write time-out.
    if (t.ulReadTimeout) read = t.ulReadTimeout;
    if (t.ulWriteTimeout) write = t.ulWriteTimeout;
    if (t.ulFlushTimeout) flush = t.ulFlushTimeout;
  }
  result = 0;
  return true;
}
