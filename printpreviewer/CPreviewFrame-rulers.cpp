// CPreviewFrame: the rulers along the top and the left of the canvas.
#include <algorithm>

#include "CPreviewFrame.h"
#include "PreviewModule.h"
#include "platform/Drawing.h"

namespace {

// Tick insets per subdivision in sixteenths of the ruler's thickness from each side: 9 entries for
// eighths of an inch with both ends, 11 for tenths of a centimetre; the middle 5 gives the
// half-unit a longer tick and 8 marks the unit ends.
constexpr int kInchInsets[9] = {8, 7, 7, 7, 5, 7, 7, 7, 8};
constexpr int kCentimetreInsets[11] = {8, 7, 7, 7, 7, 5, 7, 7, 7, 7, 8};

}  // namespace

void CPreviewFrame::PaintRuler(HDC dc, bool top, int zero, const RECT& area) {
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const int res = canvas.nResolution;
  const bool inches = bInches != 0;
  // p is whole pixels per unit (a centimetre is res × 100 / 254) and q ten times that, kept to a
  // tenth of a pixel: at res 96, p is 37 and q is 377, so unit 3 starts 113 pixels from zero
  // rather than 111.
  const int p = inches ? res : res * 100 / 254;
  const int subdivisions = inches ? 8 : 10;
  const int* insets = inches ? kInchInsets : kCentimetreInsets;
  const long long q = inches ? 10LL * res : (long long)res * 1000 / 254;
  if (q <= 0) return;  // a unit of no length: nothing to mark
  HRGN clip = CreateRectRgnIndirect(&area);
  int saved = SaveDC(dc);
  // SelectClipRgn copies the region, so clip can be deleted once RestoreDC has put the earlier
  // clipping back.
  SelectClipRgn(dc, clip);
  // Escapement 900, in tenths of a degree, turns the left ruler's numbers a quarter turn.
  HFONT font = CreateFontW(-11, 0, top ? 0 : 900, 0, 200, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH, u"Courier New");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  const int thickness = top ? area.bottom - area.top : area.right - area.left;
  const int end = top ? area.right : area.bottom;
  // Numbers are spaced so that they do not touch; a unit narrower than a pixel shows none.
  const int every = p > 0 ? (p + 29) / p : 0;
  for (long long u = 0;; ++u) {
    long long start = zero + q * u / 10;
    if (start >= end) break;
    long long next = zero + q * (u + 1) / 10;
    // Units ending before the visible area are skipped, which lets zero lie left of or above it
    // after scrolling.
    if (next < (top ? area.left : area.top)) continue;
    if (p >= 26) {
      for (int i = 0; i <= subdivisions; ++i) {
        // Below 5 pixels per subdivision only the unit ends and the middle tick are kept.
        if (p < 5 * subdivisions && i % (subdivisions / 2) != 0) continue;
        int at = int(start + (next - start) * i / subdivisions);
        int inset = thickness * insets[i] / 16;
        // An inset of 8 sixteenths from both sides meets in the middle, so those ticks would have
        // no length and are not drawn.
        if (insets[i] >= 8) continue;
        if (top) {
          MoveToEx(dc, at, area.top + inset, nullptr);
          LineTo(dc, at, area.bottom - inset);
        } else {
          MoveToEx(dc, area.left + inset, at, nullptr);
          LineTo(dc, area.right - inset, at);
        }
      }
    }
    if (every > 0 && u % every == 0) {
      WCHAR number[24];
      int length = wnsprintfW(number, std::size(number), u"%d", int(u));
      SIZE size{};
      GetTextExtentPoint32W(dc, number, length, &size);
      if (top) TextOutW(dc, int(start) - size.cx / 2, area.top, number, length);
      else TextOutW(dc, area.left + 2, int(start) - 1 + size.cx / 2, number, length);
    }
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  RestoreDC(dc, saved);
  DeleteObject(clip);
}

void CPreviewFrame::PaintRulers(HDC dc) {
  if (!canvas.m_hwnd) return;
  HBRUSH menu = GetSysColorBrush(COLOR_MENU);
  FillRect(dc, &rcTopRuler, menu);
  FillRect(dc, &rcLeftRuler, menu);
  POINT origin{canvas.nMargin, canvas.nMargin};
  // The canvas's inner margin corner in frame coordinates; subtracting the scroll positions below
  // makes it each ruler's zero.
  MapWindowPoints(canvas.m_hwnd, m_hwnd, &origin, 1);
  RECT canvasRect{};
  GetWindowRect(canvas.m_hwnd, &canvasRect);
  MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&canvasRect), 2);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  WCHAR label[256] = u"cm";
  bool showLabel = true;
  if (bInches) {
    // In inches the label comes from string 3333 and is cut to 4 characters; if that string does
    // not load, no label is drawn.
    showLabel = LoadResString(3333, label, 256) > 0;
    label[4] = 0;
  }
  if (showLabel) TextOutW(dc, rcLeftRuler.left + 1, rcTopRuler.top + 1, label, lstrlenW(label));
  SelectObject(dc, oldFont);
  RECT topArea{canvasRect.left + 1, rcTopRuler.top + 2, rcTopRuler.right - 22, rcTopRuler.bottom - 2};
  RECT leftArea{rcLeftRuler.left + 2, canvasRect.top, rcLeftRuler.right - 2, rcLeftRuler.bottom - 2};
  // Each ruler is painted only when its area still has width or height.
  if (topArea.right > topArea.left) PaintRuler(dc, true, origin.x - GetScrollPos(canvas.m_hwnd, SB_HORZ), topArea);
  if (leftArea.bottom > leftArea.top) PaintRuler(dc, false, origin.y - GetScrollPos(canvas.m_hwnd, SB_VERT), leftArea);
}
