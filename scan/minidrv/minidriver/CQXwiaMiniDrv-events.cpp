// Scanner button events and the panel text: the notification thread on the device's interrupt
// pipe, the still-image event methods and the button poll, and the relay of LCD text to the
// panel reader's pipe.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CQXwiaMiniDrv.h"
#include "CTraceLog.h"
#include "InterruptPackets.h"
#include "platform/Boundary.h"
#include "platform/Devices.h"
#include "platform/Files.h"

namespace {

// Trace mask for the event path's normal messages.
constexpr DWORD kEventTrace = 0x40;
// Trace mask used when the interrupt pipe fails to open.
constexpr DWORD kEventErrorTrace = 0x80000000u;
// Control code sent first on the pipe. Its reply yields the interrupt packet size.
constexpr DWORD kIoctlChannelAlign = 0x80002014;
// Control code that waits for one interrupt packet.
constexpr DWORD kIoctlWaitOnEvent = 0x80002008;
// Number of open tries per round. Each failure sleeps one second, so a missing device holds a
// round for about ten seconds before the thread ends.
constexpr int kOpenAttempts = 10;
// Number of rounds without a usable packet before the thread gives up. Rounds that end in LCD text
// or an unmatched packet do not count.
constexpr int kEmptyReadLimit = 100;
constexpr DWORD kLockViolation = 33;  // ERROR_LOCK_VIOLATION
// Named pipe the panel reader listens on. ReadLCD writes one string per packet and drops it when
// the pipe cannot be opened.
constexpr char kLcdPipe[] = "\\\\.\\pipe\\QXLVLCDReader";

// Thread entry point. self is the driver passed to CreateThread, and the thread runs only as long
// as NotificationThreadProc does.
DWORD WINAPI NotificationThreadStart(LPVOID self) {
  static_cast<CQXwiaMiniDrv*>(self)->NotificationThreadProc();
  return 0;
}

}  // namespace

// A valid handle restarts the notification thread, which signals that handle once it finds an
// event. A null or invalid handle signals stop and waits for any running thread to end. Both paths
// return S_OK.
STDMETHODIMP CQXwiaMiniDrv::SetNotificationHandle(HANDLE hEvent) {
  return platform::GuardedHr([&]() -> HRESULT {
    if (hEvent && hEvent != INVALID_HANDLE_VALUE) {
      m_hNotifyEvent = hEvent;
      // Drops any event left over from before, so GetNotificationData reports nothing until the
      // new thread finds one.
      m_pendingEvent = GUID_NULL;
      // A thread still waiting for a packet would hold the next start without end: stop it first.
      StopNotificationThread();
      // A stop asked while no thread ran must not end the new one at its first look.
      if (m_hStopEvent) ResetEvent(m_hStopEvent);
      Trace(kEventTrace, "Event Notification Thread created");
      // If CreateThread fails it returns null, the handle stays null, and a later
      // StopNotificationThread does nothing.
      m_hNotifyThread = CreateThread(nullptr, 0, &NotificationThreadStart, this, 0, nullptr);
    } else {
      if (m_hStopEvent) SetEvent(m_hStopEvent);
      if (StopNotificationThread()) Trace(kEventTrace, "Closed Event Thread");
    }
    return S_OK;
  });
}

// Signals the stop event and blocks until the thread returns; the thread sees the signal in its
// waits on the pipe and before each open attempt. Returns false when no thread was recorded, and
// true after closing and clearing the handle.
bool CQXwiaMiniDrv::StopNotificationThread() {
  if (!m_hNotifyThread) return false;
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  WaitForSingleObject(m_hNotifyThread, INFINITE);
  CloseHandle(m_hNotifyThread);
  m_hNotifyThread = nullptr;
  return true;
}

// Runs rounds until one finds an event, one returns 0, or 100 empty rounds have passed. Only a
// found event signals the notification handle, and the thread ends after that signal.
void CQXwiaMiniDrv::NotificationThreadProc() {
  int retries = 0;
  bool found = false;
  while (RunNotifications(&retries, &found) && !found && retries < kEmptyReadLimit) {
  }
  if (found && m_hNotifyEvent && m_hNotifyEvent != INVALID_HANDLE_VALUE) SetEvent(m_hNotifyEvent);
}

// Runs one round: opens the port, learns the packet size, waits for packets, and decodes the first
// byte into a button event, LCD text or a bare signal. Returns 1 to ask for another round. Returns
// 0 when the round found an event, was stopped, or could not open the pipe or create its event.
int CQXwiaMiniDrv::RunNotifications(int* retries, bool* found) {
  *found = false;
  // Manual-reset event for the overlapped calls, kept in slot 1 of handles.
  HANDLE ioEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ioEvent) return 0;
  // The order matters: in the shared waits, WAIT_OBJECT_0 means stop and WAIT_OBJECT_0 + 1 means
  // the I/O finished.
  HANDLE handles[2] = {m_hStopEvent, ioEvent};
  OVERLAPPED overlapped{};
  overlapped.hEvent = ioEvent;
  const std::string port = Narrow(m_portName);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  bool stopped = false;
  DWORD packetSize = 0;
  int result = 0;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Trace(kEventTrace, "RunNotifications: Attempt %d to open interrupt pipe", attempt);
    if (WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0) {
      Trace(kEventTrace, "Shutdown detected, exiting restart loop");
      stopped = true;
      break;
    }
    pipe = CreateFileA(port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_SYSTEM, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
      Trace(kEventErrorTrace, "Failed to open device interrupt pipe on %s", port.c_str());
      Sleep(1000);
      continue;
    }
    // Its result is not checked. A failed size request leaves packetSize at 0, and the round then
    // counts as empty.
    ReadInterruptPacket(pipe, handles, &packetSize, &overlapped, &stopped);
    break;
  }
  std::vector<BYTE> buffer;
  if (pipe != INVALID_HANDLE_VALUE && !stopped) {
    // A packet size of 0 from the device names no packet: nothing is read, the read counts as empty.
    if (packetSize == 0) {
      result = 1;
      ++*retries;
    } else {
      // The block only grows. With block 0 and packet 8 it becomes 8. With block 64 and packet 8
      // it stays 64, which gives WaitInterruptPacket 64 / 8 = 8 packet slots.
      if (m_dwInterruptBlockSize == 0 || m_dwInterruptBlockSize < packetSize) m_dwInterruptBlockSize = packetSize;
      buffer.assign(m_dwInterruptBlockSize, 0);
      DWORD received = 0;
      const bool ok = WaitInterruptPacket(pipe, handles, packetSize, &overlapped, buffer.data(),
                                          DWORD(buffer.size()), &received, &stopped) != 0;
      if (ok && received > 0 && m_hNotifyEvent && m_hNotifyEvent != INVALID_HANDLE_VALUE) {
        // Decoding uses only the first byte of the buffer.
        const BYTE first = buffer[0];
        const char* label = m_dwButtonMode == 1   ? "Interrupt Index: %d"
                            : m_dwButtonMode == 2 ? "INTERRUPT_SIGNAL_ONLY"
                            : m_dwButtonMode == 3 ? "Interrupt Mask: Interrupt Data is %lx"
                                                  : "Interrupt Value: Interrupt Data is 0x%lx";
        if (m_dwButtonMode >= 1 && m_dwButtonMode <= 4) Trace(kEventTrace, label, int(first));
        std::vector<uint32_t> masks(m_buttonMasks.begin(), m_buttonMasks.end());
        const interrupts::ButtonHit hit = interrupts::Decode(m_dwButtonMode, first, m_buttonEvents.size(), masks,
                                                             m_bLcdMask != 0, m_dwLcdMask);
        // LCD text is relayed to the panel, and the round repeats without counting as empty.
        if (hit.lcd) {
          ReadLCD(buffer.data(), std::min<DWORD>(received, DWORD(buffer.size())));
        } else if (hit.signal) {
          // A bare signal carries no button, so no GUID is pending. In button mode 2,
          // GetNotificationData then polls the buttons to find out which one was pressed.
          m_pendingEvent = GUID_NULL;
          *found = true;
        } else if (hit.record >= 0) {
          if (m_dwButtonMode == 3) Trace(kEventTrace, "Interrupt Mask:  Button %d pressed", hit.record);
          if (m_dwButtonMode == 4) Trace(kEventTrace, "Interrupt Value:  Button %d pressed", hit.record);
          // The decoded record picks the entry whose GUID GetNotificationData will hand out.
          m_pendingEvent = m_buttonEvents[size_t(hit.record)].guid;
          *found = true;
        }
        result = *found ? 0 : 1;
      } else if (!stopped) {
        result = 1;
        ++*retries;
      }
    }
  }
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  CloseHandle(ioEvent);
  Trace(kEventTrace, "Exiting RunNotifications Thread :  %s", port.c_str());
  return result;
}

// Sends the channel request and waits for either its completion or the stop event. On completion
// with data, the packet size is derived from up to 12 reply bytes and 1 is returned. A stop sets
// *stopped; any other outcome returns 0 and leaves *packetSize unchanged.
int CQXwiaMiniDrv::ReadInterruptPacket(HANDLE pipe, HANDLE* handles, DWORD* packetSize, OVERLAPPED* overlapped,
                                       bool* stopped) {
  *stopped = false;
  BYTE reply[12] = {};
  DWORD returned = 0;
  if (!DeviceIoControl(pipe, kIoctlChannelAlign, nullptr, 0, reply, sizeof reply, &returned, overlapped) &&
      ::GetLastError() != ERROR_IO_PENDING)
    return 0;
  const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (wait == WAIT_OBJECT_0) {
    *stopped = true;
    return 0;
  }
  int result = 0;
  if (wait == WAIT_OBJECT_0 + 1) {
    DWORD got = 0;
    if (GetOverlappedResult(pipe, overlapped, &got, FALSE) && got > 0) {
      *packetSize = interrupts::PacketSize(reply, std::min<DWORD>(got, sizeof reply));
      Trace(kEventTrace, "Interrupt Pipe packet size = %d bytes", int(*packetSize));
      result = 1;
    }
    // Returns the manual-reset event to nonsignaled before the next request uses it.
    ResetEvent(overlapped->hEvent);
  }
  return result;
}

// Fills buffer with size / packetSize packets, one wait per slot, each written at offset slot *
// packetSize; 64 bytes with 8-byte packets means eight waits. *received holds the byte count of
// the last completed packet only, capped at packetSize. The result reflects the last slot handled,
// and a stop or failed wait ends the loop with 0.
int CQXwiaMiniDrv::WaitInterruptPacket(HANDLE pipe, HANDLE* handles, DWORD packetSize, OVERLAPPED* overlapped,
                                       BYTE* buffer, DWORD size, DWORD* received, bool* stopped) {
  *received = 0;
  if (packetSize == 0) return 0;
  const DWORD packets = size / packetSize;
  int result = 1;
  for (DWORD slot = 0; slot < packets && !*stopped; ++slot) {
    DWORD returned = 0;
    if (!DeviceIoControl(pipe, kIoctlWaitOnEvent, nullptr, 0, buffer + slot * packetSize, packetSize, &returned,
                         overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      result = 0;
      // A refused request leaves its slot unfilled and moves on to the next slot.
      continue;
    }
    const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    Trace(kEventTrace, "Wait loop fired, reason is %d, lasterror = %lx", int(wait), ::GetLastError());
    if (wait == WAIT_OBJECT_0) {
      *stopped = true;
      result = 0;
      break;
    }
    if (wait != WAIT_OBJECT_0 + 1) {
      result = 0;
      break;
    }
    DWORD got = 0;
    // Passing TRUE waits for the transfer to finish if the event fired early.
    if (GetOverlappedResult(pipe, overlapped, &got, TRUE)) {
      Trace(kEventTrace, "WAIT_OBJECT_0: GetOverLappedResult(): BytesReq=%d, BytesReceived=%d", int(packetSize),
            int(got));
      *received = std::min(got, packetSize);
      result = 1;
    } else {
      Trace(kEventTrace, "WAIT_OBJECT_0: GetOverLappedResult() failed: LastError=%lx", ::GetLastError());
      result = 0;
    }
    ResetEvent(overlapped->hEvent);
  }
  return result;
}

// Relays the packet's LCD string to the panel reader's pipe. Always returns 1, whether or not the
// string was sent.
int CQXwiaMiniDrv::ReadLCD(const BYTE* packet, DWORD received) {
  // The second byte holds the length, which is used here only for the trace.
  const int length = received > 1 ? packet[1] : 0;
  Trace(kEventTrace, "LCD length = %d", length);
  // The copy is bounded by what arrived and by the block less its two header bytes; a length
  // that leaves nothing relays nothing.
  const std::string text = interrupts::LcdText(packet, received, m_dwInterruptBlockSize);
  if (text.empty()) return 1;
  HANDLE lcd = CreateFileA(kLcdPipe, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (lcd != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    // Writes the terminating NUL as well, so the reader receives a C string.
    WriteFile(lcd, text.c_str(), DWORD(text.size() + 1), &written, nullptr);
    CloseHandle(lcd);
  }
  Trace(kEventTrace, "LCD string: %s", text.c_str());
  return 1;
}

// Locks the scanner, reads the button states, and makes the first pressed button, in index order,
// the pending event. The states are then cleared and the scanner unlocked. Fails with
// ERROR_NO_MORE_ITEMS when the scanner has no button interface, and with ERROR_LOCK_VIOLATION when
// the lock is refused.
HRESULT CQXwiaMiniDrv::PollButtons(bool* pressed) {
  *pressed = false;
  IButton* button = nullptr;
  if (FAILED(m_pScanner->QueryInterface(IID_IButton, reinterpret_cast<void**>(&button))) || !button)
    return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
  unsigned long error = 0;
  if (FAILED(m_pScanner->LockScanner(m_hSession, 1, 0, &error))) {
    button->Release();
    return HRESULT_FROM_WIN32(kLockViolation);
  }
  // Holds at least one entry, so data() is valid even when no buttons are configured.
  std::vector<unsigned char> states(std::max<size_t>(m_buttonEvents.size(), 1), 0);
  unsigned char count = 0;
  HRESULT hr = button->GetButtonCount(m_hSession, &count, &error);
  if (SUCCEEDED(hr))
    hr = button->GetButtonState(m_hSession, static_cast<unsigned char>(std::min<size_t>(count, m_buttonEvents.size())),
                                states.data(), &error);
  if (SUCCEEDED(hr)) {
    for (size_t p = 0; p < m_buttonEvents.size(); ++p) {
      if (!states[p]) continue;
      // When configured, turns the lamp on along with the press if the lamp is off.
      if (m_bLampAtButton) {
        unsigned char lampOn = 0;
        if (SUCCEEDED(m_pScanner->GetLampStatus(m_hSession, &lampOn, &error)) && !lampOn)
          m_pScanner->LampOn(m_hSession, &error);
      }
      Trace(kEventTrace, "Button %d pressed", int(p));
      m_pendingEvent = m_buttonEvents[p].guid;
      *pressed = true;
      break;
    }
    // The clear's result replaces hr, so a failed clear fails the poll even after a press was
    // recorded.
    hr = button->ClearButtonState(m_hSession, &error);
  }
  m_pScanner->UnlockScanner(m_hSession, &error);
  button->Release();
  return hr;
}

// Bit 1 of StatusMask sets the online state without asking the device. Bit 2 polls the buttons
// and, on a press, sets bit 4 of dwEventHandlingState. Without a scanner, or without bit 2, it
// returns S_OK.
STDMETHODIMP CQXwiaMiniDrv::GetStatus(PSTI_DEVICE_STATUS pDevStatus) {
  if (!pDevStatus) return E_INVALIDARG;
  return platform::GuardedHr([&]() -> HRESULT {
    pDevStatus->dwOnlineState = (pDevStatus->StatusMask & 1) ? 1 : 0;
    if (!m_pScanner || !(pDevStatus->StatusMask & 2)) return S_OK;
    bool pressed = false;
    const HRESULT hr = PollButtons(&pressed);
    if (pressed) pDevStatus->dwEventHandlingState |= 4;
    return hr;
  });
}

// Hands out the pending event only once: the GUID is cleared after copying, so a second call
// reports dwSize 0 and GUID_NULL. In button mode 2 the buttons are polled first, and a failed poll
// returns its error.
STDMETHODIMP CQXwiaMiniDrv::GetNotificationData(LPSTINOTIFY lpNotify) {
  if (!lpNotify) return E_INVALIDARG;
  return platform::GuardedHr([&]() -> HRESULT {
    if (m_dwButtonMode == 2) {
      if (!m_pScanner) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
      bool pressed = false;
      const HRESULT hr = PollButtons(&pressed);
      if (FAILED(hr)) return hr;
    }
    if (IsEqualGUID(m_pendingEvent, GUID_NULL)) {
      lpNotify->dwSize = 0;
      lpNotify->guidNotificationCode = GUID_NULL;
    } else {
      lpNotify->dwSize = sizeof(STINOTIFY);
      lpNotify->guidNotificationCode = m_pendingEvent;
      m_pendingEvent = GUID_NULL;
    }
    // The event data is always zeroed, so only the GUID carries information.
    std::memset(lpNotify->abNotificationData, 0, sizeof lpNotify->abNotificationData);
    return S_OK;
  });
}
