// The transport interface every scanner connection implements (USB, DOT4, network), its
// time-out record and the shared completion wait of overlapped transfers.
#pragma once

#include "platform/Base.h"
#include "platform/Files.h"
#include "trace/CTraceLog.h"

// Read, write and flush time-outs in milliseconds.
typedef struct _IO_TIMEOUTS {
  DWORD ulReadTimeout;
  DWORD ulWriteTimeout;
  DWORD ulFlushTimeout;
} IO_TIMEOUTS;
static_assert(sizeof(IO_TIMEOUTS) == 12);

// Escape codes every transport serves.
#define GET_TIMEOUTS 1
#define SET_TIMEOUTS 2

// A transfer that ran into its time-out (the platform's WAIT_TIMEOUT value, not negative).
#define IO_STATUS_TIMEOUT static_cast<HRESULT>(0x102)

// The HRESULT form of a platform error: 0x8007xxxx for a positive error, else the value itself.
inline HRESULT HResultFromError(LONG error) {
  return error > 0 ? static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(error) & 0xFFFF)) : error;
}

class CWIAScannerDevice {
 public:
  CWIAScannerDevice();
  virtual ~CWIAScannerDevice();
  CWIAScannerDevice(const CWIAScannerDevice&) = delete;
  CWIAScannerDevice& operator=(const CWIAScannerDevice&) = delete;

  virtual HRESULT OpenIO(const char* pszDevName) { (void)pszDevName; return 0; }
  virtual HRESULT ConnectToIO() { return 0; }
  // Reads up to *pdwBytes bytes; *pdwBytes becomes the count read.
  virtual HRESULT ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* pOverlapped) {
    (void)pBuffer, (void)pOverlapped;
    if (pdwBytes) *pdwBytes = 0;
    return 0;
  }
  virtual HRESULT WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* pOverlapped) {
    (void)pBuffer, (void)dwBytes, (void)pOverlapped;
    if (pdwWritten) *pdwWritten = 0;
    return 0;
  }
  virtual HRESULT Escape(DWORD dwFunction, void* pInBuffer, DWORD dwInSize, void* pOutBuffer, DWORD dwOutSize,
                         DWORD* pdwReturned) {
    (void)dwFunction, (void)pInBuffer, (void)dwInSize, (void)pOutBuffer, (void)dwOutSize, (void)pdwReturned;
    return 0;
  }
  virtual HRESULT DisConnectFromIO() { return 0; }
  virtual HRESULT CloseIO() { return 0; }

  // Completes a transfer that answered failure: the HRESULT of a real failure, 0 with the count
  // once it completed, IO_STATUS_TIMEOUT after dwTimeout ms (the transfer is cancelled first so
  // that its buffer is free again).
  HRESULT WaitForOverlapped(OVERLAPPED* pOverlapped, DWORD dwTimeout, DWORD* pdwBytes);

 protected:
  // Serves GET_TIMEOUTS and SET_TIMEOUTS on the given three values; false for other codes.
  static bool TimeoutEscape(DWORD function, void* in, DWORD inSize, DWORD& read, DWORD& write, DWORD& flush,
                            HRESULT& result);

  char* m_pszDevName = nullptr;
  HANDLE m_DeviceDefaultDataHandle = nullptr;
  OVERLAPPED m_Overlapped{};
  CTraceLog* m_pTraceLog;
};
