// CMyPrinterListBox: the list of the items chosen for installation.
#include "CMyPrinterListBox.h"

#include "AfxGdi.h"
#include "CMyStatic.h"
#include "CSetupApp.h"

CMyPrinterListBox::CMyPrinterListBox() : m_hFont(CreateNormalGuiFont()) {}

// The window is destroyed before the font is deleted, so the list box never holds a font handle
// that is already gone.
CMyPrinterListBox::~CMyPrinterListBox() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_hFont) DeleteObject(m_hFont);
}

BEGIN_MESSAGE_MAP(CMyPrinterListBox, CListBox)
  ON_MESSAGE(WM_USER_REFRESH_LIST, OnRefreshList)
END_MESSAGE_MAP()

LRESULT CMyPrinterListBox::OnRefreshList(WPARAM, LPARAM) {
  if (!IsWindow()) return 1;
  ResetContent();
  CWnd::SetFont(m_hFont, TRUE);
  CItem* items = GetItemList();
  CClientDC dc(this);
  // Each selected item's display name is measured with the list's own font selected, so the widest
  // extent matches what the box draws.
  HGDIOBJ old = SelectObject(dc, m_hFont);
  LONG widest = 0;
  for (int i = 0; items && i < items->GetCount(); ++i) {
    CItemInfo& item = items->GetItem(i);
    if (!item.m_bSelected) continue;
    AddString(item.m_cstrDisplayName.c_str());
    std::u16string wide = AfxWide(item.m_cstrDisplayName.c_str());
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &extent);
    widest = std::max(widest, extent.cx);
  }
  SelectObject(dc, old);
  // Ten pixels of slack past the widest name; e.g. a widest name of 230 pixels gives an extent of
  // 240, which the box can scroll across.
  SetHorizontalExtent(int(widest) + 10);
  return 1;
}
