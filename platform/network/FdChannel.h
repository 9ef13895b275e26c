// A host descriptor (socket or device connection) whose transfers may run on after the call returns.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "platform/internal/Handles.h"

namespace platform::network {

class FdChannel : public KernelObject {
 public:
  explicit FdChannel(int fd);
  ~FdChannel() override;
  FdChannel(const FdChannel&) = delete;
  FdChannel& operator=(const FdChannel&) = delete;

  int Fd() const { return m_fd; }

  // Starts a transfer. A read takes what has arrived (at least one byte, 0 when the peer closed),
  // a write sends every byte. Returns 0 with `done` when it ended at once, ERROR_IO_PENDING when
  // it runs on (it then completes into `overlapped` and sets its event), or an errno value.
  // Without `overlapped` the call waits up to timeoutMs (INFINITE: no limit; ETIMEDOUT after it).
  int Start(bool write, BYTE* buffer, DWORD count, OVERLAPPED* overlapped, DWORD& done, DWORD timeoutMs = INFINITE);
  // The outcome of an overlapped transfer: ERROR_IO_INCOMPLETE while it runs and !wait, else the
  // errno value it ended with (0 on success; ECANCELED when cancelled) and its byte count.
  DWORD Result(OVERLAPPED* overlapped, DWORD& done, bool wait, int& error);
  // Ends every transfer still running; they complete with ECANCELED.
  void Cancel();
  // Waits until every overlapped write started so far has ended (its outcome stays to be collected).
  void WaitWrites();
  // Waits until the descriptor is readable or writable, up to timeoutMs (-1: no limit); false on time-out.
  bool WaitReady(bool write, int timeoutMs);

 private:
  struct Pending {
    OVERLAPPED* overlapped = nullptr;
    bool write = false;
    std::thread worker;
    bool finished = false;
    int error = 0;
    DWORD done = 0;
  };
  int TransferNow(bool write, BYTE* buffer, DWORD count, DWORD& done, bool& wouldBlock);
  void Run(Pending* pending, bool write, BYTE* buffer, DWORD count, DWORD doneSoFar);
  int Reap(std::unique_lock<std::mutex>& lock, Pending* pending);

  int m_fd;
  int m_cancel[2] = {-1, -1};  // a pipe whose readability wakes the workers to cancel
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::list<Pending> m_pending;
};

// Maps an errno value to the platform's error numbers.
DWORD Win32FromErrno(int error);

}  // namespace platform::network
