// Message boxes and popup menus: answered from the script of platform/testing (or as a person
// pressing the default button), every call recorded; menus kept as the resource area's objects.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "WindowState.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "platform/internal/ResourceObjects.h"
#include "platform/internal/UiScript.h"

namespace platform {

namespace {
// Scripted answers are kept as one FIFO queue per kind name, and every call is appended to a log;
// both sit behind one mutex and are reset together by ClearUiScript. Each message box entry point
// funnels into MessageBoxExW. It logs the call first, then returns a queued "MessageBox" answer,
// or the default button derived from the type bits. Menu functions look up the MenuObject behind a
// handle and edit its items in place, with ItemOf resolving an item either by position or by
// searching nested submenus for a command ID. TrackPopupMenuEx logs the item texts and consumes a
// "Menu" answer.
std::mutex g_messageBoxLock;
std::map<std::string, std::deque<UiAnswer>>* g_answers = new std::map<std::string, std::deque<UiAnswer>>;
std::vector<UiCall>* g_calls = new std::vector<UiCall>;
}  // namespace

void QueueUiAnswer(const std::string& kind, UiAnswer answer) {
  std::lock_guard<std::mutex> guard(g_messageBoxLock);
  (*g_answers)[kind].push_back(std::move(answer));
}

bool NextUiAnswer(const std::string& kind, UiAnswer& answer) {
  std::lock_guard<std::mutex> guard(g_messageBoxLock);
  // operator[] creates an empty queue for a kind that was never queued, so the lookup leaves an
  // entry behind and then returns false.
  auto& q = (*g_answers)[kind];
  if (q.empty()) return false;
  answer = q.front();
  q.pop_front();
  return true;
}

void RecordUiCall(UiCall call) {
  std::lock_guard<std::mutex> guard(g_messageBoxLock);
  g_calls->push_back(std::move(call));
}

std::vector<UiCall> RecordedUiCalls() {
  std::lock_guard<std::mutex> guard(g_messageBoxLock);
  // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
  // recording.
  return *g_calls;
}

void ClearUiScript() {
  std::lock_guard<std::mutex> guard(g_messageBoxLock);
  g_answers->clear();
  g_calls->clear();
}

}  // namespace platform

using namespace platform;

PLATFORM_API int MessageBoxExW(HWND hWnd, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
  return Guarded<int>(0, [&]() -> int {
    // A null owner is accepted; only a non-null handle that is no longer a window fails.
    if (hWnd && !IsWindow(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The call is logged before any answer is taken, with a null caption shown as "Error" and a
    // null text as empty.
    RecordUiCall(UiCall{"MessageBox", hWnd, caption ? caption : u"Error", text ? text : u"", type, u""});
    UiAnswer answer;
    if (NextUiAnswer("MessageBox", answer)) return answer.result;
    // Rows are chosen by the low nibble of type (the button set) and columns by the default-button
    // nibble. For example, MB_YESNOCANCEL|MB_DEFBUTTON2 gives set 3, def 1, which returns IDNO.
    static const int kButtons[7][3] = {{IDOK, 0, 0},        {IDOK, IDCANCEL, 0},       {IDABORT, IDRETRY, IDIGNORE},
                                       {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},       {IDRETRY, IDCANCEL, 0},
                                       {IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
    UINT set = type & 0x0F;
    if (set > 6) set = 0;
    UINT def = (type >> 8) & 0x0F;
    // A default beyond the third slot, or one that points at an empty slot, falls back to the
    // first button. For example, MB_OK|MB_DEFBUTTON2 gives set 0, def 1, which is a zero slot, so
    // the result is IDOK.
    if (def > 2 || !kButtons[set][def]) def = 0;
    return kButtons[set][def];
  });
}

PLATFORM_API int MessageBoxW(HWND hWnd, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxExW(hWnd, text, caption, type, 0);
}

PLATFORM_API int MessageBoxA(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type) {
  auto widen = [](LPCSTR s) {
    if (!s) return std::u16string();
    // The first call measures the length including the terminator, so "Hi" gives n=3, a 3-unit
    // buffer, and a final resize to 2; a failed conversion leaves an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 1), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(out.empty() ? 0 : out.size() - 1);
    return out;
  };
  std::u16string t = widen(text), c = widen(caption);
  // Null arguments stay null so MessageBoxExW applies its own defaults.
  return MessageBoxExW(hWnd, text ? t.c_str() : nullptr, caption ? c.c_str() : nullptr, type, 0);
}

PLATFORM_API BOOL DestroyMenu(HMENU hMenu) {
  if (!RemoveMenuObject(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API HMENU GetSubMenu(HMENU hMenu, int pos) {
  auto m = FindMenuObject(hMenu);
  // Also returns null for an item that has no submenu.
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return nullptr;
  return m->items[size_t(pos)].submenu;
}

PLATFORM_API HMENU CreatePopupMenu(void) { return AddMenuObject(std::make_shared<MenuObject>()); }

PLATFORM_API HMENU CreateMenu(void) { return AddMenuObject(std::make_shared<MenuObject>()); }

PLATFORM_API BOOL AppendMenuW(HMENU hMenu, UINT flags, UINT_PTR id, LPCWSTR text) {
  auto m = FindMenuObject(hMenu);
  if (!m) return FALSE;
  MenuItemObject item;
  item.type = (flags & MF_SEPARATOR) ? 0x800 : 0;
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  // For popup items the id argument carries the submenu handle and the command id is left unset.
  if (flags & MF_POPUP) item.submenu = reinterpret_cast<HMENU>(id);
  else item.id = UINT(id);
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  m->items.push_back(item);
  return TRUE;
}

PLATFORM_API int GetMenuItemCount(HMENU hMenu) {
  auto m = FindMenuObject(hMenu);
  return m ? int(m->items.size()) : -1;
}

PLATFORM_API UINT GetMenuItemID(HMENU hMenu, int pos) {
  auto m = FindMenuObject(hMenu);
  // Popup items report -1, just as bad handles and out-of-range positions do.
  if (!m || pos < 0 || size_t(pos) >= m->items.size() || m->items[size_t(pos)].submenu) return UINT(-1);
  return m->items[size_t(pos)].id;
}

namespace {

MenuItemObject* ItemOf(HMENU hMenu, UINT which, UINT flags) {
  auto m = FindMenuObject(hMenu);
  if (!m) return nullptr;
  // Positional lookup stays at this level, while command lookup searches depth-first and returns
  // the first match in item order, including matches inside submenus.
  if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
  for (auto& it : m->items) {
    if (!it.submenu && it.id == which) return &it;
    if (it.submenu)
      if (auto* inner = ItemOf(it.submenu, which, flags)) return inner;
  }
  return nullptr;
}

}  // namespace

PLATFORM_API DWORD CheckMenuItem(HMENU hMenu, UINT id, UINT check) {
  // The check flags double as the lookup mode, so MF_BYPOSITION in them selects positional lookup.
  MenuItemObject* it = ItemOf(hMenu, id, check);
  if (!it) return DWORD(-1);
  DWORD old = it->state & MF_CHECKED;
  it->state = (it->state & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
  return old;
}

PLATFORM_API UINT GetMenuState(HMENU hMenu, UINT id, UINT flags) {
  MenuItemObject* it = ItemOf(hMenu, id, flags);
  if (!it) return UINT(-1);
  UINT state = it->state | it->type;
  // The submenu's item count goes in bits 8 and up, so three items add 0x300 alongside MF_POPUP.
  if (it->submenu) state |= MF_POPUP | (UINT(GetMenuItemCount(it->submenu)) << 8);
  return state;
}

PLATFORM_API BOOL EnableMenuItem(HMENU hMenu, UINT id, UINT enable) {
  MenuItemObject* it = ItemOf(hMenu, id, enable);
  if (!it) return -1;
  BOOL old = BOOL(it->state & (MF_GRAYED | MF_DISABLED));
  it->state = (it->state & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

PLATFORM_API int GetMenuStringW(HMENU hMenu, UINT id, LPWSTR text, int cchMax, UINT flags) {
  return Guarded(0, [&]() -> int {
    MenuItemObject* it = ItemOf(hMenu, id, flags);
    if (!it) return 0;
    if (!text) return int(it->text.size());
    if (cchMax <= 0) return 0;
    // Text "Open" with cchMax 3 copies "Op" and then the terminator, returning 2.
    size_t n = std::min(it->text.size(), size_t(cchMax - 1));
    std::copy_n(it->text.data(), n, text);
    text[n] = 0;
    return int(n);
  });
}

PLATFORM_API BOOL ModifyMenuW(HMENU hMenu, UINT position, UINT flags, UINT_PTR newId, LPCWSTR newText) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    MenuItemObject* it = ItemOf(hMenu, position, flags);
    if (!it) return FALSE;
    // Every field is replaced; nothing from the old item survives.
    it->type = (flags & MF_SEPARATOR) ? 0x800 : 0;
    it->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    it->submenu = (flags & MF_POPUP) ? reinterpret_cast<HMENU>(newId) : nullptr;
    it->id = (flags & MF_POPUP) ? 0 : UINT(newId);
    it->text = (newText && !(flags & MF_SEPARATOR)) ? std::u16string(newText) : std::u16string();
    return TRUE;
  });
}

PLATFORM_API BOOL TrackPopupMenuEx(HMENU hMenu, UINT flags, int x, int y, HWND hwnd, void*) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto m = FindMenuObject(hMenu);
    if (!m) return FALSE;
    std::u16string items;
    for (auto& it : m->items) {
      // Items are joined with '|', and separators contribute empty text, giving for example
      // "Open||Exit".
      if (!items.empty()) items += u"|";
      items += it.text;
    }
    RecordUiCall(UiCall{"Menu", hwnd, u"", items, flags, u""});
    (void)x, (void)y;
    UiAnswer answer;
    // A missing answer or a result of 0 counts as the menu being dismissed.
    if (!NextUiAnswer("Menu", answer) || answer.result == 0) return 0;
    if (flags & TPM_RETURNCMD) return answer.result;
    // Without TPM_RETURNCMD, the chosen id is posted as WM_COMMAND unless TPM_NONOTIFY is set or
    // there is no window; TRUE is returned either way.
    if (!(flags & TPM_NONOTIFY) && hwnd) PostMessageW(hwnd, WM_COMMAND, WPARAM(answer.result), 0);
    return TRUE;
  });
}

PLATFORM_API BOOL TrackPopupMenu(HMENU hMenu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
  return TrackPopupMenuEx(hMenu, flags, x, y, hwnd, nullptr);
}
