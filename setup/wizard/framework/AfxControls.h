// The wizard's wrappers of the standard and common controls (static, button, edit, combo box, list
// box, list view, progress bar, tool tip, animation) and of image lists: each creates its class's
// window and sends that control's messages.
#pragma once

#include "CWnd.h"
#include "platform/CommonControls.h"

// A static text or icon control.
class CStatic : public CWnd {
 public:
  // Unlike the other controls' Create, a static's id may be left out.
  BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  // STM_SETICON takes the new icon in wParam and returns the icon shown before.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
};

class CButton : public CWnd {
 public:
  BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // One of the BST_ states, read with BM_GETCHECK.
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
};

class CEdit : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The local memory handle that holds the edit's text; SetHandle hands it a new one.
  HLOCAL GetHandle() const { return reinterpret_cast<HLOCAL>(SendMessage(EM_GETHANDLE)); }
  void SetHandle(HLOCAL text) { SendMessage(EM_SETHANDLE, reinterpret_cast<WPARAM>(text)); }
};

class CComboBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(const char* text);
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  // CB_ERR (-1) when nothing is selected; SetCurSel(-1) clears the selection.
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
  CString GetLBText(int index) const;
  BOOL GetDroppedState() const { return BOOL(SendMessage(CB_GETDROPPEDSTATE)); }
  int GetDroppedWidth() const { return int(SendMessage(CB_GETDROPPEDWIDTH)); }
  int SetDroppedWidth(int width) { return int(SendMessage(CB_SETDROPPEDWIDTH, WPARAM(width))); }
  // Switches between the default and extended keyboard handling of the drop-down list.
  int SetExtendedUI(BOOL extended = TRUE) { return int(SendMessage(CB_SETEXTENDEDUI, WPARAM(extended))); }
  BOOL GetExtendedUI() const { return BOOL(SendMessage(CB_GETEXTENDEDUI)); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, WPARAM(show)); }
};

class CListBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(const char* text);
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  CString GetText(int index) const;
  // The width in pixels that the list can scroll across. It only scrolls with a horizontal
  // scroll-bar style.
  void SetHorizontalExtent(int extent) { SendMessage(LB_SETHORIZONTALEXTENT, WPARAM(extent)); }
  int GetHorizontalExtent() const { return int(SendMessage(LB_GETHORIZONTALEXTENT)); }
};

// The list-view wrapper; its text methods convert between narrow and wide strings.
class CListCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int InsertColumn(int column, const char* heading, int format = 0, int width = -1);
  int InsertItem(int item, const char* text, int image = -1);
  BOOL SetItemText(int item, int subItem, const char* text);
  CString GetItemText(int item, int subItem) const;
  BOOL SetItemImage(int item, int image);
  int GetItemCount() const { return int(SendMessage(LVM_GETITEMCOUNT)); }
  BOOL DeleteAllItems() { return BOOL(SendMessage(LVM_DELETEALLITEMS)); }
  BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
  int GetTopIndex() const { return int(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return int(SendMessage(LVM_GETCOUNTPERPAGE)); }
  // Only the state bits named in `mask` are returned.
  UINT GetItemState(int item, UINT mask) const { return UINT(SendMessage(LVM_GETITEMSTATE, WPARAM(item), LPARAM(mask))); }
  BOOL SetItemState(int item, UINT state, UINT mask);
  BOOL Update(int item) { return BOOL(SendMessage(LVM_UPDATE, WPARAM(item))); }
  // `kind` selects the LVSIL_ slot, and the list held before in that slot is returned.
  HIMAGELIST SetImageList(HIMAGELIST list, int kind) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, WPARAM(kind), reinterpret_cast<LPARAM>(list)));
  }
  int SubItemHitTest(LVHITTESTINFO* info) const { return int(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // A mask of 0 in wParam makes every extended style follow `style`, clearing the ones it does not
  // name. The previous styles are returned.
  DWORD SetExtendedStyle(DWORD style) { return DWORD(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(style))); }
  BOOL EnsureVisible(int item) { return BOOL(SendMessage(LVM_ENSUREVISIBLE, WPARAM(item))); }
};

class CProgressCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The limits are 32-bit, so a range such as 0 to 100000 fits.
  void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, WPARAM(lower), LPARAM(upper)); }
  void GetRange(int& lower, int& upper) const;
  // Returns the previous position.
  int SetPos(int pos) { return int(SendMessage(PBM_SETPOS, WPARAM(pos))); }
  int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
};

class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, DWORD style = 0);
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, WPARAM(activate)); }
  // Adds `tool` (a window) with its text.
  BOOL AddTool(CWnd* tool, const char* text);
  void UpdateTipText(const char* text, CWnd* tool);
  // Setting a width makes long tips wrap; the previous width is returned.
  int SetMaxTipWidth(int width) { return int(SendMessage(TTM_SETMAXTIPWIDTH, 0, LPARAM(width))); }
  // Hands a mouse message on to the tooltip for tools that are not subclassed.
  void RelayEvent(MSG* pMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg)); }
  CString GetToolText(CWnd* tool) const;
};

class CAnimateCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL Open(const char* file);
  BOOL Play(UINT from, UINT to, UINT repeat);
};

// Owns one image-list handle and destroys it with the object. Copying is deleted so that two
// objects never destroy the same handle.
class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // Adds the images of a strip, `mask` being the transparent colour; the first index or -1.
  int Add(HBITMAP bitmap, COLORREF mask);
  BOOL Draw(HDC dc, int image, POINT at, UINT style) const;
  int GetImageCount() const;
  BOOL DeleteImageList();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  HIMAGELIST m_hImageList = nullptr;
};
