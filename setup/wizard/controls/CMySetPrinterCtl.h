// CMySetPrinterCtl: the printer-settings grid of the printer-naming page: a report list view with
// one row per printer and live controls in its cells (name edit, port list, default radio, share
// check box and share-name edit), read back into printer settings with their checks.
#pragma once

#include <memory>
#include <vector>

#include "AfxControls.h"
#include "AfxGdi.h"
#include "CMyPrinter.h"

class CDlgSkin;

class CMySetPrinterCtl : public CListCtrl {
 public:
  // Identifiers of the in-cell controls (row r from 0).
  static constexpr UINT kNameEditId = 0x1000, kDefaultRadioId = 0x2000, kShareCheckId = 0x3000,
                        kShareEditId = 0x4000, kPortListId = 0xFFFF;
  static constexpr UINT kIdRange = 0x20;  // rows 0 to 32 answer commands and colours
  enum { COLUMN_NAME = 0, COLUMN_PORT = 1, COLUMN_DEFAULT = 2, COLUMN_SHARE = 3 };

  CMySetPrinterCtl();
  ~CMySetPrinterCtl() override;

  // Refills the port names from the computer's ports, sets the printer icon list and keeps the
  // layout direction. Answers true.
  bool Init(bool rightToLeft);
  // Four centred columns (name, port and share a quarter of the width, default an eighth),
  // inserted, or changed when `update`. Answers true.
  bool SetColumns(const char* name, const char* port, const char* def, const char* share, bool update);
  // Appends a row for the setting with its cell controls. Answers true.
  bool AddRow(const PRINTER_SETTING& setting);
  // Reads row `row` into `out` (cleared first); false for a name given twice, a name another
  // printer of this computer already has (other than `oldName`), or a row that does not exist.
  bool ReadRow(int row, const char* oldName, PRINTER_SETTING* out);
  // Install as server on: every share box set and fixed, every share name editable.
  bool ShareAll();
  // Install as server off: every share box cleared and free, every share name fixed.
  bool UnshareAll();
  // Places every row's controls in their current cells (narrow cells hide theirs).
  void PlaceCellControls();
  // Empties the rows and destroys their controls.
  void DeleteAllRows();
  int GetRowCount() const { return int(m_NameEdits.size()); }

  CDlgSkin* m_pSkin = nullptr;
  std::vector<std::unique_ptr<CEdit>> m_NameEdits;
  std::vector<std::unique_ptr<CComboBox>> m_PortLists;
  std::vector<std::unique_ptr<CButton>> m_DefaultRadios;
  std::vector<std::unique_ptr<CButton>> m_ShareChecks;
  std::vector<std::unique_ptr<CEdit>> m_ShareEdits;
  bool m_bIconLoaded = false;
  CImageList m_ImageList;
  HFONT m_hFont = nullptr;
  int m_nIconWidth = 0;
  int m_nPortListHeight = 0;
  bool m_bRightToLeft = false;
  std::vector<char> m_PortNames;  // NUL-terminated names, at most 16384 characters
  int m_nPortCount = 0;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnCustomDraw(NMHDR* hdr, LRESULT* result);
  HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT kind);
  DECLARE_MESSAGE_MAP()

 private:
  RECT CellRect(int row, int column) const;
  void AddPortName(const char* port);
  std::vector<CString> PortNameList() const;
  // Removes the characters of `forbidden` from the edit's text with one warning.
  void FilterEdit(CEdit& edit, const char* forbidden, const char* warningKey);
  HBRUSH m_hWhiteBrush = nullptr;
  bool m_bFiltering = false;
};
