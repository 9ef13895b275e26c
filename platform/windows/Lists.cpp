// List boxes, combo boxes (simple, drop-down, drop-down list, sorted, owner-drawn, item data) and
// scroll bars (controls and the bars of windows).
#include <algorithm>
#include <cstring>

#include "ControlSupport.h"
#include "platform/Boundary.h"

namespace platform::win {

namespace {

// One entry of a list box or combo box: the text shown, an application value, and a selected flag.
// Only multi-selection list boxes rely on the flag; combo boxes clear it on every selection.
struct Item {
  std::u16string text;
  // Set by LB_SETITEMDATA/CB_SETITEMDATA, or taken from lParam at add/insert time when the control
  // keeps no strings.
  ULONG_PTR data = 0;
  bool selected = false;
};

// The items both list boxes and combo boxes keep.
struct ItemList {
  std::vector<Item> items;
  // Index of the caret or selected item, -1 for none. Insert and the Delete operation shift it so
  // it keeps naming the same item.
  int current = -1;
  // First visible index for list box painting, hit testing and item rectangles. DrawComboList
  // ignores it and always starts at item 0.
  int top = 0;
  // Row height in pixels. Painting divides and multiplies with it through std::max(1, ...), and
  // hit testing checks it for zero first.
  int itemHeight = 0;
  int horizontalExtent = 0;  // width the list can scroll to horizontally (LB_SETHORIZONTALEXTENT)

  // Case-insensitive ordering that folds only ASCII a–z to upper case. When one string is a prefix
  // of the other, the shorter sorts first. For example, "abc" < "ABD" because C < D, and "ab" <
  // "abc" by length.
  static bool Less(const std::u16string& a, const std::u16string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      char16_t x = (a[i] >= u'a' && a[i] <= u'z') ? char16_t(a[i] - 32) : a[i];
      char16_t y = (b[i] >= u'a' && b[i] <= u'z') ? char16_t(b[i] - 32) : b[i];
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
  // With exact, the lengths must match; otherwise text only has to start with p. Case is folded
  // the same way as in Less. An empty p matches every item in prefix mode, and only empty texts in
  // exact mode.
  static bool Prefix(const std::u16string& text, const std::u16string& p, bool exact) {
    if (exact ? text.size() != p.size() : text.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      char16_t x = (text[i] >= u'a' && text[i] <= u'z') ? char16_t(text[i] - 32) : text[i];
      char16_t y = (p[i] >= u'a' && p[i] <= u'z') ? char16_t(p[i] - 32) : p[i];
      if (x != y) return false;
    }
    return true;
  }
  // Returns the index the item actually landed at. When sorted, `at` is ignored and upper_bound
  // places the new item after any items that compare equal, so equal strings keep their insertion
  // order. An out-of-range `at`, including -1, appends.
  int Insert(int at, const std::u16string& text, ULONG_PTR data, bool sorted) {
    if (sorted) {
      at = int(std::upper_bound(items.begin(), items.end(), text,
                                [](const std::u16string& t, const Item& i) { return Less(t, i.text); }) -
               items.begin());
    } else if (at < 0 || at > int(items.size())) {
      at = int(items.size());
    }
    items.insert(items.begin() + at, Item{text, data, false});
    // Keeps current on the same item. For example, with current 3, inserting at 2 moves it to 4. A
    // current of -1 is never >= at, because at is at least 0 here.
    if (current >= at) ++current;
    return at;
  }
  // The signed cast rejects wp = -1 (all bits set as a WPARAM) before the unsigned upper-bound
  // test.
  bool Valid(WPARAM i) const { return INT_PTR(i) >= 0 && size_t(i) < items.size(); }
  // Searches after index `after` (-1: from the start), wrapping around.
  int Find(INT_PTR after, const std::u16string& p, bool exact) const {
    // An empty list never matches, and the modulo below is never reached with n = 0.
    size_t n = items.size();
    if (!n) return -1;
    // An `after` out of range also starts at 0. Otherwise the search starts just past `after` and
    // wraps, so the item at `after` is tested last. For example, with n=5 and after=2, it tests 3,
    // 4, 0, 1, 2.
    size_t start = (after < 0 || size_t(after) >= n) ? 0 : size_t(after) + 1;
    for (size_t k = 0; k < n; ++k) {
      size_t i = (start + k) % n;
      if (Prefix(items[i].text, p, exact)) return int(i);
    }
    return -1;
  }
};

// Per-window list box state. ControlBase contributes the font field read and written below.
struct ListState : ControlBase {
  ItemList list;
};

// True for fixed or variable owner draw. The combo flag picks which family of style bits to test.
bool OwnerDraw(DWORD style, bool combo) {
  return combo ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
               : (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Reads tmHeight with the given font, or DEFAULT_GUI_FONT for null, selected into a window DC. It
// restores the previous object before releasing the DC.
int ItemHeightFor(HWND h, HFONT font) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight;
}

// Measures owner-drawn items through WM_MEASUREITEM.
int Measure(HWND h, UINT ctlType, int item, ULONG_PTR data, int height) {
  // The item height is pre-filled with `height`, so a parent that ignores WM_MEASUREITEM leaves
  // the text-based height in place. Item -1 is used for a combo box's field.
  MEASUREITEMSTRUCT mi{ctlType, UINT(GetDlgCtrlID(h)), UINT(item), 0, UINT(height), data};
  SendMessageW(GetParent(h), WM_MEASUREITEM, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&mi));
  return int(mi.itemHeight);
}

// Draws one row. For owner draw, WM_DRAWITEM goes to the parent of `notify` and that parent paints
// everything, focus included. Otherwise the row is drawn here. i = -1 means no item: the row is
// drawn with data 0 and no text.
void DrawItem(HWND h, HDC dc, const ItemList& l, int i, RECT r, bool owner, UINT ctlType, bool focus, UINT extraState,
              HWND notify) {
  // A row counts as selected if its own flag is set or it is the current item, which covers
  // single-selection lists and combo boxes.
  bool selected = i >= 0 && (l.items[size_t(i)].selected || i == l.current);
  if (owner) {
    DRAWITEMSTRUCT di{ctlType,
                      UINT(GetDlgCtrlID(notify)),
                      UINT(i),
                      ODA_DRAWENTIRE,
                      UINT((selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | extraState |
                           (IsWindowEnabled(h) ? 0 : ODS_DISABLED)),
                      h,
                      dc,
                      r,
                      i >= 0 ? l.items[size_t(i)].data : 0};
    SendMessageW(GetParent(notify), WM_DRAWITEM, WPARAM(GetDlgCtrlID(notify)), reinterpret_cast<LPARAM>(&di));
    return;
  }
  if (selected) {
    // Highlight fills the whole row. Unselected rows keep whatever background the caller already
    // painted.
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  }
  // Transparent mode lets the highlight or background brush show behind the text.
  SetBkMode(dc, TRANSPARENT);
  if (i >= 0) {
    // Text is inset 2 px on each side. DT_NOPREFIX shows '&' literally instead of as an underline
    // marker.
    RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
    DrawTextW(dc, l.items[size_t(i)].text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
  }
  if (focus) DrawFocusRect(dc, &r);
}

// Messages shared by list boxes (LB_*) and combo boxes (CB_*), by meaning. Returns true when
// handled, with the result in `out`.
enum class Op { Add, Insert, Delete, Reset, GetText, GetTextLen, Count, Find, FindExact, GetData, SetData, SetItemHeight, GetItemHeight };

// wp and lp keep their message meanings: wp is an index, lp a string, buffer or data value.
// errValue is LB_ERR or CB_ERR and is returned for bad indexes or null pointers.
LRESULT ListOp(HWND h, ItemList& l, Op op, WPARAM wp, LPARAM lp, bool sorted, bool hasStrings, int errValue) {
  switch (op) {
    case Op::Add:
    case Op::Insert: {
      // A control without strings stores lp as item data and keeps empty text, so sorting and
      // finding on it compare empty strings.
      std::u16string text = hasStrings && lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      ULONG_PTR data = hasStrings ? 0 : ULONG_PTR(lp);
      // Only Add sorts. Insert places at wp even in a sorted control, and wp = -1 appends through
      // Insert's range check.
      int at = l.Insert(op == Op::Add ? -1 : int(INT_PTR(wp)), text, data, op == Op::Add && sorted);
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case Op::Delete:
      if (!l.Valid(wp)) return errValue;
      // Deleting the current item clears the selection, and deleting an earlier item shifts
      // current down by one. The result is the remaining count.
      l.items.erase(l.items.begin() + long(wp));
      if (l.current == int(wp)) l.current = -1;
      else if (l.current > int(wp)) --l.current;
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(l.items.size());
    case Op::Reset:
      l.items.clear();
      l.current = -1;
      // Reset also rewinds top, so painting starts from the first item again.
      l.top = 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case Op::GetText:
      if (!l.Valid(wp) || !lp) return errValue;
      // Copies the text with its terminating null. No buffer size is passed, so the caller's
      // buffer must hold GetTextLen + 1 characters.
      std::memcpy(reinterpret_cast<LPWSTR>(lp), l.items[wp].text.c_str(), (l.items[wp].text.size() + 1) * sizeof(WCHAR));
      // The returned length excludes the null.
      return LRESULT(l.items[wp].text.size());
    case Op::GetTextLen: return l.Valid(wp) ? LRESULT(l.items[wp].text.size()) : errValue;
    case Op::Count: return LRESULT(l.items.size());
    case Op::Find:
    case Op::FindExact: {
      if (!lp) return errValue;
      int i = l.Find(INT_PTR(wp), reinterpret_cast<LPCWSTR>(lp), op == Op::FindExact);
      return i < 0 ? errValue : i;
    }
    case Op::GetData: return l.Valid(wp) ? LRESULT(l.items[wp].data) : errValue;
    case Op::SetData:
      if (!l.Valid(wp)) return errValue;
      l.items[wp].data = ULONG_PTR(lp);
      return TRUE;
    case Op::SetItemHeight:
      // Heights above 255 are refused and leave the old height in place.
      if (lp > 255) return errValue;
      l.itemHeight = int(lp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case Op::GetItemHeight: return l.itemHeight;
  }
  return errValue;
}

// Paints rows from top downward and stops at the first row that starts below the client area. For
// example, with ih=16, top=2 and height 40: item 2 at 0–16, item 3 at 16–32, item 4 at 32–48
// (clipped), and item 5 at 48 stops.
void DrawList(HWND h, ListState& s, bool combo, UINT extra) {
  ControlPaint p(h, s.font, WM_CTLCOLORLISTBOX);
  HDC dc = p.dc();
  RECT r = p.rect();
  // The brush ControlPaint yields for WM_CTLCOLORLISTBOX fills the whole background, which is why
  // WM_ERASEBKGND does nothing.
  FillRect(dc, &r, p.brush());
  DWORD style = StyleOf(h);
  int ih = std::max(1, s.list.itemHeight);
  for (int i = s.list.top; i < int(s.list.items.size()); ++i) {
    RECT ir{r.left, r.top + (i - s.list.top) * ih, r.right, r.top + (i - s.list.top + 1) * ih};
    if (ir.top >= r.bottom) break;
    // The focus rectangle goes only on the current row, and only while the list box itself has
    // keyboard focus.
    DrawItem(h, dc, s.list, i, ir, OwnerDraw(style, combo), ODT_LISTBOX, GetFocus() == h && i == s.list.current, extra, h);
  }
}

// ManageState creates the state at WM_NCCREATE and frees it at WM_NCDESTROY. Messages arriving
// without state go straight to DefWindowProcW.
LRESULT ListBoxMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<ListState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  ListState* s = StateOf<ListState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // The style is re-read on every message, so style changes take effect on the next message.
  DWORD style = StyleOf(h);
  bool sorted = style & LBS_SORT;
  // A list that is not owner drawn always keeps strings; an owner-drawn one keeps them only with
  // LBS_HASSTRINGS.
  bool strings = !OwnerDraw(style, false) || (style & LBS_HASSTRINGS);
  bool multi = style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  ItemList& l = s->list;
  // LBS_NOSEL ignores selection entirely. Single selection clears every flag first, while multi
  // selection keeps the others. i = -1 leaves no current item. LBN_SELCHANGE goes out only when
  // notify is set, which callers do for mouse and keyboard changes.
  auto select = [&](int i, bool notify) {
    if (style & LBS_NOSEL) return;
    if (!multi)
      for (auto& it : l.items) it.selected = false;
    l.current = i;
    if (l.Valid(WPARAM(i))) l.items[size_t(i)].selected = true;
    InvalidateRect(h, nullptr, TRUE);
    if (notify && (style & LBS_NOTIFY)) Notify(h, LBN_SELCHANGE);
  };
  switch (msg) {
    case WM_CREATE:
      l.itemHeight = ItemHeightFor(h, nullptr);
      // An owner-drawn list asks its parent for item 0's height, starting from the text height.
      if (OwnerDraw(style, false)) l.itemHeight = Measure(h, ODT_LISTBOX, 0, 0, l.itemHeight);
      return 0;
    case WM_PAINT: DrawList(h, *s, false, 0); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // Owner-drawn lists keep the height their parent measured when the font changes.
      if (!OwnerDraw(style, false)) l.itemHeight = ItemHeightFor(h, s->font);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING: return ListOp(h, l, Op::Add, wp, lp, sorted, strings, LB_ERR);
    case LB_INSERTSTRING: return ListOp(h, l, Op::Insert, wp, lp, false, strings, LB_ERR);
    case LB_DELETESTRING: {
      // Before an owner-drawn item is erased, the parent gets WM_DELETEITEM with the item's data.
      // The local struct follows the DELETEITEMSTRUCT field order.
      if (l.Valid(wp) && OwnerDraw(style, false)) {
        struct {
          UINT CtlType, CtlID, itemID;
          HWND hwndItem;
          ULONG_PTR itemData;
        } del{ODT_LISTBOX, UINT(GetDlgCtrlID(h)), UINT(wp), h, l.items[wp].data};
        SendMessageW(GetParent(h), WM_DELETEITEM, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&del));
      }
      return ListOp(h, l, Op::Delete, wp, lp, false, strings, LB_ERR);
    }
    case LB_RESETCONTENT: return ListOp(h, l, Op::Reset, wp, lp, false, strings, LB_ERR);
    // Clamped so the conversion to int stays non-negative.
    case LB_SETHORIZONTALEXTENT: l.horizontalExtent = int(std::min<WPARAM>(wp, 0x7FFFFFFF)); return 0;
    case LB_GETHORIZONTALEXTENT: return l.horizontalExtent;
    case LB_GETTEXT:
      // Without strings, the buffer receives the item's data as a ULONG_PTR, and the result is its
      // size in bytes.
      if (!strings && l.Valid(wp) && lp) {
        *reinterpret_cast<ULONG_PTR*>(lp) = l.items[wp].data;
        return sizeof(ULONG_PTR);
      }
      return ListOp(h, l, Op::GetText, wp, lp, false, strings, LB_ERR);
    case LB_GETTEXTLEN: return ListOp(h, l, Op::GetTextLen, wp, lp, false, strings, LB_ERR);
    case LB_GETCOUNT: return ListOp(h, l, Op::Count, wp, lp, false, strings, LB_ERR);
    case LB_FINDSTRING: return ListOp(h, l, Op::Find, wp, lp, false, strings, LB_ERR);
    case LB_FINDSTRINGEXACT: return ListOp(h, l, Op::FindExact, wp, lp, false, strings, LB_ERR);
    case LB_GETITEMDATA: return ListOp(h, l, Op::GetData, wp, lp, false, strings, LB_ERR);
    case LB_SETITEMDATA: return ListOp(h, l, Op::SetData, wp, lp, false, strings, LB_ERR);
    case LB_SETITEMHEIGHT: return ListOp(h, l, Op::SetItemHeight, wp, lp, false, strings, LB_ERR);
    case LB_GETITEMHEIGHT: return ListOp(h, l, Op::GetItemHeight, wp, lp, false, strings, LB_ERR);
    case LB_SELECTSTRING: {
      // Prefix search after wp. A match is selected without LBN_SELCHANGE, and the result is the
      // matched index or LB_ERR.
      int i = lp ? l.Find(INT_PTR(wp), reinterpret_cast<LPCWSTR>(lp), false) : -1;
      if (i >= 0) select(i, false);
      return i < 0 ? LB_ERR : i;
    }
    case LB_SETCURSEL:
      // Single-selection only. wp = -1 clears the selection but still answers LB_ERR.
      if (multi) return LB_ERR;
      if (INT_PTR(wp) == -1) {
        select(-1, false);
        return LB_ERR;
      }
      if (!l.Valid(wp)) return LB_ERR;
      select(int(wp), false);
      return LRESULT(wp);
    case LB_GETCURSEL:
      // The index of the current item, or -1 when there is none.
      if (multi) return l.current;
      return l.current;
    case LB_SETSEL:
      if (!multi) return LB_ERR;
      // wp is the new state. lp is one index, or -1 for every item. Neither current nor any
      // notification changes.
      if (INT_PTR(lp) == -1) {
        for (auto& it : l.items) it.selected = wp != 0;
      } else {
        if (!l.Valid(WPARAM(lp))) return LB_ERR;
        l.items[size_t(lp)].selected = wp != 0;
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETSEL: return l.Valid(wp) ? (l.items[wp].selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT: {
      if (!multi) return LB_ERR;
      return LRESULT(std::count_if(l.items.begin(), l.items.end(), [](const Item& i) { return i.selected; }));
    }
    case LB_GETSELITEMS: {
      if (!multi || !lp) return LB_ERR;
      int* out = reinterpret_cast<int*>(lp);
      int n = 0;
      // Fills at most wp indexes in ascending order and returns how many were written. For
      // example, with items 1 and 4 selected and wp=1, it writes {1} and returns 1.
      for (size_t i = 0; i < l.items.size() && n < int(wp); ++i)
        if (l.items[i].selected) out[n++] = int(i);
      return n;
    }
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX:
      if (!l.Valid(wp)) return LB_ERR;
      l.top = int(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      if (!l.Valid(wp) || !lp) return LB_ERR;
      RECT c;
      GetClientRect(h, &c);
      *reinterpret_cast<RECT*>(lp) = RECT{0, (int(wp) - l.top) * l.itemHeight, c.right, (int(wp) - l.top + 1) * l.itemHeight};
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      int y = GET_Y_LPARAM(lp);
      // Integer division truncates toward zero, so y between -15 and -1 still maps to the top
      // item.
      int i = l.top + (l.itemHeight ? y / l.itemHeight : 0);
      // Outside the items, the HIWORD is 1 and the index is clamped to the last item, or 0 when
      // empty. For example, with 3 items, height 16 and y=60, i=3 gives MAKELRESULT(2, 1).
      if (i < 0 || i >= int(l.items.size())) return MAKELRESULT(std::max<int>(0, int(l.items.size()) - 1), 1);
      return MAKELRESULT(i, 0);
    }
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      // Clicks below the last item hit no valid index and change nothing.
      int i = l.top + (l.itemHeight ? GET_Y_LPARAM(lp) / l.itemHeight : 0);
      if (l.Valid(WPARAM(i))) {
        if (multi) {
          // Multi selection toggles the clicked item and moves the caret there, leaving the other
          // items alone.
          l.items[size_t(i)].selected = !l.items[size_t(i)].selected;
          l.current = i;
          InvalidateRect(h, nullptr, TRUE);
          if (style & LBS_NOTIFY) Notify(h, LBN_SELCHANGE);
        } else {
          select(i, true);
        }
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // Only a notification. The button-down message that precedes a double click (the class has
      // CS_DBLCLKS) already did the selecting.
      if (style & LBS_NOTIFY) Notify(h, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: {
      int i = l.current;
      int n = int(l.items.size());
      if (!n) return 0;
      switch (wp) {
        // Moves clamp at both ends. From no selection (-1), Down gives 0 and Up gives max(0, -2) =
        // 0.
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return 0;
      }
      // Only an actual move selects and notifies.
      if (i != l.current) select(i, true);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Repaints so the focus rectangle appears or disappears.
      InvalidateRect(h, nullptr, TRUE);
      if (style & LBS_NOTIFY) Notify(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Guarded gets LB_ERRSPACE for the two messages that add items and FailedAnswer(msg) for every
  // other message, together with the real handler.
  return Guarded<LRESULT>(msg == LB_ADDSTRING || msg == LB_INSERTSTRING ? LB_ERRSPACE : FailedAnswer(msg), [&] { return ListBoxMessages(h, msg, wp, lp); });
}

// ---- Combo boxes ----

const int kEditId = 1001;

struct ComboState : ControlBase {
  ItemList list;
  // A child Edit window for simple and drop-down types. It stays null for CBS_DROPDOWNLIST.
  HWND edit = nullptr;
  HWND popup = nullptr;  // the dropped list, a popup window of class ComboLBox
  // Whether the popup list is showing. ShowDropDown is the only place that changes it.
  bool dropped = false;
  bool extendedUi = false;
  // 0 means the width of the combo window is used.
  int droppedWidth = 0;
  // Height of the field strip: field item height plus 8.
  int fieldHeight = 0;
  // Full height requested at creation, field included. The popup gets this minus fieldHeight.
  int listHeight = 0;
  int settingText = 0;  // the combo box itself is changing its edit's text: no CBN_EDIT* for it
};

// The low two style bits give CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST.
UINT ComboType(DWORD style) { return style & 3; }

// Shows the current item's text, or empty text when nothing is selected.
void SetFieldText(HWND h, ComboState& s) {
  std::u16string text = s.list.Valid(WPARAM(s.list.current)) ? s.list.items[size_t(s.list.current)].text : u"";
  if (s.edit) {
    // The counter is raised around the edit's update, so the EN_UPDATE/EN_CHANGE it triggers
    // produce no CBN_EDIT* notifications.
    ++s.settingText;
    SetWindowTextW(s.edit, text.c_str());
    --s.settingText;
    // Selects the whole new text in the edit.
    SendMessageW(s.edit, EM_SETSEL, 0, -1);
  }
  // Also stores the text as the combo's own window text. A drop-down list has no edit, and
  // WM_GETTEXT then reads this.
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(h, nullptr, TRUE);
}

// The list part: inside a simple combo box below its field, or the whole of the dropped popup.
void DrawComboList(HWND h, ComboState& s, HDC dc, RECT list) {
  // An empty or inverted rectangle draws nothing.
  if (list.bottom <= list.top) return;
  FillRect(dc, &list, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &list, GetSysColorBrush(COLOR_WINDOWFRAME));
  int ih = std::max(1, s.list.itemHeight);
  for (int i = 0; i < int(s.list.items.size()); ++i) {
    // Rows sit 1 px inside the frame. Only whole rows are drawn: with height 16 and a list 60 px
    // tall, rows end at 17, 33 and 49, and the fourth (65) stops the loop.
    RECT ir{list.left + 1, list.top + 1 + i * ih, list.right - 1, list.top + 1 + (i + 1) * ih};
    if (ir.bottom > list.bottom) break;
    // List rows never get a focus rectangle or extra state.
    DrawItem(h, dc, s.list, i, ir, OwnerDraw(StyleOf(h), true), ODT_COMBOBOX, false, 0, h);
  }
}

// Paints the field with a sunken edge, an arrow button unless simple, the current item for a
// drop-down list, and the list below the field for a simple combo.
void DrawCombo(HWND h, ComboState& s) {
  DWORD style = StyleOf(h);
  UINT type = ComboType(style);
  // A drop-down list takes its colors as a static control would; the types with an edit take them
  // as an edit.
  ControlPaint p(h, s.font, type == CBS_DROPDOWNLIST ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  HDC dc = p.dc();
  RECT r = p.rect();
  RECT field{r.left, r.top, r.right, r.top + s.fieldHeight};
  FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  RECT frame = field;
  DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &frame, GetSysColorBrush(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_3DFACE));
  if (type != CBS_SIMPLE) {
    int bw = GetSystemMetrics(SM_CXVSCROLL);
    // The button is one vertical scroll bar wide at the right of the field. Shrinking frame
    // afterwards keeps the item text clear of it.
    RECT button{frame.right - bw, frame.top, frame.right, frame.bottom};
    DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED : 0) |
                                                  (IsWindowEnabled(h) ? 0 : DFCS_INACTIVE));
    frame.right -= bw;
  }
  if (type == CBS_DROPDOWNLIST) {
    RECT item = frame;
    // The item area is inset 1 px so the focus rectangle stays inside the edge.
    InflateRect(&item, -1, -1);
    bool focus = GetFocus() == h;
    if (OwnerDraw(style, true)) {
      // ODS_COMBOBOXEDIT tells the parent this is the field, not a list row. With no current item,
      // i is -1.
      DrawItem(h, dc, s.list, s.list.current, item, true, ODT_COMBOBOX, focus, ODS_COMBOBOXEDIT, h);
    } else {
      int index = s.list.current;
      if (index >= 0) {
        if (focus) {
          // While focused, the field's item is drawn highlighted.
          FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
          SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
          SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
        SetBkMode(dc, TRANSPARENT);
        RECT t{item.left + 2, item.top, item.right, item.bottom};
        DrawTextW(dc, s.list.items[size_t(index)].text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      if (focus) DrawFocusRect(dc, &item);
    }
  }
  if (type == CBS_SIMPLE) DrawComboList(h, s, dc, RECT{r.left, r.top + s.fieldHeight, r.right, r.bottom});
}

// Combo boxes track only current, so every item flag is cleared. i = -1 empties the field.
// CBN_SELCHANGE is sent only when notify is set.
void ComboSelect(HWND h, ComboState& s, int i, bool notify) {
  s.list.current = i;
  for (auto& it : s.list.items) it.selected = false;
  SetFieldText(h, s);
  if (notify) Notify(h, CBN_SELCHANGE);
}

void ShowDropDown(HWND h, ComboState& s, bool show) {
  // Simple combos have no drop-down, and asking for the state already in place does nothing.
  if (ComboType(StyleOf(h)) == CBS_SIMPLE || s.dropped == show) return;
  // CBN_DROPDOWN precedes the show; CBN_CLOSEUP follows the hide.
  if (show) Notify(h, CBN_DROPDOWN);
  s.dropped = show;
  if (show) {
    // The list drops below the field in a popup window of its own, as high as the template says.
    RECT r;
    GetWindowRect(h, &r);
    int width = std::max<int>(s.droppedWidth, r.right - r.left);
    // At least one row plus 2 px of frame. For example, listHeight 150 and fieldHeight 24 give
    // 126; listHeight 24 with itemHeight 16 gives max(0, 18) = 18.
    int height = std::max(s.listHeight - s.fieldHeight, 2 + std::max(1, s.list.itemHeight));
    if (!s.popup)
      s.popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", nullptr, WS_POPUP, r.left, r.bottom, width,
                                height, GetAncestor(h, GA_ROOT), nullptr, nullptr, h);
    if (s.popup) {
      // Repositioned on every drop, because the combo may have moved since the last one.
      SetWindowPos(s.popup, HWND_TOPMOST, r.left, r.bottom, width, height, SWP_NOACTIVATE);
      ShowWindow(s.popup, SW_SHOWNOACTIVATE);
      InvalidateRect(s.popup, nullptr, TRUE);
    }
  } else if (s.popup) {
    // Only hidden, so the next drop reuses the window.
    ShowWindow(s.popup, SW_HIDE);
  }
  if (!show) Notify(h, CBN_CLOSEUP);
  InvalidateRect(h, nullptr, TRUE);
}

LRESULT CALLBACK ComboListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(0, [&]() -> LRESULT {
    if (msg == WM_NCCREATE) {
      // The combo handle from the create parameters goes into extra slot 0, which the ComboLBox
      // class reserves with sizeof(void*).
      SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
      return DefWindowProcW(h, msg, wp, lp);
    }
    HWND combo = reinterpret_cast<HWND>(GetWindowLongPtrW(h, 0));
    // Once the combo is gone or has no state, the popup falls back to default handling.
    ComboState* s = combo && IsWindow(combo) ? StateOf<ComboState>(combo) : nullptr;
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        // Uses the combo's font, since the popup keeps none of its own.
        HGDIOBJ old = SelectObject(dc, s->font ? static_cast<HGDIOBJ>(s->font) : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        RECT r;
        GetClientRect(h, &r);
        DrawComboList(combo, *s, dc, r);
        SelectObject(dc, old);
        EndPaint(h, &ps);
        return 0;
      }
      case WM_LBUTTONUP: {
        // A click on an item chooses it and closes the list.
        int i = (GET_Y_LPARAM(lp) - 1) / std::max(1, s->list.itemHeight);
        if (i >= 0 && i < int(s->list.items.size()) && i != s->list.current) ComboSelect(combo, *s, i, true);
        ShowDropDown(combo, *s, false);
        Notify(combo, CBN_SELENDOK);
        return 0;
      }
    }
    return DefWindowProcW(h, msg, wp, lp);
  });
}

LRESULT ComboMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<ComboState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  ComboState* s = StateOf<ComboState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  DWORD style = StyleOf(h);
  UINT type = ComboType(style);
  bool sorted = style & CBS_SORT;
  bool strings = !OwnerDraw(style, true) || (style & CBS_HASSTRINGS);
  ItemList& l = s->list;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // Field and list rows both start from the default GUI font's text height.
      int text = ItemHeightFor(h, nullptr);
      l.itemHeight = text;
      int fieldItem = text;
      if (OwnerDraw(style, true)) {
        // Owner draw measures the field (item -1) and the list rows (item 0) separately.
        fieldItem = Measure(h, ODT_COMBOBOX, -1, 0, text);
        l.itemHeight = Measure(h, ODT_COMBOBOX, 0, 0, text);
      }
      s->fieldHeight = fieldItem + 8;
      // The list height is never less than the field, so the popup height computed from it never
      // goes negative.
      s->listHeight = std::max(cs->cy, s->fieldHeight);
      if (type != CBS_DROPDOWNLIST) {
        int bw = type == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
        // The edit sits 3 px inside the field and leaves room for the arrow button. Uppercase and
        // lowercase styles map onto the edit's own styles.
        s->edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (style & CBS_UPPERCASE ? ES_UPPERCASE : 0) |
                                                       (style & CBS_LOWERCASE ? ES_LOWERCASE : 0),
                                  3, 3, std::max(1, cs->cx - 6 - bw), fieldItem + 2, h,
                                  reinterpret_cast<HMENU>(UINT_PTR(kEditId)), cs->hInstance, nullptr);
      }
      // Non-simple combos shrink to the field strip, because their list lives in the popup.
      if (type != CBS_SIMPLE) SetWindowPos(h, nullptr, 0, 0, cs->cx, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
      return 0;
    }
    case WM_PAINT: DrawCombo(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // The edit gets the same font.
      if (s->edit) SendMessageW(s->edit, WM_SETFONT, wp, lp);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      // Focus moves on to the edit. Without an edit, the repaint shows the focus state.
      if (s->edit) SetFocus(s->edit);
      else InvalidateRect(h, nullptr, TRUE);
      Notify(h, CBN_SETFOCUS);
      return 0;
    case WM_DESTROY:
      // The popup is owned by the root window, not a child of the combo, so it is destroyed here
      // explicitly.
      if (s->popup && IsWindow(s->popup)) DestroyWindow(s->popup);
      s->popup = nullptr;
      return 0;
    case WM_KILLFOCUS:
      // Focus moving into the combo's own edit is not a loss of focus for the combo.
      if (reinterpret_cast<HWND>(wp) == s->edit) return 0;
      ShowDropDown(h, *s, false);
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == kEditId && reinterpret_cast<HWND>(lp) == s->edit) {
        // Only a change made in the edit (typing, pasting, a text set on the edit itself) is
        // reported; the combo box's own text changes (WM_SETTEXT, a selection) are not.
        if (HIWORD(wp) == EN_UPDATE && !s->settingText) Notify(h, CBN_EDITUPDATE);
        if (HIWORD(wp) == EN_CHANGE) {
          // Copies the edit's text into the combo's window text on every change.
          DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(TextOf(s->edit).c_str()));
          if (!s->settingText) Notify(h, CBN_EDITCHANGE);
        }
        // The edit losing focus counts as the combo losing it, unless focus went to the combo
        // itself.
        if (HIWORD(wp) == EN_KILLFOCUS && GetFocus() != h) Notify(h, CBN_KILLFOCUS);
      }
      return 0;
    case WM_CTLCOLOREDIT:
    // The edit's color request, and the field's, are answered by the combo's parent.
    case WM_CTLCOLORSTATIC: return SendMessageW(GetParent(h), msg, wp, lp);
    case WM_SETTEXT:
      if (s->edit) {
        // Set under settingText, so no CBN_EDIT* notifications go out for this text.
        ++s->settingText;
        LRESULT r = SendMessageW(s->edit, WM_SETTEXT, wp, lp);
        --s->settingText;
        return r;
      }
      if (lp) {
        // Without an edit, the text must exactly match an item, which is then selected silently. A
        // null lp changes nothing and returns TRUE.
        int i = l.Find(-1, reinterpret_cast<LPCWSTR>(lp), true);
        if (i < 0) return CB_ERR;
        ComboSelect(h, *s, i, false);
      }
      return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      // Types with an edit answer from the edit; a drop-down list answers from the window text
      // SetFieldText stored.
      if (s->edit) return SendMessageW(s->edit, msg, wp, lp);
      return DefWindowProcW(h, msg, wp, lp);
    case CB_ADDSTRING: return ListOp(h, l, Op::Add, wp, lp, sorted, strings, CB_ERR);
    case CB_INSERTSTRING: return ListOp(h, l, Op::Insert, wp, lp, false, strings, CB_ERR);
    case CB_DELETESTRING: {
      // Checked before the delete, because the Delete operation resets current to -1.
      bool was = int(wp) == l.current;
      LRESULT r = ListOp(h, l, Op::Delete, wp, lp, false, strings, CB_ERR);
      if (was) SetFieldText(h, *s);
      return r;
    }
    case CB_RESETCONTENT:
      ListOp(h, l, Op::Reset, wp, lp, false, strings, CB_ERR);
      // Empties the field, since no item remains.
      SetFieldText(h, *s);
      return 0;
    case CB_GETLBTEXT:
      if (!strings && l.Valid(wp) && lp) {
        *reinterpret_cast<ULONG_PTR*>(lp) = l.items[wp].data;
        return sizeof(ULONG_PTR);
      }
      return ListOp(h, l, Op::GetText, wp, lp, false, strings, CB_ERR);
    case CB_GETLBTEXTLEN: return ListOp(h, l, Op::GetTextLen, wp, lp, false, strings, CB_ERR);
    case CB_GETCOUNT: return ListOp(h, l, Op::Count, wp, lp, false, strings, CB_ERR);
    case CB_FINDSTRING: return ListOp(h, l, Op::Find, wp, lp, false, strings, CB_ERR);
    case CB_FINDSTRINGEXACT: return ListOp(h, l, Op::FindExact, wp, lp, false, strings, CB_ERR);
    case CB_GETITEMDATA: return ListOp(h, l, Op::GetData, wp, lp, false, strings, CB_ERR);
    case CB_SETITEMDATA: return ListOp(h, l, Op::SetData, wp, lp, false, strings, CB_ERR);
    case CB_SETITEMHEIGHT:
      if (INT_PTR(wp) == -1) {
        // wp = -1 addresses the field. It uses the same +8 rule as creation, and CB_GETITEMHEIGHT
        // subtracts the 8 again.
        s->fieldHeight = int(lp) + 8;
        return 0;
      }
      return ListOp(h, l, Op::SetItemHeight, wp, lp, false, strings, CB_ERR);
    case CB_GETITEMHEIGHT: return INT_PTR(wp) == -1 ? s->fieldHeight - 8 : l.itemHeight;
    case CB_SETCURSEL:
      // wp = -1 or an invalid index clears the selection and answers CB_ERR. No notification goes
      // out.
      if (INT_PTR(wp) == -1 || !l.Valid(wp)) {
        ComboSelect(h, *s, -1, false);
        return CB_ERR;
      }
      ComboSelect(h, *s, int(wp), false);
      return LRESULT(wp);
    case CB_GETCURSEL: return l.current;
    case CB_SELECTSTRING: {
      int i = lp ? l.Find(INT_PTR(wp), reinterpret_cast<LPCWSTR>(lp), false) : -1;
      if (i >= 0) ComboSelect(h, *s, i, false);
      return i < 0 ? CB_ERR : i;
    }
    case CB_LIMITTEXT:
      if (!s->edit) return CB_ERR;
      SendMessageW(s->edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL: return s->edit ? SendMessageW(s->edit, EM_GETSEL, wp, lp) : CB_ERR;
    case CB_SETEDITSEL:
      if (!s->edit) return CB_ERR;
      // Start and end are sign-extended 16-bit halves, so 0xFFFF arrives at the edit as -1.
      SendMessageW(s->edit, EM_SETSEL, WPARAM(short(LOWORD(lp))), LPARAM(short(HIWORD(lp))));
      return TRUE;
    case CB_SHOWDROPDOWN: ShowDropDown(h, *s, wp != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_SETEXTENDEDUI: s->extendedUi = wp != 0; return 0;
    case CB_GETEXTENDEDUI: return s->extendedUi;
    case CB_SETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(h, &r);
      // Never narrower than the combo window; the result is the width in effect.
      s->droppedWidth = std::max<int>(int(wp), r.right - r.left);
      return s->droppedWidth;
    }
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(h, &r);
      // 0 means unset, so the window width is reported.
      return s->droppedWidth ? s->droppedWidth : r.right - r.left;
    }
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return CB_ERR;
      RECT r;
      GetWindowRect(h, &r);
      // Screen rectangle covering the field and the list, using the creation-time full height.
      r.bottom = r.top + s->listHeight;
      *reinterpret_cast<RECT*>(lp) = r;
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      SetFocus(h);
      // Every click toggles the drop-down; for a simple combo ShowDropDown does nothing.
      ShowDropDown(h, *s, !s->dropped);
      return 0;
    case WM_KEYDOWN: {
      int n = int(l.items.size());
      // F4 toggles even when the list is empty.
      if (wp == VK_F4) {
        ShowDropDown(h, *s, !s->dropped);
        return 0;
      }
      if (!n) return 0;
      int i = l.current;
      switch (wp) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        case VK_RETURN:
          // Enter confirms and closes only while dropped.
          if (s->dropped) {
            ShowDropDown(h, *s, false);
            Notify(h, CBN_SELENDOK);
          }
          return 0;
        default: return 0;
      }
      if (i != l.current) {
        ComboSelect(h, *s, i, true);
        // With the list closed, no close-up will confirm the choice, so CBN_SELENDOK follows right
        // away.
        if (!s->dropped) Notify(h, CBN_SELENDOK);
      }
      return 0;
    }
    case WM_CHAR: {
      if (type != CBS_DROPDOWNLIST) return 0;
      // Prefix search on the typed character, starting after the current item, so repeating a
      // letter cycles through the matches. For example, with Apple, Avocado and Banana and current
      // 0, 'a' gives 1 and then wraps to 0.
      int i = l.Find(l.current, std::u16string(1, char16_t(wp)), false);
      if (i >= 0 && i != l.current) ComboSelect(h, *s, i, true);
      return 0;
    }
    case WM_ENABLE:
      // The edit follows the combo's enabled state.
      if (s->edit) EnableWindow(s->edit, BOOL(wp));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ComboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Like ListBoxProc: CB_ERRSPACE for the two messages that add items, FailedAnswer(msg) for the
  // rest.
  return Guarded<LRESULT>(msg == CB_ADDSTRING || msg == CB_INSERTSTRING ? CB_ERRSPACE : FailedAnswer(msg), [&] { return ComboMessages(h, msg, wp, lp); });
}

// ---- Scroll bars ----

struct ScrollInfo {
  // A bar that was never set reports range 0–100, page 0 and position 0.
  int min = 0, max = 100, pos = 0;
  UINT page = 0;
  // Reported for SIF_TRACKPOS.
  int track = 0;
};

// Every read and write of g_scroll below takes this lock.
std::mutex g_scrollLock;
// Keyed by window and bar number (SB_HORZ, SB_VERT, SB_CTL). Entries are created on first access
// through operator[].
std::map<std::pair<HWND, int>, ScrollInfo>* g_scroll = new std::map<std::pair<HWND, int>, ScrollInfo>;

LRESULT ScrollBarMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      bool vert = StyleOf(h) & SBS_VERT;
      FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
      int a = vert ? r.right : r.bottom;
      // Arrow buttons are squares with sides the bar's thickness.
      RECT b1 = vert ? RECT{0, 0, a, a} : RECT{0, 0, a, a};
      RECT b2 = vert ? RECT{0, r.bottom - a, a, r.bottom} : RECT{r.right - a, 0, r.right, a};
      DrawFrameControl(dc, &b1, DFC_SCROLL, vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
      DrawFrameControl(dc, &b2, DFC_SCROLL, vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_CTL, &si);
      int span = (vert ? r.bottom : r.right) - 3 * a;
      int range = std::max(1, si.nMax - si.nMin - int(si.nPage ? si.nPage - 1 : 0));
      // The thumb travels over span pixels. For example, a vertical 16×200 bar with range 0–100
      // and page 0 has span 152; pos 50 puts the thumb at 16 + 76 = 92, and pos 100 at 168, just
      // above the bottom button at 184.
      int at = a + (span > 0 ? (si.nPos - si.nMin) * span / range : 0);
      RECT thumb = vert ? RECT{0, at, a, at + a} : RECT{at, 0, at + a, a};
      DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
      EndPaint(h, &ps);
      return 0;
    }
    // Control messages work on the SB_CTL entry through the public functions below.
    case SBM_SETPOS: return SetScrollPos(h, SB_CTL, int(wp), BOOL(lp));
    case SBM_GETPOS: return GetScrollPos(h, SB_CTL);
    case SBM_SETRANGE: return SetScrollRange(h, SB_CTL, int(wp), int(lp), FALSE);
    case SBM_GETRANGE: {
      SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_CTL, &si);
      // wp and lp each point to an int, and either may be null.
      if (wp) *reinterpret_cast<int*>(wp) = si.nMin;
      if (lp) *reinterpret_cast<int*>(lp) = si.nMax;
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> guard(g_scrollLock);
      // Drops all three possible bar entries for this window, then lets default handling finish.
      for (int bar = 0; bar < 3; ++bar) g_scroll->erase({h, bar});
      break;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return ScrollBarMessages(h, msg, wp, lp); });
}

}  // namespace

void RegisterLists() {
  // ListBox, ComboBox and ComboLBox reserve one pointer of window extra bytes. ComboLBox uses its
  // slot for the combo handle.
  RegisterSystemClass(u"ListBox", &ListBoxProc, sizeof(void*), CS_DBLCLKS | CS_PARENTDC, nullptr);
  RegisterSystemClass(u"ComboBox", &ComboProc, sizeof(void*), CS_DBLCLKS | CS_PARENTDC, nullptr)->scrollBarsInList = true;
  RegisterSystemClass(u"ComboLBox", &ComboListProc, sizeof(void*), CS_SAVEBITS, nullptr);
  RegisterSystemClass(u"ScrollBar", &ScrollBarProc, 0, CS_DBLCLKS | CS_PARENTDC, nullptr);
}

}  // namespace platform::win

using namespace platform;
using namespace platform::win;

// Applies the masked fields, then clamps the position and returns it. Range changes re-clamp an
// existing position.
PLATFORM_API int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!IsWindow(hwnd) || !si) return 0;
  int pos;
  {
    std::lock_guard<std::mutex> guard(g_scrollLock);
    ScrollInfo& s = (*g_scroll)[{hwnd, bar}];
    if (si->fMask & SIF_RANGE) s.min = si->nMin, s.max = si->nMax;
    // The page never exceeds the range size. For example, with range 0–9, a page of 20 becomes 10;
    // an inverted range gives size 0.
    if (si->fMask & SIF_PAGE) s.page = std::min<UINT>(si->nPage, UINT(std::max(0, s.max - s.min + 1)));
    if (si->fMask & SIF_POS) s.pos = si->nPos;
    // The highest position that still leaves a full page. For example, min 0, max 100 and page 10
    // give 91, so pos 95 becomes 91; page 0 gives 100.
    int top = s.max - std::max(0, int(s.page) - 1);
    // std::clamp needs lo <= hi, so the upper bound is raised to min when the range is inverted or
    // one page covers it.
    s.pos = std::clamp(s.pos, s.min, std::max(s.min, top));
    pos = s.pos;
  }
  // Repainting happens after the lock is released.
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return pos;
}

PLATFORM_API BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si) {
  if (!IsWindow(hwnd) || !si) return FALSE;
  std::lock_guard<std::mutex> guard(g_scrollLock);
  // Reading a bar that was never set creates its default entry.
  ScrollInfo& s = (*g_scroll)[{hwnd, bar}];
  // Only the masked fields of the caller's struct are written.
  if (si->fMask & SIF_RANGE) si->nMin = s.min, si->nMax = s.max;
  if (si->fMask & SIF_PAGE) si->nPage = s.page;
  if (si->fMask & SIF_POS) si->nPos = s.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.track;
  return TRUE;
}

PLATFORM_API int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw) {
  // Returns the position from before the change; the new one is clamped by SetScrollInfo.
  int old = GetScrollPos(hWnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hWnd, bar, &si, redraw);
  return old;
}

PLATFORM_API int GetScrollPos(HWND hWnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hWnd, bar, &si) ? si.nPos : 0;
}

PLATFORM_API BOOL SetScrollRange(HWND hWnd, int bar, int lo, int hi, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, lo, hi, 0, 0, 0};
  // The current position is re-clamped into the new range.
  return SetScrollInfo(hWnd, bar, &si, redraw) >= 0;
}

PLATFORM_API BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show) {
  LONG_PTR st = GetWindowLongPtrW(hWnd, GWL_STYLE);
  // SB_HORZ and SB_VERT map to the window's scroll style bits. Any other bar value shows or hides
  // the window itself.
  LONG_PTR bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : 0;
  if (!bits) return ShowWindow(hWnd, show ? SW_SHOW : SW_HIDE), TRUE;
  SetWindowLongPtrW(hWnd, GWL_STYLE, show ? (st | bits) : (st & ~bits));
  return TRUE;
}

PLATFORM_API BOOL EnableScrollBar(HWND hWnd, UINT, UINT) { return IsWindow(hWnd); }
