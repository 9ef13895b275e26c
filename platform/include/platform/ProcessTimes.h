// Query handles of running processes by id and their creation times, which tell a process from a
// later one given the same id. Included on its own, as on the platform.
#pragma once

#include "platform/Threads.h"

#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000

// A query handle of running host process `dwProcessId` (any access is granted for querying; the
// handle is not signalled when the process ends, and GetExitCodeProcess answers STILL_ACTIVE while
// it runs, then 0: its code is its parent's to read). ERROR_INVALID_PARAMETER for an id of no
// running process or an inherited handle.
PLATFORM_API HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// The creation time (UTC) of the process of a handle from OpenProcess or CreateProcessW, or of the
// current process's pseudo handle: the host's start time of the process. Exit, kernel and user
// times are written as zero. ERROR_INVALID_HANDLE for a handle of another kind.
PLATFORM_API BOOL GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                                  LPFILETIME lpKernelTime, LPFILETIME lpUserTime);
