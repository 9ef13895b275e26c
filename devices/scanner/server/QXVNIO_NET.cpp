// The network transport over Windows Sockets.
#include "QXVNIO_NET.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Devices.h"
#include "platform/Registry.h"

namespace {

// Copies at most size - 1 bytes of the value and always writes the terminating zero, so a
// 300-character name put into the 260-byte szName keeps its first 259 characters. A size of 0 is
// not handled.
void CopyField(char* to, size_t size, const std::string& value) {
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(to, value.data(), n);
  to[n] = 0;
}

bool IsDigits(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigits(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Splits the text at each backslash and reads every piece that holds a colon as key:value. Fields
// may come in any order, key case does not matter, a repeated key keeps its last value, and
// unknown keys are skipped. id is zeroed first, so a field that is absent stays empty or 0.
HRESULT ParseNetDeviceName(const char* pszText, NET_DEVICE_ID* id) {
  if (!pszText || !id || !*pszText) return E_FAIL;
  std::memset(id, 0, sizeof *id);
  std::string text(pszText);
  size_t start = 0;
  // The condition is <= and not <, so that the field after the last backslash is still read. After
  // that field, start becomes size + 1 and the loop ends. Text that ends in a backslash gives one
  // empty field, which has no colon and is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    std::string field = text.substr(start, end - start);
    start = end + 1;
    size_t colon = field.find(':');
    // Pieces without a colon, such as empty ones between two backslashes, are skipped. Only the
    // first colon splits a piece, so a value may itself contain colons.
    if (colon == std::string::npos) continue;
    std::string key = field.substr(0, colon), value = field.substr(colon + 1);
    if (lstrcmpiA(key.c_str(), "name") == 0)
      CopyField(id->szName, sizeof id->szName, value);
    else if (lstrcmpiA(key.c_str(), "port") == 0)
      id->wPort = static_cast<unsigned short>(std::atoi(value.c_str()));
    else if (lstrcmpiA(key.c_str(), "macaddr") == 0)
      CopyField(id->szMacAddr, sizeof id->szMacAddr, value);
    else if (lstrcmpiA(key.c_str(), "guid") == 0)
      CopyField(id->szGuid, sizeof id->szGuid, value);
  }
  // Returns success whenever the text is non-empty, even if none of the fields were recognised.
  // Callers check szName themselves.
  return 0;
}

// Maps a port index to a TCP port, starting from a base of 9290 that an optional registry DWORD
// can replace. For example, index 2 gives 9291, and with a stored base of 5000 it gives 5001.
// Indexes above 3 give 0, which ConnectNetlanceSocket treats as invalid.
unsigned short NetScanPort(unsigned short portIndex) {
  DWORD base = 9290;
  HKEY key = nullptr;
  // The registry is read again on each call. If the key or value is missing or fails to read, the
  // default base is used.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Lumivex\\Ardel", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD value = 0, size = sizeof value, type = 0;
    // Only a REG_DWORD between 1 and 65533 is accepted, so base + 2 still fits in an unsigned
    // short.
    if (RegQueryValueExA(key, "ScanPortBase", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && value > 0 && value < 65534)
      base = value;
    RegCloseKey(key);
  }
  switch (portIndex) {
    case 0:
    // Index 0, which is what a missing or non-numeric port field parses to, shares the port of
    // index 1.
    case 1: return static_cast<unsigned short>(base);
    case 2: return static_cast<unsigned short>(base + 1);
    case 3: return static_cast<unsigned short>(base + 2);
    default: return 0;
  }
}

QXVNIO_NET::QXVNIO_NET() {
  WSADATA data;
  // Asks for Windows Sockets 2.2. When startup fails, m_bWinSockStarted stays FALSE, so the
  // destructor does not call WSACleanup without a matching startup.
  int error = WSAStartup(0x0202, &data);
  if (error != 0) {
    m_pTraceLog->Trace(0x80000000, "WinSock Startup failed - err %d", error);
    return;
  }
  m_pTraceLog->Trace(8, "WinSock version %d.%d, %s, %s", data.wVersion & 0xFF, data.wVersion >> 8, data.szDescription,
                     data.szSystemStatus);
  // The DLL can agree to a lower version than the one asked for. Anything other than exactly 2.2
  // is undone with its own WSACleanup and leaves the transport unstarted.
  if (data.wVersion != 0x0202) {
    m_pTraceLog->Trace(0x80000000, "WinSock Startup failed - Incorrect WinSock version");
    WSACleanup();
    return;
  }
  std::memset(&m_DeviceId, 0, sizeof m_DeviceId);
  m_bWinSockStarted = TRUE;
}

QXVNIO_NET::~QXVNIO_NET() {
  m_pTraceLog->Trace(2, "QXVNIO_NET Destructor entry");
  if (m_Socket != INVALID_SOCKET) closesocket(m_Socket);
  m_Socket = INVALID_SOCKET;
  m_DeviceDefaultDataHandle = nullptr;  // the socket was the connection's handle
  if (m_bWinSockStarted) WSACleanup();
  m_pTraceLog->Trace(2, "QXVNIO_NET Destructor exit");
}

// Only records the device name; no socket is created here. Once a name is held, later calls return
// 0 without parsing the new text. CloseIO frees the name so a new one can be opened.
HRESULT QXVNIO_NET::OpenIO(const char* pszDevName) {
  if (m_pszDevName) return 0;
  if (!pszDevName) {
    m_pTraceLog->Trace(0x80000000, "OpenIO: Invalid DeviceName");
    return E_INVALIDARG;
  }
  if (ParseNetDeviceName(pszDevName, &m_DeviceId) != 0) {
    m_pTraceLog->Trace(0x80000000, "OpenIO: Invalid Network ID");
    return E_FAIL;
  }
  // When the text has no name field, m_pszDevName stays null. OpenIO still succeeds, and
  // MakeSocketConnection later fails with E_FAIL.
  if (m_DeviceId.szName[0]) {
    m_pszDevName = strdup(m_DeviceId.szName);
    if (!m_pszDevName) {
      m_pTraceLog->Trace(0x80000000, "OpenIO: Memory Error1");
      return E_FAIL;
    }
  }
  return 0;
}

// Creates an IPv4 TCP socket and puts it in non-blocking mode. On failure it returns the positive
// Windows Sockets error code as the result, not an E_ code.
HRESULT QXVNIO_NET::CreateNetlanceSocket(SOCKET* pSocket, int family) {
  if (family != AF_INET) return E_INVALIDARG;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  u_long on = 1;
  // Non-blocking mode lets connect return WSAEWOULDBLOCK, so ConnectNetlanceSocket can bound the
  // wait with select. If the switch fails, the new socket is closed so it does not leak.
  if (ioctlsocket(s, long(FIONBIO), &on) != 0) {
    int error = WSAGetLastError();
    closesocket(s);
    return error;
  }
  *pSocket = s;
  return 0;
}

// Builds an IPv4 address from the device name. Four-part dotted numbers are converted directly;
// text made only of hex digits, dots and colons with at least one colon is refused as an
// unsupported address; anything else goes through name resolution. The port is set even when the
// address fails, and the result is returned.
HRESULT QXVNIO_NET::MakeSocketAddress(int family, unsigned short port, sockaddr_in* address) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = short(family);
  const char* host = m_pszDevName ? m_pszDevName : "";
  size_t dots = 0, colons = 0;
  // An empty name starts with both flags false, so it falls through to host-name resolution.
  bool digitsAndDots = *host != 0, hexAndColons = *host != 0;
  for (const char* p = host; *p; ++p) {
    if (*p == '.') ++dots;
    if (*p == ':') ++colons;
    if (!IsDigits(*p) && *p != '.') digitsAndDots = false;
    if (!IsHex(*p) && *p != '.' && *p != ':') hexAndColons = false;
  }
  HRESULT hr = 0;
  // Exactly three dots are required. "10.1.2" is not converted here but resolved as a host name,
  // and "10.1.2.3.4" is too.
  if (digitsAndDots && dots == 3) {
    if (std::strcmp(host, "255.255.255.255") == 0) {
      address->sin_addr.s_addr = htonl(INADDR_BROADCAST);
    } else if (std::strcmp(host, "0.0.0.0") == 0) {
      address->sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (std::strcmp(host, "127.0.0.1") == 0) {
      address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
      unsigned long a = inet_addr(host);
      if (a == INADDR_NONE) {
        m_pTraceLog->Trace(0x80000000, "MakeSocketAddress: unsupported address type");
        hr = E_INVALIDARG;
      } else {
        address->sin_addr.s_addr = uint32_t(a);
      }
    }
  } else if (hexAndColons && colons > 0) {
    m_pTraceLog->Trace(0x80000000, "MakeSocketAddress: unsupported address type");
    hr = E_INVALIDARG;
  } else {
    // Names such as "beef" are all hex digits but contain no colon, so they still reach
    // resolution. Only the first address in the list is used.
    hostent* entry = gethostbyname(host);
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) {
      m_pTraceLog->Trace(0x80000000, "MakeSocketAddress: Unable to resolve host name %s: %d", host, WSAGetLastError());
      hr = E_INVALIDARG;
    } else {
      // Copies 4 bytes because the address family here is AF_INET.
      std::memcpy(&address->sin_addr.s_addr, entry->h_addr_list[0], 4);
    }
  }
  address->sin_port = htons(port);
  m_pTraceLog->Trace(2, "MakeSocketAddress exit: result %d", hr);
  return hr;
}

// Connects the existing non-blocking socket to the port for portIndex. The wait is bounded at 30
// seconds, and then the abortive close and the send and receive time-outs are set. It needs a
// socket from MakeSocketConnection, and it sets m_lConnectionState to 1 while connecting and 2
// once connected.
HRESULT QXVNIO_NET::ConnectNetlanceSocket(int family, unsigned short portIndex) {
  if (family != AF_INET) return E_INVALIDARG;
  unsigned short port = NetScanPort(portIndex);
  if (!port) return E_INVALIDARG;
  sockaddr_in address;
  HRESULT hr = MakeSocketAddress(family, port, &address);
  if (hr != 0) return hr;
  m_lConnectionState = 1;
  if (connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return error;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_SET(m_Socket, &writable);
    FD_ZERO(&failed);
    FD_SET(m_Socket, &failed);
    timeval limit{30, 0};
    // The first argument of select is ignored by Windows Sockets. A refused connection shows up in
    // the failed set, and success shows up as writable.
    int ready = select(0, nullptr, &writable, &failed, &limit);
    int pending = 0, size = sizeof pending;
    // Being writable is not enough on its own; SO_ERROR must also be 0. When the 30 seconds pass
    // with no event, select returns 0 and no error is pending.
    if (ready <= 0 || !FD_ISSET(m_Socket, &writable) ||
        getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &size) != 0 || pending != 0) {
      int now = pending ? pending : WSAGetLastError();
      m_pTraceLog->Trace(0x80000000, "ConnectNetlanceSocket: Unable to connect socket: %d", now);
      // Returns the pending socket error, else the last Windows Sockets error. If neither is set,
      // as when select simply timed out, it returns WSAETIMEDOUT, so a failed connect never
      // returns 0.
      return now ? now : WSAETIMEDOUT;
    }
  }
  // State 2 is set before the socket options. A failure in setsockopt then returns an error while
  // the state still reads connected.
  m_lConnectionState = 2;
  m_pTraceLog->Trace(0x40, "ConnectNetlanceSocket: Connected socket: %d", int(m_Socket));
  // l_onoff = 1 with l_linger = 0 makes closesocket reset the connection at once. This is why
  // DisConnectFromIO shuts down the sending side first.
  linger l{1, 0};
  if (setsockopt(m_Socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&l), sizeof l) != 0)
    return WSAGetLastError();
  // SO_RCVTIMEO and SO_SNDTIMEO apply to blocking calls. ReadData and WriteData use overlapped I/O
  // and wait with their own m_ulReadTimeout and m_ulWriteTimeout.
  if (setsockopt(m_Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&m_ulReadTimeout), sizeof(DWORD)) != 0)
    return WSAGetLastError();
  if (setsockopt(m_Socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&m_ulWriteTimeout), sizeof(DWORD)) != 0)
    return WSAGetLastError();
  return 0;
}

// Resets to state -1. The next MakeSocketConnection then creates a fresh socket, because a failed
// or closed socket is never reused.
HRESULT QXVNIO_NET::CloseNetlanceSocket() {
  if (m_Socket != INVALID_SOCKET) closesocket(m_Socket);
  m_Socket = INVALID_SOCKET;
  m_DeviceDefaultDataHandle = nullptr;
  m_lConnectionState = -1;
  return 0;
}

// Walks the connection states: -1 means no socket, 0 means socket created, 1 means connecting and
// 2 means connected. Each call creates a socket when there is none, connects it, then reads the
// device's two-character status. "00" gives 0, "01" gives E_ACCESSDENIED (which ConnectToIO
// retries), "02" gives E_FAIL, and anything else gives E_UNEXPECTED. Every failure closes the
// socket and returns to -1.
HRESULT QXVNIO_NET::MakeSocketConnection() {
  if (m_lConnectionState == -1) {
    if (!m_pszDevName) {
      m_pTraceLog->Trace(0x80000000, "MakeSocketConnection: Invalid Device ID");
      return E_FAIL;
    }
    SOCKET s = INVALID_SOCKET;
    HRESULT hr = CreateNetlanceSocket(&s, AF_INET);
    if (hr != 0) return hr;
    // A socket value of 0 is refused as well as INVALID_SOCKET.
    if (s == 0) return E_FAIL;
    m_Socket = s;
    m_DeviceDefaultDataHandle = reinterpret_cast<HANDLE>(s);
    m_lConnectionState = 0;
  }
  if (m_lConnectionState == 2) return 0;
  // wPort holds the parsed port index, and NetScanPort turns it into a TCP port.
  HRESULT hr = ConnectNetlanceSocket(AF_INET, m_DeviceId.wPort);
  if (hr != 0) {
    m_pTraceLog->Trace(0x80000000, "MakeSocketConnection: Connect failed - hr %d", hr);
    CloseNetlanceSocket();
    return hr;
  }
  // The buffer is zeroed and holds more than the two bytes read, so strcmp always finds a
  // terminator even after a short read. A read of one byte, such as "0", is left with the 0 and
  // counts as E_UNEXPECTED.
  char status[5] = {};
  DWORD count = 2;
  // The state is already 2 here, so ReadData does not call ConnectToIO again. The result of
  // ReadData is not checked; only the bytes received decide the status.
  ReadData(reinterpret_cast<BYTE*>(status), &count, nullptr);
  if (std::strcmp(status, "00") == 0)
    hr = 0;
  else if (std::strcmp(status, "01") == 0)
    hr = E_ACCESSDENIED;
  else if (std::strcmp(status, "02") == 0)
    hr = E_FAIL;
  else
    hr = E_UNEXPECTED;
  if (hr != 0) {
    m_pTraceLog->Trace(0x80000000, "MakeSocketConnection: Connect failed - Status %hs", status);
    CloseNetlanceSocket();
  } else {
    m_pTraceLog->Trace(0x40, "MakeSocketConnection: Connected - read %d bytes, Status %hs", count, status);
  }
  return hr;
}

HRESULT QXVNIO_NET::ConnectToIO() {
  HRESULT hr = 0;
  // Up to five attempts, and only E_ACCESSDENIED (device status "01") causes another one. Any
  // other result, success included, ends the loop at once.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    hr = MakeSocketConnection();
    if (hr != E_ACCESSDENIED) break;
    m_pTraceLog->Trace(0x80000000, "ConnectToIO: Retrying %d", attempt);
  }
  return hr;
}

// Reads exactly *pdwBytes bytes unless an error, a time-out with nothing received, or a close by
// the device stops it. *pdwBytes always ends as the number of bytes received. A missing count
// reads nothing, and the caller's OVERLAPPED is ignored.
HRESULT QXVNIO_NET::ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* /*pOverlapped*/) {
  DWORD wanted = pdwBytes ? *pdwBytes : 0;
  if (pdwBytes) *pdwBytes = 0;
  // An unconnected transport tries ConnectToIO first. Its result is not used; only the state that
  // follows decides between going on and E_FAIL.
  if (m_lConnectionState != 2) {
    ConnectToIO();
    if (m_lConnectionState != 2) {
      m_pTraceLog->Trace(0x80000000, "ReadData: Socket not connected");
      return E_FAIL;
    }
  }
  WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) return WSAGetLastError();
  HRESULT hr = 0;
  DWORD total = 0;
  // Each pass posts one overlapped receive for the rest of the buffer. For example, asking for 8
  // bytes and getting 3 means the next pass asks for 5 at pBuffer + 3.
  while (total < wanted && hr == 0) {
    WSAOVERLAPPED ov{};
    ov.hEvent = event;
    WSABUF buffer{wanted - total, reinterpret_cast<char*>(pBuffer + total)};
    DWORD got = 0, flags = 0;
    if (WSARecv(m_Socket, &buffer, 1, &got, &flags, &ov, nullptr) != 0) {
      int error = WSAGetLastError();
      if (error != WSA_IO_PENDING) {
        hr = error;
        break;
      }
      // Each pass waits at most m_ulReadTimeout milliseconds, so a slow trickle of bytes can make
      // the whole read take several time-outs.
      DWORD wait = WSAWaitForMultipleEvents(1, &event, FALSE, m_ulReadTimeout, FALSE);
      if (wait == WSA_WAIT_TIMEOUT) {
        // The receive still runs into the buffer: cancel it before the caller reuses the buffer.
        CancelIo(reinterpret_cast<HANDLE>(m_Socket));
        // Waiting with TRUE after the cancel makes sure the receive has finished before the buffer
        // is given back. got is the number of bytes it placed before it stopped.
        WSAGetOverlappedResult(m_Socket, &ov, &got, TRUE, &flags);
        total += got;
        // A time-out that still brought bytes keeps hr at 0 and the loop goes on for the rest.
        // Only a time-out with no bytes at all ends the read with IO_STATUS_TIMEOUT.
        if (!got) {
          m_pTraceLog->Trace(0x40, "ReadData: Timed Out - Asked %d, Read %d, Timedout %d", wanted, total,
                             m_ulReadTimeout);
          hr = IO_STATUS_TIMEOUT;
        }
        WSAResetEvent(event);
        continue;
      }
      // WSA_WAIT_FAILED or any other wait result ends the read with the last socket error.
      if (wait != WSA_WAIT_EVENT_0) {
        hr = WSAGetLastError();
        break;
      }
      if (!WSAGetOverlappedResult(m_Socket, &ov, &got, FALSE, &flags)) {
        hr = WSAGetLastError();
        break;
      }
    }
    WSAResetEvent(event);
    // A receive that completes with 0 bytes means the device closed its sending side in order.
    // That ends the read with WSAESHUTDOWN, keeping the bytes already counted.
    if (got == 0) {
      m_pTraceLog->Trace(0x80000000, "ReadData: Socket closed by device - Asked %d, Read %d", wanted, total);
      hr = WSAESHUTDOWN;
      break;
    }
    total += got;
  }
  if (pdwBytes) *pdwBytes = total;
  WSACloseEvent(event);
  m_pTraceLog->Trace(2, "ReadData exit: hr %d", hr);
  return hr;
}

// Posts one overlapped send of the whole buffer and waits up to m_ulWriteTimeout for it. A short
// send is traced but still returns 0, with *pdwWritten set to what was sent, and no second send is
// tried.
HRESULT QXVNIO_NET::WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* /*pOverlapped*/) {
  if (pdwWritten) *pdwWritten = 0;
  if (m_lConnectionState != 2) {
    ConnectToIO();
    if (m_lConnectionState != 2) {
      m_pTraceLog->Trace(0x80000000, "WriteData: Socket not connected");
      return E_FAIL;
    }
  }
  WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) return WSAGetLastError();
  WSAOVERLAPPED ov{};
  ov.hEvent = event;
  WSABUF buffer{dwBytes, reinterpret_cast<char*>(const_cast<BYTE*>(pBuffer))};
  DWORD sent = 0, flags = 0;
  HRESULT hr = 0;
  // A send that completes at once returns 0 with sent already set, and no wait is needed.
  if (WSASend(m_Socket, &buffer, 1, &sent, 0, &ov, nullptr) != 0) {
    int error = WSAGetLastError();
    if (error != WSA_IO_PENDING) {
      hr = error;
    } else if (WSAWaitForMultipleEvents(1, &event, FALSE, m_ulWriteTimeout, FALSE) == WSA_WAIT_TIMEOUT) {
      // A device that takes nothing for the whole write time-out: give up rather than wait for ever.
      CancelIo(reinterpret_cast<HANDLE>(m_Socket));
      // Waits for the cancelled send to settle before the caller gets its buffer back. sent then
      // holds whatever part did go out.
      WSAGetOverlappedResult(m_Socket, &ov, &sent, TRUE, &flags);
      hr = IO_STATUS_TIMEOUT;
    } else if (!WSAGetOverlappedResult(m_Socket, &ov, &sent, TRUE, &flags)) {
      hr = WSAGetLastError();
    }
  }
  if (hr == 0 && sent < dwBytes) m_pTraceLog->Trace(0x80000000, "WriteData: error - Asked %d, Sent %d", dwBytes, sent);
  if (pdwWritten) *pdwWritten = sent;
  WSAResetEvent(event);
  WSACloseEvent(event);
  return hr;
}

HRESULT QXVNIO_NET::Escape(DWORD dwFunction, void* pInBuffer, DWORD dwInSize, void* pOutBuffer, DWORD dwOutSize,
                           DWORD* pdwReturned) {
  HRESULT hr = 0;
  // When TimeoutEscape returns true, its hr is returned without connecting. It is handed the three
  // time-out fields, which ReadData, WriteData and DisConnectFromIO read.
  if (TimeoutEscape(dwFunction, pInBuffer, dwInSize, m_ulReadTimeout, m_ulWriteTimeout, m_ulFlushTimeout, hr)) return hr;
  if (m_lConnectionState != 2) ConnectToIO();
  if (m_lConnectionState != 2) {
    m_pTraceLog->Trace(0x80000000, "Escape: Socket not connected");
    return E_FAIL;
  }
  DWORD returned = 0;
  // Any other function code goes to DeviceIoControl on the socket handle, and its Win32 error is
  // converted by HResultFromError. *pdwReturned is set only on success.
  if (!DeviceIoControl(reinterpret_cast<HANDLE>(m_Socket), dwFunction, pInBuffer, dwInSize, pOutBuffer, dwOutSize,
                       &returned, nullptr))
    return HResultFromError(LONG(GetLastError()));
  if (pdwReturned) *pdwReturned = returned;
  return 0;
}

HRESULT QXVNIO_NET::DisConnectFromIO() {
  // Without a socket there is nothing to close, and the call succeeds.
  if (m_Socket == INVALID_SOCKET) return 0;
  if (m_lConnectionState == 2) {
    // The close is abortive, and a reset throws away what the device has not read yet (the last
    // commands, such as giving back its lock). End the sending side first and let the device
    // close, for at most the flush time-out (2 s at most), then drop the connection.
    shutdown(m_Socket, SD_SEND);
    // Caps the drain at 2 seconds: the default flush time-out of 30000 ms gives 2000 ms, and 500
    // ms stays 500.
    DWORD limit = m_ulFlushTimeout < 2000 ? m_ulFlushTimeout : 2000;
    DWORD start = GetTickCount();
    char scratch[512];
    // Unsigned subtraction of tick counts stays correct across the wrap of GetTickCount.
    while (GetTickCount() - start < limit) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(m_Socket, &readable);
      DWORD left = limit - (GetTickCount() - start);
      // Splits the remaining milliseconds for select; 1500 ms left becomes 1 s and 500000 µs.
      timeval wait{long(left / 1000), long((left % 1000) * 1000)};
      if (select(0, &readable, nullptr, nullptr, &wait) <= 0) break;
      // Data still arriving is read and thrown away. The loop ends when nothing comes within the
      // time left, or when recv returns 0 because the device closed, or an error.
      if (recv(m_Socket, scratch, sizeof scratch, 0) <= 0) break;
    }
  }
  CloseNetlanceSocket();
  return 0;
}

// Closes any connection and frees the device name. A later OpenIO then parses a new name instead
// of returning early.
HRESULT QXVNIO_NET::CloseIO() {
  if (m_Socket != INVALID_SOCKET) CloseNetlanceSocket();
  std::free(m_pszDevName);
  m_pszDevName = nullptr;
  return 0;
}
