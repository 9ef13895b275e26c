// CCustomPaperDlg: the custom paper size dialog of the Paper/Quality tab (the dialog itself comes
// with the tab; the form lookup serves the rule engine without a window).
#pragma once

#include "CTabData.h"

class CCustomPaperDlg : public CTabData {
 public:
  CCustomPaperDlg() = default;
  ~CCustomPaperDlg() = default;
  CCustomPaperDlg(const CCustomPaperDlg&) = delete;
  CCustomPaperDlg& operator=(const CCustomPaperDlg&) = delete;

  // 1 when the sheet's printer has a spooler form of that name (without regard to case), else 0;
  // `userForm` becomes 1 when that form is a user form (0 first).
  int FindForm(LPCWSTR name, int* userForm);
};

// The custom paper size dialog's procedure (lParam of WM_INITDIALOG: the page block); its controls
// come with the layout dialogs, until then it ends with IDCANCEL.
INT_PTR CALLBACK CustomPaperDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// 1 when the form name carries the borderless mark in HKLM Software\Corvane\QX Unidrv\Borderless
// Forms, else 0.
BOOL IsBorderlessForm(LPCWSTR formName);
