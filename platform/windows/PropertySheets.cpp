// Property sheets (modal, modeless) and wizards: pages from templates, the page notifications
// and their results through DWLP_MSGRESULT, the sheet messages, and the tab control they show.
#include <algorithm>
#include <cstring>

#include "ControlSupport.h"
#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/PropertySheets.h"
#include "platform/internal/WindowHooks.h"

namespace platform::win {

bool TemplatePixelSize(const BYTE* data, size_t size, SIZE& out);
HWND CreatePageDialog(HINSTANCE inst, const BYTE* data, size_t size, HWND parent, DLGPROC proc, LPARAM param);
const BYTE* DialogTemplateOf(HINSTANCE inst, LPCWSTR name, size_t& size);

namespace {

// Upper bound on a caller's dwSize that CreatePropertySheetPageW accepts (65536 bytes), which also
// bounds the size of each Page copy.
const size_t kMaxPageSize = 64 * 1024;
// Size handed to the template readers for PSP_DLGINDIRECT pages, whose real length the structure
// does not carry (262144 bytes).
const size_t kTemplateBound = 256 * 1024;

// Owns a byte copy of the caller's structure, zero-padded to at least sizeof(PROPSHEETPAGEW), so
// psp() can read every standard field even when the caller's dwSize was shorter.
struct Page {
  std::vector<BYTE> copy;  // the caller's PROPSHEETPAGEW with its extra bytes
  // The page dialog and the page callbacks receive this address, so copy must not be resized while
  // a handle or page window exists.
  PROPSHEETPAGEW& psp() { return *reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
};

// Guards g_pages; the map is allocated with new and never deleted, so it outlives static
// destructors.
std::mutex g_pageLock;
std::map<HPROPSHEETPAGE, std::shared_ptr<Page>>* g_pages = new std::map<HPROPSHEETPAGE, std::shared_ptr<Page>>;

// Returns a shared_ptr copy taken under the lock, so the Page stays alive for the caller even if
// DestroyPropertySheetPage erases it concurrently.
std::shared_ptr<Page> FindPage(HPROPSHEETPAGE h) {
  std::lock_guard<std::mutex> guard(g_pageLock);
  auto it = g_pages->find(h);
  return it == g_pages->end() ? nullptr : it->second;
}

// One page's slot in a sheet: the handle that ReleaseSheet destroys, the shared page data, the
// window EnsurePage creates lazily, and the dirty flag that PSM_CHANGED and PSM_UNCHANGED set.
struct SheetPage {
  HPROPSHEETPAGE handle = nullptr;
  std::shared_ptr<Page> page;
  HWND hwnd = nullptr;
  bool changed = false;
};

// Per-sheet state keyed by the sheet HWND: current is -1 until the first activation, done and
// result are set by Finish, applied records a successful Apply and decides Cancel's result, and a
// nonzero restart replaces the final result.
struct Sheet {
  PROPSHEETHEADERW header{};
  bool wizard = false;
  bool modeless = false;
  std::vector<SheetPage> pages;
  int current = -1;
  HWND tab = nullptr;
  RECT pageArea{0, 0, 0, 0};
  bool done = false;
  INT_PTR result = 0;
  bool applied = false;
  int restart = 0;
  std::u16string caption;
};

std::mutex g_sheetLock;
std::map<HWND, std::shared_ptr<Sheet>>* g_sheets = new std::map<HWND, std::shared_ptr<Sheet>>;

// Same locking and copy-out rule as FindPage, so a Sheet outlives its removal from g_sheets while
// a handler still uses it.
std::shared_ptr<Sheet> SheetOf(HWND h) {
  std::lock_guard<std::mutex> guard(g_sheetLock);
  auto it = g_sheets->find(h);
  return it == g_sheets->end() ? nullptr : it->second;
}

// For PSP_DLGINDIRECT the template is pResource with the fixed kTemplateBound size; otherwise the
// resource lookup supplies the size. Callers treat a null return as failure.
const BYTE* PageTemplate(Page& p, size_t& size) {
  PROPSHEETPAGEW& psp = p.psp();
  if (psp.dwFlags & PSP_DLGINDIRECT) {
    size = kTemplateBound;
    return reinterpret_cast<const BYTE*>(psp.pResource);
  }
  return DialogTemplateOf(psp.hInstance, psp.pszTemplate, size);
}

// Sends a page notification and returns the page's DWLP_MSGRESULT.
LRESULT NotifyPage(HWND sheet, HWND page, UINT code, LPARAM lp = 0) {
  if (!page || !IsWindow(page)) return 0;
  PSHNOTIFY n{{sheet, 0, code}, lp};
  // Clears DWLP_MSGRESULT first so that a value left by an earlier notification is not read as
  // this page's answer.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  LRESULT r = SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  // The page may destroy itself inside its handler; then only SendMessageW's return value is left
  // to report.
  if (!IsWindow(page)) return r;
  LRESULT stored = GetWindowLongPtrW(page, DWLP_MSGRESULT);
  // A nonzero stored value wins over the return value; a page that leaves DWLP_MSGRESULT at 0 is
  // judged by what SendMessageW returned, so either way of answering works.
  return stored ? stored : r;
}

// Creates a page window only on first need, so pages never activated have no window and are
// skipped by Apply, Cancel and PSM_QUERYSIBLINGS.
bool EnsurePage(HWND sheet, Sheet& s, int index) {
  SheetPage& sp = s.pages[size_t(index)];
  if (sp.hwnd) return true;
  PROPSHEETPAGEW& psp = sp.page->psp();
  // A PSPCB_CREATE callback that returns 0 vetoes creation; it is called with a null window
  // handle.
  if ((psp.dwFlags & PSP_USECALLBACK) && psp.pfnCallback && !psp.pfnCallback(nullptr, PSPCB_CREATE, &psp)) return false;
  size_t size = 0;
  const BYTE* t = PageTemplate(*sp.page, size);
  if (!t) return false;
  // The dialog's init parameter is the address of the stored copy, not of the caller's structure.
  sp.hwnd = CreatePageDialog(psp.hInstance, t, size, sheet, psp.pfnDlgProc, reinterpret_cast<LPARAM>(&psp));
  if (!sp.hwnd) return false;
  // Placed at the top of the z-order inside pageArea so that it covers the tab control's body.
  SetWindowPos(sp.hwnd, HWND_TOP, s.pageArea.left, s.pageArea.top, s.pageArea.right - s.pageArea.left,
               s.pageArea.bottom - s.pageArea.top, SWP_NOACTIVATE);
  return true;
}

// Yields null for a button this sheet never created, for example Apply under PSH_NOAPPLYNOW or the
// wizard buttons on a tabbed sheet.
HWND Button(HWND sheet, int id) { return GetDlgItem(sheet, id); }

// Next and Finish sit at the same spot, and only one is shown. Example: PSWIZB_BACK|PSWIZB_FINISH
// enables Back, hides Next and shows an enabled Finish; PSWIZB_DISABLEDFINISH alone shows Finish
// disabled.
void ShowButtons(HWND sheet, Sheet& s, DWORD flags) {
  if (!s.wizard) return;
  EnableWindow(Button(sheet, ID_PSBACK), (flags & PSWIZB_BACK) != 0);
  bool finish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
  ShowWindow(Button(sheet, ID_PSNEXT), finish ? SW_HIDE : SW_SHOW);
  ShowWindow(Button(sheet, ID_PSFINISH), finish ? SW_SHOW : SW_HIDE);
  EnableWindow(Button(sheet, ID_PSNEXT), (flags & PSWIZB_NEXT) != 0);
  EnableWindow(Button(sheet, ID_PSFINISH), (flags & PSWIZB_FINISH) != 0);
}

// Activates page `index`: its PSN_SETACTIVE may refuse (-1) or name another page by template id.
bool Activate(HWND sheet, Sheet& s, int index, int direction) {
  // At most pages+1 attempts, so a chain of refusals or redirects cannot loop forever.
  for (int guard = 0; guard < int(s.pages.size()) + 1; ++guard) {
    // Skipping past either end fails the activation; callers then restore the previous page.
    if (index < 0 || index >= int(s.pages.size())) return false;
    if (!EnsurePage(sheet, s, index)) return false;
    HWND page = s.pages[size_t(index)].hwnd;
    LRESULT r = NotifyPage(sheet, page, PSN_SETACTIVE);
    if (r == -1) {
      // Direction 0 (tab clicks, restoring a page) skips forward. Example: four pages, page 1
      // refuses with direction -1, so page 0 is tried next.
      index += direction ? direction : 1;
      continue;
    }
    // If no page's pszTemplate equals r, index stays as it was.
    if (r != 0) {
      // A template id: the page with that id.
      for (size_t i = 0; i < s.pages.size(); ++i)
        if (reinterpret_cast<uintptr_t>(s.pages[i].page->psp().pszTemplate) == uintptr_t(r)) {
          index = int(i);
          break;
        }
    }
    // Hides every other created page, so only one page window is visible at a time.
    for (size_t i = 0; i < s.pages.size(); ++i)
      if (s.pages[i].hwnd && int(i) != index) ShowWindow(s.pages[i].hwnd, SW_HIDE);
    s.current = index;
    ShowWindow(page, SW_SHOW);
    // TCM_SETCURSEL on this tab control sends no TCN notifications, so syncing the highlight
    // cannot re-enter SheetProc.
    if (s.tab) SendMessageW(s.tab, TCM_SETCURSEL, WPARAM(index), 0);
    // Focus goes to the page's first tab stop, if it has one.
    HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
    if (first) SetFocus(first);
    return true;
  }
  return false;
}

// A nonzero PSN_KILLACTIVE answer keeps the user on the page; with no current page, leaving always
// succeeds.
bool LeaveCurrent(HWND sheet, Sheet& s) {
  if (s.current < 0) return true;
  HWND page = s.pages[size_t(s.current)].hwnd;
  return NotifyPage(sheet, page, PSN_KILLACTIVE) == 0;
}

// Selecting the current index is a no-op with no notifications. Moving from 1 to 3 gives direction
// +1, so if page 3 refuses, page 4 is tried.
bool SwitchTo(HWND sheet, Sheet& s, int index) {
  if (index == s.current) return true;
  if (!LeaveCurrent(sheet, s)) return false;
  int old = s.current;
  if (!Activate(sheet, s, index, index > old ? 1 : -1)) {
    // A failed activation puts the old page back with direction 0; when there was no old page,
    // nothing is shown.
    if (old >= 0) Activate(sheet, s, old, 0);
    return false;
  }
  return true;
}

// A pending restart overrides the result. Example: OK after PSM_REBOOTSYSTEM yields
// ID_PSREBOOTSYSTEM rather than 1.
void Finish(HWND sheet, Sheet& s, INT_PTR result) {
  s.done = true;
  s.result = result;
  if (s.restart) s.result = s.restart;
  if (s.modeless) {
    // A modeless sheet is only hidden here; its window and pages live on until it is destroyed.
    ShowWindow(sheet, SW_HIDE);
  }
  // Wakes GetMessageW in PropertySheetW's loop so that it sees done and exits.
  PostMessageW(sheet, WM_NULL, 0, 0);
}

// Apply: the current page may refuse to be left; then every page that exists gets PSN_APPLY.
bool Apply(HWND sheet, Sheet& s, bool closing) {
  // Only created pages are notified, so a page the user never opened gets no PSN_APPLY.
  if (!LeaveCurrent(sheet, s)) return false;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    HWND page = s.pages[i].hwnd;
    if (!page) continue;
    // lParam is TRUE for OK and FALSE for Apply Now and PSM_APPLY.
    LRESULT r = NotifyPage(sheet, page, PSN_APPLY, closing);
    // PSNRET_INVALID brings the failing page to the front; PSNRET_INVALID_NOCHANGEPAGE keeps the
    // current page. Either way the remaining pages are not notified.
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      if (r == PSNRET_INVALID) SwitchTo(sheet, s, int(i));
      return false;
    }
  }
  // Clears the flags and disables Apply only after every page has accepted; the next PSM_CHANGED
  // enables it again.
  for (auto& p : s.pages) p.changed = false;
  s.applied = true;
  if (HWND apply = Button(sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
  return true;
}

// A nonzero PSN_QUERYCANCEL answer vetoes the cancel. Otherwise every created page gets PSN_RESET,
// and the result is 1 if an earlier Apply succeeded, else 0.
void Cancel(HWND sheet, Sheet& s) {
  if (s.current >= 0 && NotifyPage(sheet, s.pages[size_t(s.current)].hwnd, PSN_QUERYCANCEL)) return;
  for (auto& p : s.pages)
    if (p.hwnd) NotifyPage(sheet, p.hwnd, PSN_RESET);
  Finish(sheet, s, s.applied ? 1 : 0);
}

// Shared by the button clicks and PSM_PRESSBUTTON; any other button value is ignored.
void Press(HWND sheet, Sheet& s, int button) {
  switch (button) {
    case PSBTN_OK:
      if (Apply(sheet, s, true)) Finish(sheet, s, 1);
      return;
    case PSBTN_APPLYNOW: Apply(sheet, s, false); return;
    case PSBTN_CANCEL: Cancel(sheet, s); return;
    case PSBTN_HELP:
      if (s.current >= 0) NotifyPage(sheet, s.pages[size_t(s.current)].hwnd, PSN_HELP);
      return;
    case PSBTN_BACK:
    case PSBTN_NEXT: {
      if (s.current < 0) return;
      // -1 keeps the wizard on its page, 0 moves one step, and any other value names a page by
      // template id.
      LRESULT r = NotifyPage(sheet, s.pages[size_t(s.current)].hwnd, button == PSBTN_NEXT ? PSN_WIZNEXT : PSN_WIZBACK);
      if (r == -1) return;
      // Example: on page 2, Next with a 0 answer targets page 3, Back targets page 1.
      int target = s.current + (button == PSBTN_NEXT ? 1 : -1);
      if (r != 0)
        for (size_t i = 0; i < s.pages.size(); ++i)
          if (reinterpret_cast<uintptr_t>(s.pages[i].page->psp().pszTemplate) == uintptr_t(r)) target = int(i);
      int old = s.current;
      // If the target and every page past it refuse or lie out of range, the old page is shown
      // again.
      if (!Activate(sheet, s, target, button == PSBTN_NEXT ? 1 : -1) && old >= 0) Activate(sheet, s, old, 0);
      return;
    }
    case PSBTN_FINISH: {
      if (s.current < 0) return;
      // A nonzero PSN_WIZFINISH answer keeps the wizard open.
      if (NotifyPage(sheet, s.pages[size_t(s.current)].hwnd, PSN_WIZFINISH)) return;  // refused
      Finish(sheet, s, 1);
      return;
    }
  }
}

void ReleaseSheet(HWND sheet);

// Dialog procedure of the sheet window; it turns sheet messages, button commands and tab
// notifications into the helpers above.
INT_PTR CALLBACK SheetProc(HWND sheet, UINT msg, WPARAM wp, LPARAM lp) {
  // Holds its own reference, so the state survives ReleaseSheet running during WM_NCDESTROY.
  auto s = SheetOf(sheet);
  // Messages sent before CreateSheet registers the window, including those during
  // CreateDialogIndirectParamW, get FALSE.
  if (!s) return FALSE;
  switch (msg) {
    // Removes the sheet and destroys its page handles; returns FALSE so that default processing
    // continues.
    case WM_NCDESTROY: ReleaseSheet(sheet); return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: Press(sheet, *s, PSBTN_OK); return TRUE;
        case IDCANCEL: Press(sheet, *s, PSBTN_CANCEL); return TRUE;
        case ID_APPLY_NOW: Press(sheet, *s, PSBTN_APPLYNOW); return TRUE;
        case IDHELP: Press(sheet, *s, PSBTN_HELP); return TRUE;
        case ID_PSBACK: Press(sheet, *s, PSBTN_BACK); return TRUE;
        case ID_PSNEXT: Press(sheet, *s, PSBTN_NEXT); return TRUE;
        case ID_PSFINISH: Press(sheet, *s, PSBTN_FINISH); return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lp);
      if (n->hwndFrom == s->tab && n->code == TCN_SELCHANGING) {
        // Sets DWLP_MSGRESULT to TRUE, which blocks the tab change, when the current page refuses
        // PSN_KILLACTIVE.
        SetWindowLongPtrW(sheet, DWLP_MSGRESULT, LeaveCurrent(sheet, *s) ? FALSE : TRUE);
        return TRUE;
      }
      if (n->hwndFrom == s->tab && n->code == TCN_SELCHANGE) {
        // PSN_KILLACTIVE already ran during TCN_SELCHANGING, so this only activates the newly
        // selected tab's page.
        Activate(sheet, *s, int(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0)), 0);
        return TRUE;
      }
      return FALSE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      // wp is the page window; Apply is enabled while any page is marked changed.
      for (auto& p : s->pages)
        if (p.hwnd == reinterpret_cast<HWND>(wp)) p.changed = msg == PSM_CHANGED;
      bool any = std::any_of(s->pages.begin(), s->pages.end(), [](const SheetPage& p) { return p.changed; });
      if (HWND apply = Button(sheet, ID_APPLY_NOW)) EnableWindow(apply, any);
      return TRUE;
    }
    case PSM_SETCURSEL: {
      int index = int(wp);
      // A page handle in lp takes precedence over the index in wp.
      if (lp)
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (s->pages[i].handle == reinterpret_cast<HPROPSHEETPAGE>(lp)) index = int(i);
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, SwitchTo(sheet, *s, index));
      return TRUE;
    }
    case PSM_SETCURSELID: {
      // DWLP_MSGRESULT is set only when some page has that template id.
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (reinterpret_cast<uintptr_t>(s->pages[i].page->psp().pszTemplate) == uintptr_t(lp))
          SetWindowLongPtrW(sheet, DWLP_MSGRESULT, SwitchTo(sheet, *s, int(i)));
      return TRUE;
    }
    case PSM_QUERYSIBLINGS:
      // Forwards to created pages in order and stops at the first nonzero answer, which becomes
      // the sheet's result.
      for (auto& p : s->pages) {
        if (!p.hwnd) continue;
        LRESULT r = SendMessageW(p.hwnd, PSM_QUERYSIBLINGS, wp, lp);
        if (r) {
          SetWindowLongPtrW(sheet, DWLP_MSGRESULT, r);
          return TRUE;
        }
      }
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, 0);
      return TRUE;
    case PSM_SETWIZBUTTONS: ShowButtons(sheet, *s, DWORD(lp)); return TRUE;
    case PSM_PRESSBUTTON: Press(sheet, *s, int(wp)); return TRUE;
    case PSM_APPLY: SetWindowLongPtrW(sheet, DWLP_MSGRESULT, Apply(sheet, *s, false)); return TRUE;
    case PSM_CANCELTOCLOSE:
      // Relabels Cancel and disables OK; Cancel still goes through PSN_QUERYCANCEL.
      if (HWND c = Button(sheet, IDCANCEL)) SetWindowTextW(c, u"Close");
      EnableWindow(Button(sheet, IDOK), FALSE);
      return TRUE;
    // Stored only; Finish substitutes it for the result.
    case PSM_RESTARTWINDOWS: s->restart = ID_PSRESTARTWINDOWS; return TRUE;
    case PSM_REBOOTSYSTEM: s->restart = ID_PSREBOOTSYSTEM; return TRUE;
    case PSM_GETTABCONTROL: SetWindowLongPtrW(sheet, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(s->tab)); return TRUE;
    case PSM_GETCURRENTPAGEHWND:
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT,
                        s->done || s->current < 0 ? 0 : reinterpret_cast<LONG_PTR>(s->pages[size_t(s->current)].hwnd));
      return TRUE;
    case PSM_ISDIALOGMESSAGE: {
      // Lets the owner of a modeless sheet route its keyboard messages through the sheet.
      BOOL handled = IsDialogMessageW(sheet, reinterpret_cast<LPMSG>(lp));
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, handled);
      return TRUE;
    }
    case PSM_SETTITLEW: SetWindowTextW(sheet, reinterpret_cast<LPCWSTR>(lp)); return TRUE;
    case PSM_SETFINISHTEXTW:
      if (HWND f = Button(sheet, ID_PSFINISH)) SetWindowTextW(f, reinterpret_cast<LPCWSTR>(lp));
      // Setting Finish text also switches the wizard to Finish with Back enabled.
      ShowButtons(sheet, *s, PSWIZB_FINISH | PSWIZB_BACK);
      return TRUE;
    case PSM_INDEXTOHWND:
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT,
                        wp < s->pages.size() ? reinterpret_cast<LONG_PTR>(s->pages[wp].hwnd) : 0);
      return TRUE;
    case PSM_HWNDTOINDEX: {
      LONG_PTR r = -1;
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i].hwnd == reinterpret_cast<HWND>(wp)) r = LONG_PTR(i);
      // -1 when no created page has that window.
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, r);
      return TRUE;
    }
    // -1 while the sheet is still running.
    case PSM_GETRESULT: SetWindowLongPtrW(sheet, DWLP_MSGRESULT, s->done ? s->result : -1); return TRUE;
    case PSM_ADDPAGE: {
      // lp must be a handle from CreatePropertySheetPageW; an unknown handle is ignored and
      // DWLP_MSGRESULT is left unset.
      auto page = FindPage(reinterpret_cast<HPROPSHEETPAGE>(lp));
      if (!page) return TRUE;
      s->pages.push_back(SheetPage{reinterpret_cast<HPROPSHEETPAGE>(lp), page, nullptr, false});
      if (s->tab) {
        // Only string titles label the new tab; a resource-id title gives an empty label here,
        // unlike in CreateSheet.
        std::u16string title = (page->psp().dwFlags & PSP_USETITLE) && page->psp().pszTitle && !IS_INTRESOURCE(page->psp().pszTitle)
                                   ? page->psp().pszTitle
                                   : u"";
        TCITEMW item{TCIF_TEXT, 0, 0, title.data(), 0, -1, 0};
        SendMessageW(s->tab, TCM_INSERTITEMW, s->pages.size() - 1, reinterpret_cast<LPARAM>(&item));
      }
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
  }
  return FALSE;
}

// The sheet's own template: an empty dialog; the pages, tabs and buttons are added after.
std::vector<BYTE> SheetTemplate(DWORD style) {
  // 64 zeroed bytes, so the position, size, menu, class and title words all stay 0.
  std::vector<BYTE> t(64, 0);
  auto put32 = [&](size_t at, DWORD v) { std::memcpy(t.data() + at, &v, 4); };
  auto put16 = [&](size_t at, WORD v) { std::memcpy(t.data() + at, &v, 2); };
  // DS_SETFONT makes the dialog read a point size and face name after the title.
  put32(0, style | DS_SETFONT);
  put32(4, WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME);
  put16(8, 0);  // no items
  // x, y, cx, cy = 0; menu 0, class 0, title ""; font 8 "MS Shell Dlg".
  size_t at = 18 + 6;
  // Offset 24 is the 18-byte fixed part plus three zero words (menu, class, title); the face's 26
  // bytes with terminator occupy 26 to 51, inside the 64.
  put16(at, 8);
  const char16_t face[] = u"MS Shell Dlg";
  std::memcpy(t.data() + at + 2, face, sizeof face);
  return t;
}

// Builds and shows the sheet and activates its start page; out is set only on success, and
// failures return null with the last error set.
HWND CreateSheet(LPCPROPSHEETHEADERW h, std::shared_ptr<Sheet>& out) {
  auto s = std::make_shared<Sheet>();
  // A shallow copy: the pointers in it still refer to the caller's data.
  s->header = *h;
  s->wizard = (h->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
  s->modeless = (h->dwFlags & PSH_MODELESS) != 0;
  // Pages: structures (PSH_PROPSHEETPAGE, each its own size) or handles.
  const BYTE* at = reinterpret_cast<const BYTE*>(h->ppsp);
  // With PSH_PROPSHEETPAGE the structures are walked by each one's own dwSize, so callers may pass
  // structures larger than PROPSHEETPAGEW.
  for (UINT i = 0; i < h->nPages; ++i) {
    HPROPSHEETPAGE handle;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
      auto* psp = reinterpret_cast<LPCPROPSHEETPAGEW>(at);
      handle = CreatePropertySheetPageW(psp);
      at += psp->dwSize;
    } else {
      handle = h->phpage[i];
    }
    // Any unknown handle fails the whole sheet.
    auto page = FindPage(handle);
    if (!page) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    s->pages.push_back(SheetPage{handle, page, nullptr, false});
  }
  if (s->pages.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The page area fits the largest page.
  SIZE area{0, 0};
  // Width and height are maximized separately. Example: pages of 200×150 and 180×170 give a
  // 200×170 area.
  for (auto& p : s->pages) {
    size_t size = 0;
    const BYTE* t = PageTemplate(*p.page, size);
    SIZE one;
    if (!t || !TemplatePixelSize(t, size, one)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    area.cx = std::max(area.cx, one.cx), area.cy = std::max(area.cy, one.cy);
  }
  const int margin = 7, tabHeight = s->wizard ? 0 : 22, buttonW = 75, buttonH = 23, gap = 6;
  // Tabbed sheet: pages at left 10 and top 7+22+2 = 31, inside the tab body; a wizard's pages
  // start at 0,0.
  int pageLeft = s->wizard ? 0 : margin + 3, pageTop = s->wizard ? 0 : margin + tabHeight + 2;
  s->pageArea = RECT{pageLeft, pageTop, pageLeft + area.cx, pageTop + area.cy};
  // Example 200×170 area, tabbed: pageArea {10,31,210,201}, client width 220, buttons at 211,
  // client height 211+23+7 = 241. Wizard: pageArea {0,0,200,170}, width 200, buttons at 182,
  // height 212.
  int clientW = s->wizard ? area.cx : area.cx + 2 * (margin + 3);
  int buttonsTop = s->pageArea.bottom + (s->wizard ? 12 : margin + 3);
  int clientH = buttonsTop + buttonH + margin;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | ((h->dwFlags & PSH_NOCONTEXTHELP) ? 0 : DS_CONTEXTHELP);
  std::vector<BYTE> tmpl = SheetTemplate(style);
  // SheetProc ignores messages until the window is entered in g_sheets just below.
  HWND sheet = CreateDialogIndirectParamW(h->hInstance, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), h->hwndParent,
                                          &SheetProc, 0);
  if (sheet) {
    std::lock_guard<std::mutex> guard(g_sheetLock);
    (*g_sheets)[sheet] = s;
  }
  if (!sheet) return nullptr;
  // Converts the client size into an outer window size for the chosen styles.
  RECT frame{0, 0, clientW, clientH};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  int w = frame.right - frame.left, hgt = frame.bottom - frame.top;
  // Centred on the root window of the parent when there is one, otherwise on Screen()'s width and
  // height.
  RECT owner{0, 0, Screen().width, Screen().height};
  if (h->hwndParent) GetWindowRect(GetAncestor(h->hwndParent, GA_ROOT), &owner);
  SetWindowPos(sheet, nullptr, owner.left + (owner.right - owner.left - w) / 2, owner.top + (owner.bottom - owner.top - hgt) / 2,
               w, hgt, SWP_NOZORDER | SWP_NOACTIVATE);
  // Caption: "Properties for <caption>" with PSH_PROPTITLE.
  std::u16string caption = h->pszCaption && !IS_INTRESOURCE(h->pszCaption) ? h->pszCaption : u"";
  // Example: caption "Disk" becomes "Disk Properties"; wizards never get the suffix, and a
  // resource-id caption starts out empty.
  if ((h->dwFlags & PSH_PROPTITLE) && !s->wizard) caption += u" Properties";
  SetWindowTextW(sheet, caption.c_str());
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(sheet, WM_GETFONT, 0, 0));
  // Every button sits on the same row at buttonsTop, 75×23, using the sheet's dialog font.
  auto button = [&](const char16_t* text, int id, int x, DWORD extra) {
    HWND b = CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, x, buttonsTop, buttonW, buttonH,
                             sheet, reinterpret_cast<HMENU>(UINT_PTR(id)), nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return b;
  };
  int right = clientW - margin;
  // Offsets from right: Cancel at -75, Next and Finish sharing -162, Back at -237, so Back's right
  // edge touches Next's left edge.
  if (s->wizard) {
    HWND line = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, s->pageArea.bottom + 5, clientW, 2,
                                sheet, nullptr, nullptr, nullptr);
    (void)line;
    button(u"Cancel", IDCANCEL, right - buttonW, BS_PUSHBUTTON);
    button(u"&Next >", ID_PSNEXT, right - 2 * buttonW - gap - 6, BS_DEFPUSHBUTTON);
    HWND finish = button(u"Finish", ID_PSFINISH, right - 2 * buttonW - gap - 6, BS_PUSHBUTTON);
    ShowWindow(finish, SW_HIDE);
    button(u"< &Back", ID_PSBACK, right - 3 * buttonW - gap - 6, BS_PUSHBUTTON);
    // Next is the default button, so Enter advances the wizard.
    SendMessageW(sheet, DM_SETDEFID, ID_PSNEXT, 0);
    ShowButtons(sheet, *s, PSWIZB_BACK | PSWIZB_NEXT);
  } else {
    // Laid out right to left, each 75 wide with 6 between: Help (PSH_HASHELP), Apply (unless
    // PSH_NOAPPLYNOW, and disabled until a page reports a change), Cancel, OK.
    int x = right;
    if (h->dwFlags & PSH_HASHELP) button(u"Help", IDHELP, x -= buttonW, BS_PUSHBUTTON), x -= gap;
    if (!(h->dwFlags & PSH_NOAPPLYNOW)) {
      HWND apply = button(u"&Apply", ID_APPLY_NOW, x -= buttonW, BS_PUSHBUTTON);
      EnableWindow(apply, FALSE);
      x -= gap;
    }
    button(u"Cancel", IDCANCEL, x -= buttonW, BS_PUSHBUTTON);
    x -= gap;
    button(u"OK", IDOK, x -= buttonW, BS_DEFPUSHBUTTON);
    SendMessageW(sheet, DM_SETDEFID, IDOK, 0);
    // The tab spans the client width less the margins and reaches 3 pixels below pageArea.bottom,
    // enclosing the pages.
    s->tab = CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, margin, margin,
                             clientW - 2 * margin, s->pageArea.bottom - margin + 3, sheet, reinterpret_cast<HMENU>(UINT_PTR(0x3020)),
                             nullptr, nullptr);
    SendMessageW(s->tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Below the pages in the z-order, so that they paint over its body.
    SetWindowPos(s->tab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Tab order matches page order; the insert position is the page's index in s->pages.
    // Resource-id titles are loaded into a 128-character buffer.
    for (auto& p : s->pages) {
      PROPSHEETPAGEW& psp = p.page->psp();
      std::u16string title;
      if ((psp.dwFlags & PSP_USETITLE) && psp.pszTitle) {
        if (IS_INTRESOURCE(psp.pszTitle)) {
          WCHAR buf[128] = {};
          LoadStringW(psp.hInstance, UINT(reinterpret_cast<uintptr_t>(psp.pszTitle)), buf, 128);
          title = buf;
        } else {
          title = psp.pszTitle;
        }
      }
      TCITEMW item{TCIF_TEXT, 0, 0, title.data(), 0, -1, 0};
      SendMessageW(s->tab, TCM_INSERTITEMW, WPARAM(&p - s->pages.data()), reinterpret_cast<LPARAM>(&item));
    }
  }
  // PSCB_INITIALIZED arrives after the controls exist but before any page has been activated.
  if ((h->dwFlags & PSH_USECALLBACK) && h->pfnCallback) h->pfnCallback(sheet, PSCB_INITIALIZED, 0);
  int start = 0;
  // PSH_USEPSTARTPAGE compares pStartPage with string page titles; the last match wins, and no
  // match starts at page 0. An out-of-range nStartPage also starts at 0.
  if (h->dwFlags & PSH_USEPSTARTPAGE) {
    for (size_t i = 0; i < s->pages.size(); ++i) {
      PROPSHEETPAGEW& psp = s->pages[i].page->psp();
      if (psp.pszTitle && !IS_INTRESOURCE(psp.pszTitle) && !IS_INTRESOURCE(h->pStartPage) &&
          std::u16string(psp.pszTitle) == h->pStartPage)
        start = int(i);
    }
  } else if (h->nStartPage < s->pages.size()) {
    start = int(h->nStartPage);
  }
  // If no page from start onward can be activated, the window is destroyed; its WM_NCDESTROY
  // destroys every page handle through ReleaseSheet.
  if (!Activate(sheet, *s, start, 1)) {
    DestroyWindow(sheet);
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return nullptr;
  }
  ShowWindow(sheet, SW_SHOW);
  out = s;
  return sheet;
}

// The pages are released when the sheet's window goes (also a modeless sheet's).
void ReleaseSheet(HWND sheet) {
  // Removes the entry under the lock and destroys pages after releasing it, so PSPCB_RELEASE
  // callbacks that call PageActivationContext or PageTemplateId do not block on g_sheetLock.
  std::shared_ptr<Sheet> s;
  {
    std::lock_guard<std::mutex> guard(g_sheetLock);
    auto it = g_sheets->find(sheet);
    if (it == g_sheets->end()) return;
    s = it->second;
    g_sheets->erase(it);
  }
  for (auto& p : s->pages) DestroyPropertySheetPage(p.handle);
}

// ---- Tab control ----

struct TabItem {
  // image and param are only stored and returned; painting draws text alone.
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
};

struct TabState : ControlBase {
  std::vector<TabItem> items;
  // -1 when the control has no items.
  int current = -1;
};

// Height of the tab strip; the body is drawn beneath it.
const int kTabHeight = 20;

// Tabs run left to right from x = 2, each text width + 12 wide, from y 2 to 20. Example: widths 30
// and 40 give tab 0 {2,2,44,20} and tab 1 {44,2,96,20}. All earlier tabs are measured on each
// call.
RECT TabRect(HWND h, TabState& s, int i) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  int x = 2;
  RECT r{0, 0, 0, 0};
  for (int k = 0; k <= i && k < int(s.items.size()); ++k) {
    SIZE sz;
    GetTextExtentPoint32W(dc, s.items[size_t(k)].text.c_str(), int(s.items[size_t(k)].text.size()), &sz);
    r = RECT{x, 2, x + sz.cx + 12, kTabHeight};
    x = r.right;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return r;
}

// Returns true when the parent answers nonzero, which for TCN_SELCHANGING means the change is
// refused.
bool NotifyParent(HWND h, UINT code) {
  NMHDR n{h, UINT_PTR(GetDlgCtrlID(h)), code};
  return SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&n)) != 0;
}

LRESULT TabMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // ManageState attaches the TabState on creation and detaches it on destruction; messages without
  // state go to DefWindowProcW.
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<TabState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  TabState* s = StateOf<TabState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLORDLG);
      HDC dc = p.dc();
      RECT r = p.rect();
      FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
      RECT body{r.left, r.top + kTabHeight, r.right, r.bottom};
      DrawEdge(dc, &body, EDGE_RAISED, BF_RECT | BF_SOFT);
      SetBkMode(dc, TRANSPARENT);
      for (int i = 0; i < int(s->items.size()); ++i) {
        RECT t = TabRect(h, *s, i);
        bool sel = i == s->current;
        // The selected tab grows 2 pixels and extends 2 further down, covering the body's top edge
        // under it.
        if (sel) InflateRect(&t, 2, 2), t.bottom -= 1;
        RECT edge{t.left, t.top, t.right, t.bottom + (sel ? 2 : 0)};
        HBRUSH face = GetSysColorBrush(COLOR_3DFACE);
        FillRect(dc, &edge, face);
        DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        RECT text = t;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, s->items[size_t(i)].text.c_str(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        // The focus rectangle appears only while the control has focus; WM_SETFOCUS and
        // WM_KILLFOCUS repaint for that.
        if (sel && GetFocus() == h) {
          InflateRect(&text, -3, -3);
          DrawFocusRect(dc, &text);
        }
      }
      return 0;
    }
    // The background is filled in WM_PAINT, so erasing is skipped.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Asks the dialog manager to pass arrow keys through to WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TCM_GETITEMCOUNT: return LRESULT(s->items.size());
    case TCM_INSERTITEMW: {
      auto* it = reinterpret_cast<const TCITEMW*>(lp);
      if (!it) return -1;
      TabItem item;
      if ((it->mask & TCIF_TEXT) && it->pszText) item.text = it->pszText;
      if (it->mask & TCIF_IMAGE) item.image = it->iImage;
      if (it->mask & TCIF_PARAM) item.param = it->lParam;
      // Positions past the end append.
      size_t at = std::min(size_t(wp), s->items.size());
      s->items.insert(s->items.begin() + long(at), item);
      // The first item becomes selected; inserting at or before the selection shifts it. Example:
      // current 1, insert at 0, current becomes 2.
      if (s->current < 0) s->current = 0;
      else if (int(at) <= s->current && s->items.size() > 1) ++s->current;
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(at);
    }
    case TCM_DELETEITEM:
      if (wp >= s->items.size()) return FALSE;
      s->items.erase(s->items.begin() + long(wp));
      // Deleting the last item moves the selection back; emptying the control leaves -1.
      if (s->current >= int(s->items.size())) s->current = int(s->items.size()) - 1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->current = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return s->current;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      int old = s->current;
      // An out-of-range index returns -1 and leaves the selection; otherwise the previous
      // selection is returned.
      if (wp >= s->items.size()) return -1;
      s->current = int(wp);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMW:
    case TCM_SETITEMW: {
      auto* it = reinterpret_cast<TCITEMW*>(lp);
      if (!it || wp >= s->items.size()) return FALSE;
      TabItem& item = s->items[wp];
      if (msg == TCM_SETITEMW) {
        if ((it->mask & TCIF_TEXT) && it->pszText) item.text = it->pszText;
        if (it->mask & TCIF_IMAGE) item.image = it->iImage;
        if (it->mask & TCIF_PARAM) item.param = it->lParam;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      // Copies at most cchTextMax-1 characters and terminates. Example: cchTextMax 4 with
      // "General" yields "Gen".
      if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
        size_t n = std::min(item.text.size(), size_t(it->cchTextMax - 1));
        std::memcpy(it->pszText, item.text.data(), n * sizeof(WCHAR));
        it->pszText[n] = 0;
      }
      if (it->mask & TCIF_IMAGE) it->iImage = item.image;
      if (it->mask & TCIF_PARAM) it->lParam = item.param;
      return TRUE;
    }
    case TCM_GETITEMRECT: {
      if (wp >= s->items.size() || !lp) return FALSE;
      *reinterpret_cast<RECT*>(lp) = TabRect(h, *s, int(wp));
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      // wp TRUE grows a display rectangle into a window rectangle; FALSE shrinks it by the
      // 22-pixel strip at the top and 2 pixels on the other sides.
      if (wp) r->top -= kTabHeight + 2, r->left -= 2, r->right += 2, r->bottom += 2;
      else r->top += kTabHeight + 2, r->left += 2, r->right -= 2, r->bottom -= 2;
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      for (int i = 0; i < int(s->items.size()); ++i) {
        RECT t = TabRect(h, *s, i);
        // Clicking the selected tab or outside every tab does nothing.
        if (!PtInRect(&t, p) || i == s->current) continue;
        // The selection changes only after the parent lets TCN_SELCHANGING pass, and TCN_SELCHANGE
        // follows the repaint.
        if (NotifyParent(h, TCN_SELCHANGING)) return 0;
        s->current = i;
        InvalidateRect(h, nullptr, TRUE);
        NotifyParent(h, TCN_SELCHANGE);
        return 0;
      }
      return 0;
    }
    case WM_KEYDOWN: {
      int n = int(s->items.size());
      // Left and Right move one tab within bounds; other keys leave the selection.
      int to = wp == VK_RIGHT ? s->current + 1 : wp == VK_LEFT ? s->current - 1 : s->current;
      if (to < 0 || to >= n || to == s->current) return 0;
      if (NotifyParent(h, TCN_SELCHANGING)) return 0;
      s->current = to;
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, TCN_SELCHANGE);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(h, nullptr, TRUE); return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Failures caught by Guarded answer -1 for inserts and FailedAnswer(msg) otherwise.
  return Guarded<LRESULT>(msg == TCM_INSERTITEMW ? -1 : FailedAnswer(msg), [&] { return TabMessages(h, msg, wp, lp); });
}

}  // namespace

// Registers the tab control class with TabProc and room for one pointer per window.
void RegisterTabControl() { RegisterSystemClass(u"SysTabControl32", &TabProc, sizeof(void*), CS_DBLCLKS | CS_PARENTDC, nullptr); }

}  // namespace platform::win

using namespace platform;
using namespace platform::win;

PLATFORM_API HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW psp) {
  return Guarded<HPROPSHEETPAGE>(nullptr, [&]() -> HPROPSHEETPAGE {
    // dwSize must reach at least through pfnCallback and may not exceed kMaxPageSize.
    if (!psp || psp->dwSize < offsetof(PROPSHEETPAGEW, pfnCallback) + sizeof(LPFNPSPCALLBACKW) || psp->dwSize > kMaxPageSize) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto page = std::make_shared<Page>();
    page->copy.assign(std::max<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEW)), 0);
    std::memcpy(page->copy.data(), psp, psp->dwSize);
    // Handles are counter values bumped by 4 under g_pageLock: the first is 0x50004, the next
    // 0x50008.
    static uintptr_t next = 0x50000;
    HPROPSHEETPAGE h;
    {
      std::lock_guard<std::mutex> guard(g_pageLock);
      h = reinterpret_cast<HPROPSHEETPAGE>(next += 4);
      (*g_pages)[h] = page;
    }
    PROPSHEETPAGEW& copy = page->psp();
    // PSPCB_ADDREF receives the address of the stored copy, the same one the page dialog later
    // gets.
    if ((copy.dwFlags & PSP_USEREFPARENT) && copy.pcRefParent) ++*copy.pcRefParent;
    if ((copy.dwFlags & PSP_USECALLBACK) && copy.pfnCallback) copy.pfnCallback(nullptr, PSPCB_ADDREF, &copy);
    // The page holds its activation context while it lives (a stale one is recorded as none).
    if (!(copy.dwFlags & PSP_USEFUSIONCONTEXT) || psp->dwSize < offsetof(PROPSHEETPAGEW, hActCtx) + sizeof(HANDLE) ||
        !AddRefActCtx(copy.hActCtx)) {
      copy.hActCtx = nullptr;
    }
    return h;
  });
}

// Erases under the lock and runs the release callback after dropping it; the parent counter is
// decremented only while nonzero.
PLATFORM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE h) {
  std::shared_ptr<Page> page;
  {
    std::lock_guard<std::mutex> guard(g_pageLock);
    auto it = g_pages->find(h);
    if (it == g_pages->end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    page = it->second;
    g_pages->erase(it);
  }
  PROPSHEETPAGEW& psp = page->psp();
  if ((psp.dwFlags & PSP_USECALLBACK) && psp.pfnCallback) psp.pfnCallback(nullptr, PSPCB_RELEASE, &psp);
  if ((psp.dwFlags & PSP_USEREFPARENT) && psp.pcRefParent && *psp.pcRefParent) --*psp.pcRefParent;
  if (psp.hActCtx) ReleaseActCtx(psp.hActCtx);
  return TRUE;
}

// Searches every live sheet for a created page window; a null window or an unknown one yields
// null.
HANDLE platform::PageActivationContext(HWND page) {
  std::lock_guard<std::mutex> guard(g_sheetLock);
  for (auto& [sheet, s] : *g_sheets) {
    for (auto& p : s->pages) {
      if (p.hwnd == page && page) return p.page->psp().hActCtx;
    }
  }
  return nullptr;
}

// Answers a template id only for pages built from integer resource ids; in-memory and string-named
// templates give 0.
WORD platform::PageTemplateId(HWND page) {
  std::lock_guard<std::mutex> guard(g_sheetLock);
  for (auto& [sheet, s] : *g_sheets) {
    for (auto& p : s->pages) {
      if (p.hwnd != page || !page) continue;
      const PROPSHEETPAGEW& psp = p.page->psp();
      if ((psp.dwFlags & PSP_DLGINDIRECT) || !IS_INTRESOURCE(psp.pszTemplate)) return 0;
      return static_cast<WORD>(reinterpret_cast<uintptr_t>(psp.pszTemplate));
    }
  }
  return 0;
}

PLATFORM_API INT_PTR PropertySheetW(LPCPROPSHEETHEADERW h) {
  return Guarded<INT_PTR>(-1, [&]() -> INT_PTR {
    // A nonzero nPages requires ppsp, the pointer CreateSheet walks as structures or handles.
    if (!h || h->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) || (h->nPages && !h->ppsp)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    std::shared_ptr<Sheet> s;
    // For a modal sheet the owner's root window is disabled only if it was enabled, and only then
    // re-enabled afterwards.
    HWND owner = h->hwndParent ? GetAncestor(h->hwndParent, GA_ROOT) : nullptr;
    bool modal = !(h->dwFlags & PSH_MODELESS);
    bool reenable = modal && owner && IsWindowEnabled(owner);
    if (reenable) EnableWindow(owner, FALSE);
    HWND sheet = CreateSheet(h, s);
    if (!sheet) {
      if (reenable) EnableWindow(owner, TRUE);
      return -1;
    }
    // A modeless sheet returns its window handle as the result.
    if (!modal) return reinterpret_cast<INT_PTR>(sheet);
    // When RunModalLoopHook returns false, each turn also calls HeadlessIdle, and a true answer
    // ends the loop.
    bool headless = !RunModalLoopHook(sheet), cancelled = false;
    MSG m;
    while (!s->done && IsWindow(sheet)) {
      if (headless && HeadlessIdle(sheet, cancelled)) break;  // a page refused Cancel: closed as it stands
      if (s->done || !IsWindow(sheet)) break;
      BOOL got = GetMessageW(&m, nullptr, 0, 0);
      // WM_QUIT is posted again so that the enclosing loop also sees it.
      if (!got) {
        PostQuitMessage(int(m.wParam));
        break;
      }
      if (got == -1) break;
      // IsDialogMessageW provides Tab, Enter and Escape handling for the sheet.
      if (!IsDialogMessageW(sheet, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    if (reenable) EnableWindow(owner, TRUE);
    // A sheet ended by WM_QUIT answers what its pages applied, as one closed by WM_CLOSE does.
    INT_PTR result = s->done ? s->result : (s->applied ? 1 : 0);
    // Destroying the window destroys every page handle through ReleaseSheet.
    if (IsWindow(sheet)) DestroyWindow(sheet);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return result;
  });
}
