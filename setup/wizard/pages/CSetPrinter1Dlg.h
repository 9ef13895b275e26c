// CSetPrinter1Dlg: the page that names the one printer of the installation at once (it is renamed
// in the spooler on Next) and asks whether it becomes the default printer.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CSetPrinter1Dlg : public CBaseDlg {
 public:
  explicit CSetPrinter1Dlg(CWnd* parent) : CBaseDlg(IDD_SET_PRINTER1, parent) {}
  ~CSetPrinter1Dlg() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL SetFixedControl() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // True when every printer of this computer is one this run installed, or it has none.
  bool AreAllPrintersInstalled();

  CString m_cstrPrinterName;
  int m_nDefault = 0;  // 0 Yes, 1 No
  CString m_cstrOldName;
  COLORREF m_StaticBackColor = 0, m_RadioBackColor = 0;
  bool m_bStaticBackColor = false, m_bRadioBackColor = false;
  CString m_cstrMsgPrinterName, m_cstrMsgSamePrinter;

  HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT kind);

 protected:
  void OnNext();
  void OnNameChange();
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH m_hStaticBrush = nullptr, m_hRadioBrush = nullptr;
  bool m_bFiltering = false;
};
