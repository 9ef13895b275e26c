// Per-thread records: thread objects of every thread and abandonment of mutexes at thread end.
#include "ThreadRecord.h"

#include <algorithm>

#include "ProcessIdentity.h"
#include "SyncObject.h"
#include "ThreadObject.h"

namespace platform {

ThreadRecord& ThreadRecord::Current() {
  // As a thread_local, the record's destructor runs at every thread exit, including pthread_exit
  // and exits of threads the platform did not start.
  thread_local ThreadRecord record;
  return record;
}

ThreadRecord::~ThreadRecord() {
  AbandonOwnedMutexes();
  // A thread that never asked for Self() has no object, so nothing is signalled.
  if (m_self) m_self->Finish(exitCode);
}

std::shared_ptr<ThreadObject> ThreadRecord::Self() {
  if (!m_self) m_self = ThreadObject::ForRunningThread(CurrentThreadIdentity());
  return m_self;
}

void ThreadRecord::AddOwnedMutex(std::shared_ptr<SyncObject> mutex) { m_ownedMutexes.push_back(std::move(mutex)); }

std::shared_ptr<SyncObject> ThreadRecord::TakeOwnedMutex(SyncObject* mutex) {
  auto it = std::find_if(m_ownedMutexes.begin(), m_ownedMutexes.end(),
                         [mutex](const std::shared_ptr<SyncObject>& m) { return m.get() == mutex; });
  if (it == m_ownedMutexes.end()) return nullptr;
  std::shared_ptr<SyncObject> taken = std::move(*it);
  m_ownedMutexes.erase(it);
  return taken;
}

void ThreadRecord::AbandonOwnedMutexes() {
  std::vector<std::shared_ptr<SyncObject>> owned;
  // Swapping first empties the member list before any mutex is abandoned. The local vector keeps
  // each reference alive until the loop ends.
  owned.swap(m_ownedMutexes);
  for (const auto& mutex : owned) mutex->AbandonIfOwnedByCallingThread();
}

}  // namespace platform
