// What the engine asks of the minidriver front end that hosts it.
#pragma once

#include "platform/Types.h"

// The processed-image dump file, created anew, when the front end's dump switch is on; else none
// (null or INVALID_HANDLE_VALUE).
HANDLE GetCookedDumpFile();
// Sets the file position to offset from the start; a Win32 error code, 0 on success.
DWORD SeekFile(HANDLE file, DWORD offset);
