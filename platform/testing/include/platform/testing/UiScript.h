// Test hooks for the platform's own dialogs: scripted answers and the record of every call.
#pragma once

#include <string>
#include <vector>

#include "platform/Windowing.h"

namespace platform::testing {

// One call of a platform dialog as it was shown.
struct UiCall {
  std::string kind;  // "MessageBox", "Menu", "OpenFile", "SaveFile", "Folder", "Color", "Print", "HtmlHelp",
                     // "ShellExecute", "Beep" (MessageBeep; flags the sound's type), "InternetAttemptConnect"
  HWND owner = nullptr;
  std::u16string title;
  std::u16string text;
  UINT flags = 0;
  std::u16string detail;  // what else the call showed (the file dialogs' filter pairs, the parameters)
  DWORD error = 0;        // what the call failed with, 0 when it did its work
};

// Queues the answer of the next call of `kind` ("MessageBox": the button id; "Menu": the command
// id, 0 for none; "OpenFile", "SaveFile", "Folder": IDOK with the path in `text`, or IDCANCEL,
// and for "Folder" 0 to leave the dialog to the modal hook; "Color": IDOK with RRGGBB in `text`,
// or IDCANCEL; "Print": IDOK with a printer name or nothing in `text`, or IDCANCEL; "ShellExecute":
// the shell's answer, above 32 for success).
void ScriptAnswer(const std::string& kind, int result, const std::u16string& text = u"");
// Every call so far, in order.
std::vector<UiCall> UiCalls();
// Forgets the queued answers and the record.
void ResetUiScript();

}  // namespace platform::testing
