// CMarginsDlg: the margins dialog of the Paper/Quality tab (its controls come with the layout
// dialogs; until then it answers Cancel).
#pragma once

#include "CTabData.h"

class CMarginsDlg : public CTabData {
 public:
  CMarginsDlg() = default;
  ~CMarginsDlg() = default;
  CMarginsDlg(const CMarginsDlg&) = delete;
  CMarginsDlg& operator=(const CMarginsDlg&) = delete;
};

// The margins dialog's procedure (lParam of WM_INITDIALOG: the page block): ends with IDCANCEL.
INT_PTR CALLBACK MarginsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
