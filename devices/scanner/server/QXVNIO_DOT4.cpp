// The DOT4 transports over the driver's device file.
#include "QXVNIO_DOT4.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Devices.h"
#include "platform/Threads.h"

namespace {

// The first bytes of a buffer for the trace.
std::string Shown(const BYTE* buffer, DWORD count) {
  // At most 15 bytes are taken, and none for a null buffer. The bytes are copied raw, so the trace
  // may show unprintable characters.
  std::string s;
  for (DWORD i = 0; buffer && i < count && i < 15; ++i) s.push_back(char(buffer[i]));
  return s;
}

// Completion statuses after which the channel is gone and the connection is made again: invalid
// handle, device not functioning, invalid handle state (1609).
bool ConnectionLost(HRESULT status) {
  // These are compared in HRESULT form, the form that WaitForOverlapped leaves in m_lastStatus.
  // WriteData reconnects only on these statuses.
  return status == HResultFromError(ERROR_INVALID_HANDLE) || status == HResultFromError(ERROR_GEN_FAILURE) ||
         status == HResultFromError(1609);
}

// kNoLimit is the command's "no limit" time-out, used for socket and channel requests.
// kRequestWait is the 30 s that this code waits on an overlapped completion, apart from the
// command's own time-out.
constexpr DWORD kNoLimit = 0xFFFFFFFF;
constexpr DWORD kRequestWait = 30000;
// How often one write makes the connection again after the channel was lost.
constexpr int kWriteReconnects = 2;

}  // namespace

// --- shared -------------------------------------------------------------------------------------

HRESULT QXVNIO_DOT4::Escape(DWORD dwFunction, void* pInBuffer, DWORD dwInSize, void* /*pOutBuffer*/,
                            DWORD /*dwOutSize*/, DWORD* /*pdwReturned*/) {
  // Only INVALID_HANDLE_VALUE is refused; a null handle passes on to TimeoutEscape. When
  // TimeoutEscape returns true, its hr is the result; any other function returns 0 without acting,
  // and the output arguments are not touched.
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE) return E_FAIL;
  HRESULT hr = 0;
  if (TimeoutEscape(dwFunction, pInBuffer, dwInSize, m_ulReadTimeout, m_ulWriteTimeout, m_ulFlushTimeout, hr)) return hr;
  return 0;
}

HRESULT QXVNIO_DOT4::KeepName(const char* pszDevName) {
  // The first stored name wins and later names are ignored, which lets OpenIO(nullptr) reuse it.
  if (m_pszDevName) return 0;
  if (!pszDevName) return E_INVALIDARG;
  m_pszDevName = strdup(pszDevName);
  return m_pszDevName ? 0 : E_OUTOFMEMORY;
}

HRESULT QXVNIO_DOT4::OpenDeviceFile() {
  if (!m_pszDevName) return E_FAIL;
  m_DeviceDefaultDataHandle = CreateFileA(m_pszDevName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
  // On failure the handle stays INVALID_HANDLE_VALUE. That value is what the DOT4MS ConnectToIO,
  // ReadData and WriteData test for before they reopen or reconnect.
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    m_pTraceLog->Trace(0x80000000,
                       "Dot4:OpenDot4 CreateFileA returned a bad HANDLE, CreateFileName = %s, GetLastError() = %d",
                       m_pszDevName, error);
    return HResultFromError(LONG(error));
  }
  return 0;
}

void QXVNIO_DOT4::CloseDeviceFile() {
  if (Usable()) CloseHandle(m_DeviceDefaultDataHandle);
  // After the close the handle is null, not INVALID_HANDLE_VALUE. Usable() is false for it, but
  // tests that compare against INVALID_HANDLE_VALUE do not match it.
  m_DeviceDefaultDataHandle = nullptr;
}

// --- QXVNIO_DOT4MS: requests --------------------------------------------------------------------

QXVNIO_DOT4MS::QXVNIO_DOT4MS() { m_pTraceLog->Trace(0x40, "qxvndot4: QXVNIO_DOT4MS constructor"); }

QXVNIO_DOT4MS::~QXVNIO_DOT4MS() {
  // The channel is closed before its socket is destroyed, the same order CloseDOT4Channel keeps.
  if (m_hChannel) DOT4CloseChannel(m_hChannel);
  if (m_bSocketId) DOT4DestroySocket(m_bSocketId);
  m_hChannel = 0;
  m_bSocketId = 0;
  m_pTraceLog->Trace(2, "qxvndot4::Destructor");
  // The base closes the event and the device handle and deletes the trace log.
}

HRESULT QXVNIO_DOT4MS::DOT4CreateSocket(BYTE psid, const char* serviceName, BYTE channelType, DWORD readBufferSize,
                                        WORD hostToPeripheral, WORD peripheralToHost, BYTE* socketId) {
  m_pTraceLog->Trace(2, "DOT4CreateSocket");
  // 6 is positive, so a caller testing hr < 0 treats it as success, while a caller testing hr != 0
  // treats it as failure.
  if (!Usable()) return 6;
  // The record is both the input and the output buffer; on success the driver writes the new
  // socket id into its bHsid.
  Dot4Command command{0, sizeof(Dot4CreateSocketRecord), 0, kNoLimit};
  Dot4CreateSocketRecord record{};
  record.bPsid = psid;
  // Copying at most 40 characters keeps the last byte from the zeroed record, so the name always
  // ends in a NUL; longer names are cut.
  if (serviceName)
    std::strncpy(record.serviceName, serviceName, sizeof record.serviceName - 1);
  else
    m_pTraceLog->Trace(2, "DOT4CreateSocket: Service Name NULL");
  record.channelType = channelType;
  record.readBufferSize = readBufferSize;
  record.maxHostToPeripheral = hostToPeripheral;
  record.maxPeripheralToHost = peripheralToHost;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(m_DeviceDefaultDataHandle, IOCTL_DOT4_CREATE_SOCKET, &command, sizeof command, &record,
                            sizeof record, &returned, &m_Overlapped);
  // A pending request is waited on until it completes; any other failure stands as it is.
  if (!ok && GetLastError() == ERROR_IO_PENDING)
    ok = GetOverlappedResult(m_DeviceDefaultDataHandle, &m_Overlapped, &returned, TRUE);
  // The error is read before ResetEvent, which could overwrite it.
  DWORD error = ok ? 0 : GetLastError();
  // m_Overlapped's event is shared by every request, so it is reset to unsignaled after each one.
  ResetEvent(m_Overlapped.hEvent);
  if (!ok) {
    m_pTraceLog->Trace(0x80000000, "DOT4CreateSocket Failed to create DOT4 socket, GetLastError() = %d", error);
    return E_FAIL;
  }
  // The socket id is written only on success.
  if (socketId) *socketId = record.bHsid;
  return 0;
}

HRESULT QXVNIO_DOT4MS::DOT4OpenChannel(BYTE socketId, DWORD* channel) {
  m_pTraceLog->Trace(2, "DOT4OpenChannel");
  Dot4Command command{0, sizeof(Dot4OpenChannelRecord), 0, kNoLimit};
  Dot4OpenChannelRecord record{};
  record.bHsid = socketId;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(m_DeviceDefaultDataHandle, IOCTL_DOT4_OPEN_CHANNEL, &command, sizeof command, &record,
                            sizeof record, &returned, &m_Overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING)
    ok = GetOverlappedResult(m_DeviceDefaultDataHandle, &m_Overlapped, &returned, TRUE);
  DWORD error = ok ? 0 : GetLastError();
  ResetEvent(m_Overlapped.hEvent);
  if (!ok) {
    m_pTraceLog->Trace(0x80000000, "DOT4OpenChannel failed, GetLastError() = %d", error);
    return E_FAIL;
  }
  if (channel) *channel = record.channel;
  return 0;
}

HRESULT QXVNIO_DOT4MS::DOT4Read(DWORD channel, BYTE* buffer, DWORD wanted, DWORD* read, DWORD timeout) {
  m_pTraceLog->Trace(2, "DOT4Read");
  if (read) *read = 0;
  // The outputs are cleared first, so a failure reports 0 bytes and a read that completes at once
  // leaves status 0.
  m_lastStatus = 0;
  if (!Usable()) return 6;
  Dot4Command command{channel, wanted, 0, timeout};
  DWORD count = 0;
  // When the request completes at once, count comes from DeviceIoControl. Any failure, pending or
  // not, goes to a wait of up to 30 s.
  if (!DeviceIoControl(m_DeviceDefaultDataHandle, IOCTL_DOT4_READ, &command, sizeof command, buffer, wanted, &count,
                       &m_Overlapped)) {
    count = 0;
    // This status is kept in m_lastStatus for WriteData's connection-lost test.
    m_lastStatus = WaitForOverlapped(&m_Overlapped, kRequestWait, &count);
    if (m_lastStatus) m_pTraceLog->Trace(0x80000000, "DOT4Read failed, status %x", m_lastStatus);
  }
  ResetEvent(m_Overlapped.hEvent);
  if (read) *read = count;
  return m_lastStatus ? E_FAIL : 0;
}

HRESULT QXVNIO_DOT4MS::DOT4Write(DWORD channel, const BYTE* buffer, DWORD count, DWORD* written, DWORD timeout) {
  m_pTraceLog->Trace(2, "DOT4Write");
  if (written) *written = 0;
  m_lastStatus = 0;
  if (!Usable()) return 6;
  Dot4Command command{channel, count, 0, timeout};
  DWORD sent = 0;
  if (!DeviceIoControl(m_DeviceDefaultDataHandle, IOCTL_DOT4_WRITE, &command, sizeof command, const_cast<BYTE*>(buffer),
                       count, &sent, &m_Overlapped)) {
    sent = 0;
    m_lastStatus = WaitForOverlapped(&m_Overlapped, kRequestWait, &sent);
    if (m_lastStatus) m_pTraceLog->Trace(0x80000000, "DOT4Write failed, status %x", m_lastStatus);
  }
  ResetEvent(m_Overlapped.hEvent);
  if (written) *written = sent;
  return m_lastStatus ? E_FAIL : 0;
}

HRESULT QXVNIO_DOT4MS::DOT4CloseChannel(DWORD channel) {
  m_pTraceLog->Trace(2, "DOT4CloseChannel");
  Dot4Command command{channel, 0, 0, kNoLimit};
  DWORD returned = 0;
  // This returns 0 only when the request completes at once. Otherwise the result is E_FAIL
  // whatever the wait reports, and the handle is not checked first.
  if (DeviceIoControl(m_DeviceDefaultDataHandle, IOCTL_DOT4_CLOSE_CHANNEL, &command, sizeof command, nullptr, 0,
                      &returned, &m_Overlapped)) {
    ResetEvent(m_Overlapped.hEvent);
    return 0;
  }
  HRESULT status = WaitForOverlapped(&m_Overlapped, kRequestWait, &returned);
  ResetEvent(m_Overlapped.hEvent);
  m_pTraceLog->Trace(0x80000000, "DOT4CloseChannel failed, status %x", status);
  return E_FAIL;
}

HRESULT QXVNIO_DOT4MS::DOT4DestroySocket(BYTE socketId) {
  m_pTraceLog->Trace(2, "DOT4DestroySocket");
  if (!Usable()) return 6;
  // The one-byte socket id is passed as the 1-byte output buffer.
  Dot4Command command{0, 1, 0, kNoLimit};
  BYTE id = socketId;
  DWORD returned = 0;
  if (DeviceIoControl(m_DeviceDefaultDataHandle, IOCTL_DOT4_DESTROY_SOCKET, &command, sizeof command, &id, 1,
                      &returned, &m_Overlapped)) {
    ResetEvent(m_Overlapped.hEvent);
    return 0;
  }
  HRESULT status = WaitForOverlapped(&m_Overlapped, kRequestWait, &returned);
  ResetEvent(m_Overlapped.hEvent);
  // Only negative statuses are traced. The status is returned as it is, so a request that
  // completes after pending returns the wait's result.
  if (status < 0) m_pTraceLog->Trace(0x80000000, "DOT4DestroySocket failed, status %x", status);
  return status;
}

// --- QXVNIO_DOT4MS: connection ------------------------------------------------------------------

HRESULT QXVNIO_DOT4MS::OpenDot4() {
  // The file is opened only when no usable handle exists, so repeated calls keep the same handle.
  if (Usable()) return 0;
  return OpenDeviceFile();
}

HRESULT QXVNIO_DOT4MS::ConnectToDOT4() {
  if (!Usable() && OpenDot4() != 0) return E_FAIL;
  HRESULT hr = 0;
  if (!m_bSocketId) {
    m_pTraceLog->Trace(8, "Dot4: ConnectToDOT4 DOT4CreateSocket: m_pszDevName: %s m_bSocketId %d", m_pszDevName,
                       m_bSocketId);
    // An existing socket is reused. A new one gets psid 4, no service name, and packet limits of
    // 250 toward the device and 32000 from it.
    hr = DOT4CreateSocket(4, nullptr, m_bChannelType, m_ulReadBufferSize, 250, 32000, &m_bSocketId);
  }
  if (hr != 0) {
    m_pTraceLog->Trace(0x80000000, "Dot4: ConnectToIO :DOT4CreateSocket() failed, Could not create a DOT4 socket");
  } else if (!m_hChannel) {
    hr = DOT4OpenChannel(m_bSocketId, &m_hChannel);
    if (hr != 0) {
      m_pTraceLog->Trace(0x80000000, "Dot4: ConnectToDOT4 :DOT4OpenChannel failed...attempting a retry..");
      hr = DOT4OpenChannel(m_bSocketId, &m_hChannel);
      if (hr == 0) {
        m_pTraceLog->Trace(8, "Dot4: ConnectToDOT4 :ConnectToDOT4 : DOT4 channel opened (with 1 retry)");
      } else {
        m_pTraceLog->Trace(0x80000000, "Dot4: ConnectToDOT4 :DOT4OpenChannel() failed, could not open DOT4 channel");
        // After the second failure, the channel, socket and device file are all released, so the
        // close at 481 finds a null handle.
        CloseDOT4Channel();
      }
    }
  }
  // Any failure, of the socket or of the channel, ends with the device file closed, so the next
  // connect starts by reopening it.
  if (hr != 0) {
    m_pTraceLog->Trace(0x80000000, "Disconnecting from DOT4");
    EnterCloseDOT4();
    return hr;
  }
  m_pTraceLog->Trace(8, "Dot4: ConnectToIO :ConnectToDOT4 OK %x m_hChannel %0x", hr, m_hChannel);
  return 0;
}

// The release order is channel, socket, device file. hr keeps the last step's result, so a socket
// result replaces a channel-close failure. The fields are cleared even when a step fails.
HRESULT QXVNIO_DOT4MS::CloseDOT4Channel() {
  HRESULT hr = 0;
  if (m_hChannel) {
    hr = DOT4CloseChannel(m_hChannel);
    m_hChannel = 0;
  }
  if (m_bSocketId) {
    hr = DOT4DestroySocket(m_bSocketId);
    m_bSocketId = 0;
  }
  // An INVALID_HANDLE_VALUE is not closed, only replaced by null.
  if (m_DeviceDefaultDataHandle) {
    if (m_DeviceDefaultDataHandle != INVALID_HANDLE_VALUE) CloseHandle(m_DeviceDefaultDataHandle);
    m_DeviceDefaultDataHandle = nullptr;
  }
  return hr;
}

HRESULT QXVNIO_DOT4MS::EnterCloseDOT4() {
  CloseDeviceFile();
  return 0;
}

// Each attempt tears everything down and connects again; the loop stops at the first success. With
// attempts 2, a failed first connect and a good second one give 0. A failed teardown uses up an
// attempt without connecting. With attempts ≤ 0, E_FAIL is returned untried.
HRESULT QXVNIO_DOT4MS::ReConnectToDOT4(int attempts) {
  HRESULT status = E_FAIL;
  while (status != 0 && attempts > 0) {
    m_pTraceLog->Trace(0x80000000, "Dot4 :ReConnectToDOT4: Total Retrys left = %d", attempts);
    --attempts;
    HRESULT closed = CloseDOT4Channel();
    if (closed != 0) {
      status = closed;
      m_pTraceLog->Trace(0x80000000, "DisConnectFromDOT4() failed...this may be ok..");
      continue;
    }
    EnterCloseDOT4();
    // ConnectToDOT4 reopens the device file that the teardown closed.
    status = ConnectToDOT4();
    if (status == 0) m_pTraceLog->Trace(8, "Dot4: ReConnectToDOT4: Connection established to DOT4");
  }
  return status;
}

// --- QXVNIO_DOT4MS: slots -----------------------------------------------------------------------

HRESULT QXVNIO_DOT4MS::OpenIO(const char* pszDevName) {
  // A missing name is returned before anything is opened.
  HRESULT hr = KeepName(pszDevName);
  if (hr) return hr;
  m_pTraceLog->Trace(8, "qxvndot4: OpenIO: DeviceName %s", m_pszDevName);
  return OpenDot4();
}

HRESULT QXVNIO_DOT4MS::ConnectToIO() {
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE && OpenDot4() != 0) return E_FAIL;
  HRESULT hr = ConnectToDOT4();
  // A positive result, such as 6 from socket creation, is passed back unchanged as success.
  if (hr >= 0) return hr;
  m_pTraceLog->Trace(0x80000000, " ConnectToIO: failed - try to reconnect");
  // Only negative results lead to up to two rebuild attempts; then the result is E_FAIL.
  if (ReConnectToDOT4(2) == 0) return 0;
  m_pTraceLog->Trace(0x80000000, " DOT4: ConnectToIO: Reconnection to DOT4 failed,");
  return E_FAIL;
}

HRESULT QXVNIO_DOT4MS::ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* /*pOverlapped*/) {
  // *pdwBytes carries the wanted count in and the count read out; a null pointer means 0 bytes are
  // wanted.
  DWORD wanted = pdwBytes ? *pdwBytes : 0;
  if (pdwBytes) *pdwBytes = 0;
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE && ReConnectToDOT4(2) != 0) {
    m_pTraceLog->Trace(0x80000000,
                       " DOT4: ReadData: Reconnection to DOT4 failed, STIERR_NOT_INITIALIZED will be returned");
    return E_FAIL;
  }
  if (!m_hChannel) {
    m_pTraceLog->Trace(8, "DOT4: ReadData: Need to open IO lpBuffer = %p, dwNumberOfBytes = %d",
                       static_cast<void*>(pBuffer), wanted);
    // OpenIO(nullptr) reuses the stored name and reopens the device file only if needed. It
    // returns E_INVALIDARG when no name was ever stored.
    HRESULT hr = OpenIO(nullptr);
    if (hr < 0) return hr;
  }
  HRESULT hr = 0;
  DWORD got = 0;
  // The read is repeated up to 10 times while a request for 2 or more bytes returns none. For
  // example, 512 wanted and ten empty reads give the WAIT_TIMEOUT HRESULT; a 1-byte request
  // accepts 0 bytes as success.
  for (int retry = 0; retry < 10; ++retry) {
    hr = DOT4Read(m_hChannel, pBuffer, wanted, &got, m_ulReadTimeout);
    if (hr < 0 || wanted < 2 || got) break;
    m_pTraceLog->Trace(8, "Retrying a read...we asked for %d bytes, and recieved %d bytes uiRetry %d", wanted, got,
                       retry);
    if (retry == 9) hr = HResultFromError(WAIT_TIMEOUT);
  }
  if (pdwBytes) *pdwBytes = got;
  std::string shown = Shown(pBuffer, got);
  m_pTraceLog->Trace(8, "DOT4: ReadData: Asked %d, Got %d, Buf: %hs", wanted, got, shown.c_str());
  return hr;
}

HRESULT QXVNIO_DOT4MS::WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* /*pOverlapped*/) {
  if (pdwWritten) *pdwWritten = 0;
  if (m_DeviceDefaultDataHandle == INVALID_HANDLE_VALUE && ReConnectToDOT4(2) != 0) {
    m_pTraceLog->Trace(0x80000000, "Retry connection failed");
    return E_FAIL;
  }
  if (Usable() && !FlushFileBuffers(m_DeviceDefaultDataHandle))
    m_pTraceLog->Trace(0x40, "DOT4: WriteData: FlushFileBuffers failed %d", GetLastError());
  if (!m_hChannel) {
    HRESULT hr = OpenIO(nullptr);
    if (hr < 0) return hr;
  }
  DWORD sent = 0;
  // There are at most three writes: this one, and one after each of the two reconnects. A status
  // other than a lost connection is returned without reconnecting.
  HRESULT hr = DOT4Write(m_hChannel, pBuffer, dwBytes, &sent, m_ulWriteTimeout);
  // A lost channel is made again and the write repeated on the new one, a bounded number of times.
  for (int reconnect = 0; hr != 0 && ConnectionLost(m_lastStatus) && reconnect < kWriteReconnects; ++reconnect) {
    m_pTraceLog->Trace(0x80000000, "DOT4Write  Connection lost...Retrying DOT4 Connection");
    if (ReConnectToDOT4(2) != 0) break;
    hr = DOT4Write(m_hChannel, pBuffer, dwBytes, &sent, m_ulWriteTimeout);
  }
  // sent is the count of the last write attempt only.
  if (pdwWritten) *pdwWritten = sent;
  return hr;
}

HRESULT QXVNIO_DOT4MS::CloseIO() {
  // Only the device file is closed here; the channel and socket ids are left as they are. Freeing
  // the name means the next OpenIO needs a name again.
  EnterCloseDOT4();
  std::free(m_pszDevName);
  m_pszDevName = nullptr;
  return 0;
}

// --- QXVNIO_DOT4QX ------------------------------------------------------------------------------

QXVNIO_DOT4QX::~QXVNIO_DOT4QX() {
  // Only the ids are cleared; no DOT4 request is sent.
  m_hChannel = 0;
  m_bSocketId = 0;
}

HRESULT QXVNIO_DOT4QX::OpenIO(const char* pszDevName) {
  HRESULT hr = KeepName(pszDevName);
  if (hr) return hr;
  // The file is opened only when no usable handle exists.
  return Usable() ? 0 : OpenDeviceFile();
}

HRESULT QXVNIO_DOT4QX::ConnectToIO() {
  if (!Usable() && OpenDeviceFile() != 0) return E_FAIL;
  return 0;
}

HRESULT QXVNIO_DOT4QX::ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* /*pOverlapped*/) {
  DWORD wanted = pdwBytes ? *pdwBytes : 0;
  if (pdwBytes) *pdwBytes = 0;
  if (!Usable()) return E_FAIL;
  OVERLAPPED ov{};
  // Each call uses its own manual-reset event, not the shared m_Overlapped.
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The device file hands out what has arrived: read on until the count is complete.
  DWORD read = 0;
  HRESULT hr = 0;
  while (read < wanted && hr == 0) {
    DWORD got = 0;
    if (!ReadFile(m_DeviceDefaultDataHandle, pBuffer + read, wanted - read, &got, &ov))
      hr = WaitForOverlapped(&ov, m_ulReadTimeout, &got);
    ResetEvent(ov.hEvent);
    read += got;
    if (hr == 0 && got == 0) hr = HResultFromError(ERROR_GEN_FAILURE);  // the device went away
  }
  CloseHandle(ov.hEvent);
  if (pdwBytes) *pdwBytes = read;
  // A time-out becomes the WAIT_TIMEOUT HRESULT, the same code the DOT4MS read gives after ten
  // empty reads; the bytes already read are still reported.
  return hr == IO_STATUS_TIMEOUT ? HResultFromError(WAIT_TIMEOUT) : hr;
}

HRESULT QXVNIO_DOT4QX::WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* /*pOverlapped*/) {
  if (pdwWritten) *pdwWritten = 0;
  if (!Usable() && OpenDeviceFile() != 0) return E_FAIL;
  FlushFileBuffers(m_DeviceDefaultDataHandle);  // not needed by the device file; a failure is of no consequence
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD sent = 0;
  HRESULT hr = 0;
  // There is a single WriteFile with no loop, so sent may be below dwBytes without an error.
  if (!WriteFile(m_DeviceDefaultDataHandle, pBuffer, dwBytes, &sent, &ov))
    hr = WaitForOverlapped(&ov, m_ulWriteTimeout, &sent);
  CloseHandle(ov.hEvent);
  if (pdwWritten) *pdwWritten = sent;
  return hr == IO_STATUS_TIMEOUT ? HResultFromError(WAIT_TIMEOUT) : hr;
}

HRESULT QXVNIO_DOT4QX::DisConnectFromIO() {
  // Only the ids are cleared before the file is closed.
  m_hChannel = 0;
  m_bSocketId = 0;
  CloseDeviceFile();
  return 0;
}

HRESULT QXVNIO_DOT4QX::CloseIO() {
  // The name is freed, so the next OpenIO must supply one.
  CloseDeviceFile();
  std::free(m_pszDevName);
  m_pszDevName = nullptr;
  return 0;
}
