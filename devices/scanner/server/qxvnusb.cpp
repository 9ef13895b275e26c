// The USB transport over the scanner's device file.
#include "qxvnusb.h"

#include <cstdlib>
#include <cstring>

#include "platform/Devices.h"
#include "platform/Threads.h"

namespace {

// The first bytes of a command for the trace, without its leading ESC.
std::string Shown(const BYTE* buffer, DWORD count) {
  // Starts at index 1 to skip the leading ESC and stops before index 16, so at most 15 bytes are
  // shown; a count of 0 or 1 gives an empty string.
  std::string s;
  for (DWORD i = 1; i < count && i < 16; ++i) s.push_back(char(buffer[i]));
  return s;
}

}  // namespace

// Only a handle that Usable accepts is closed; the field is cleared either way.
qxvnusb::~qxvnusb() {
  if (Usable()) {
    m_pTraceLog->Trace(2, "qxvnusb::Destructor free m_DeviceDefaultDataHandle");
    CloseHandle(m_DeviceDefaultDataHandle);
  }
  m_DeviceDefaultDataHandle = nullptr;
  m_pTraceLog->Trace(2, "qxvnusb::Destructor");
}

// The first name given is kept as a heap copy that CloseIO frees; while it is kept, later calls
// ignore their argument and reopen with the stored name.
HRESULT qxvnusb::OpenIO(const char* pszDevName) {
  if (!m_pszDevName) {
    if (!pszDevName) return E_INVALIDARG;
    m_pszDevName = strdup(pszDevName);
    if (!m_pszDevName) return E_OUTOFMEMORY;
  }
  return OpenUSB();
}

HRESULT qxvnusb::OpenUSB() {
  // An already open handle is kept and reported as success, with an error trace.
  if (Usable()) {
    m_pTraceLog->Trace(0x80000000, "ERROR: OpenUSB IO m_DeviceDefaultDataHandle != NULL");
    return 0;
  }
  if (!m_pszDevName) {
    m_pTraceLog->Trace(0x80000000, "ERROR: OpenUSB NULL == m_pszDevName");
    return E_FAIL;
  }
  m_DeviceDefaultDataHandle = CreateFileA(m_pszDevName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
  // Both INVALID_HANDLE_VALUE and a null handle count as failure; the Win32 error is turned into
  // an HRESULT.
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE || !m_DeviceDefaultDataHandle) {
    DWORD error = GetLastError();
    m_pTraceLog->Trace(0x80000000, "ERROR: CreateFile failed INVALID_HANDLE_VALUE %d %x", error, error);
    return HResultFromError(LONG(error));
  }
  m_pTraceLog->Trace(8, "CreateFile suceeded");
  return 0;
}

HRESULT qxvnusb::ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* pOverlapped) {
  // A null count pointer means nothing is asked, so the loop below does not run.
  DWORD wanted = pdwBytes ? *pdwBytes : 0;
  if (pdwBytes) *pdwBytes = 0;
  if (!Usable()) {
    m_pTraceLog->Trace(0x80000000, "ERROR: STI: Invalid or null devicedefaultDataHandle");
    return E_FAIL;
  }
  OVERLAPPED local{};
  OVERLAPPED* ov = pOverlapped;
  // Without a caller's OVERLAPPED, a manual-reset event is made for this call and closed before
  // returning.
  if (!ov) {
    local.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ov = &local;
  }
  // The device file hands out what has arrived; read on until the count is complete or a
  // transfer fails or times out.
  DWORD read = 0;
  HRESULT hr = 0;
  while (read < wanted && hr == 0) {
    DWORD got = 0;
    if (!ReadFile(m_DeviceDefaultDataHandle, pBuffer + read, wanted - read, &got, ov)) {
      // A ReadFile that returns FALSE goes to WaitForOverlapped with m_ulReadTimeout, which
      // supplies both got and the status.
      hr = WaitForOverlapped(ov, m_ulReadTimeout, &got);
      if (hr == IO_STATUS_TIMEOUT)
        m_pTraceLog->Trace(0x40, "ReadData Rec : err timeout hit  m_ulReadTimeout %d  dwBytesRead %d",
                           m_ulReadTimeout, read + got);
      else if (hr != 0)
        m_pTraceLog->Trace(0x80000000, "ReadData Rec : error no timeout hit  m_ulReadTimeout %d  dwBytesRead %d",
                           m_ulReadTimeout, read + got);
    }
    // The event is manual-reset, so it is cleared before the next ReadFile reuses it.
    ResetEvent(ov->hEvent);
    read += got;
    // A success with no bytes ends the loop with ERROR_GEN_FAILURE instead of spinning: asked 100,
    // got 60 then 0, the call returns that failure with the count set to 60.
    if (hr == 0 && got == 0) {
      hr = HResultFromError(ERROR_GEN_FAILURE);  // the device went away
      break;
    }
  }
  // The partial count is reported even when the read failed or timed out.
  if (pdwBytes) *pdwBytes = read;
  if (!pOverlapped) CloseHandle(local.hEvent);
  return hr;
}

HRESULT qxvnusb::WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* pOverlapped) {
  if (pdwWritten) *pdwWritten = 0;
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE || !m_DeviceDefaultDataHandle) return E_FAIL;
  FlushFileBuffers(m_DeviceDefaultDataHandle);  // a failure is of no consequence for the device file
  OVERLAPPED local{};
  OVERLAPPED* ov = pOverlapped;
  if (!ov) {
    local.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ov = &local;
  }
  DWORD sent = 0;
  HRESULT hr = 0;
  // One WriteFile is issued with no retry loop; a write that returns FALSE waits up to 30000 ms.
  if (!WriteFile(m_DeviceDefaultDataHandle, pBuffer, dwBytes, &sent, ov)) hr = WaitForOverlapped(ov, 30000, &sent);
  std::string shown = Shown(pBuffer, dwBytes);
  if (hr == IO_STATUS_TIMEOUT)
    m_pTraceLog->Trace(0x80000000, "ERROR: USB: WriteData : WAIT_TIMEOUT:  Asked %d, Sent %d, Buf: %hs hr %x", dwBytes,
                       sent, shown.c_str(), hr);
  else if (hr != 0)
    m_pTraceLog->Trace(0x80000000, "ERROR: USB WriteData : Problem:  Asked %d, Sent %d, Buf: %hs hr %x", dwBytes, sent,
                       shown.c_str(), hr);
  else
    m_pTraceLog->Trace(0x2000000, "STI: USB WriteData Asked %d, Sent %d, Buf: %hs", dwBytes, sent, shown.c_str());
  if (pdwWritten) *pdwWritten = sent;
  if (!pOverlapped) CloseHandle(local.hEvent);
  return hr;
}

HRESULT qxvnusb::Escape(DWORD dwFunction, void* pInBuffer, DWORD dwInSize, void* pOutBuffer, DWORD dwOutSize,
                        DWORD* pdwReturned) {
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE) return E_FAIL;
  HRESULT hr = 0;
  // When TimeoutEscape reports the function as its own, its hr is returned without a device call;
  // other functions go to DeviceIoControl.
  if (TimeoutEscape(dwFunction, pInBuffer, dwInSize, m_ulReadTimeout, m_ulWriteTimeout, m_ulFlushTimeout, hr)) return hr;
  DWORD returned = 0;
  if (!DeviceIoControl(m_DeviceDefaultDataHandle, dwFunction, pInBuffer, dwInSize, pOutBuffer, dwOutSize, &returned,
                       nullptr))
    return HResultFromError(LONG(GetLastError()));
  if (pdwReturned) *pdwReturned = returned;
  return 0;
}

HRESULT qxvnusb::CloseIO() {
  if (Usable()) CloseHandle(m_DeviceDefaultDataHandle);
  m_DeviceDefaultDataHandle = nullptr;
  // Freeing the name lets the next OpenIO take a new one; the cleared handle makes Usable false.
  std::free(m_pszDevName);
  m_pszDevName = nullptr;
  return 0;
}
