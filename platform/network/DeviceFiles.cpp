// Device files: CreateFile of a device path reaches the simulated device that registered it on the
// machine; reads, writes, overlapped results and cancelling on device and socket handles.
#include <cerrno>
#include <cstdio>

#include "FdChannel.h"
#include "HostNet.h"
#include "platform/Devices.h"
#include "platform/Threads.h"
#include "platform/internal/Devices.h"

using namespace platform;
using namespace platform::network;

namespace {

class DeviceObject : public FdChannel {
 public:
  DeviceObject(int fd, DWORD access) : FdChannel(fd), m_access(access) {}
  const char* TypeName() const override { return "Device"; }
  bool CanRead() const { return m_access & (GENERIC_READ | FILE_READ_DATA); }
  bool CanWrite() const { return m_access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA); }

 private:
  DWORD m_access;
};

BOOL FailBool(DWORD error) {
  SetLastError(error);
  return FALSE;
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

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
  int fd = host::ConnectLocal(endpoint.data(), unsigned(endpoint.size()));
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = InsertHandle(std::make_shared<DeviceObject>(fd, access));
  SetLastError(ERROR_SUCCESS);
  return h;
}

bool IsDeviceHandle(HANDLE handle) { return LookupHandleAs<DeviceObject>(handle) != nullptr; }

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

PLATFORM_API BOOL DeviceIoControl(HANDLE hDevice, DWORD /*dwIoControlCode*/, LPVOID /*lpInBuffer*/,
                                  DWORD /*nInBufferSize*/, LPVOID /*lpOutBuffer*/, DWORD /*nOutBufferSize*/,
                                  LPDWORD lpBytesReturned, LPOVERLAPPED /*lpOverlapped*/) {
  if (lpBytesReturned) *lpBytesReturned = 0;
  if (!LookupHandleAs<FdChannel>(hDevice)) return FailBool(ERROR_INVALID_HANDLE);
  return FailBool(ERROR_INVALID_FUNCTION);
}

PLATFORM_API BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                      BOOL bWait) {
  if (!lpOverlapped || !lpNumberOfBytesTransferred) return FailBool(ERROR_INVALID_PARAMETER);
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
  channel->Cancel();
  return TRUE;
}
