// The kernel object of a child process: signalled when the process ends, with its exit code.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/Threads.h"
#include "platform/Types.h"
#include "platform/internal/Waitable.h"

namespace platform {

class ProcessObject : public Waitable {
 public:
  explicit ProcessObject(pid_t pid) : m_pid(pid) {}
  // A process opened by id (not a child): the start time it had when it was opened.
  ProcessObject(pid_t pid, uint64_t startTime) : m_pid(pid), m_opened(true), m_startTime(startTime) {}

  const char* TypeName() const override { return "Process"; }
  bool IsSignalledLocked() override { return m_finished; }

  pid_t Pid() const { return m_pid; }
  bool Opened() const { return m_opened; }
  uint64_t StartTime() const { return m_startTime; }
  // The process ended with `exitCode`: waits on it are satisfied from now on.
  void Finish(DWORD exitCode);
  // STILL_ACTIVE while running.
  DWORD ExitCode();

 private:
  const pid_t m_pid;
  const bool m_opened = false;
  const uint64_t m_startTime = 0;
  bool m_finished = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

}  // namespace platform
