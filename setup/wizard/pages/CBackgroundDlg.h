// CBackgroundDlg: the optional backdrop behind the wizard (its skin may cover the whole screen);
// it also runs the modal start-up window on request.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CBackgroundDlg : public CBaseDlg {
 public:
  explicit CBackgroundDlg(CWnd* parent) : CBaseDlg(IDD_BACKGROUND, parent) {}
  // Configures the skin from `section` and creates the window (hidden) with that parent.
  bool SetDlgInfo(const char* section, CWnd* parent);
  void SetStarted() { m_bStarted = true; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange*) override {}

  bool m_bStarted = false;

 protected:
  LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
  LRESULT OnRunInitWindow(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};
