// CSearchAviDlg: a window that plays a clip while something is searched: its skin's objects and one
// animation control placed by the clip object's POSITION, or centred without one.
#pragma once

#include "AfxControls.h"
#include "CBaseDlg.h"
#include "SetupResource.h"

class CSearchAviDlg : public CBaseDlg {
 public:
  explicit CSearchAviDlg(CWnd* parent) : CBaseDlg(IDD_SEARCH_AVI, parent) {}

  BOOL OnInitDialog() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL SetFixedControl() override;

  CAnimateCtrl m_Animate;
  int m_nX = 0, m_nY = 0;
  char m_szAviFile[260] = {};
  bool m_bPosition = false;
};
