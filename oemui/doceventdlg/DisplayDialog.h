// The manual-duplex instructions dialog (template 101, 104 mirrored).
#pragma once

#include "DisplayDialogRequest.h"
#include "platform/Platform.h"

// Runs the dialog to its end on the calling thread (also a thread procedure); takes over the
// DisplayDialogRequest copy (LocalAlloc block) and frees it at the end.
DWORD WINAPI RunDisplayDialog(LPVOID copy);
