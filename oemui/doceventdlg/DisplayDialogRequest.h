// DisplayDialogRequest: the manual-duplex record the plug-in hands to jobprompts' VDisplayDialog.
#pragma once

#include <cstddef>

#include "platform/Types.h"

// UTF-16 texts, each terminated inside its field; 1584 bytes in the 64-bit build (1576 in the
// 32-bit build, where hPrinter is 4 bytes at 1572).
struct DisplayDialogRequest {
  WCHAR wszStatusModulePath[256];  // text module of the dialog
  WCHAR wszHelpPath[256];          // help file of the Help button
  WCHAR wszUiModulePath[256];      // module holding the step bitmaps
  DWORD dwStepBitmap1;             // bitmap id and string id of each of the three steps
  DWORD dwStepText1;
  DWORD dwStepBitmap2;
  DWORD dwStepText2;
  DWORD dwStepBitmap3;
  DWORD dwStepText3;
  DWORD dwReserved;                // not read
  DWORD dwModal;                   // nonzero: owned by the foreground window, button "C&ontinue"
  DWORD dwSecondPass;              // selects the heading text
  HANDLE hPrinter;
};
static_assert(offsetof(DisplayDialogRequest, wszHelpPath) == 512);
static_assert(offsetof(DisplayDialogRequest, wszUiModulePath) == 1024);
static_assert(offsetof(DisplayDialogRequest, dwStepBitmap1) == 1536);
static_assert(offsetof(DisplayDialogRequest, dwStepText3) == 1556);
static_assert(offsetof(DisplayDialogRequest, dwModal) == 1564);
static_assert(offsetof(DisplayDialogRequest, dwSecondPass) == 1568);
static_assert(sizeof(void*) != 8 || offsetof(DisplayDialogRequest, hPrinter) == 1576);
static_assert(sizeof(void*) != 8 || sizeof(DisplayDialogRequest) == 1584, "DisplayDialogRequest is 1584 bytes (64-bit)");
