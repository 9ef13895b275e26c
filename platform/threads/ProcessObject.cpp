// Process objects and GetExitCodeProcess: a host thread per child waits for it and reaps it.
#include "ProcessObject.h"

#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "ProcessIdentity.h"
#include "ThreadObject.h"
#include "platform/Boundary.h"
#include "platform/ProcessTimes.h"
#include "platform/Shell.h"
#include "platform/Threads.h"
#include "platform/internal/Processes.h"

namespace platform {

// Only the first call stores a code and wakes waiters; later calls return at the finished check.
// WaitLock keeps the flag and the code consistent for waiters.
void ProcessObject::Finish(DWORD exitCode) {
  std::lock_guard<std::mutex> lock(WaitLock());
  if (m_finished) return;
  m_finished = true;
  m_exitCode = exitCode;
  NotifyWaitersLocked();
}

DWORD ProcessObject::ExitCode() {
  // A process opened by id is not a child and cannot be reaped, so only its liveness is known. Pid
  // plus start time tells it apart from a later process that reuses the id, and an ended one
  // reports 0.
  if (m_opened) return ProcessAlive(ProcessIdentity{m_pid, m_startTime}) ? STILL_ACTIVE : 0;
  std::lock_guard<std::mutex> lock(WaitLock());
  return m_exitCode;
}

namespace {

// Seconds from 1601 to the host's boot, from /proc/stat's btime; 0 when it cannot be read.
unsigned long long BootSeconds() {
  FILE* file = std::fopen("/proc/stat", "r");
  if (!file) return 0;
  char line[256];
  unsigned long long boot = 0;
  // Stops at the first btime line; if there is none, boot stays 0.
  while (std::fgets(line, sizeof line, file)) {
    if (std::sscanf(line, "btime %llu", &boot) == 1) break;
  }
  std::fclose(file);
  return boot;
}

FILETIME StartFileTime(uint64_t ticks) {
  static const unsigned long long boot = BootSeconds();
  const long perSecond = ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100;
  // Sums 100-ns units: the 1601-to-1970 offset, the boot seconds, and the ticks split into whole
  // seconds and a remainder, which keeps each product well below ticks times 10^7. At 100 ticks
  // per second, 250 ticks give 20,000,000 + 5,000,000 units, that is 2.5 s.
  unsigned long long units = 116444736000000000ull + boot * 10000000ull +
                             ticks / static_cast<unsigned long long>(perSecond) * 10000000ull +
                             ticks % static_cast<unsigned long long>(perSecond) * 10000000ull /
                                 static_cast<unsigned long long>(perSecond);
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

}  // namespace

ChildHandles AdoptChildProcess(pid_t pid) {
  auto process = std::make_shared<ProcessObject>(pid);
  // The main thread of a host process has the process's id as its thread id.
  auto thread = ThreadObject::ForRunningThread(static_cast<DWORD>(pid));
  // The reaper owns its references, so the child is reaped even when every handle was closed.
  std::thread([process, thread, pid]() {
    int status = 0;
    pid_t r;
    // Retries waits interrupted by a signal, so only a real failure yields 0xFFFFFFFF. An exit(3)
    // yields 3, and a SIGKILL yields 128 + 9 = 137.
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // An exit gives its code (0..255); a child killed by a signal gives 128 plus the signal, as
    // shells report it.
    DWORD code = r < 0 ? 0xFFFFFFFFu
                 : WIFEXITED(status) ? DWORD(WEXITSTATUS(status))
                 : WIFSIGNALED(status) ? DWORD(128 + WTERMSIG(status))
                                       : 0xFFFFFFFFu;
    thread->Finish(code);
    process->Finish(code);
  }).detach();
  ChildHandles handles;
  handles.process = InsertHandle(process);
  // If inserting the thread handle throws, the process handle is removed again, so the caller gets
  // neither; the detached reaper still reaps the child.
  try {
    handles.thread = InsertHandle(thread);
  } catch (...) {
    RemoveHandle(handles.process);
    throw;
  }
  return handles;
}

}  // namespace platform

PLATFORM_API BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) try {
  auto process = platform::LookupHandleAs<platform::ProcessObject>(hProcess);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = process->ExitCode();
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API HANDLE OpenProcess(DWORD, BOOL bInheritHandle, DWORD dwProcessId) try {
  platform::ProcessIdentity identity;
  // The access mask is ignored and inheritable handles are refused. The id must be positive and
  // fit in int32_t, and a zombie or vanished process fails like a bad id.
  if (bInheritHandle || dwProcessId == 0 || dwProcessId > 0x7FFFFFFFu ||
      !platform::ProcessIdentityOf(static_cast<int32_t>(dwProcessId), identity) ||
      !platform::ProcessAlive(identity)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The start time taken now lets ExitCode later tell this process apart from one that reuses the
  // pid.
  return platform::InsertHandle(std::make_shared<platform::ProcessObject>(identity.pid, identity.startTime));
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API BOOL GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                                  LPFILETIME lpKernelTime, LPFILETIME lpUserTime) try {
  if (!lpCreationTime || !lpExitTime || !lpKernelTime || !lpUserTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = 0;
  if (hProcess == GetCurrentProcess()) {
    ticks = platform::CurrentProcessIdentity().startTime;
  } else if (auto process = platform::LookupHandleAs<platform::ProcessObject>(hProcess)) {
    platform::ProcessIdentity identity;
    if (process->Opened()) {
      ticks = process->StartTime();
    } else if (platform::ProcessIdentityOf(process->Pid(), identity)) {
      ticks = identity.startTime;
    }
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpCreationTime = platform::StartFileTime(ticks);
  *lpExitTime = *lpKernelTime = *lpUserTime = FILETIME{0, 0};
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
