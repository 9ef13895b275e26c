// CMyResultList: the install page's result list.
#include "CMyResultList.h"

#include "AfxGdi.h"
#include "CInstallEnv.h"
#include "SkinBitmaps.h"

BEGIN_MESSAGE_MAP(CMyResultList, CListCtrl)
  ON_WM_TIMER()
END_MESSAGE_MAP()

bool CMyResultList::Init() {
  CBitmap strip;
  // Setup's own pictures: 145 is the right-to-left strip.
  if (LoadSkinBitmap(strip, GetOptionInfo().m_bRightAlign ? "#145" : "#142", nullptr)) {
    BITMAP info{};
    strip.GetBitmap(&info);
    // Images are 16 pixels wide and as tall as the strip, so the strip is cut into 16-pixel
    // frames; pixels in the highlight colour become transparent.
    m_ImageList.Create(16, info.bmHeight, ILC_COLOR24 | ILC_MASK, 8, 8);
    m_ImageList.Add(strip.m_hObject, GetSysColor(COLOR_HIGHLIGHT));
  }
  // The list is attached even when the strip failed to load, and then the rows have no pictures.
  SetImageList(m_ImageList.GetSafeHandle(), LVSIL_SMALL);
  m_nCurrent = -1;
  m_nCounter = 0;
  m_bInitialised = true;
  RECT client;
  GetClientRect(&client);
  InsertColumn(0, "", 0, client.right - client.left);
  return true;
}

int CMyResultList::AddRow(const char* text) {
  int index = InsertItem(GetItemCount(), text, 7);
  if (index < 0) return -1;
  m_nCurrent = index;
  m_nCounter = 0;
  RECT item, client;
  GetItemRect(index, &item, LVIR_BOUNDS);
  GetClientRect(&client);
  POINT lowerLeft{item.left, item.bottom};
  // When the new row's lower-left corner lies outside the client area, the list scrolls to the
  // bottom so the running row stays in view.
  if (lowerLeft.y > client.bottom || lowerLeft.x < client.left) SendMessage(WM_VSCROLL, SB_BOTTOM);
  return index;
}

void CMyResultList::SetRowResult(const char* text, bool success, int index) {
  if (index == -1) index = m_nCurrent;
  if (index < 0) return;
  SetItemText(index, 0, text);
  SetItemImage(index, success ? 5 : 6);
  Update(index);
  // With no current row left, OnTimer stops animating.
  m_nCurrent = -1;
}

void CMyResultList::OnTimer(UINT_PTR id) {
  if (id != kAnimationTimer) {
    Default();
    return;
  }
  if (m_nCurrent < 0) return;
  RECT icon;
  GetItemRect(m_nCurrent, &icon, LVIR_ICON);
  CClientDC dc(this);
  // The frame cycles through images 0 to 4 and is drawn straight onto the window at the current
  // row's icon position.
  m_ImageList.Draw(dc, m_nCounter % 5, POINT{icon.left, icon.top}, ILD_NORMAL);
  ++m_nCounter;
}
