// CSetCommunityNameDlg: the community-name dialog.
#include "CSetCommunityNameDlg.h"

#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CNetPrinterMgr.h"

CSetCommunityNameDlg::CSetCommunityNameDlg(CWnd* parent)
    : CBaseDlg(IDD_COMMUNITY_NAME, parent), m_cstrCommunityName(kDefaultCommunity) {}

void CSetCommunityNameDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  if (pDX->m_bSaveAndValidate) {
    DDX_Text(pDX, IDC_EDIT_COMMUNITY, m_cstrCommunityName);
    // Names read back from the field are cut to 32 characters whatever EM_LIMITTEXT allowed.
    if (m_cstrCommunityName.GetLength() > 32) m_cstrCommunityName = m_cstrCommunityName.Left(32);
  } else {
    DDX_Text(pDX, IDC_EDIT_COMMUNITY, m_cstrCommunityName);
  }
}

BOOL CSetCommunityNameDlg::SetFixedControl() {
  try {
    CBaseDlg::SetFixedControl();
    SetFixedControlInfo("FIXED_EDIT_COMMUNITY_NAME", GetDlgItem(IDC_EDIT_COMMUNITY), FIXED_KIND_OTHER);
    SetFixedControlInfo("FIXED_BTN_OK", GetDlgItem(IDOK), FIXED_KIND_OTHER);
    SetFixedControlInfo("FIXED_BTN_CANCEL", GetDlgItem(IDCANCEL), FIXED_KIND_OTHER);
    SetFixedControlInfo("FIXED_ICON_WARNING", GetDlgItem(IDC_COMMUNITY_ICON), FIXED_KIND_OTHER);
  } catch (...) {
    // Any exception while placing the controls is logged and the method still returns TRUE.
    GetLog().WriteLog("GPF in CSetCommunityNameDlg::SetFixedControl!!!");
  }
  return TRUE;
}

BOOL CSetCommunityNameDlg::OnInitDialog() {
  BOOL result = CBaseDlg::OnInitDialog();
  if (GetOptionInfo().m_bRightAlign) ModifyStyleEx(0, WS_EX_LAYOUTRTL);
  RECT given{};
  // When the skin gives a rectangle the dialog takes its size and is centred on the primary
  // screen.
  if (m_Skin.GetDlgRect(&given)) {
    int width = given.right - given.left, height = given.bottom - given.top;
    SetWindowPos(static_cast<const CWnd*>(nullptr), (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
  }
  SetWindowText(m_Skin.GetCaption().c_str());
  DWORD size = GetOptionInfo().m_dwCommunitySize;
  // Typing is limited to the configured community size, or 14 when that is zero.
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_COMMUNITY, EM_LIMITTEXT, size ? size : 14, 0);
  // Fills the field with the current name, the default unless one was set before showing.
  UpdateData(FALSE);
  return result;
}

void CSetCommunityNameDlg::OnOK() {
  UpdateData(TRUE);
  // An emptied field falls back to the default name, which is written back into the field before
  // the dialog ends.
  if (m_cstrCommunityName.IsEmpty()) {
    m_cstrCommunityName = kDefaultCommunity;
    UpdateData(FALSE);
  }
  EndDialog(IDOK);
}
