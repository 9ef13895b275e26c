// Device files: CreateFile of a device path reaches the simulated device that registered it on the
// machine; reads, writes, overlapped results and cancelling on device and socket handles; the
// IEEE 1284.4 channel service of DOT4 device paths; the SCSI pass-through of simulated SBP-2 devices.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

#include "FdChannel.h"
#include "HostNet.h"
#include "platform/Boundary.h"
#include "platform/Devices.h"
#include "platform/Threads.h"
#include "platform/internal/Devices.h"

using namespace platform;
using namespace platform::network;

namespace {

void DropInterruptWaits(const void* owner);

class DeviceObject : public FdChannel {
 public:
  DeviceObject(int fd, DWORD access, std::u16string key, bool dot4, bool sbp2 = false)
      : FdChannel(fd), m_access(access), key(std::move(key)), dot4(dot4), sbp2(sbp2) {}
  ~DeviceObject() override { DropInterruptWaits(this); }
  const char* TypeName() const override { return "Device"; }
  bool CanRead() const { return m_access & (GENERIC_READ | FILE_READ_DATA); }
  bool CanWrite() const { return m_access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA); }

 private:
  DWORD m_access;

 public:
  // The channel service of a DOT4 device path: one socket and one channel per open, carried by
  // the open's connection.
  const std::u16string key;  // the upper-cased device name
  const bool dot4;
  // A simulated SBP-2 device: it answers the SCSI pass-through from the table below.
  const bool sbp2;
  std::mutex dot4Lock;
  uint8_t socketId = 0;
  uint32_t channel = 0;
};

// The interrupt pipes of USB still-image device paths (test hooks), by upper-cased device name:
// the packet size the channel request reports, the packets queued by a test and the overlapped
// waits for them in the order they were made.
constexpr ULONG_PTR kInterruptPending = 0x103;
struct InterruptWait {
  const void* owner;
  LPOVERLAPPED overlapped;
  BYTE* output;
  DWORD size;
};
struct InterruptPipe {
  DWORD packetSize = 0;
  std::deque<std::vector<BYTE>> packets;
  std::deque<InterruptWait> waits;
};
std::mutex g_interruptLock;
std::condition_variable g_interruptDone;
std::map<std::u16string, InterruptPipe> g_interruptPipes;
std::map<LPOVERLAPPED, const void*> g_interruptRequests;  // issued, result not yet taken

// Completes a wait (under the lock): its bytes and status into the record, then its event.
void CompleteInterruptWait(const InterruptWait& wait, const std::vector<BYTE>* packet, DWORD error) {
  DWORD n = 0;
  if (packet) {
    n = DWORD(std::min<size_t>(packet->size(), wait.size));
    if (n) std::memcpy(wait.output, packet->data(), n);
  }
  wait.overlapped->InternalHigh = n;
  wait.overlapped->Internal = error;
  if (wait.overlapped->hEvent) SetEvent(wait.overlapped->hEvent);
  g_interruptDone.notify_all();
}

void DropInterruptWaits(const void* owner) {
  std::lock_guard<std::mutex> guard(g_interruptLock);
  for (auto& [name, pipe] : g_interruptPipes)
    std::erase_if(pipe.waits, [owner](const InterruptWait& w) { return w.owner == owner; });
  std::erase_if(g_interruptRequests, [owner](const auto& entry) { return entry.second == owner; });
  g_interruptDone.notify_all();
}

// IOCTL_GET_CHANNEL_ALIGN_RQST and IOCTL_WAIT_ON_DEVICE_EVENT of a device path with an interrupt
// pipe; false when the path has none.
bool InterruptRequest(const void* owner, const std::u16string& key, DWORD code, BYTE* output, DWORD size,
                      LPDWORD returned, LPOVERLAPPED overlapped, BOOL* result) {
  constexpr DWORD kChannelAlign = 0x80002014, kWaitOnEvent = 0x80002008;
  if (code != kChannelAlign && code != kWaitOnEvent) return false;
  std::unique_lock<std::mutex> guard(g_interruptLock);
  auto it = g_interruptPipes.find(key);
  if (it == g_interruptPipes.end()) return false;
  InterruptPipe& pipe = it->second;
  *result = FALSE;
  if (!output || size < (code == kChannelAlign ? 12u : 1u)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return true;
  }
  if (code == kChannelAlign) {
    std::memset(output, 0, 12);
    std::memcpy(output, &pipe.packetSize, 4);
    if (returned) *returned = 12;
    if (overlapped) {
      overlapped->Internal = 0;
      overlapped->InternalHigh = 12;
      g_interruptRequests[overlapped] = owner;
      if (overlapped->hEvent) SetEvent(overlapped->hEvent);
    }
    SetLastError(ERROR_SUCCESS);
    *result = TRUE;
    return true;
  }
  if (!pipe.packets.empty()) {
    std::vector<BYTE> packet = std::move(pipe.packets.front());
    pipe.packets.pop_front();
    const DWORD n = DWORD(std::min<size_t>(packet.size(), size));
    std::memcpy(output, packet.data(), n);
    if (returned) *returned = n;
    if (overlapped) {
      overlapped->Internal = 0;
      overlapped->InternalHigh = n;
      g_interruptRequests[overlapped] = owner;
      if (overlapped->hEvent) SetEvent(overlapped->hEvent);
    }
    SetLastError(ERROR_SUCCESS);
    *result = TRUE;
    return true;
  }
  if (!overlapped) {
    // A wait without a record would block the caller without end: the stand-in refuses it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  overlapped->Internal = kInterruptPending;
  overlapped->InternalHigh = 0;
  if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
  pipe.waits.push_back({owner, overlapped, output, size});
  g_interruptRequests[overlapped] = owner;
  SetLastError(ERROR_IO_PENDING);
  return true;
}

// GetOverlappedResult of an interrupt request; false when the record belongs to none.
bool InterruptResult(LPOVERLAPPED overlapped, LPDWORD done, bool wait, BOOL* result) {
  std::unique_lock<std::mutex> guard(g_interruptLock);
  if (!g_interruptRequests.count(overlapped)) return false;
  if (overlapped->Internal == kInterruptPending) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      *result = FALSE;
      return true;
    }
    g_interruptDone.wait(guard, [&] {
      return !g_interruptRequests.count(overlapped) || overlapped->Internal != kInterruptPending;
    });
    if (!g_interruptRequests.count(overlapped)) {
      SetLastError(ERROR_OPERATION_ABORTED);
      *result = FALSE;
      return true;
    }
  }
  g_interruptRequests.erase(overlapped);
  *done = DWORD(overlapped->InternalHigh);
  *result = overlapped->Internal == 0 ? TRUE : FALSE;
  SetLastError(DWORD(overlapped->Internal));
  return true;
}

void CancelInterruptWaits(const void* owner) {
  std::lock_guard<std::mutex> guard(g_interruptLock);
  for (auto& [name, pipe] : g_interruptPipes)
    for (auto w = pipe.waits.begin(); w != pipe.waits.end();) {
      if (w->owner != owner) {
        ++w;
        continue;
      }
      CompleteInterruptWait(*w, nullptr, ERROR_OPERATION_ABORTED);
      w = pipe.waits.erase(w);
    }
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

std::u16string UpperName(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) c = Upper(c);
  return key;
}

// Faults of the simulated DOT4 driver by upper-cased device name (test hooks).
std::mutex g_faultLock;
std::map<std::u16string, devices::Dot4Faults> g_faults;

// Takes one fault of the kind `member` for the device, when one is left.
bool TakeFault(const std::u16string& key, int devices::Dot4Faults::*member) {
  std::lock_guard<std::mutex> guard(g_faultLock);
  auto it = g_faults.find(key);
  if (it == g_faults.end() || it->second.*member <= 0) return false;
  --(it->second.*member);
  return true;
}

uint32_t ReadU32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The DOT4 request codes and the sizes of their records.
constexpr DWORD kDot4CreateSocket = 0x3A2022;
constexpr DWORD kDot4OpenChannel = 0x3A2006;
constexpr DWORD kDot4Read = 0x3A200E;
constexpr DWORD kDot4Write = 0x3A2011;
constexpr DWORD kDot4CloseChannel = 0x3A2008;
constexpr DWORD kDot4DestroySocket = 0x3A202A;
constexpr DWORD kCommandSize = 16;
constexpr DWORD kCreateSocketSize = 56;
constexpr DWORD kOpenChannelSize = 8;

BOOL Dot4Complete(LPOVERLAPPED overlapped, LPDWORD returned, DWORD count, DWORD error) {
  if (returned) *returned = count;
  if (overlapped) {
    overlapped->Internal = error;
    overlapped->InternalHigh = count;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

// One request of the channel service. Requests complete before they return; a socket id or
// channel handle that is not the open's own is an invalid parameter.
BOOL Dot4Request(DeviceObject& device, DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
                 LPDWORD returned, LPOVERLAPPED overlapped) {
  if (!in || inSize < kCommandSize) return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
  uint32_t channel = ReadU32(in), size = ReadU32(in + 4), timeout = ReadU32(in + 12);
  std::lock_guard<std::mutex> guard(device.dot4Lock);
  switch (code) {
    case kDot4CreateSocket: {
      if (!out || outSize < kCreateSocketSize || size < kCreateSocketSize)
        return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
      if (device.socketId) return Dot4Complete(overlapped, returned, 0, ERROR_ALREADY_EXISTS);
      device.socketId = 1;
      out[52] = device.socketId;
      return Dot4Complete(overlapped, returned, kCreateSocketSize, ERROR_SUCCESS);
    }
    case kDot4OpenChannel: {
      if (!out || outSize < kOpenChannelSize || size < kOpenChannelSize)
        return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
      if (!device.socketId || out[0] != device.socketId)
        return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
      if (device.channel) return Dot4Complete(overlapped, returned, 0, ERROR_ALREADY_EXISTS);
      if (TakeFault(device.key, &devices::Dot4Faults::refusedOpens))
        return Dot4Complete(overlapped, returned, 0, ERROR_BUSY);
      static std::atomic<uint32_t> s_next{0x100};
      device.channel = s_next++;
      std::memcpy(out + 4, &device.channel, 4);
      return Dot4Complete(overlapped, returned, kOpenChannelSize, ERROR_SUCCESS);
    }
    case kDot4Read:
    case kDot4Write: {
      bool write = code == kDot4Write;
      if (!device.channel || channel != device.channel)
        return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
      if (size > outSize || (size && !out)) return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
      if (!write && size >= 2 && TakeFault(device.key, &devices::Dot4Faults::emptyReads))
        return Dot4Complete(overlapped, returned, 0, ERROR_SUCCESS);
      if (write && TakeFault(device.key, &devices::Dot4Faults::lostWrites))
        return Dot4Complete(overlapped, returned, 0, ERROR_GEN_FAILURE);
      // A read fills the request until it is complete or the time-out passes; a write sends every byte.
      DWORD done = 0;
      uint64_t start = GetTickCount64();
      while (done < size) {
        uint64_t spent = GetTickCount64() - start;
        if (timeout != INFINITE && spent >= timeout) break;
        DWORD n = 0;
        int r = device.Start(write, out + done, size - done, nullptr, n,
                             timeout == INFINITE ? INFINITE : DWORD(timeout - spent));
        if (r == ETIMEDOUT) break;
        if (r) return Dot4Complete(overlapped, returned, done, Win32FromErrno(r));
        if (n == 0) return Dot4Complete(overlapped, returned, done, ERROR_GEN_FAILURE);  // the device went away
        done += n;
      }
      return Dot4Complete(overlapped, returned, done, ERROR_SUCCESS);
    }
    case kDot4CloseChannel:
      if (!device.channel || channel != device.channel)
        return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
      device.channel = 0;
      return Dot4Complete(overlapped, returned, 0, ERROR_SUCCESS);
    case kDot4DestroySocket:
      if (!out || outSize < 1 || !device.socketId || out[0] != device.socketId)
        return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
      device.socketId = 0;
      device.channel = 0;
      return Dot4Complete(overlapped, returned, 0, ERROR_SUCCESS);
    default:
      return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_FUNCTION);
  }
}

// Simulated SBP-2 devices by endpoint (machine and upper-cased name), set by the test hook.
std::mutex g_sbp2Lock;
std::map<std::string, devices::Sbp2Device> g_sbp2;

bool FindSbp2(const std::string& endpoint, devices::Sbp2Device* device) {
  std::lock_guard<std::mutex> guard(g_sbp2Lock);
  auto it = g_sbp2.find(endpoint);
  if (it == g_sbp2.end()) return false;
  if (device) *device = it->second;
  return true;
}

// SCSI status and sense of the simulated device (SPC: fixed-format sense data).
constexpr BYTE kCheckCondition = 0x02;
constexpr BYTE kIllegalRequest = 0x05;
constexpr BYTE kInvalidOpcode = 0x20;
constexpr BYTE kInvalidFieldInCdb = 0x24;
constexpr BYTE kInquiry = 0x12;

// The device's whole standard INQUIRY data: a printer (peripheral type 2), SPC-2, vendor,
// product and revision, then the IPv4 address in bytes 36 to 39.
void InquiryData(const devices::Sbp2Device& device, BYTE* data) {
  std::memset(data, 0, 56);
  data[0] = 0x02;
  data[2] = 0x04;
  data[3] = 0x02;
  data[4] = 56 - 5;
  std::memcpy(data + 8, "QX      ", 8);
  std::memcpy(data + 16, "SBP2 PRINTER    ", 16);
  std::memcpy(data + 32, "1.00", 4);
  std::memcpy(data + 36, device.address, 4);
}

// IOCTL_SCSI_PASS_THROUGH_DIRECT to a simulated SBP-2 device. The record is checked as the
// storage port does (a malformed one fails with ERROR_INVALID_PARAMETER); the command block as the
// device does (anything but a standard INQUIRY ends in CHECK CONDITION with its sense data). The
// device hands over its whole INQUIRY data up to the transfer length, whatever allocation length
// the command block asks for.
BOOL Sbp2Request(DeviceObject& device, DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
                 LPDWORD returned, LPOVERLAPPED overlapped) {
  if (code != IOCTL_SCSI_PASS_THROUGH_DIRECT) return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_FUNCTION);
  constexpr DWORD kRecord = sizeof(SCSI_PASS_THROUGH_DIRECT);
  if (!in || !out || inSize < kRecord || outSize < kRecord)
    return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
  SCSI_PASS_THROUGH_DIRECT r;
  std::memcpy(&r, in, kRecord);
  bool senseFits = r.SenseInfoLength == 0 ||
                   (r.SenseInfoOffset >= kRecord && uint64_t(r.SenseInfoOffset) + r.SenseInfoLength <= outSize);
  if (r.Length != kRecord || r.CdbLength == 0 || r.CdbLength > 16 || r.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED ||
      (r.DataTransferLength && !r.DataBuffer) || r.TimeOutValue == 0 || !senseFits)
    return Dot4Complete(overlapped, returned, 0, ERROR_INVALID_PARAMETER);
  devices::Sbp2Device state;
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) return Dot4Complete(overlapped, returned, 0, ERROR_NOT_READY);
  if (!FindSbp2(devices::DeviceEndpointName(*machine, device.key), &state))
    return Dot4Complete(overlapped, returned, 0, ERROR_GEN_FAILURE);
  if (!state.answers) return Dot4Complete(overlapped, returned, 0, ERROR_SEM_TIMEOUT);
  BYTE asc = 0;
  if (r.Cdb[0] != kInquiry) {
    asc = kInvalidOpcode;
  } else if (r.CdbLength != 6 || r.DataIn != SCSI_IOCTL_DATA_IN || (r.Cdb[1] & 0x03) || r.Cdb[2] || r.Cdb[5] ||
             (r.Cdb[3] == 0 && r.Cdb[4] == 0)) {
    // Vital product data pages, a page code without them, a control byte or no allocation length.
    asc = kInvalidFieldInCdb;
  }
  DWORD transferred = 0;
  if (asc) {
    r.ScsiStatus = kCheckCondition;
    BYTE sense[18] = {0x70, 0, kIllegalRequest, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, 0, 0, 0, 0, 0};
    BYTE length = static_cast<BYTE>(std::min<size_t>(r.SenseInfoLength, sizeof sense));
    std::memcpy(out + r.SenseInfoOffset, sense, length);
    r.SenseInfoLength = length;
  } else {
    BYTE data[56];
    InquiryData(state, data);
    transferred = std::min<DWORD>(r.DataTransferLength, sizeof data);
    std::memcpy(r.DataBuffer, data, transferred);
    r.ScsiStatus = 0;
    r.SenseInfoLength = 0;
  }
  r.DataTransferLength = transferred;
  std::memcpy(out, &r, kRecord);
  return Dot4Complete(overlapped, returned, kRecord, ERROR_SUCCESS);
}

}  // namespace

namespace platform::devices {

bool IsDevicePath(std::u16string_view name) {
  if (name.size() < 5) return false;
  bool prefix = (name[0] == u'\\' || name[0] == u'/') && (name[1] == u'\\' || name[1] == u'/') &&
                (name[2] == u'?' || name[2] == u'.') && (name[3] == u'\\' || name[3] == u'/');
  if (!prefix) return false;
  std::u16string_view rest = name.substr(4);
  return !(rest.size() >= 2 && rest[1] == u':');  // \\?\C:\... is a file path
}

std::string DeviceEndpointName(const Machine& machine, std::u16string_view name) {
  // FNV-1a over the machine's root and the upper-cased device name: the same in every process.
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      hash ^= (v >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  for (char c : machine.Root().string()) mix(uint8_t(c));
  mix(0);
  for (char16_t c : name) mix(Upper(c));
  char text[40];
  std::snprintf(text, sizeof text, "qxdevice-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

HANDLE OpenDevice(std::u16string_view name, DWORD access, DWORD /*flags*/) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) {
    SetLastError(ERROR_NOT_READY);
    return INVALID_HANDLE_VALUE;
  }
  std::string endpoint = DeviceEndpointName(*machine, name);
  if (FindSbp2(endpoint, nullptr)) {
    // The simulated SBP-2 device lives in the storage driver: its open has no data channel (reads
    // end at once, writes fail).
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return INVALID_HANDLE_VALUE;
    }
    ::close(pair[1]);
    HANDLE h = InsertHandle(std::make_shared<DeviceObject>(pair[0], access, UpperName(name), false, true));
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  int fd = host::ConnectLocal(endpoint.data(), unsigned(endpoint.size()));
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string key = UpperName(name);
  bool dot4 = key.size() > 9 && key.compare(4, 5, u"DOT4#") == 0;
  HANDLE h = InsertHandle(std::make_shared<DeviceObject>(fd, access, std::move(key), dot4));
  SetLastError(ERROR_SUCCESS);
  return h;
}

void SetSbp2Device(std::u16string_view name, const Sbp2Device& device) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) return;
  std::lock_guard<std::mutex> guard(g_sbp2Lock);
  g_sbp2[DeviceEndpointName(*machine, name)] = device;
}

void SetDot4Faults(std::u16string_view name, const Dot4Faults& faults) {
  std::lock_guard<std::mutex> guard(g_faultLock);
  g_faults[UpperName(name)] = faults;
}

Dot4Faults Dot4FaultsLeft(std::u16string_view name) {
  std::lock_guard<std::mutex> guard(g_faultLock);
  auto it = g_faults.find(UpperName(name));
  return it == g_faults.end() ? Dot4Faults{} : it->second;
}

void SetInterruptPipe(std::u16string_view name, DWORD packetSize) {
  std::lock_guard<std::mutex> guard(g_interruptLock);
  g_interruptPipes[UpperName(name)].packetSize = packetSize;
}

void QueueInterruptPacket(std::u16string_view name, const std::vector<BYTE>& packet) {
  std::lock_guard<std::mutex> guard(g_interruptLock);
  InterruptPipe& pipe = g_interruptPipes[UpperName(name)];
  if (!pipe.waits.empty()) {
    InterruptWait wait = pipe.waits.front();
    pipe.waits.pop_front();
    CompleteInterruptWait(wait, &packet, 0);
    return;
  }
  pipe.packets.push_back(packet);
}

int InterruptWaits(std::u16string_view name) {
  std::lock_guard<std::mutex> guard(g_interruptLock);
  auto it = g_interruptPipes.find(UpperName(name));
  return it == g_interruptPipes.end() ? 0 : int(it->second.waits.size());
}

void RemoveInterruptPipe(std::u16string_view name) {
  std::lock_guard<std::mutex> guard(g_interruptLock);
  auto it = g_interruptPipes.find(UpperName(name));
  if (it == g_interruptPipes.end()) return;
  for (const InterruptWait& w : it->second.waits) CompleteInterruptWait(w, nullptr, ERROR_OPERATION_ABORTED);
  g_interruptPipes.erase(it);
}

bool IsDeviceHandle(HANDLE handle) { return LookupHandleAs<DeviceObject>(handle) != nullptr; }

BOOL FlushDevice(HANDLE handle) {
  auto device = LookupHandleAs<DeviceObject>(handle);
  if (!device) return FailBool(ERROR_INVALID_HANDLE);
  if (!device->CanWrite()) return FailBool(ERROR_ACCESS_DENIED);
  // A write without OVERLAPPED has handed every byte to the device when it returns; what is left
  // to wait for are the overlapped writes still running.
  device->WaitWrites();
  return TRUE;
}

BOOL TransferDevice(HANDLE handle, bool write, BYTE* buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) {
  if (done) *done = 0;
  auto device = LookupHandleAs<DeviceObject>(handle);
  if (!device) return FailBool(ERROR_INVALID_HANDLE);
  if (write ? !device->CanWrite() : !device->CanRead()) return FailBool(ERROR_ACCESS_DENIED);
  if (count && !buffer) return FailBool(ERROR_NOACCESS);
  DWORD n = 0;
  int r = device->Start(write, buffer, count, overlapped, n);
  if (r == ERROR_IO_PENDING) return FailBool(ERROR_IO_PENDING);
  if (overlapped) {
    overlapped->Internal = r ? Win32FromErrno(r) : 0;
    overlapped->InternalHigh = n;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }
  if (done) *done = n;
  if (r) return FailBool(Win32FromErrno(r));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform::devices

PLATFORM_API BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                  LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                  LPOVERLAPPED lpOverlapped) try {
  if (lpBytesReturned) *lpBytesReturned = 0;
  if (!LookupHandleAs<FdChannel>(hDevice)) return FailBool(ERROR_INVALID_HANDLE);
  auto device = LookupHandleAs<DeviceObject>(hDevice);
  if (device && device->dot4)
    return Dot4Request(*device, dwIoControlCode, static_cast<const BYTE*>(lpInBuffer), nInBufferSize,
                       static_cast<BYTE*>(lpOutBuffer), nOutBufferSize, lpBytesReturned, lpOverlapped);
  if (device && device->sbp2)
    return Sbp2Request(*device, dwIoControlCode, static_cast<const BYTE*>(lpInBuffer), nInBufferSize,
                       static_cast<BYTE*>(lpOutBuffer), nOutBufferSize, lpBytesReturned, lpOverlapped);
  BOOL result = FALSE;
  if (device && InterruptRequest(device.get(), device->key, dwIoControlCode, static_cast<BYTE*>(lpOutBuffer),
                                 nOutBufferSize, lpBytesReturned, lpOverlapped, &result))
    return result;
  return FailBool(ERROR_INVALID_FUNCTION);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                      BOOL bWait) {
  if (!lpOverlapped || !lpNumberOfBytesTransferred) return FailBool(ERROR_INVALID_PARAMETER);
  BOOL interruptResult = FALSE;
  if (InterruptResult(lpOverlapped, lpNumberOfBytesTransferred, bWait != FALSE, &interruptResult))
    return interruptResult;
  auto channel = LookupHandleAs<FdChannel>(hFile);
  if (!channel) {
    // Transfers on file handles complete at once.
    if (!LookupHandle(hFile)) return FailBool(ERROR_INVALID_HANDLE);
    *lpNumberOfBytesTransferred = DWORD(lpOverlapped->InternalHigh);
    return lpOverlapped->Internal ? FailBool(DWORD(lpOverlapped->Internal)) : TRUE;
  }
  DWORD done = 0;
  int error = 0;
  if (channel->Result(lpOverlapped, done, bWait != FALSE, error) == ERROR_IO_INCOMPLETE)
    return FailBool(ERROR_IO_INCOMPLETE);
  *lpNumberOfBytesTransferred = done;
  if (error) return FailBool(Win32FromErrno(error));
  return TRUE;
}

PLATFORM_API BOOL CancelIo(HANDLE hFile) {
  auto channel = LookupHandleAs<FdChannel>(hFile);
  if (!channel) return LookupHandle(hFile) ? TRUE : FailBool(ERROR_INVALID_HANDLE);
  CancelInterruptWaits(channel.get());
  channel->Cancel();
  return TRUE;
}
