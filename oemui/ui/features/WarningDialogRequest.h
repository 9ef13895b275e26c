// WarningDialogRequest: the pop-up record the plug-in hands to jobprompts' IShowWarningDialog.
#pragma once

#include <cstddef>

#include "platform/Types.h"

// Laid out the same in the 32-bit and the 64-bit builds: 2600 bytes of little-endian 32-bit
// integers and UTF-16 texts.
struct WarningDialogRequest {
  DWORD pending;        // 1 while a pop-up is pending; nothing is shown while 0
  DWORD captionId;      // string id of the caption
  DWORD iconStyle;      // MB_ICON bits of the message box
  DWORD mode;           // 0 message box, 1 modal dialog, 2 modeless dialog
  DWORD buttonStyle;    // MB_ button bits of the message box
  WCHAR text[1024];     // the message, NUL-terminated
  DWORD thirdButtonId;  // string id of the third button's text; 0 none
  DWORD checkBox;       // nonzero: the dialog shows its check box
  DWORD dialogId;       // carried, not read by the dialog
  DWORD okButtonId;     // string id of the OK button's text; 0 none
  DWORD cancelButtonId; // string id of the Cancel button's text; 0 none
  WCHAR statusModulePath[256];  // full path of the status text module
};
static_assert(sizeof(WarningDialogRequest) == 2600, "WarningDialogRequest is 2600 bytes");
static_assert(offsetof(WarningDialogRequest, text) == 20);
static_assert(offsetof(WarningDialogRequest, thirdButtonId) == 2068);
static_assert(offsetof(WarningDialogRequest, cancelButtonId) == 2084);
static_assert(offsetof(WarningDialogRequest, statusModulePath) == 2088);

