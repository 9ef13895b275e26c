// Device files: device control, overlapped results and cancelling on handles from CreateFile of a
// device path (\\?\usb#... or \\.\...). ReadFile and WriteFile serve those handles too.
#pragma once

#include "platform/Base.h"
#include "platform/Files.h"

// SCSI pass-through with direct data transfer, as the platform's storage port takes it: the record
// is input and output of the request; the sense bytes go into the output at SenseInfoOffset.
#define IOCTL_SCSI_PASS_THROUGH_DIRECT 0x0004D014u
#define SCSI_IOCTL_DATA_OUT 0
#define SCSI_IOCTL_DATA_IN 1
#define SCSI_IOCTL_DATA_UNSPECIFIED 2

typedef struct _SCSI_PASS_THROUGH_DIRECT {
  WORD Length;  // sizeof(SCSI_PASS_THROUGH_DIRECT)
  BYTE ScsiStatus;
  BYTE PathId;
  BYTE TargetId;
  BYTE Lun;
  BYTE CdbLength;
  BYTE SenseInfoLength;
  BYTE DataIn;
  DWORD DataTransferLength;
  DWORD TimeOutValue;  // seconds
  PVOID DataBuffer;
  DWORD SenseInfoOffset;
  BYTE Cdb[16];
} SCSI_PASS_THROUGH_DIRECT, *PSCSI_PASS_THROUGH_DIRECT;

// Passes a control request to the device. Device paths of simulated devices know no control codes
// (ERROR_INVALID_FUNCTION), except the IEEE 1284.4 channel requests on DOT4 paths and
// IOCTL_SCSI_PASS_THROUGH_DIRECT on a simulated SBP-2 device; an invalid handle gives
// ERROR_INVALID_HANDLE.
PLATFORM_API BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                  LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                  LPOVERLAPPED lpOverlapped);
// Result of an overlapped transfer on a device or socket handle: FALSE with ERROR_IO_INCOMPLETE
// while it runs and bWait is FALSE; with bWait it waits for the end.
PLATFORM_API BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                      BOOL bWait);
// Ends every transfer of the handle still running (they complete with ERROR_OPERATION_ABORTED).
PLATFORM_API BOOL CancelIo(HANDLE hFile);
