// The SCL session's transport: creating and opening it, connecting, and moving bytes.
#include <cstring>
#include <string>

#include "QXVNIO_DOT4.h"
#include "QXVNIO_NET.h"
#include "QXVNWIA_SCL.h"
#include "qxvnusb.h"

namespace {

// Up to 15 bytes of a command or reply for the trace, from its second byte (no ESC).
std::string Shown(const BYTE* buffer, int32_t count) {
  std::string s;
  for (int32_t i = 1; i < count && i < 16; ++i) s.push_back(char(buffer[i]));
  return s;
}

}  // namespace

// Creates the transport for ioType (1 USB, 5 network, 4 DOT4) and opens it with devName. It
// returns SL_NOTVALID when a transport is already held, so AttachIO and a second InitIO cannot
// replace one.
int32_t QXVNWIA_SCL::InitIO(const char* devName, DWORD ioType) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  m_pTraceLog->Trace(0x40, "InitIO: dwDevIOType %d", ioType);
  if (m_pDevice) return SL_NOTVALID;
  if (!devName || ioType == 0) return SL_INVALIDARG;
  switch (ioType) {
    case 1: m_pDevice.reset(new qxvnusb); break;
    case 5: m_pDevice.reset(new QXVNIO_NET); break;
    case 4:
      // Windows 5.1 and later, such as 5.1 or 6.0, get the DOT4MS transport. Version 5.0 and
      // earlier get DOT4QX.
      if (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion != 0)) {
        m_pTraceLog->Trace(0x40, "InitIO: DOT4 device: QXVNIO_DOT4MS");
        m_pDevice.reset(new QXVNIO_DOT4MS);
      } else {
        m_pTraceLog->Trace(0x40, "InitIO: DOT4 device: QXVNIO_DOT4QX");
        m_pDevice.reset(new QXVNIO_DOT4QX);
      }
      break;
    default: return SL_INVALIDARG;
  }
  // Only a negative result counts as failure. The network OpenIO returns 0 even when the name has
  // no host, so that case only shows up at connect time.
  if (m_pDevice->OpenIO(devName) < 0) {
    m_pTraceLog->Trace(0x80000000, "InitIO: Pre-OpenIO failed SL_NOACCESS");
    return SL_NOACCESS;
  }
  return SL_SUCCESS;
}

// Takes ownership of a transport built by the caller, for example one pointed at a test device, in
// place of InitIO.
int32_t QXVNWIA_SCL::AttachIO(std::unique_ptr<CWIAScannerDevice> device) {
  if (m_pDevice) return SL_NOTVALID;
  if (!device) return SL_INVALIDARG;
  m_pDevice = std::move(device);
  return SL_SUCCESS;
}

int32_t QXVNWIA_SCL::ConnectIO() {
  if (!m_pDevice) return SL_NOACCESS;
  HRESULT hr = m_pDevice->ConnectToIO();
  if (hr == 0) return SL_SUCCESS;
  // Device status "01" from a network scanner, which remains after five tries in ConnectToIO, is
  // reported on its own. Every other failure becomes SL_NOACCESS.
  return hr == E_ACCESSDENIED ? SL_ACCESSDENIED : SL_NOACCESS;
}

int32_t QXVNWIA_SCL::DisconnectIO() {
  if (!m_pDevice || m_pDevice->DisConnectFromIO() < 0) return SL_NOACCESS;
  return SL_SUCCESS;
}

// Returns the number of bytes read, or -1 for bad arguments, or -60 for a read failure. A negative
// terminator reads exactly length bytes in one request. Any other terminator reads byte by byte up
// to the first upper-case letter, which is the last byte of an SCL reply, so "12V" returns 3. The
// terminator's value itself is not compared.
int32_t QXVNWIA_SCL::RecFromScanner(BYTE* buffer, int32_t length, int32_t terminator) {
  m_pTraceLog->Trace(8, "RecFromScanner: Length %d,TermChar %d", length, terminator);
  // A zero-length read with a transport returns 0 before the buffer is checked, so buffer may then
  // be null.
  if (length == 0 && m_pDevice) return 0;
  if (length < 0 || !m_pDevice || !buffer) return -1;
  std::memset(buffer, 0, size_t(length));
  int32_t result = 0;
  if (terminator < 0) {
    DWORD count = DWORD(length);
    HRESULT hr = m_pDevice->ReadData(buffer, &count, nullptr);
    if (hr < 0) m_pTraceLog->Trace(0x40, "RecFromScanner: bulk read failed hr %x", hr);
    if (hr == IO_STATUS_TIMEOUT) m_pTraceLog->Trace(0x40, "RecFromScanner: bulk read timed out");
    if (count == 0) m_pTraceLog->Trace(0x40, "RecFromScanner: bulk read got nothing");
    result = hr < 0 ? -60 : int32_t(count);
  } else {
    int32_t i = 0, timeouts = 0;
    HRESULT hr = 0;
    while (i < length) {
      DWORD count = 1;
      hr = m_pDevice->ReadData(buffer + i, &count, nullptr);
      // A time-out that still delivered its byte counts that byte. More than 5 time-outs in one
      // reply end the loop, and the result is -60.
      if (hr == IO_STATUS_TIMEOUT) {
        if (count == 1) ++i;  // the byte came all the same
        if (++timeouts > 5) {
          m_pTraceLog->Trace(0x80000000, "ERROR: RecFromScanner: WAIT_TIMEOUT: breaking loop retry %d", timeouts);
          break;
        }
        continue;
      }
      if (hr != 0) {
        m_pTraceLog->Trace(0x80000000, "ERROR: RecFromScanner: read failed hr %x", hr);
        break;
      }
      // A successful read that brought no byte ends the reply early, and the bytes so far are
      // returned.
      if (count != 1) break;
      BYTE c = buffer[i++];
      if (IsCharUpperA(char(c))) break;
    }
    result = (hr < 0 || hr == IO_STATUS_TIMEOUT) ? -60 : i;
  }
  if (result < 0)
    m_pTraceLog->Trace(0x80000000, "<-RecFrmScanner (READ PROBLEM): %d", result);
  else if (result == 0)
    m_pTraceLog->Trace(0x20, "Rec : %5d ", result);
  else
    m_pTraceLog->Trace(0x20, "Rec : %5d Buf: %hs", result, Shown(buffer, result).c_str());
  return result;
}

// Returns the number of bytes the transport accepted, or -1 when there is no transport or buffer,
// the length is negative, or the write fails. The trace text is built before writing so both
// traces show the same bytes.
int32_t QXVNWIA_SCL::SendToScanner(const BYTE* buffer, int32_t length) {
  std::string shown = buffer && length > 0 ? Shown(buffer, length) : std::string();
  m_pTraceLog->Trace(8, "SCL-->SendToScanner  %5d, Buf: %hs", length, shown.c_str());
  int32_t result = -1;
  if (m_pDevice && buffer && length >= 0) {
    DWORD written = 0;
    HRESULT hr = m_pDevice->WriteData(buffer, DWORD(length), &written, nullptr);
    result = hr < 0 ? -1 : int32_t(written);
  }
  m_pTraceLog->Trace(0x20, "Sent: %5d Buf: %hs", result, shown.c_str());
  return result;
}

int32_t QXVNWIA_SCL::SetScannerTimeouts(DWORD read, DWORD write, DWORD flush) {
  if (!m_pDevice) return -1;
  IO_TIMEOUTS t{read, write, flush};
  // The result of Escape is ignored, so this always returns 0 once a transport exists.
  m_pDevice->Escape(SET_TIMEOUTS, &t, sizeof t, nullptr, 0, nullptr);
  m_pTraceLog->Trace(8, "SetScannerTimeouts: Read %d, Write %d, Flush %d", read, write, flush);
  return 0;
}

int32_t QXVNWIA_SCL::GetScannerTimeouts(DWORD* read, DWORD* write, DWORD* flush) {
  if (!m_pDevice || !read || !write || !flush) return -1;
  IO_TIMEOUTS t{};
  // t starts zeroed, so a failed Escape still writes 0 into all three outputs before -1 is
  // returned.
  HRESULT hr = m_pDevice->Escape(GET_TIMEOUTS, &t, sizeof t, nullptr, 0, nullptr);
  *read = t.ulReadTimeout;
  *write = t.ulWriteTimeout;
  *flush = t.ulFlushTimeout;
  m_pTraceLog->Trace(8, "GetScannerTimeouts: Read %d, Write %d, Flush %d", *read, *write, *flush);
  return hr < 0 ? -1 : 0;
}
