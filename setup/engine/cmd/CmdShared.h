// Shared by the command handlers' sources.
#pragma once

#include "platform/Types.h"

// The system's text for `code` in a warning message box owned by the wizard window.
void ShowSystemError(DWORD code, const char* caption);
