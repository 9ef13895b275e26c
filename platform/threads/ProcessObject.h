// The kernel object of a child process: signalled when the process ends, with its exit code.
#pragma once

#include <sys/types.h>

#include "platform/Threads.h"
#include "platform/Types.h"
#include "platform/internal/Waitable.h"

namespace platform {

class ProcessObject : public Waitable {
 public:
  explicit ProcessObject(pid_t pid) : m_pid(pid) {}

  const char* TypeName() const override { return "Process"; }
  bool IsSignalledLocked() override { return m_finished; }

  pid_t Pid() const { return m_pid; }
  // The process ended with `exitCode`: waits on it are satisfied from now on.
  void Finish(DWORD exitCode);
  // STILL_ACTIVE while running.
  DWORD ExitCode();

 private:
  const pid_t m_pid;
  bool m_finished = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

}  // namespace platform
