// A change counter shared by every process of a machine, with the registry's writer lock.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform::registry {

// A 64-bit word in a small memory-mapped file under the machine's state folder. Bit 63 says a
// write is in progress (set before a transaction begins, cleared after it committed); the other
// bits count writes. A reader that saw the same word without the pending bit before and after its
// read knows no change was committed in between, which is what makes a per-process cache safe.
//
// Writers take an exclusive flock on the same file. The kernel drops the lock when a writer dies;
// the pending bit it left set keeps readers off their caches until a reader finds the lock free
// and clears it (or the next writer renews it).
class ChangeCounter {
 public:
  static constexpr uint64_t kPending = uint64_t(1) << 63;

  ChangeCounter() = default;
  ~ChangeCounter();
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;

  // Opens or creates the file. Returns false with errno set when it cannot be mapped.
  bool Open(const std::filesystem::path& file);

  // The current word (acquire ordering).
  uint64_t Load() const;

  // The writer lock (an exclusive flock, released by the kernel when the process dies).
  bool Lock();
  void Unlock();
  // With the lock held: marks a write as pending, then counts it and clears the mark.
  void MarkPending();
  void CountWrite();

  // Clears a pending mark whose writer is gone: when the lock is free (or held by this process,
  // which the caller knows is not writing) and the mark is still set, its writer died mid-write;
  // the write is counted and the mark cleared. Returns true when it cleared one.
  bool ClearAbandonedMark();

 private:
  int m_fd = -1;
  uint64_t* m_word = nullptr;
};

}  // namespace platform::registry
