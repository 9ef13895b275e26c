// The processor time of the calling thread.
#pragma once

#include "platform/Threads.h"

// Kernel and user time of the calling thread (100-nanosecond units) for the handle of
// GetCurrentThread(); creation and exit times are written as zero. Another thread's handle gives
// ERROR_NOT_SUPPORTED.
PLATFORM_API BOOL GetThreadTimes(HANDLE hThread, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                                 LPFILETIME lpKernelTime, LPFILETIME lpUserTime);
