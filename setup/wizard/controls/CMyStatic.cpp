// CMyStatic: skinned text labels.
#include "CMyStatic.h"

#include <cstring>

#include "AfxGdi.h"

// Copies the stock default GUI font's description and forces weight 400, so the result keeps the
// stock face and height but is never bold; the caller owns the returned handle.
HFONT CreateNormalGuiFont() {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfWeight = 400;
  return CreateFontIndirectW(&lf);
}

bool GetOwnerFont(CWnd* owner, LOGFONTW& font) {
  // The font is read only when the owner exists and already has a window; with no owner or no
  // window the result is false.
  HFONT current = owner && owner->m_hWnd ? owner->GetFont() : nullptr;
  // Success needs GetObjectW to fill the whole LOGFONTW, so a failed or short read counts as no
  // font.
  return current && GetObjectW(current, sizeof font, &font) == int(sizeof font);
}

void MergeFont(LOGFONTW& base, const LOGFONTW& given) {
  // The whole fixed-size face array is copied, terminator included; charset, quality and the other
  // fields of `base` stay as they were.
  std::memcpy(base.lfFaceName, given.lfFaceName, sizeof base.lfFaceName);
  LONG height = given.lfHeight < 0 ? -given.lfHeight : given.lfHeight;
  // The given height's size is kept but the base's sign wins: base -16 with given 20 gives -20,
  // base 16 with given -20 gives 20.
  base.lfHeight = base.lfHeight < 0 ? -height : height;
  base.lfWidth = given.lfWidth;
  base.lfWeight = given.lfWeight;
  base.lfItalic = given.lfItalic;
  base.lfUnderline = given.lfUnderline;
}

CMyStatic::CMyStatic()
    : m_crColors{RGB(0, 0, 0), RGB(0, 0, 0), RGB(128, 128, 128), GetSysColor(COLOR_BTNFACE)} {}

CMyStatic::~CMyStatic() {
  // The window goes before the font is deleted, so the font is no longer set on a live window when
  // it is freed.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_hFont) DeleteObject(m_hFont);
}

BEGIN_MESSAGE_MAP(CMyStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

void CMyStatic::SetInfo(CWnd* owner, const char* text, CObjectInfo* object, int x, int y) {
  m_pOwner = owner;
  // Null text is stored as empty, which CurrentText later replaces with the window text.
  m_cstrText = text ? text : "";
  m_pObject = object;
  m_nX = x;
  m_nY = y;
}

void CMyStatic::SetText(const char* text) {
  m_cstrText = text ? text : "";
  Invalidate();
}

void CMyStatic::SetColor(int index, COLORREF colour) {
  // Indexes outside 0..3 are ignored.
  if (index < 0 || index > 3) return;
  m_crColors[index] = colour;
  // Only setting index 3 turns on background filling in OnPaint; the constructor's background
  // colour is never painted otherwise.
  if (index == 3) m_bBackGiven = true;
}

bool CMyStatic::SetFont(const LOGFONTW& font) {
  // The first call seeds m_CustomFont from the owner (or the parent when no owner was set); later
  // calls merge onto the already merged font, so settings add up. If that first read fails nothing
  // changes.
  if (!m_bCustomFont && !GetOwnerFont(m_pOwner ? m_pOwner : GetParent(), m_CustomFont)) return false;
  MergeFont(m_CustomFont, font);
  m_bCustomFont = true;
  if (m_hFont) DeleteObject(m_hFont);
  m_hFont = CreateFontIndirectW(&m_CustomFont);
  CWnd::SetFont(m_hFont, TRUE);
  return true;
}

const CString& CMyStatic::CurrentText() {
  // An empty cache is refilled from the window text; if that is empty too, the read is repeated on
  // the next call.
  if (m_cstrText.IsEmpty()) m_cstrText = GetWindowText();
  return m_cstrText;
}

SIZE MeasureLines(HDC dc, const std::u16string& text) {
  LONG widest = 0, sum = 0;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(u'\n', start);
    // Splitting at each '\n' means "ab\n" gives two lines, "ab" and an empty one.
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &extent);
    widest = std::max(widest, extent.cx);
    sum += extent.cy;
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return SIZE{widest, sum};
}

HFONT CMyStatic::CreateMeasureFont() {
  // A fresh copy is made so the caller can delete it without touching m_hFont.
  if (m_bCustomFont) return CreateFontIndirectW(&m_CustomFont);
  LOGFONTW lf{};
  if (!GetOwnerFont(m_pOwner ? m_pOwner : GetParent(), lf)) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfWeight = 700;
  return CreateFontIndirectW(&lf);
}

SIZE CMyStatic::MeasureText(const char* text, const RECT* rect) {
  CClientDC dc(this);
  HFONT font = CreateMeasureFont();
  HGDIOBJ old = SelectObject(dc, font);
  std::u16string wide = AfxWide(text);
  SIZE result{0, 0};
  if (rect) {
    RECT r = *rect;
    // DT_CALCRECT with DT_WORDBREAK keeps the given width and adjusts the height to the wrapped
    // text; the result is that rectangle's size.
    DrawTextW(dc, wide.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK);
    result = SIZE{r.right - r.left, r.bottom - r.top};
  } else {
    SIZE lines = MeasureLines(dc, wide);
    RECT r{0, 0, lines.cx, lines.cy};
    DrawTextW(dc, wide.c_str(), -1, &r, DT_CALCRECT);
    // Each axis takes the larger of the per-line sums and DrawTextW's own calculation.
    result = SIZE{std::max(lines.cx, r.right - r.left), std::max(lines.cy, r.bottom - r.top)};
  }
  SelectObject(dc, old);
  DeleteObject(font);
  return result;
}

bool CMyStatic::AutoSize() {
  // The label is sized to its unwrapped text and placed at the position from SetInfo (-1, -1 if
  // SetInfo was never called).
  SIZE size = MeasureText(CurrentText().c_str(), nullptr);
  SetWindowPos(HWND(nullptr), m_nX, m_nY, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void CMyStatic::OnPaint() {
  CPaintDC dc(this);
  // A fresh copy of the custom font is made for each paint and deleted at its end; without one,
  // the stock default GUI font is used.
  HFONT font = m_bCustomFont ? CreateFontIndirectW(&m_CustomFont) : nullptr;
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc, m_crColors[1]);
  RECT client;
  GetClientRect(&client);
  if (m_bBackGiven) {
    HBRUSH back = CreateSolidBrush(m_crColors[3]);
    FillRect(dc, &client, back);
    DeleteObject(back);
  }
  SetBkMode(dc, TRANSPARENT);
  std::u16string text = AfxWide(CurrentText().c_str());
  RECT r = client;
  if (m_bCenterVertically) {
    SIZE size = MeasureText(m_cstrText.c_str(), nullptr);
    // Example: client height 40 and text height 16 give top 12; text taller than the client gives
    // a negative offset, (40 - 50) / 2 = -5.
    r.top = client.top + (client.bottom - client.top - size.cy) / 2;
  }
  DrawTextW(dc, text.c_str(), -1, &r, DT_WORDBREAK);
  SelectObject(dc, old);
  if (font) DeleteObject(font);
}

HBRUSH CMyStatic::CtlColor(HDC dc, UINT kind) {
  // Only static-colour requests are answered; other kinds get null.
  if (kind != CTLCOLOR_STATIC) return nullptr;
  SetBkMode(dc, TRANSPARENT);
  // With a null brush and transparent mode nothing is painted behind the control.
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}
