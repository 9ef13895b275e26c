// The warning dialog of the plug-in's helper-XML pop-ups (template 261, 263 mirrored).
#pragma once

#include "WarningDialogRequest.h"
#include "platform/Platform.h"

// Runs the dialog on the calling thread and frees the WarningDialogRequest copy (LocalAlloc
// block): IDOK (1), IDCANCEL (2), 285 (third button) or the DialogBoxParamW failure value.
INT_PTR RunWarningDialog(WarningDialogRequest* copy);

// The same dialog on a request the caller keeps.
INT_PTR ShowWarningDialog(const WarningDialogRequest* request);
