// What the platform keeps for each thread of the process: its thread object, the mutexes it owns
// and, for a thread started by CreateThread, the point that ExitThread returns to.
#pragma once

#include <csetjmp>
#include <memory>
#include <vector>

#include "platform/Types.h"

namespace platform {

class SyncObject;
class ThreadObject;

class ThreadRecord {
 public:
  // The calling thread's record (created at first use, ended with the thread).
  static ThreadRecord& Current();

  ThreadRecord() = default;
  // The thread ends: its mutexes are abandoned and its object is signalled.
  ~ThreadRecord();
  ThreadRecord(const ThreadRecord&) = delete;
  ThreadRecord& operator=(const ThreadRecord&) = delete;

  // The thread's object; for a thread the platform did not start, made at first use.
  std::shared_ptr<ThreadObject> Self();
  void SetSelf(std::shared_ptr<ThreadObject> self) { m_self = std::move(self); }

  // Mutexes the thread owns (only the thread itself changes the list).
  void AddOwnedMutex(std::shared_ptr<SyncObject> mutex);
  // Removes a mutex the thread no longer owns and hands the reference back to the caller, who
  // drops it outside any lock.
  std::shared_ptr<SyncObject> TakeOwnedMutex(SyncObject* mutex);
  // Frees every mutex the thread still owns, as abandoned.
  void AbandonOwnedMutexes();

  // Set by a thread started by CreateThread while its start routine runs.
  std::jmp_buf* exitPoint = nullptr;
  DWORD exitCode = 0;

 private:
  std::shared_ptr<ThreadObject> m_self;
  std::vector<std::shared_ptr<SyncObject>> m_ownedMutexes;
};

}  // namespace platform
