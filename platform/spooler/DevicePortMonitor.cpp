// The port monitor of device ports: job data to a loopback TCP port or a device file, and the
// device's IEEE 1284 device ID read from its second channel.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "Monitors.h"
#include "SpoolerStore.h"
#include "platform/Boundary.h"
#include "platform/Devices.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Winsock.h"

using platform::FailBool;

namespace platform::spooler {

const char16_t kDevicePortMonitor[] = u"Device Port Monitor";

namespace {

constexpr DWORD kPortSignature = 0x50444D50;  // "PMDP"
constexpr DWORD kDefaultTimeoutMs = 10000;

// Where a port's data and device ID go, from HKLM ...\Monitors\Device Port Monitor\Ports\<name>.
struct PortConfig {
  DWORD portNumber = 0, idPortNumber = 0;  // loopback TCP
  std::u16string devicePath, idDevicePath;  // device files
  DWORD timeoutMs = kDefaultTimeoutMs;      // reads and the end of a document
};

std::u16string PortKey(std::u16string_view name) {
  return std::u16string(kMonitorsKey) + u"\\" + kDevicePortMonitor + u"\\Ports\\" + std::u16string(name);
}

bool LoadConfig(std::u16string_view name, PortConfig* c) {
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos || !StoreKeyExists(PortKey(name))) return false;
  std::u16string key = PortKey(name);
  c->portNumber = StoreDword(key, u"PortNumber");
  c->idPortNumber = StoreDword(key, u"IdPortNumber");
  c->devicePath = StoreString(key, u"DevicePath");
  c->idDevicePath = StoreString(key, u"IdDevicePath");
  c->timeoutMs = StoreDword(key, u"TimeoutMs", kDefaultTimeoutMs);
  return c->portNumber || !c->devicePath.empty();
}

// One open port of this monitor.
struct DevicePort {
  DWORD signature = kPortSignature;
  std::u16string name;
  PortConfig config;
  SOCKET socket = INVALID_SOCKET;
  HANDLE device = INVALID_HANDLE_VALUE;
};

DevicePort* PortOf(HANDLE h) {
  auto* p = static_cast<DevicePort*>(h);
  if (!p || p->signature != kPortSignature) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

// A Windows Sockets error as the port's last error (connection refused reads as "not ready").
BOOL FailSocket() {
  int e = WSAGetLastError();
  return FailBool(e == WSAECONNREFUSED ? ERROR_NOT_READY : static_cast<DWORD>(e));
}

SOCKET Connect(DWORD port, DWORD timeoutMs) {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(0x0202, &data) == 0;
  }();
  if (!started || port == 0 || port > 65535) {
    WSASetLastError(WSAEINVAL);
    return INVALID_SOCKET;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return s;
  DWORD t = timeoutMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(0x7F000001);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    int e = WSAGetLastError();
    closesocket(s);
    WSASetLastError(e);
    return INVALID_SOCKET;
  }
  return s;
}

// Reads from a device file within the time-out: the bytes that came (0 when the device closed),
// or FALSE with ERROR_TIMEOUT.
BOOL ReadDevice(HANDLE device, BYTE* buffer, DWORD size, DWORD timeoutMs, DWORD* got) {
  *got = 0;
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!o.hEvent) return FALSE;
  BOOL ok = ReadFile(device, buffer, size, got, &o);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(o.hEvent, timeoutMs) != WAIT_OBJECT_0) {
      CancelIo(device);
      GetOverlappedResult(device, &o, got, TRUE);
      CloseHandle(o.hEvent);
      *got = 0;
      return FailBool(ERROR_TIMEOUT);
    }
    ok = GetOverlappedResult(device, &o, got, TRUE);
  }
  DWORD error = GetLastError();
  CloseHandle(o.hEvent);
  SetLastError(error);
  return ok;
}

// The most a device-ID channel is read: the longest ID its two-byte length can announce, and the
// length itself.
constexpr DWORD kMaxDeviceIdBytes = 65535 + 2;

// Milliseconds left until `deadline` (0 once it passed).
DWORD Remaining(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// The device ID as the device sends it on its ID channel, up to `size` bytes (the head of a longer
// one); the channel is closed by the device after the ID. The whole read is bounded: a device that
// has not closed the channel within the port's time-out fails it with ERROR_TIMEOUT, and reading
// stops after kMaxDeviceIdBytes (the head is returned), so a device whose ID never ends cannot
// hold the caller.
BOOL ReadDeviceIdChannel(const PortConfig& c, BYTE* out, DWORD size, DWORD* got) {
  *got = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.timeoutMs);
  DWORD total = 0;
  // Where the next bytes go: the caller's buffer until it is full, then a sink.
  BYTE sink[512];
  auto room = [&](BYTE** at) -> DWORD {
    DWORD left = kMaxDeviceIdBytes - total;
    if (*got < size) {
      *at = out + *got;
      return std::min<DWORD>({size - *got, left, 65536});
    }
    *at = sink;
    return std::min<DWORD>(left, DWORD(sizeof sink));
  };
  auto take = [&](BYTE* at, DWORD n) {
    total += n;
    if (at != sink) *got += n;
  };
  if (c.idPortNumber) {
    SOCKET s = Connect(c.idPortNumber, c.timeoutMs);
    if (s == INVALID_SOCKET) return FailSocket();
    while (total < kMaxDeviceIdBytes) {
      DWORD left = Remaining(deadline);
      if (left == 0) {
        closesocket(s);
        *got = 0;
        return FailBool(ERROR_TIMEOUT);
      }
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&left), sizeof left);
      BYTE* at = nullptr;
      DWORD want = room(&at);
      int n = recv(s, reinterpret_cast<char*>(at), static_cast<int>(want), 0);
      if (n < 0) {
        int e = WSAGetLastError();
        closesocket(s);
        *got = 0;
        if (Remaining(deadline) == 0) return FailBool(ERROR_TIMEOUT);
        WSASetLastError(e);
        return FailSocket();
      }
      if (n == 0) break;
      take(at, static_cast<DWORD>(n));
    }
    closesocket(s);
    return TRUE;
  }
  if (!c.idDevicePath.empty()) {
    HANDLE d = CreateFileW(c.idDevicePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                           nullptr);
    if (d == INVALID_HANDLE_VALUE) return FailBool(ERROR_NOT_READY);
    while (total < kMaxDeviceIdBytes) {
      DWORD left = Remaining(deadline);
      BYTE* at = nullptr;
      DWORD want = room(&at);
      DWORD n = 0;
      if (left == 0 || !ReadDevice(d, at, want, left, &n)) {
        DWORD e = left == 0 ? DWORD(ERROR_TIMEOUT) : GetLastError();
        CloseHandle(d);
        *got = 0;
        return FailBool(e);
      }
      if (n == 0) break;
      take(at, n);
    }
    CloseHandle(d);
    return TRUE;
  }
  return FailBool(ERROR_NOT_SUPPORTED);
}

void CloseChannel(DevicePort* p) {
  if (p->socket != INVALID_SOCKET) closesocket(p->socket);
  if (p->device != INVALID_HANDLE_VALUE) CloseHandle(p->device);
  p->socket = INVALID_SOCKET;
  p->device = INVALID_HANDLE_VALUE;
}

BOOL PmOpenPort(HANDLE /*hMonitor*/, LPWSTR pName, PHANDLE pHandle) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pName || !pHandle) return FailBool(ERROR_INVALID_PARAMETER);
    auto port = std::make_unique<DevicePort>();
    port->name = pName;
    if (!LoadConfig(port->name, &port->config)) return FailBool(ERROR_UNKNOWN_PORT);
    *pHandle = port.release();
    return TRUE;
  });
}

BOOL PmStartDocPort(HANDLE hPort, LPWSTR /*pPrinterName*/, DWORD /*JobId*/, DWORD Level, LPBYTE /*pDocInfo*/) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    DevicePort* p = PortOf(hPort);
    if (!p) return FALSE;
    if (Level != 1 && Level != 2) return FailBool(ERROR_INVALID_LEVEL);
    if (p->socket != INVALID_SOCKET || p->device != INVALID_HANDLE_VALUE) return FailBool(ERROR_BUSY);
    if (p->config.portNumber) {
      p->socket = Connect(p->config.portNumber, p->config.timeoutMs);
      return p->socket != INVALID_SOCKET ? TRUE : FailSocket();
    }
    p->device = CreateFileW(p->config.devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
    return p->device != INVALID_HANDLE_VALUE ? TRUE : FailBool(ERROR_NOT_READY);
  });
}

BOOL PmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    DevicePort* p = PortOf(hPort);
    if (!p) return FALSE;
    if (!pcbWritten || (!pBuffer && cbBuf)) return FailBool(ERROR_INVALID_PARAMETER);
    *pcbWritten = 0;
    if (p->socket != INVALID_SOCKET) {
      while (*pcbWritten < cbBuf) {
        int chunk = static_cast<int>(std::min<DWORD>(cbBuf - *pcbWritten, 1u << 20));
        int n = send(p->socket, reinterpret_cast<const char*>(pBuffer) + *pcbWritten, chunk, 0);
        if (n <= 0) return FailSocket();
        *pcbWritten += static_cast<DWORD>(n);
      }
      return TRUE;
    }
    if (p->device != INVALID_HANDLE_VALUE) {
      OVERLAPPED o{};
      o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (!o.hEvent) return FALSE;
      BOOL ok = WriteFile(p->device, pBuffer, cbBuf, pcbWritten, &o);
      if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(p->device, &o, pcbWritten, TRUE);
      DWORD error = GetLastError();
      CloseHandle(o.hEvent);
      return ok ? TRUE : FailBool(error);
    }
    return FailBool(ERROR_SPL_NO_STARTDOC);
  });
}

BOOL PmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    DevicePort* p = PortOf(hPort);
    if (!p) return FALSE;
    if (!pcbRead || (!pBuffer && cbBuffer)) return FailBool(ERROR_INVALID_PARAMETER);
    *pcbRead = 0;
    if (p->socket != INVALID_SOCKET) {
      int n = recv(p->socket, reinterpret_cast<char*>(pBuffer), static_cast<int>(std::min<DWORD>(cbBuffer, 1u << 20)), 0);
      if (n < 0) return FailSocket();
      *pcbRead = static_cast<DWORD>(n);
      return TRUE;
    }
    if (p->device != INVALID_HANDLE_VALUE) return ReadDevice(p->device, pBuffer, cbBuffer, p->config.timeoutMs, pcbRead);
    return FailBool(ERROR_SPL_NO_STARTDOC);
  });
}

// Ends the document: on TCP the sending side is shut and the device's close awaited (within the
// port's time-out), so that the job counts as delivered only when the device took all of it.
BOOL PmEndDocPort(HANDLE hPort) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    DevicePort* p = PortOf(hPort);
    if (!p) return FALSE;
    BOOL result = TRUE;
    if (p->socket != INVALID_SOCKET) {
      shutdown(p->socket, SD_SEND);
      char sink[512];
      for (;;) {
        int n = recv(p->socket, sink, sizeof sink, 0);
        if (n == 0) break;
        if (n < 0) {
          result = FailSocket();
          break;
        }
      }
    }
    DWORD error = GetLastError();
    CloseChannel(p);
    SetLastError(error);
    return result;
  });
}

BOOL PmClosePort(HANDLE hPort) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    DevicePort* p = PortOf(hPort);
    if (!p) return FALSE;
    CloseChannel(p);
    p->signature = 0;
    delete p;
    return TRUE;
  });
}

// Answers the device-ID request (IOCTL_PAR_QUERY_DEVICE_ID) with the ID as the device sent it;
// value names are not answered by this monitor.
BOOL PmGetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR /*lpInBuffer*/,
                              DWORD /*cbInBuffer*/, LPWSTR lpOutBuffer, DWORD cbOutBuffer, LPDWORD lpcbReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    DevicePort* p = PortOf(hPort);
    if (!p) return FALSE;
    if (!lpcbReturned || (!lpOutBuffer && cbOutBuffer)) return FailBool(ERROR_INVALID_PARAMETER);
    *lpcbReturned = 0;
    if ((pValueName && *pValueName) || ControlID != IOCTL_PAR_QUERY_DEVICE_ID) return FailBool(ERROR_INVALID_PARAMETER);
    return ReadDeviceIdChannel(p->config, reinterpret_cast<BYTE*>(lpOutBuffer), cbOutBuffer, lpcbReturned);
  });
}

VOID PmShutdown(HANDLE /*hMonitor*/) {}

}  // namespace

LPMONITOR2 DevicePortMonitorTable() {
  static MONITOR2 table = [] {
    MONITOR2 t{};
    t.cbSize = sizeof(MONITOR2);
    t.pfnOpenPort = PmOpenPort;
    t.pfnStartDocPort = PmStartDocPort;
    t.pfnWritePort = PmWritePort;
    t.pfnReadPort = PmReadPort;
    t.pfnEndDocPort = PmEndDocPort;
    t.pfnClosePort = PmClosePort;
    t.pfnGetPrinterDataFromPort = PmGetPrinterDataFromPort;
    t.pfnShutdown = PmShutdown;
    return t;
  }();
  return &table;
}

HANDLE DevicePortMonitorHandle() {
  static int tag = 0;
  return &tag;
}

bool IsDevicePort(std::u16string_view portName) {
  PortConfig c;
  return LoadConfig(portName, &c);
}

}  // namespace platform::spooler
