// Base area of the platform stand-in: last error, handles, memory, strings, conversions, time,
// versions and locale, debug output.
#pragma once

#include "platform/Errors.h"
#include "platform/Types.h"

PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD dwErrCode);
// Closes any kernel-object handle (file, thread, event, mutex, semaphore, find handle ...).
PLATFORM_API BOOL CloseHandle(HANDLE hObject);
