// The USB transport: reads and writes the device file of the USB scanner driver.
#pragma once

#include "CWIAScannerDevice.h"

// Owns one device-file handle: OpenIO or OpenUSB open it, ReadData, WriteData and Escape use it,
// and CloseIO or the destructor close it.
class qxvnusb : public CWIAScannerDevice {
 public:
  qxvnusb() = default;
  ~qxvnusb() override;

  HRESULT OpenIO(const char* pszDevName) override;
  HRESULT ConnectToIO() override { return 0; }
  HRESULT ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* pOverlapped) override;
  HRESULT WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* pOverlapped) override;
  HRESULT Escape(DWORD dwFunction, void* pInBuffer, DWORD dwInSize, void* pOutBuffer, DWORD dwOutSize,
                 DWORD* pdwReturned) override;
  HRESULT DisConnectFromIO() override { return 0; }
  HRESULT CloseIO() override;

  HRESULT OpenUSB();

 private:
  // Null and INVALID_HANDLE_VALUE both mean no open device file.
  bool Usable() const { return m_DeviceDefaultDataHandle && m_DeviceDefaultDataHandle != INVALID_HANDLE_VALUE; }

  // Milliseconds; the read timeout bounds each wait in ReadData, and all three go to
  // TimeoutEscape.
  DWORD m_ulReadTimeout = 30000;
  DWORD m_ulWriteTimeout = 30000;
  DWORD m_ulFlushTimeout = 500;
};
