// Transfers on host descriptors that may run on in a worker until they complete or are cancelled.
#include "FdChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Base.h"
#include "platform/Threads.h"

namespace platform::network {

// The cancel pipe is polled by workers alongside the descriptor. When it cannot be created, both
// ends stay -1 and workers poll the descriptor alone.
FdChannel::FdChannel(int fd) : m_fd(fd) {
  if (::pipe2(m_cancel, O_CLOEXEC | O_NONBLOCK) != 0) m_cancel[0] = m_cancel[1] = -1;
}

FdChannel::~FdChannel() {
  // Cancel reaps every worker before the descriptors they poll are closed.
  Cancel();
  if (m_fd >= 0) ::close(m_fd);
  if (m_cancel[0] >= 0) ::close(m_cancel[0]);
  if (m_cancel[1] >= 0) ::close(m_cancel[1]);
}

// Adds to done without blocking. A read returns after its first successful recv; a write repeats
// send until every byte is gone. Returns an errno value, or 0 with wouldBlock set when nothing is
// ready. For example, a 10-byte write whose send takes 6 bytes and then would block ends with done
// 6 and wouldBlock true.
int FdChannel::TransferNow(bool write, BYTE* buffer, DWORD count, DWORD& done, bool& wouldBlock) {
  wouldBlock = false;
  while (true) {
    ssize_t n = write ? ::send(m_fd, buffer + done, count - done, MSG_DONTWAIT | MSG_NOSIGNAL)
                      : ::recv(m_fd, buffer + done, count - done, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wouldBlock = true;
        return 0;
      }
      return errno;
    }
    done += DWORD(n);
    if (!write || n == 0 || done == count) return 0;
  }
}

// Returns true only when poll reports readiness within timeoutMs (-1 waits without end). A
// time-out or a poll failure gives false.
bool FdChannel::WaitReady(bool write, int timeoutMs) {
  pollfd p{m_fd, short(write ? POLLOUT : POLLIN), 0};
  while (true) {
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

int FdChannel::Start(bool write, BYTE* buffer, DWORD count, OVERLAPPED* overlapped, DWORD& done, DWORD timeoutMs) {
  done = 0;
  // A zero count completes at once with nothing done.
  if (count == 0) return 0;
  bool wouldBlock = false;
  int error = TransferNow(write, buffer, count, done, wouldBlock);
  // A read that already got bytes has its result, even though the descriptor would now block.
  if (!wouldBlock || (!write && done > 0)) return error;
  if (!overlapped) {
    // Waits in pieces so that a time-out covers the whole call.
    DWORD start = GetTickCount();
    while (true) {
      DWORD spent = GetTickCount() - start;
      if (timeoutMs != INFINITE && spent >= timeoutMs) return ETIMEDOUT;
      // For example, timeoutMs 500 with 200 spent makes the next poll wait 300.
      int wait = timeoutMs == INFINITE ? -1 : int(timeoutMs - spent);
      if (!WaitReady(write, wait)) continue;
      error = TransferNow(write, buffer, count, done, wouldBlock);
      if (error || (!wouldBlock && (!write || done == count)) || (!write && done > 0)) return error;
    }
  }
  std::unique_lock<std::mutex> lock(m_lock);
  overlapped->Internal = ERROR_IO_PENDING;
  overlapped->InternalHigh = 0;
  if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
  m_pending.emplace_back();
  Pending* pending = &m_pending.back();
  pending->overlapped = overlapped;
  pending->write = write;
  // The worker resumes from the bytes already done. It takes m_lock only to publish its result, so
  // it cannot finish before the record fields above are set.
  pending->worker = std::thread(&FdChannel::Run, this, pending, write, buffer, count, done);
  return ERROR_IO_PENDING;
}

// Runs until a byte in the cancel pipe ends it with ECANCELED, a read gets data or end of stream,
// or a write sends every byte. It then publishes the result under the lock to both the record and
// the OVERLAPPED.
void FdChannel::Run(Pending* pending, bool write, BYTE* buffer, DWORD count, DWORD done) {
  int error = 0;
  while (true) {
    pollfd p[2] = {{m_fd, short(write ? POLLOUT : POLLIN), 0}, {m_cancel[0], POLLIN, 0}};
    int r = ::poll(p, m_cancel[0] >= 0 ? 2 : 1, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (m_cancel[0] >= 0 && (p[1].revents & POLLIN)) {
      error = ECANCELED;
      break;
    }
    bool wouldBlock = false;
    error = TransferNow(write, buffer, count, done, wouldBlock);
    if (error || wouldBlock) {
      if (error) break;
      continue;
    }
    if (!write || done == count) break;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  pending->error = error;
  pending->done = done;
  pending->finished = true;
  OVERLAPPED* o = pending->overlapped;
  o->Internal = error ? Win32FromErrno(error) : 0;
  o->InternalHigh = done;
  if (o->hEvent) SetEvent(reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(o->hEvent) & ~uintptr_t(1)));
  m_changed.notify_all();
}

// Needs m_lock held. The error is copied before the record is erased. The join runs with the lock
// released so other callers are not held up.
int FdChannel::Reap(std::unique_lock<std::mutex>& lock, Pending* pending) {
  m_changed.wait(lock, [&] { return pending->finished; });
  int error = pending->error;
  std::thread worker = std::move(pending->worker);
  for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
    if (&*it == pending) {
      m_pending.erase(it);
      break;
    }
  lock.unlock();
  if (worker.joinable()) worker.join();
  lock.lock();
  return error;
}

// When not waiting, a running transfer gives ERROR_IO_INCOMPLETE. Without a record, the result
// comes from the OVERLAPPED: 0 means success, ERROR_OPERATION_ABORTED maps to ECANCELED, and any
// other code maps to ECONNRESET.
DWORD FdChannel::Result(OVERLAPPED* overlapped, DWORD& done, bool wait, int& error) {
  std::unique_lock<std::mutex> lock(m_lock);
  for (Pending& p : m_pending) {
    if (p.overlapped != overlapped) continue;
    if (!p.finished && !wait) return ERROR_IO_INCOMPLETE;
    Pending* pending = &p;
    error = Reap(lock, pending);
    done = DWORD(overlapped->InternalHigh);
    return 0;
  }
  // Completed at once, or already collected.
  done = DWORD(overlapped->InternalHigh);
  error = overlapped->Internal == 0 ? 0 : overlapped->Internal == ERROR_OPERATION_ABORTED ? ECANCELED : ECONNRESET;
  return 0;
}

void FdChannel::WaitWrites() {
  std::unique_lock<std::mutex> lock(m_lock);
  // Finished writes still in m_pending do not hold this up.
  m_changed.wait(lock, [&] {
    for (const Pending& p : m_pending)
      if (p.write && !p.finished) return false;
    return true;
  });
}

// One byte wakes every worker; each ends with ECANCELED unless it had already finished. Draining
// the pipe afterward keeps the stale byte from cancelling later workers.
void FdChannel::Cancel() {
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_pending.empty()) return;
  char one = 1;
  if (m_cancel[1] >= 0) (void)!::write(m_cancel[1], &one, 1);
  while (!m_pending.empty()) Reap(lock, &m_pending.front());
  char drain[16];
  while (m_cancel[0] >= 0 && ::read(m_cancel[0], drain, sizeof drain) > 0) {
  }
}

DWORD Win32FromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN: return ERROR_BROKEN_PIPE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM:
    case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
    // Any errno not listed becomes ERROR_GEN_FAILURE.
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace platform::network
