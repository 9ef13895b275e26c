// The machine-wide registry change counter: a memory-mapped word and a robust writer lock.
#include "ChangeCounter.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::registry {

namespace {
constexpr size_t kFileSize = 4096;
constexpr uint32_t kLockReady = 0x4B4C5851;  // "QXLK": the writer lock is set up
}  // namespace

// The file's layout. The word keeps offset 0; the lock lies on cache lines of its own.
struct CounterPage {
  uint64_t word;
  alignas(64) uint32_t lockReady;
  alignas(64) pthread_mutex_t lock;
};
static_assert(sizeof(CounterPage) <= kFileSize);

ChangeCounter::~ChangeCounter() {
  if (m_page) ::munmap(m_page, kFileSize);
}

bool ChangeCounter::Open(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  auto fail = [fd] {
    int e = errno;
    ::close(fd);
    errno = e;
    return false;
  };
  // One process at a time sets the file up; the others find it ready.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return fail();
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail();
  if (st.st_size < static_cast<off_t>(kFileSize) && ::ftruncate(fd, kFileSize) != 0) return fail();
  void* map = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return fail();
  auto* page = static_cast<CounterPage*>(map);
  std::atomic_ref<uint32_t> ready(page->lockReady);
  if (ready.load(std::memory_order_acquire) != kLockReady) {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&page->lock, &attr);
    ::pthread_mutexattr_destroy(&attr);
    ready.store(kLockReady, std::memory_order_release);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  m_page = page;
  m_word = &page->word;
  return true;
}

uint64_t ChangeCounter::Load() const { return std::atomic_ref<uint64_t>(*m_word).load(std::memory_order_acquire); }

bool ChangeCounter::Lock() {
  int rc = ::pthread_mutex_lock(&m_page->lock);
  if (rc == EOWNERDEAD) {
    // Its holder died mid-write: the transaction was never committed, and the pending mark it
    // left is renewed by this writer's own.
    ::pthread_mutex_consistent(&m_page->lock);
    rc = 0;
  }
  return rc == 0;
}

void ChangeCounter::Unlock() { ::pthread_mutex_unlock(&m_page->lock); }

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
  int rc = ::pthread_mutex_trylock(&m_page->lock);
  if (rc == EOWNERDEAD) {
    ::pthread_mutex_consistent(&m_page->lock);
    rc = 0;
  }
  if (rc != 0) return false;  // a writer is at work
  bool cleared = (Load() & kPending) != 0;
  if (cleared) CountWrite();
  ::pthread_mutex_unlock(&m_page->lock);
  return cleared;
}

}  // namespace platform::registry
