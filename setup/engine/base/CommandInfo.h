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

// Clears a record and fills in the type and the parameters given (null: empty), each cut to the
// record's room.
void FillCommandInfo(COMMAND_INFO& record, const char* type, const char* p1 = nullptr, const char* p2 = nullptr,
                     const char* p3 = nullptr, const char* p4 = nullptr, const char* p5 = nullptr);

// Private messages of the wizard, its pages and its start-up windows (WM_USER + n; 2041 is not used).
constexpr UINT WM_USER_COMMAND = 2035;           // lParam: the posted COMMAND_INFO (the handler frees it)
constexpr UINT WM_USER_SET_DESC = 2036;          // lParam: the description text, or empty for the page's own
constexpr UINT WM_USER_INSTALL_STATE = 2037;     // wParam: 0 failed, 1 succeeded, 2 start, 6 end; lParam: item or -1
constexpr UINT WM_USER_NET_SEARCH_END = 2038;    // wParam: 1 when devices were found
constexpr UINT WM_USER_CANCEL = 2039;            // lParam: the posted (empty) COMMAND_INFO (the handler frees it)
constexpr UINT WM_USER_END_WAIT = 2040;          // wParam: 1 to bring the wizard to the front
constexpr UINT WM_USER_OPEN_DLG = 2042;          // wParam -1 back, -2 next, else open; lParam the page text or 0
constexpr UINT WM_USER_PROGRESS = 2043;          // wParam: span in percent (0: one more step), lParam: step count
constexpr UINT WM_USER_PNP_END = 2044;
constexpr UINT WM_USER_LPT_FOUND = 2045;
constexpr UINT WM_USER_LOCK_MSGBOX = 2046;       // wParam: 0 disables the message box's buttons, else enables them
constexpr UINT WM_USER_COPY_END = 2047;
constexpr UINT WM_USER_COPY_FILE = 2048;         // wParam: 1 a description in lParam, 0 a file path
constexpr UINT WM_USER_ENABLE_CANCEL = 2049;     // wParam: nonzero enables the copy page's Cancel
constexpr UINT WM_USER_ACTIVATE = 2050;          // to the running wizard from a second copy
constexpr UINT WM_USER_INIT_END = 2051;          // wParam: 1 start, 0 start-up failed
constexpr UINT WM_USER_END_SYSTEM_UPDATE = 2052;
constexpr UINT WM_USER_INIT_DLG_END = 2053;      // wParam: the modal start-up window's end code
constexpr UINT WM_USER_RUN_INIT_WINDOW = 2054;   // lParam: an INIT_THREAD_INFO; answers the end code
constexpr UINT WM_USER_QUERY_PREINSTALL = 2055;  // wParam: the start mode; lParam: the start-up window
constexpr UINT WM_USER_REFRESH_LIST = 2056;
constexpr UINT WM_USER_DLG_END = 2057;           // wParam: 1 when Next was not accepted on the page
