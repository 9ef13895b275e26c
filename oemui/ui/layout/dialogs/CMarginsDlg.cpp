// CMarginsDlg: the margins dialog (Cancel until its controls come).
#include "CMarginsDlg.h"

INT_PTR CALLBACK MarginsDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  EndDialog(dialog, IDCANCEL);
  return TRUE;
}
