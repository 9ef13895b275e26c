// Process objects and GetExitCodeProcess: a host thread per child waits for it and reaps it.
#include "ProcessObject.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "ThreadObject.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"
#include "platform/internal/Processes.h"

namespace platform {

void ProcessObject::Finish(DWORD exitCode) {
  std::lock_guard<std::mutex> lock(WaitLock());
  if (m_finished) return;
  m_finished = true;
  m_exitCode = exitCode;
  NotifyWaitersLocked();
}

DWORD ProcessObject::ExitCode() {
  std::lock_guard<std::mutex> lock(WaitLock());
  return m_exitCode;
}

ChildHandles AdoptChildProcess(pid_t pid) {
  auto process = std::make_shared<ProcessObject>(pid);
  // The main thread of a host process has the process's id as its thread id.
  auto thread = ThreadObject::ForRunningThread(static_cast<DWORD>(pid));
  // The reaper owns its references, so the child is reaped even when every handle was closed.
  std::thread([process, thread, pid]() {
    int status = 0;
    pid_t r;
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
