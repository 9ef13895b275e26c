// CWnd: the wizard's window object over a platform window: attaching, subclassing, creation with
// the object attached before the first message, message maps with reflected notifications, the
// pre-translation walk and the operations the wizard's windows use (8-bit texts).
#pragma once

#include <string>

#include "AfxMsgMap.h"
#include "AfxTypes.h"
#include "CString.h"
#include "platform/CommonControls.h"
#include "platform/Windowing.h"

// The module whose resources the wizard's windows load (dialog templates, bitmaps, cursors); by
// default the program itself.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
HINSTANCE AfxGetInstanceHandle();
// Registers (once) a window class of this name whose windows the framework subclasses; the name.
const char16_t* AfxRegisterWndClass(const char* name, UINT style = 0, HCURSOR cursor = nullptr,
                                    HBRUSH background = nullptr, HICON icon = nullptr);

std::u16string AfxWide(const char* text);
CString AfxNarrow(const char16_t* text);

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The object attached to the window, or null.
  static CWnd* FromHandlePermanent(HWND hWnd);
  // The attached object, else a temporary one of this thread (dropped by DeleteTempMap); null for null.
  static CWnd* FromHandle(HWND hWnd);
  static void DeleteTempMap();

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  BOOL Attach(HWND hWnd);
  HWND Detach();
  // Routes the window's messages through this object; the previous procedure handles the rest.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // Creates a window of a registered class with this object attached before its first message
  // (PreCreateWindow may change the values, PreSubclassWindow runs once attached).
  virtual BOOL CreateEx(DWORD exStyle, const char16_t* className, const char* windowName, DWORD style,
                        const RECT& rect, CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL Create(const char16_t* className, const char* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual void PreSubclassWindow();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void PostNcDestroy();
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // A parent hands a control its own notification first: true when the control handled it.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Searches the message maps; true when a handler took the message.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(class CDataExchange* pDX);

  // Default processing of the message being handled.
  LRESULT Default();

  // Operations.
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) { MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint); }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void SetWindowText(const char* text);
  void GetWindowText(CString& text) const;
  CString GetWindowText() const;
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void SetFont(HFONT font, BOOL redraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  DWORD GetStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  HDC GetDC() const { return ::GetDC(m_hWnd); }
  int ReleaseDC(HDC dc) const { return ::ReleaseDC(m_hWnd, dc); }

  HWND m_hWnd = nullptr;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // Handlers the wizard's classes override; each does the default processing.
  void OnPaint() { Default(); }
  int OnCreate(LPCREATESTRUCTW) { return int(Default()); }
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnMouseHover(UINT, CPoint) { Default(); }
  void OnMouseLeave() { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  void OnSysColorChange() { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
  BOOL OnEraseBkgnd(HDC) { return BOOL(Default()); }
  // The application's dialog background (CWinApp::SetDialogBkColor) where it applies, else the
  // platform's answer.
  HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT kind);

  WNDPROC m_pfnSuper = nullptr;  // the procedure the window had before this object took it

 private:
  BOOL FindHandler(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend void AfxHookWindowCreate(CWnd*);
};

// The procedure of every window the framework handles.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The next window the calling thread creates is attached to `pWnd` before its first message.
void AfxHookWindowCreate(CWnd* pWnd);
// True when the hook is no longer pending (the window was attached); removes the hook.
bool AfxUnhookWindowCreate();
// Hands the message to PreTranslateMessage of its window and that window's parents (stopping at
// the first that takes it): true when one took it.
BOOL AfxPreTranslateMessage(MSG* pMsg);
// Takes and handles one message as the application's loop does; false on WM_QUIT.
BOOL AfxPumpMessage();
// Handles every message waiting for the calling thread as the application's loop does; the count.
int AfxPumpWaitingMessages();
