// Waitable kernel objects and the wake-up records of the wait functions, for the areas whose
// objects can be waited on (threads, events, mutexes, semaphores, and later processes).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/internal/Handles.h"

namespace platform {

class SharedObjectTable;

// One wait in progress. The waiting thread sleeps on `word`, or, when the wait includes named
// objects, on the machine table's change counter (`sharedCounter`), which every process bumps.
struct Waiter {
  std::atomic<uint32_t> word{0};
  std::atomic<uint32_t>* sharedCounter = nullptr;
};

// Makes a sleeping waiter re-check the objects it waits for.
void WakeWaiter(Waiter* waiter);

// The process's lock over the state of its local waitable objects (never held while sleeping).
std::mutex& WaitLock();

// Base of every object the wait functions accept. The wait functions call IsSignalledLocked and
// AcquireLocked on the waiting thread with WaitLock() held and, for a named object, the lock of
// its machine table as well (taken first).
class Waitable : public KernelObject {
 public:
  // The machine table a named object lives in; null for an object of this process only.
  virtual SharedObjectTable* SharedTable() const { return nullptr; }
  // Identifies the object behind the handle: equal for two handles of one object.
  virtual const void* Identity() const { return this; }
  // True when the handle was opened with the right to wait (SYNCHRONIZE).
  virtual bool MayWait() const { return true; }
  // True when a wait of the calling thread is satisfied now.
  virtual bool IsSignalledLocked() = 0;
  // Consumes the signal for the calling thread, whose wait it satisfied (auto-reset, count,
  // ownership). Returns true when the thread thereby owns a mutex whose last owner ended.
  virtual bool AcquireLocked() { return false; }

  // Registration of the waits in progress on a local object (WaitLock() held).
  void AddWaiterLocked(Waiter* waiter) { m_waiters.push_back(waiter); }
  void RemoveWaiterLocked(Waiter* waiter);

 protected:
  // Wakes the waits registered on this object; call with WaitLock() held after a state change.
  void NotifyWaitersLocked();

 private:
  std::vector<Waiter*> m_waiters;
};

}  // namespace platform
