// List view (report and icon views, columns, items, sub-items, image lists, check boxes, custom
// draw, selection and focus states, hit tests, LVN_*) and tree view (items, image lists, check
// boxes, expand, selection, TVN_*, hit tests).
#include <algorithm>
#include <cstring>

#include "ControlSupport.h"
#include "platform/CommonControls.h"

namespace platform::win {

namespace {

// One list item. texts[0] is the label and texts[k] is sub-item k. The vector grows on demand, so
// sub-items never set read as empty. state holds the selection and focus bits, plus a state image
// index in bits 12 to 15, where 1 draws an unchecked box and 2 a checked one.
struct LvItem {
  std::vector<std::u16string> texts;  // item text, then sub-items
  int image = -1;
  UINT state = 0;
  LPARAM param = 0;
};

// A column's title, pixel width (80 unless given) and LVCFMT format bits.
struct LvColumn {
  std::u16string text;
  int width = 80;
  int fmt = 0;
};

// Per-window list view state. Columns are kept here; the header child, once created, only mirrors
// them. images holds one image list per LVSIL index, 0 to 2.
struct ListViewState : ControlBase {
  HWND header = nullptr;  // the column header of the report view
  std::vector<LvColumn> columns;
  std::vector<LvItem> items;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  DWORD exStyle = 0;
  COLORREF text = CLR_DEFAULT, textBk = CLR_DEFAULT, bk = CLR_DEFAULT;
};

// Pixel heights of a report row and of the header. Hit tests, item rectangles and painting all use
// them, so a change here moves all three together.
const int kRow = 17, kHeader = 20;

// Sends an NMLISTVIEW to the parent and returns its answer, with iSubItem and the point set to
// zero. Callers treat the answer as a veto only for LVN_ITEMCHANGING and LVN_DELETEALLITEMS.
LRESULT NotifyLv(HWND h, UINT code, int item, UINT newState, UINT oldState, UINT changed, LPARAM param) {
  NMLISTVIEW n{{h, UINT_PTR(GetDlgCtrlID(h)), code}, item, 0, newState, oldState, changed, {0, 0}, param};
  return SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&n));
}

// Changes an item's state with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
bool SetState(HWND h, ListViewState& s, int i, UINT state, UINT mask) {
  LvItem& it = s.items[size_t(i)];
  // The mask picks which bits change. State 0x3 with mask LVIS_SELECTED (0x2) and new state 0
  // gives 0x1. An unchanged result returns true with no notification.
  UINT next = (it.state & ~mask) | (state & mask);
  if (next == it.state) return true;
  // A nonzero answer to LVN_ITEMCHANGING refuses the change, and SetState returns false.
  if (NotifyLv(h, LVN_ITEMCHANGING, i, next, it.state, LVIF_STATE, it.param)) return false;
  UINT old = it.state;
  it.state = next;
  // With single selection, selecting this item deselects every other selected item through
  // SetState itself. Each of them gets its own notifications, sent before this item's
  // LVN_ITEMCHANGED, and each may refuse.
  if ((mask & LVIS_SELECTED) && (next & LVIS_SELECTED) && (StyleOf(h) & LVS_SINGLESEL))
    for (size_t k = 0; k < s.items.size(); ++k)
      if (int(k) != i && (s.items[k].state & LVIS_SELECTED)) SetState(h, s, int(k), 0, LVIS_SELECTED);
  // Focus moves without notifications: every other item just loses the focus bit, so afterwards
  // only this item holds focus.
  if ((mask & LVIS_FOCUSED) && (next & LVIS_FOCUSED))
    for (size_t k = 0; k < s.items.size(); ++k)
      if (int(k) != i) s.items[k].state &= ~UINT(LVIS_FOCUSED);
  NotifyLv(h, LVN_ITEMCHANGED, i, next, old, LVIF_STATE, it.param);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

bool Report(HWND h) { return (StyleOf(h) & LVS_TYPEMASK) == LVS_REPORT; }

// Maps a client point to an item index, or -1. In report view rows of kRow start below the header
// when it is shown, so y = 60 under a 20 pixel header is row (60 - 20) / 17 = 2. sub, when given,
// gets the column whose span holds x, or 0 when x lies past every column.
int ItemAt(HWND h, ListViewState& s, POINT p, int* sub = nullptr) {
  if (Report(h)) {
    int top = (StyleOf(h) & LVS_NOCOLUMNHEADER) ? 0 : kHeader;
    if (p.y < top) return -1;
    int i = (p.y - top) / kRow;
    if (i >= int(s.items.size())) return -1;
    if (sub) {
      int x = 0;
      *sub = 0;
      for (size_t c = 0; c < s.columns.size(); ++c) {
        if (p.x >= x && p.x < x + s.columns[c].width) *sub = int(c);
        x += s.columns[c].width;
      }
    }
    return i;
  }
  // Other views use a grid of 75 by 70 pixel cells, with as many cells per row as fit the client
  // width and at least one. A width of 300 gives 4 per row, so the point (100, 80) is item 1 * 4 +
  // 1 = 5.
  RECT r;
  GetClientRect(h, &r);
  int per = std::max<LONG>(1, r.right / 75);
  int i = (p.y / 70) * per + p.x / 75;
  return i < int(s.items.size()) ? i : -1;
}

// Paints through the custom-draw protocol. The parent's answer to the prepaint notification
// decides whether per-item stages (CDRF_NOTIFYITEMDRAW) and a post-paint stage
// (CDRF_NOTIFYPOSTPAINT) follow. Report view draws rows of cells; other views draw the icon grid.
void DrawListView(HWND h, ListViewState& s) {
  ControlPaint p(h, s.font, WM_CTLCOLORLISTBOX);
  HDC dc = p.dc();
  RECT r = p.rect();
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  HWND parent = GetParent(h);
  // Fills cd for one stage and sends it as NM_CUSTOMDRAW. The answer carries the CDRF flags, and
  // callers read cd.clrText back afterwards.
  auto custom = [&](DWORD stage, int item, int sub, RECT rc, NMLVCUSTOMDRAW& cd) {
    cd = NMLVCUSTOMDRAW{{{h, UINT_PTR(GetDlgCtrlID(h)), NM_CUSTOMDRAW}, stage, dc, rc, DWORD_PTR(item), 0,
                         item >= 0 ? s.items[size_t(item)].param : 0},
                        CLR_DEFAULT,
                        CLR_DEFAULT,
                        sub};
    return SendMessageW(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&cd));
  };
  NMLVCUSTOMDRAW cd;
  LRESULT pre = custom(CDDS_PREPAINT, -1, 0, r, cd);
  bool checks = s.exStyle & LVS_EX_CHECKBOXES;
  if (Report(h)) {
    int y = 0;
    // Without a header child, the column titles are drawn here as push buttons. Once SyncHeader
    // has made a header, it draws itself. Either way, rows start below the header area.
    if (!(StyleOf(h) & LVS_NOCOLUMNHEADER) && !s.header) {
      int x = 0;
      for (auto& c : s.columns) {
        RECT hr{x, 0, x + c.width, kHeader};
        DrawFrameControl(dc, &hr, DFC_BUTTON, DFCS_BUTTONPUSH);
        RECT t{hr.left + 4, hr.top, hr.right - 4, hr.bottom};
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, c.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        x += c.width;
      }
    }
    if (!(StyleOf(h) & LVS_NOCOLUMNHEADER)) y = kHeader;
    // Rows below the client area's bottom are not drawn.
    for (size_t i = 0; i < s.items.size() && y < r.bottom; ++i, y += kRow) {
      LvItem& it = s.items[i];
      RECT row{0, y, r.right, y + kRow};
      bool sel = it.state & LVIS_SELECTED;
      COLORREF text = GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
      LRESULT ir = 0;
      if (pre & CDRF_NOTIFYITEMDRAW) {
        ir = custom(CDDS_ITEMPREPAINT, int(i), 0, row, cd);
        // The parent drew this row itself, so its cells and focus rectangle are skipped; the loop
        // still advances y. A text colour chosen at the item stage applies to every cell of the
        // row.
        if (ir & CDRF_SKIPDEFAULT) continue;
        if (cd.clrText != CLR_DEFAULT) text = cd.clrText;
      }
      int x = 0;
      // Without columns, a single cell as wide as the client area shows the label.
      for (size_t c = 0; c < std::max<size_t>(1, s.columns.size()); ++c) {
        int w = s.columns.empty() ? r.right : s.columns[c].width;
        RECT cell{x, y, x + w, y + kRow};
        // Sub-item stages are sent only when the prepaint asked for item stages and this item's
        // answer included CDRF_NOTIFYSUBITEMDRAW.
        if ((pre & CDRF_NOTIFYITEMDRAW) && (ir & CDRF_NOTIFYSUBITEMDRAW)) {
          // The parent asked for each sub-item: it may draw the cell itself.
          if (custom(CDDS_ITEMPREPAINT | CDDS_SUBITEM, int(i), int(c), cell, cd) & CDRF_SKIPDEFAULT) {
            x += w;
            continue;
          }
        }
        // A selected row is highlighted in its first cell only, unless full-row select is on.
        if (sel && (c == 0 || (s.exStyle & LVS_EX_FULLROWSELECT))) FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
        int tx = x + 2;
        if (c == 0) {
          if (checks) {
            RECT box{tx, y + 2, tx + 13, y + 15};
            // A state image index of 2 draws the box checked.
            DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (((it.state >> 12) == 2) ? DFCS_CHECKED : 0));
            tx += 16;
          }
          // The small image follows the check box, and the label starts 18 pixels after the image.
          if (s.images[LVSIL_SMALL] && it.image >= 0) {
            ImageList_Draw(s.images[LVSIL_SMALL], it.image, dc, tx, y, ILD_TRANSPARENT);
            tx += 18;
          }
        }
        SetTextColor(dc, text);
        RECT t{tx, y, x + w - 2, y + kRow};
        std::u16string txt = c < it.texts.size() ? it.texts[c] : u"";
        DrawTextW(dc, txt.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        if (s.exStyle & LVS_EX_GRIDLINES) FrameRect(dc, &cell, GetSysColorBrush(COLOR_3DLIGHT));
        x += w;
      }
      if ((it.state & LVIS_FOCUSED) && GetFocus() == h) DrawFocusRect(dc, &row);
    }
  } else {
    // Uses the same 75 by 70 grid as ItemAt. The image comes from the normal list, and the label
    // wraps, centred, in the band below it.
    int per = std::max<LONG>(1, r.right / 75);
    for (size_t i = 0; i < s.items.size(); ++i) {
      int x = int(i % size_t(per)) * 75, y = int(i / size_t(per)) * 70;
      LvItem& it = s.items[i];
      HIMAGELIST il = s.images[LVSIL_NORMAL];
      if (il && it.image >= 0) ImageList_Draw(il, it.image, dc, x + 21, y + 4, ILD_TRANSPARENT);
      RECT t{x + 2, y + 40, x + 73, y + 68};
      bool sel = it.state & LVIS_SELECTED;
      if (sel) FillRect(dc, &t, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      DrawTextW(dc, it.texts.empty() ? u"" : it.texts[0].c_str(), -1, &t, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
  // Sent only if the prepaint answer asked for it.
  if (pre & CDRF_NOTIFYPOSTPAINT) custom(CDDS_POSTPAINT, -1, 0, r, cd);
}

// Copies text into a buffer of max characters, cutting to max - 1 and adding a terminator: max 4
// with "hello" gives "hel". A null buffer or max <= 0 gets nothing.
void CopyText(const std::u16string& text, LPWSTR out, int max) {
  if (!out || max <= 0) return;
  size_t n = std::min(text.size(), size_t(max - 1));
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// The report view's columns shown by a header child (SysHeader32) that reports clicks back.
void SyncHeader(HWND h, ListViewState& s) {
  // The first call creates the header, as wide as the client area and kHeader tall; later calls
  // resize it. HDS_BUTTONS is set unless LVS_NOSORTHEADER, so only then do titles act as buttons
  // that report clicks.
  if (!Report(h) || (StyleOf(h) & LVS_NOCOLUMNHEADER)) return;
  RECT c;
  GetClientRect(h, &c);
  if (!s.header) {
    s.header = CreateWindowExW(0, WC_HEADERW, nullptr,
                               WS_CHILD | WS_VISIBLE | HDS_HORZ | ((StyleOf(h) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS), 0, 0,
                               c.right, kHeader, h, nullptr, nullptr, nullptr);
    // If creation fails, the header stays null and painting draws the titles itself.
    if (!s.header) return;
  } else {
    SetWindowPos(s.header, nullptr, 0, 0, c.right, kHeader, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The header is rebuilt each time: all its items are removed, then one item is added per column.
  // fmt & 3 keeps the LVCFMT justify bits, whose values 0, 1 and 2 match HDF_LEFT, HDF_RIGHT and
  // HDF_CENTER.
  SendMessageW(s.header, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  while (SendMessageW(s.header, HDM_GETITEMCOUNT, 0, 0) > 0) SendMessageW(s.header, HDM_DELETEITEM, 0, 0);
  for (size_t i = 0; i < s.columns.size(); ++i) {
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = s.columns[i].text.data();
    item.cxy = s.columns[i].width;
    item.fmt = s.columns[i].fmt & 3;
    SendMessageW(s.header, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
}

// State exists between WM_NCCREATE and WM_NCDESTROY; without it every message goes to
// DefWindowProcW. Most changes end with a full repaint.
LRESULT ListViewMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<ListViewState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  ListViewState* s = StateOf<ListViewState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // An index passes only if it is not negative as an INT_PTR and is below the item count.
  auto valid = [&](WPARAM i) { return INT_PTR(i) >= 0 && size_t(i) < s->items.size(); };
  switch (msg) {
    case WM_PAINT: DrawListView(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (s->header) SendMessageW(s->header, WM_SETFONT, wp, lp);
      return 0;
    case WM_SIZE:
      // Resizing adjusts an existing header but never creates one.
      if (s->header) SyncHeader(h, *s);
      return 0;
    case LVM_GETHEADER:
      // Asking for the header creates it when needed, as inserting a column also does.
      SyncHeader(h, *s);
      return reinterpret_cast<LRESULT>(s->header);
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      // Only item clicks from this control's own header are handled; anything else returns 0.
      if (!hdr || !s->header || hdr->hwndFrom != s->header || hdr->code != HDN_ITEMCLICKW) return 0;
      // Forwarded as LVN_COLUMNCLICK with iItem -1 and the clicked column as iSubItem; the
      // parent's answer is returned.
      NMLISTVIEW n{{h, UINT_PTR(GetDlgCtrlID(h)), LVN_COLUMNCLICK}, -1,
                   reinterpret_cast<const NMHEADERW*>(lp)->iItem, 0, 0, 0, {0, 0}, 0};
      return SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&n));
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_SETIMAGELIST: {
      // Indexes above 2 are refused with 0. Otherwise the list is replaced and the previous one
      // returned.
      if (wp > 2) return 0;
      HIMAGELIST old = s->images[wp];
      s->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: return wp <= 2 ? reinterpret_cast<LRESULT>(s->images[wp]) : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->exStyle;
      // wp is the mask, and zero means all bits. Mask LVS_EX_GRIDLINES with lp 0 turns off
      // gridlines and leaves other bits alone. The old style is returned.
      DWORD mask = wp ? DWORD(wp) : 0xFFFFFFFF;
      s->exStyle = (s->exStyle & ~mask) | (DWORD(lp) & mask);
      // When check boxes are turned on, every item without a state image gets index 1, unchecked.
      if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (auto& it : s->items)
          if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_INSERTCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
      if (!c) return -1;
      LvColumn col;
      if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
      if (c->mask & LVCF_WIDTH) col.width = c->cx;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      // The position is clamped to the end and the actual index returned. SyncHeader then creates
      // or rebuilds the header.
      size_t at = std::min(size_t(wp), s->columns.size());
      s->columns.insert(s->columns.begin() + long(at), col);
      SyncHeader(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(at);
    }
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW: {
      auto* c = reinterpret_cast<LVCOLUMNW*>(lp);
      // A null pointer or a column out of range gives FALSE. Setting changes only text and width.
      // Getting copies the text (cut to cchTextMax), width and format.
      if (!c || wp >= s->columns.size()) return FALSE;
      LvColumn& col = s->columns[wp];
      if (msg == LVM_SETCOLUMNW) {
        if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
        if (c->mask & LVCF_WIDTH) col.width = c->cx;
        if (s->header) SyncHeader(h, *s);
        InvalidateRect(h, nullptr, TRUE);
      } else {
        if (c->mask & LVCF_TEXT) CopyText(col.text, c->pszText, c->cchTextMax);
        if (c->mask & LVCF_WIDTH) c->cx = col.width;
        if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      }
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (wp >= s->columns.size()) return FALSE;
      s->columns.erase(s->columns.begin() + long(wp));
      if (s->header) SyncHeader(h, *s);
      return TRUE;
    case LVM_GETCOLUMNWIDTH: return wp < s->columns.size() ? s->columns[wp].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (wp >= s->columns.size()) return FALSE;
      int width = int(short(LOWORD(lp)));
      // The cast to short keeps LVSCW_AUTOSIZE (-1) and LVSCW_AUTOSIZE_USEHEADER (-2) negative
      // after packing into the low word.
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        // The column's title (and, sizing to the contents, its longest text) with a margin.
        HDC dc = GetDC(h);
        // Measures with the control's font, or DEFAULT_GUI_FONT when none is set. The previous
        // font is put back before the DC is released.
        HGDIOBJ old = SelectObject(dc, s->font ? static_cast<HGDIOBJ>(s->font) : GetStockObject(DEFAULT_GUI_FONT));
        auto measure = [&](const std::u16string& text) {
          SIZE size{};
          GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
          return int(size.cx) + 12;
        };
        // USEHEADER starts from the title's width, AUTOSIZE from 0, and the widest item text in
        // the column then wins. A title 50 pixels wide gives 62; an item text 80 pixels wide
        // raises this to 92.
        width = width == LVSCW_AUTOSIZE_USEHEADER ? measure(s->columns[wp].text) : 0;
        for (const LvItem& it : s->items) {
          if (wp < it.texts.size()) width = std::max(width, measure(it.texts[wp]));
        }
        SelectObject(dc, old);
        ReleaseDC(h, dc);
      }
      // Negative widths become 0.
      s->columns[wp].width = std::max(0, width);
      if (s->header) SyncHeader(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_INSERTITEMW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lp);
      // Only whole items can be inserted; sub-item text comes later through LVM_SETITEMW or
      // LVM_SETITEMTEXTW. Failure returns -1.
      if (!it || it->iSubItem != 0) return -1;
      LvItem item;
      item.texts.push_back((it->mask & LVIF_TEXT) && it->pszText ? std::u16string(it->pszText) : u"");
      if (it->mask & LVIF_IMAGE) item.image = it->iImage;
      if (it->mask & LVIF_PARAM) item.param = it->lParam;
      // Only the state bits named in stateMask are taken.
      if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask;
      if ((s->exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
      // A negative iItem appends, and a position past the end is clamped to the end.
      size_t at = it->iItem < 0 ? s->items.size() : std::min(size_t(it->iItem), s->items.size());
      // The sorted styles ignore the requested position. Ascending, the item goes after every item
      // whose label compares less or equal, so equal labels keep insertion order. Labels "a" and
      // "c" plus a new "b" put it at 1. Labels compare by UTF-16 code units.
      if (StyleOf(h) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        bool up = StyleOf(h) & LVS_SORTASCENDING;
        at = 0;
        while (at < s->items.size() && (up ? s->items[at].texts[0] <= item.texts[0] : s->items[at].texts[0] >= item.texts[0])) ++at;
      }
      s->items.insert(s->items.begin() + long(at), item);
      // LVN_INSERTITEM is sent after the insert and carries the final index.
      NotifyLv(h, LVN_INSERTITEM, int(at), 0, 0, 0, item.param);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(at);
    }
    case LVM_SETITEMW:
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      // The item index comes from iItem, not wp. A negative sub-item is refused.
      if (!it || !valid(WPARAM(it->iItem)) || it->iSubItem < 0) return FALSE;
      LvItem& item = s->items[size_t(it->iItem)];
      if (msg == LVM_SETITEMW) {
        if (it->mask & LVIF_TEXT) {
          // The text list grows so any sub-item index can be set.
          if (size_t(it->iSubItem) >= item.texts.size()) item.texts.resize(size_t(it->iSubItem) + 1);
          item.texts[size_t(it->iSubItem)] = it->pszText ? it->pszText : u"";
        }
        if (it->mask & LVIF_IMAGE) item.image = it->iImage;
        if (it->mask & LVIF_PARAM) item.param = it->lParam;
        // State goes through SetState, so notifications are sent and the change may be refused;
        // TRUE is still returned.
        if (it->mask & LVIF_STATE) SetState(h, *s, it->iItem, it->state, it->stateMask);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      if (it->mask & LVIF_TEXT)
        CopyText(size_t(it->iSubItem) < item.texts.size() ? item.texts[size_t(it->iSubItem)] : u"", it->pszText, it->cchTextMax);
      if (it->mask & LVIF_IMAGE) it->iImage = item.image;
      if (it->mask & LVIF_PARAM) it->lParam = item.param;
      // Only the state bits the caller asked for in stateMask are reported.
      if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
      return TRUE;
    }
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lp);
      // Sub-item indexes above 255 are refused.
      if (!it || !valid(wp) || it->iSubItem < 0 || it->iSubItem > 255) return FALSE;
      LvItem& item = s->items[wp];
      if (size_t(it->iSubItem) >= item.texts.size()) item.texts.resize(size_t(it->iSubItem) + 1);
      item.texts[size_t(it->iSubItem)] = it->pszText ? it->pszText : u"";
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      if (!it || !valid(wp) || it->iSubItem < 0) return 0;
      LvItem& item = s->items[wp];
      std::u16string t = size_t(it->iSubItem) < item.texts.size() ? item.texts[size_t(it->iSubItem)] : u"";
      CopyText(t, it->pszText, it->cchTextMax);
      // Returns the characters copied, without the terminator: cchTextMax 4 with "hello" returns
      // 3.
      return LRESULT(std::min<size_t>(t.size(), it->cchTextMax > 0 ? size_t(it->cchTextMax - 1) : 0));
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMW*>(lp);
      if (!it) return FALSE;
      // wp -1 applies the state to each item in turn, each through SetState. Any item may refuse,
      // and TRUE is returned either way.
      if (INT_PTR(wp) == -1) {
        for (size_t i = 0; i < s->items.size(); ++i) SetState(h, *s, int(i), it->state, it->stateMask);
        return TRUE;
      }
      return valid(wp) ? SetState(h, *s, int(wp), it->state, it->stateMask) : FALSE;
    }
    // lp is the mask of state bits to report.
    case LVM_GETITEMSTATE: return valid(wp) ? LRESULT(s->items[wp].state & UINT(lp)) : 0;
    case LVM_GETITEMCOUNT: return LRESULT(s->items.size());
    case LVM_SETITEMCOUNT: return TRUE;
    case LVM_GETSELECTEDCOUNT:
      return LRESULT(std::count_if(s->items.begin(), s->items.end(), [](const LvItem& i) { return i.state & LVIS_SELECTED; }));
    case LVM_GETNEXTITEM: {
      UINT flags = LOWORD(lp);
      // The search starts after wp, so wp -1 starts at item 0. LVNI_SELECTED and LVNI_FOCUSED
      // require those bits; with neither, the next item matches. -1 means no match.
      for (size_t i = size_t(INT_PTR(wp) + 1); i < s->items.size(); ++i) {
        UINT st = s->items[i].state;
        if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
        return LRESULT(i);
      }
      return -1;
    }
    case LVM_DELETEITEM:
      if (!valid(wp)) return FALSE;
      // The notification comes before the erase, so the parent still sees the item's param.
      NotifyLv(h, LVN_DELETEITEM, int(wp), 0, 0, 0, s->items[wp].param);
      s->items.erase(s->items.begin() + long(wp));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_DELETEALLITEMS:
      // A nonzero answer to LVN_DELETEALLITEMS suppresses the per-item LVN_DELETEITEM
      // notifications.
      if (!NotifyLv(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0))
        for (size_t i = 0; i < s->items.size(); ++i) NotifyLv(h, LVN_DELETEITEM, int(i), 0, 0, 0, s->items[i].param);
      s->items.clear();
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !valid(wp)) return FALSE;
      RECT c;
      GetClientRect(h, &c);
      int top = (Report(h) && !(StyleOf(h) & LVS_NOCOLUMNHEADER)) ? kHeader : 0;
      // The caller passes the LVIR code in left. It must be read before the rectangle is
      // overwritten.
      LONG code = r->left;
      *r = RECT{0, top + int(wp) * kRow, c.right, top + (int(wp) + 1) * kRow};
      // The icon sits after the check box in column 0, the label after the icon.
      int icon = 2 + ((s->exStyle & LVS_EX_CHECKBOXES) ? 16 : 0);
      int iconWidth = s->images[LVSIL_SMALL] ? 16 : 0;
      int first = s->columns.empty() ? c.right : s->columns[0].width;
      // With check boxes and a small image list, LVIR_ICON spans 18 to 34 and LVIR_LABEL spans 36
      // to the first column's right edge. Any other code keeps the whole row.
      if (code == LVIR_ICON) r->left = icon, r->right = icon + iconWidth;
      else if (code == LVIR_LABEL) r->left = icon + (iconWidth ? 18 : 0), r->right = first;
      return TRUE;
    }
    case LVM_GETTOPINDEX: return 0;  // the view does not scroll
    case LVM_GETCOUNTPERPAGE: {
      RECT c;
      GetClientRect(h, &c);
      int top = (Report(h) && !(StyleOf(h) & LVS_NOCOLUMNHEADER)) ? kHeader : 0;
      // Counts the rows that fit below the header: a client area 200 pixels high with a header
      // holds (200 - 20) / 17 = 10.
      return std::max<LONG>(0, (c.bottom - top) / kRow);
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!ht) return -1;
      int sub = 0;
      ht->iItem = ItemAt(h, *s, ht->pt, &sub);
      ht->iSubItem = msg == LVM_SUBITEMHITTEST ? sub : 0;
      // With check boxes, x below 16 on an item counts as the state icon and any other point on an
      // item as the label. The item index, or -1, is returned.
      ht->flags = ht->iItem < 0 ? LVHT_NOWHERE
                  : ((s->exStyle & LVS_EX_CHECKBOXES) && ht->pt.x < 16) ? LVHT_ONITEMSTATEICON
                                                                          : LVHT_ONITEMLABEL;
      return ht->iItem;
    }
    case LVM_ENSUREVISIBLE:
    case LVM_UPDATE: InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR: InvalidateRect(h, nullptr, TRUE); return TRUE;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = ItemAt(h, *s, p);
      if (i >= 0) {
        // A click in the check box strip toggles between index 1 (unchecked) and 2 (checked)
        // through SetState, so LVN_ITEMCHANGING can refuse it.
        if ((s->exStyle & LVS_EX_CHECKBOXES) && p.x < 16) {
          UINT checked = (s->items[size_t(i)].state >> 12) == 2 ? 1 : 2;
          SetState(h, *s, i, INDEXTOSTATEIMAGEMASK(checked), LVIS_STATEIMAGEMASK);
        } else {
          // Any other click on an item deselects the rest, then selects and focuses the clicked
          // item. NM_CLICK is sent in every case, even when no item was hit.
          for (size_t k = 0; k < s->items.size(); ++k)
            if (int(k) != i) SetState(h, *s, int(k), 0, LVIS_SELECTED);
          SetState(h, *s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
      }
      NMHDR n{h, UINT_PTR(GetDlgCtrlID(h)), NM_CLICK};
      SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&n));
      return 0;
    }
    case WM_KEYDOWN: {
      int n = int(s->items.size());
      if (!n) return 0;
      // cur is the focused item, or -1 when none; from -1, both Down and Up go to item 0.
      int cur = -1;
      for (int i = 0; i < n; ++i)
        if (s->items[size_t(i)].state & LVIS_FOCUSED) cur = i;
      int to = cur;
      if (wp == VK_DOWN) to = std::min(n - 1, cur + 1);
      else if (wp == VK_UP) to = std::max(0, cur - 1);
      else if (wp == VK_SPACE && cur >= 0 && (s->exStyle & LVS_EX_CHECKBOXES)) {
        UINT checked = (s->items[size_t(cur)].state >> 12) == 2 ? 1 : 2;
        SetState(h, *s, cur, INDEXTOSTATEIMAGEMASK(checked), LVIS_STATEIMAGEMASK);
        return 0;
      } else {
        return 0;
      }
      // Selection and focus both move to the target through SetState, with notifications.
      for (int k = 0; k < n; ++k)
        if (k != to) SetState(h, *s, k, 0, LVIS_SELECTED);
      SetState(h, *s, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(h, nullptr, TRUE); return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Insert messages get -1 as their alternative result, the value they return on failure; other
  // messages get FailedAnswer(msg).
  return Guarded<LRESULT>(msg == LVM_INSERTITEMW || msg == LVM_INSERTCOLUMNW ? -1 : FailedAnswer(msg), [&] { return ListViewMessages(h, msg, wp, lp); });
}

// ---- Tree view ----

struct TvNode {
  std::u16string text;
  int image = -1, selImage = -1;
  UINT state = 0;
  LPARAM param = 0;
  // Null for top-level items.
  HTREEITEM parent = nullptr;
  // Child handles in display order.
  std::vector<HTREEITEM> children;
  // The TVIF_CHILDREN value. When nonzero, an expand button is drawn even with no children yet.
  int cChildren = 0;
};

// Per-window tree state. Items are keyed by handle; roots orders the top level; selected is the
// caret item or null.
struct TreeState : ControlBase {
  std::map<HTREEITEM, TvNode> nodes;
  std::vector<HTREEITEM> roots;
  HTREEITEM selected = nullptr;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  // Handles are counter values, not addresses. Each insert adds 4, so the first item is 0x1004,
  // and no value repeats within one control.
  uintptr_t next = 0x1000;
};

// The list holding the children of parent, where null or TVI_ROOT means the top level.
std::vector<HTREEITEM>& Siblings(TreeState& s, HTREEITEM parent) {
  return parent && parent != TVI_ROOT ? s.nodes[parent].children : s.roots;
}

// Sends an NMTREEVIEWW. Both item parts carry the handle, plus the param and state when the item
// exists. The answer is returned, and callers treat a nonzero answer to the -ING codes as a veto.
LRESULT NotifyTv(HWND h, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem, TreeState& s) {
  NMTREEVIEWW n{};
  n.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), code};
  n.action = action;
  n.itemOld.hItem = oldItem;
  n.itemNew.hItem = newItem;
  n.itemOld.mask = n.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  if (oldItem && s.nodes.count(oldItem)) n.itemOld.lParam = s.nodes[oldItem].param, n.itemOld.state = s.nodes[oldItem].state;
  if (newItem && s.nodes.count(newItem)) n.itemNew.lParam = s.nodes[newItem].param, n.itemNew.state = s.nodes[newItem].state;
  return SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&n));
}

// Visible items in order, with their depth.
void Visible(TreeState& s, const std::vector<HTREEITEM>& list, int depth, std::vector<std::pair<HTREEITEM, int>>& out) {
  // Pre-order walk: each item comes before its descendants, which are listed only while it is
  // expanded. Roots have depth 0.
  for (HTREEITEM i : list) {
    out.emplace_back(i, depth);
    TvNode& n = s.nodes[i];
    if (n.state & TVIS_EXPANDED) Visible(s, n.children, depth + 1, out);
  }
}

// Selecting the current item returns true without notifications, and null clears the selection. A
// nonzero answer to TVN_SELCHANGINGW vetoes the change, and false is returned. action tells the
// parent how the change came (mouse, keyboard, unknown).
bool Select(HWND h, TreeState& s, HTREEITEM item, UINT action) {
  if (item == s.selected) return true;
  if (NotifyTv(h, TVN_SELCHANGINGW, action, s.selected, item, s)) return false;
  HTREEITEM old = s.selected;
  if (old && s.nodes.count(old)) s.nodes[old].state &= ~UINT(TVIS_SELECTED);
  s.selected = item;
  if (item) s.nodes[item].state |= TVIS_SELECTED;
  NotifyTv(h, TVN_SELCHANGEDW, action, old, item, s);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// TVE_TOGGLE flips the item's state. An item already in the wanted state returns true with no
// notifications, and a nonzero answer to TVN_ITEMEXPANDINGW vetoes the change.
bool Expand(HWND h, TreeState& s, HTREEITEM item, UINT code) {
  if (!s.nodes.count(item)) return false;
  TvNode& n = s.nodes[item];
  bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !(n.state & TVIS_EXPANDED));
  if (expand == bool(n.state & TVIS_EXPANDED)) return true;
  if (NotifyTv(h, TVN_ITEMEXPANDINGW, expand ? TVE_EXPAND : TVE_COLLAPSE, nullptr, item, s)) return false;
  if (expand) n.state |= TVIS_EXPANDED;
  else n.state &= ~UINT(TVIS_EXPANDED);
  NotifyTv(h, TVN_ITEMEXPANDEDW, expand ? TVE_EXPAND : TVE_COLLAPSE, nullptr, item, s);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Deletes children first, so each gets TVN_DELETEITEMW before its parent does. The loop walks a
// copy because each recursive call removes its item from this child list. The selection is cleared
// without notification, and the node is erased last so its param is still there for the
// notification.
void Delete(HWND h, TreeState& s, HTREEITEM item) {
  if (!s.nodes.count(item)) return;
  for (HTREEITEM c : std::vector<HTREEITEM>(s.nodes[item].children)) Delete(h, s, c);
  NotifyTv(h, TVN_DELETEITEMW, 0, item, nullptr, s);
  auto& sib = Siblings(s, s.nodes[item].parent);
  sib.erase(std::remove(sib.begin(), sib.end(), item), sib.end());
  if (s.selected == item) s.selected = nullptr;
  s.nodes.erase(item);
}

LRESULT TreeMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<TreeState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  TreeState* s = StateOf<TreeState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // Row height and per-level indent in pixels, shared by painting, item rectangles and hit tests.
  const int row = 18, indent = 19;
  switch (msg) {
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLORLISTBOX);
      HDC dc = p.dc();
      RECT r = p.rect();
      FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
      SetBkMode(dc, TRANSPARENT);
      std::vector<std::pair<HTREEITEM, int>> rows;
      Visible(*s, s->roots, 0, rows);
      DWORD style = StyleOf(h);
      for (size_t i = 0; i < rows.size(); ++i) {
        TvNode& n = s->nodes[rows[i].first];
        // x is where the item's content starts: depth * 19, plus 19 with TVS_LINESATROOT or 2
        // without. Depth 1 with lines at root gives 38.
        int y = int(i) * row, x = rows[i].second * indent + ((style & TVS_LINESATROOT) ? indent : 2);
        // Items with children, or with cChildren set, get a 9 by 9 box to the left of x. The minus
        // bar is always drawn, and a vertical bar turns it into a plus while the item is
        // collapsed.
        if ((style & TVS_HASBUTTONS) && (!n.children.empty() || n.cChildren)) {
          RECT b{x - 14, y + 4, x - 5, y + 13};
          FrameRect(dc, &b, GetSysColorBrush(COLOR_3DSHADOW));
          RECT minus{b.left + 2, b.top + 4, b.right - 2, b.top + 5};
          FillRect(dc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
          if (!(n.state & TVIS_EXPANDED)) {
            RECT plus{b.left + 4, b.top + 2, b.left + 5, b.bottom - 2};
            FillRect(dc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
          }
        }
        if (style & TVS_CHECKBOXES) {
          RECT box{x, y + 2, x + 13, y + 15};
          // A state image index of 2 draws the box checked.
          DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (((n.state >> 12) == 2) ? DFCS_CHECKED : 0));
          x += 16;
        }
        if (s->images[TVSIL_NORMAL] && n.image >= 0) {
          // A selected item shows its selected image when one is set.
          ImageList_Draw(s->images[TVSIL_NORMAL], (n.state & TVIS_SELECTED) && n.selImage >= 0 ? n.selImage : n.image, dc, x, y + 1,
                         ILD_TRANSPARENT);
          x += 18;
        }
        SIZE sz;
        GetTextExtentPoint32W(dc, n.text.c_str(), int(n.text.size()), &sz);
        RECT t{x, y, x + sz.cx + 4, y + row};
        bool sel = n.state & TVIS_SELECTED;
        // The parent may colour an item's text (NM_CUSTOMDRAW, item pre-paint).
        NMTVCUSTOMDRAW cd{{{h, UINT_PTR(GetDlgCtrlID(h)), NM_CUSTOMDRAW}, CDDS_ITEMPREPAINT, dc, t,
                           DWORD_PTR(rows[i].first), n.state, n.param},
                          CLR_DEFAULT, CLR_DEFAULT, rows[i].second};
        SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&cd));
        // Custom draw is sent for each row, without a prepaint stage. The parent's text colour
        // applies only to unselected items; selected ones use highlight colours.
        if (sel) FillRect(dc, &t, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                             : cd.clrText != CLR_DEFAULT ? cd.clrText : GetSysColor(COLOR_WINDOWTEXT));
        RECT tt{t.left + 2, t.top, t.right, t.bottom};
        DrawTextW(dc, n.text.c_str(), -1, &tt, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case TVM_SETIMAGELIST: {
      // Indexes above 2 are refused with 0; otherwise the previous list is returned.
      if (wp > 2) return 0;
      HIMAGELIST old = s->images[wp];
      s->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_INSERTITEMW: {
      auto* ins = reinterpret_cast<const TVINSERTSTRUCTW*>(lp);
      if (!ins) return 0;
      // Null and TVI_ROOT both mean the top level. An unknown parent makes the insert fail with 0.
      HTREEITEM parent = ins->hParent == TVI_ROOT ? nullptr : ins->hParent;
      if (parent && !s->nodes.count(parent)) return 0;
      TvNode n;
      const TVITEMW& it = ins->item;
      if ((it.mask & TVIF_TEXT) && it.pszText) n.text = it.pszText;
      if (it.mask & TVIF_IMAGE) n.image = it.iImage;
      if (it.mask & TVIF_SELECTEDIMAGE) n.selImage = it.iSelectedImage;
      if (it.mask & TVIF_PARAM) n.param = it.lParam;
      if (it.mask & TVIF_STATE) n.state = it.state & it.stateMask;
      if (it.mask & TVIF_CHILDREN) n.cChildren = it.cChildren;
      // With check boxes, an item given no state image gets index 1, unchecked.
      if ((StyleOf(h) & TVS_CHECKBOXES) && !(n.state & TVIS_STATEIMAGEMASK)) n.state |= INDEXTOSTATEIMAGEMASK(1);
      n.parent = parent;
      HTREEITEM item = reinterpret_cast<HTREEITEM>(s->next += 4);
      auto& sib = Siblings(*s, parent);
      // TVI_FIRST puts the item at the front. TVI_SORT puts it before the first sibling whose text
      // compares greater, so after equals: "a" and "c" plus "b" puts it between them. A sibling
      // handle puts it after that sibling, or at the end if the handle is not among the siblings.
      // TVI_LAST or null appends.
      if (ins->hInsertAfter == TVI_FIRST) sib.insert(sib.begin(), item);
      else if (ins->hInsertAfter == TVI_SORT) {
        auto at = std::find_if(sib.begin(), sib.end(), [&](HTREEITEM o) { return s->nodes[o].text > n.text; });
        sib.insert(at, item);
      } else if (ins->hInsertAfter && ins->hInsertAfter != TVI_LAST) {
        auto at = std::find(sib.begin(), sib.end(), ins->hInsertAfter);
        sib.insert(at == sib.end() ? at : at + 1, item);
      } else {
        sib.push_back(item);
      }
      // The node is stored only after its place is set, and the new handle is returned.
      s->nodes[item] = n;
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(item);
    }
    case TVM_DELETEITEM: {
      HTREEITEM item = reinterpret_cast<HTREEITEM>(lp);
      // Null or TVI_ROOT deletes every root and so the whole tree. The loop walks a copy because
      // Delete edits roots.
      if (!item || item == TVI_ROOT) {
        for (HTREEITEM r : std::vector<HTREEITEM>(s->roots)) Delete(h, *s, r);
      } else {
        if (!s->nodes.count(item)) return FALSE;
        Delete(h, *s, item);
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    // wp & 3 keeps the action bits: TVE_COLLAPSE (1), TVE_EXPAND (2) and TVE_TOGGLE (3).
    case TVM_EXPAND: return Expand(h, *s, reinterpret_cast<HTREEITEM>(lp), UINT(wp) & 3);
    // Counts every item, collapsed ones included.
    case TVM_GETCOUNT: return LRESULT(s->nodes.size());
    case TVM_SELECTITEM:
      // Only TVGN_CARET is handled. A null lp clears the selection, and an unknown handle gives
      // FALSE.
      if (wp != TVGN_CARET) return FALSE;
      if (lp && !s->nodes.count(reinterpret_cast<HTREEITEM>(lp))) return FALSE;
      return Select(h, *s, reinterpret_cast<HTREEITEM>(lp), TVC_UNKNOWN);
    case TVM_GETNEXTITEM: {
      HTREEITEM item = reinterpret_cast<HTREEITEM>(lp);
      // Root, first visible and caret need no item. Every other code needs an existing item, or 0
      // is returned, and unknown codes return 0.
      switch (wp) {
        case TVGN_ROOT: return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
        // The view does not scroll: the first visible item is the first root.
        case TVGN_FIRSTVISIBLE: return s->roots.empty() ? 0 : reinterpret_cast<LRESULT>(s->roots.front());
        case TVGN_CARET: return reinterpret_cast<LRESULT>(s->selected);
      }
      if (!s->nodes.count(item)) return 0;
      TvNode& n = s->nodes[item];
      if (wp == TVGN_CHILD) return n.children.empty() ? 0 : reinterpret_cast<LRESULT>(n.children.front());
      if (wp == TVGN_PARENT) return reinterpret_cast<LRESULT>(n.parent);
      auto& sib = Siblings(*s, n.parent);
      auto at = std::find(sib.begin(), sib.end(), item);
      // Next and previous stay within the item's own sibling list, giving 0 at either end.
      if (wp == TVGN_NEXT) return at + 1 < sib.end() ? reinterpret_cast<LRESULT>(*(at + 1)) : 0;
      if (wp == TVGN_PREVIOUS) return at > sib.begin() ? reinterpret_cast<LRESULT>(*(at - 1)) : 0;
      return 0;
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* it = reinterpret_cast<TVITEMW*>(lp);
      if (!it || !s->nodes.count(it->hItem)) return FALSE;
      TvNode& n = s->nodes[it->hItem];
      if (msg == TVM_SETITEMW) {
        if ((it->mask & TVIF_TEXT) && it->pszText) n.text = it->pszText;
        if (it->mask & TVIF_IMAGE) n.image = it->iImage;
        if (it->mask & TVIF_SELECTEDIMAGE) n.selImage = it->iSelectedImage;
        if (it->mask & TVIF_PARAM) n.param = it->lParam;
        if (it->mask & TVIF_CHILDREN) n.cChildren = it->cChildren;
        // Only the bits in stateMask change.
        if (it->mask & TVIF_STATE) n.state = (n.state & ~it->stateMask) | (it->state & it->stateMask);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      if (it->mask & TVIF_TEXT) CopyText(n.text, it->pszText, it->cchTextMax);
      if (it->mask & TVIF_IMAGE) it->iImage = n.image;
      if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n.selImage;
      if (it->mask & TVIF_PARAM) it->lParam = n.param;
      if (it->mask & TVIF_STATE) it->state = n.state & it->stateMask;
      // An item with real children reports 1; otherwise its stored cChildren.
      if (it->mask & TVIF_CHILDREN) it->cChildren = n.children.empty() ? n.cChildren : 1;
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return FALSE;
      // By the TVM_GETITEMRECT convention, the handle arrives in the first bytes of the RECT and
      // is read before the rectangle is overwritten. Nonzero wp starts the rectangle at the item's
      // depth indent; zero gives the full row. Items under a collapsed ancestor give FALSE.
      HTREEITEM item = *reinterpret_cast<HTREEITEM*>(lp);
      std::vector<std::pair<HTREEITEM, int>> rows;
      Visible(*s, s->roots, 0, rows);
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == item) {
          RECT c;
          GetClientRect(h, &c);
          *r = RECT{wp ? rows[i].second * indent : 0, int(i) * row, c.right, int(i + 1) * row};
          return TRUE;
        }
      return FALSE;
    }
    case TVM_HITTEST: {
      auto* ht = reinterpret_cast<TVHITTESTINFO*>(lp);
      if (!ht) return 0;
      std::vector<std::pair<HTREEITEM, int>> rows;
      Visible(*s, s->roots, 0, rows);
      // The row is y / 18. A negative y, or a row past the last visible one, is nowhere.
      size_t i = ht->pt.y < 0 ? rows.size() : size_t(ht->pt.y / row);
      if (i >= rows.size()) {
        ht->flags = TVHT_NOWHERE;
        ht->hItem = nullptr;
        return 0;
      }
      int x = rows[i].second * indent + ((StyleOf(h) & TVS_LINESATROOT) ? indent : 2);
      ht->hItem = rows[i].first;
      // Left of x is the button zone; with check boxes the next 16 pixels are the state icon; the
      // rest is the label. At depth 0 with lines at root x is 19, so x = 10 lands on the button.
      ht->flags = ht->pt.x < x ? TVHT_ONITEMBUTTON
                  : ((StyleOf(h) & TVS_CHECKBOXES) && ht->pt.x < x + 16) ? TVHT_ONITEMSTATEICON
                                                                          : TVHT_ONITEMLABEL;
      return reinterpret_cast<LRESULT>(ht->hItem);
    }
    case TVM_ENSUREVISIBLE: return TRUE;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      TVHITTESTINFO ht{{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, 0, nullptr};
      // The click goes through the control's own hit test, so clicks and TVM_HITTEST agree.
      SendMessageW(h, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
      // A click on no item returns without NM_CLICK.
      if (!ht.hItem) return 0;
      if (ht.flags & TVHT_ONITEMBUTTON) Expand(h, *s, ht.hItem, TVE_TOGGLE);
      else if (ht.flags & TVHT_ONITEMSTATEICON) {
        TvNode& n = s->nodes[ht.hItem];
        n.state = (n.state & ~UINT(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK((n.state >> 12) == 2 ? 1 : 2);
        InvalidateRect(h, nullptr, TRUE);
      } else {
        Select(h, *s, ht.hItem, TVC_BYMOUSE);
      }
      NMHDR n{h, UINT_PTR(GetDlgCtrlID(h)), NM_CLICK};
      SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&n));
      return 0;
    }
    case WM_KEYDOWN: {
      std::vector<std::pair<HTREEITEM, int>> rows;
      Visible(*s, s->roots, 0, rows);
      if (rows.empty()) return 0;
      // With nothing selected, the keys act as if the first visible row were selected.
      size_t at = 0;
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == s->selected) at = i;
      // Down and Up move the selection among visible rows. Right expands and Left collapses the
      // selected item.
      if (wp == VK_DOWN && at + 1 < rows.size()) Select(h, *s, rows[at + 1].first, TVC_BYKEYBOARD);
      if (wp == VK_UP && at > 0) Select(h, *s, rows[at - 1].first, TVC_BYKEYBOARD);
      if (wp == VK_RIGHT && s->selected) Expand(h, *s, s->selected, TVE_EXPAND);
      if (wp == VK_LEFT && s->selected) Expand(h, *s, s->selected, TVE_COLLAPSE);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK TreeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return TreeMessages(h, msg, wp, lp); });
}

}  // namespace

void RegisterListAndTree() {
  // Both classes get one pointer of extra window bytes and double-click messages.
  RegisterSystemClass(u"SysListView32", &ListViewProc, sizeof(void*), CS_DBLCLKS, nullptr);
  RegisterSystemClass(u"SysTreeView32", &TreeProc, sizeof(void*), CS_DBLCLKS, nullptr);
}

}  // namespace platform::win
