// CMyButton: the skin's push button and the pages' fixed buttons: hand cursor, hover tracking, a
// tool tip, its own font, automatic sizing, and (with an object) its command posted on release
// after a hover or on Enter.
#pragma once

#include "AfxControls.h"
#include "CObjectInfo.h"
#include "CSkinHelper.h"

class CMyButton : public CButton, public CSkinHelper {
 public:
  CMyButton();
  ~CMyButton() override;

  void SetInfo(CWnd* owner, const char* text, CObjectInfo* object, int x, int y);
  void SetText(const char* text);
  void SetFont(const LOGFONTW& font);
  bool SetTooltip(const char* text);
  bool AutoSize();
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void PreSubclassWindow() override;

  HFONT m_hFont = nullptr;         // default GUI font in normal weight
  HFONT m_hCustomFont = nullptr;   // from SetFont
  CToolTipCtrl m_ToolTip;
  bool m_bToolTipCreated = false, m_bHover = false, m_bTracking = false;
  HCURSOR m_hCursor = nullptr;
  bool m_bCustomFont = false;
  LOGFONTW m_CustomFont{};
  int m_nX = -1, m_nY = -1;
  CString m_cstrText;
  CWnd* m_pOwner = nullptr;
  CObjectInfo* m_pObject = nullptr;

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void OnMouseHover(UINT flags, CPoint point);
  void OnMouseLeave();
  void OnKey(UINT key);
  DECLARE_MESSAGE_MAP()
};
