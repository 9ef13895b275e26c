// CCustomDlg: the components page: the items as check rows filtered by ITEM_TYPE; Next turns the
// checks into the items' selection and records.
#pragma once

#include "CBaseDlg.h"
#include "CItemInfo.h"
#include "CMyListCtrl.h"
#include "SetupResource.h"

class CCustomDlg : public CBaseDlg {
 public:
  explicit CCustomDlg(CWnd* parent) : CBaseDlg(IDD_CUSTOM, parent) {}
  BOOL OnInitDialog() override;
  BOOL SetFixedControl() override;
  void OnLeaveDlg() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL PrepareDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The item-type flags of the page's ITEM_TYPE.
  int GetItemType();
  // The row state of `item` on this page (PageRules' RowStateFor with the page's flags).
  int GetRowState(CItemInfo& item, int state);

  CMyListCtrl m_List;
  int m_nCheckAll = 0;
  int m_nChangeParam = 0;
  CString m_cstrConfirm;
  int m_nItemType = 0;
  CString m_cstrWarning;
  bool m_bCompleted = false;

 protected:
  void OnNext();
  void OnCheckAll();
  DECLARE_MESSAGE_MAP()
};
