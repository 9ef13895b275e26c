// The core driver's tree page: every visible item of the option tree (the driver's, then the
// plug-in's) in a tree view by level, the chosen item's control below it (list, combo box, edit box
// with its units, the extended push button), and the plug-in's tree callback with its answer.
#include "TreePage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "FeatureFile.h"
#include "platform/Boundary.h"
#include "platform/CommonControls.h"
#include "platform/Drawing.h"
#include "platform/PropertySheets.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace platform::printdriver {

namespace {

// Images are 16 by 16 pixels; pixels left in kMaskColor become transparent when
// ImageList_AddMasked adds the bitmap.
constexpr int kImageSize = 16;
constexpr int kRowHeight = 18;  // the tree view's row
constexpr COLORREF kMaskColor = RGB(255, 0, 255);

// One entry the tree view shows; the tree item's lParam is this row's index in PageState::rows,
// and the text and image are kept so SetItemLook skips unchanged rows.
struct Row {
  OPTITEM* item;
  HTREEITEM handle;
  std::u16string text;  // as the tree shows it
  int image;
};

// One open page.
struct PageState {
  TreePageHost* host = nullptr;
  std::vector<Row> rows;
  // The item whose control shows below the tree; null when the tree has no rows.
  OPTITEM* current = nullptr;
  // Hidden options are left out of the list, so entry numbers and option indices differ. Options
  // 0, 1 and 2 with option 1 hidden give {0, 2}.
  std::vector<int> shownOptions;  // option index of each entry of the list or combo box
  HIMAGELIST images = nullptr;
  // Keyed by icon handle and warning mark, so each combination adds one image to the list and
  // reuses its index afterwards.
  std::map<std::pair<HICON, bool>, int> imageCache;
  // The tree view's own window procedure, replaced by TreeKeys at WM_INITDIALOG and called by it
  // for every other message.
  WNDPROC treeProc = nullptr;
  // True while Fill rebuilds the tree; the TVN_SELCHANGED this causes then skips Layout and the
  // SETFOCUS callback.
  bool filling = false;
  int top = 0;  // how far the tree is scrolled up in its frame (pixels)
};

// The PageState stored at WM_INITDIALOG; null before that and after WM_NCDESTROY.
PageState* StateOf(HWND page) { return reinterpret_cast<PageState*>(GetWindowLongPtrW(page, DWLP_USER)); }

// The page's Apply: the plug-in hears APPLYNOW, then the host keeps what the page applied.
void ApplyTreePage(PageState& s, HWND page) {
  // A callback answering CPSUICB_ACTION_NO_APPLY_EXIT sets exitWithoutApply, and then the host's
  // applied hook is not run.
  SendTreeCallback(s.host->tree, page, CPSUICB_REASON_APPLYNOW, nullptr, 0);
  if (!s.host->exitWithoutApply && s.host->applied) s.host->applied();
}

// Values below 0x10000 are resource ids in pointer form, not string pointers.
bool IsText(const void* p) { return reinterpret_cast<ULONG_PTR>(p) >= 0x10000; }

// The item's feature index in the driver's tree, or -1 for the plug-in's items and the driver's
// items without a feature.
int FeatureOf(const UiTree& tree, const OPTITEM* item) {
  // Only pointers inside the driver's own items vector map into itemFeature, which runs parallel
  // to it; plug-in items fall outside the range.
  if (tree.items.empty() || item < tree.items.data() || item >= tree.items.data() + tree.items.size()) return -1;
  return tree.itemFeature[size_t(item - tree.items.data())];
}

bool IsDriverItem(const UiTree& tree, const OPTITEM* item) {
  return !tree.items.empty() && item >= tree.items.data() && item < tree.items.data() + tree.items.size();
}

// An option index outside the item's options, or an item without options, gives an empty text.
std::u16string OptionText(const UiTree& tree, const OPTITEM* item, int option) {
  if (!item->pOptType || option < 0 || option >= item->pOptType->Count) return u"";
  const OPTPARAM& p = item->pOptType->pOptParam[option];
  if (IsText(p.pData)) return p.pData;
  // A choice named by a resource id shows the text the driver's resources give it.
  int feature = FeatureOf(tree, item);
  if (feature >= 0) {
    const auto& options = tree.session->Features().features[size_t(feature)].options;
    if (size_t(option) < options.size()) return options[size_t(option)].name;
  }
  return u"";
}

// A name given as a resource id shows as empty text.
std::u16string ItemName(const OPTITEM* item) { return IsText(item->pName) ? item->pName : u""; }

// "Name: value" as the tree shows an item; a heading shows its name alone.
std::u16string ItemText(const UiTree& tree, const OPTITEM* item) {
  // An item with no option type is a heading and shows only its name.
  std::u16string text = ItemName(item);
  if (!item->pOptType) return text;
  switch (item->pOptType->Type) {
    // The edit box shows its text and, when the first option holds one, the units: "Name: text
    // units".
    case TVOT_EDITBOX: {
      text += u": ";
      if (IsText(item->pSel)) text += item->pSel;
      if (item->pOptType->Count > 0 && IsText(item->pOptType->pOptParam[0].pData)) {
        text += u" ";
        text += item->pOptType->pOptParam[0].pData;
      }
      return text;
    }
    case TVOT_UDARROW: {
      char number[16];
      // Up-down items hold their number in Sel itself; Sel 5 on an item named "Copies" shows
      // "Copies: 5".
      std::snprintf(number, sizeof(number), "%ld", static_cast<long>(item->Sel));
      return text + u": " + Utf8ToUtf16(number);
    }
    default: return text + u": " + OptionText(tree, item, item->Sel);
  }
}

// An item with cbSize zero counts as hidden, the same as one flagged OPTIF_HIDE.
bool ItemShown(const OPTITEM* item) { return item->cbSize != 0 && !(item->Flags & OPTIF_HIDE); }

// The mark comes from the item's own flag, or from the chosen option's flag when Sel is a valid
// index; edit and up-down items have no chosen option, so only their item flag counts.
bool HasWarning(const OPTITEM* item) {
  if (item->Flags & OPTIF_OVERLAY_WARNING_ICON) return true;
  if (!item->pOptType || item->pOptType->Type == TVOT_EDITBOX || item->pOptType->Type == TVOT_UDARROW) return false;
  return item->Sel >= 0 && item->Sel < item->pOptType->Count &&
         (item->pOptType->pOptParam[item->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON);
}

// The icon of the item's chosen option: a handle, or an icon resource of the item's caller module.
HICON ItemIcon(const OPTITEM* item) {
  // Edit and up-down items, and a Sel outside the options, have no option icon.
  if (!item->pOptType || item->pOptType->Type == TVOT_EDITBOX || item->pOptType->Type == TVOT_UDARROW) return nullptr;
  if (item->Sel < 0 || item->Sel >= item->pOptType->Count) return nullptr;
  const OPTPARAM& p = item->pOptType->pOptParam[item->Sel];
  if (!p.IconID) return nullptr;
  // With OPTPF_ICONID_AS_HICON the id is the handle itself; otherwise it is a resource id, loaded
  // only from the caller module of an OIEXT the item carries, and only when below 0x10000.
  if (p.Flags & OPTPF_ICONID_AS_HICON) return reinterpret_cast<HICON>(p.IconID);
  const auto* ext = (item->Flags & OPTIF_HAS_POIEXT) ? static_cast<const OIEXT*>(item->pOIExt) : nullptr;
  if (!ext || !ext->hInstCaller || p.IconID >= 0x10000) return nullptr;
  return LoadIconW(ext->hInstCaller, MAKEINTRESOURCEW(p.IconID));
}

// The image of an item: its icon with the warning mark in the lower left corner when it has one.
int ImageFor(PageState& s, HWND page, const OPTITEM* item) {
  std::pair<HICON, bool> key{ItemIcon(item), HasWarning(item)};
  auto found = s.imageCache.find(key);
  if (found != s.imageCache.end()) return found->second;
  HDC screen = GetDC(page);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kImageSize, kImageSize);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH mask = CreateSolidBrush(kMaskColor);
  RECT all{0, 0, kImageSize, kImageSize};
  FillRect(dc, &all, mask);
  DeleteObject(mask);
  if (key.first) DrawIconEx(dc, 0, 0, key.first, kImageSize, kImageSize, 0, nullptr, DI_NORMAL);
  if (key.second) {
    HBRUSH yellow = CreateSolidBrush(RGB(255, 204, 0));
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, yellow), oldPen = SelectObject(dc, outline);
    // A yellow triangle with a black outline in the lower left corner; the bar and dot drawn after
    // it form the exclamation mark inside.
    POINT triangle[3] = {{5, 6}, {10, 15}, {0, 15}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(yellow);
    DeleteObject(outline);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT bar{5, 9, 6, 12}, dot{5, 13, 6, 14};
    FillRect(dc, &bar, black);
    FillRect(dc, &dot, black);
  }
  // The bitmap is selected out of the memory DC before ImageList_AddMasked reads it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(page, screen);
  // The image list keeps its own copy, so the bitmap is deleted after adding it.
  int index = ImageList_AddMasked(s.images, bitmap, kMaskColor);
  DeleteObject(bitmap);
  s.imageCache[key] = index;
  return index;
}

// The tree view is a child of the frame, not of the page, so it is looked up inside the frame.
HWND Control(HWND page, int id) {
  return id == kTreeControl ? GetDlgItem(GetDlgItem(page, kTreeFrame), kTreeControl) : GetDlgItem(page, id);
}

// The rows the tree shows (items whose parents are all expanded).
int VisibleRows(HWND tree, HTREEITEM first) {
  // Counts `first` and its siblings, descending into the children of expanded items only; rows
  // under collapsed items are not visible, so they are not counted.
  int rows = 0;
  for (HTREEITEM item = first; item;
       item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    ++rows;
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = item;
    tv.stateMask = TVIS_EXPANDED;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    if (tv.state & TVIS_EXPANDED) {
      rows += VisibleRows(tree, reinterpret_cast<HTREEITEM>(
                                    SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))));
    }
  }
  return rows;
}

// The tree as tall as its rows inside its frame, scrolled by `top` (kept within range), with the
// chosen row in view when `showChosen`.
void Layout(PageState& s, HWND page, bool showChosen) {
  HWND frame = GetDlgItem(page, kTreeFrame), tree = Control(page, kTreeControl);
  RECT box;
  GetClientRect(frame, &box);
  // Height is the larger of the frame height and the rows times 18 plus 2. Ten rows in a 200 pixel
  // frame give 182, so 200; twenty rows give 362, and top is then kept between 0 and 162.
  int height = std::max<int>(box.bottom, VisibleRows(tree, reinterpret_cast<HTREEITEM>(
                                                                SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))) *
                                                 kRowHeight +
                                             2);
  // The tree is as tall as its content, so the item rectangle gives the row's offset in the
  // unscrolled content; top moves only as far as needed to bring that row between top and top plus
  // the frame height.
  if (showChosen) {
    // TVM_GETITEMRECT takes the item in the rectangle's place.
    RECT row{};
    auto chosen = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    std::memcpy(&row, &chosen, sizeof(chosen));
    if (chosen && SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row))) {
      if (row.top < s.top) s.top = row.top;
      if (row.bottom > s.top + box.bottom) s.top = row.bottom - box.bottom;
    }
  }
  s.top = std::clamp(s.top, 0, std::max(0, height - int(box.bottom)));
  // Scrolling moves the whole tree window up inside the frame, not the tree's own contents.
  MoveWindow(tree, 0, -s.top, box.right, height, TRUE);
  // The range runs from 0 to height minus 1, the page is the frame height and the position is top,
  // so the thumb matches the moved tree.
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, height - 1, static_cast<UINT>(box.bottom), s.top, 0};
  HWND bar = GetDlgItem(page, kTreeScrollBar);
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  // The scroll bar is disabled when the content fits the frame.
  EnableWindow(bar, height > box.bottom);
  InvalidateRect(frame, nullptr, TRUE);
}

// The frame around the tree view passes the tree's notifications on to the page.
LRESULT CALLBACK FrameProc(HWND frame, UINT msg, WPARAM wp, LPARAM lp) {
  // The tree's notifications and commands go to its parent, the frame; forwarding them lets
  // PageMessage handle them. The wheel goes to the page, which scrolls the frame.
  switch (msg) {
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_MOUSEWHEEL: return SendMessageW(GetParent(frame), msg, wp, lp);
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(frame, &r);
      // The part of the frame the tree does not cover is painted in the window colour.
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_WINDOW));
      return 1;
    }
  }
  return DefWindowProcW(frame, msg, wp, lp);
}

LPCWSTR FrameClass() {
  // The class is registered once, on the first call, through the static's initialiser; its name is
  // returned whether or not registration succeeded.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &FrameProc;
    wc.lpszClassName = u"QxDriverTreeFrame";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"QxDriverTreeFrame";
}

// The items in the order the tree shows them: the driver's, then the plug-in's.
std::vector<OPTITEM*> AllItems(UiTree& tree) {
  std::vector<OPTITEM*> all;
  for (auto& item : tree.items) all.push_back(&item);
  // The plug-in's items count up to cOEMOptItems, and never past the end of oemItems.
  for (size_t i = 0; i < std::min<size_t>(tree.oemItems.size(), tree.param.cOEMOptItems); ++i) {
    all.push_back(&tree.oemItems[i]);
  }
  return all;
}

// Shows the item's text and image again when they changed.
void SetItemLook(PageState& s, HWND page, Row& row) {
  // The row is updated only when its text or image index differs from what it shows.
  std::u16string text = ItemText(*s.host->tree, row.item);
  int image = ImageFor(s, page, row.item);
  if (text == row.text && image == row.image) return;
  row.text = text;
  row.image = image;
  TVITEMW tv{};
  tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = row.handle;
  tv.pszText = text.data();
  tv.iImage = tv.iSelectedImage = image;
  SendMessageW(Control(page, kTreeControl), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

void ShowControl(PageState& s, HWND page);

// Builds the tree again from the items; the chosen item stays chosen while it is shown.
void Fill(PageState& s, HWND page) {
  // It clears the rows, inserts each shown item under its parent, keeps the current item chosen
  // when it is still shown (else the first row), shows its control and lays the tree out.
  HWND tree = Control(page, kTreeControl);
  s.filling = true;
  // Small while it is filled, so that each insertion redraws little; Layout sizes it again.
  MoveWindow(tree, 0, 0, 1, 1, FALSE);
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  for (const Row& r : s.rows) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(r.handle));
  s.rows.clear();
  // Each item goes under the last shown item of a lower level.
  std::vector<std::pair<int, HTREEITEM>> parents;
  HTREEITEM chosen = nullptr;
  bool pluginItems = false;
  for (OPTITEM* item : AllItems(*s.host->tree)) {
    // The plug-in's items nest among themselves, starting again at the top.
    if (!pluginItems && !IsDriverItem(*s.host->tree, item)) {
      pluginItems = true;
      parents.clear();
    }
    if (!ItemShown(item)) continue;
    // Levels below 1 count as 1, so such items go to the root.
    int level = std::max<int>(1, item->Level);
    while (!parents.empty() && parents.back().first >= level) parents.pop_back();
    TVINSERTSTRUCTW ins{};
    ins.hParent = parents.empty() ? TVI_ROOT : parents.back().second;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    std::u16string text = ItemText(*s.host->tree, item);
    int image = ImageFor(s, page, item);
    ins.item.pszText = text.data();
    ins.item.iImage = ins.item.iSelectedImage = image;
    // The row index, used by the custom-draw handler to find the item; only inserted items get a
    // row, so indices stay in step.
    ins.item.lParam = static_cast<LPARAM>(s.rows.size());
    ins.item.stateMask = TVIS_EXPANDED;
    // Items flagged OPTIF_COLLAPSE start collapsed; all others start expanded.
    ins.item.state = (item->Flags & OPTIF_COLLAPSE) ? 0 : TVIS_EXPANDED;
    auto handle = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!handle) continue;
    s.rows.push_back(Row{item, handle, text, image});
    parents.emplace_back(level, handle);
    if (item == s.current) chosen = handle;
  }
  // With no rows, chosen stays null, current ends null and the tree has no selection.
  if (!chosen && !s.rows.empty()) chosen = s.rows.front().handle;
  s.current = nullptr;
  for (const Row& r : s.rows) {
    if (r.handle == chosen) s.current = r.item;
  }
  // The selection change this sends arrives while filling is true, so the handler sets current and
  // shows its control without Layout or the SETFOCUS callback; both follow below.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chosen));
  s.filling = false;
  ShowControl(s, page);
  Layout(s, page, true);
}

// The items' texts, marks and visibility again; the tree is rebuilt when an item appeared or went.
void Refresh(PageState& s, HWND page) {
  // The tree is kept as it is only when the shown items are exactly the rows' items in the same
  // order; any other difference rebuilds it with Fill.
  size_t shown = 0;
  bool same = true;
  for (OPTITEM* item : AllItems(*s.host->tree)) {
    if (!ItemShown(item)) continue;
    if (shown >= s.rows.size() || s.rows[shown].item != item) same = false;
    ++shown;
  }
  if (!same || shown != s.rows.size()) {
    Fill(s, page);
  } else {
    for (Row& r : s.rows) SetItemLook(s, page, r);
    ShowControl(s, page);
  }
  // OPTIF_CHANGED is cleared on every item once the tree shows the new state.
  for (OPTITEM* item : AllItems(*s.host->tree)) item->Flags &= ~static_cast<DWORD>(OPTIF_CHANGED);
  InvalidateRect(Control(page, kTreeControl), nullptr, TRUE);
}

void ShowControl(PageState& s, HWND page) {
  // All option controls are hidden first; only the one that fits the item's type is shown again.
  for (int id : {kOptionList, kOptionCombo, kOptionEdit, kUnitsLabel, kExtPushButton}) {
    ShowWindow(Control(page, id), SW_HIDE);
  }
  s.shownOptions.clear();
  OPTITEM* item = s.current;
  if (!item) {
    SetDlgItemTextW(page, kSettingLabel, u"");
    return;
  }
  std::u16string label = u"Change '" + ItemName(item) + u"' Setting:";
  // Headings have no option type and get no label.
  SetDlgItemTextW(page, kSettingLabel, item->pOptType ? label.c_str() : u"");
  bool enabled = !(item->Flags & OPTIF_DISABLED);
  if (item->pOptType) {
    BYTE type = item->pOptType->Type;
    if (type == TVOT_LISTBOX || type == TVOT_COMBOBOX) {
      bool list = type == TVOT_LISTBOX;
      HWND box = Control(page, list ? kOptionList : kOptionCombo);
      SendMessageW(box, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
      int selected = -1;
      for (WORD o = 0; o < item->pOptType->Count; ++o) {
        if (item->pOptType->pOptParam[o].Flags & OPTPF_HIDE) continue;
        std::u16string text = OptionText(*s.host->tree, item, o);
        SendMessageW(box, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (o == item->Sel) selected = static_cast<int>(s.shownOptions.size());
        s.shownOptions.push_back(o);
      }
      // When the chosen option is hidden, selected stays -1 and the box shows no selection.
      SendMessageW(box, list ? LB_SETCURSEL : CB_SETCURSEL, WPARAM(selected), 0);
      EnableWindow(box, enabled);
      ShowWindow(box, SW_SHOW);
    } else if (type == TVOT_EDITBOX || type == TVOT_UDARROW) {
      HWND edit = Control(page, kOptionEdit);
      if (type == TVOT_EDITBOX) {
        SetWindowTextW(edit, IsText(item->pSel) ? item->pSel : u"");
        LPCWSTR units = item->pOptType->Count > 0 ? item->pOptType->pOptParam[0].pData : nullptr;
        SetDlgItemTextW(page, kUnitsLabel, IsText(units) ? units : u"");
        ShowWindow(Control(page, kUnitsLabel), SW_SHOW);
      } else {
        char number[16];
        std::snprintf(number, sizeof(number), "%ld", static_cast<long>(item->Sel));
        SetWindowTextW(edit, Utf8ToUtf16(number).c_str());
      }
      EnableWindow(edit, enabled);
      ShowWindow(edit, SW_SHOW);
    }
  }
  // The extended push button shows only when the item flags it as a push button, has one and does
  // not hide it; it is disabled when the item or the button is disabled.
  if ((item->Flags & OPTIF_EXT_IS_EXTPUSH) && item->pExtChkBox && !(item->Flags & OPTIF_EXT_HIDE)) {
    const auto* push = static_cast<const EXTPUSH*>(item->pExtChkBox);
    HWND button = Control(page, kExtPushButton);
    SetWindowTextW(button, IsText(push->pTitle) ? push->pTitle : u"");
    EnableWindow(button, enabled && !(item->Flags & OPTIF_EXT_DISABLED));
    ShowWindow(button, SW_SHOW);
  }
}

// A person chose option `option` of the current item.
void ChooseOption(PageState& s, HWND page, LONG option) {
  // Sets Sel and OPTIF_CHANGED, tells the driver's tree about its own items, then calls the
  // plug-in when the item asks for callbacks.
  OPTITEM* item = s.current;
  UiTree* tree = s.host->tree;
  if (!item || option == item->Sel) return;
  LONG previous = item->Sel;
  item->Sel = option;
  item->Flags |= OPTIF_CHANGED;
  if (IsDriverItem(*tree, item)) tree->ItemChanged(item);
  LONG answer = CPSUICB_ACTION_NONE;
  if (item->Flags & OPTIF_CALLBACK) answer = SendTreeCallback(tree, page, CPSUICB_REASON_SEL_CHANGED, item, previous);
  // The callback may close the page; nothing more is done with a window that is gone or has lost
  // its state.
  if (!IsWindow(page) || !StateOf(page)) return;
  // The new choice (and what the driver marked) shows whatever the callback answered.
  if (answer == CPSUICB_ACTION_NONE) Refresh(s, page);
  // Only a page in a sheet marks it changed; the standalone dialog has no Apply button.
  if (!s.host->standalone) PropSheet_Changed(GetParent(page), page);
}

// A person left the edit box of the current item: its text becomes the item's.
void TakeEditText(PageState& s, HWND page) {
  // Up-down items take the leading digits, which stop at the first non-digit or once the value
  // reaches 100000. "12a" gives 12; an empty box or "0" gives 0, raised to 1.
  OPTITEM* item = s.current;
  if (!item || !item->pOptType) return;
  WCHAR text[4096] = {};
  GetWindowTextW(Control(page, kOptionEdit), text, 4096);
  if (item->pOptType->Type == TVOT_UDARROW) {
    LONG value = 0;
    for (const WCHAR* c = text; *c >= u'0' && *c <= u'9' && value < 100000; ++c) value = value * 10 + (*c - u'0');
    ChooseOption(s, page, std::max<LONG>(1, value));
    return;
  }
  if (item->pOptType->Type != TVOT_EDITBOX || !IsText(item->pSel)) return;
  // The item's buffer holds pOptParam[1].IconID characters with the terminating zero.
  ULONG_PTR capacity = item->pOptType->Count > 1 ? item->pOptType->pOptParam[1].IconID : 0;
  if (capacity < 2 || capacity > 4096) return;
  std::u16string typed(text, std::min<size_t>(std::char_traits<char16_t>::length(text), capacity - 1));
  if (typed == item->pSel) return;
  // The old text is handed to the callback as pOldSel.
  std::u16string old = item->pSel;
  std::memcpy(item->pSel, typed.c_str(), (typed.size() + 1) * sizeof(WCHAR));
  item->Flags |= OPTIF_CHANGED;
  LONG answer = CPSUICB_ACTION_NONE;
  if (item->Flags & OPTIF_CALLBACK) {
    answer = SendTreeCallback(s.host->tree, page, CPSUICB_REASON_SEL_CHANGED, item, 0, old.data());
  }
  if (!IsWindow(page) || !StateOf(page)) return;
  if (answer == CPSUICB_ACTION_NONE) Refresh(s, page);
  if (!s.host->standalone) PropSheet_Changed(GetParent(page), page);
}

// F1 in the tree asks the page for help on the chosen item.
LRESULT CALLBACK TreeKeys(HWND tree, UINT msg, WPARAM wp, LPARAM lp) {
  // The tree's parent is the frame and the frame's parent is the page.
  HWND page = GetParent(GetParent(tree));
  PageState* s = StateOf(page);
  if (!s) return DefWindowProcW(tree, msg, wp, lp);
  if (msg == WM_KEYDOWN && wp == VK_F1) {
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = kTreeControl;
    info.hItemHandle = tree;
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return 0;
  }
  // Every key and message except F1 goes on to the tree view's own procedure.
  return CallWindowProcW(s->treeProc, tree, msg, wp, lp);
}

// Controls are created at WM_INITDIALOG because the template has none. Only the frame, scroll bar,
// label and standalone buttons start visible; ShowControl shows the option controls, and the list,
// combo box and edit box share one place.
void CreateControls(HWND page, bool standalone, bool fontInstaller) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
  struct Spec {
    LPCWSTR cls;
    LPCWSTR text;
    DWORD style;
    int id;
    RECT box;  // dialog units: left, top, width, height
  };
  std::vector<Spec> specs = {
      {FrameClass(), u"", WS_BORDER | WS_CLIPCHILDREN, kTreeFrame, {7, 7, 228, 140}},
      {u"ScrollBar", u"", SBS_VERT, kTreeScrollBar, {235, 7, 10, 140}},
      {u"Static", u"", SS_LEFT, kSettingLabel, {7, 151, 238, 8}},
      {u"ListBox", u"", WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, kOptionList, {7, 161, 150, 50}},
      {u"ComboBox", u"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kOptionCombo, {7, 161, 150, 100}},
      {u"Edit", u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kOptionEdit, {7, 161, 100, 12}},
      {u"Static", u"", SS_LEFT, kUnitsLabel, {111, 163, 46, 8}},
      {u"Button", u"", WS_TABSTOP | BS_PUSHBUTTON, kExtPushButton, {162, 161, 83, 14}},
  };
  if (standalone) {
    specs.push_back({u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, {7, 220, 50, 14}});
    specs.push_back({u"Button", u"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, {61, 220, 50, 14}});
    specs.push_back({u"Button", u"About...", WS_TABSTOP | BS_PUSHBUTTON, kAboutButton, {141, 220, 50, 14}});
    specs.push_back({u"Button", u"Help", WS_TABSTOP | BS_PUSHBUTTON, kHelpButton, {195, 220, 50, 14}});
  }
  for (const Spec& spec : specs) {
    // Boxes hold width and height in right and bottom; they become edges before MapDialogRect
    // converts dialog units to pixels.
    RECT r{spec.box.left, spec.box.top, spec.box.left + spec.box.right, spec.box.top + spec.box.bottom};
    MapDialogRect(page, &r);
    bool visible = spec.id == kTreeFrame || spec.id == kTreeScrollBar || spec.id == kSettingLabel || spec.id == IDOK ||
                   spec.id == IDCANCEL || spec.id == kAboutButton || spec.id == kHelpButton;
    HWND w = CreateWindowExW(0, spec.cls, spec.text, WS_CHILD | (visible ? WS_VISIBLE : 0) | spec.style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, page, reinterpret_cast<HMENU>(intptr_t(spec.id)),
                             nullptr, nullptr);
    if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND frame = GetDlgItem(page, kTreeFrame);
  RECT inside;
  GetClientRect(frame, &inside);
  // The tree starts at the frame's size; Layout later makes it as tall as its rows and moves it to
  // scroll.
  HWND tree = CreateWindowExW(0, u"SysTreeView32", u"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                  TVS_SHOWSELALWAYS,
                              0, 0, inside.right, inside.bottom, frame,
                              reinterpret_cast<HMENU>(intptr_t(kTreeControl)), nullptr, nullptr);
  if (tree && font) SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (fontInstaller) {
    // After the tree in the tab order: the tree keeps the first focus, Enter the sheet's default.
    RECT r{162, 197, 162 + 83, 197 + 14};
    MapDialogRect(page, &r);
    HWND button = CreateWindowExW(0, u"Button", u"Font Installer...", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                  r.left, r.top, r.right - r.left, r.bottom - r.top, page,
                                  reinterpret_cast<HMENU>(intptr_t(kFontInstallerButton)), nullptr, nullptr);
    if (button && font) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

// A PageState is created at WM_INITDIALOG and belongs to the window until WM_NCDESTROY deletes it;
// all other messages need it.
INT_PTR PageMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  PageState* s = StateOf(page);
  switch (msg) {
    case WM_INITDIALOG: {
      auto state = std::make_unique<PageState>();
      TreePageHost* host = nullptr;
      // A property page gets its PROPSHEETPAGEW; the dialog alone its host record.
      auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
      // A sheet page gets a PROPSHEETPAGEW carrying the host in its lParam, recognised by its
      // size; the standalone dialog gets the host itself.
      host = psp && psp->dwSize == sizeof(PROPSHEETPAGEW) ? reinterpret_cast<TreePageHost*>(psp->lParam)
                                                           : reinterpret_cast<TreePageHost*>(lp);
      // Without a host and tree no state is stored, so every later message returns FALSE.
      if (!host || !host->tree) return FALSE;
      state->host = host;
      host->created = true;
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state.get()));
      s = state.release();
      CreateControls(page, host->standalone, static_cast<bool>(host->fontInstaller));
      HWND tree = Control(page, kTreeControl);
      s->images = ImageList_Create(kImageSize, kImageSize, ILC_COLOR24 | ILC_MASK, 4, 4);
      SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(s->images));
      s->treeProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeKeys)));
      Fill(*s, page);
      // The standalone dialog hears SETACTIVE once here; a sheet page hears it at each
      // PSN_SETACTIVE.
      if (host->standalone) SendTreeCallback(host->tree, page, CPSUICB_REASON_SETACTIVE, nullptr, 0);
      return TRUE;
    }
    case WM_NCDESTROY: {
      if (!s) return FALSE;
      SetWindowLongPtrW(page, DWLP_USER, 0);
      if (s->images) ImageList_Destroy(s->images);
      delete s;
      return FALSE;
    }
  }
  // Messages before WM_INITDIALOG or after WM_NCDESTROY are left to the dialog manager.
  if (!s) return FALSE;
  UiTree* tree = s->host->tree;
  switch (msg) {
    case WM_COMMAND: {
      int id = LOWORD(wp), code = HIWORD(wp);
      if ((id == kOptionList && code == LBN_SELCHANGE) || (id == kOptionCombo && code == CBN_SELCHANGE)) {
        LRESULT entry = SendMessageW(Control(page, id), id == kOptionList ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
        // The box's entry number is mapped back through shownOptions to the option index.
        if (entry >= 0 && size_t(entry) < s->shownOptions.size()) ChooseOption(*s, page, s->shownOptions[size_t(entry)]);
        return TRUE;
      }
      // The edit box's text is taken when it loses focus, not at each keystroke.
      if (id == kOptionEdit && code == EN_KILLFOCUS) {
        TakeEditText(*s, page);
        return TRUE;
      }
      if (id == kExtPushButton && code == BN_CLICKED && s->current) {
        SendTreeCallback(tree, page, CPSUICB_REASON_EXTPUSH, s->current, s->current->Sel);
        return TRUE;
      }
      if (id == kFontInstallerButton && code == BN_CLICKED && s->host->fontInstaller) {
        s->host->fontInstaller(page);
        return TRUE;
      }
      // OK sends KILLACTIVE, then APPLYNOW and the applied hook unless a callback asked to exit
      // without applying or closed the dialog; such a request ends the dialog as IDCANCEL.
      if (s->host->standalone && (id == IDOK || id == IDCANCEL) && code == BN_CLICKED) {
        if (id == IDOK) {
          SendTreeCallback(tree, page, CPSUICB_REASON_KILLACTIVE, nullptr, 0);
          if (!s->host->exitWithoutApply && IsWindow(page)) {
            SendTreeCallback(tree, page, CPSUICB_REASON_APPLYNOW, nullptr, 0);
            if (s->host->applied) s->host->applied();
          }
        }
        if (IsWindow(page)) EndDialog(page, s->host->exitWithoutApply ? IDCANCEL : id);
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lp);
      if (!n) return FALSE;
      if (n->idFrom == UINT_PTR(kTreeControl) && n->code == TVN_SELCHANGEDW) {
        auto* tv = reinterpret_cast<NMTREEVIEWW*>(lp);
        OPTITEM* chosen = nullptr;
        // The newly selected tree handle is mapped back to its item through the rows.
        for (const Row& r : s->rows) {
          if (r.handle == tv->itemNew.hItem) chosen = r.item;
        }
        s->current = chosen;
        ShowControl(*s, page);
        if (!s->filling) Layout(*s, page, true);
        if (!s->filling && chosen) SendTreeCallback(tree, page, CPSUICB_REASON_OPTITEM_SETFOCUS, chosen, chosen->Sel);
        return TRUE;
      }
      if (n->idFrom == UINT_PTR(kTreeControl) && n->code == TVN_ITEMEXPANDEDW) {
        Layout(*s, page, false);
        return TRUE;
      }
      if (n->idFrom == UINT_PTR(kTreeControl) && n->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(lp);
        // lItemlParam is the row index Fill stored; disabled items are drawn in grey text.
        size_t row = static_cast<size_t>(cd->nmcd.lItemlParam);
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && row < s->rows.size() &&
            (s->rows[row].item->Flags & OPTIF_DISABLED)) {
          cd->clrText = GetSysColor(COLOR_GRAYTEXT);
        }
        return TRUE;
      }
      switch (n->code) {
        case PSN_SETACTIVE:
          // The tree is rebuilt each time the page is shown, so changes made on the plug-in's
          // pages appear.
          Fill(*s, page);
          SendTreeCallback(tree, page, CPSUICB_REASON_SETACTIVE, nullptr, 0);
          SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
          return TRUE;
        case PSN_KILLACTIVE:
          SendTreeCallback(tree, page, CPSUICB_REASON_KILLACTIVE, nullptr, 0);
          if (IsWindow(page)) SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
          return TRUE;
        case PSN_APPLY:
          if (!s->host->exitWithoutApply) {
            if (tree && tree->callbackDepth > 0) {
              // Sent from inside the plug-in's callback (a sheet that applies and closes itself):
              // the page applies once that callback returned.
              s->host->applyPending = true;
            } else {
              ApplyTreePage(*s, page);
            }
          }
          if (IsWindow(page)) SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
          return TRUE;
      }
      return FALSE;
    }
    case WM_VSCROLL: {
      RECT box;
      GetClientRect(GetDlgItem(page, kTreeFrame), &box);
      switch (LOWORD(wp)) {
        // Lines move by one row height and pages by the frame height; Layout then clamps top to
        // the scroll range.
        case SB_LINEUP: s->top -= kRowHeight; break;
        case SB_LINEDOWN: s->top += kRowHeight; break;
        case SB_PAGEUP: s->top -= box.bottom; break;
        case SB_PAGEDOWN: s->top += box.bottom; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: s->top = static_cast<short>(HIWORD(wp)); break;
        default: return FALSE;
      }
      Layout(*s, page, false);
      return TRUE;
    }
    case WM_MOUSEWHEEL:
      // Each 120-unit notch scrolls three rows, 54 pixels, up for a positive delta; the integer
      // division drops deltas under 120.
      s->top -= static_cast<short>(HIWORD(wp)) / 120 * 3 * kRowHeight;
      Layout(*s, page, false);
      return TRUE;
    case WM_HELP: {
      OPTITEM* item = s->current;
      // Help is shown only for an item with an OIEXT holding a help file string; the pairs array
      // links the tree's id to the item's help index and ends with zeros.
      const auto* ext = item && (item->Flags & OPTIF_HAS_POIEXT) ? static_cast<const OIEXT*>(item->pOIExt) : nullptr;
      if (ext && IsText(ext->pHelpFile)) {
        // The item's topic as the tree's pop-up help.
        DWORD pairs[4] = {static_cast<DWORD>(kTreeControl), item->HelpIndex, 0, 0};
        HtmlHelpW(Control(page, kTreeControl), ext->pHelpFile, HH_TP_HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(pairs));
      }
      return TRUE;
    }
  }
  return FALSE;
}

// A DLGTEMPLATE with no controls, followed by menu, class, title and, because of DS_SETFONT, the
// point size and face, each WORD written low byte first.
std::vector<BYTE> Template(bool standalone) {
  std::vector<BYTE> t(sizeof(DLGTEMPLATE));
  DLGTEMPLATE d{};
  d.style = standalone ? DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
                       : WS_CHILD | DS_CONTROL | DS_SETFONT;
  d.cx = 252;
  // The standalone dialog is 23 dialog units taller, to hold the row of OK, Cancel, About and Help
  // buttons.
  d.cy = standalone ? 241 : 218;
  std::memcpy(t.data(), &d, sizeof(d));
  auto word = [&t](WORD w) {
    t.push_back(BYTE(w & 0xFF));
    t.push_back(BYTE(w >> 8));
  };
  word(0);  // no menu
  word(0);  // the dialog class
  for (char16_t c : std::u16string_view(standalone ? u"Advanced Options" : u"")) word(c);
  word(0);
  // The font's point size.
  word(8);
  for (char16_t c : std::u16string_view(u"MS Shell Dlg")) word(c);
  word(0);
  return t;
}

}  // namespace

std::vector<BYTE> TreePageTemplate(bool standalone) { return Template(standalone); }

INT_PTR CALLBACK TreePageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  // Every message goes through Guarded, with FALSE as the result it falls back to.
  return Guarded<INT_PTR>(FALSE, [&] { return PageMessage(page, msg, wp, lp); });
}

TreePageHost* TreePageOf(HWND page) {
  // Null for a null or destroyed window, and for a page without state.
  PageState* s = page && IsWindow(page) ? StateOf(page) : nullptr;
  return s ? s->host : nullptr;
}

LONG SendTreeCallback(UiTree* tree, HWND page, WORD reason, OPTITEM* item, LONG oldSel, LPWSTR oldText) {
  // Not again while the callback runs: what it does to the page comes back here otherwise.
  if (!tree || !tree->param.OEMCUIPCallback || tree->callbackDepth > 0) return CPSUICB_ACTION_NONE;
  ++tree->callbackDepth;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof(cb);
  cb.Reason = reason;
  cb.hDlg = page;
  // The plug-in gets the driver's items with their count, capped at 0xFFFF, together with the item
  // the reason concerns.
  cb.pOptItem = tree->items.data();
  cb.cOptItem = static_cast<WORD>(std::min<size_t>(tree->items.size(), 0xFFFF));
  cb.pCurItem = item;
  cb.OldSel = oldSel;
  if (oldText) cb.pOldSel = oldText;
  LONG answer = tree->param.OEMCUIPCallback(&cb, &tree->param);
  --tree->callbackDepth;
  // Each reason and answer is recorded in tree->callbacks, after the depth returned to its
  // previous value.
  tree->callbacks.emplace_back(reason, answer);
  // The callback may have destroyed the page; then its answer is only returned.
  PageState* s = page && IsWindow(page) ? StateOf(page) : nullptr;
  if (!s) return answer;
  // Changed items are refreshed and re-initialised items rebuilt; an exit without apply ends the
  // dialog as cancelled, or posts a Cancel press to the sheet.
  switch (answer) {
    case CPSUICB_ACTION_OPTIF_CHANGED: Refresh(*s, page); break;
    case CPSUICB_ACTION_REINIT_ITEMS: Fill(*s, page); break;
    case CPSUICB_ACTION_NO_APPLY_EXIT:
      s->host->exitWithoutApply = true;
      if (s->host->standalone) {
        EndDialog(page, IDCANCEL);
      } else {
        PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
      }
      break;
    default: break;
  }
  // An Apply the sheet sent during the callback runs here, once the callback has returned, unless
  // the callback also asked to exit without applying.
  if (tree->callbackDepth == 0 && s->host->applyPending) {
    s->host->applyPending = false;
    if (!s->host->exitWithoutApply) ApplyTreePage(*s, page);
  }
  return answer;
}

}  // namespace platform::printdriver
