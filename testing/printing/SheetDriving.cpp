// Driving the core driver's property sheets through their tab control, pages and buttons.
#include "SheetDriving.h"

#include "platform/PropertySheets.h"

namespace qxtest {

namespace {

constexpr int kFirstRowId = 1000;
constexpr int kLastRowId = 1100;

// The drop-down list of the row labelled `label`, or null.
HWND OptionList(HWND page, const std::u16string& label) {
  for (int id = kFirstRowId; id < kLastRowId && GetDlgItem(page, id); id += 2) {
    WCHAR text[64] = {};
    GetDlgItemTextW(page, id, text, 64);
    if (label == text) return GetDlgItem(page, id + 1);
  }
  return nullptr;
}

}  // namespace

std::vector<std::u16string> TabTitles(HWND sheet) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  std::vector<std::u16string> titles;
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
  return i >= 0 && size_t(i) < titles.size() ? titles[size_t(i)] : u"";
}

HWND ShowPage(HWND sheet, const std::u16string& title) {
  auto titles = TabTitles(sheet);
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i] == title) {
      PropSheet_SetCurSel(sheet, nullptr, int(i));
      return PropSheet_GetCurrentPageHwnd(sheet);
    }
  }
  return nullptr;
}

bool ChooseOption(HWND page, const std::u16string& label, int index) {
  HWND combo = OptionList(page, label);
  if (!combo) return false;
  SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  return true;
}

std::u16string OptionText(HWND page, const std::u16string& label) {
  HWND combo = OptionList(page, label);
  WCHAR text[64] = {};
  if (combo) GetWindowTextW(combo, text, 64);
  return text;
}

void Press(HWND sheet, int id) { SendMessageW(GetDlgItem(sheet, id), BM_CLICK, 0, 0); }

}  // namespace qxtest
