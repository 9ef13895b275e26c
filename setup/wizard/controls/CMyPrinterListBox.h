// CMyPrinterListBox: the list box of RESULTLIST. objects, listing the display names of the items
// selected for installation each time its page asks (WM_USER_REFRESH_LIST).
#pragma once

#include "AfxControls.h"
#include "CSkinHelper.h"

class CMyPrinterListBox : public CListBox, public CSkinHelper {
 public:
  CMyPrinterListBox();
  ~CMyPrinterListBox() override;

  HFONT m_hFont = nullptr;

 protected:
  LRESULT OnRefreshList(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};
