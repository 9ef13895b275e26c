// CTestPageDlg: the test page: offers to print a test page and, with the device connected, runs the
// diagnosis and the test-page command of the configured kind; without one it asks to connect it.
// The wizard cannot be cancelled while it is shown.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CTestPageDlg : public CBaseDlg {
 public:
  explicit CTestPageDlg(CWnd* parent) : CBaseDlg(IDD_TEST_PAGE, parent) {}
  ~CTestPageDlg() override;

  BOOL SetFixedControl() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL IsBlockCancel() override { return TRUE; }
  void DoDataExchange(CDataExchange* pDX) override;
  HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT kind);

  // Prints when the device is connected, asking to connect it until it is or the question is
  // cancelled; true when the commands ran.
  bool RunTestPrint();

  int m_nCheck = 0;
  int m_nChoice = -1;    // 0 Yes, 1 No
  int m_nTestPageType = 0;  // 0 standard, 1 PRN, 2 WMF
  COLORREF m_CheckColor = 0, m_RadioColor = 0;
  bool m_bCheckColor = false, m_bRadioColor = false;
  CString m_cstrConnectMsg;

 protected:
  void OnNext();
  DECLARE_MESSAGE_MAP()

 private:
  void PrintNow();
  HBRUSH m_hCheckBrush = nullptr, m_hRadioBrush = nullptr;
};
