// CImageEnhancementDlg: the digital imaging options dialog of the Paper/Quality tab (its controls
// come with the imaging dialogs; until then it answers Cancel).
#pragma once

#include "CTabData.h"

class CImageEnhancementDlg : public CTabData {
 public:
  CImageEnhancementDlg() = default;
  ~CImageEnhancementDlg() = default;
  CImageEnhancementDlg(const CImageEnhancementDlg&) = delete;
  CImageEnhancementDlg& operator=(const CImageEnhancementDlg&) = delete;
};

// The dialog's procedure (lParam of WM_INITDIALOG: the page block): ends with IDCANCEL.
INT_PTR CALLBACK ImageEnhancementDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
