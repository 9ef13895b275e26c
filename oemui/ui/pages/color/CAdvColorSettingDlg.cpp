// CAdvColorSettingDlg: the Advanced Color Settings dialog (Cancel until its controls come).
#include "CAdvColorSettingDlg.h"

INT_PTR CALLBACK AdvColorSettingDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  EndDialog(dialog, IDCANCEL);
  return TRUE;
}
