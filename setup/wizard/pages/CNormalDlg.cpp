// CNormalDlg: the plain page.
#include "CNormalDlg.h"

BOOL CNormalDlg::OnShowDlg(const char* parameter) {
  BOOL shown = CBaseDlg::OnShowDlg(parameter);
  Broadcast(WM_USER_REFRESH_LIST, 0, 0, FALSE);
  return shown;
}
