// The wait functions: one or several objects, any or all, with time-outs and message input.
#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Futex.h"
#include "ProcessIdentity.h"
#include "SharedObjectTable.h"
#include "SyncObject.h"
#include "ThreadObject.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"
#include "platform/internal/MessageWait.h"
#include "platform/internal/Waitable.h"

namespace platform {

namespace {

// How often a wait on a named mutex checks whether its owner is still there: a process that is
// killed leaves no one to signal its mutexes.
constexpr long long kOwnerPollMs = 20;
// An internal result that never leaves WaitFor; the loop keeps sleeping while it stands.
constexpr DWORD kNotSatisfied = 0xFFFFFFFEu;

std::atomic<const MessageQueueHooks*> g_hooks{nullptr};

// Threads inside a message wait, by thread id (WaitLock() held).
std::unordered_map<DWORD, Waiter*>& MessageWaiters() {
  // Never freed, so the map stays usable for threads still waiting while the process exits.
  static auto* waiters = new std::unordered_map<DWORD, Waiter*>;
  return *waiters;
}

struct MessageWait {
  DWORD wakeMask;
  DWORD flags;
};

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

DWORD Fail(DWORD error) {
  SetLastError(error);
  return WAIT_FAILED;
}

// The pseudo handle has no table entry, so it is resolved before the table lookup.
std::shared_ptr<Waitable> ResolveWaitable(HANDLE handle) {
  if (handle == GetCurrentThread()) return LookupThread(handle);
  return LookupHandleAs<Waitable>(handle);
}

// Tests the objects and, when the wait is satisfied, applies it. All locks are held.
DWORD CheckLocked(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, const MessageWait* message,
                  bool input) {
  DWORD n = DWORD(objects.size());
  // In wait-any, the first signalled object in array order wins and only it is acquired. Message
  // input counts only when no object is signalled and reports index n.
  if (!waitAll) {
    for (DWORD i = 0; i < n; ++i) {
      if (objects[i]->IsSignalledLocked()) return (objects[i]->AcquireLocked() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    }
    if (message && input) return WAIT_OBJECT_0 + n;
    return kNotSatisfied;
  }
  // In wait-all, nothing is acquired unless every object is signalled (and input is present for a
  // message wait). All objects are then acquired under the same locks. The result names the first
  // abandoned one; for example, an abandoned mutex at position 1 gives WAIT_ABANDONED_0+1.
  for (const auto& object : objects) {
    if (!object->IsSignalledLocked()) return kNotSatisfied;
  }
  if (message && !input) return kNotSatisfied;
  DWORD result = WAIT_OBJECT_0;
  for (DWORD i = 0; i < n; ++i) {
    if (objects[i]->AcquireLocked() && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
  }
  return result;
}

// Every handle is resolved and checked before anything is registered, so an error leaves no waiter
// behind. Named objects must all come from one table, and a named mutex turns on owner polling.
DWORD WaitFor(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, const MessageWait* message) {
  std::vector<std::shared_ptr<Waitable>> objects;
  objects.reserve(count);
  SharedObjectTable* table = nullptr;
  bool pollOwners = false;
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<Waitable> object = ResolveWaitable(handles[i]);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (!object->MayWait()) return Fail(ERROR_ACCESS_DENIED);
    if (SharedObjectTable* t = object->SharedTable()) {
      if (table && t != table) return Fail(ERROR_INVALID_PARAMETER);  // objects of two machines
      table = t;
      auto* sync = dynamic_cast<SyncObject*>(object.get());
      if (sync && sync->Type() == SyncType::Mutex) pollOwners = true;
    }
    objects.push_back(std::move(object));
  }
  if (waitAll) {
    // Identities catch two handles to the same object. Such a wait-all is rejected with
    // ERROR_INVALID_PARAMETER.
    std::vector<const void*> ids;
    for (const auto& object : objects) ids.push_back(object->Identity());
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return Fail(ERROR_INVALID_PARAMETER);
  }

  // Named objects change in any process: such a wait sleeps on the machine's change counter.
  Waiter waiter;
  // When a shared counter is set, WakeWaiter bumps it even for local objects, so one sleep word
  // serves a mix of named and local objects.
  waiter.sharedCounter = table ? &table->ChangeCounter() : nullptr;
  std::atomic<uint32_t>* sleepWord = table ? waiter.sharedCounter : &waiter.word;
  DWORD threadId = CurrentThreadIdentity();
  {
    std::lock_guard<std::mutex> lock(WaitLock());
    for (const auto& object : objects) {
      // Only local objects keep a waiter list; named ones wake through the machine's counter.
      if (!object->SharedTable()) object->AddWaiterLocked(&waiter);
    }
    if (message) MessageWaiters()[threadId] = &waiter;
  }

  // INFINITE gives an unreachable deadline; otherwise, for example, 20 ms gives now+20.
  long long deadline = milliseconds == INFINITE ? LLONG_MAX : NowMs() + milliseconds;
  long long lastSweep = NowMs() - kOwnerPollMs;  // the first blocked round checks at once
  DWORD result = kNotSatisfied;
  for (;;) {
    // Read before testing: a change after the test moves the word and ends the sleep at once.
    uint32_t seen = sleepWord->load();
    // Hooks and input are queried each round, outside both locks.
    const MessageQueueHooks* hooks = message ? g_hooks.load() : nullptr;
    bool input = hooks && hooks->hasInput && hooks->hasInput(message->wakeMask, message->flags);
    {
      // The table lock is taken before WaitLock, matching the order CheckLocked needs.
      SharedTableLock tableLock(table);
      std::unique_lock<std::mutex> lock(WaitLock());
      result = CheckLocked(objects, waitAll, message, input);
      if (result == kNotSatisfied && pollOwners && NowMs() - lastSweep >= kOwnerPollMs) {
        // The sweep runs under the table lock alone. The check is repeated only if the sweep
        // changed something, for example freeing a dead process's mutex as abandoned.
        lock.unlock();
        lastSweep = NowMs();
        bool changed = table->SweepLocked();
        lock.lock();
        if (changed) result = CheckLocked(objects, waitAll, message, input);
      }
    }
    if (result != kNotSatisfied) break;
    long long now = NowMs();
    if (now >= deadline) {
      result = WAIT_TIMEOUT;
      break;
    }
    long long sleepMs = milliseconds == INFINITE ? -1 : deadline - now;
    // With owner polling, each sleep is capped at 20 ms. An infinite wait wakes every 20 ms, and
    // one with 1000 ms left also sleeps at most 20 ms.
    if (pollOwners) sleepMs = sleepMs < 0 ? kOwnerPollMs : std::min(sleepMs, kOwnerPollMs);
    // Returns at once if the word no longer equals `seen`. The last argument selects a futex
    // shared across processes for named objects.
    futex::Wait(sleepWord, seen, sleepMs, table != nullptr);
  }

  {
    // Deregistration runs on both success and time-out.
    std::lock_guard<std::mutex> lock(WaitLock());
    for (const auto& object : objects) {
      if (!object->SharedTable()) object->RemoveWaiterLocked(&waiter);
    }
    if (message) {
      auto it = MessageWaiters().find(threadId);
      // Erases the entry only while it still points at this call's waiter.
      if (it != MessageWaiters().end() && it->second == &waiter) MessageWaiters().erase(it);
    }
  }
  return result;
}

}  // namespace

void SetMessageQueueHooks(const MessageQueueHooks* hooks) { g_hooks.store(hooks); }

// Wakes a thread in a message wait so it queries hasInput again. It does nothing if that thread is
// not waiting.
void WakeMessageWait(DWORD threadId) {
  std::lock_guard<std::mutex> lock(WaitLock());
  auto it = MessageWaiters().find(threadId);
  if (it != MessageWaiters().end()) WakeWaiter(it->second);
}

}  // namespace platform

PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) try {
  return platform::WaitFor(1, &hHandle, false, dwMilliseconds, nullptr);
} catch (...) {
  return platform::FailedWith<DWORD>(WAIT_FAILED);
}

PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) try {
  // Zero handles are rejected here, though the message variant allows them.
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) return platform::Fail(ERROR_INVALID_PARAMETER);
  return platform::WaitFor(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds, nullptr);
} catch (...) {
  return platform::FailedWith<DWORD>(WAIT_FAILED);
}

PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                               DWORD dwWakeMask, DWORD dwFlags) try {
  // One slot fewer than MAXIMUM_WAIT_OBJECTS is allowed, because index nCount is reserved for
  // message input. With nCount 0, only input can satisfy the wait, besides a time-out.
  if (nCount > MAXIMUM_WAIT_OBJECTS - 1 || (nCount > 0 && !pHandles) ||
      (dwFlags & ~(MWMO_WAITALL | MWMO_ALERTABLE | MWMO_INPUTAVAILABLE)) != 0)
    return platform::Fail(ERROR_INVALID_PARAMETER);
  platform::MessageWait message{dwWakeMask, dwFlags};
  return platform::WaitFor(nCount, pHandles, (dwFlags & MWMO_WAITALL) != 0, dwMilliseconds, &message);
} catch (...) {
  return platform::FailedWith<DWORD>(WAIT_FAILED);
}

PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                             DWORD dwWakeMask) try {
  // fWaitAll is mapped onto MWMO_WAITALL; no other flag is passed.
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
} catch (...) {
  return platform::FailedWith<DWORD>(WAIT_FAILED);
}
