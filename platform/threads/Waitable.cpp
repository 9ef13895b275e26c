// Waitable objects: registration and wake-up of the waits in progress.
#include "platform/internal/Waitable.h"

#include <pthread.h>

#include <algorithm>
#include <climits>

#include "Futex.h"

namespace platform {

namespace {

std::mutex* g_waitLock = nullptr;

void LockBeforeFork() { g_waitLock->lock(); }
void UnlockAfterFork() { g_waitLock->unlock(); }

}  // namespace

std::mutex& WaitLock() {
  // Never destroyed: threads end and handles close during exit. Held around fork so that a child
  // does not inherit it locked by a thread it does not have.
  static std::mutex* lock = [] {
    g_waitLock = new std::mutex;
    ::pthread_atfork(&LockBeforeFork, &UnlockAfterFork, &UnlockAfterFork);
    return g_waitLock;
  }();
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
