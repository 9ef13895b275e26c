// The reader thread and its ring of three buffers.
#include "CScanThread.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ScanErrors.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"

namespace {

// Reader statuses for failures the device did not name: a failed call without a toolkit code
// (mapped to KESTA_E_UNKNOWN) and a read that made no progress or claimed more than it was given
// (a communication failure).
constexpr LONG kStatusFailedWithoutCode = 0xFFFF;
constexpr LONG kStatusBadRead = 12;
constexpr LONG kStatusNoRing = 2;

}  // namespace

std::atomic<CScanThread::EndOfPageHook> CScanThread::s_endOfPageHook{nullptr};
std::atomic<CScanThread::WakeHook> CScanThread::s_wakeHook{nullptr};

DWORD CScanBuffer::Read(BYTE* destination, DWORD n) {
  DWORD available = filled > readPos ? filled - readPos : 0;
  DWORD count = std::min(n, available);
  if (count) std::memcpy(destination, data.get() + readPos, count);
  readPos += count;
  return count;
}

DWORD PumpWait(DWORD count, const HANDLE* handles) {
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + count) return r;
    MSG msg;
    for (int i = 0; i < 101 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        return count;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

CScanThread::CScanThread() = default;

CScanThread::~CScanThread() {
  Stop();
  if (m_pScanner) m_pScanner->Release();
  m_pScanner = nullptr;
}

bool CScanThread::Scan(WORD phase, BYTE* destination, DWORD requested, DWORD* count, WORD* status, DWORD bytesPerLine,
                       DWORD totalLines, IScanner* scanner, unsigned long session) {
  *count = 0;
  *status = 0;
  if (phase == 2) {
    if (scanner) scanner->AddRef();
    if (m_pScanner) m_pScanner->Release();
    m_pScanner = scanner;
    m_hSession = session;
    m_bytesPerLine = bytesPerLine;
    // At least 64 KiB and 16 lines a buffer, counted in 64 bits and bounded.
    uint64_t size = std::max<uint64_t>(requested, 0x10000);
    while (bytesPerLine && size < uint64_t(bytesPerLine) * 16) size *= 2;
    if (bytesPerLine == 0 || !m_pScanner || size > kMaxBufferBytes) {
      *status = WORD(kStatusNoRing);
      return true;
    }
    m_linesPerBuffer = DWORD(size / bytesPerLine);
    m_bufferSize = m_linesPerBuffer * bytesPerLine;
    m_linesLeft = totalLines;
    if (!Start()) {
      *status = WORD(kStatusNoRing);
      return true;
    }
  }
  if (!m_hThread && !m_pCurrent) {
    // No page is running (the ring was never started or is already stopped).
    *status = WORD(m_status.load() ? m_status.load() : kStatusNoRing);
    return true;
  }
  if (!m_pCurrent) {
    HANDLE handles[3] = {m_hThread, m_hDoneEvent, m_hFilledSem};
    DWORD r = PumpWait(3, handles);
    LONG s = m_status.load();
    if (WakeHook hook = s_wakeHook.load()) hook();
    // The reader may have failed since the first look: once its done event is seen, the status it
    // published before setting the event is read again, so the device's code is not lost.
    const bool done = WaitForSingleObject(m_hDoneEvent, 0) == WAIT_OBJECT_0;
    if (done) s = m_status.load();
    if ((s != 0 && s != kTerrScannerEndOfPage) || done) {
      *status = WORD(s ? s : kStatusFailedWithoutCode);
      return true;
    }
    if (r == WAIT_OBJECT_0 + 2 || (r == WAIT_OBJECT_0 && WaitForSingleObject(m_hFilledSem, 0) == WAIT_OBJECT_0)) {
      m_pCurrent = &m_buffers[m_readIndex];
      ++m_consumed;
    } else if (s == kTerrScannerEndOfPage) {
      *status = WORD(s);
      return true;
    } else {
      return false;
    }
  }
  *count = m_pCurrent->Read(destination, requested);
  if (m_pCurrent->IsEmpty()) {
    m_pCurrent->Reset();
    m_pCurrent = nullptr;
    m_readIndex = (m_readIndex + 1) % 3;
    ReleaseSemaphore(m_hFreeSem, 1, nullptr);
  }
  // The end of the page is reported with the last bytes of the ring, never before them.
  LONG s = m_status.load();
  if (s == kTerrScannerEndOfPage && (m_pCurrent || m_consumed < m_produced.load())) s = 0;
  *status = WORD(s);
  return true;
}

bool CScanThread::Start() {
  Stop();
  m_status = 0;
  m_produced = 0;
  m_consumed = 0;
  for (CScanBuffer& b : m_buffers) {
    b.data.reset(new (std::nothrow) BYTE[m_bufferSize]);
    b.size = b.data ? m_bufferSize : 0;
    b.Reset();
    if (!b.data) {
      Stop();
      return false;
    }
  }
  m_pCurrent = nullptr;
  m_readIndex = m_writeIndex = 0;
  m_hFilledSem = CreateSemaphoreW(nullptr, 0, 3, nullptr);
  m_hFreeSem = CreateSemaphoreW(nullptr, 3, 3, nullptr);
  m_hDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_hFilledSem && m_hFreeSem && m_hDoneEvent && m_hStopEvent)
    m_hThread = CreateThread(nullptr, 0, &CScanThread::ThreadEntry, this, 0, nullptr);
  if (!m_hThread) {
    Stop();
    return false;
  }
  return true;
}

DWORD WINAPI CScanThread::ThreadEntry(LPVOID self) {
  static_cast<CScanThread*>(self)->ThreadProc();
  return 0;
}

void CScanThread::Finish(unsigned long status, bool failed) {
  m_status.exchange(LONG(status ? status : (failed ? kStatusFailedWithoutCode : kStatusBadRead)));
  SetEvent(m_hDoneEvent);
}

void CScanThread::ThreadProc() {
  unsigned long error = 0;
  if (FAILED(m_pScanner->StartScan(m_hSession, &error))) {
    Finish(error, true);
    return;
  }
  for (;;) {
    HANDLE handles[2] = {m_hFreeSem, m_hStopEvent};
    if (PumpWait(2, handles) != WAIT_OBJECT_0 || WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0) return;
    CScanBuffer& buffer = m_buffers[m_writeIndex];
    buffer.Reset();
    const DWORD lines = std::min(m_linesPerBuffer, m_linesLeft);
    const DWORD wanted = lines * m_bytesPerLine;
    unsigned long read = 0;
    error = 0;
    HRESULT hr = m_pScanner->ReadScanEx(m_hSession, buffer.data.get(), wanted, &read, &error);
    if (read > wanted) {
      // A count the buffer cannot hold is never believed.
      Finish(kStatusBadRead, false);
      return;
    }
    const DWORD linesRead = DWORD(read) / m_bytesPerLine;
    buffer.SetFilled(DWORD(read));
    if (error == kTerrScannerEndOfPage || error == kTerrAdfEndOfPage) {
      m_linesLeft = 0;
      HandOverLastBuffer();
      return;
    }
    if (FAILED(hr)) {
      Finish(error, true);
      return;
    }
    if (linesRead == 0) {
      Finish(kStatusBadRead, false);
      return;
    }
    m_writeIndex = (m_writeIndex + 1) % 3;
    m_linesLeft -= std::min(linesRead, m_linesLeft);
    // Every line of the page has arrived: that is its end, whether or not the device said so.
    if (m_linesLeft == 0) {
      HandOverLastBuffer();
      return;
    }
    ++m_produced;
    ReleaseSemaphore(m_hFilledSem, 1, nullptr);
  }
}

void CScanThread::HandOverLastBuffer() {
  // The buffer is counted before the end is published: a consumer that sees the end must also see
  // the buffer still waiting, or it would end the page without it.
  ++m_produced;
  if (EndOfPageHook hook = s_endOfPageHook.load()) hook();
  m_status.exchange(kTerrScannerEndOfPage);
  ReleaseSemaphore(m_hFilledSem, 1, nullptr);
}

void CScanThread::SetEndOfPageHook(EndOfPageHook hook) { s_endOfPageHook.store(hook); }

void CScanThread::SetWakeHook(WakeHook hook) { s_wakeHook.store(hook); }

void CScanThread::Stop() {
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  for (HANDLE* h : {&m_hFreeSem, &m_hFilledSem, &m_hDoneEvent, &m_hStopEvent})
    if (*h) {
      CloseHandle(*h);
      *h = nullptr;
    }
  for (CScanBuffer& b : m_buffers) {
    b.data.reset();
    b.size = b.readPos = b.filled = 0;
  }
  m_pCurrent = nullptr;
}
