// CSetCommunityNameDlg: the small modal dialog in which the user names the SNMP community used to
// search for network devices; an emptied name falls back to the default community.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CSetCommunityNameDlg : public CBaseDlg {
 public:
  explicit CSetCommunityNameDlg(CWnd* parent);
  BOOL OnInitDialog() override;
  BOOL SetFixedControl() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override { EndDialog(IDCANCEL); }

  CString m_cstrCommunityName;  // at most 32 characters
};
