// The core driver's tree page (Advanced, Device Settings, and the Advanced dialog alone): the option
// tree as the common property sheet shows it, and the tree callback of the plug-in.
#pragma once

#include <functional>
#include <vector>

#include "platform/internal/PrintDriverHost.h"

namespace platform::printdriver {

// What a tree page works on. The sheet keeps it for the page's lifetime.
struct TreePageHost {
  UiTree* tree = nullptr;
  bool standalone = false;           // the Advanced dialog alone: OK, Cancel, 1503 and 1504 on the page
  std::function<void()> applied;     // the page applied (PSN_APPLY, or OK of the dialog alone)
  bool created = false;
  bool exitWithoutApply = false;     // the callback answered CPSUICB_ACTION_NO_APPLY_EXIT
  bool applyPending = false;         // PSN_APPLY came while the callback ran: applied once it returned
  std::function<void(HWND)> fontInstaller;  // Device Settings with a plug-in: its font-installer button
};

// Control ids of the page. The tree view sits in a frame (kTreeFrame) that scrolls it, with the
// frame's scroll bar beside it.
constexpr int kTreeControl = 1500, kAboutButton = 1503, kHelpButton = 1504, kSettingLabel = 1505,
              kOptionList = 1506, kOptionCombo = 1507, kOptionEdit = 1508, kUnitsLabel = 1509, kExtPushButton = 1510,
              kTreeFrame = 1511, kTreeScrollBar = 1512, kFontInstallerButton = 1513;

// The page template (a property page, or the dialog alone with its buttons).
std::vector<BYTE> TreePageTemplate(bool standalone);
// The page's dialog procedure; lParam of WM_INITDIALOG: a PROPSHEETPAGEW whose lParam is the
// TreePageHost (property page), or the TreePageHost itself (dialog alone).
INT_PTR CALLBACK TreePageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp);
// Calls the tree's callback with `reason` for `item` (hDlg `page`; the previous selection, or the
// previous text of an edit box) and honours its answer on the page when one is given; the answer,
// or CPSUICB_ACTION_NONE without a callback or while the callback runs. A PSN_APPLY the page got
// while the callback ran is carried out (APPLYNOW, then the host's `applied`) once it returned.
LONG SendTreeCallback(UiTree* tree, HWND page, WORD reason, OPTITEM* item, LONG oldSel, LPWSTR oldText = nullptr);
// The tree page's host record of a page window, or null.
TreePageHost* TreePageOf(HWND page);

}  // namespace platform::printdriver
