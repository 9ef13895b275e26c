// The reader thread of a page: StartScan and ReadScanEx into a ring of three buffers, which the
// caller's thread empties through Scan.
#pragma once

#include <atomic>
#include <memory>

#include "DRIVERLib.h"
#include "platform/Base.h"

// One buffer of the ring.
struct CScanBuffer {
  std::unique_ptr<BYTE[]> data;
  DWORD size = 0;
  DWORD readPos = 0;
  DWORD filled = 0;

  void Reset() {
    readPos = 0;
    filled = size;
  }
  void SetFilled(DWORD n) { filled = n; }
  bool IsEmpty() const { return readPos == filled; }
  // Copies min(n, filled - readPos) bytes to `destination`; returns the count.
  DWORD Read(BYTE* destination, DWORD n);
};

class CScanThread {
 public:
  // Largest buffer the ring makes (bytes); a line longer than this cannot be scanned.
  static constexpr uint64_t kMaxBufferBytes = 64ull << 20;

  CScanThread();
  virtual ~CScanThread();
  CScanThread(const CScanThread&) = delete;
  CScanThread& operator=(const CScanThread&) = delete;

  // Hands out up to `requested` bytes of the page at `destination`: phase 2 starts the reader.
  // `*count` receives the bytes delivered and `*status` 0, 15 (end of page) or the toolkit code
  // that stopped the reader. False when the ring broke down (the wait failed or was ended by a
  // quit message without an end of page).
  bool Scan(WORD phase, BYTE* destination, DWORD requested, DWORD* count, WORD* status, DWORD bytesPerLine,
            DWORD totalLines, IScanner* scanner, unsigned long session);
  // Stops the reader and frees the ring.
  void Stop();

  DWORD BufferSize() const { return m_bufferSize; }
  // Tests: `hook` runs on the reader thread when the page's last buffer has been counted and
  // before the end of the page is published (null: none).
  using EndOfPageHook = void (*)();
  static void SetEndOfPageHook(EndOfPageHook hook);
  // Tests: `hook` runs on the consumer when it has woken for an empty ring and taken its first look
  // at the reader's status (null: none).
  using WakeHook = void (*)();
  static void SetWakeHook(WakeHook hook);
  DWORD LinesPerBuffer() const { return m_linesPerBuffer; }

 private:
  bool Start();
  static DWORD WINAPI ThreadEntry(LPVOID self);
  void ThreadProc();
  void Finish(unsigned long status, bool failed);
  // Counts the buffer just filled, publishes the end of the page and hands the buffer over.
  void HandOverLastBuffer();

  static std::atomic<EndOfPageHook> s_endOfPageHook;
  static std::atomic<WakeHook> s_wakeHook;

  DWORD m_bufferSize = 0;
  DWORD m_linesPerBuffer = 0;
  DWORD m_linesLeft = 0;
  DWORD m_bytesPerLine = 0;
  HANDLE m_hThread = nullptr;
  HANDLE m_hFreeSem = nullptr;
  HANDLE m_hFilledSem = nullptr;
  HANDLE m_hDoneEvent = nullptr;
  HANDLE m_hStopEvent = nullptr;
  std::atomic<LONG> m_status{0};
  std::atomic<LONG> m_produced{0};  // buffers the reader handed over this page
  LONG m_consumed = 0;              // buffers the consumer took
  CScanBuffer m_buffers[3];
  CScanBuffer* m_pCurrent = nullptr;
  IScanner* m_pScanner = nullptr;
  unsigned long m_hSession = 0;
  LONG m_readIndex = 0;
  LONG m_writeIndex = 0;
};

// Waits for any of `handles` or for window messages, dispatching up to 101 messages a pass. The
// index of the handle that ended the wait, `count` after a quit message (posted again), or the
// failure value of the wait.
DWORD PumpWait(DWORD count, const HANDLE* handles);
