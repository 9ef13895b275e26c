// The machine-wide registry change counter: a memory-mapped word and an flock writer lock.
#include "ChangeCounter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::registry {

namespace {
constexpr size_t kFileSize = 4096;
}

ChangeCounter::~ChangeCounter() {
  if (m_word) ::munmap(m_word, kFileSize);
  if (m_fd >= 0) ::close(m_fd);
}

bool ChangeCounter::Open(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  // Two processes may create the file at once; growing it is idempotent and leaves zeros.
  if (st.st_size < static_cast<off_t>(kFileSize) && ::ftruncate(fd, kFileSize) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  void* map = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  m_fd = fd;
  m_word = static_cast<uint64_t*>(map);
  return true;
}

uint64_t ChangeCounter::Load() const { return std::atomic_ref<uint64_t>(*m_word).load(std::memory_order_acquire); }

bool ChangeCounter::Lock() {
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void ChangeCounter::Unlock() { ::flock(m_fd, LOCK_UN); }

void ChangeCounter::MarkPending() {
  // Alone now: a pending mark still set was left by a writer that died; it is simply renewed.
  std::atomic_ref<uint64_t> word(*m_word);
  uint64_t count = (word.load(std::memory_order_relaxed) + 1) & ~kPending;
  word.store(count | kPending, std::memory_order_seq_cst);
}

void ChangeCounter::CountWrite() {
  std::atomic_ref<uint64_t> word(*m_word);
  uint64_t count = ((word.load(std::memory_order_relaxed) & ~kPending) + 1) & ~kPending;
  word.store(count, std::memory_order_seq_cst);
}

bool ChangeCounter::ClearAbandonedMark() {
  if (!(Load() & kPending)) return false;
  if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) return false;  // a writer is at work
  bool cleared = (Load() & kPending) != 0;
  if (cleared) CountWrite();
  ::flock(m_fd, LOCK_UN);
  return cleared;
}

}  // namespace platform::registry
