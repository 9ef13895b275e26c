// Test hook: a simulated device registers a device path on the current machine.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// Listens for CreateFile of the device path `name` (\\?\usb#... or \\.\...) on the current machine:
// each open becomes one connection accepted from the returned host descriptor (a listening local
// stream socket; the caller closes it). -1 when the name is taken or no machine is current.
int ListenDevice(const std::u16string& name);

// A listening TCP socket on the loopback address at `port` (0: an ephemeral one), for simulated
// network devices. `receiveWindow` bytes, when not 0, bound the socket's receive buffer. Returns
// the host descriptor (the caller closes it) and sets `*boundPort`; -1 when it cannot listen.
int ListenLoopback(int port, int receiveWindow, int* boundPort);

// Device paths \\?\dot4#... also serve the IEEE 1284.4 channel requests (create socket, open
// channel, read, write, close channel, destroy socket) over the open's connection. These faults
// of that simulated driver replace the ones set before for `name` and are counted down as they
// hit: open-channel requests refused (ERROR_BUSY), reads of two bytes or more answered at once with
// no bytes, writes failed as a lost connection (ERROR_GEN_FAILURE) without sending anything. A read
// request otherwise fills up to its count or until its time-out passes.
// A simulated IEEE 1394 SBP-2 printer at device path `name` (it must contain "SBP2") of the
// current machine, served by this process's storage driver: CreateFile of the path opens it and
// IOCTL_SCSI_PASS_THROUGH_DIRECT answers a standard INQUIRY with the device's data, `address` in
// bytes 36 to 39; with no address the device does not answer (every request times out with
// ERROR_SEM_TIMEOUT). The request record is checked strictly (ERROR_INVALID_PARAMETER) and any
// other command ends in CHECK CONDITION, ILLEGAL REQUEST. False when the name has no "SBP2" or no
// machine is current. Setting the path again replaces the device.
bool SetSbp2Device(const std::u16string& name, const std::optional<std::array<unsigned char, 4>>& address);

// The interrupt pipe of a USB still-image device path `name` of this process:
// IOCTL_GET_CHANNEL_ALIGN_RQST (0x80002014) on an open of the path answers a 12-byte record whose
// first field is `packetSize`; IOCTL_WAIT_ON_DEVICE_EVENT (0x80002008) completes, overlapped, with
// the next packet queued (at most the request's size; a wait without an OVERLAPPED record is
// refused with ERROR_INVALID_PARAMETER). Setting the pipe again keeps its packets and waits;
// closing or cancelling an open ends its waits. RemoveInterruptPipe ends the waits outstanding
// with ERROR_OPERATION_ABORTED.
void SetInterruptPipe(const std::u16string& name, unsigned long packetSize);
void QueueInterruptPacket(const std::u16string& name, const std::vector<unsigned char>& packet);
int InterruptWaits(const std::u16string& name);
void RemoveInterruptPipe(const std::u16string& name);

struct Dot4Faults {
  int refusedOpens = 0;
  int emptyReads = 0;
  int lostWrites = 0;
};
void SetDot4Faults(const std::u16string& name, const Dot4Faults& faults);
// The faults not yet taken.
Dot4Faults Dot4FaultsLeft(const std::u16string& name);

// A USB device is plugged in: every window registered for USB device-interface arrivals
// (RegisterDeviceNotification) is sent WM_DEVICECHANGE DBT_DEVICEARRIVAL with the device path
// `path`, on the calling thread. Answers the number of windows told.
int PlugUsbDevice(const std::u16string& path);

}  // namespace platform::testing
