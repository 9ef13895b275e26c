// The test exports of the jobprompts.dll peer, beside IShowWarningDialog.
#pragma once

#include "WarningDialogRequest.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"

typedef void (*PFN_PeerSetAnswer)(int answer);
typedef int (*PFN_PeerCallCount)();
// The printer handle and request of call `index` (0 first); 0 when there is no such call.
typedef int (*PFN_PeerGetCall)(int index, HANDLE* printer, WarningDialogRequest* request);
// The module handle call `index` handed over (the plug-in passes none).
typedef HMODULE (*PFN_PeerGetCallerValue)(int index);
typedef void (*PFN_PeerReset)();
