// CInstall1Dlg: the install page with a state line, a result list with a row per item and a
// progress bar whose pace adapts to how long the items take.
#pragma once

#include "CBaseDlg.h"
#include "CMyListCtrl.h"
#include "CMyProgressCtrl.h"
#include "CMyResultList.h"
#include "InstallThreads.h"
#include "PageRules.h"
#include "SetupResource.h"

class CInstall1Dlg : public CBaseDlg {
 public:
  explicit CInstall1Dlg(CWnd* parent) : CBaseDlg(IDD_INSTALL1, parent) {}
  ~CInstall1Dlg() override;
  BOOL OnInitDialog() override;
  BOOL SetFixedControl() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL IsBlockCancel() override { return TRUE; }
  void DoDataExchange(CDataExchange* pDX) override;

  CMyStatic m_StateLabel;
  CMyResultList m_ResultList;
  CMyProgressCtrl m_Progress;
  CString m_cstrCompleted, m_cstrInstalling, m_cstrFail, m_cstrSystemUpdate, m_cstrInstError;
  DWORD m_dwSetupType = 1;
  int m_nPeriodCount = 0;
  UINT_PTR m_nTimer = 0, m_nAnimationTimer = 0;
  InstallProgress m_Pace;

 protected:
  LRESULT OnInstallState(WPARAM wParam, LPARAM lParam);
  LRESULT OnUserEndSystemUpdate(WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void SetProgressData();
  DECLARE_MESSAGE_MAP()

 private:
  PageThread m_InstallThread, m_EndThread;
};
