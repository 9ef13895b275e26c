// CMyLink: a text link (optionally with a state bitmap at its left) that changes colour under the
// mouse, tells its page a description and posts its object's command when clicked or on Enter.
#pragma once

#include "CMyStatic.h"

class CMyLink : public CMyStatic {
 public:
  CMyLink();
  ~CMyLink() override;

  bool SetTooltip(const char* text);
  bool SetDescription(const char* text);
  bool SetBitmaps(const char* off, const char* on, const char* clicked, COLORREF transparent);
  bool AutoSize() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void PreSubclassWindow() override;

  CToolTipCtrl m_ToolTip;
  bool m_bToolTipCreated = false;
  bool m_bHover = false, m_bTracking = false, m_bAutoSized = false;
  HCURSOR m_hCursor = nullptr;
  CString m_cstrDescription;
  COLORREF m_crTransparent = RGB(198, 195, 198);
  CString m_cstrOnBitmap = "IDB_ON_BUTTON", m_cstrOffBitmap = "IDB_OFF_BUTTON", m_cstrClickedBitmap = "IDB_CLICKED_BUTTON";
  bool m_bPressed = false, m_bIcon = false, m_bDisabledLook = false;

 protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseHover(UINT flags, CPoint point);
  void OnMouseLeave();
  void OnPaint();
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  void Describe(const char* text);
  void PostCommand();
  DECLARE_MESSAGE_MAP()
};

// Creates a tool tip for `control` with the skin's style, activates it and adds the control with
// `text`; `maxWidthShare` > 0 limits its width to that share of the parent's width.
bool CreateSkinTooltip(CToolTipCtrl& tip, CWnd* control, const char* text, double maxWidthShare);
// Asks the window for hover (after 1 ms) and leave messages.
void TrackMouse(CWnd* wnd);
