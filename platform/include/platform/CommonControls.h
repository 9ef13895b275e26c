// Common controls of the window area: trackbar, up-down, progress bar, list view, tree view,
// status bar, toolbar, tooltips, IP address, rich edit (display), animation (accepted), ComboBoxEx
// and image lists.
#pragma once

#include "platform/PropertySheets.h"
#include "platform/Windowing.h"

// ---- Styles ----
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
// CCS_BOTTOM is 0x3, which is CCS_TOP and CCS_NOMOVEY together. A test such as style & CCS_TOP is
// therefore also nonzero for a bottom bar, so the low two bits must be compared as one value.
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L
#define CCS_VERT 0x00000080L
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
// TBS_HORZ, TBS_BOTTOM and TBS_RIGHT are zero, so they mark the state with no bit set and can
// never be detected with a bit test. TBS_TOP and TBS_LEFT share the bit 0x0004, so the style alone
// cannot tell them apart.
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBS_REVERSED 0x0200
#define TBS_DOWNISLEFT 0x0400
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBS_MARQUEE 0x08
// LVS_ICON is zero, so style & LVS_ICON is always zero. The view is a two-bit value: compare
// (style & LVS_TYPEMASK) with LVS_ICON, LVS_REPORT, LVS_SMALLICON or LVS_LIST.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNTOP 0x0000
#define LVS_ALIGNLEFT 0x0800
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_RTLREADING 0x0040
#define TVS_NOTOOLTIPS 0x0080
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_INFOTIP 0x0800
#define TVS_FULLROWSELECT 0x1000
#define TVS_NOSCROLL 0x2000
#define TVS_NONEVENHEIGHT 0x4000
#define TVS_NOHSCROLL 0x8000
#define TCS_SCROLLOPPOSITE 0x0001
// TCS_BOTTOM and TCS_RIGHT have the same value, 0x0002, so a style holding that bit matches both
// names.
#define TCS_BOTTOM 0x0002
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
// TCS_TABS, TCS_SINGLELINE and TCS_RIGHTJUSTIFY are zero, so like the other zero styles here they
// can only be recognised by the absence of their partner bit.
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000
#define SBARS_SIZEGRIP 0x0100
#define SBARS_TOOLTIPS 0x0800
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTYLE_CUSTOMERASE 0x2000
#define TBSTYLE_REGISTERDROP 0x4000
#define TBSTYLE_TRANSPARENT 0x8000
#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_LONGDATEFORMAT 0x0004
// DTS_TIMEFORMAT is 0x9, which contains the DTS_UPDOWN bit 0x1. A time-format style therefore also
// tests true for DTS_UPDOWN.
#define DTS_TIMEFORMAT 0x0009
#define DTS_APPCANPARSE 0x0010
#define DTS_RIGHTALIGN 0x0020

// The u prefix makes each class name a char16_t string literal.
#define WC_LISTVIEWW u"SysListView32"
#define WC_TREEVIEWW u"SysTreeView32"
#define WC_COMBOBOXEXW u"ComboBoxEx32"
#define WC_IPADDRESSW u"SysIPAddress32"
#define TRACKBAR_CLASSW u"msctls_trackbar32"
#define UPDOWN_CLASSW u"msctls_updown32"
#define PROGRESS_CLASSW u"msctls_progress32"
#define ANIMATE_CLASSW u"SysAnimate32"
#define STATUSCLASSNAMEW u"msctls_statusbar32"
#define TOOLBARCLASSNAMEW u"ToolbarWindow32"
#define TOOLTIPS_CLASSW u"tooltips_class32"
#define RICHEDIT_CLASSW u"RichEdit20W"
#define MSFTEDIT_CLASS u"RICHEDIT50W"

typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_ANIMATE_CLASS 0x00000080
// 0xFF covers every flag from ICC_LISTVIEW_CLASSES (0x01) through ICC_ANIMATE_CLASS (0x80). It
// does not cover ICC_USEREX_CLASSES or any of the higher flags, which must be OR'd in separately.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000
// The common controls' classes exist from the start; these only check their argument.
PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
PLATFORM_API void InitCommonControls(void);

// ---- Notifications shared by the common controls ----
#define NM_FIRST (0U - 0U)
// The codes are counted down from zero in unsigned arithmetic. With a 32-bit unsigned int,
// NM_OUTOFMEMORY is 0xFFFFFFFF, NM_CLICK is 0xFFFFFFFE (read as -2 when signed) and NM_CUSTOMDRAW
// is 0xFFFFFFF4.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define CDDS_PREPAINT 0x00000001
#define CDDS_POSTPAINT 0x00000002
#define CDDS_ITEM 0x00010000
// CDDS_ITEMPREPAINT is 0x00010001, the item bit plus the prepaint bit. A stage value can be tested
// for either part on its own.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_SUBITEM 0x00020000
#define CDRF_DODEFAULT 0x00000000
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_NOTIFYPOSTPAINT 0x00000010
// CDRF_NOTIFYITEMDRAW and CDRF_NOTIFYSUBITEMDRAW are the same bit, 0x20, so an answer carrying it
// cannot ask for one without the other.
#define CDRF_NOTIFYITEMDRAW 0x00000020
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
// NMHDR is the first member, so a pointer to this structure can also be read as a pointer to its
// header. NMLVCUSTOMDRAW and NMTVCUSTOMDRAW in turn start with this structure, so the same pointer
// also serves for those.
typedef struct tagNMCUSTOMDRAWINFO {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
} NMCUSTOMDRAW, *LPNMCUSTOMDRAW;
// The list-view fields follow the shared NMCUSTOMDRAW, so code holding an LPNMCUSTOMDRAW for a
// list view can cast it to LPNMLVCUSTOMDRAW and reach clrText, clrTextBk and iSubItem.
typedef struct tagNMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
} NMLVCUSTOMDRAW, *LPNMLVCUSTOMDRAW;
typedef struct tagNMTVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iLevel;
} NMTVCUSTOMDRAW, *LPNMTVCUSTOMDRAW;

// ---- Image lists ----
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
// The colour flags hold their bit depth as a number: 0x04, 0x08, 0x10, 0x18 and 0x20 are 4, 8, 16,
// 24 and 32. ILC_MASK is a separate low bit that is OR'd onto one of them.
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_SELECTED 0x00000004
// A COLORREF made from red, green and blue has a zero top byte. CLR_NONE (all ones) and
// CLR_DEFAULT (top byte 0xFF) can therefore never equal a real colour.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u
PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST himl);
PLATFORM_API int ImageList_GetImageCount(HIMAGELIST himl);
PLATFORM_API int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
PLATFORM_API int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// i == -1 appends.
PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
// The macro passes -1 as the index, so the icon is appended and the call returns the new image's
// index.
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
PLATFORM_API BOOL ImageList_Remove(HIMAGELIST himl, int i);
PLATFORM_API BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);

// ---- Trackbar ----
#define TBM_GETPOS (WM_USER)
// Many control messages are offsets from WM_USER and repeat across classes. WM_USER + 1 is
// TBM_GETRANGEMIN here but also PBM_SETRANGE, TTM_ACTIVATE and TB_ENABLEBUTTON, so only the class
// of the receiving window gives a number its meaning.
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
// These are small codes from 0 to 8, not window messages, even though they share the TB_ prefix
// with the toolbar messages further down.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---- Up-down ----
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
// UDN_FIRST is 0U - 721U, which is 0xFFFFFD2F with a 32-bit unsigned int. UDN_DELTAPOS, one lower,
// is 0xFFFFFD2E.
#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)
// The header comes first, so the lParam of the notification can be read as an NMHDR before it is
// cast to LPNMUPDOWN. iPos and iDelta follow the header.
typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

// ---- Progress bar ----
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETMARQUEE (WM_USER + 10)

// ---- Status bar ----
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_SIMPLE (WM_USER + 9)

// ---- Tooltips ----
typedef struct tagTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
} TTTOOLINFOW, *LPTTTOOLINFOW;
#define TTF_IDISHWND 0x0001
#define TTF_SUBCLASS 0x0010
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_BALLOON 0x40

// ---- Animation (accepted, not shown) ----
#define ACM_OPENW (WM_USER + 103)
// ACM_PLAY is WM_USER + 101, the same number as UDM_SETRANGE and IPM_SETADDRESS. Which one is
// meant depends on the window it is sent to.
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_ISPLAYING (WM_USER + 104)

// ---- IP address ----
#define IPM_CLEARADDRESS (WM_USER + 100)
#define IPM_SETADDRESS (WM_USER + 101)
#define IPM_GETADDRESS (WM_USER + 102)
#define IPM_SETRANGE (WM_USER + 103)
#define IPM_SETFOCUS (WM_USER + 104)
#define IPM_ISBLANK (WM_USER + 105)
// 0U - 860U is 0xFFFFFCA4 with a 32-bit unsigned int.
#define IPN_FIELDCHANGED (0U - 860U)
// b1 becomes the top byte and b4 the low byte, so MAKEIPADDRESS(127, 0, 0, 1) is 0x7F000001. The
// parts are added rather than masked, so each must lie in 0 to 255; b4 = 256 would carry into b3's
// byte.
#define MAKEIPADDRESS(b1, b2, b3, b4) \
  ((LPARAM)(((DWORD)(b1) << 24) + ((DWORD)(b2) << 16) + ((DWORD)(b3) << 8) + ((DWORD)(b4))))

// ---- Rich edit (display only): plain text or RTF, whose text is shown without its formatting ----
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);
typedef struct _editstream {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;
#define EM_STREAMIN (WM_USER + 73)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
// SF_UNICODE is a separate bit OR'd onto SF_TEXT or SF_RTF. SFF_SELECTION uses the high bit
// 0x8000, clear of both.
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000

// ---- List view ----
typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
} LVCOLUMNW, *LPLVCOLUMNW;
typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
} LVITEMW, *LPLVITEMW;
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_STATEIMAGEMASK 0xF000
// The macro shifts the index into bits 12 to 15, so index 2 becomes 0x2000. Indexes from 0 to 15
// fit LVIS_STATEIMAGEMASK; 16 would give 0x10000, which lies outside the mask.
#define INDEXTOSTATEIMAGEMASK(i) ((i) << 12)
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
// LVHT_ONITEM is 0x0E, the icon, label and state-icon bits together. A test against it is true for
// a hit on any of the three.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_FULLROWSELECT 0x00000020
// The list-view messages use their own base. Its highest offset here, +116 (0x1074), stays below
// TV_FIRST (0x1100) and HDM_FIRST (0x1200), so list-view, tree-view and header message numbers
// never collide.
#define LVM_FIRST 0x1000
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
// Widths of LVM_SETCOLUMNWIDTH that size the column to its texts, or to its texts and its title.
#define LVSCW_AUTOSIZE -1
// Both special widths are negative, so they cannot be mistaken for a real width in pixels.
#define LVSCW_AUTOSIZE_USEHEADER -2
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
// LVN_ITEMCHANGED is 0U - 101U, which is 0xFFFFFF9B with a 32-bit unsigned int.
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_KEYDOWN (LVN_FIRST - 55)
// A nonzero c selects state image 2 (0x2000) and zero selects image 1 (0x1000). The stateMask
// limits the change to the state-image bits, and the zero-initialised LVITEMW leaves every other
// field at zero. The do-while(0) makes the macro act as a single statement after an if.
#define ListView_SetCheckState(h, i, c) \
  do { LVITEMW _lvi{}; _lvi.stateMask = LVIS_STATEIMAGEMASK; _lvi.state = INDEXTOSTATEIMAGEMASK((c) ? 2 : 1); \
       SendMessageW(h, LVM_SETITEMSTATE, (WPARAM)(i), (LPARAM)&_lvi); } while (0)
// The state is shifted right by 12 and reduced by one, so 0x2000 gives 1 and 0x1000 gives 0. The
// arithmetic is unsigned, so an item with no state image (0) gives 0xFFFFFFFF, not -1 as a signed
// int.
#define ListView_GetCheckState(h, i) \
  ((((UINT)(SendMessageW(h, LVM_GETITEMSTATE, (WPARAM)(i), LVIS_STATEIMAGEMASK))) >> 12) - 1)

// ---- Tree view ----
DECLARE_PLATFORM_HANDLE(HTREEITEM);
// The negative constants wrap when converted to ULONG_PTR. With a 64-bit ULONG_PTR, TVI_ROOT is
// 0xFFFFFFFFFFFF0000 and TVI_FIRST, TVI_LAST and TVI_SORT are the next three values, distinct from
// each other and from null.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)
typedef struct tagTVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
} TVITEMW, *LPTVITEMW;
// The TVI_ constants are HTREEITEM values, so they fit in hParent and hInsertAfter just as real
// item handles do.
typedef struct tagTVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
} TVINSERTSTRUCTW, *LPTVINSERTSTRUCTW;
typedef struct tagNMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
} NMTREEVIEWW, *LPNMTREEVIEWW;
typedef struct tagTVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
} TVHITTESTINFO, *LPTVHITTESTINFO;
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIS_SELECTED 0x0002
#define TVIS_EXPANDED 0x0020
#define TVIS_STATEIMAGEMASK 0xF000
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
// TVE_TOGGLE is TVE_COLLAPSE | TVE_EXPAND (0x3), so an action value should be compared whole, not
// tested bit by bit.
#define TVE_TOGGLE 0x0003
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_CARET 0x0009
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002
#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMSTATEICON 0x0040
// TVHT_ONITEM is 0x46, the icon, label and state-icon bits. It leaves out TVHT_ONITEMBUTTON
// (0x10), so a hit on the expand button does not match it.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2
#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)
// TVN_SELCHANGEDW is 0U - 451U, which is 0xFFFFFE3D with a 32-bit unsigned int.
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_DELETEITEMW (TVN_FIRST - 58)

// ---- More tooltip messages and notifications ----
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTM_POP (WM_USER + 28)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_GETTEXTW (WM_USER + 56)
// The text pointer is the all-ones address, which compares unequal to null and to the other
// pointer values handled here.
#define LPSTR_TEXTCALLBACKW ((LPWSTR)-1)
#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
// TTN_NEEDTEXTW is the same code as TTN_GETDISPINFOW (0U - 530U, which is 0xFFFFFDEE), so a switch
// can hold only one of the two names.
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
typedef struct tagNMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  // The array holds 80 characters including the terminator, so at most 79 characters of text fit.
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW;
typedef NMTTDISPINFOW TOOLTIPTEXTW;

// ---- Toolbar ----
typedef struct _TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  // iBitmap and idCommand take offsets 0 to 7, fsState and fsStyle take 8 and 9, and the six
  // reserved bytes fill 10 to 15, so dwData starts at 16. With an 8-byte DWORD_PTR, iString sits
  // at 24 and the structure is 32 bytes; with a 4-byte one it is 24 bytes.
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;
} TBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;
typedef struct tagTBADDBITMAP {
  HINSTANCE hInst;
  UINT_PTR nID;
} TBADDBITMAP, *LPTBADDBITMAP;
typedef struct {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPWSTR pszText;
  int cchText;
} TBBUTTONINFOW, *LPTBBUTTONINFOW;
// The all-ones handle is distinct from null and is the value CreateToolbarEx takes to choose the
// standard images.
#define HINST_COMMCTRL ((HINSTANCE)(LONG_PTR)-1)
#define IDB_STD_SMALL_COLOR 0
#define IDB_STD_LARGE_COLOR 1
// The STD_ values run from 0 to 14 without gaps.
#define STD_CUT 0
#define STD_COPY 1
#define STD_PASTE 2
#define STD_UNDO 3
#define STD_REDOW 4
#define STD_DELETE 5
#define STD_FILENEW 6
#define STD_FILEOPEN 7
#define STD_FILESAVE 8
#define STD_PRINTPRE 9
#define STD_PROPERTIES 10
#define STD_HELP 11
#define STD_FIND 12
#define STD_REPLACE 13
#define STD_PRINT 14
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
// TBSTYLE_CHECKGROUP is 0x6, the check and group bits together.
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define TBSTYLE_NOPREFIX 0x0020
// The BTNS_ names have the same values as their TBSTYLE_ counterparts, so the two spellings can be
// mixed freely. BTNS_SHOWTEXT (0x40) has no TBSTYLE_ twin here.
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_AUTOSIZE TBSTYLE_AUTOSIZE
#define BTNS_SHOWTEXT 0x0040
#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
// TBIF_BYINDEX is the top bit, clear of every field flag above, and is OR'd into dwMask alongside
// them.
#define TBIF_BYINDEX 0x80000000
// TB_ENABLEBUTTON is WM_USER + 1, like TBM_GETRANGEMIN and PBM_SETRANGE, so it only means
// enable-button when sent to a toolbar.
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_INSERTBUTTONW (WM_USER + 67)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_ADDSTRINGW (WM_USER + 77)
#define TBN_FIRST (0U - 700U)
// A toolbar with its buttons: the bitmap `wBMID` of `hBMInst` (or the standard images with
// HINST_COMMCTRL) added as `nBitmaps` images of dxBitmap x dyBitmap (16 x 15 when 0), then the
// buttons. Null when the toolbar cannot be made.
typedef struct _COLORMAP {
  // Each entry pairs a colour to look for (from) with its replacement (to). CreateMappedBitmap
  // takes an array of these together with its length, iNumMaps.
  COLORREF from;
  COLORREF to;
} COLORMAP, *LPCOLORMAP;
// A bitmap resource with its colours mapped (without a map: black, dark grey, light grey and
// white to the button text, shadow, face and highlight colours).
PLATFORM_API HBITMAP CreateMappedBitmap(HINSTANCE hInstance, INT_PTR idBitmap, UINT wFlags, LPCOLORMAP lpColorMap,
                                        int iNumMaps);
PLATFORM_API HWND CreateToolbarEx(HWND hwnd, DWORD ws, UINT wID, int nBitmaps, HINSTANCE hBMInst, UINT_PTR wBMID,
                                  LPCTBBUTTON lpButtons, int iNumButtons, int dxButton, int dyButton, int dxBitmap,
                                  int dyBitmap, UINT uStructSize);

// ---- ComboBoxEx ----
typedef struct tagCOMBOBOXEXITEMW {
  UINT mask;
  INT_PTR iItem;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int iOverlay;
  int iIndent;
  LPARAM lParam;
} COMBOBOXEXITEMW, *PCOMBOBOXEXITEMW;
typedef const COMBOBOXEXITEMW* PCCOMBOEXITEMW;
typedef struct {
  NMHDR hdr;
  COMBOBOXEXITEMW ceItem;
} NMCOMBOBOXEXW, *PNMCOMBOBOXEXW;
#define CBEIF_TEXT 0x00000001
#define CBEIF_IMAGE 0x00000002
#define CBEIF_SELECTEDIMAGE 0x00000004
#define CBEIF_OVERLAY 0x00000008
#define CBEIF_INDENT 0x00000010
#define CBEIF_LPARAM 0x00000020
#define CBEM_SETIMAGELIST (WM_USER + 2)
#define CBEM_GETIMAGELIST (WM_USER + 3)
// Deleting an item reuses the combo box message number CB_DELETESTRING rather than having a
// WM_USER-based number of its own.
#define CBEM_DELETEITEM CB_DELETESTRING
#define CBEM_GETCOMBOCONTROL (WM_USER + 6)
#define CBEM_GETEDITCONTROL (WM_USER + 7)
#define CBEM_INSERTITEMW (WM_USER + 11)
#define CBEM_SETITEMW (WM_USER + 12)
#define CBEM_GETITEMW (WM_USER + 13)
// The CBEN_ codes count down from 0U - 800U, so CBEN_INSERTITEM is 0U - 801U and CBEN_DELETEITEM
// is 0U - 802U.
#define CBEN_FIRST (0U - 800U)
#define CBEN_INSERTITEM (CBEN_FIRST - 1)
#define CBEN_DELETEITEM (CBEN_FIRST - 2)

// ---- Header ----
typedef struct _HD_ITEMW {
  UINT mask;
  int cxy;
  LPWSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
} HDITEMW, *LPHDITEMW;
typedef struct tagNMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMW* pitem;
} NMHEADERW, *LPNMHEADERW;
typedef struct _HD_HITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO;
#define WC_HEADERW u"SysHeader32"
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDI_WIDTH 0x0001
// HDI_HEIGHT and HDI_WIDTH are the same bit, 0x0001, so a mask cannot tell them apart.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// HDF_SORTUP (0x400) and HDF_SORTDOWN (0x200) are separate bits, so clearing one arrow means
// masking out both before setting the other.
#define HDF_SORTUP 0x0400
#define HDF_SORTDOWN 0x0200
#define HHT_NOWHERE 0x0001
#define HHT_ONHEADER 0x0002
#define HHT_ONDIVIDER 0x0004
#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMW (HDM_FIRST + 11)
#define HDM_SETITEMW (HDM_FIRST + 12)
#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDN_FIRST (0U - 300U)
// The wide and narrow click codes differ (0U - 322U and 0U - 302U), so a handler written for one
// does not match the other.
#define HDN_ITEMCLICKW (HDN_FIRST - 22)
#define HDN_ITEMCLICKA (HDN_FIRST - 2)
// LVM_GETHEADER is a list-view message at LVM_FIRST + 31, not part of the header range from
// HDM_FIRST, so it goes to the list view, not to the header.
#define LVM_GETHEADER (LVM_FIRST + 31)
