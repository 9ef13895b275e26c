// Waitable objects: registration and wake-up of the waits in progress.
#include "platform/internal/Waitable.h"

#include <algorithm>
#include <climits>

#include "Futex.h"

namespace platform {

std::mutex& WaitLock() {
  // Never destroyed: threads end and handles close during exit. Held around fork (ForkGuard.cpp).
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void WakeWaiter(Waiter* waiter) {
  if (waiter->sharedCounter) {
    waiter->sharedCounter->fetch_add(1);
    futex::Wake(waiter->sharedCounter, INT_MAX, true);
  } else {
    waiter->word.fetch_add(1);
    futex::Wake(&waiter->word, 1, false);
  }
}

void Waitable::RemoveWaiterLocked(Waiter* waiter) {
  auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
  if (it != m_waiters.end()) m_waiters.erase(it);
}

void Waitable::NotifyWaitersLocked() {
  for (Waiter* w : m_waiters) WakeWaiter(w);
}

}  // namespace platform
