// Window area of the platform stand-in: window classes and windows, messages and per-thread
// queues, timers, focus, painting, dialogs from templates, the standard controls' messages and
// message boxes.
#pragma once

#include "platform/DeviceNotifications.h"
#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/Types.h"

// ATOM is a 16-bit number; RegisterClassExW and RegisterClassW return one for each class they
// register.
typedef WORD ATOM;
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
// uIdSubclass and dwRefData are the values given to SetWindowSubclass, so one procedure can serve
// several subclasses and tell them apart.
typedef LRESULT(CALLBACK* SUBCLASSPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR uIdSubclass,
                                        DWORD_PTR dwRefData);
DECLARE_PLATFORM_HANDLE(HACCEL);

// The atom is zero-extended into a pointer-sized value, so WC_DIALOG below is the pointer value
// 0x8002 and is not a string.
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// These pack two 16-bit halves with the first argument low. For example, MAKEWPARAM(IDOK,
// BN_CLICKED) is 1, because BN_CLICKED is 0.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The cast through short sign-extends, so a low word of 0xFFFF gives -1 where LOWORD would give
// 65535. Use these for coordinates left of or above the origin.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// ---- Styles ----
#define WS_OVERLAPPED 0x00000000L
// WS_POPUP and WS_CHILD are separate bits; with neither set the style is WS_OVERLAPPED, which is
// 0.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// WS_CAPTION is WS_BORDER | WS_DLGFRAME, so test it with (style & WS_CAPTION) == WS_CAPTION, since
// either bit alone also gives a nonzero result.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// These share values with WS_GROUP and WS_TABSTOP, so a style value alone cannot tell which
// meaning was intended.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// WS_OVERLAPPEDWINDOW works out to 0x00C00000 | 0x80000 | 0x40000 | 0x20000 | 0x10000 =
// 0x00CF0000.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
// WS_POPUPWINDOW is 0x80000000 | 0x00800000 | 0x00080000 = 0x80880000.
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
// The zero-valued extended styles name the default. ORing them in changes nothing and testing them
// with & is always false.
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
// WS_EX_OVERLAPPEDWINDOW comes to 0x300 and WS_EX_PALETTEWINDOW to 0x188.
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#define WS_EX_LAYOUTRTL 0x00400000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x400L
#define DS_CENTER 0x800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
// DS_SHELLFONT is 0x48, both bits together.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)
// The button kind is a number in the low four bits, not a set of flags, so compare (style &
// BS_TYPEMASK) with a kind. For example, BS_AUTOCHECKBOX (3) & BS_DEFPUSHBUTTON (1) is nonzero
// even though a check box is no default button.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
#define BS_SPLITBUTTON 0x0000000CL
#define BS_DEFSPLITBUTTON 0x0000000DL
#define BS_COMMANDLINK 0x0000000EL
#define BS_DEFCOMMANDLINK 0x0000000FL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// BS_CENTER is BS_LEFT | BS_RIGHT and BS_VCENTER is BS_TOP | BS_BOTTOM, so mask with 0x300 or
// 0xC00 and compare the whole value.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L
// Alignment sits in the low two bits: 0 means left, 1 center and 2 right.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
// The static kind is a number under SS_TYPEMASK (low five bits), compared after masking like the
// button kinds.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_USERITEM 0x0000000AL
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ENHMETAFILE 0x0000000FL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_TYPEMASK 0x0000001FL
#define SS_REALSIZECONTROL 0x00000040L
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_RIGHTJUST 0x00000400L
#define SS_REALSIZEIMAGE 0x00000800L
#define SS_SUNKEN 0x00001000L
#define SS_EDITCONTROL 0x00002000L
#define SS_ENDELLIPSIS 0x00004000L
#define SS_PATHELLIPSIS 0x00008000L
// SS_WORDELLIPSIS equals SS_ENDELLIPSIS | SS_PATHELLIPSIS, so compare (style & SS_ELLIPSISMASK)
// rather than testing one bit.
#define SS_WORDELLIPSIS 0x0000C000L
#define SS_ELLIPSISMASK 0x0000C000L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
#define LBS_COMBOBOX 0x8000L
// LBS_STANDARD is 0x1 | 0x2 | 0x00200000 | 0x00800000 = 0x00A00003.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)
// The low two bits hold the combo kind. CBS_DROPDOWNLIST (3) equals CBS_SIMPLE | CBS_DROPDOWN, so
// compare (style & 3) with the kind.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L
// The alignment values are reused: 0x0002 means top, left or top-left and 0x0004 bottom, right or
// bottom-right, depending on SBS_VERT and SBS_SIZEBOX.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEBOXTOPLEFTALIGN 0x0002L
#define SBS_SIZEBOXBOTTOMRIGHTALIGN 0x0004L
#define SBS_SIZEBOX 0x0008L
#define SBS_SIZEGRIP 0x0010L
// These ids are both the command ids of standard buttons and the results that dialogs and
// MessageBoxW return.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
// IDC_STATIC becomes 0xFFFF when stored in the WORD id of a DLGITEMTEMPLATE.
#define IDC_STATIC (-1)
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000
// CW_USEDEFAULT is the smallest int, 0x80000000, which no ordinary coordinate takes.
#define CW_USEDEFAULT ((int)0x80000000)
// These are small integers cast to HWND and mean something only in the parameters that accept
// them. HWND_DESKTOP and HWND_TOP are both null.
#define HWND_DESKTOP ((HWND)0)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_BROADCAST ((HWND)0xffff)

// ---- Records ----

typedef struct tagMSG {
  // time is the value GetMessageTime reports, and pt is the screen position that GetMessagePos
  // reports packed into one DWORD.
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  // cbWndExtra sizes the per-window bytes that GetWindowLongPtrW and SetWindowLongPtrW reach by
  // nonnegative byte offset; a dialog class needs at least DLGWINDOWEXTRA.
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *LPWNDCLASSEXW;

// WNDCLASSW is WNDCLASSEXW without cbSize and hIconSm.
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;

// The size and position fields run cy, cx, y, x, the reverse of CreateWindowExW's X, Y, nWidth,
// nHeight. lpCreateParams carries that call's lpParam.
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// flags holds SWP_ bits; hwndInsertAfter may be one of the HWND_ values above.
typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  // rgbReserved pads the record and carries no data for callers.
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// CreateWindowExW sends WM_GETMINMAXINFO first, so these limits are asked for before WM_NCCREATE.
typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

// NMHDR is the header that WM_NOTIFY's lParam points to. hwndFrom and idFrom identify the control
// and code identifies the notification.
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

// CtlType takes an ODT_ value, itemAction ODA_ bits and itemState ODS_ bits, all defined near the
// standard controls.
typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

// iContextType takes HELPINFO_WINDOW; iCtrlId and hItemHandle identify the control.
typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;

// showCmd takes one of the SW_ commands, and the positions are in screen coordinates.
typedef struct tagWINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT;

// SystemParametersInfoW fills this record for SPI_GETNONCLIENTMETRICS. LOGFONTW comes from the
// drawing header.
typedef struct tagNONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
} NONCLIENTMETRICSW;

// ---- Messages ----

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_WININICHANGE 0x001A
// WM_SETTINGCHANGE is the same message as WM_WININICHANGE.
#define WM_SETTINGCHANGE WM_WININICHANGE
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_HELP 0x0053
#define WM_NOTIFYFORMAT 0x0055
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
// Keyboard messages lie in 0x0100 to 0x0106 and mouse messages from 0x0200, so a range test can
// pick out either family.
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CHANGEUISTATE 0x0127
#define WM_UPDATEUISTATE 0x0128
#define WM_QUERYUISTATE 0x0129
// The colour queries are contiguous from 0x0132 to 0x0138, one for each control kind.
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSEWHEEL 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311
#define WM_PRINTCLIENT 0x0318
#define WM_THEMECHANGED 0x031A
#define WM_DEVICECHANGE 0x0219
// Class-private messages start at WM_USER. Dialogs already use WM_USER + 0 to + 2 for DM_GETDEFID,
// DM_SETDEFID and DM_REPOSITION, so a dialog's own messages start higher. Messages private to the
// whole program start at WM_APP.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE, WM_SIZE, WM_SYSCOMMAND, WM_NCHITTEST values.
#define WA_INACTIVE 0
// WA_ values come in the low word of WM_ACTIVATE's wParam and SIZE_ values in WM_SIZE's wParam. HT
// values are WM_NCHITTEST results and MK_ bits describe the buttons and keys held during mouse
// messages.
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SC_CLOSE 0xF060
#define SC_CONTEXTHELP 0xF180
#define HTCLIENT 1
#define HTCAPTION 2
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define HELPINFO_WINDOW 0x0001

// Virtual keys.
#define VK_BACK 0x08
// Virtual-key codes appear as the wParam of the key messages and are what GetKeyState takes.
// VK_MENU is the Alt key, and VK_PRIOR and VK_NEXT are Page Up and Page Down.
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F4 0x73
// The mouse buttons have key codes too, so GetAsyncKeyState can ask about them.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02

// PeekMessage, ShowWindow, SetWindowPos, GetWindow, RedrawWindow, window data indexes.
#define PM_NOREMOVE 0x0000
// PM_NOREMOVE is 0 and PM_REMOVE takes the message out of the queue. PM_NOYIELD can be ORed with
// either.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
// SW_ values are commands, not bits. Some names share a value, such as SW_NORMAL with
// SW_SHOWNORMAL and SW_MAXIMIZE with SW_SHOWMAXIMIZED.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
// SWP_NOSIZE makes SetWindowPos ignore cx and cy, SWP_NOMOVE X and Y, and SWP_NOZORDER
// hWndInsertAfter.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
// GW_ commands select the window GetWindow returns; GA_ values do the same for GetAncestor.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
// The named indexes are negative, so they never collide with nonnegative byte offsets into the
// window's extra bytes. Each 32-bit name equals its pointer-sized twin.
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
// Class indexes form their own set for GetClassLongPtrW, so GCLP_HCURSOR equals GWL_ID numerically
// without conflict.
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HICONSM (-34)
// Byte offsets into a dialog's extra bytes, each after the previous field's size: 0, 8 and 16 on a
// 64-bit host, or 0, 4 and 8 on a 32-bit one. DLGWINDOWEXTRA's 30 bytes hold all three.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC ((LONG_PTR)sizeof(LRESULT))
#define DWLP_USER ((LONG_PTR)(DWLP_DLGPROC + sizeof(DLGPROC)))
#define DLGWINDOWEXTRA 30
// ICON_SMALL and ICON_BIG go in the wParam of WM_SETICON and WM_GETICON.
#define ICON_SMALL 0
#define ICON_BIG 1

// System metrics and parameters.
#define SM_CXSCREEN 0
// Indexes for GetSystemMetrics. They are not contiguous, and SM_REMOTESESSION is far from the
// rest.
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CMONITORS 80
#define SM_REMOTESESSION 0x1000
// SPI_GETWORKAREA fills a RECT, SPI_GETNONCLIENTMETRICS a NONCLIENTMETRICSW and
// SPI_GETICONTITLELOGFONT a LOGFONTW through pvParam.
#define SPI_GETWORKAREA 0x0030
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETICONTITLELOGFONT 0x001F

// ---- Classes and windows ----

// Registers a class for the calling process; names compare without regard to case. Returns the
// class atom; 0 with ERROR_CLASS_ALREADY_EXISTS or ERROR_INVALID_PARAMETER.
PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx);
// Same as RegisterClassExW for the fields the shorter record has.
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
// ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
PLATFORM_API BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
PLATFORM_API int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
PLATFORM_API ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex);
PLATFORM_API ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

// Creates a window of a registered or standard class: WM_GETMINMAXINFO, WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE (lpParam in the CREATESTRUCTW), then WM_SHOWWINDOW when visible. A
// child takes hMenu as its id and the layout of its parent. Null with ERROR_CANNOT_FIND_WND_CLASS,
// ERROR_INVALID_WINDOW_HANDLE (parent) or ERROR_CAN_NOT_COMPLETE (WM_NCCREATE or WM_CREATE refused).
PLATFORM_API HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                  int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam);
// CreateWindowW is CreateWindowExW with no extended style.
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, l)
// Destroys owned windows, then sends WM_DESTROY (parent before children) and WM_NCDESTROY
// (children before parent); the handles are invalid afterwards.
PLATFORM_API BOOL DestroyWindow(HWND hWnd);
PLATFORM_API BOOL IsWindow(HWND hWnd);
PLATFORM_API BOOL IsWindowVisible(HWND hWnd);
PLATFORM_API BOOL IsWindowEnabled(HWND hWnd);
PLATFORM_API BOOL IsChild(HWND hWndParent, HWND hWnd);
PLATFORM_API BOOL IsIconic(HWND hWnd);
PLATFORM_API BOOL IsZoomed(HWND hWnd);
// Returns the thread id of the window's creator and stores its process id through lpdwProcessId.
PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
PLATFORM_API HWND GetParent(HWND hWnd);
PLATFORM_API HWND SetParent(HWND hWndChild, HWND hWndNewParent);
PLATFORM_API HWND GetAncestor(HWND hwnd, UINT gaFlags);
PLATFORM_API HWND GetWindow(HWND hWnd, UINT uCmd);
PLATFORM_API HWND GetTopWindow(HWND hWnd);
PLATFORM_API HWND GetDesktopWindow(void);
PLATFORM_API HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
PLATFORM_API HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow);
PLATFORM_API BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
PLATFORM_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
PLATFORM_API BOOL EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam);

// Returns whether the window was visible before.
PLATFORM_API BOOL ShowWindow(HWND hWnd, int nCmdShow);
// Returns whether the window was disabled before; sends WM_ENABLE when the state changes.
PLATFORM_API BOOL EnableWindow(HWND hWnd, BOOL bEnable);
// The SWP_ bits in uFlags decide which of the position, size and z-order arguments are used.
PLATFORM_API BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
// MoveWindow takes a width and height, not a right and bottom edge.
PLATFORM_API BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
PLATFORM_API BOOL BringWindowToTop(HWND hWnd);
PLATFORM_API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
PLATFORM_API BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
PLATFORM_API BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
PLATFORM_API BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
// Client coordinates of right-to-left windows run from the right edge leftwards.
PLATFORM_API BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
PLATFORM_API BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
PLATFORM_API int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
// CWP_ bits combine for ChildWindowFromPointEx; CWP_ALL (0) skips nothing.
#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004
PLATFORM_API HWND ChildWindowFromPoint(HWND hWndParent, POINT Point);
PLATFORM_API HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags);
// Point is in screen coordinates.
PLATFORM_API HWND WindowFromPoint(POINT Point);

PLATFORM_API BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
PLATFORM_API int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
PLATFORM_API int GetWindowTextLengthW(HWND hWnd);
// Window data: the GWL_*/GWLP_* indexes, or a byte offset into the window's extra bytes
// (ERROR_INVALID_INDEX outside them). Setting GWL_STYLE sends WM_STYLECHANGING/WM_STYLECHANGED.
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
// The 32-bit forms return LONG, which cannot hold a pointer on a 64-bit host, so indexes such as
// GWLP_WNDPROC and GWLP_USERDATA need the LongPtr forms.
PLATFORM_API LONG GetWindowLongW(HWND hWnd, int nIndex);
PLATFORM_API LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
// Each property is a handle stored on the window under a string key.
PLATFORM_API BOOL SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
PLATFORM_API HANDLE GetPropW(HWND hWnd, LPCWSTR lpString);
PLATFORM_API HANDLE RemovePropW(HWND hWnd, LPCWSTR lpString);

PLATFORM_API LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A procedure replaced through SetWindowLongPtrW with GWLP_WNDPROC is called through this, with
// the old value that call returned.
PLATFORM_API LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Subclasses run newest first; DefSubclassProc passes the message to the next one (finally the
// window procedure).
PLATFORM_API BOOL SetWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass, DWORD_PTR dwRefData);
// A subclass is identified by its procedure and id together, so the same procedure can be
// installed more than once under different ids.
PLATFORM_API BOOL GetWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass, DWORD_PTR* pdwRefData);
PLATFORM_API BOOL RemoveWindowSubclass(HWND hWnd, SUBCLASSPROC pfnSubclass, UINT_PTR uIdSubclass);
PLATFORM_API LRESULT DefSubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// ---- Messages ----

// Calls the window procedure; for a window of another thread, queues the message there and waits
// (handling messages sent to the calling thread meanwhile) until that thread has handled it in
// GetMessageW/PeekMessageW or its own SendMessageW.
PLATFORM_API LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
// The handler's result comes back through lpdwResult; the return value reports whether the call
// completed within uTimeout.
PLATFORM_API LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                         PDWORD_PTR lpdwResult);
// These return only success or failure, not the handler's result.
PLATFORM_API BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// ERROR_INVALID_THREAD_ID when the thread has no message queue (no window or message call yet).
PLATFORM_API BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// nExitCode travels in the WM_QUIT message. Because GetMessageW returns 0 for WM_QUIT, a loop of
// the form while (GetMessageW(...)) ends on it.
PLATFORM_API void PostQuitMessage(int nExitCode);
// Order: sent messages (handled inside), posted messages, WM_QUIT, WM_PAINT, WM_TIMER. Returns 0
// for WM_QUIT.
PLATFORM_API BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// wRemoveMsg takes the PM_ values; the order in which messages are picked follows the one given
// for GetMessageW.
PLATFORM_API BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
PLATFORM_API BOOL WaitMessage(void);
PLATFORM_API BOOL TranslateMessage(const MSG* lpMsg);
// In a loop that also serves a modeless dialog, IsDialogMessageW sees each message before
// TranslateMessage and DispatchMessageW.
PLATFORM_API LRESULT DispatchMessageW(const MSG* lpMsg);
PLATFORM_API DWORD GetQueueStatus(UINT flags);
PLATFORM_API BOOL InSendMessage(void);
PLATFORM_API DWORD GetMessageTime(void);
PLATFORM_API UINT RegisterWindowMessageW(LPCWSTR lpString);
PLATFORM_API int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);

// Timers run on the window area's clock (real time, or the test clock of platform/testing).
PLATFORM_API UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
// A timer is identified by its window and id together.
PLATFORM_API BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// ---- Focus, activation, capture, input state ----

PLATFORM_API HWND SetFocus(HWND hWnd);
PLATFORM_API HWND GetFocus(void);
PLATFORM_API HWND SetActiveWindow(HWND hWnd);
PLATFORM_API HWND GetActiveWindow(void);
PLATFORM_API BOOL SetForegroundWindow(HWND hWnd);
PLATFORM_API HWND GetForegroundWindow(void);
PLATFORM_API HWND SetCapture(HWND hWnd);
PLATFORM_API BOOL ReleaseCapture(void);
PLATFORM_API HWND GetCapture(void);
// The state is a SHORT: a negative value, meaning the high bit is set, marks the key as down.
PLATFORM_API SHORT GetKeyState(int nVirtKey);
PLATFORM_API SHORT GetAsyncKeyState(int vKey);
PLATFORM_API BOOL GetCursorPos(LPPOINT lpPoint);
PLATFORM_API BOOL SetCursorPos(int X, int Y);
PLATFORM_API HCURSOR SetCursor(HCURSOR hCursor);
PLATFORM_API HCURSOR GetCursor(void);
PLATFORM_API int ShowCursor(BOOL bShow);
PLATFORM_API BOOL MessageBeep(UINT uType);

// dwFlags takes TME_ bits; dwHoverTime may be HOVER_DEFAULT.
typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF
PLATFORM_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
// The cursor position (screen coordinates, x in the low word) of the last message taken from the
// thread's queue.
PLATFORM_API DWORD GetMessagePos(void);

// ---- Hooks (the computer-based-training hook's window creation only) ----

typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
// WH_CBT is the only hook kind named here. With HCBT_CREATEWND, lParam points to a CBT_CREATEWNDW
// whose lpcs is the window's CREATESTRUCTW.
#define WH_CBT 5
#define HCBT_CREATEWND 3
typedef struct tagCBT_CREATEWNDW {
  CREATESTRUCTW* lpcs;
  HWND hwndInsertAfter;
} CBT_CREATEWNDW, *LPCBT_CREATEWNDW;
PLATFORM_API HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hhk);
// A hook procedure hands the event on with CallNextHookEx, passing its own HHOOK.
PLATFORM_API LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

// ---- Painting ----

PLATFORM_API BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
PLATFORM_API BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
PLATFORM_API BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
PLATFORM_API BOOL UpdateWindow(HWND hWnd);
PLATFORM_API BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
PLATFORM_API BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
// Sends WM_ERASEBKGND when the update region asks for it and returns a context clipped to the
// update region, which is then empty.
PLATFORM_API HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
PLATFORM_API BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// A context from GetDC or GetWindowDC is given back with ReleaseDC for the same window.
PLATFORM_API HDC GetDC(HWND hWnd);
PLATFORM_API HDC GetWindowDC(HWND hWnd);
PLATFORM_API int ReleaseDC(HWND hWnd, HDC hDC);
PLATFORM_API HWND WindowFromDC(HDC hDC);

// These share numbers with SW_SHOWNORMAL and the other show commands but belong only to
// ScrollWindowEx's flags.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
// Moves the pixels of the client area (or of `prcScroll`, clipped to `prcClip`) by (dx, dy); the
// area they leave is reported in `prcUpdate` and invalidated with SW_INVALIDATE (erased with
// SW_ERASE); SW_SCROLLCHILDREN moves the children too. SIMPLEREGION, NULLREGION or ERROR.
PLATFORM_API int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                                LPRECT prcUpdate, UINT flags);

// DCB_SET is 3, reset and accumulate together.
#define DCB_RESET 0x0001
#define DCB_ACCUMULATE 0x0002
#define DCB_SET (DCB_RESET | DCB_ACCUMULATE)
#define DCB_ENABLE 0x0004
#define DCB_DISABLE 0x0008
// Keeps a context's bounds state (enabled or disabled; the rectangle given). Drawing does not
// accumulate bounds: GetBoundsRect answers the last rectangle set, DCB_RESET when none.
PLATFORM_API UINT SetBoundsRect(HDC hdc, const RECT* lprect, UINT flags);
PLATFORM_API UINT GetBoundsRect(HDC hdc, LPRECT lprect, UINT flags);

PLATFORM_API int GetSystemMetrics(int nIndex);
PLATFORM_API BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);

// ---- Dialogs ----

#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  // cdit counts the item templates that follow the dialog header.
  WORD cdit;
  // Positions and sizes are in dialog units; MapDialogRect turns them into pixels.
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  // The id is a WORD, so IDC_STATIC's -1 is stored as 0xFFFF.
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// A marker value that DM_GETDEFID returns in its high word alongside the id; the value itself
// means nothing else.
#define DC_HASDEFID 0x534B
// WM_GETDLGCODE answers are made of these bits. DLGC_WANTALLKEYS and DLGC_WANTMESSAGE have the
// same value.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
// The dialog class is named by atom 0x8002, not by a string.
#define WC_DIALOG MAKEINTATOM(0x8002)

// A modal dialog box: the owner is disabled while it runs; returns the EndDialog result, or -1
// (ERROR_RESOURCE_NAME_NOT_FOUND and the like) when the template is missing or bad.
PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                     LPARAM dwInitParam);
PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                             DLGPROC lpDialogFunc, LPARAM dwInitParam);
// DialogBoxW passes 0 as the initial parameter.
#define DialogBoxW(i, t, p, f) DialogBoxParamW(i, t, p, f, 0)
// A modeless dialog: the caller's message loop passes its messages through IsDialogMessageW.
PLATFORM_API HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                     LPARAM dwInitParam);
PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                             DLGPROC lpDialogFunc, LPARAM dwInitParameter);
#define CreateDialogW(i, t, p, f) CreateDialogParamW(i, t, p, f, 0)
// nResult becomes the return value of DialogBoxParamW or DialogBoxIndirectParamW.
PLATFORM_API BOOL EndDialog(HWND hDlg, INT_PTR nResult);
PLATFORM_API LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Tab and Shift+Tab move among WS_TABSTOP controls, arrows within a group, Enter presses the
// default button, Escape IDCANCEL, Alt+letter (or the letter, when the focus control does not
// take characters) the control with that mnemonic.
PLATFORM_API BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
// Dialog units to pixels with the dialog's font (average character width and height).
PLATFORM_API BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
PLATFORM_API LONG GetDialogBaseUnits(void);
PLATFORM_API HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
PLATFORM_API int GetDlgCtrlID(HWND hWnd);
PLATFORM_API LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
PLATFORM_API UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
PLATFORM_API BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// lpTranslated receives whether the text parsed as a number; bSigned allows a leading minus.
PLATFORM_API UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
PLATFORM_API BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
PLATFORM_API UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
// The button nIDCheckButton is checked and every other id from nIDFirstButton to nIDLastButton is
// cleared.
PLATFORM_API BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
PLATFORM_API HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
PLATFORM_API HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// ---- Standard controls ----

#define BST_UNCHECKED 0x0000
// BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE are check states; BST_PUSHED and BST_FOCUS are
// separate state bits.
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
// Notification codes go in the high word of WM_COMMAND's wParam. BN_CLICKED is 0, so a click's
// wParam equals the button's id alone.
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
// STN_CLICKED is also 0, the same as BN_CLICKED.
#define STN_CLICKED 0
#define STN_DBLCLK 1

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_SETHANDLE 0x00BC
#define EM_GETHANDLE 0x00BD
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
// EM_SETLIMITTEXT is the same message as EM_LIMITTEXT.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
// Edit notifications arrive in WM_COMMAND's high word, like button ones.
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

// Results are LRESULT, so test for LB_ERR and LB_ERRSPACE as signed values.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_SELITEMRANGEEX 0x0183
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_GETHORIZONTALEXTENT 0x0193
#define LB_SETHORIZONTALEXTENT 0x0194
#define LB_ITEMFROMPOINT 0x01A9
// Placed in WM_COMMAND's 16-bit high word, LBN_ERRSPACE reads as 0xFFFE and CBN_ERRSPACE as
// 0xFFFF.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// SB_HORZ, SB_VERT and SB_CTL pick the bar for the scroll functions. The SB_ request codes come in
// the low word of WM_HSCROLL and WM_VSCROLL, with paired names sharing a value for each
// orientation.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
// fMask picks which SCROLLINFO fields are read or written. SIF_ALL is 0x1 | 0x2 | 0x4 | 0x10 =
// 0x17.
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
PLATFORM_API int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
PLATFORM_API BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
PLATFORM_API int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
PLATFORM_API int GetScrollPos(HWND hWnd, int nBar);
PLATFORM_API BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
PLATFORM_API BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
PLATFORM_API BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);

// ODT_ values fill CtlType, ODA_ bits itemAction and ODS_ bits itemState in the owner-draw
// records.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_COMBOBOXEDIT 0x1000

// ---- Message boxes ----

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
// Answers from the script set through platform/testing (or, without one, the default button as a
// person pressing Enter); every call is recorded with its owner, text, caption and type.
PLATFORM_API int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
// The narrow form takes char text.
PLATFORM_API int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
PLATFORM_API int MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, WORD wLanguageId);

// ---- Menus (kept as objects; popup menus answer from the script like message boxes) ----

PLATFORM_API BOOL DestroyMenu(HMENU hMenu);
PLATFORM_API HMENU GetSubMenu(HMENU hMenu, int nPos);
PLATFORM_API HMENU CreatePopupMenu(void);
// An empty menu bar for SetMenu.
PLATFORM_API HMENU CreateMenu(void);
// With MF_POPUP, uIDNewItem carries a submenu's HMENU instead of a command id.
PLATFORM_API BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
PLATFORM_API int GetMenuItemCount(HMENU hMenu);
PLATFORM_API UINT GetMenuItemID(HMENU hMenu, int nPos);
// uCheck combines MF_CHECKED or MF_UNCHECKED with MF_BYCOMMAND or MF_BYPOSITION, which picks how
// uIDCheckItem is read.
PLATFORM_API DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
// The item's state and type flags (MF_CHECKED, MF_GRAYED, MF_SEPARATOR ...; a popup's item count in
// the high byte with MF_POPUP); -1 when there is no such item.
PLATFORM_API UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
PLATFORM_API BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The text of an item (by command or, with MF_BYPOSITION, by position): the characters copied
// (at most cchMax - 1, terminated), or the text's length when lpString is null; 0 for no item.
PLATFORM_API int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
// Replaces an item's flags, command id (or submenu with MF_POPUP) and text.
PLATFORM_API BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// The menu bar of a top-level window (null for children and windows without one). A window with
// a bar has a client area SM_CYMENU lower; the bar itself is not drawn.
PLATFORM_API HMENU GetMenu(HWND hWnd);
PLATFORM_API BOOL SetMenu(HWND hWnd, HMENU hMenu);
// MF_BYCOMMAND, MF_STRING, MF_ENABLED and MF_UNCHECKED are 0, so testing them with & is always
// false. MF_GRAYED and MF_DISABLED are different bits.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_STRING 0x00000000L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define TPM_LEFTALIGN 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_NONOTIFY 0x0080L
// With TPM_RETURNCMD, the BOOL result carries the chosen command id, which is 0 when nothing was
// chosen.
#define TPM_RETURNCMD 0x0100L
// Records the menu shown and chooses the item the script names (none: nothing chosen, 0).
PLATFORM_API BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
PLATFORM_API BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, void* lptpm);
