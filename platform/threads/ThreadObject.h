// The kernel object of a thread: its id, priority, suspend count and exit code; signalled when
// the thread ends.
#pragma once

#include <condition_variable>

#include "platform/Types.h"
#include "platform/internal/Waitable.h"

namespace platform {

class ThreadObject : public Waitable {
 public:
  // A thread not yet running (CreateThread), suspended `suspendCount` times.
  explicit ThreadObject(DWORD suspendCount);
  // A thread already running (one the platform did not start), with its id.
  static std::shared_ptr<ThreadObject> ForRunningThread(DWORD threadId);

  const char* TypeName() const override { return "Thread"; }
  bool IsSignalledLocked() override { return m_finished; }

  // On the new thread: publishes its id and waits while the thread is suspended.
  void StartAndWaitWhileSuspended(DWORD threadId);
  // In CreateThread: waits until the new thread has published its id, and returns it.
  DWORD WaitForStart();
  // Decrements the suspend count; returns the previous count.
  DWORD Resume();
  // The thread ended with `exitCode`: waits on it are satisfied from now on. Later calls are
  // ignored.
  void Finish(DWORD exitCode);

  // STILL_ACTIVE while running.
  DWORD ExitCode();
  int Priority();
  void SetPriority(int priority);

 private:
  std::condition_variable m_changed;  // start and resume, with WaitLock()
  DWORD m_threadId = 0;
  DWORD m_suspendCount = 0;
  bool m_finished = false;
  DWORD m_exitCode;
  int m_priority = 0;
};

// The thread object of a thread handle (a real one or the calling thread's pseudo handle), or null.
std::shared_ptr<ThreadObject> LookupThread(HANDLE handle);

}  // namespace platform
