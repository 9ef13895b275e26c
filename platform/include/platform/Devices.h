// Device files: device control, overlapped results and cancelling on handles from CreateFile of a
// device path (\\?\usb#... or \\.\...). ReadFile and WriteFile serve those handles too.
#pragma once

#include "platform/Base.h"
#include "platform/Files.h"

// Passes a control request to the device. The simulated devices know no control codes, so every
// code fails with ERROR_INVALID_FUNCTION; an invalid handle gives ERROR_INVALID_HANDLE.
PLATFORM_API BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                  LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                  LPOVERLAPPED lpOverlapped);
// Result of an overlapped transfer on a device or socket handle: FALSE with ERROR_IO_INCOMPLETE
// while it runs and bWait is FALSE; with bWait it waits for the end.
PLATFORM_API BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                      BOOL bWait);
// Ends every transfer of the handle still running (they complete with ERROR_OPERATION_ABORTED).
PLATFORM_API BOOL CancelIo(HANDLE hFile);
