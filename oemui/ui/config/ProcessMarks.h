// The per-process marks of a print-ticket or devmode conversion running in this process.
#pragma once

#include "platform/Platform.h"

// The per-process key's name under HKCU: "Software\Corvane\QXProcID" and the process id in
// decimal, into a buffer of kProcessKeyChars.
inline constexpr int kProcessKeyChars = 64;
void ProcessKeyName(WCHAR* path);

// TRUE when HKCU Software\Corvane\QXProcID<process id> holds ProcessingCalvet = "TRUE" (exactly):
// a print-ticket conversion runs in this process.
BOOL IsProcessingCalvet();
// The same for ProcessingConvertDevmode: a devmode conversion runs in this process.
BOOL IsProcessingConvertDevmode();
