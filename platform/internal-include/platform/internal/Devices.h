// Device files for the files area and the test hooks: the dispatch of CreateFile and of
// ReadFile/WriteFile on device handles, and the host endpoint a simulated device listens on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/Machine.h"

namespace platform::devices {

// True for a name in the device namespace (\\?\ or \\.\ not followed by a drive letter).
bool IsDevicePath(std::u16string_view name);
// Opens the device that a simulated device registered under `name` on the current machine;
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when none did.
HANDLE OpenDevice(std::u16string_view name, DWORD access, DWORD flags);
// True when `handle` is a device handle.
bool IsDeviceHandle(HANDLE handle);
// FlushFileBuffers on a device handle: waits for the writes still running.
BOOL FlushDevice(HANDLE handle);
// ReadFile/WriteFile on a device handle.
BOOL TransferDevice(HANDLE handle, bool write, BYTE* buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);

// Faults the simulated DOT4 driver of a device path answers with, each counted down as it hits:
// open-channel requests refused (ERROR_BUSY), reads of two bytes or more answered with none, writes failed as a
// lost connection (ERROR_GEN_FAILURE) without sending.
struct Dot4Faults {
  int refusedOpens = 0;
  int emptyReads = 0;
  int lostWrites = 0;
};
void SetDot4Faults(std::u16string_view name, const Dot4Faults& faults);
Dot4Faults Dot4FaultsLeft(std::u16string_view name);

// A simulated IEEE 1394 SBP-2 printer of the current machine, served by the storage driver of
// this process: CreateFile of its path opens it, and it answers the SCSI INQUIRY of
// IOCTL_SCSI_PASS_THROUGH_DIRECT with its IPv4 address in bytes 36 to 39 of the data, or, when it
// does not answer, lets every request time out (ERROR_SEM_TIMEOUT).
struct Sbp2Device {
  bool answers = true;
  BYTE address[4] = {};
};
void SetSbp2Device(std::u16string_view name, const Sbp2Device& device);

// The interrupt pipe of a USB still-image device path (test hooks): the packet size that
// IOCTL_GET_CHANNEL_ALIGN_RQST reports, packets that complete IOCTL_WAIT_ON_DEVICE_EVENT in order
// (queued until a wait takes them), the waits outstanding, and the pipe's removal (its waits end
// with ERROR_OPERATION_ABORTED).
void SetInterruptPipe(std::u16string_view name, DWORD packetSize);
void QueueInterruptPacket(std::u16string_view name, const std::vector<BYTE>& packet);
int InterruptWaits(std::u16string_view name);
void RemoveInterruptPipe(std::u16string_view name);

// The host endpoint (an abstract local socket name) for device `name` of `machine`: the same in
// every process of the machine, the same for names that differ only in case.
std::string DeviceEndpointName(const Machine& machine, std::u16string_view name);

}  // namespace platform::devices
