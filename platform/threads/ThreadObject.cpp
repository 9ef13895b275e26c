// The kernel object of a thread.
#include "ThreadObject.h"

#include "platform/Threads.h"

namespace platform {

// The exit code starts as STILL_ACTIVE and keeps reporting it until Finish runs.
ThreadObject::ThreadObject(DWORD suspendCount) : m_suspendCount(suspendCount), m_exitCode(STILL_ACTIVE) {}

std::shared_ptr<ThreadObject> ThreadObject::ForRunningThread(DWORD threadId) {
  // Its id is set directly and its suspend count is 0, so there is no start handshake.
  auto object = std::make_shared<ThreadObject>(0);
  object->m_threadId = threadId;
  return object;
}

void ThreadObject::StartAndWaitWhileSuspended(DWORD threadId) {
  std::unique_lock<std::mutex> lock(WaitLock());
  m_threadId = threadId;
  // Wakes CreateThread's WaitForStart. Start and resume share one condition variable, and each
  // wait's predicate tells the cases apart.
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return m_suspendCount == 0; });
}

DWORD ThreadObject::WaitForStart() {
  std::unique_lock<std::mutex> lock(WaitLock());
  m_changed.wait(lock, [this] { return m_threadId != 0; });
  return m_threadId;
}

DWORD ThreadObject::Resume() {
  std::lock_guard<std::mutex> lock(WaitLock());
  DWORD previous = m_suspendCount;
  // The count never drops below zero. A thread suspended twice needs two resumes, and waiters are
  // woken only on the step to zero.
  if (m_suspendCount > 0 && --m_suspendCount == 0) m_changed.notify_all();
  return previous;
}

void ThreadObject::Finish(DWORD exitCode) {
  std::lock_guard<std::mutex> lock(WaitLock());
  // Finish is reached from both ThreadMain and the ThreadRecord destructor; the first call decides
  // the exit code.
  if (m_finished) return;
  m_finished = true;
  m_exitCode = exitCode;
  NotifyWaitersLocked();
}

DWORD ThreadObject::ExitCode() {
  std::lock_guard<std::mutex> lock(WaitLock());
  return m_exitCode;
}

int ThreadObject::Priority() {
  std::lock_guard<std::mutex> lock(WaitLock());
  return m_priority;
}

void ThreadObject::SetPriority(int priority) {
  std::lock_guard<std::mutex> lock(WaitLock());
  m_priority = priority;
}

}  // namespace platform
