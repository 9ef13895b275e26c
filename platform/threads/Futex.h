// Futex calls on 32-bit words: the sleeping and waking primitive of every wait.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace platform::futex {

// Sleeps while *word == expected, at most `timeoutMs` (negative: no limit). `shared` words live in
// memory mapped by several processes. Returns early on a wake, a change of the word or a signal.
inline void Wait(std::atomic<uint32_t>* word, uint32_t expected, long long timeoutMs, bool shared) {
  timespec ts{};
  timespec* pts = nullptr;
  if (timeoutMs >= 0) {
    ts.tv_sec = time_t(timeoutMs / 1000);
    ts.tv_nsec = long((timeoutMs % 1000) * 1000000);
    pts = &ts;
  }
  int op = shared ? FUTEX_WAIT : (FUTEX_WAIT | FUTEX_PRIVATE_FLAG);
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, expected, pts, nullptr, 0);
}

// Wakes up to `count` sleepers on the word.
inline void Wake(std::atomic<uint32_t>* word, int count, bool shared) {
  int op = shared ? FUTEX_WAKE : (FUTEX_WAKE | FUTEX_PRIVATE_FLAG);
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, count, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "futex words are plain 32-bit atomics");

}  // namespace platform::futex
