// Driving the core driver's property sheets through their tab control, pages and buttons.
#include "SheetDriving.h"

#include "platform/CommonControls.h"
#include "platform/PropertySheets.h"

namespace qxtest {

namespace {

// Control ids of the driver's tree page.
constexpr int kTreeFrame = 1511, kTree = 1500, kList = 1506, kCombo = 1507, kEdit = 1508, kPush = 1510;

// The tree view of the page (inside the frame that scrolls it).
HWND TreeOf(HWND page) { return GetDlgItem(GetDlgItem(page, kTreeFrame), kTree); }

// The buffer starts zeroed, so an item whose text the control does not return yields an empty
// string. Text longer than 511 characters comes back cut short.
std::u16string ItemText(HWND tree, HTREEITEM item) {
  WCHAR text[512] = {};
  TVITEMW tv{};
  tv.mask = TVIF_HANDLE | TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = 512;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

// Every item of the tree, depth first, with its depth.
void Walk(HWND tree, HTREEITEM first, int depth, std::vector<std::pair<HTREEITEM, int>>* out) {
  // Walks the siblings through TVGN_NEXT until the handle is null, recording each item before
  // descending into its first child at depth + 1. A null child ends that recursion at once.
  // Example: top items A and C, with B under A, give (A,0), (B,1), (C,0).
  for (HTREEITEM item = first; item;
       item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    out->emplace_back(item, depth);
    Walk(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
         depth + 1, out);
  }
}

std::vector<std::pair<HTREEITEM, int>> AllItems(HWND page) {
  HWND tree = TreeOf(page);
  std::vector<std::pair<HTREEITEM, int>> items;
  // A page without the frame or the tree gives a null tree and an empty list. TVGN_ROOT yields the
  // first top-level item, and the walk reaches its siblings from there.
  if (tree) Walk(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, &items);
  return items;
}

// The tree item named `label` ("label" or "label: value"), or null.
HTREEITEM FindItem(HWND page, const std::u16string& label) {
  HWND tree = TreeOf(page);
  for (const auto& [item, depth] : AllItems(page)) {
    std::u16string text = ItemText(tree, item);
    // Matches an exact heading or a "label: " prefix, so "Copies" finds "Copies: 2" but not
    // "Copies Count". With duplicate names, the first item in depth-first order wins.
    if (text == label || text.rfind(label + u": ", 0) == 0) return item;
  }
  return nullptr;
}

}  // namespace

std::vector<std::u16string> TreeTexts(HWND page) {
  HWND tree = TreeOf(page);
  std::vector<std::u16string> texts;
  // Indents by two spaces per level: an item at depth 2 gets four leading spaces.
  for (const auto& [item, depth] : AllItems(page)) texts.push_back(std::u16string(size_t(depth) * 2, u' ') + ItemText(tree, item));
  return texts;
}

bool SelectItem(HWND page, const std::u16string& label) {
  HTREEITEM item = FindItem(page, label);
  if (!item) return false;
  // TVGN_CARET makes the item the tree's selected item, which the control reports through its
  // selection notifications. Only highlighting the item would not do this.
  SendMessageW(TreeOf(page), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  return true;
}

std::vector<std::u16string> TabTitles(HWND sheet) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  std::vector<std::u16string> titles;
  // The loop runs for the count the tab control reports. A tab whose text cannot be read still
  // adds an empty entry, so each index stays aligned with its tab.
  LRESULT n = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    titles.emplace_back(text);
  }
  return titles;
}

std::u16string CurrentTitle(HWND sheet) {
  LRESULT i = SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0);
  auto titles = TabTitles(sheet);
  // TCM_GETCURSEL returns -1 when no tab is selected, and the range check turns that into an empty
  // title.
  return i >= 0 && size_t(i) < titles.size() ? titles[size_t(i)] : u"";
}

HWND ShowPage(HWND sheet, const std::u16string& title) {
  auto titles = TabTitles(sheet);
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i] == title) {
      // With duplicate titles, the first tab is chosen. The page window is read back after the
      // switch, so it is the page now shown.
      PropSheet_SetCurSel(sheet, nullptr, int(i));
      return PropSheet_GetCurrentPageHwnd(sheet);
    }
  }
  return nullptr;
}

bool ChooseOption(HWND page, const std::u16string& label, int index) {
  if (!SelectItem(page, label)) return false;
  // Tries the list box first, then the combo box, and uses the first one that exists and is
  // visible. If neither does, the item takes no option.
  for (int id : {kList, kCombo}) {
    HWND box = GetDlgItem(page, id);
    if (!box || !IsWindowVisible(box)) continue;
    bool list = id == kList;
    // A negative result means the index was refused, for example one past the last option.
    if (SendMessageW(box, list ? LB_SETCURSEL : CB_SETCURSEL, WPARAM(index), 0) < 0) return false;
    // Setting the selection by message does not make the box notify its parent. The page therefore
    // gets the selection-change command a person's choice would send.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, list ? LBN_SELCHANGE : CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    return true;
  }
  return false;
}

std::u16string OptionText(HWND page, const std::u16string& label) {
  HTREEITEM item = FindItem(page, label);
  if (!item) return u"";
  std::u16string text = ItemText(TreeOf(page), item);
  // Drops the "label: " prefix that FindItem guaranteed. Example: label "Copies" with text
  // "Copies: 2" has 9 > 8 characters, giving substr(8) = "2". A heading whose text equals the
  // label gives an empty result.
  return text.size() > label.size() + 2 ? text.substr(label.size() + 2) : u"";
}

bool TypeItemText(HWND page, const std::u16string& label, const std::u16string& text) {
  if (!SelectItem(page, label)) return false;
  HWND edit = GetDlgItem(page, kEdit);
  if (!edit || !IsWindowVisible(edit)) return false;
  SetWindowTextW(edit, text.c_str());
  // SetWindowTextW alone leaves no trace of the box losing focus, so the page is sent the
  // EN_KILLFOCUS command the box sends when a person leaves it.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kEdit, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
  return true;
}

bool PushItemButton(HWND page, const std::u16string& label) {
  if (!SelectItem(page, label)) return false;
  HWND button = GetDlgItem(page, kPush);
  if (!button || !IsWindowVisible(button)) return false;
  // BM_CLICK presses and releases the button, which sends BN_CLICKED to its parent as a mouse
  // click does.
  SendMessageW(button, BM_CLICK, 0, 0);
  return true;
}

// `id` is looked up among the sheet window's own children, not a page's.
void Press(HWND sheet, int id) { SendMessageW(GetDlgItem(sheet, id), BM_CLICK, 0, 0); }

}  // namespace qxtest
