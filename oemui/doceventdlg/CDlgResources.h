// CDlgResources: the text and UI modules of one open dialog, and the string loading every dialog
// of jobprompts shares.
#pragma once

#include "platform/Platform.h"
#include "platform/Windowing.h"

// This module's handle (set at DLL_PROCESS_ATTACH): the templates come from here.
extern HMODULE g_hJobPromptsModule;

struct CDlgResources {
  HMODULE hTextModule = nullptr;
  HMODULE hUiModule = nullptr;
  BOOL fOwnsUiModule = FALSE;
  BOOL fRightToLeft = FALSE;

  // Records the right-to-left choice and resets the process-wide string language to the user's
  // UI language.
  void Init();
  // Loads a module as data unless `*module` is set; true when it is loaded afterwards.
  static bool LoadAsData(HMODULE* module, const WCHAR* path, size_t fieldUnits);
  // Frees the text module and, when owned, the UI module.
  void Release();
};

// String `id` of `module` into `buffer` (256 units): the entry's length, 0 (buffer left alone)
// when the block or entry is missing.
int LoadResString(HMODULE module, UINT id, WCHAR* buffer);

// Loads string `id` of the dialog's text module into the window, or the English fallback
// (at most 255 characters; none leaves the window empty).
void SetDlgText(const CDlgResources& resources, UINT id, HWND window, const WCHAR* fallback);

// Shows the compiled-help popup of a Help button (HH_TP_HELP_WM_HELP with {button id, context});
// `helpFile` is a 256-unit field, read up to its terminator within the field.
void ShowControlHelp(HWND button, int buttonId, DWORD contextId, const WCHAR* helpFile);

// The length of a text field of `units` units, up to its terminator (`units` when it has none).
size_t FieldLength(const WCHAR* field, size_t units);
