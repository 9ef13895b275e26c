// The job-storage identification dialog (template 102, 103 mirrored) and its stored choice.
#pragma once

#include "JobStorageRequest.h"
#include "platform/Platform.h"

// Thread procedure: takes over a JobStorageRequest copy in a LocalAlloc block, shows the dialog
// without owner and ends with exit code 0.
DWORD WINAPI RunJobStorageDialog(LPVOID copy);

// Writes ShowJobStorageDlg (one REG_BINARY byte) under HKEY_CURRENT_USER "Software\Corvane\" and
// the store GUID text; TRUE when the value was written. A GUID text holding a backslash, or one
// without a terminator inside its 38 units, stores nothing.
BOOL SaveShowJobStorageDlg(const WCHAR* userStoreGuid, BYTE value);
