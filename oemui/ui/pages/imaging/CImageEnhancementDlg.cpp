// CImageEnhancementDlg: the digital imaging options dialog (Cancel until its controls come).
#include "CImageEnhancementDlg.h"

INT_PTR CALLBACK ImageEnhancementDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  EndDialog(dialog, IDCANCEL);
  return TRUE;
}
