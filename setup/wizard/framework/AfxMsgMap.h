// Message maps of the wizard's window classes: tables of handlers searched from the most derived
// class to CWnd, with command, notification and reflected-notification entries.
#pragma once

#include "platform/CommonControls.h"
#include "platform/Windowing.h"

class CWnd;

// One handler: it answers whether it handled the message and writes the message's result.
using AFX_PMSG = BOOL (*)(CWnd* pWnd, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

// One row of a class's table. ON_CONTROL and ON_NOTIFY put the same id in nID and nLastID,
// ON_NOTIFY_EX_RANGE puts a range there, and plain message entries leave the code and both ids 0.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message (WM_COMMAND, WM_NOTIFY or a reflected one for controls)
  // The ON_COMMAND macro leaves this 0.
  UINT nCode;     // notification code for WM_COMMAND / WM_NOTIFY entries
  UINT nID;       // first and last control id for WM_COMMAND / WM_NOTIFY entries
  UINT nLastID;
  // END_MESSAGE_MAP appends the closing row with a null handler.
  AFX_PMSG pfn;   // null ends the table
};

// pfnGetBaseMap is set by END_MESSAGE_MAP to the base class's GetThisMessageMap. That link is how
// a search walks from a class's table to its base's.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Messages a parent reflects to the control that sent them: WM_REFLECT_BASE + WM_COMMAND,
// + WM_NOTIFY, + WM_CTLCOLOR (wParam the context, lParam the CTLCOLOR_ kind).
constexpr UINT WM_REFLECT_BASE = 0xBC00;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

// GetMessageMap overrides a virtual that the base class must declare. The macro ends in private:,
// so any member declared after it is private.
#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const AFX_MSGMAP* GetThisMessageMap();      \
  const AFX_MSGMAP* GetMessageMap() const override;  \
                                                     \
 private:

// Defines both functions and opens the static entry array. The ThisClass and TheBaseClass aliases
// are used by AFX_SELF and END_MESSAGE_MAP, so entries must sit between this macro and
// END_MESSAGE_MAP.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY entries[] = {

// Closes the array with the terminating row. The map is a function-local static, built on the
// first call and shared after that.
#define END_MESSAGE_MAP()                                                            \
  {0, 0, 0, 0, nullptr}                                                              \
  }                                                                                  \
  ;                                                                                  \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &messageMap;                                                                \
  }

// The handler body: `self` is the window as the class of the map.
#define AFX_HANDLER                                                                                   \
  [](CWnd * pWnd_, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam,                  \
     [[maybe_unused]] LRESULT * pResult) -> BOOL
// Valid only inside a map's entries, where ThisClass is declared. The handler lambdas capture
// nothing, so they convert to the AFX_PMSG function pointer.
#define AFX_SELF (static_cast<ThisClass*>(pWnd_))

// The member's return value becomes the message result, and the entry always reports the message
// as handled.
#define ON_MESSAGE(message, fn) {UINT(message), 0, 0, 0, AFX_HANDLER { *pResult = AFX_SELF->fn(wParam, lParam); return TRUE; }},
// The member takes no arguments; wParam and lParam are not passed on.
#define ON_CONTROL(code, id, fn) \
  {WM_COMMAND, UINT(code), UINT(id), UINT(id), AFX_HANDLER { AFX_SELF->fn(); return TRUE; }},
// BN_CLICKED is also 0, so ON_COMMAND(id, fn) and ON_BN_CLICKED(id, fn) build the same row.
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
// The member gets the header and the result pointer, so it can set the notification's result.
#define ON_NOTIFY(code, id, fn)                                                                    \
  {WM_NOTIFY, UINT(code), UINT(id), UINT(id), AFX_HANDLER {                                        \
     AFX_SELF->fn(reinterpret_cast<NMHDR*>(lParam), pResult);                                      \
     return TRUE;                                                                                  \
   }},
// A handler that may decline: BOOL fn(UINT id, NMHDR*, LRESULT*).
#define ON_NOTIFY_EX_RANGE(code, first, last, fn)                                                  \
  {WM_NOTIFY, UINT(code), UINT(first), UINT(last), AFX_HANDLER {                                   \
     auto* hdr = reinterpret_cast<NMHDR*>(lParam);                                                 \
     return AFX_SELF->fn(UINT(hdr->idFrom), hdr, pResult);                                         \
   }},
// Reflected rows keep both ids 0, because the control handles its own notifications and has no
// sender id to match.
#define ON_NOTIFY_REFLECT(code, fn)                                                                \
  {WM_REFLECT_BASE + WM_NOTIFY, UINT(code), 0, 0, AFX_HANDLER {                                    \
     AFX_SELF->fn(reinterpret_cast<NMHDR*>(lParam), pResult);                                      \
     return TRUE;                                                                                  \
   }},
#define ON_CONTROL_REFLECT(code, fn) \
  {WM_REFLECT_BASE + WM_COMMAND, UINT(code), 0, 0, AFX_HANDLER { AFX_SELF->fn(); return TRUE; }},
#define ON_CBN_SELENDOK_REFLECT(fn) ON_CONTROL_REFLECT(CBN_SELENDOK, fn)
#define ON_CBN_SETFOCUS_REFLECT(fn) ON_CONTROL_REFLECT(CBN_SETFOCUS, fn)
// HBRUSH CtlColor(HDC, UINT kind): a null brush leaves the colour to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                   \
  {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, AFX_HANDLER {                                           \
     HBRUSH brush = AFX_SELF->CtlColor(reinterpret_cast<HDC>(wParam), UINT(lParam));               \
     *pResult = reinterpret_cast<LRESULT>(brush);                                                  \
     return brush != nullptr;                                                                      \
   }},
// HBRUSH OnCtlColor(HDC, CWnd* control, UINT kind).
#define ON_WM_CTLCOLOR()                                                                           \
  {WM_CTLCOLOR, 0, 0, 0, AFX_HANDLER {                                                             \
     auto* info = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);                                   \
     *pResult = reinterpret_cast<LRESULT>(                                                         \
         AFX_SELF->OnCtlColor(info->hDC, CWnd::FromHandle(info->hWnd), info->nCtlType));           \
     return TRUE;                                                                                  \
   }},

// For members returning void: the entry reports the message as handled and writes no result.
#define AFX_VOID_MSG(message, call) {UINT(message), 0, 0, 0, AFX_HANDLER { AFX_SELF->call; return TRUE; }},
// The short casts sign-extend each half, so a coordinate left of or above the window stays
// negative. Example: a low word of 0xFFF6 gives x = -10.
#define AFX_POINT_ARG CPoint(short(LOWORD(lParam)), short(HIWORD(lParam)))
#define ON_WM_PAINT() AFX_VOID_MSG(WM_PAINT, OnPaint())
#define ON_WM_DESTROY() AFX_VOID_MSG(WM_DESTROY, OnDestroy())
#define ON_WM_CLOSE() AFX_VOID_MSG(WM_CLOSE, OnClose())
#define ON_WM_MOUSEMOVE() AFX_VOID_MSG(WM_MOUSEMOVE, OnMouseMove(UINT(wParam), AFX_POINT_ARG))
#define ON_WM_LBUTTONDOWN() AFX_VOID_MSG(WM_LBUTTONDOWN, OnLButtonDown(UINT(wParam), AFX_POINT_ARG))
#define ON_WM_LBUTTONUP() AFX_VOID_MSG(WM_LBUTTONUP, OnLButtonUp(UINT(wParam), AFX_POINT_ARG))
#define ON_WM_MOUSEHOVER() AFX_VOID_MSG(WM_MOUSEHOVER, OnMouseHover(UINT(wParam), AFX_POINT_ARG))
#define ON_WM_MOUSELEAVE() AFX_VOID_MSG(WM_MOUSELEAVE, OnMouseLeave())
// The member gets the key code, the repeat count from the low word and the key flags from the high
// word.
#define ON_WM_KEYDOWN() \
  AFX_VOID_MSG(WM_KEYDOWN, OnKeyDown(UINT(wParam), UINT(LOWORD(lParam)), UINT(HIWORD(lParam))))
#define ON_WM_SETFOCUS() AFX_VOID_MSG(WM_SETFOCUS, OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
#define ON_WM_KILLFOCUS() AFX_VOID_MSG(WM_KILLFOCUS, OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
#define ON_WM_TIMER() AFX_VOID_MSG(WM_TIMER, OnTimer(UINT_PTR(wParam)))
#define ON_WM_SYSCOMMAND() AFX_VOID_MSG(WM_SYSCOMMAND, OnSysCommand(UINT(wParam), lParam))
#define ON_WM_SYSCOLORCHANGE() AFX_VOID_MSG(WM_SYSCOLORCHANGE, OnSysColorChange())
// Width and height are the client size, taken from the low and high words.
#define ON_WM_SIZE() AFX_VOID_MSG(WM_SIZE, OnSize(UINT(wParam), short(LOWORD(lParam)), short(HIWORD(lParam))))
#define ON_WM_SHOWWINDOW() AFX_VOID_MSG(WM_SHOWWINDOW, OnShowWindow(BOOL(wParam), UINT(lParam)))
// By the Windows convention, an OnCreate that returns -1 stops the window from being created.
#define ON_WM_CREATE()                                                                             \
  {WM_CREATE, 0, 0, 0, AFX_HANDLER {                                                               \
     *pResult = AFX_SELF->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));                     \
     return TRUE;                                                                                  \
   }},
// By the Windows convention, a result of TRUE stops further cursor processing.
#define ON_WM_SETCURSOR()                                                                          \
  {WM_SETCURSOR, 0, 0, 0, AFX_HANDLER {                                                            \
     *pResult = AFX_SELF->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),            \
                                      UINT(LOWORD(lParam)), UINT(HIWORD(lParam)));                 \
     return TRUE;                                                                                  \
   }},
// A nonzero result tells Windows that the background has been erased.
#define ON_WM_ERASEBKGND()                                                                         \
  {WM_ERASEBKGND, 0, 0, 0, AFX_HANDLER {                                                           \
     *pResult = AFX_SELF->OnEraseBkgnd(reinterpret_cast<HDC>(wParam));                             \
     return TRUE;                                                                                  \
   }},

// What ON_WM_CTLCOLOR handlers receive (the parent's side of a WM_CTLCOLOR* message).
struct AFX_CTLCOLOR {
  // The control that asks for colours.
  HWND hWnd;
  // The control's device context, for setting text and background colours.
  HDC hDC;
  // The CTLCOLOR_ kind of the control.
  UINT nCtlType;
};
