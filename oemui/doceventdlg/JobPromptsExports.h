// The dialog exports of jobprompts as the plug-in loads them: one declaration of each for
// jobprompts, which checks its definitions against it, and for its callers.
#pragma once

#include "DisplayDialogRequest.h"
#include "JobStorageRequest.h"
#include "WarningDialogRequest.h"
#include "platform/Platform.h"

// VJobStorageDialog: shows the job-storage dialog on a thread of its own and returns at once.
typedef void(WINAPI* PFN_VJobStorageDialog)(JobStorageRequest request);
// VDisplayDialog: the manual-duplex dialog; `allowAsync` lets it go through the asynchronous UI
// channel from major version 6, `callerValue` is the caller's module handle to free after a reply.
typedef void(WINAPI* PFN_VDisplayDialog)(DisplayDialogRequest request, DWORD allowAsync, HMODULE callerValue);
// IShowWarningDialog: the printer handle, a copy of the request and the module handle to free
// after an asynchronous reply (the plug-in passes null); the dialog's end code (or, on the
// asynchronous route, 1 for a positive answer, else 0).
typedef int(WINAPI* PFN_IShowWarningDialog)(HANDLE hPrinter, WarningDialogRequest request, HMODULE callerValue);
