// CMyListCtrl: the check list of the components page and the radio list of the network pages: a
// report list view drawn by itself, whose rows carry a check state (unchecked, checked, checked
// and fixed, unavailable) from a bitmap strip, a tool tip and a description for the page; a
// column header click sorts the rows.
#pragma once

#include <vector>

#include "AfxControls.h"

struct LIST_ROW {
  DWORD dwData = 0;
  WORD wState = 0;  // 0 unchecked, 1 checked, 2 checked and fixed, 3 unavailable
  CString cstrName, cstrColumn1, cstrColumn2, cstrTooltip, cstrDescription;
};

class CMyListCtrl : public CListCtrl {
 public:
  CMyListCtrl();
  ~CMyListCtrl() override;

  bool Init(CWnd* owner, int capacity, bool checkMode, bool showImages, bool highlight);
  bool AddRow(DWORD data, const char* name, const char* column1, const char* column2, WORD state);
  bool SetRowTooltip(int index, const char* text);
  bool SetRowDescription(int index, const char* text);
  LIST_ROW* GetRow(int index);
  bool DeleteAllRows();
  bool CheckAll(bool on);
  int GetCheckedRow() const;
  // Checks, unchecks or (radio mode) selects a row as a click on it does, then reports its description.
  void ToggleRow(int index);
  // The tool-tip text of the row under the current message's cursor (reporting its description).
  bool ToolTipText(UINT id, NMHDR* hdr, LRESULT* result);
  // The tool of the label under `point` (client coordinates): id row × 1000 + sub-item + 1, the
  // client rectangle and the text by callback; -1 off every label.
  INT_PTR OnToolHitTest(POINT point, TTTOOLINFOW* ti);

  bool m_bClickBusy = false, m_bDrawBusy = false;
  std::vector<LIST_ROW> m_Rows;
  bool m_bImageLoaded = false, m_bCheckMode = true, m_bShowImages = true, m_bHighlight = true;
  bool m_bSortAscending[100] = {};
  CImageList m_ImageList;
  COLORREF m_crGrayText, m_crHighlight, m_crHighlightText, m_crWindow, m_crWindowText;
  CWnd* m_pOwner = nullptr;
  // The list's tool tip (made by Init) and the tool it holds now (0: none).
  CToolTipCtrl m_ToolTip;
  UINT_PTR m_nToolId = 0;

 protected:
  void OnCustomDraw(NMHDR* hdr, LRESULT* result);
  void OnClick(NMHDR* hdr, LRESULT* result);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnMouseMove(UINT flags, CPoint point);
  void OnSysColorChange();
  bool OnHeaderClick(UINT id, NMHDR* hdr, LRESULT* result);
  void ReadColours();
  void DrawSubItem(int item, int subItem, NMLVCUSTOMDRAW* cd);
  void SortByColumn(int column);
  int RowCount() const { return int(m_Rows.size()); }
  void Describe(int index);
  DECLARE_MESSAGE_MAP()
};
