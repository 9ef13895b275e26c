// CAddTcpIpPortDlg: a plain page with an IP address and a port name field and a Next button; the
// port itself is made by the network printer selection page.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CAddTcpIpPortDlg : public CBaseDlg {
 public:
  explicit CAddTcpIpPortDlg(CWnd* parent) : CBaseDlg(IDD_ADD_TCPIP_PORT, parent) {}
  BOOL SetFixedControl() override;
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_cstrIPAddress;  // at most 15 characters
  CString m_cstrPortName;   // at most 32 characters

 protected:
  void OnNext() { GoNext(TRUE); }
  DECLARE_MESSAGE_MAP()
};
