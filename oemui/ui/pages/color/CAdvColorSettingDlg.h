// CAdvColorSettingDlg: the Advanced Color Settings dialog of the Color tab (its controls come with
// the colour dialogs; until then it answers Cancel).
#pragma once

#include "CTabData.h"

class CAdvColorSettingDlg : public CTabData {
 public:
  CAdvColorSettingDlg() = default;
  ~CAdvColorSettingDlg() = default;
  CAdvColorSettingDlg(const CAdvColorSettingDlg&) = delete;
  CAdvColorSettingDlg& operator=(const CAdvColorSettingDlg&) = delete;
};

// The dialog's procedure (lParam of WM_INITDIALOG: the page block): ends with IDCANCEL.
INT_PTR CALLBACK AdvColorSettingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
