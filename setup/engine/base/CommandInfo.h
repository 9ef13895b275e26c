// COMMAND_INFO: one installer command (a CT_ type and five parameters), and the wizard's private
// window messages that the engine posts and sends.
#pragma once

#include "platform/Types.h"

constexpr size_t kCommandText = 16384;

struct COMMAND_INFO {
  char szCmdType[kCommandText];
  char szParam1[kCommandText];
  char szParam2[kCommandText];
  char szParam3[kCommandText];
  char szParam4[kCommandText];
  char szParam5[kCommandText];
};

// Private messages of the wizard and its start-up windows.
constexpr UINT WM_USER_COMMAND = 2035;       // lParam: the posted COMMAND_INFO
constexpr UINT WM_USER_SET_DESC = 2036;      // lParam: a description text for the page (empty: none)
constexpr UINT WM_USER_INSTALL_STATE = 2037;  // wParam: 0 failed, 1 succeeded, 2 start, 6 end
constexpr UINT WM_USER_END_WAIT = 2040;       // wParam: 1 to bring the wizard to the front
constexpr UINT WM_USER_OPEN_DLG = 2042;      // wParam -1 back, -2 next, else open; lParam the page text or 0
constexpr UINT WM_USER_PROGRESS = 2043;      // wParam: span in percent (0: one more step), lParam: step count
constexpr UINT WM_USER_LOCK_MSGBOX = 2046;   // wParam 0 locks the skinned message box, else enables its buttons
constexpr UINT WM_USER_REFRESH_LIST = 2056;  // a result list box refills itself from the selected items
