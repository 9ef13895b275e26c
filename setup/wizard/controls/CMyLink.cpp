// CMyLink: skinned text links.
#include "CMyLink.h"

#include "AfxGdi.h"
#include "CInstallEnv.h"
#include "CSetupApp.h"
#include "SkinBitmaps.h"
#include "platform/Resources.h"

// The width limit uses the parent's width at creation: a share of 0.7 and a parent 400 pixels wide
// give 280. With no parent the rectangle stays empty, and the limit becomes 0.
bool CreateSkinTooltip(CToolTipCtrl& tip, CWnd* control, const char* text, double maxWidthShare) {
  if (!tip.Create(control, 0x80000081u & ~DWORD(WS_POPUP))) return false;
  tip.Activate(TRUE);
  tip.AddTool(control, text);
  if (maxWidthShare > 0) {
    RECT parent{0, 0, 0, 0};
    if (CWnd* p = control->GetParent()) p->GetWindowRect(&parent);
    tip.SetMaxTipWidth(int(maxWidthShare * (parent.right - parent.left)));
  }
  return true;
}

// Each hover or leave report ends the tracking, so callers reset their tracking flag on leave and
// ask again on the next move.
void TrackMouse(CWnd* wnd) {
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, wnd->m_hWnd, 1};
  ::TrackMouseEvent(&track);
}

namespace {
HCURSOR HandCursor() { return LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(131)); }
}  // namespace

// Index 0 is the hover colour, 1 the normal colour and 2 the disabled-look colour, as OnPaint
// picks them.
CMyLink::CMyLink() {
  m_crColors[0] = RGB(255, 0, 0);
  m_crColors[1] = RGB(0, 0, 255);
  m_crColors[2] = RGB(128, 128, 128);
}

CMyLink::~CMyLink() {
  if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
}

BEGIN_MESSAGE_MAP(CMyLink, CMyStatic)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CMyLink::PreSubclassWindow() {
  // Without SS_NOTIFY a static lets mouse clicks pass to its parent, and the link's handlers would
  // not get them.
  ModifyStyle(0, SS_NOTIFY);
  m_hCursor = HandCursor();
}

bool CMyLink::SetTooltip(const char* text) {
  if (!m_bToolTipCreated) {
    m_bToolTipCreated = CreateSkinTooltip(m_ToolTip, this, text, 0.7);
    return m_bToolTipCreated;
  }
  m_ToolTip.UpdateTipText(text, this);
  return true;
}

bool CMyLink::SetDescription(const char* text) {
  m_cstrDescription = text ? text : "";
  return true;
}

// m_bIcon is set even when the names are missing; the default bitmap names then stay. A missing
// clicked bitmap falls back to the off one, and the transparent colour is always replaced.
bool CMyLink::SetBitmaps(const char* off, const char* on, const char* clicked, COLORREF transparent) {
  m_bIcon = true;
  if (off && *off && on && *on) {
    m_cstrOffBitmap = off;
    m_cstrOnBitmap = on;
    m_cstrClickedBitmap = clicked && *clicked ? clicked : off;
  }
  m_crTransparent = transparent;
  return true;
}

// Size comes from the text and the off bitmap: text of 60x14 with a 16x16 bitmap gives 86x16, and
// a bitmap alone gives 16x16. A bitmap that fails to load turns the icon off for good.
bool CMyLink::AutoSize() {
  const CString& text = CurrentText();
  SIZE textSize = text.IsEmpty() ? SIZE{0, 0} : MeasureText(text.c_str(), nullptr);
  SIZE size = textSize;
  if (m_bIcon) {
    CBitmap off;
    if (!LoadSkinBitmap(off, m_cstrOffBitmap.c_str(), GetExtDll().m_hResource)) {
      m_bIcon = false;
    } else {
      BITMAP info{};
      off.GetBitmap(&info);
      if (text.IsEmpty()) size = SIZE{info.bmWidth, info.bmHeight};
      else size = SIZE{textSize.cx + info.bmWidth + 10, std::max<LONG>(textSize.cy, info.bmHeight)};
    }
  }
  SetWindowPos(HWND(nullptr), m_nX, m_nY, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // m_bAutoSized chooses OnPaint's text layout.
  m_bAutoSized = true;
  return true;
}

BOOL CMyLink::PreTranslateMessage(MSG* pMsg) {
  if (m_bToolTipCreated) m_ToolTip.RelayEvent(pMsg);
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_pObject) PostCommand();
  return CMyStatic::PreTranslateMessage(pMsg);
}

void CMyLink::PostCommand() {
  if (m_pObject) PostCommandInfo(m_pObject->m_pCommand.get(), WM_USER_COMMAND);
}

// Only links with a description of their own tell the owner; OnMouseLeave passes "" to clear the
// owner's text.
void CMyLink::Describe(const char* text) {
  if (!m_cstrDescription.IsEmpty() && m_pOwner && m_pOwner->m_hWnd)
    m_pOwner->SendMessage(WM_USER_SET_DESC, 0, reinterpret_cast<LPARAM>(text));
}

// With the disabled look no tracking starts, so the link gets no hover highlight, description or
// focus.
void CMyLink::OnMouseMove(UINT, CPoint) {
  if (!m_bDisabledLook && !m_bTracking) {
    TrackMouse(this);
    m_bTracking = true;
  }
  Default();
}

BOOL CMyLink::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (!m_bDisabledLook && m_hCursor) {
    ::SetCursor(m_hCursor);
    return TRUE;
  }
  return CMyStatic::OnSetCursor(wnd, hit, message);
}

// Taking focus on hover lets a following Enter key reach this link's PreTranslateMessage.
void CMyLink::OnMouseHover(UINT, CPoint) {
  m_bHover = m_bTracking = true;
  Describe(m_cstrDescription.c_str());
  Invalidate();
  SetFocus();
}

// A press is dropped on leaving, so the clicked bitmap is not shown when the mouse comes back with
// the button still down.
void CMyLink::OnMouseLeave() {
  m_bTracking = m_bHover = false;
  Describe("");
  m_bPressed = false;
  Invalidate();
}

void CMyLink::OnLButtonDown(UINT, CPoint) {
  m_bPressed = true;
  Invalidate();
}

// Any release over the link posts the command, whether or not a hover was reported.
void CMyLink::OnLButtonUp(UINT, CPoint) {
  m_bPressed = false;
  PostCommand();
  Invalidate();
}

// Focus gives the hover colour and bitmap, but no description.
void CMyLink::OnSetFocus(CWnd*) {
  m_bHover = true;
  Invalidate();
}

void CMyLink::OnKillFocus(CWnd*) {
  m_bHover = false;
  Invalidate();
}

void CMyLink::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  SIZE bitmapSize{0, 0};
  if (m_bIcon) {
    CBitmap off;
    if (!LoadSkinBitmap(off, m_cstrOffBitmap.c_str(), GetExtDll().m_hResource)) {
      m_bIcon = false;
    } else {
      BITMAP info{};
      off.GetBitmap(&info);
      bitmapSize = SIZE{info.bmWidth, info.bmHeight};
      // The clicked bitmap needs both hover and press, the on bitmap hover alone; the off bitmap
      // is loaded only for its size.
      const CString& state = m_bHover && m_bPressed ? m_cstrClickedBitmap : m_bHover ? m_cstrOnBitmap : m_cstrOffBitmap;
      // The bitmap is centred vertically: a client 24 pixels high and a 16-pixel bitmap give a top
      // of 4.
      int top = client.top + (client.bottom - client.top - bitmapSize.cy) / 2;
      RECT at{client.left, top, client.left + bitmapSize.cx, top + bitmapSize.cy};
      DrawTransparentBitmap(state.c_str(), dc, at, m_crTransparent, GetExtDll().m_hResource);
    }
  }
  const CString& text = CurrentText();
  if (text.IsEmpty()) return;
  SetTextColor(dc, m_bDisabledLook ? m_crColors[2] : m_bHover ? m_crColors[0] : m_crColors[1]);
  // A fresh font is made on every paint and deleted at its end.
  HFONT font = CreateMeasureFont();
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  std::u16string wide = AfxWide(text.c_str());
  RECT r = client;
  // Auto-sized with an icon, the text sits 10 pixels right of the bitmap and is centred. Not
  // auto-sized, it is measured within the room right of the bitmap and, with an icon, moved there
  // and centred. Auto-sized without an icon, it fills the client area.
  if (m_bAutoSized && m_bIcon) {
    SIZE size = MeasureText(text.c_str(), nullptr);
    r.left = client.left + bitmapSize.cx + 10;
    r.right = r.left + size.cx;
    r.top = client.top + (client.bottom - client.top - size.cy) / 2;
    r.bottom = r.top + size.cy;
  } else if (!m_bAutoSized) {
    RECT room = client;
    room.left += bitmapSize.cx + 10;
    SIZE size = MeasureText(text.c_str(), &room);
    if (m_bIcon) {
      r.left = room.left;
      r.top = client.top + (client.bottom - client.top - size.cy) / 2;
      r.bottom = r.top + size.cy;
    }
  }
  DrawTextW(dc, wide.c_str(), -1, &r, DT_WORDBREAK);
  SelectObject(dc, old);
  DeleteObject(font);
}
