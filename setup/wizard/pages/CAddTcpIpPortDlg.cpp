// CAddTcpIpPortDlg: the TCP/IP port page.
#include "CAddTcpIpPortDlg.h"

#include "CDataExchange.h"

// Only Next is mapped; OnNext forces GoNext, so the whole Next command is posted and not
// CMD_PARAM2.
BEGIN_MESSAGE_MAP(CAddTcpIpPortDlg, CBaseDlg)
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
END_MESSAGE_MAP()

void CAddTcpIpPortDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  DDX_Text(pDX, IDC_EDIT_PORTIP, m_cstrIPAddress);
  // The limit is re-sent on every exchange in either direction; 15 characters fit a dotted address
  // such as 255.255.255.255.
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_PORTIP, EM_LIMITTEXT, 15, 0);
  DDX_Text(pDX, IDC_EDIT_PORTNAME, m_cstrPortName);
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_PORTNAME, EM_LIMITTEXT, 32, 0);
}

BOOL CAddTcpIpPortDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  // Loads the member values into the fields before the fixed-control keys place them.
  UpdateData(FALSE);
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_EDIT_IP", GetDlgItem(IDC_EDIT_PORTIP), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_EDIT_PORTNAME", GetDlgItem(IDC_EDIT_PORTNAME), FIXED_KIND_OTHER);
  // The printer-name-or-address field is not on this page: the key configures nothing.
  SetFixedControlInfo("FIXED_EDIT_IP_NAME", GetDlgItem(IDC_EDIT_IP_NAME), FIXED_KIND_OTHER);
  return TRUE;
}
