// CMyListCtrl: the check and radio lists.
#include "CMyListCtrl.h"

#include <cstring>

#include "CInstallEnv.h"
#include "CWaitCursor.h"
#include "SkinBitmaps.h"
#include "platform/Resources.h"

// The colours are read at construction so drawing has values before any system colour change.
CMyListCtrl::CMyListCtrl() { ReadColours(); }
CMyListCtrl::~CMyListCtrl() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BEGIN_MESSAGE_MAP(CMyListCtrl, CListCtrl)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
  ON_NOTIFY_REFLECT(NM_DBLCLK, OnClick)
  ON_WM_KEYDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_SYSCOLORCHANGE()
  ON_NOTIFY_EX_RANGE(HDN_ITEMCLICKW, 0, 0xFFFF, OnHeaderClick)
  ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, ToolTipText)
END_MESSAGE_MAP()

void CMyListCtrl::ReadColours() {
  m_crGrayText = GetSysColor(COLOR_GRAYTEXT);
  m_crHighlight = GetSysColor(COLOR_HIGHLIGHT);
  m_crHighlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  m_crWindow = GetSysColor(COLOR_WINDOW);
  m_crWindowText = GetSysColor(COLOR_WINDOWTEXT);
}

// The colours are reread when system colours change, so custom drawing follows the new scheme.
void CMyListCtrl::OnSysColorChange() {
  ReadColours();
  Default();
}

bool CMyListCtrl::Init(CWnd* owner, int capacity, bool checkMode, bool showImages, bool highlight) {
  // The loaded strip is cut into 16x16 images, indexed as DrawSubItem uses them: row states 0 to
  // 2, and 3 for a disabled control. Pixels of the highlight colour become transparent.
  m_ImageList.Create(16, 16, ILC_COLOR4 | ILC_MASK, 4, 1);
  const char* strip = !checkMode ? "RADIO_BMP" : GetOptionInfo().m_bRightAlign ? "CHECK_BMP_R" : "CHECK_BMP";
  CBitmap bitmap;
  if (LoadSkinBitmap(bitmap, strip, GetExtDll().m_hResource))
    m_bImageLoaded = m_ImageList.Add(bitmap.m_hObject, m_crHighlight) >= 0;
  SetImageList(m_ImageList.GetSafeHandle(), LVSIL_SMALL);
  // m_Rows has a fixed capacity: items added beyond it are shown but keep no row data. A negative
  // capacity gives no rows.
  m_Rows.assign(size_t(std::max(capacity, 0)), LIST_ROW{});
  m_pOwner = owner;
  m_bCheckMode = checkMode;
  m_bShowImages = showImages;
  m_bHighlight = highlight;
  // Tool tips: one tool at a time, the label under the mouse, its text asked for when shown.
  if (!m_ToolTip.m_hWnd && m_ToolTip.Create(this, TTS_ALWAYSTIP)) m_ToolTip.Activate(TRUE);
  return true;
}

INT_PTR CMyListCtrl::OnToolHitTest(POINT point, TTTOOLINFOW* ti) {
  LVHITTESTINFO hit{};
  hit.pt = point;
  SubItemHitTest(&hit);
  if (hit.iItem < 0 || !(hit.flags & LVHT_ONITEMLABEL)) return -1;
  ti->hwnd = m_hWnd;
  // Ids pack item and sub-item plus one, so 0 means no tool: item 3, sub-item 2 gives 3003. The
  // text callback makes the tip ask ToolTipText when shown.
  ti->uId = UINT_PTR(hit.iItem) * 1000 + UINT_PTR(hit.iSubItem) + 1;
  ti->lpszText = LPSTR_TEXTCALLBACKW;
  ::GetClientRect(m_hWnd, &ti->rect);
  return INT_PTR(ti->uId);
}

// When the label under the mouse changes, the old tool is removed and the new one added, and the
// move is relayed so the tip can show or hide.
void CMyListCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (m_ToolTip.m_hWnd) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    INT_PTR id = OnToolHitTest(POINT{point.x, point.y}, &ti);
    UINT_PTR now = id < 0 ? 0 : UINT_PTR(id);
    if (now != m_nToolId) {
      if (m_nToolId) {
        TTTOOLINFOW old{};
        old.cbSize = sizeof old;
        old.hwnd = m_hWnd;
        old.uId = m_nToolId;
        m_ToolTip.SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&old));
      }
      if (now) m_ToolTip.SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
      m_nToolId = now;
    }
    MSG relayed{m_hWnd, WM_MOUSEMOVE, WPARAM(flags), MAKELPARAM(point.x, point.y), 0, {}};
    m_ToolTip.RelayEvent(&relayed);
  }
  Default();
}

bool CMyListCtrl::AddRow(DWORD data, const char* name, const char* column1, const char* column2, WORD state) {
  // Each row starts with image 0 when the strip loaded, and with none otherwise.
  int index = InsertItem(GetItemCount(), name, m_bImageLoaded ? 0 : -1);
  if (index < 0) return false;
  SetItemText(index, 1, column1);
  SetItemText(index, 2, column2);
  if (index < RowCount()) {
    LIST_ROW& row = m_Rows[size_t(index)];
    row.cstrName = name ? name : "";
    row.cstrColumn1 = column1 ? column1 : "";
    row.cstrColumn2 = column2 ? column2 : "";
    row.dwData = data;
    row.wState = state;
  }
  return true;
}

bool CMyListCtrl::SetRowTooltip(int index, const char* text) {
  if (index < 0 || index >= RowCount()) return false;
  m_Rows[size_t(index)].cstrTooltip = text ? text : "";
  return true;
}

bool CMyListCtrl::SetRowDescription(int index, const char* text) {
  if (index < 0 || index >= RowCount()) return false;
  m_Rows[size_t(index)].cstrDescription = text ? text : "";
  return true;
}

LIST_ROW* CMyListCtrl::GetRow(int index) { return index >= 0 && index < RowCount() ? &m_Rows[size_t(index)] : nullptr; }

bool CMyListCtrl::DeleteAllRows() {
  DeleteAllItems();
  for (LIST_ROW& row : m_Rows) row = LIST_ROW{};
  return true;
}

// Only rows that are both shown and stored change; rows in state 2 or above keep their state.
bool CMyListCtrl::CheckAll(bool on) {
  int shown = std::min(RowCount(), GetItemCount());
  for (int i = 0; i < shown; ++i) {
    if (m_Rows[size_t(i)].wState >= 2) continue;
    m_Rows[size_t(i)].wState = on ? 1 : 0;
    Update(i);
  }
  return true;
}

// Returns the last row in state 1, or -1 when none is checked.
int CMyListCtrl::GetCheckedRow() const {
  int last = -1;
  for (int i = 0; i < RowCount(); ++i)
    if (m_Rows[size_t(i)].wState == 1) last = i;
  return last;
}

void CMyListCtrl::Describe(int index) {
  const CString& text = m_Rows[size_t(index)].cstrDescription;
  if (m_pOwner && m_pOwner->m_hWnd && !text.IsEmpty())
    m_pOwner->SendMessage(WM_USER_SET_DESC, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// In radio mode checking a row clears every other row below state 2, and clicking the checked row
// only reselects it. In check mode the row toggles. Rows in state 2 or above keep their state but
// are still described and redrawn.
void CMyListCtrl::ToggleRow(int index) {
  if (index < 0 || m_Rows.empty() || index >= RowCount()) return;
  LIST_ROW& row = m_Rows[size_t(index)];
  if (row.wState == 0) {
    if (!m_bCheckMode)
      for (LIST_ROW& other : m_Rows)
        if (other.wState < 2) other.wState = 0;
    row.wState = 1;
    SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
  } else if (row.wState == 1) {
    if (m_bCheckMode) row.wState = 0;
    else SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
  }
  Describe(index);
  Update(index);
}

// m_bClickBusy stops a second click from being handled while this one runs. Double clicks come
// here too, so each one toggles again.
void CMyListCtrl::OnClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (m_bClickBusy) return;
  m_bClickBusy = true;
  // The click point is taken from the message position and tested against visible rows only, from
  // the top index through one page, up to the item count; the first hit is toggled.
  DWORD pos = GetMessagePos();
  POINT p{short(LOWORD(pos)), short(HIWORD(pos))};
  ScreenToClient(&p);
  int last = std::min(GetTopIndex() + GetCountPerPage(), GetItemCount());
  for (int i = GetTopIndex(); i < last; ++i) {
    RECT r;
    if (GetItemRect(i, &r, LVIR_BOUNDS) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      ToggleRow(i);
      break;
    }
  }
  m_bClickBusy = false;
}

void CMyListCtrl::OnKeyDown(UINT key, UINT, UINT) {
  // Space toggles the focused item; with none focused the index is -1, which ToggleRow ignores.
  if (key == VK_SPACE) ToggleRow(int(SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED)));
  Default();
}

void CMyListCtrl::OnCustomDraw(NMHDR* hdr, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
  *result = CDRF_DODEFAULT;
  // Report view asks for each sub-item in turn; other views draw the whole item as sub-item 0.
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT:
      if ((GetStyle() & LVS_TYPEMASK) == LVS_REPORT) {
        *result = CDRF_NOTIFYSUBITEMDRAW;
      } else {
        DrawSubItem(int(cd->nmcd.dwItemSpec), 0, cd);
        *result = CDRF_SKIPDEFAULT;
      }
      break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      DrawSubItem(int(cd->nmcd.dwItemSpec), cd->iSubItem, cd);
      *result = CDRF_SKIPDEFAULT;
      break;
  }
}

void CMyListCtrl::DrawSubItem(int item, int subItem, NMLVCUSTOMDRAW* cd) {
  // m_bDrawBusy keeps a nested draw notification from drawing the row again.
  if (m_bDrawBusy || m_Rows.empty() || item < 0 || item >= RowCount()) return;
  m_bDrawBusy = true;
  HDC dc = cd->nmcd.hdc;
  LIST_ROW& row = m_Rows[size_t(item)];
  COLORREF back = m_crWindow, text = m_crWindowText;
  bool enabled = IsWindowEnabled();
  if (enabled) {
    // State 2 is drawn grey. In radio mode the selection also sets the state: a selected row
    // becomes the checked one, and an unselected row below state 2 is cleared.
    bool selected = GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED;
    if (row.wState == 2) {
      text = m_crGrayText;
    } else if (selected && m_bHighlight) {
      back = m_crHighlight;
      text = m_crHighlightText;
      if (!m_bCheckMode && row.wState == 0) {
        // In radio mode the selected row is the checked one.
        for (LIST_ROW& other : m_Rows)
          if (other.wState < 2) other.wState = 0;
        row.wState = 1;
      }
    } else if (!selected && !m_bCheckMode && row.wState < 2) {
      row.wState = 0;
    }
  } else {
    // A disabled control gets a button-face background and image 3 for every row.
    back = GetSysColor(COLOR_BTNFACE);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  RECT cell = cd->nmcd.rc;
  HBRUSH brush = CreateSolidBrush(back);
  // In the first column with images, only the label rectangle is filled, so the image drawn at the
  // icon rectangle stays.
  if (subItem == 0 && m_bShowImages) {
    RECT icon, label;
    GetItemRect(item, &icon, LVIR_ICON);
    GetItemRect(item, &label, LVIR_LABEL);
    m_ImageList.Draw(dc, enabled ? row.wState : 3, POINT{icon.left, icon.top}, ILD_NORMAL);
    FillRect(dc, &label, brush);
    cell = label;
  } else {
    FillRect(dc, &cell, brush);
  }
  DeleteObject(brush);
  std::u16string wide = AfxWide(GetItemText(item, subItem).c_str());
  DrawTextW(dc, wide.c_str(), -1, &cell, 0x40080);
  m_bDrawBusy = false;
}

bool CMyListCtrl::OnHeaderClick(UINT, NMHDR* hdr, LRESULT* result) {
  *result = 0;
  int column = reinterpret_cast<NMHEADERW*>(hdr)->iItem;
  // Only the three stored columns sort; TRUE marks the click as handled either way.
  if (column < 0 || column > 2) return true;
  CWaitCursor wait;
  SortByColumn(column);
  wait.Restore();
  return true;
}

void CMyListCtrl::SortByColumn(int column) {
  // Each click on a header flips that column's direction before sorting.
  m_bSortAscending[column] = !m_bSortAscending[column];
  int count = std::min(GetItemCount(), RowCount());
  if (count < 2) return;
  bool ascending = m_bSortAscending[column];
  auto key = [&](const LIST_ROW& r) -> const CString& {
    return column == 0 ? r.cstrName : column == 1 ? r.cstrColumn1 : r.cstrColumn2;
  };
  // Each row goes before the first placed row that is not smaller (ascending) or not greater.
  std::vector<LIST_ROW> placed;
  // An insertion sort on strcmp, so it is case-sensitive ("Z" comes before "a"). Ascending with B,
  // A, C: B is placed, A goes before B, and C goes last, giving A, B, C. Equal keys end up in
  // reverse of their old order.
  for (int i = 0; i < count; ++i) {
    const LIST_ROW& row = m_Rows[size_t(i)];
    auto at = placed.begin();
    for (; at != placed.end(); ++at) {
      int c = std::strcmp(key(*at).c_str(), key(row).c_str());
      if (ascending ? c >= 0 : c <= 0) break;
    }
    placed.insert(at, row);
  }
  // The items are rebuilt from the sorted rows, and whole LIST_ROW values are copied, so tooltips,
  // descriptions and states move with their rows.
  DeleteAllItems();
  for (int i = 0; i < count; ++i) {
    m_Rows[size_t(i)] = placed[size_t(i)];
    InsertItem(i, placed[size_t(i)].cstrName.c_str(), m_bImageLoaded ? 0 : -1);
    SetItemText(i, 1, placed[size_t(i)].cstrColumn1.c_str());
    SetItemText(i, 2, placed[size_t(i)].cstrColumn2.c_str());
  }
  // Rebuilding drops the selection, so the checked row is selected and focused again.
  int checked = GetCheckedRow();
  if (checked >= 0) SetItemState(checked, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

bool CMyListCtrl::ToolTipText(UINT id, NMHDR* hdr, LRESULT* result) {
  *result = 0;
  // Id 0 is the no-tool id, left unhandled.
  if (id == 0) return false;
  DWORD pos = GetMessagePos();
  LVHITTESTINFO hit{};
  hit.pt = POINT{short(LOWORD(pos)), short(HIWORD(pos))};
  ScreenToClient(&hit.pt);
  SubItemHitTest(&hit);
  if (hit.iItem < 0 || !(hit.flags & LVHT_ONITEMLABEL) || !m_pOwner || m_Rows.empty() || hit.iItem >= RowCount())
    return true;
  // Showing a row's tip also sends its description to the owner.
  Describe(hit.iItem);
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
  // The tip is cut to 79 characters so, with its terminator, it fits the notification's
  // 80-character buffer.
  std::u16string tip = AfxWide(m_Rows[size_t(hit.iItem)].cstrTooltip.c_str()).substr(0, 79);
  std::memcpy(info->szText, tip.c_str(), (tip.size() + 1) * sizeof(char16_t));
  info->lpszText = info->szText;
  return true;
}
