// Window classes and windows: creation and destruction, the window tree, positions, text, data,
// subclassing and the default window procedure.
#include <algorithm>
#include <cstring>

#include "WindowState.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"

namespace platform::win {

namespace {

// Shared registry behind every window call: live windows keyed by handle value, the top-level
// z-order, and classes keyed by upper-cased name. Every member is read and written under the one
// lock.
struct Tables {
  // Recursive because locked functions call others that lock again. For example, RegisterClassExW
  // holds it while calling FindClass, and SetClassLongPtrW holds it while calling
  // GetClassLongPtrW.
  std::recursive_mutex lock;
  // Holds windows from AddWindowObject onward, even before their created flag is set.
  // FindWindowObject hides those entries, but AllWindows does not.
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  // PushTopLevel inserts at the front. RemoveWindowObject and SetWindowPos take entries out.
  std::vector<HWND> topLevel;  // top of the z-order first
  // Keys come from Key, so lookups by name ignore the case of ASCII letters only.
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;
  // Atoms for system classes count up from here. User classes draw from a separate counter in
  // RegisterClassExW that starts at 0xC800, so the two ranges stay apart while fewer than 0x800
  // system classes exist.
  ATOM nextAtom = 0xC000;
  // AddWindowObject steps this by 2, so handles are 0x10010, 0x10012, and so on. They are never
  // reused and never equal the desktop handle, 0x10000.
  uintptr_t nextHandle = 0x10010;
};

// The first call builds the tables; function-local static initialisation is thread-safe.
Tables& T() {
  static Tables* t = new Tables;  // never destroyed: windows may be used at exit
  return *t;
}

// Upper-cases only a to z, by subtracting 32, so "Edit" and "EDIT" both give "EDIT". Other
// characters, accented ones included, stay as they are. The name must be a real non-null string,
// not an integer atom.
std::u16string Key(LPCWSTR name) {
  std::u16string k;
  for (; *name; ++name) k += (*name >= u'a' && *name <= u'z') ? char16_t(*name - 32) : *name;
  return k;
}

// A per-thread stack of (window, index of the subclass procedure now running). Dispatch pushes the
// newest index. DefSubclassProc reads the latest entry for the window and pushes the next lower
// index, so nested and re-entrant messages each continue their own chain.
thread_local std::vector<std::pair<HWND, size_t>> t_subclassDepth;

}  // namespace

// Exposes the registry lock, so other files guard window fields with the same mutex.
std::recursive_mutex& WindowLock() { return T().lock; }

// Returns null both for unknown handles and for windows not yet (or no longer) created.
// CreateWindowExW sets created only after the handle is assigned, and SendNcDestroy clears it
// before removal.
std::shared_ptr<Window> FindWindowObject(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(T().lock);
  auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == T().windows.end() || !it->second->created) return nullptr;
  return it->second;
}

// A snapshot taken under the lock. Callers may walk it unlocked while windows are destroyed, so
// entries can be stale or not created.
std::vector<std::shared_ptr<Window>> AllWindows() {
  std::lock_guard<std::recursive_mutex> guard(T().lock);
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [k, w] : T().windows) out.push_back(w);
  return out;
}

// Only assigns the handle and files the window. The caller must set created before lookups will
// see it.
void AddWindowObject(std::shared_ptr<Window> w) {
  std::lock_guard<std::recursive_mutex> guard(T().lock);
  w->handle = reinterpret_cast<HWND>(T().nextHandle);
  T().nextHandle += 2;
  T().windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
}

// Drops the window from the map and the top-level list. A parent's children list is left alone;
// Unlink handles that.
void RemoveWindowObject(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(T().lock);
  T().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  auto& top = T().topLevel;
  top.erase(std::remove(top.begin(), top.end(), hwnd), top.end());
}

// System classes are registered first, so a lookup can find them. An integer atom is matched by a
// linear scan of atoms; a string is matched by its case-folded key.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
  EnsureSystemClasses();
  std::lock_guard<std::recursive_mutex> guard(T().lock);
  if (IS_INTRESOURCE(name)) {
    ATOM atom = ATOM(reinterpret_cast<uintptr_t>(name));
    for (auto& [k, c] : T().classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = T().classes.find(Key(name));
  return it == T().classes.end() ? nullptr : it->second;
}

// Overwrites whatever class has the same key. The system flag makes UnregisterClassW refuse the
// class and lets RegisterClassExW replace it.
std::shared_ptr<WindowClass> RegisterSystemClass(const char16_t* name, WNDPROC proc, int wndExtra, UINT style,
                                                 HBRUSH background, HCURSOR cursor) {
  std::lock_guard<std::recursive_mutex> guard(T().lock);
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->atom = T().nextAtom++;
  c->proc = proc;
  c->wndExtra = wndExtra;
  c->style = style;
  c->background = background;
  c->cursor = cursor;
  c->system = true;
  T().classes[Key(name)] = c;
  return c;
}

bool IsRtl(const Window& w) { return (w.exStyle & WS_EX_LAYOUTRTL) != 0; }

// The frame width comes from the first branch that matches: thick frame 4, dialog-like frame 3,
// plain border 1. Edge styles then add to it. Example: WS_THICKFRAME|WS_CAPTION with
// WS_EX_CLIENTEDGE gives b = 4+2 = 6 and insets {6, 6+caption height, 6, 6}.
RECT NonClientInsets(const Window& w) {
  int b = 0;
  if (w.style & WS_THICKFRAME) b = 4;
  else if ((w.style & WS_CAPTION) == WS_CAPTION || (w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME)) b = 3;
  else if (w.style & WS_BORDER) b = 1;
  if (w.exStyle & WS_EX_CLIENTEDGE) b += 2;
  if (w.exStyle & WS_EX_STATICEDGE) b += 1;
  RECT r{b, b, b, b};
  if ((w.style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  // Only non-child windows carry a menu bar. For children the menu argument is the control id.
  if (!(w.style & WS_CHILD) && w.menu) r.top += GetSystemMetrics(SM_CYMENU);
  // Classes with this flag reserve no space for scroll bars in the frame.
  if (w.cls && w.cls->scrollBarsInList) return r;
  // With a right-to-left layout the vertical scroll bar sits on the left.
  if (w.style & WS_VSCROLL) (IsRtl(w) ? r.left : r.right) += GetSystemMetrics(SM_CXVSCROLL);
  if (w.style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

// The client rectangle always starts at 0,0 and is clamped to no negative size. Example: a 200x100
// window with insets {6,30,6,6} gives {0,0,188,64}.
RECT ClientRectOf(const Window& w) {
  RECT in = NonClientInsets(w);
  LONG cx = (w.rect.right - w.rect.left) - in.left - in.right, cy = (w.rect.bottom - w.rect.top) - in.top - in.bottom;
  return RECT{0, 0, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

// A top-level window's rect is already in screen terms. A child's is relative to its parent's
// client area, so this recurses through ClientOriginOnScreen up the parent chain. In a mirrored
// parent x runs leftwards from the client's right edge: origin x 500 and child left/right 10/60
// give screen x 440..490.
RECT ScreenRect(const Window& w) {
  if (!(w.style & WS_CHILD) || !w.parent) return w.rect;
  auto p = FindWindowObject(w.parent);
  if (!p) return w.rect;
  bool mirrored;
  POINT o = ClientOriginOnScreen(*p, mirrored);
  if (mirrored) return RECT{o.x - w.rect.right, o.y + w.rect.top, o.x - w.rect.left, o.y + w.rect.bottom};
  return RECT{o.x + w.rect.left, o.y + w.rect.top, o.x + w.rect.right, o.y + w.rect.bottom};
}

// For a mirrored window the origin is the client area's right edge on screen. The out flag tells
// callers to subtract x instead of adding it.
POINT ClientOriginOnScreen(const Window& w, bool& mirrored) {
  RECT s = ScreenRect(w);
  RECT in = NonClientInsets(w);
  mirrored = IsRtl(w);
  if (mirrored) return POINT{s.right - in.right, s.top + in.top};
  return POINT{s.left + in.left, s.top + in.top};
}

// Climbs the parent chain while the window is a child. If a parent handle no longer resolves, the
// last window found is returned, which may itself be a child.
std::shared_ptr<Window> TopLevelOf(const std::shared_ptr<Window>& w) {
  std::shared_ptr<Window> cur = w;
  while (cur && (cur->style & WS_CHILD) && cur->parent) {
    auto p = FindWindowObject(cur->parent);
    if (!p) break;
    cur = p;
  }
  return cur;
}

// Top-level windows own the drawing surfaces (see SizeSurface). This gives w's rectangle in its
// top-level window's surface coordinates: its screen rectangle minus that window's origin.
RECT WindowInSurface(const std::shared_ptr<Window>& w) {
  auto top = TopLevelOf(w);
  RECT s = ScreenRect(*w), t = top->rect;
  return RECT{s.left - t.left, s.top - t.top, s.right - t.left, s.bottom - t.top};
}

// Same as WindowInSurface, shrunk by the window's own frame insets.
RECT ClientInSurface(const std::shared_ptr<Window>& w) {
  RECT r = WindowInSurface(w), in = NonClientInsets(*w);
  return RECT{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
}

// Every window up the parent chain must have WS_VISIBLE. A parent handle that no longer resolves
// ends the loop with a null pointer and yields false.
bool ReallyVisible(const std::shared_ptr<Window>& w) {
  std::shared_ptr<Window> cur = w;
  while (cur) {
    if (!(cur->style & WS_VISIBLE)) return false;
    if (!(cur->style & WS_CHILD) || !cur->parent) return true;
    cur = FindWindowObject(cur->parent);
  }
  return false;
}

// Subclasses and procedure are copied under the lock and called without it, so a procedure may add
// or remove subclasses or destroy the window. The newest subclass, the last in the list, runs
// first.
LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = FindWindowObject(hwnd);
  if (!w) return 0;
  std::vector<Subclass> subs;
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> guard(WindowLock());
    subs = w->subclasses;
    proc = w->proc;
  }
  if (!subs.empty()) {
    // Records which subclass index is running, so its DefSubclassProc call continues with index
    // size-2.
    t_subclassDepth.emplace_back(hwnd, subs.size() - 1);
    LRESULT r = subs.back().proc(hwnd, msg, wp, lp, subs.back().id, subs.back().refData);
    t_subclassDepth.pop_back();
    return r;
  }
  // A window without subclasses goes straight to its procedure, and a null procedure yields 0.
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}

}  // namespace platform::win

using namespace platform;
using namespace platform::win;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Like FindWindowObject, but also sets ERROR_INVALID_WINDOW_HANDLE when the handle is not a live
// window.
std::shared_ptr<Window> Need(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Takes a child out of its parent's children list. A top-level window's place in the top-level
// list is untouched.
void Unlink(const std::shared_ptr<Window>& w) {
  Lock guard(WindowLock());
  if ((w->style & WS_CHILD) && w->parent) {
    if (auto p = FindWindowObject(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), w->handle), p->children.end());
  }
}

void InvalidateArea(const std::shared_ptr<Window>& w) {
  // The part of the parent that a move or hide uncovers is painted again: the child's rectangle,
  // not the whole parent (what the parent drew elsewhere stays). A mirrored parent is painted
  // again whole.
  if ((w->style & WS_CHILD) && w->parent) {
    RECT r;
    bool mirrored = false;
    {
      Lock guard(WindowLock());
      // The rectangle is read under the lock so a concurrent move cannot tear it. It is in the
      // parent's client coordinates, as the parent invalidation needs.
      r = w->rect;
      if (auto p = FindWindowObject(w->parent)) mirrored = IsRtl(*p);
    }
    InvalidateRect(w->parent, mirrored ? nullptr : &r, TRUE);
  }
  InvalidateRect(w->handle, nullptr, TRUE);
}

// Only windows without a parent own a surface. It is replaced, and its contents lost, only when
// the size changes. Each side is at least 1, so a zero-sized window still has a 1x1 surface. The
// DrawingLock keeps the swap from racing with painting.
void SizeSurface(const std::shared_ptr<Window>& w) {
  if ((w->style & WS_CHILD) && w->parent) return;
  std::lock_guard<std::recursive_mutex> draw(DrawingLock());
  LONG cx = std::max<LONG>(1, w->rect.right - w->rect.left), cy = std::max<LONG>(1, w->rect.bottom - w->rect.top);
  if (!w->surface || w->surface->width != cx || w->surface->height != cy)
    w->surface = NewSurface(cx, cy, ToPixelColor(GetSysColor(COLOR_3DFACE)));
}

}  // namespace


// Validates before touching state. Extra byte counts must be within 0..40000, and cbSize must
// match the structure exactly.
PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  return Guarded<ATOM>(0, [&]() -> ATOM {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 ||
        wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    EnsureSystemClasses();
    Lock guard(WindowLock());
    // Classes can only be registered under real string names.
    if (IS_INTRESOURCE(wc->lpszClassName)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // A live user class of the same name, compared without ASCII case, blocks registration. A
    // system class of that name does not.
    if (auto existing = FindClass(wc->lpszClassName); existing && !existing->system) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    // Class extra bytes start zeroed; GetClassLongPtrW and SetClassLongPtrW index into them.
    c->extra.assign(size_t(wc->cbClsExtra), 0);
    ATOM atom = 0;
    {
      // A second counter, safe under the WindowLock held above. Atoms are never handed out again
      // after a class is unregistered.
      static ATOM next = 0xC800;
      atom = next++;
    }
    c->atom = atom;
    std::u16string key;
    // The same folding as Key, so this key matches what FindClass looks up.
    for (LPCWSTR p = wc->lpszClassName; *p; ++p) key += (*p >= u'a' && *p <= u'z') ? char16_t(*p - 32) : *p;
    // Registering a name of the platform's own classes replaces it for this process.
    PutClass(key, c);
    return atom;
  });
}

// Converts to the extended form with no small icon and forwards, so the validation and error codes
// are those of RegisterClassExW.
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

// The instance argument is ignored. System classes cannot be removed. A class still counted by
// live windows (raised in CreateWindowExW, lowered in SendNcDestroy) is kept.
PLATFORM_API BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(WindowLock());
    auto c = lpClassName ? FindClass(lpClassName) : nullptr;
    if (!c || c->system) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE;
    }
    if (c->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    DropClass(c);
    return TRUE;
  });
}

// Returns the atom, which is nonzero, as success. The class name field points back at the caller's
// own string, and the menu name is always null.
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE, LPCWSTR lpszClass, LPWNDCLASSEXW wc) {
  Lock guard(WindowLock());
  auto c = lpszClass ? FindClass(lpszClass) : nullptr;
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                    c->cursor, c->background, nullptr, lpszClass, c->iconSmall};
  return c->atom;
}

// Copies at most nMaxCount-1 characters and always terminates. Example: class "BUTTON" with
// nMaxCount 4 gives "BUT" and returns 3.
PLATFORM_API int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = Need(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  size_t n = std::min(w->cls->name.size(), size_t(nMaxCount - 1));
  std::copy(w->cls->name.begin(), w->cls->name.begin() + long(n), lpClassName);
  lpClassName[n] = 0;
  return int(n);
}

// Named indexes are negative and handled first. Any other index is a byte offset that must leave
// room for a whole LONG_PTR in the extra bytes. With 8-byte LONG_PTR and 16 extra bytes, offset 8
// works and offset 9 fails.
PLATFORM_API ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex) {
  auto w = Need(hWnd);
  if (!w) return 0;
  Lock guard(WindowLock());
  WindowClass& c = *w->cls;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
  }
  if (nIndex >= 0 && size_t(nIndex) + sizeof(LONG_PTR) <= c.extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, c.extra.data() + nIndex, sizeof v);
    return ULONG_PTR(v);
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// The old value is read first, under the same recursive lock, so the return is what the field held
// before the write.
PLATFORM_API ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR v) {
  auto w = Need(hWnd);
  if (!w) return 0;
  Lock guard(WindowLock());
  ULONG_PTR old = GetClassLongPtrW(hWnd, nIndex);
  WindowClass& c = *w->cls;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(v); return old;
    case GCLP_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(v); return old;
    case GCLP_HICON: c.icon = reinterpret_cast<HICON>(v); return old;
    case GCLP_HICONSM: c.iconSmall = reinterpret_cast<HICON>(v); return old;
    case GCL_STYLE: c.style = UINT(v); return old;
  }
  if (nIndex >= 0 && size_t(nIndex) + sizeof(LONG_PTR) <= c.extra.size()) {
    std::memcpy(c.extra.data() + nIndex, &v, sizeof v);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

namespace {

// The thread's computer-based-training hooks, newest last (only window creation is reported).
struct HookEntry {
  // Holds only the procedure. The entry's address doubles as the hook handle.
  HOOKPROC proc;
};
// unique_ptr keeps each entry's address, and so its handle, stable while the vector grows or
// shrinks. The list is per thread, so hooks only see windows made on their own thread.
thread_local std::vector<std::unique_ptr<HookEntry>> t_cbtHooks;

// Calls entry next-1, so walking goes from newest toward oldest. Passing size() starts at the
// newest hook, and 0 means none is left, returning 0.
LRESULT CallHookFrom(size_t next, int code, WPARAM wp, LPARAM lp) {
  if (next == 0 || next > t_cbtHooks.size()) return 0;
  return t_cbtHooks[next - 1]->proc(code, wp, lp);
}

}  // namespace

// Only WH_CBT hooks on the calling thread (thread id 0 or its own) are accepted. Each gets a fresh
// entry, so the same procedure can be hooked twice.
PLATFORM_API HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  return Guarded<HHOOK>(nullptr, [&]() -> HHOOK {
    if (idHook != WH_CBT || !proc || (threadId && threadId != GetCurrentThreadId())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    t_cbtHooks.push_back(std::make_unique<HookEntry>(HookEntry{proc}));
    return reinterpret_cast<HHOOK>(t_cbtHooks.back().get());
  });
}

// Searches only this thread's hooks, so a handle from another thread fails.
PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hhk) {
  for (auto it = t_cbtHooks.begin(); it != t_cbtHooks.end(); ++it) {
    if (reinterpret_cast<HHOOK>(it->get()) != hhk) continue;
    t_cbtHooks.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// For the hook at index i this calls CallHookFrom(i), which runs entry i-1, the next older hook.
// Unknown handles return 0.
PLATFORM_API LRESULT CallNextHookEx(HHOOK hhk, int code, WPARAM wp, LPARAM lp) {
  for (size_t i = 0; i < t_cbtHooks.size(); ++i)
    if (reinterpret_cast<HHOOK>(t_cbtHooks[i].get()) == hhk) return CallHookFrom(i, code, wp, lp);
  return 0;
}

PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                  int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return Guarded<HWND>(nullptr, [&]() -> HWND {
    auto cls = className ? FindClass(className) : nullptr;
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    std::shared_ptr<Window> parentWindow;
    // HWND_MESSAGE is accepted but treated as having no parent.
    if (parent && parent != HWND_MESSAGE) {
      parentWindow = FindWindowObject(parent);
      if (!parentWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    if ((style & WS_CHILD) && !parentWindow) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // a child needs a parent
      return nullptr;
    }
    CurrentQueue();
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style;
    w->exStyle = exStyle;
    // A window name given as an integer resource gives empty text.
    w->text = windowName && !IS_INTRESOURCE(windowName) ? std::u16string(windowName) : std::u16string();
    w->threadId = GetCurrentThreadId();
    w->instance = instance;
    w->extra.assign(size_t(cls->wndExtra), 0);
    // Children take the layout of their parent.
    if (parentWindow && (style & WS_CHILD) && IsRtl(*parentWindow) && !(parentWindow->exStyle & WS_EX_NOINHERITLAYOUT))
      w->exStyle |= WS_EX_LAYOUTRTL;
    if (style & WS_CHILD) {
      w->parent = parent;
      // For children the menu argument carries the control id.
      w->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
      // A top-level window's owner is the top-level window of the one given.
      if (parentWindow) w->owner = TopLevelOf(parentWindow)->handle;
      w->menu = menu;
      // Overlapped top-level windows always get a caption and sibling clipping.
      if (!(style & WS_POPUP)) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    }
    ScreenInfo screen = Screen();
    // CW_USEDEFAULT in x also overrides y, giving 40,40. In cx it sets half the screen, so
    // 1920x1080 gives 960x540, and cy is replaced as well.
    if (x == CW_USEDEFAULT) x = 40, y = 40;
    if (cx == CW_USEDEFAULT) cx = screen.width / 2, cy = screen.height / 2;
    w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    // From here the window has a handle but stays invisible to lookups until created is set below.
    AddWindowObject(w);
    HWND hwnd = w->handle;
    {
      Lock guard(WindowLock());
      // Now visible to lookups. The class's window count rises, to be lowered in SendNcDestroy. A
      // new child goes to the end of its parent's list; a new top-level window goes to the top of
      // the z-order.
      w->created = true;
      ++cls->windows;
      if (w->parent) parentWindow->children.push_back(hwnd);
      else {
            PushTopLevel(hwnd);
      }
    }
    // The surface exists before any message is sent, so creation handlers can already paint.
    SizeSurface(w);
    // Carries the resolved position and size, after any CW_USEDEFAULT substitution.
    CREATESTRUCTW cs{param, instance, menu, parent, cy, cx, y, x, LONG(style), windowName, className, exStyle};
    CBT_CREATEWNDW cbt{&cs, HWND_TOP};
    // A nonzero answer from the newest hook cancels creation and destroys the half-made window.
    if (CallHookFrom(t_cbtHooks.size(), HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) {
      DestroyWindow(hwnd);
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return nullptr;
    }
    // WS_VISIBLE is held back during creation messages and applied by ShowWindow at the end, so
    // WM_SHOWWINDOW and activation happen then.
    DWORD visible = style & WS_VISIBLE;
    w->style &= ~DWORD(WS_VISIBLE);
    if (!(style & WS_CHILD)) {
      MINMAXINFO mmi{};
      // The answer is not used.
      SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    // WM_NCCREATE returning 0, or WM_CREATE returning -1, aborts and destroys the window.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
      DestroyWindow(hwnd);
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return nullptr;
    }
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      DestroyWindow(hwnd);
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return nullptr;
    }
    // A procedure may have destroyed the window during creation, so each later step checks again.
    if (!IsWindow(hwnd)) return nullptr;
    RECT client = ClientRectOf(*w);
    // WM_SIZE carries the client size and WM_MOVE the stored rect's top-left, both packed into
    // 16-bit halves.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
      SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), reinterpret_cast<LPARAM>(hwnd));
    if (visible && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
  });
}

namespace {

// WM_DESTROY goes to the parent before its children. The child list is copied so handlers may
// change it.
void SendDestroy(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) return;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    Lock guard(WindowLock());
    kids = w->children;
  }
  for (HWND k : kids) SendDestroy(k);
}

// Unlike SendDestroy, children are finished first, so each is removed from the tables before its
// parent.
void SendNcDestroy(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) return;
  std::vector<HWND> kids;
  {
    Lock guard(WindowLock());
    kids = w->children;
  }
  for (HWND k : kids) SendNcDestroy(k);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  // Timers, focus and capture go with the window.
  if (auto q = QueueOf(w->threadId)) {
    std::lock_guard<std::mutex> ql(q->lock);
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                    q->posted.end());
    if (q->focus == hwnd) q->focus = nullptr;
    if (q->active == hwnd) q->active = nullptr;
    if (q->capture == hwnd) q->capture = nullptr;
  }
  // Undoes CreateWindowExW's bookkeeping: the class count, the created flag and the table entries.
  Lock guard(WindowLock());
  --w->cls->windows;
  w->created = false;
  RemoveWindowObject(hwnd);
}

}  // namespace

// Only the creating thread may destroy a window. A second call during destruction returns TRUE at
// once, which stops re-entry from handlers.
PLATFORM_API BOOL DestroyWindow(HWND hWnd) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto w = Need(hWnd);
    if (!w) return FALSE;
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows go first.
    for (auto& o : AllWindows())
      if (o->created && o->owner == hWnd && !o->destroying) DestroyWindow(o->handle);
    bool wasVisible = w->style & WS_VISIBLE;
    // The visible flag is cleared directly, with no WM_SHOWWINDOW.
    if (wasVisible) {
      Lock guard(WindowLock());
      w->style &= ~DWORD(WS_VISIBLE);
    }
    if ((w->style & WS_CHILD) && w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
      SendMessageW(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), reinterpret_cast<LPARAM>(hWnd));
    // The focus leaves a window that goes.
    HWND focus = GetFocus();
    if (focus && (focus == hWnd || IsChild(hWnd, focus))) {
      CurrentQueue().focus = nullptr;
    }
    SendDestroy(hWnd);
    // Unlinked after WM_DESTROY, so handlers can still find the window through its parent. The
    // parent is then repainted whole.
    Unlink(w);
    if (wasVisible && (w->style & WS_CHILD) && w->parent) InvalidateRect(w->parent, nullptr, TRUE);
    SendNcDestroy(hWnd);
    return TRUE;
  });
}

PLATFORM_API BOOL IsWindow(HWND hWnd) { return FindWindowObject(hWnd) ? TRUE : FALSE; }

PLATFORM_API HMENU GetMenu(HWND hWnd) {
  auto w = FindWindowObject(hWnd);
  if (!w) return nullptr;
  Lock guard(WindowLock());
  // Children store no menu, so they report null.
  return (w->style & WS_CHILD) ? nullptr : w->menu;
}

PLATFORM_API BOOL SetMenu(HWND hWnd, HMENU hMenu) {
  auto w = Need(hWnd);
  if (!w) return FALSE;
  {
    Lock guard(WindowLock());
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    w->menu = hMenu;
  }
  // The client area follows the bar.
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

PLATFORM_API BOOL IsWindowVisible(HWND hWnd) {
  auto w = FindWindowObject(hWnd);
  Lock guard(WindowLock());
  return w && ReallyVisible(w);
}

PLATFORM_API BOOL IsWindowEnabled(HWND hWnd) {
  auto w = FindWindowObject(hWnd);
  return w && !(w->style & WS_DISABLED);
}

// Follows only parent links; owners do not count. hWndParent itself is not its own child.
PLATFORM_API BOOL IsChild(HWND hWndParent, HWND hWnd) {
  Lock guard(WindowLock());
  auto w = FindWindowObject(hWnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == hWndParent) return TRUE;
    w = FindWindowObject(w->parent);
  }
  return FALSE;
}

PLATFORM_API BOOL IsIconic(HWND hWnd) {
  auto w = FindWindowObject(hWnd);
  return w && (w->style & WS_MINIMIZE);
}

PLATFORM_API BOOL IsZoomed(HWND hWnd) {
  auto w = FindWindowObject(hWnd);
  return w && (w->style & WS_MAXIMIZE);
}

PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid) {
  auto w = Need(hWnd);
  if (!w) return 0;
  // Every window belongs to this process.
  if (pid) *pid = GetCurrentProcessId();
  return w->threadId;
}

PLATFORM_API HWND GetParent(HWND hWnd) {
  auto w = Need(hWnd);
  if (!w) return nullptr;
  // A top-level window reports its owner, which may be null.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// A new parent gets the window at the front of its children list. A null parent makes the window
// top-level at the top of the z-order and gives it a surface. The return is the previous parent,
// or the desktop handle if there was none.
PLATFORM_API HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
  auto w = Need(hWndChild);
  auto p = hWndNewParent ? Need(hWndNewParent) : nullptr;
  if (!w || (hWndNewParent && !p)) return nullptr;
  Lock guard(WindowLock());
  HWND old = (w->style & WS_CHILD) ? w->parent : nullptr;
  Unlink(w);
  if (p) {
    w->style = (w->style | WS_CHILD) & ~DWORD(WS_POPUP);
    w->parent = hWndNewParent;
    p->children.insert(p->children.begin(), hWndChild);
  } else {
    w->parent = nullptr;
    PushTopLevel(hWndChild);
    SizeSurface(w);
  }
  return old ? old : GetDesktopWindow();
}

// GA_PARENT gives the desktop for top-level windows. GA_ROOT climbs parents only. Any other flag
// then also climbs the owner chain from that root.
PLATFORM_API HWND GetAncestor(HWND hwnd, UINT flags) {
  auto w = Need(hwnd);
  if (!w) return nullptr;
  Lock guard(WindowLock());
  if (flags == GA_PARENT) return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
  auto top = TopLevelOf(w);
  if (flags == GA_ROOT) return top->handle;
  while (top->owner) {
    auto o = FindWindowObject(top->owner);
    if (!o) break;
    top = o;
  }
  return top->handle;
}

namespace {

// A copy of the list the window sits in: its parent's children, or the top-level list.
std::vector<HWND> Siblings(const std::shared_ptr<Window>& w) {
  if ((w->style & WS_CHILD) && w->parent) {
    auto p = FindWindowObject(w->parent);
    return p ? p->children : std::vector<HWND>{};
  }
  return TopLevelList();
}

}  // namespace


// First, last, next and previous follow the list order, which is creation order for children (new
// ones appended) except where SetParent or SetWindowPos moved a window to the front.
PLATFORM_API HWND GetWindow(HWND hWnd, UINT cmd) {
  auto w = Need(hWnd);
  if (!w) return nullptr;
  Lock guard(WindowLock());
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  std::vector<HWND> s = Siblings(w);
  auto it = std::find(s.begin(), s.end(), hWnd);
  if (it == s.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return s.front();
    case GW_HWNDLAST: return s.back();
    case GW_HWNDNEXT: return it + 1 == s.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == s.begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

PLATFORM_API HWND GetTopWindow(HWND hWnd) {
  if (!hWnd) {
    auto s = TopLevelList();
    return s.empty() ? nullptr : s.front();
  }
  return GetWindow(hWnd, GW_CHILD);
}

// A fixed value below the first window handle, so it never names a registered window.
PLATFORM_API HWND GetDesktopWindow(void) { return reinterpret_cast<HWND>(uintptr_t(0x10000)); }

// With an after handle, the search starts past it, and an after that is not in the list finds
// nothing. An unknown class name finds nothing, and window text must match exactly, case included.
PLATFORM_API HWND FindWindowExW(HWND parent, HWND after, LPCWSTR cls, LPCWSTR name) {
  std::vector<HWND> list;
  if (parent && parent != GetDesktopWindow()) {
    auto p = Need(parent);
    if (!p) return nullptr;
    Lock guard(WindowLock());
    list = p->children;
  } else {
    list = TopLevelList();
  }
  bool started = after == nullptr;
  auto c = cls ? FindClass(cls) : nullptr;
  if (cls && !c) return nullptr;
  for (HWND h : list) {
    if (!started) {
      started = h == after;
      continue;
    }
    auto w = FindWindowObject(h);
    if (!w) continue;
    if (c && w->cls != c) continue;
    if (name && w->text != name) continue;
    return h;
  }
  return nullptr;
}

PLATFORM_API HWND FindWindowW(LPCWSTR cls, LPCWSTR name) { return FindWindowExW(nullptr, nullptr, cls, name); }

namespace {

// Depth-first, each window before its own children, over copied lists. A false from the callback
// ends the whole walk.
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM lp) {
  auto p = FindWindowObject(parent);
  if (!p) return true;
  std::vector<HWND> kids;
  {
    Lock guard(WindowLock());
    kids = p->children;
  }
  for (HWND k : kids) {
    if (!IsWindow(k)) continue;
    if (!proc(k, lp)) return false;
    if (!EnumChildren(k, proc, lp)) return false;
  }
  return true;
}

}  // namespace

PLATFORM_API BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  // A null parent enumerates only top-level windows.
  if (!hWndParent) return EnumWindows(lpEnumFunc, lParam);
  return EnumChildren(hWndParent, lpEnumFunc, lParam);
}

PLATFORM_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  for (HWND h : TopLevelList())
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}

// Only top-level windows are checked for the thread.
PLATFORM_API BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) return FALSE;
  for (HWND h : TopLevelList()) {
    auto w = FindWindowObject(h);
    if (w && w->threadId == tid && !lpfn(h, lParam)) return FALSE;
  }
  return TRUE;
}

// Returns the previous visibility. Minimise and maximise commands only set style bits and are
// counted as showing.
PLATFORM_API BOOL ShowWindow(HWND hWnd, int cmd) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto w = Need(hWnd);
    if (!w) return FALSE;
    bool was = w->style & WS_VISIBLE;
    bool show = cmd != SW_HIDE;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) w->style |= WS_MINIMIZE;
    else if (cmd == SW_MAXIMIZE) w->style |= WS_MAXIMIZE;
    else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) w->style &= ~DWORD(WS_MINIMIZE | WS_MAXIMIZE);
    // WM_SHOWWINDOW goes out before the flag changes, and only on an actual change. Hiding drops
    // the focus from the window and its descendants.
    if (was != show) {
      SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
      {
        Lock guard(WindowLock());
        if (show) w->style |= WS_VISIBLE;
        else w->style &= ~DWORD(WS_VISIBLE);
      }
      InvalidateArea(w);
      if (!show) {
        HWND focus = GetFocus();
        if (focus && (focus == hWnd || IsChild(hWnd, focus))) SetFocus(nullptr);
      }
    }
    // Top-level windows are activated on every showing command except the no-activate ones, even
    // when already visible.
    bool activate = show && !(w->style & WS_CHILD) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                    cmd != SW_SHOWMINNOACTIVE;
    if (activate) SetActiveWindow(hWnd);
    return was ? TRUE : FALSE;
  });
}

// Returns the previous disabled state. Asking for the state the window already has sends nothing.
PLATFORM_API BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  auto w = Need(hWnd);
  if (!w) return FALSE;
  bool wasDisabled = w->style & WS_DISABLED;
  if (wasDisabled == !bEnable) return wasDisabled;
  {
    Lock guard(WindowLock());
    if (bEnable) w->style &= ~DWORD(WS_DISABLED);
    else w->style |= WS_DISABLED;
  }
  if (!bEnable) {
    HWND focus = GetFocus();
    if (focus && (focus == hWnd || IsChild(hWnd, focus))) SetFocus(nullptr);
  }
  SendMessageW(hWnd, WM_ENABLE, bEnable, 0);
  InvalidateRect(hWnd, nullptr, TRUE);
  return wasDisabled;
}

// Flags with NOMOVE or NOSIZE keep the current values. WM_WINDOWPOSCHANGING may edit pos, and the
// stored rect comes from pos after it. The old area is invalidated before the move and the new one
// after.
PLATFORM_API BOOL SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto w = Need(hWnd);
    if (!w) return FALSE;
    WINDOWPOS pos{hWnd, after, x, y, cx, cy, flags};
    if (flags & SWP_NOMOVE) pos.x = w->rect.left, pos.y = w->rect.top;
    if (flags & SWP_NOSIZE) pos.cx = w->rect.right - w->rect.left, pos.cy = w->rect.bottom - w->rect.top;
    if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool redraw = !(flags & SWP_NOREDRAW);
    if (redraw) InvalidateArea(w);
    {
      Lock guard(WindowLock());
      w->rect = RECT{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
      if (!(flags & SWP_NOZORDER)) {
        std::vector<HWND>* list = nullptr;
        if ((w->style & WS_CHILD) && w->parent) {
          if (auto p = FindWindowObject(w->parent)) list = &p->children;
        } else {
          list = &TopLevelRef();
        }
        if (list) {
          list->erase(std::remove(list->begin(), list->end(), hWnd), list->end());
          // Any of the three top markers moves the window to the front. HWND_BOTTOM sends it to
          // the back. Any other window puts it just after that one, or at the end if that window
          // is not in the list.
          if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) list->insert(list->begin(), hWnd);
          else if (after == HWND_BOTTOM) list->push_back(hWnd);
          else {
            auto it = std::find(list->begin(), list->end(), after);
            list->insert(it == list->end() ? list->end() : it + 1, hWnd);
          }
        }
      }
    }
    // Top-level windows get a new surface when their size changed.
    SizeSurface(w);
    if (flags & SWP_SHOWWINDOW) ShowWindow(hWnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (redraw) InvalidateArea(w);
    return TRUE;
  });
}

// Moves and sizes in one call, never touching the z-order or activation.
PLATFORM_API BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

// Moves the window to the front of its sibling list, with no move or resize.
PLATFORM_API BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// The desktop window's rectangles are the screen's.
static bool DesktopRect(HWND hWnd, LPRECT r) {
  if (hWnd != GetDesktopWindow() || !r) return false;
  ScreenInfo s = Screen();
  *r = RECT{0, 0, s.width, s.height};
  return true;
}

// Returns screen coordinates; children are mapped through their mirrored or unmirrored parents.
PLATFORM_API BOOL GetWindowRect(HWND hWnd, LPRECT r) {
  if (DesktopRect(hWnd, r)) return TRUE;
  auto w = Need(hWnd);
  if (!w || !r) return FALSE;
  Lock guard(WindowLock());
  *r = ScreenRect(*w);
  return TRUE;
}

// The desktop is answered first, since it is not in the window table.
PLATFORM_API BOOL GetClientRect(HWND hWnd, LPRECT r) {
  if (DesktopRect(hWnd, r)) return TRUE;
  auto w = Need(hWnd);
  if (!w || !r) return FALSE;
  Lock guard(WindowLock());
  *r = ClientRectOf(*w);
  return TRUE;
}

// Builds a classless stand-alone window so NonClientInsets can be reused. Any non-null menu handle
// stands for the menu bar. Example: {0,0,100,100} with WS_THICKFRAME alone becomes
// {-4,-4,104,104}.
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exStyle) {
  if (!r) return FALSE;
  Window w;
  w.style = style, w.exStyle = exStyle, w.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
  RECT in = NonClientInsets(w);
  r->left -= in.left, r->top -= in.top, r->right += in.right, r->bottom += in.bottom;
  return TRUE;
}

PLATFORM_API BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

// The normal position is the current rect, which for a child is relative to its parent. The flags
// are always 0.
PLATFORM_API BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* p) {
  auto w = Need(hWnd);
  if (!w || !p) return FALSE;
  p->flags = 0;
  p->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  p->rcNormalPosition = w->rect;
  return TRUE;
}

// Each side is translated through its client origin; null or the desktop means screen, origin 0,0.
// Example: an unmirrored source origin (100,50) maps point (10,20) to (110,70) and returns
// MAKELONG(100,50). A mirrored source with origin x 500 maps x 10 to 490.
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  Lock guard(WindowLock());
  POINT of{0, 0}, ot{0, 0};
  bool mf = false, mt = false;
  if (from && from != GetDesktopWindow()) {
    auto w = Need(from);
    if (!w) return 0;
    of = ClientOriginOnScreen(*w, mf);
  }
  if (to && to != GetDesktopWindow()) {
    auto w = Need(to);
    if (!w) return 0;
    ot = ClientOriginOnScreen(*w, mt);
  }
  auto map = [&](LONG x) {
    LONG sx = mf ? of.x - x : of.x + x;
    return mt ? ot.x - sx : sx - ot.x;
  };
  for (UINT i = 0; i < n && pts; ++i) {
    pts[i].x = map(pts[i].x);
    pts[i].y = of.y + pts[i].y - ot.y;
  }
  // Between a mirrored and an unmirrored window x runs the other way: two points are a
  // rectangle, whose left and right trade places so that left stays the smaller.
  bool reversed = mf != mt;
  if (reversed && n == 2 && pts) std::swap(pts[0].x, pts[1].x);
  // The horizontal offset: x' = x + dx, or x' = -(x + dx) where x runs the other way.
  LONG dx = reversed ? -map(0) : map(0);
  // Offsets outside the 16-bit range are truncated by packing.
  return MAKELONG(WORD(short(dx)), WORD(short(of.y - ot.y)));
}

PLATFORM_API BOOL ClientToScreen(HWND hWnd, LPPOINT p) {
  if (!IsWindow(hWnd) || !p) return FALSE;
  // A single point has no partner, so no swap happens.
  MapWindowPoints(hWnd, nullptr, p, 1);
  return TRUE;
}

PLATFORM_API BOOL ScreenToClient(HWND hWnd, LPPOINT p) {
  if (!IsWindow(hWnd) || !p) return FALSE;
  MapWindowPoints(nullptr, hWnd, p, 1);
  return TRUE;
}

// pt is in hwnd's client coordinates. A point outside the client area gives null. Otherwise the
// first child in list order whose rect holds it wins, or hwnd itself when none does.
PLATFORM_API HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
  auto w = Need(hwnd);
  if (!w) return nullptr;
  Lock guard(WindowLock());
  RECT client = ClientRectOf(*w);
  if (!PtInRect(&client, pt)) return nullptr;
  for (HWND h : w->children) {
    auto c = FindWindowObject(h);
    if (!c) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (PtInRect(&c->rect, pt)) return h;
  }
  return hwnd;
}

PLATFORM_API HWND ChildWindowFromPoint(HWND hWndParent, POINT p) { return ChildWindowFromPointEx(hWndParent, p, CWP_ALL); }

// Checks top-level windows from the top of the z-order. Inside a hit, it descends child by child,
// converting the point to each level's client coordinates, until no deeper visible child holds it.
PLATFORM_API HWND WindowFromPoint(POINT p) {
  for (HWND h : TopLevelList()) {
    auto w = FindWindowObject(h);
    if (!w || !(w->style & WS_VISIBLE) || !PtInRect(&w->rect, p)) continue;
    HWND cur = h;
    for (;;) {
      POINT c = p;
      ScreenToClient(cur, &c);
      HWND next = ChildWindowFromPointEx(cur, c, CWP_SKIPINVISIBLE);
      if (!next || next == cur) return cur;
      cur = next;
    }
  }
  return nullptr;
}

PLATFORM_API BOOL SetWindowTextW(HWND hWnd, LPCWSTR s) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Null text is sent as an empty string. Success is whatever the window procedure answers.
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s ? s : u"")) ? TRUE : FALSE;
}

PLATFORM_API int GetWindowTextW(HWND hWnd, LPWSTR s, int n) {
  if (!IsWindow(hWnd) || !s || n <= 0) return 0;
  // Pre-terminated, so a procedure that copies nothing leaves an empty string.
  s[0] = 0;
  return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(n), reinterpret_cast<LPARAM>(s)));
}

PLATFORM_API int GetWindowTextLengthW(HWND hWnd) {
  if (!IsWindow(hWnd)) return 0;
  return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hWnd, int i) {
  auto w = Need(hWnd);
  if (!w) return 0;
  Lock guard(WindowLock());
  switch (i) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return LONG_PTR(w->id);
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  // Non-negative indexes are byte offsets into the window's extra bytes and must fit a whole
  // LONG_PTR.
  if (i >= 0 && size_t(i) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + i, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hWnd, int i, LONG_PTR v) {
  auto w = Need(hWnd);
  if (!w) return 0;
  // WM_STYLECHANGING may rewrite newStyle, and that edited value is what gets stored. The return
  // is the style before the change.
  if (i == GWL_STYLE || i == GWL_EXSTYLE) {
    struct {
      DWORD oldStyle, newStyle;
    } ss{i == GWL_STYLE ? w->style : w->exStyle, DWORD(v)};
    SendMessageW(hWnd, WM_STYLECHANGING, WPARAM(i), reinterpret_cast<LPARAM>(&ss));
    DWORD old;
    {
      Lock guard(WindowLock());
      DWORD& field = i == GWL_STYLE ? w->style : w->exStyle;
      old = field;
      field = ss.newStyle;
    }
    SendMessageW(hWnd, WM_STYLECHANGED, WPARAM(i), reinterpret_cast<LPARAM>(&ss));
    return LONG_PTR(old);
  }
  Lock guard(WindowLock());
  // The old value is read first under the recursive lock.
  LONG_PTR old = GetWindowLongPtrW(hWnd, i);
  switch (i) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(v); return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(v); return old;
    case GWLP_HWNDPARENT: w->owner = reinterpret_cast<HWND>(v); return old;
    case GWLP_ID: w->id = UINT_PTR(v); return old;
    case GWLP_USERDATA: w->userData = v; return old;
  }
  if (i >= 0 && size_t(i) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(w->extra.data() + i, &v, sizeof v);
    // Success on extra bytes clears the last error, so a caller can tell a stored 0 from failure.
    SetLastError(0);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Non-negative offsets read a 4-byte LONG from the extra bytes. Negative indexes go through the
// pointer-sized version and are truncated.
PLATFORM_API LONG GetWindowLongW(HWND hWnd, int i) {
  if (i >= 0) {
    auto w = Need(hWnd);
    if (!w) return 0;
    Lock guard(WindowLock());
    if (size_t(i) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + i, sizeof v);
    return v;
  }
  return LONG(GetWindowLongPtrW(hWnd, i));
}

// Same split as GetWindowLongW; the old value comes back from the same offset.
PLATFORM_API LONG SetWindowLongW(HWND hWnd, int i, LONG v) {
  if (i >= 0) {
    auto w = Need(hWnd);
    if (!w) return 0;
    Lock guard(WindowLock());
    if (size_t(i) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + i, sizeof old);
    std::memcpy(w->extra.data() + i, &v, sizeof v);
    return old;
  }
  return LONG(SetWindowLongPtrW(hWnd, i, v));
}

PLATFORM_API BOOL SetPropW(HWND hWnd, LPCWSTR s, HANDLE h) {
  auto w = Need(hWnd);
  if (!w || !s) return FALSE;
  Lock guard(WindowLock());
  // Atom names become "#" followed by one character holding the atom value. String names are used
  // as given, case included.
  std::u16string key = IS_INTRESOURCE(s) ? u"#" + std::u16string(1, char16_t(uintptr_t(s))) : std::u16string(s);
  w->props[key] = h;
  return TRUE;
}

PLATFORM_API HANDLE GetPropW(HWND hWnd, LPCWSTR s) {
  auto w = FindWindowObject(hWnd);
  if (!w || !s) return nullptr;
  Lock guard(WindowLock());
  std::u16string key = IS_INTRESOURCE(s) ? u"#" + std::u16string(1, char16_t(uintptr_t(s))) : std::u16string(s);
  auto it = w->props.find(key);
  return it == w->props.end() ? nullptr : it->second;
}

// Returns the stored handle, or null if there was none.
PLATFORM_API HANDLE RemovePropW(HWND hWnd, LPCWSTR s) {
  HANDLE h = GetPropW(hWnd, s);
  auto w = FindWindowObject(hWnd);
  if (w && s) {
    Lock guard(WindowLock());
    std::u16string key = IS_INTRESOURCE(s) ? u"#" + std::u16string(1, char16_t(uintptr_t(s))) : std::u16string(s);
    w->props.erase(key);
  }
  return h;
}

PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(hWnd, msg, wp, lp) : 0;
}

// A repeated proc and id pair only updates its reference data and keeps its place in the chain.
// New pairs are appended and so run first.
PLATFORM_API BOOL SetWindowSubclass(HWND hWnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR ref) {
  auto w = Need(hWnd);
  if (!w || !proc) return FALSE;
  Lock guard(WindowLock());
  for (auto& s : w->subclasses)
    if (s.proc == proc && s.id == id) {
      s.refData = ref;
      return TRUE;
    }
  w->subclasses.push_back(Subclass{proc, id, ref});
  return TRUE;
}

PLATFORM_API BOOL GetWindowSubclass(HWND hWnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* ref) {
  auto w = FindWindowObject(hWnd);
  if (!w) return FALSE;
  Lock guard(WindowLock());
  for (auto& s : w->subclasses)
    if (s.proc == proc && s.id == id) {
      if (ref) *ref = s.refData;
      return TRUE;
    }
  return FALSE;
}

// Removing a subclass while it runs is allowed, since Dispatch and DefSubclassProc work on copies.
PLATFORM_API BOOL RemoveWindowSubclass(HWND hWnd, SUBCLASSPROC proc, UINT_PTR id) {
  auto w = FindWindowObject(hWnd);
  if (!w) return FALSE;
  Lock guard(WindowLock());
  for (auto it = w->subclasses.begin(); it != w->subclasses.end(); ++it)
    if (it->proc == proc && it->id == id) {
      w->subclasses.erase(it);
      return TRUE;
    }
  return FALSE;
}

// Continues the chain from the innermost running subclass of this window on this thread. Example:
// with subclasses 0..2, Dispatch runs 2; its DefSubclassProc runs 1, then 0, then the window
// procedure. With no record, or at index 0, the window procedure runs.
PLATFORM_API LRESULT DefSubclassProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = FindWindowObject(hWnd);
  if (!w) return 0;
  size_t depth = 0;
  bool found = false;
  for (auto it = t_subclassDepth.rbegin(); it != t_subclassDepth.rend(); ++it)
    if (it->first == hWnd) {
      depth = it->second;
      found = true;
      break;
    }
  std::vector<Subclass> subs;
  WNDPROC proc;
  {
    Lock guard(WindowLock());
    subs = w->subclasses;
    proc = w->proc;
  }
  // The size check covers subclasses removed since the chain started.
  if (found && depth > 0 && depth - 1 < subs.size()) {
    t_subclassDepth.emplace_back(hWnd, depth - 1);
    LRESULT r = subs[depth - 1].proc(hWnd, msg, wp, lp, subs[depth - 1].id, subs[depth - 1].refData);
    t_subclassDepth.pop_back();
    return r;
  }
  return proc ? proc(hWnd, msg, wp, lp) : 0;
}

namespace platform::win {

// Swaps the red and blue bytes of a COLORREF: 0x000000FF (red) becomes 0x00FF0000.
uint32_t ToPixelColor(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// A live reference with no lock taken, so callers must hold the WindowLock, as SetWindowPos does.
std::vector<HWND>& TopLevelRef() { return T().topLevel; }
// A copy made under the lock, safe to walk while windows change.
std::vector<HWND> TopLevelList() {
  Lock guard(WindowLock());
  return TopLevelRef();
}
// The front of the list is the top of the z-order.
void PushTopLevel(HWND h) {
  Lock guard(WindowLock());
  T().topLevel.insert(T().topLevel.begin(), h);
}
// Overwrites any class under the key, system ones included.
void PutClass(const std::u16string& key, std::shared_ptr<WindowClass> c) {
  Lock guard(WindowLock());
  T().classes[key] = std::move(c);
}
// Matches by object identity and removes the first entry that holds it.
void DropClass(const std::shared_ptr<WindowClass>& c) {
  Lock guard(WindowLock());
  for (auto it = T().classes.begin(); it != T().classes.end(); ++it)
    if (it->second == c) {
      T().classes.erase(it);
      return;
    }
}

}  // namespace platform::win
