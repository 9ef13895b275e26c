// CInstallDlg: the install page with content lines: one line with an icon per selected item and a
// closing line, the running item's icon animated.
#pragma once

#include <memory>
#include <vector>

#include "CBaseDlg.h"
#include "InstallThreads.h"
#include "SetupResource.h"

class CInstallDlg : public CBaseDlg {
 public:
  // One content line.
  struct CONTENT {
    std::unique_ptr<CStatic> icon;
    std::unique_ptr<CMyStatic> label;
    int nState = 0;  // 0 waiting, 2 reported
    int nItem = -1;
    CString cstrName;
  };

  explicit CInstallDlg(CWnd* parent) : CBaseDlg(IDD_INSTALL, parent) {}
  ~CInstallDlg() override;
  BOOL OnInitDialog() override;
  BOOL SetFixedControl() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL IsBlockCancel() override { return TRUE; }
  BOOL RefreshDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;

  CMyButton m_CancelButton;
  DWORD m_dwSetupType = 1;
  int m_nReported = 0;
  UINT_PTR m_nTimer = 0;
  int m_nFrame = 0;
  CString m_cstrCompleted, m_cstrInstalling, m_cstrFail, m_cstrSystemUpdate;
  std::vector<CONTENT> m_Contents;

 protected:
  LRESULT OnInstallState(WPARAM wParam, LPARAM lParam);
  LRESULT OnUserEndSystemUpdate(WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnCancelClicked() {}
  DECLARE_MESSAGE_MAP()

 private:
  void FillContents();
  void PlaceContent(CONTENT& content, const RECT& rect);
  void SetContentIcon(CONTENT& content, int icon);
  std::vector<RECT> m_Rects;
  PageThread m_InstallThread, m_EndThread;
};
