// CMyButton: skinned push buttons.
#include "CMyButton.h"

#include "AfxGdi.h"
#include "CMyLink.h"
#include "CMyStatic.h"
#include "CSetupApp.h"
#include "platform/Resources.h"

// The font made here is set on the window in OnCreate and deleted in the destructor.
CMyButton::CMyButton() : m_hFont(CreateNormalGuiFont()) {}

// The tool tip and the window are destroyed before the fonts are deleted, so the window no longer
// holds them.
CMyButton::~CMyButton() {
  if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_hFont) DeleteObject(m_hFont);
  if (m_hCustomFont) DeleteObject(m_hCustomFont);
}

BEGIN_MESSAGE_MAP(CMyButton, CButton)
  ON_WM_CREATE()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

void CMyButton::PreSubclassWindow() { m_hCursor = LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(131)); }

int CMyButton::OnCreate(LPCREATESTRUCTW cs) {
  int result = CButton::OnCreate(cs);
  CWnd::SetFont(m_hFont, TRUE);
  return result;
}

// x and y are kept for AutoSize, which places the button there.
void CMyButton::SetInfo(CWnd* owner, const char* text, CObjectInfo* object, int x, int y) {
  m_pOwner = owner;
  m_pObject = object;
  m_nX = x;
  m_nY = y;
  SetText(text);
}

void CMyButton::SetText(const char* text) {
  m_cstrText = text ? text : "";
  SetWindowText(m_cstrText.c_str());
  Invalidate();
}

// The first call starts from the owner's font (the parent's without an owner), or else the default
// GUI font. Later calls merge into the font already built, so changes add up; each call replaces
// the previous custom font handle.
void CMyButton::SetFont(const LOGFONTW& font) {
  if (!m_bCustomFont && !GetOwnerFont(m_pOwner ? m_pOwner : GetParent(), m_CustomFont))
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof m_CustomFont, &m_CustomFont);
  MergeFont(m_CustomFont, font);
  m_bCustomFont = true;
  if (m_hCustomFont) DeleteObject(m_hCustomFont);
  m_hCustomFont = CreateFontIndirectW(&m_CustomFont);
  CWnd::SetFont(m_hCustomFont, TRUE);
  Invalidate();
}

// The first call creates the tip at most 70% of the parent's width wide; later calls only replace
// its text.
bool CMyButton::SetTooltip(const char* text) {
  if (!m_bToolTipCreated) {
    m_bToolTipCreated = CreateSkinTooltip(m_ToolTip, this, text, 0.7);
    return m_bToolTipCreated;
  }
  m_ToolTip.UpdateTipText(text, this);
  return true;
}

// Measures with the custom font when one is set, else with the DC's font, and adds 10 pixels of
// width: text of 80x16 gives a 90x16 button at (m_nX, m_nY).
bool CMyButton::AutoSize() {
  CClientDC dc(this);
  HGDIOBJ old = m_bCustomFont ? SelectObject(dc, m_hCustomFont) : nullptr;
  SIZE lines = MeasureLines(dc, AfxWide(m_cstrText.c_str()));
  if (old) SelectObject(dc, old);
  SetWindowPos(HWND(nullptr), m_nX, m_nY, lines.cx + 10, lines.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

// Every message is relayed to the tip first, and an Enter key posts the command while the button
// still gets the key.
BOOL CMyButton::PreTranslateMessage(MSG* pMsg) {
  if (m_bToolTipCreated) m_ToolTip.RelayEvent(pMsg);
  if (pMsg->message == WM_KEYDOWN) OnKey(UINT(pMsg->wParam));
  return CButton::PreTranslateMessage(pMsg);
}

void CMyButton::OnKey(UINT key) {
  if (key == VK_RETURN && m_pObject) PostCommandInfo(m_pObject->m_pCommand.get(), WM_USER_COMMAND);
}

// Tracking is asked for once per entry; OnMouseLeave clears m_bTracking so the next entry asks
// again.
void CMyButton::OnMouseMove(UINT, CPoint) {
  if (!m_bTracking) {
    TrackMouse(this);
    m_bTracking = true;
  }
  Default();
}

void CMyButton::OnMouseHover(UINT, CPoint) {
  m_bHover = true;
  Invalidate();
}

void CMyButton::OnMouseLeave() {
  m_bHover = m_bTracking = false;
  Invalidate();
}

// Without a hover report first, as on a quick move and click, the release posts nothing.
void CMyButton::OnLButtonUp(UINT, CPoint) {
  // Only a release after the hover was reported counts as a click on the object's command.
  if (m_bHover && m_pObject) PostCommandInfo(m_pObject->m_pCommand.get(), WM_USER_COMMAND);
  Default();
}

// Without the cursor loaded in PreSubclassWindow, the combo box's own cursor handling applies.
BOOL CMyButton::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (m_hCursor) {
    ::SetCursor(m_hCursor);
    return TRUE;
  }
  return CButton::OnSetCursor(wnd, hit, message);
}
