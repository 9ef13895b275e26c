// CFinishDlg: the last page: online registration, test page, reboot choices and the End button,
// which runs the end command section and ends the installer.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CFinishDlg : public CBaseDlg {
 public:
  explicit CFinishDlg(CWnd* parent) : CBaseDlg(IDD_FINISH, parent) {}
  BOOL SetFixedControl() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL IsBlockCancel() override { return TRUE; }
  void DoDataExchange(CDataExchange* pDX) override;

  CMyButton m_EndButton;
  int m_nOnline = 0, m_nTestPrint = 0, m_nReboot = 0;
  int m_nRebootRadio = -1;
  // Background colours of the Online box, the Reboot box, the radios and the Test Print box.
  COLORREF m_BackColor[4] = {};
  bool m_bBackColor[4] = {};
  CString m_cstrOnlineUrl;
  int m_nTestPageType = 0;

  HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT kind);

 protected:
  void OnEnd();
  void PrintTestPage();
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH m_hBrush[4] = {};
};
