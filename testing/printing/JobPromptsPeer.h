// The test exports of the jobprompts.dll peer, beside IShowWarningDialog.
#pragma once

#include "WarningDialogRequest.h"
#include "doceventdlg/DisplayDialogRequest.h"
#include "doceventdlg/JobStorageRequest.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"

typedef void (*PFN_PeerSetAnswer)(int answer);
typedef int (*PFN_PeerCallCount)();
// The printer handle and request of call `index` (0 first); 0 when there is no such call.
typedef int (*PFN_PeerGetCall)(int index, HANDLE* printer, WarningDialogRequest* request);
// The module handle call `index` handed over (the plug-in passes none).
typedef HMODULE (*PFN_PeerGetCallerValue)(int index);
typedef void (*PFN_PeerReset)();
// The print-time requests VJobStorageDialog (kind 1) and VDisplayDialog (kind 2) received, in call
// order: their number, and call `index`'s kind, record bytes (copied up to `capacity`), route flag
// and module handle (kind 2); the record's size, 0 when there is no such call.
typedef int (*PFN_PeerPromptCount)();
typedef int (*PFN_PeerGetPrompt)(int index, int* kind, BYTE* bytes, int capacity, DWORD* flag, HMODULE* module);
