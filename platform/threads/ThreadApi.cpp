// Threads: CreateThread, ExitThread, exit codes, pseudo handles, DuplicateHandle, priorities.
#include <sys/resource.h>
#include <pthread.h>

#include <csetjmp>
#include <memory>
#include <optional>

#include "platform/ThreadTimes.h"
#include "ProcessIdentity.h"
#include "ThreadObject.h"
#include "ThreadRecord.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/Threads.h"
#include "platform/internal/Handles.h"
#include "platform/internal/ModuleHooks.h"
#include "platform/internal/SystemScope.h"

namespace platform {

namespace {

// Pseudo handles: -1 is the calling process and -2 the calling thread. Code here compares them by
// value and does not look them up in the handle table, so LookupThread and DuplicateHandle test
// for them first.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// CreateThread allocates this block. Once pthread_create succeeds, the new thread owns it and
// ThreadMain frees it through a unique_ptr on return. If pthread_create fails, CreateThread
// deletes it.
struct StartBlock {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  // The same object is shared with the handle that CreateThread returns, so the handle stays valid
  // after the thread ends.
  std::shared_ptr<ThreadObject> object;
  bool asSystem;  // started by work done as the system (a print monitor's threads): runs as it too
};

// Runs the start routine; ExitThread comes back here through the record's exit point.
DWORD RunStartRoutine(ThreadRecord& record, LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
  // This frame holds the jump target. ExitThread stores the code in record.exitCode and longjmps
  // back here, abandoning the start routine's frames.
  std::jmp_buf exitPoint;
  record.exitPoint = &exitPoint;
  if (setjmp(exitPoint) != 0) {
    record.exitPoint = nullptr;
    return record.exitCode;
  }
  DWORD code = routine(parameter);
  // Cleared once the routine returns. A later ExitThread (for example during module detach) must
  // not jump into this dead frame; it takes the pthread_exit path instead.
  record.exitPoint = nullptr;
  return code;
}

// The order matters. SetSelf comes first, so the thread's own pseudo handle resolves to the object
// behind its real handle. Publishing the id releases CreateThread. The thread then blocks here
// until ResumeThread brings the suspend count to zero. Only after that do the system scope, module
// attach, the routine and module detach run.
void* ThreadMain(void* argument) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(argument));
  ThreadRecord& record = ThreadRecord::Current();
  record.SetSelf(start->object);
  start->object->StartAndWaitWhileSuspended(CurrentThreadIdentity());
  std::optional<SystemScope> system;
  if (start->asSystem) system.emplace();
  ModulesThreadAttach();
  DWORD code = RunStartRoutine(record, start->routine, start->parameter);
  ModulesThreadDetach();
  // As on the platform: mutexes are abandoned and the handle signalled once the modules heard of
  // the thread's end.
  record.AbandonOwnedMutexes();
  // Stored so the ThreadRecord destructor at thread exit carries the same code. Its own Finish
  // call is ignored because Finish already ran.
  record.exitCode = code;
  start->object->Finish(code);
  return nullptr;
}

}  // namespace

// For the pseudo handle, Self() returns the calling thread's object. For a thread the platform did
// not start, that object is created on first use.
std::shared_ptr<ThreadObject> LookupThread(HANDLE handle) {
  if (handle == kCurrentThread) return ThreadRecord::Current().Self();
  return LookupHandleAs<ThreadObject>(handle);
}

}  // namespace platform

using platform::LookupThread;
using platform::ThreadObject;
using platform::ThreadRecord;

// Security attributes are ignored. CREATE_SUSPENDED gives a starting suspend count of 1. The
// caller's SystemScope state is captured so the new thread runs the same way. The thread is
// detached, so its end is observed only through the ThreadObject.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                                 LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) try {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>((dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0);
  auto* start = new platform::StartBlock{lpStartAddress, lpParameter, object, platform::SystemScope::Active()};
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  size_t defaultSize = 0;
  ::pthread_attr_getstacksize(&attr, &defaultSize);
  // The stack is only ever grown beyond the host default and is rounded up to 64 KiB. For example,
  // 100000 bytes becomes (100000+65535)/65536 = 2 units, which is 131072 bytes.
  if (dwStackSize > defaultSize) {
    const size_t page = 65536;  // the platform's allocation granularity
    ::pthread_attr_setstacksize(&attr, (dwStackSize + page - 1) / page * page);
  }
  pthread_t thread;
  int rc = ::pthread_create(&thread, &attr, &platform::ThreadMain, start);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // This blocks until the new thread has entered ThreadMain and published its id. The thread
  // publishes it before waiting on its suspend count, so the wait also ends for a suspended thread
  // and the id is valid on return.
  DWORD id = object->WaitForStart();
  if (lpThreadId) *lpThreadId = id;
  return platform::InsertHandle(object);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

// The code is stored before the jump because RunStartRoutine reads it from the record. Without an
// exit point, the thread_local record's destructor runs during pthread_exit and finishes the
// object with this code.
PLATFORM_API void ExitThread(DWORD dwExitCode) {
  ThreadRecord& record = ThreadRecord::Current();
  record.exitCode = dwExitCode;
  if (record.exitPoint) std::longjmp(*record.exitPoint, 1);
  // A thread the platform did not start ends through the host; its record finishes its object.
  ::pthread_exit(nullptr);
}

// The result of FreeLibrary is not checked; the thread exits either way.
PLATFORM_API void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode) {
  FreeLibrary(hLibModule);
  ExitThread(dwExitCode);
}

// Returns the suspend count before the call. 0 means the thread was not suspended and nothing
// changes; DWORD(-1) signals an error.
PLATFORM_API DWORD ResumeThread(HANDLE hThread) try {
  std::shared_ptr<ThreadObject> thread = LookupThread(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return DWORD(-1);
  }
  return thread->Resume();
} catch (...) {
  return platform::FailedWith(DWORD(-1));
}

PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) try {
  std::shared_ptr<ThreadObject> thread = LookupThread(hThread);
  // The handle is checked before the pointer, so an unknown handle reports ERROR_INVALID_HANDLE
  // even when lpExitCode is null.
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->ExitCode();
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

// Only the calling thread's pseudo handle is served, because RUSAGE_THREAD measures only the
// caller. Creation and exit times are reported as zero.
PLATFORM_API BOOL GetThreadTimes(HANDLE hThread, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                                 LPFILETIME lpKernelTime, LPFILETIME lpUserTime) try {
  if (!lpCreationTime || !lpExitTime || !lpKernelTime || !lpUserTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hThread != platform::kCurrentThread) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  struct rusage usage {};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  auto put = [](LPFILETIME out, const timeval& t) {
    // FILETIME counts 100 ns units. For example, tv_sec 1 and tv_usec 500000 give 10000000 +
    // 5000000 = 15000000. The value is then split into low and high DWORDs.
    unsigned long long units = static_cast<unsigned long long>(t.tv_sec) * 10000000ull +
                               static_cast<unsigned long long>(t.tv_usec) * 10ull;
    out->dwLowDateTime = static_cast<DWORD>(units);
    out->dwHighDateTime = static_cast<DWORD>(units >> 32);
  };
  *lpCreationTime = FILETIME{};
  *lpExitTime = FILETIME{};
  put(lpKernelTime, usage.ru_stime);
  put(lpUserTime, usage.ru_utime);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API HANDLE GetCurrentProcess() { return platform::kCurrentProcess; }

PLATFORM_API DWORD GetCurrentProcessId() { return DWORD(platform::CurrentProcessIdentity().pid); }

PLATFORM_API HANDLE GetCurrentThread() { return platform::kCurrentThread; }

PLATFORM_API DWORD GetCurrentThreadId() { return platform::CurrentThreadIdentity(); }

// Access and inheritance arguments are ignored; the only option honoured is
// DUPLICATE_CLOSE_SOURCE.
PLATFORM_API BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                  LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) try {
  // Only handles of this process exist here.
  if (hSourceProcessHandle != platform::kCurrentProcess || hTargetProcessHandle != platform::kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<platform::KernelObject> object;
  // Duplicating the thread pseudo handle yields a real handle to the calling thread's object,
  // which stays valid after the thread ends.
  if (hSourceHandle == platform::kCurrentThread)
    object = ThreadRecord::Current().Self();
  else if (hSourceHandle == platform::kCurrentProcess) {
    SetLastError(ERROR_NOT_SUPPORTED);  // no process objects yet
    return FALSE;
  } else
    object = platform::LookupHandle(hSourceHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The new handle is inserted before the source is removed, so the object keeps a reference
  // throughout. With a null lpTargetHandle, nothing is inserted, yet the source is still closed if
  // asked.
  if (lpTargetHandle) *lpTargetHandle = platform::InsertHandle(object);
  // The pseudo handle has no table entry, so closing it is skipped.
  if ((dwOptions & DUPLICATE_CLOSE_SOURCE) && hSourceHandle != platform::kCurrentThread)
    platform::RemoveHandle(hSourceHandle);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL SetThreadPriority(HANDLE hThread, int nPriority) try {
  std::shared_ptr<ThreadObject> thread = LookupThread(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Accepted values are the range LOWEST..HIGHEST plus IDLE and TIME_CRITICAL. The value is only
  // recorded on the object; the host thread's scheduling is not changed.
  bool valid = (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST) ||
               nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  thread->SetPriority(nPriority);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API int GetThreadPriority(HANDLE hThread) try {
  std::shared_ptr<ThreadObject> thread = LookupThread(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return thread->Priority();
} catch (...) {
  return platform::FailedWith<int>(0);
}
