// Scripted answers of the platform's own dialogs (message boxes, popup menus, file, folder,
// colour and print dialogs) and the record of every call, set and read through platform/testing.
#pragma once

#include <string>
#include <vector>

#include "platform/Windowing.h"

namespace platform {

struct UiCall {
  std::string kind;  // "MessageBox", "Menu", "OpenFile", "SaveFile", "Folder", "Color", "Print", "HtmlHelp", "WinHelp",
                     // "ShellExecute", "Beep" (MessageBeep; flags the sound's type), "InternetAttemptConnect"
  HWND owner = nullptr;
  std::u16string title;
  std::u16string text;
  UINT flags = 0;
  std::u16string detail;  // what else the call showed (the file dialogs' filter pairs, the parameters)
  DWORD error = 0;        // what the call failed with, 0 when it did its work
};

struct UiAnswer {
  int result = 0;
  std::u16string text;
};

void QueueUiAnswer(const std::string& kind, UiAnswer answer);
// The next answer queued for `kind`; false when none is queued.
bool NextUiAnswer(const std::string& kind, UiAnswer& answer);
void RecordUiCall(UiCall call);
std::vector<UiCall> RecordedUiCalls();
void ClearUiScript();

}  // namespace platform
