// CSetPrinterDlg: the printer-naming page: the printers this installation finishes in a grid
// where the user edits name, port, default and share; Next writes the edits back into the
// printer settings.
#pragma once

#include <memory>
#include <vector>

#include "CBaseDlg.h"
#include "CMySetPrinterCtl.h"
#include "SetupResource.h"

class CSetPrinterDlg : public CBaseDlg {
 public:
  explicit CSetPrinterDlg(CWnd* parent) : CBaseDlg(IDD_SET_PRINTER, parent) {}
  ~CSetPrinterDlg() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL SetFixedControl() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // Rebuilds the grid from the printer settings (nothing without the grid's window).
  void RefreshList();

  CMySetPrinterCtl m_PrinterList;
  CButton m_ServerCheck;
  CToolTipCtrl m_ToolTip;
  CString m_cstrColumn[4];
  std::vector<std::unique_ptr<PRINTER_SETTING>> m_Settings;  // working copies, one per row

 protected:
  void OnNext();
  void OnServerCheck();
  void OnDestroy();
  void FreeSettings() { m_Settings.clear(); }
  DECLARE_MESSAGE_MAP()
};
