// CWnd: window objects, their handle map, creation hook, message maps and reflection.
#include "CWnd.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "CDataExchange.h"
#include "CDialog.h"
#include "CWinApp.h"
#include "platform/Modules.h"
#include "platform/Threads.h"
#include "platform/Text.h"

namespace {

// The application's dialog background for a dialog's own background, its message boxes and its
// static texts (the colours set on `dc`); null where it does not apply.
HBRUSH DialogBackground(CWnd* window, HDC dc, UINT kind) {
  CWinApp* app = AfxGetApp();
  // Applies only when the application has set a dialog background and the window is a CDialog.
  if (!app || !app->GetDialogBkBrush() || !dynamic_cast<CDialog*>(window)) return nullptr;
  // Other control kinds, such as buttons, edits, list boxes and scroll bars, keep the platform's
  // colours.
  if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_MSGBOX && kind != CTLCOLOR_STATIC) return nullptr;
  SetTextColor(dc, app->m_crDialogText);
  SetBkColor(dc, app->m_crDialogBk);
  return app->GetDialogBkBrush();
}

}  // namespace

namespace {

// Guards the permanent map, which window code on any thread reads and changes.
std::mutex& MapLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<HWND, CWnd*>& Permanent() {
  // Never freed, so the map stays valid for objects destroyed late at program exit.
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}
// Per-thread map for handles with no permanent object; it owns those objects, which live until
// DeleteTempMap.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_temporary;

// The message each window procedure call is handling (Default() repeats it).
struct CurrentMessage {
  CWnd* wnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// A stack, because window procedure calls nest when a handler sends another message; Default uses
// the top entry.
thread_local std::vector<CurrentMessage> t_current;

// The object the next window creation on this thread attaches to; AfxHookWindowCreate sets it and
// the CBT hook clears it once used.
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hHook = nullptr;

// Null means resources come from the executable module.
HINSTANCE g_resource = nullptr;

}  // namespace

HINSTANCE AfxGetInstanceHandle() { return GetModuleHandleW(nullptr); }
HINSTANCE AfxGetResourceHandle() { return g_resource ? g_resource : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE instance) { g_resource = instance; }

// A null pointer gives an empty string without calling the conversion.
std::u16string AfxWide(const char* text) { return text ? platform::AnsiToUtf16(text) : std::u16string(); }
CString AfxNarrow(const char16_t* text) { return text ? CString(platform::Utf16ToAnsi(text)) : CString(); }

const char16_t* AfxRegisterWndClass(const char* name, UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex lock;
  // Maps each class name to its registered wide name; entries are never erased, so the returned
  // pointers stay valid.
  static auto* names = new std::map<std::string, std::u16string>;
  std::lock_guard<std::mutex> guard(lock);
  // A name seen before returns its first registration; the style, cursor, background and icon of
  // later calls are ignored.
  auto it = names->find(name);
  if (it != names->end()) return it->second.c_str();
  std::u16string wide = AfxWide(name);
  WNDCLASSW wc{};
  wc.style = style;
  // Registered with the default procedure; framework windows get AfxWndProc by subclassing at
  // creation.
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = wide.c_str();
  RegisterClassW(&wc);
  // Returns the map's copy of the name, not the local string that ends with this call.
  return (*names)[name] = wide, (*names)[name].c_str();
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // Only the object that holds the permanent mapping destroys the window; temporary and detached
  // objects leave their windows alone.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // A window that outlives its object must not reach the object any more.
    HWND hWnd = m_hWnd;
    if (::IsWindow(hWnd)) ::DestroyWindow(hWnd);
    // The object is still attached when the window was already gone or never reached AfxWndProc,
    // so the mapping is removed here.
    if (m_hWnd) Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  std::lock_guard<std::mutex> guard(MapLock());
  auto it = Permanent().find(hWnd);
  return it == Permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  // A permanent object wins; otherwise a temporary one is made on first use for this thread and
  // handle and reused until the next DeleteTempMap.
  if (CWnd* w = FromHandlePermanent(hWnd)) return w;
  auto& temp = t_temporary[hWnd];
  if (!temp) {
    temp = std::make_unique<CWnd>();
    temp->m_hWnd = hWnd;
  }
  return temp.get();
}

void CWnd::DeleteTempMap() {
  // Handles are cleared first so destroying the objects touches neither the windows nor the
  // permanent map; pointers FromHandle returned for temporary objects are invalid after this.
  for (auto& [h, w] : t_temporary) w->m_hWnd = nullptr;
  t_temporary.clear();
}

BOOL CWnd::Attach(HWND hWnd) {
  // Fails for a null handle, for an object that already has a window, and for a handle another
  // object already holds.
  if (!hWnd || m_hWnd) return FALSE;
  std::lock_guard<std::mutex> guard(MapLock());
  if (Permanent().count(hWnd)) return FALSE;
  Permanent()[hWnd] = this;
  m_hWnd = hWnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  if (hWnd) {
    std::lock_guard<std::mutex> guard(MapLock());
    auto it = Permanent().find(hWnd);
    // Removes the mapping only if this object holds it; m_hWnd is cleared in every case.
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  }
  m_hWnd = nullptr;
  return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // The object is attached before the procedure is swapped, so messages sent during
  // PreSubclassWindow or right after already find it.
  if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // The previous procedure is kept for DefWindowProc; if the window already ran AfxWndProc,
  // m_pfnSuper is left as it was so unhandled messages cannot loop back into AfxWndProc.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, int(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // Restores the saved procedure only when one was replaced, then drops the mapping.
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

namespace {

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  // Acts only on the first creation after AfxHookWindowCreate; t_pWndInit is cleared before
  // subclassing, so windows created later are not attached to the same object.
  if (code == HCBT_CREATEWND && t_pWndInit) {
    CWnd* pWnd = t_pWndInit;
    t_pWndInit = nullptr;
    // Subclassing at HCBT_CREATEWND, before WM_NCCREATE, lets the object see the window's very
    // first messages.
    pWnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
  }
  return CallNextHookEx(t_hHook, code, wParam, lParam);
}

}  // namespace

void AfxHookWindowCreate(CWnd* pWnd) {
  // The hook is installed once per thread and watches only this thread's windows.
  if (!t_hHook) t_hHook = SetWindowsHookExW(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
  t_pWndInit = pWnd;
}

bool AfxUnhookWindowCreate() {
  if (t_hHook) {
    UnhookWindowsHookEx(t_hHook);
    t_hHook = nullptr;
  }
  // True when the hook took the pending object during creation.
  bool attached = t_pWndInit == nullptr;
  t_pWndInit = nullptr;
  return attached;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) { return TRUE; }
void CWnd::PreSubclassWindow() {}
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::CreateEx(DWORD exStyle, const char16_t* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  if (m_hWnd) return FALSE;
  std::u16string name = AfxWide(windowName);
  // CW_USEDEFAULT as the left edge asks the platform to choose both position and size; otherwise
  // the rectangle's corners give position and extent.
  bool placeByDefault = rect.left == LONG(CW_USEDEFAULT);
  // The initialiser follows CREATESTRUCTW's field order, height before width and y before x; e.g.
  // RECT{10, 20, 110, 70} gives x 10, y 20, cx 100, cy 50.
  CREATESTRUCTW cs{param,         AfxGetInstanceHandle(),
                   reinterpret_cast<HMENU>(UINT_PTR(id)),
                   parent ? parent->m_hWnd : nullptr,
                   placeByDefault ? int(CW_USEDEFAULT) : int(rect.bottom - rect.top),
                   placeByDefault ? int(CW_USEDEFAULT) : int(rect.right - rect.left),
                   placeByDefault ? int(CW_USEDEFAULT) : int(rect.top),
                   placeByDefault ? int(CW_USEDEFAULT) : int(rect.left),
                   LONG(style),
                   name.c_str(),
                   className,
                   exStyle};
  // PreCreateWindow may change any field of cs before it is used, or return FALSE to cancel
  // creation.
  if (!PreCreateWindow(cs)) return FALSE;
  // The hook spans only the CreateWindowEx call, so it attaches exactly this window.
  AfxHookWindowCreate(this);
  HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  AfxUnhookWindowCreate();
  // A failed creation may still have been attached by the hook; that mapping and any saved
  // procedure are dropped.
  if (!hWnd) {
    if (m_hWnd) Detach();
    m_pfnSuper = nullptr;
    return FALSE;
  }
  // Success also requires that the hook attached this window to this object.
  return m_hWnd == hWnd;
}

BOOL CWnd::Create(const char16_t* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
  // WS_CHILD is added to whatever style is given, so this always makes a child window.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Subclassed windows pass unhandled messages to their previous procedure; windows of a framework
  // class go to the default procedure.
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Outside a window procedure call there is no message to repeat, and the answer is 0.
  if (t_current.empty()) return 0;
  CurrentMessage m = t_current.back();
  return m.wnd->DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The message map gets the message first; only a message no handler takes reaches the default or
  // previous procedure.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  // Only the terminating entry, whose null pfn stops the lookup loop: CWnd has no handlers and no
  // base map.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::FindHandler(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // WM_COMMAND and WM_NOTIFY entries match by notification code and id range; reflected ones match
  // by code only, their id being passed as 0; other messages match by message alone.
  bool ranged = message == WM_COMMAND || message == WM_NOTIFY;
  bool coded = ranged || message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY;
  // Derived maps are searched before base maps and entries in order; the first handler returning
  // TRUE ends the search, so one returning FALSE lets later entries and base classes try.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != message) continue;
      if (coded && e->nCode != code) continue;
      if (ranged && (id < e->nID || id > e->nLastID)) continue;
      if (e->pfn(this, wParam, lParam, pResult)) return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    // Command handlers' results are discarded; a WM_COMMAND that is taken answers 0.
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    // A WM_NOTIFY without a header goes to the default procedure.
    if (!lParam) return FALSE;
    return OnNotify(wParam, lParam, pResult);
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    HWND control = reinterpret_cast<HWND>(lParam);
    CWnd* child = FromHandlePermanent(control);
    // A colour request goes first to the control's own object as a reflected message, then to the
    // parent's WM_CTLCOLOR entries, then to the application's dialog colours.
    if (child && child != this && child->OnChildNotify(message, wParam, lParam, pResult)) return TRUE;
    // nCtlType is the CTLCOLOR kind counted from WM_CTLCOLORMSGBOX; e.g. WM_CTLCOLORSTATIC gives
    // CTLCOLOR_STATIC.
    AFX_CTLCOLOR info{control, reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
    if (FindHandler(WM_CTLCOLOR, 0, 0, 0, reinterpret_cast<LPARAM>(&info), pResult)) return TRUE;
    HBRUSH brush = DialogBackground(this, info.hDC, info.nCtlType);
    // With no brush the default procedure supplies the colours.
    if (!brush) return FALSE;
    *pResult = reinterpret_cast<LRESULT>(brush);
    return TRUE;
  }
  return FindHandler(message, 0, 0, wParam, lParam, pResult);
}

HBRUSH CWnd::OnCtlColor(HDC dc, CWnd*, UINT kind) {
  if (HBRUSH brush = DialogBackground(this, dc, kind)) return brush;
  // Without application colours, the default handling of the message now being processed decides
  // the brush.
  return reinterpret_cast<HBRUSH>(Default());
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  // Menu and accelerator commands have no control handle and go straight to the map.
  if (control) {
    CWnd* child = FromHandlePermanent(control);
    LRESULT ignored = 0;
    // A control's object may take its own notification by reflection, in which case the parent's
    // handlers do not run.
    if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
  }
  LRESULT result = 0;
  // HIWORD is the notification code and LOWORD the id; e.g. BN_CLICKED from control 1001 looks for
  // an entry with that code whose id range holds 1001.
  return FindHandler(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), wParam, lParam, &result);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // OnWndMsg passes only non-null headers here.
  CWnd* child = FromHandlePermanent(hdr->hwndFrom);
  if (child && child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult)) return TRUE;
  return FindHandler(WM_NOTIFY, UINT(hdr->code), UINT(hdr->idFrom), wParam, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // By default a child offers the message to its own reflected entries; derived classes can
  // override this.
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND)
    return FindHandler(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, wParam, lParam, pResult);
  if (message == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    return FindHandler(WM_REFLECT_BASE + WM_NOTIFY, UINT(hdr->code), 0, wParam, lParam, pResult);
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    return FindHandler(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, wParam, LPARAM(message - WM_CTLCOLORMSGBOX), pResult);
  return FALSE;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  // Both directions run the same DoDataExchange; the flag in dx decides whether controls are read
  // into members or written from them, and any failing exchange function makes the result FALSE.
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

// Converts both corners, reading left/top and right/bottom as two POINTs in RECT's field order.
void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::SetWindowText(const char* text) { ::SetWindowTextW(m_hWnd, AfxWide(text).c_str()); }

void CWnd::GetWindowText(CString& text) const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  // One extra character holds the terminator GetWindowText writes; the count it returns then trims
  // the string, so a text shorter than the reported length still comes out right.
  std::u16string wide(size_t(n) + 1, u'\0');
  int got = ::GetWindowTextW(m_hWnd, wide.data(), n + 1);
  wide.resize(size_t(got < 0 ? 0 : got));
  text = AfxNarrow(wide.c_str());
}

CString CWnd::GetWindowText() const {
  CString text;
  GetWindowText(text);
  return text;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  // When nothing changes, e.g. adding a bit already set, the window is untouched and the answer is
  // FALSE.
  DWORD style = GetStyle(), next = (style & ~remove) | add;
  if (style == next) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, LONG(next));
  // A non-zero flags value, such as SWP_FRAMECHANGED, makes the platform apply the new style
  // without moving, sizing or reordering the window.
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetExStyle(), next = (style & ~remove) | add;
  if (style == next) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, LONG(next));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

// The platform boundary of every framework window: no exception leaves it.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  // Windows with no object, including those whose object has detached, get the default procedure.
  if (!pWnd) return ::DefWindowProcW(hWnd, message, wParam, lParam);
  LRESULT result = 0;
  // The message is recorded so Default inside a handler can pass it on; the entry is popped even
  // when a handler throws.
  t_current.push_back({pWnd, message, wParam, lParam});
  try {
    result = pWnd->WindowProc(message, wParam, lParam);
  } catch (...) {
    result = 0;
  }
  t_current.pop_back();
  // After WM_NCDESTROY the handle is dead, so an object still mapped to it is detached and
  // PostNcDestroy runs last; it may delete the object, so nothing may touch pWnd afterwards.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd) {
    pWnd->m_pfnSuper = nullptr;
    pWnd->Detach();
    pWnd->PostNcDestroy();
  }
  return result;
}

BOOL AfxPreTranslateMessage(MSG* pMsg) {
  // Offers the message to the target window's object and then to each ancestor's, innermost first,
  // until one takes it.
  for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(pMsg)) return TRUE;
  }
  return FALSE;
}

namespace {
void HandleTaken(MSG& msg) {
  // A message taken by PreTranslateMessage is neither translated nor dispatched.
  if (AfxPreTranslateMessage(&msg)) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}
}  // namespace

BOOL AfxPumpMessage() {
  MSG msg;
  if (!::GetMessageW(&msg, nullptr, 0, 0)) return FALSE;
  HandleTaken(msg);
  return TRUE;
}

int AfxPumpWaitingMessages() {
  int n = 0;
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++n;
    // WM_QUIT is posted again so the outer message loop still sees it and ends with the same code;
    // messages after it stay queued.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(int(msg.wParam));
      break;
    }
    HandleTaken(msg);
  }
  // The count includes a WM_QUIT message when one was found.
  return n;
}
