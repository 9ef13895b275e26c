// CommonPropertySheetUIW: a modal common property sheet run for a caller's sheet procedure, with
// the tree pages its COMPROPSHEETUI records describe.
#include <memory>
#include <string>
#include <vector>

#include "TreePage.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/CommonControls.h"
#include "platform/Errors.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"
#include "platform/Windowing.h"

namespace platform::printdriver {

namespace {

// One inserted COMPROPSHEETUI page while the sheet runs.
struct CpsuiPage {
  // A copy of the caller's record. pOptItem still points at the caller's items, and selection
  // changes are written into them directly.
  COMPROPSHEETUI ui{};
  std::vector<HTREEITEM> rows;  // the tree row of each item (null for a hidden one)
  POPTITEM current = nullptr;   // the item whose choices the list shows
};

// Owns every page inserted through InsertPages during one CommonPropertySheetUIW call; its address
// is the hComPropSheet handle given to the caller.
struct CpsuiSheet {
  std::vector<std::unique_ptr<CpsuiPage>> pages;
};

// Values below 0x10000 are not read as strings but shown as empty text.
LPCWSTR ItemText(LPCWSTR text) { return reinterpret_cast<ULONG_PTR>(text) >= 0x10000 ? text : u""; }

// The row text of an item: the name, and for a setting ": " and its choice.
std::u16string RowText(const OPTITEM& item) {
  std::u16string text = ItemText(item.pName);
  // The choice is appended only for a combo-box setting whose Sel lies in 0 to Count-1. For
  // example, Sel 2 with Count 3 adds the third choice's text, while Sel -1 adds nothing.
  if (item.pOptType && item.pOptType->Type == TVOT_COMBOBOX && item.Sel >= 0 && item.Sel < item.pOptType->Count) {
    text += u": ";
    text += ItemText(item.pOptType->pOptParam[item.Sel].pData);
  }
  return text;
}

// Returns the page record that WM_INITDIALOG stored, or null when the page had none.
CpsuiPage* PageOf(HWND page) { return reinterpret_cast<CpsuiPage*>(GetWindowLongPtrW(page, GWLP_USERDATA)); }

// Builds the callback record from the page's copy of the caller's record. With no callback set, it
// returns CPSUICB_ACTION_NONE without calling anything.
LONG Callback(CpsuiPage& p, HWND page, WORD reason, POPTITEM item, LONG oldSel) {
  if (!p.ui.pfnCallBack) return CPSUICB_ACTION_NONE;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof(cb);
  cb.Reason = reason;
  cb.hDlg = page;
  cb.pOptItem = p.ui.pOptItem;
  cb.cOptItem = p.ui.cOptItem;
  cb.pCurItem = item;
  cb.OldSel = oldSel;
  cb.UserData = p.ui.UserData;
  return p.ui.pfnCallBack(&cb);
}

// Clears the tree and rebuilds it. rows is reset to cOptItem nulls, so hidden items keep a null
// row and the indices line up with the item array.
void FillTree(CpsuiPage& p, HWND page) {
  HWND tree = GetDlgItem(page, kTreeControl);
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  p.rows.assign(p.ui.cOptItem, nullptr);
  // parents[l] holds the last row inserted at level l. Levels are clamped to 1 to 7, so index 0 is
  // never set and 8 entries are enough.
  HTREEITEM parents[8] = {};
  for (WORD i = 0; i < p.ui.cOptItem && p.ui.pOptItem; ++i) {
    const OPTITEM& item = p.ui.pOptItem[i];
    if (item.Flags & OPTIF_HIDE) continue;
    int level = item.Level < 1 ? 1 : item.Level > 7 ? 7 : item.Level;
    std::u16string text = RowText(item);
    TVINSERTSTRUCTW ins{};
    // An item goes under the latest row one level up, or at the root when there is none. For
    // example, levels 1, 2, 2, 3 put both level-2 rows under the first row and the level-3 row
    // under the second level-2 row.
    ins.hParent = level > 1 && parents[level - 1] ? parents[level - 1] : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = text.data();
    // lParam keeps the item's index, which TVN_SELCHANGEDW hands back to ShowChoices.
    ins.item.lParam = i;
    auto row = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    p.rows[i] = row;
    parents[level] = row;
    // Each child expands its parent, so the whole tree is shown open.
    if (level > 1 && parents[level - 1]) {
      SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parents[level - 1]));
    }
  }
}

void RefreshRow(CpsuiPage& p, HWND page, WORD index) {
  // Indices past the rows, and hidden items with no row, are skipped.
  if (index >= p.rows.size() || !p.rows[index]) return;
  std::u16string text = RowText(p.ui.pOptItem[index]);
  TVITEMW tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = p.rows[index];
  tv.pszText = text.data();
  SendMessageW(GetDlgItem(page, kTreeControl), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

// Shows the choices of the chosen item (a setting) in the list.
void ShowChoices(CpsuiPage& p, HWND page, WORD index) {
  HWND combo = GetDlgItem(page, kOptionCombo), label = GetDlgItem(page, kSettingLabel);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // An out-of-range index clears current, so later list changes are ignored.
  p.current = index < p.ui.cOptItem ? &p.ui.pOptItem[index] : nullptr;
  const OPTTYPE* type = p.current ? p.current->pOptType : nullptr;
  // The list is shown only for a combo-box type that has a choice array; otherwise it is hidden
  // while the label still names the item.
  const bool choices = type && type->Type == TVOT_COMBOBOX && type->pOptParam;
  SetWindowTextW(label, p.current ? ItemText(p.current->pName) : u"");
  ShowWindow(combo, choices ? SW_SHOW : SW_HIDE);
  if (!choices) return;
  for (WORD o = 0; o < type->Count; ++o) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ItemText(type->pOptParam[o].pData)));
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(p.current->Sel), 0);
}

INT_PTR PageMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // The sheet passes the PROPSHEETPAGEW as lp, and its lParam is the CpsuiPage set by
    // CommonPropertySheetUIW; it is stored in GWLP_USERDATA for the later messages.
    case WM_INITDIALOG: {
      auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
      auto* p = psp ? reinterpret_cast<CpsuiPage*>(psp->lParam) : nullptr;
      SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
      if (!p) return TRUE;
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
      struct Spec {
        LPCWSTR cls;
        DWORD style;
        int id;
        RECT box;
      } specs[] = {{u"SysTreeView32", WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                          TVS_SHOWSELALWAYS,
                    kTreeControl, {7, 7, 238, 140}},
                   {u"Static", SS_LEFT, kSettingLabel, {7, 151, 238, 8}},
                   {u"ComboBox", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kOptionCombo, {7, 161, 150, 100}}};
      for (const Spec& s : specs) {
        // Each box is given in dialog units as left, top, width and height, and becomes a
        // rectangle by adding the width and height. For example, the tree box 7, 7, 238, 140
        // becomes 7, 7, 245, 147 before MapDialogRect turns it into pixels.
        RECT r{s.box.left, s.box.top, s.box.left + s.box.right, s.box.top + s.box.bottom};
        MapDialogRect(page, &r);
        HWND w = CreateWindowExW(0, s.cls, u"", WS_CHILD | WS_VISIBLE | s.style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, page, reinterpret_cast<HMENU>(intptr_t(s.id)), nullptr, nullptr);
        // The children take the dialog's font when it has one.
        if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      }
      // The list stays hidden until a setting is selected in the tree.
      ShowWindow(GetDlgItem(page, kOptionCombo), SW_HIDE);
      FillTree(*p, page);
      return TRUE;
    }
    case WM_NOTIFY: {
      CpsuiPage* p = PageOf(page);
      auto* n = reinterpret_cast<const NMHDR*>(lp);
      if (!p || !n) return FALSE;
      if (n->idFrom == UINT_PTR(kTreeControl) && n->code == TVN_SELCHANGEDW) {
        auto* tv = reinterpret_cast<const NMTREEVIEWW*>(lp);
        ShowChoices(*p, page, static_cast<WORD>(tv->itemNew.lParam));
        return FALSE;
      }
      // Apply calls the callback with the current item whatever its OPTIF_CALLBACK flag, then
      // reports PSNRET_NOERROR to the sheet.
      if (n->code == PSN_APPLY) {
        Callback(*p, page, CPSUICB_REASON_APPLYNOW, p->current, 0);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND: {
      CpsuiPage* p = PageOf(page);
      // Only a selection change in the list is handled, and only while an item is shown.
      if (!p || LOWORD(wp) != kOptionCombo || HIWORD(wp) != CBN_SELCHANGE || !p->current) return FALSE;
      LONG chosen = static_cast<LONG>(SendMessageW(GetDlgItem(page, kOptionCombo), CB_GETCURSEL, 0, 0));
      POPTITEM item = p->current;
      // Ignores no selection, the same choice, and an index past the type's choices.
      if (chosen < 0 || chosen == item->Sel || !item->pOptType || chosen >= item->pOptType->Count) return FALSE;
      LONG old = item->Sel;
      item->Sel = chosen;
      // The caller's item is marked OPTIF_CHANGED. The callback runs only for items flagged
      // OPTIF_CALLBACK and receives the previous selection.
      item->Flags |= OPTIF_CHANGED;
      if (item->Flags & OPTIF_CALLBACK) Callback(*p, page, CPSUICB_REASON_SEL_CHANGED, item, old);
      // The item's index is its offset in the caller's array, which matches rows.
      RefreshRow(*p, page, static_cast<WORD>(item - p->ui.pOptItem));
      // Tells the sheet that the page has changed.
      PropSheet_Changed(GetParent(page), page);
      return TRUE;
    }
    default: return FALSE;
  }
}

INT_PTR CALLBACK CpsuiPageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<INT_PTR>(FALSE, [&] { return PageMessage(page, msg, wp, lp); });
}

// The caller's pfnComPropSheet. Only CPSFUNC_INSERT_PSUIPAGEW with a COMPROPSHEETUI record is
// accepted, and anything else returns 0. The handle returned is the new page's address, owned by
// the sheet until CommonPropertySheetUIW returns.
LONG_PTR CALLBACK InsertPages(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  return Guarded<LONG_PTR>(0, [&]() -> LONG_PTR {
    auto* sheet = static_cast<CpsuiSheet*>(hComPropSheet);
    (void)lParam1;
    if (!sheet || function != CPSFUNC_INSERT_PSUIPAGEW) return 0;
    auto* info = reinterpret_cast<const INSERTPSUIPAGE_INFO*>(lParam2);
    if (!info || info->cbSize < sizeof(INSERTPSUIPAGE_INFO) || info->Type != PSUIPAGEINSERT_PCOMPROPSHEETUI) return 0;
    auto* ui = reinterpret_cast<const COMPROPSHEETUI*>(info->dwData1);
    // A record that has items must point at them, and a cbSize smaller than the structure is
    // refused.
    if (!ui || ui->cbSize < sizeof(COMPROPSHEETUI) || (ui->cOptItem && !ui->pOptItem)) return 0;
    auto page = std::make_unique<CpsuiPage>();
    // The record is copied but its item array is not, so the caller's items must stay valid while
    // the sheet runs.
    page->ui = *ui;
    sheet->pages.push_back(std::move(page));
    return reinterpret_cast<LONG_PTR>(sheet->pages.back().get());
  });
}

}  // namespace

}  // namespace platform::printdriver

using namespace platform::printdriver;

PLATFORM_API LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                         LPDWORD pResult) {
  return platform::Guarded<LONG>(-1, [&]() -> LONG {
    // The result is set to CPSUI_CANCEL first, so the early returns leave it as cancel.
    if (pResult) *pResult = CPSUI_CANCEL;
    if (!pfnPropSheetUI) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    CpsuiSheet sheet;
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof(info);
    info.Version = 0x0100;
    info.hComPropSheet = &sheet;
    info.pfnComPropSheet = &InsertPages;
    info.lParamInit = lParam;
    info.Reason = PROPSHEETUI_REASON_INIT;
    // A non-positive answer to INIT ends the run: the caller still gets DESTROY with 0, and -1 is
    // returned.
    if (pfnPropSheetUI(&info, lParam) <= 0) {
      info.Reason = PROPSHEETUI_REASON_DESTROY;
      pfnPropSheetUI(&info, 0);
      return -1;
    }
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof(header);
    header.hWndParent = hWndOwner;
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    // The header starts with the owner as its parent; the caller may fill in the parent, title and
    // flags.
    pfnPropSheetUI(&info, reinterpret_cast<LPARAM>(&header));

    // One template is shared by all the pages and has to stay alive through PropertySheetW.
    std::vector<BYTE> pageTemplate = TreePageTemplate(false);
    std::vector<HPROPSHEETPAGE> pages;
    for (auto& p : sheet.pages) {
      PROPSHEETPAGEW psp{};
      psp.dwSize = sizeof(psp);
      psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
      psp.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(pageTemplate.data());
      psp.pszTitle = p->ui.pCallerName ? p->ui.pCallerName : u"";
      psp.pfnDlgProc = &CpsuiPageProc;
      psp.lParam = reinterpret_cast<LPARAM>(p.get());
      // Pages whose creation fails are left out.
      if (HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp)) pages.push_back(h);
    }
    // shown stays -1 when no page was created, which gives CPSUI_CANCEL and a return of -1.
    INT_PTR shown = -1;
    if (!pages.empty()) {
      PROPSHEETHEADERW psh{};
      psh.dwSize = sizeof(psh);
      psh.dwFlags = PSH_NOCONTEXTHELP | ((header.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0);
      psh.hwndParent = header.hWndParent ? header.hWndParent : hWndOwner;
      psh.pszCaption = header.pTitle ? header.pTitle : u"";
      psh.nPages = static_cast<UINT>(pages.size());
      psh.phpage = pages.data();
      // Only a return of exactly 1 counts as CPSUI_OK below.
      shown = PropertySheetW(&psh);
      // When the sheet fails, the created pages are destroyed here.
      if (shown < 0) {
        for (HPROPSHEETPAGE h : pages) DestroyPropertySheetPage(h);
      }
    }
    SETRESULT_INFO result{};
    result.cbSize = sizeof(result);
    // The first inserted page's address is passed as hSetResult, or null when none was inserted.
    result.hSetResult = sheet.pages.empty() ? nullptr : sheet.pages.front().get();
    result.Result = shown == 1 ? CPSUI_OK : CPSUI_CANCEL;
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    // SET_RESULT comes before DESTROY, and DESTROY gets 1 only after OK.
    pfnPropSheetUI(&info, reinterpret_cast<LPARAM>(&result));
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    pfnPropSheetUI(&info, shown == 1 ? 1 : 0);
    // result.Result is read after the SET_RESULT call, so any change made there is what pResult
    // and the return value receive.
    if (pResult) *pResult = static_cast<DWORD>(result.Result);
    return shown < 0 ? -1 : static_cast<LONG>(result.Result);
  });
}
