// A change counter shared by every process of a machine, with the registry's writer lock.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform::registry {

struct CounterPage;

// A 64-bit word in a small memory-mapped file under the machine's state folder. Bit 63 says a
// write is in progress (set before a transaction begins, cleared after it committed); the other
// bits count writes. A reader that saw the same word without the pending bit before and after its
// read knows no change was committed in between, which is what makes a per-process cache safe.
//
// Writers take a robust process-shared mutex kept in the same file. It belongs to the thread that
// took it, never to a forked child, and the kernel marks it abandoned when its holder dies; the
// pending bit a dead writer left set keeps readers off their caches until a reader takes the free
// lock and clears it (or the next writer renews it).
class ChangeCounter {
 public:
  static constexpr uint64_t kPending = uint64_t(1) << 63;

  ChangeCounter() = default;
  ~ChangeCounter();
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;

  // Opens or creates the file and maps it (no descriptor stays open). Returns false with errno set
  // when it cannot be mapped. While it sets up a new file it holds an flock on it: the caller keeps
  // forks of this process out meanwhile, so that no child inherits that lock.
  bool Open(const std::filesystem::path& file);

  // The current word (acquire ordering).
  uint64_t Load() const;

  // The writer lock (a robust mutex: a holder that died leaves it to the next locker).
  bool Lock();
  void Unlock();
  // With the lock held: marks a write as pending, then counts it and clears the mark.
  void MarkPending();
  void CountWrite();

  // Clears a pending mark whose writer is gone: when the lock is free and the mark is still set,
  // its writer died mid-write; the write is counted and the mark cleared. Returns true when it
  // cleared one. The caller must not hold the lock.
  bool ClearAbandonedMark();

 private:
  CounterPage* m_page = nullptr;
  uint64_t* m_word = nullptr;
};

}  // namespace platform::registry
