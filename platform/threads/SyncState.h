// State of an event, mutex or semaphore, kept in process memory for an unnamed object and in the
// machine's shared table for a named one, with the rules that waits and releases apply to it.
#pragma once

#include <cstdint>

#include "ProcessIdentity.h"
#include "platform/Types.h"

namespace platform {

enum class SyncType : uint32_t { Event = 1, Mutex = 2, Semaphore = 3 };

// Plain data: lives in a file mapped by several processes, so no pointers.
struct SyncState {
  SyncType type = SyncType::Event;
  uint32_t manualReset = 0;   // event
  uint32_t signalled = 0;     // event
  int32_t count = 0;          // semaphore
  int32_t maximum = 0;        // semaphore
  int32_t ownerPid = 0;       // mutex: owning thread's process, 0 when free
  DWORD ownerTid = 0;         // mutex: owning thread, 0 when free
  uint32_t recursion = 0;     // mutex: how often the owner acquired it
  uint32_t abandoned = 0;     // mutex: the last owner ended without releasing it
  uint32_t reserved = 0;
  uint64_t ownerStartTime = 0;  // mutex: start time of the owner's process
};

// True when the calling thread (process `me`, thread `tid`) owns the mutex.
inline bool OwnedBy(const SyncState& s, const ProcessIdentity& me, DWORD tid) {
  return s.ownerTid == tid && s.ownerPid == me.pid;
}

// True when a wait by the calling thread is satisfied.
inline bool SyncSignalled(const SyncState& s, const ProcessIdentity& me, DWORD tid) {
  switch (s.type) {
    case SyncType::Event: return s.signalled != 0;
    case SyncType::Semaphore: return s.count > 0;
    case SyncType::Mutex: return s.ownerTid == 0 || OwnedBy(s, me, tid);
  }
  return false;
}

// Applies a satisfied wait. Returns true when the calling thread took over an abandoned mutex.
// `becameOwner` tells that the thread now owns a mutex it did not own before.
inline bool SyncAcquire(SyncState& s, const ProcessIdentity& me, DWORD tid, bool& becameOwner) {
  becameOwner = false;
  switch (s.type) {
    case SyncType::Event:
      if (!s.manualReset) s.signalled = 0;
      return false;
    case SyncType::Semaphore:
      --s.count;
      return false;
    case SyncType::Mutex:
      if (OwnedBy(s, me, tid)) {
        ++s.recursion;
        return false;
      }
      s.ownerPid = me.pid;
      s.ownerTid = tid;
      s.ownerStartTime = me.startTime;
      s.recursion = 1;
      becameOwner = true;
      if (s.abandoned) {
        s.abandoned = 0;
        return true;
      }
      return false;
  }
  return false;
}

// Frees a mutex whose owner ended while holding it; the next owner learns of it.
inline void SyncAbandon(SyncState& s) {
  s.ownerPid = 0;
  s.ownerTid = 0;
  s.ownerStartTime = 0;
  s.recursion = 0;
  s.abandoned = 1;
}

}  // namespace platform
