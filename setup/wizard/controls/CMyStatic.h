// CMyStatic: the transparent text label of STATIC. objects and of the pages' texts: own font,
// colours, optional background, vertical centring and automatic sizing.
#pragma once

#include "AfxControls.h"
#include "CObjectInfo.h"
#include "CSkinHelper.h"

class CMyStatic : public CStatic, public CSkinHelper {
 public:
  CMyStatic();
  ~CMyStatic() override;

  void SetInfo(CWnd* owner, const char* text, CObjectInfo* object, int x, int y);
  void SetText(const char* text);
  // Colours: 0 hover, 1 text, 2 disabled, 3 background (which also paints the background).
  void SetColor(int index, COLORREF colour);
  void SetCenterVertically() { m_bCenterVertically = true; }
  // Takes the face, height (with the sign of the owner's font height), width, weight, italic and
  // underline of `font` over the owner's font; false when the owner has no font.
  bool SetFont(const LOGFONTW& font);
  // The text's size: in `rect` with word breaks when given, else the widest line by the lines' heights.
  SIZE MeasureText(const char* text, const RECT* rect);
  virtual bool AutoSize();

  CString m_cstrText;
  COLORREF m_crColors[4];
  bool m_bCustomFont = false, m_bBackGiven = false, m_bCenterVertically = false;
  LOGFONTW m_CustomFont{};
  int m_nX = -1, m_nY = -1;
  CWnd* m_pOwner = nullptr;
  CObjectInfo* m_pObject = nullptr;

 protected:
  void OnPaint();
  // The label is transparent: it erases nothing (the page's picture stays under its text).
  BOOL OnEraseBkgnd(HDC) { return TRUE; }
  HBRUSH CtlColor(HDC dc, UINT kind);
  // The text filled from the window text when empty.
  const CString& CurrentText();
  // The label's measuring font: the custom font, else the owner's font in bold. The caller deletes it.
  HFONT CreateMeasureFont();
  HFONT m_hFont = nullptr;  // the custom font, kept for the label's lifetime
  DECLARE_MESSAGE_MAP()
};

// A font like the platform's default GUI font in normal weight (400); the caller deletes it.
HFONT CreateNormalGuiFont();
// The LOGFONT of the owner's current font; false when it has none.
bool GetOwnerFont(CWnd* owner, LOGFONTW& font);
// Lays `given` over `base` as the skin's FONT keys do.
void MergeFont(LOGFONTW& base, const LOGFONTW& given);
// The widest of the text's lines (split at "\n") by the sum of their heights, in the DC's font.
SIZE MeasureLines(HDC dc, const std::u16string& text);
