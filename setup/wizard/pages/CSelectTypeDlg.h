// CSelectTypeDlg: the type choice page: up to five radios, and Next posts the page's command with
// the parameter that belongs to the choice.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CSelectTypeDlg : public CBaseDlg {
 public:
  explicit CSelectTypeDlg(CWnd* parent) : CBaseDlg(IDD_SELECT_TYPE, parent) {}
  ~CSelectTypeDlg() override;

  BOOL SetFixedControl() override;
  void DoDataExchange(CDataExchange* pDX) override;
  HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT kind);

  int m_nChoice = -1;
  COLORREF m_RadioColor[5] = {};
  bool m_bRadioColor[5] = {};

 protected:
  void OnNext();
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH m_hRadioBrush[5] = {};
};
