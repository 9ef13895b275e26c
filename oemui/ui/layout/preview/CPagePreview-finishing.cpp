// CPagePreview: finishing marks on the picture: staples in their three styles, stitching, punch
// strips and holes, folds, the cover sheets behind and in front of the page, and poster tiles.
#include <algorithm>

#include "CPagePreview.h"
#include "PreviewDrawing.h"

using previewdraw::Line;

namespace {

// kMarker is the green used for the strips and corner patches that show where staples, punches and
// folds go.
const COLORREF kMarker = RGB(0, 255, 0);
// kCover fills plain cover sheets and kFeederCover fills covers from the feeder, both behind and
// in front of the page.
const COLORREF kCover = RGB(199, 184, 199);
const COLORREF kFeederCover = RGB(165, 218, 218);

// Selects a pen and a brush for one drawing and puts the previous ones back, freeing its own.
class DrawScope {
 public:
  // A null pen or brush is not selected, and since its saved value stays null it is not restored
  // either.
  DrawScope(HDC dc, HGDIOBJ pen, HGDIOBJ brush) : m_dc(dc) {
    m_oldPen = pen ? SelectObject(dc, pen) : nullptr;
    m_oldBrush = brush ? SelectObject(dc, brush) : nullptr;
  }
  // Restores the brush, then the pen. The objects passed in are not deleted here, so each caller
  // deletes them after the scope's block ends, when they are no longer selected.
  ~DrawScope() {
    if (m_oldBrush) SelectObject(m_dc, m_oldBrush);
    if (m_oldPen) SelectObject(m_dc, m_oldPen);
  }
  // Copying is disabled so the restore cannot run twice.
  DrawScope(const DrawScope&) = delete;
  DrawScope& operator=(const DrawScope&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_oldPen;
  HGDIOBJ m_oldBrush;
};

}  // namespace

// Paints a kMarker rectangle with NULL_PEN, so only the fill shows.
void CPagePreview::FillMarker(int left, int top, int right, int bottom) {
  HBRUSH brush = CreateSolidBrush(kMarker);
  {
    DrawScope scope(hdcMem, GetStockObject(NULL_PEN), brush);
    Rectangle(hdcMem, left, top, right, bottom);
  }
  // The brush is deleted only after the scope has put the old brush back.
  if (brush) DeleteObject(brush);
}

// True when the staples go on a vertical edge. That is sheet orientation 1 with bLetterOrA4, or
// orientation 2 when bLetterOrA4 is not set or bHasContentOrientation is. Any other orientation
// value gives false.
bool CPagePreview::SideLayout() const {
  int S = nSheetOrientation;
  return (S == 1 && bLetterOrA4) || (S == 2 && !bLetterOrA4) || (S == 2 && bLetterOrA4 && bHasContentOrientation);
}

// Draws the edge marker and 2-pixel staple ticks for nStapleCode on rcPaper. Side layouts use the
// left edge (right when rotated); the others use the top edge (bottom when rotated).
void CPagePreview::DrawStapleMarks() {
  int S = nSheetOrientation;
  if (S != 1 && S != 2) return;
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom, W = R - L, H = B - T;
  const bool side = SideLayout(), rot = bRotate180 != 0;
  HPEN staple = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  HPEN custom = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
  auto topLeft = [&] { FillMarker(L + 1, T + 1, L + 7, T + 9); };
  auto bottomRight = [&] { FillMarker(R - 1, B - 1, R - 7, B - 9); };
  auto leftStrip = [&] { FillMarker(L + 1, T + 1, L + 7, B - 1); };
  auto rightStrip = [&] { FillMarker(R - 1, T + 1, R - 7, B - 1); };
  auto topStrip = [&] { FillMarker(L + 1, T + 1, R - 1, T + 7); };
  auto bottomStrip = [&] { FillMarker(L + 1, B - 1, R - 1, B - 7); };
  {
    DrawScope scope(hdcMem, staple, nullptr);
    int code = nStapleCode;
    if (side) {
      // q puts two staples a quarter in from each end. m starts the middle staple so it is
      // centred: H = 100 gives m = 48 and a tick from 48 to 52. g is the gap between the six
      // staples, at least 8.
      const int x0 = rot ? R - 4 : L + 4, q = H / 4, m = (H - 12) / 2 + 4, g = std::max(8, (H - 28) / 5);
      // In a side layout, code 8 falls back to code 1 unless bLetterOrA4 is set.
      if (code == 8 && !bLetterOrA4) code = 1;
      switch (code) {
        case 1:
          rot ? bottomRight() : topLeft();
          rot ? Line(hdcMem, R - 4, B - 3, R - 4, B - 7) : Line(hdcMem, L + 4, T + 3, L + 4, T + 7);
          break;
        case 2:
          rot ? rightStrip() : leftStrip();
          Line(hdcMem, x0, T + q, x0, T + q + 4);
          Line(hdcMem, x0, B - q, x0, B - q - 4);
          break;
        case 3:
          rot ? rightStrip() : leftStrip();
          Line(hdcMem, x0, T + 3, x0, T + 7);
          Line(hdcMem, x0, T + m, x0, T + m + 4);
          Line(hdcMem, x0, B - 3, x0, B - 7);
          break;
        case 6:
          rot ? rightStrip() : leftStrip();
          // Up to six ticks, stopping before one would pass B - 2. Example: H = 100 gives g = 14
          // and six ticks every 18 pixels from T + 2; H = 50 gives g = 8, and only four fit.
          for (int i = 0; i <= 5 && T + 2 + i * (g + 4) + 4 <= B - 2; ++i) {
            Line(hdcMem, x0, T + 2 + i * (g + 4), x0, T + 2 + i * (g + 4) + 4);
          }
          break;
        case 7:
          rot ? rightStrip() : leftStrip();
          // The dotted pen is swapped in for the three lines and the staple pen put back
          // afterwards, so the scope still restores the pen it saved.
          SelectObject(hdcMem, custom);
          if (rot) {
            Line(hdcMem, R - 2, T + 1, R - 2, B - 3), Line(hdcMem, R - 3, T + 2, R - 3, B - 2);
            Line(hdcMem, R - 4, T + 3, R - 4, B - 1);
          } else {
            Line(hdcMem, L + 2, T + 1, L + 2, B - 3), Line(hdcMem, L + 3, T + 2, L + 3, B - 2);
            Line(hdcMem, L + 4, T + 3, L + 4, B - 1);
          }
          SelectObject(hdcMem, staple);
          break;
        case 8:
          rot ? bottomRight() : topLeft();
          rot ? Line(hdcMem, R - 4, B - 6, R - 7, B - 4) : Line(hdcMem, L + 3, T + 5, L + 6, T + 3);
          break;
        case 10:
          if (rot) {
            FillMarker(L + 1, B - 1, L + 7, B - 9);
            Line(hdcMem, L + 3, B - 3, L + 3, B - 7);
          } else {
            FillMarker(R - 1, T + 1, R - 7, T + 9);
            Line(hdcMem, R - 3, T + 3, R - 3, T + 7);
          }
          break;
        default: break;
      }
    } else {
      const int y0 = rot ? B - 4 : T + 4, p = W / 4, m = (W - 12) / 2 + 4, g = std::max(8, (W - 28) / 5);
      switch (code) {
        case 1:
        case 8:
          rot ? bottomRight() : topLeft();
          rot ? Line(hdcMem, R - 3, B - 4, R - 7, B - 4) : Line(hdcMem, L + 3, T + 4, L + 7, T + 4);
          break;
        case 2:
          rot ? bottomStrip() : topStrip();
          Line(hdcMem, L + 3 + p, y0, L + 7 + p, y0);
          Line(hdcMem, R - 3 - p, y0, R - 7 - p, y0);
          break;
        case 3:
          rot ? bottomStrip() : topStrip();
          Line(hdcMem, L + 3, y0, L + 7, y0);
          Line(hdcMem, L + m, y0, L + m + 4, y0);
          Line(hdcMem, R - 3, y0, R - 7, y0);
          break;
        case 6:
          rot ? bottomStrip() : topStrip();
          for (int i = 0; i <= 5 && L + 2 + i * (g + 4) + 4 <= R - 2; ++i) {
            Line(hdcMem, L + 2 + i * (g + 4), y0, L + 2 + i * (g + 4) + 4, y0);
          }
          break;
        case 7:
          rot ? bottomStrip() : topStrip();
          SelectObject(hdcMem, custom);
          if (rot) {
            Line(hdcMem, L + 1, B - 2, R - 3, B - 2), Line(hdcMem, L + 2, B - 3, R - 2, B - 3);
            Line(hdcMem, L + 3, B - 4, R - 1, B - 4);
          } else {
            Line(hdcMem, L + 1, T + 2, R - 3, T + 2), Line(hdcMem, L + 2, T + 3, R - 2, T + 3);
            Line(hdcMem, L + 3, T + 4, R - 1, T + 4);
          }
          SelectObject(hdcMem, staple);
          break;
        case 10:
          if (rot) {
            FillMarker(L + 1, B - 1, L + 7, B - 9);
            Line(hdcMem, L + 3, B - 4, L + 7, B - 4);
          } else {
            FillMarker(R - 1, T + 1, R - 7, T + 9);
            Line(hdcMem, R - 3, T + 4, R - 7, T + 4);
          }
          break;
        default: break;
      }
    }
    // Codes 11 and 12 are tested after either layout, so they draw whatever SideLayout returns.
    if (code == 11) {
      const int q = H / 4, x = rot ? L + 3 : R - 3;
      rot ? leftStrip() : rightStrip();
      Line(hdcMem, x, T + q, x, T + q + 4);
      Line(hdcMem, x, B - q, x, B - q - 4);
    } else if (code == 12) {
      const int p = W / 4, y = rot ? B - 3 : T + 3;
      rot ? FillMarker(L + 1, B - 1, R - 1, B - 8) : topStrip();
      Line(hdcMem, L + 3 + p, y, L + 7 + p, y);
      Line(hdcMem, R - 3 - p, y, R - 7 - p, y);
    }
  }
  DeleteObject(staple);
  DeleteObject(custom);
}

// Handles codes 1 and 8 only. Code 1 gets a corner marker and a straight stroke, ignoring
// rotation. Code 8 gets only a diagonal stroke, placed by sheet orientation and rotation.
void CPagePreview::DrawStapleMarksKind1() {
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom;
  const int S = nSheetOrientation;
  const bool rot = bRotate180 != 0;
  if (nStapleCode != 1 && nStapleCode != 8) return;
  HPEN staple = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  {
    DrawScope scope(hdcMem, staple, nullptr);
    if (S == 1 && nStapleCode == 1) {
      FillMarker(L + 1, T + 1, L + 9, T + 11);
      Line(hdcMem, L + 4, T + 3, L + 4, T + 9);
    } else if (S == 1) {
      rot ? Line(hdcMem, R - 4, B - 8, R - 9, B - 4) : Line(hdcMem, L + 3, T + 7, L + 8, T + 3);
    } else if (S == 2 && nStapleCode == 1) {
      FillMarker(R - 9, T + 1, R, T + 9);
      Line(hdcMem, R - 3, T + 4, R - 9, T + 4);
    } else if (S == 2) {
      rot ? Line(hdcMem, L + 3, B - 9, L + 8, B - 4) : Line(hdcMem, R - 1, T + 10, R - 9, T + 2);
    }
  }
  DeleteObject(staple);
}

// Handles code 1 only, with no marker. Orientation 1 gets a horizontal stroke at the top-left
// (bottom-right when rotated). Orientation 2 gets a vertical stroke at the top-right (bottom-left
// when rotated).
void CPagePreview::DrawStapleMarksKind2() {
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom;
  if (nStapleCode != 1) return;
  const bool rot = bRotate180 != 0;
  HPEN staple = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  {
    DrawScope scope(hdcMem, staple, nullptr);
    if (nSheetOrientation == 1) {
      rot ? Line(hdcMem, R - 3, B - 4, R - 9, B - 4) : Line(hdcMem, L + 3, T + 4, L + 9, T + 4);
    } else if (nSheetOrientation == 2) {
      rot ? Line(hdcMem, L + 4, B - 3, L + 4, B - 9) : Line(hdcMem, R - 4, T + 3, R - 4, T + 9);
    }
  }
  DeleteObject(staple);
}

// Draws two 6-pixel ticks on the centre line. They are vertical ticks at a third and two thirds
// down when nOrientation is 2 without booklet or 1 with booklet. Otherwise they are horizontal
// ticks at thirds across.
void CPagePreview::DrawStitchMarks() {
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom, W = R - L, H = B - T;
  HPEN stitch = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  {
    DrawScope scope(hdcMem, stitch, nullptr);
    const int cx = L + W / 2, cy = T + H / 2;
    if ((nOrientation == 2 && nBooklet == 0) || (nOrientation == 1 && nBooklet != 0)) {
      for (int y : {T + H / 3, B - H / 3}) Line(hdcMem, cx, y - 3, cx, y + 3);
    } else {
      for (int x : {L + W / 3, R - W / 3}) Line(hdcMem, x - 3, cy, x + 3, cy);
    }
  }
  DeleteObject(stitch);
}

void CPagePreview::DrawPunchMarks() {
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom, W = R - L, H = B - T;
  const bool rot = bRotate180 != 0;
  int position = nPunchCode;
  // With the pages turned, left and right exchange (the top strip moves to the bottom).
  bool onLeft = (position == 1) != rot && position != 3;
  // The strip is skipped when the staple code already draws a strip of its own: 2, 3 or 6 for
  // position 1, 11 for position 2, and 12 for position 3.
  if (position == 1 && !(nStapleCode == 2 || nStapleCode == 3 || nStapleCode == 6)) {
    onLeft ? FillMarker(L + 1, T + 1, L + 7, B - 1) : FillMarker(R - 1, T + 1, R - 7, B - 1);
  } else if (position == 2 && nStapleCode != 11) {
    onLeft ? FillMarker(L + 1, T + 1, L + 7, B - 1) : FillMarker(R - 1, T + 1, R - 7, B - 1);
  } else if (position == 3 && nStapleCode != 12) {
    rot ? FillMarker(L + 1, B - 1, R - 1, B - 7) : FillMarker(L + 1, T + 1, R - 1, T + 7);
  }
  // Unit codes 1, 2 and 3 mean 2, 3 and 4 holes; any other code draws only the strip.
  int holes = nPunchUnitCode == 1 ? 2 : nPunchUnitCode == 2 ? 3 : nPunchUnitCode == 3 ? 4 : 0;
  if (!holes) return;
  // Extents along the edge, for a side of length `D` starting at `S0`.
  auto along = [&](int S0, int D, int* from, int* to, int* count, bool top) {
    int n = 0;
    if (holes == 2) {
      int a = top ? 10 : 8;
      from[n] = S0 + D / 4 + a, to[n++] = S0 + D / 4 + a + 1;
      from[n] = S0 + 3 * D / 4 - a, to[n++] = S0 + 3 * D / 4 - a + 1;
    } else if (holes == 3) {
      from[n] = S0 + D / 4 - 8, to[n++] = S0 + D / 4 - 9;
      from[n] = S0 + D / 2, to[n++] = S0 + D / 2 - 1;
      from[n] = S0 + 3 * D / 4 + 8, to[n++] = S0 + 3 * D / 4 + 7;
    } else {
      for (int k = 1; k <= 4; ++k) from[n] = S0 + k * D / 5, to[n++] = S0 + k * D / 5 + 1;
    }
    *count = n;
  };
  int from[4], to[4], count = 0;
  HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 0, 0));
  {
    DrawScope scope(hdcMem, pen, GetStockObject(NULL_BRUSH));
    if (position == 3) {
      along(L, W, from, to, &count, true);
      int y0 = rot ? B - 3 : T + 2, y1 = rot ? B - 2 : T + 3;
      for (int i = 0; i < count; ++i) Rectangle(hdcMem, from[i], y0, to[i], y1);
    } else {
      along(T, H, from, to, &count, false);
      int x0, x1;
      if (position == 1) {
        x0 = rot ? R - 3 : L + 2, x1 = rot ? R - 2 : L + 3;
      } else if (!rot) {
        // Position 2 puts the holes at the right edge, or at the left when rotated.
        x0 = R, x1 = holes == 2 ? R - 4 : R - 5;
      } else {
        x0 = L + 1, x1 = holes == 2 ? L + 5 : L + 4;
      }
      for (int i = 0; i < count; ++i) Rectangle(hdcMem, x0, from[i], x1, to[i]);
    }
  }
  DeleteObject(pen);
}

// Folds run across D, the height when nSheetOrientation is 1 and the width otherwise. Each fold is
// a 5-pixel green band with a dotted line through its middle.
void CPagePreview::DrawFoldMarks() {
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom, W = R - L, H = B - T;
  const int S = nSheetOrientation, D = S == 1 ? H : W;
  auto fold = [&](int f) {
    S == 1 ? FillMarker(L + 1, T + f - 2, R - 1, T + f + 3) : FillMarker(L + f - 2, T + 1, L + f + 3, B - 1);
    HPEN pen = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    {
      DrawScope scope(hdcMem, pen, nullptr);
      S == 1 ? Line(hdcMem, L, T + f, R, T + f) : Line(hdcMem, L + f, T, L + f, B);
    }
    DeleteObject(pen);
  };
  int o = nSheetOrientation;
  switch (nFoldCode) {
    // Codes 1 and 2 fold in thirds: D = 90 gives folds at 30 and 60.
    case 1:
    case 2:
      fold(D / 3);
      fold(2 * D / 3);
      DrawCornerBitmap(o == 1 ? 118 : 111, o == 1 ? 1 : 0);
      DrawCornerBitmap(o == 1 ? 126 : 128, 3);
      break;
    // Code 3 draws the top and bottom edges and a diagonal from corner to corner.
    case 3: {
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
      {
        DrawScope scope(hdcMem, pen, nullptr);
        Line(hdcMem, L, T, R, T);
        Line(hdcMem, L, B, R, B);
        Line(hdcMem, L, T, R, B);
      }
      DeleteObject(pen);
      break;
    }
    // Codes 6 and 7 fold once at the middle; code 8 draws stitch marks instead.
    case 6:
    case 7:
      fold(D / 2);
      DrawCornerBitmap(o == 1 ? 126 : 128, 3);
      break;
    case 8: DrawStitchMarks(); break;
    default: break;
  }
}

// Maps hwndVisible's screen rectangle into its own client coordinates and keeps it in rcButton. If
// its width or height is within one pixel of the paper's, the halved difference truncates to 0 and
// covers shift 4 by 3; otherwise they shift 8 by 6. Page orders 2 and 3 shift left.
void CPagePreview::ComputeCoverOffsets() {
  RECT r{};
  GetWindowRect(hwndVisible, &r);
  MapWindowPoints(nullptr, hwndVisible, reinterpret_cast<POINT*>(&r), 2);
  rcButton = r;
  int W = rcPaper.right - rcPaper.left, H = rcPaper.bottom - rcPaper.top;
  bool fills = ((r.right - r.left) - W) / 2 == 0 || ((r.bottom - r.top) - H) / 2 == 0;
  int x = fills ? 4 : 8, y = fills ? 3 : 6;
  if (nPageOrder == 2 || nPageOrder == 3) x = -x;
  anCoverOffset[0] = anCoverOffset[1] = x;
  anCoverOffset[2] = anCoverOffset[3] = y;
}

// Draws the feeder cover first so the plain cover lands on top of it. When both are set, the
// feeder sheet sits further back by the sum of both offset pairs.
void CPagePreview::DrawBackCovers() {
  if (!bBackCover && !bBackCoverFromFeeder) return;
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom;
  const int x1 = anCoverOffset[0], x2 = anCoverOffset[1], y1 = anCoverOffset[2], y2 = anCoverOffset[3];
  if (bBackCoverFromFeeder) {
    int dx = bBackCover ? x1 + x2 : x1, dy = bBackCover ? y1 + y2 : y1;
    HBRUSH brush = CreateSolidBrush(kFeederCover);
    {
      DrawScope scope(hdcMem, GetStockObject(BLACK_PEN), brush);
      // The +1 on top and bottom lowers the feeder sheet by one pixel.
      Rectangle(hdcMem, L - dx, T - dy + 1, R - dx, B - dy + 1);
    }
    DeleteObject(brush);
  }
  if (bBackCover) {
    HBRUSH brush = CreateSolidBrush(kCover);
    {
      DrawScope scope(hdcMem, GetStockObject(BLACK_PEN), brush);
      Rectangle(hdcMem, L - x1, T - y1, R - x1, B - y1);
    }
    DeleteObject(brush);
  }
}

// Fills the whole paper-sized off-screen bitmap with the cover colour.
void CPagePreview::FillFrontCoverBitmap(HDC dc) {
  const int W = rcPaper.right - rcPaper.left, H = rcPaper.bottom - rcPaper.top;
  HBRUSH brush = CreateSolidBrush(kCover);
  {
    DrawScope scope(dc, GetStockObject(NULL_PEN), brush);
    Rectangle(dc, 0, 0, W, H);
  }
  DeleteObject(brush);
}

// The feeder cover in the bitmap is offset by the second offset pair only when a plain front cover
// is also set; booklet mode 2 mirrors it to the left.
void CPagePreview::FillFeederCoverBitmap(HDC dc) {
  const int W = rcPaper.right - rcPaper.left, H = rcPaper.bottom - rcPaper.top;
  int ox = bFrontCover ? anCoverOffset[1] : 0, oy = bFrontCover ? anCoverOffset[3] : 0;
  HBRUSH brush = CreateSolidBrush(kFeederCover);
  {
    DrawScope scope(dc, GetStockObject(NULL_PEN), brush);
    if (nBooklet == 2) {
      Rectangle(dc, -ox, oy, W - ox, H + oy);
    } else {
      Rectangle(dc, ox, oy, W + ox, H + oy);
    }
  }
  DeleteObject(brush);
}

// SRCAND ANDs each page pixel with the bitmap, so the page shows through tinted by the covers.
// Booklet mode 2 places the bitmap left of the paper instead of right.
void CPagePreview::BlendFrontCovers(HDC dc) {
  const int W = rcPaper.right - rcPaper.left, H = rcPaper.bottom - rcPaper.top, x1 = anCoverOffset[0],
            y1 = anCoverOffset[2];
  int x = nBooklet == 2 ? rcPaper.left - x1 : rcPaper.left + x1;
  BitBlt(hdcMem, x, rcPaper.top + y1, W, H, dc, 0, 0, SRCAND);
}

// Tints the page through an off-screen bitmap, draws the cover edges that stick out below and
// beside it, then outlines each cover. If the DC or the bitmap cannot be made, the tint is skipped
// but the edges and outlines are still drawn.
void CPagePreview::DrawFrontCovers() {
  if (!bFrontCover && !bFrontCoverFromFeeder) return;
  const int L = rcPaper.left, T = rcPaper.top, R = rcPaper.right, B = rcPaper.bottom, W = R - L, H = B - T;
  const int x1 = anCoverOffset[0], y1 = anCoverOffset[2];
  HDC dc = CreateCompatibleDC(hdcMem);
  // At least 1 by 1, so an empty paper rectangle still gives a bitmap.
  HBITMAP bitmap = CreateCompatibleBitmap(hdcMem, std::max(1, W), std::max(1, H));
  if (dc && bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (bFrontCover) FillFrontCoverBitmap(dc);
    if (bFrontCoverFromFeeder) FillFeederCoverBitmap(dc);
    BlendFrontCovers(dc);
    // The bitmap is selected out here so it can be deleted at the end.
    SelectObject(dc, old);
  }
  int ox = bFrontCover ? anCoverOffset[1] : 0, oy = bFrontCover ? anCoverOffset[3] : 0;
  // The side strip goes on the right, or on the left for page orders 2 and 3; s flips the
  // horizontal offsets for booklet mode 2.
  int xe = (nPageOrder == 2 || nPageOrder == 3) ? L : R;
  int s = nBooklet == 2 ? -1 : 1;
  HBRUSH cover = CreateSolidBrush(kCover), feeder = CreateSolidBrush(kFeederCover);
  {
    DrawScope scope(hdcMem, GetStockObject(NULL_PEN), cover);
    if (bFrontCover) {
      Rectangle(hdcMem, L + s * x1, B, R + s * x1, B + y1);
      Rectangle(hdcMem, xe, T + y1, xe + s * x1, B + y1);
    }
    if (bFrontCoverFromFeeder) {
      SelectObject(hdcMem, feeder);
      Rectangle(hdcMem, L + s * (x1 + ox), B, R + s * (x1 + ox), B + y1 + oy);
      Rectangle(hdcMem, xe, T + y1 + oy, xe + s * (x1 + ox), B + y1 + oy);
    }
    // Outlines are drawn after the fills, with NULL_BRUSH, so they frame the strips without
    // covering them.
    SelectObject(hdcMem, GetStockObject(NULL_BRUSH));
    SelectObject(hdcMem, GetStockObject(BLACK_PEN));
    if (bFrontCover) Rectangle(hdcMem, L + s * x1, T + y1, R + s * x1, B + y1);
    if (bFrontCoverFromFeeder) Rectangle(hdcMem, L + s * (x1 + ox), T + y1 + oy, R + s * (x1 + ox), B + y1 + oy);
  }
  DeleteObject(cover);
  DeleteObject(feeder);
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
}

// nPosterOption 0 to 3 gives a grid of 2 to 5 tiles a side; any other value draws nothing.
void CPagePreview::DrawPosterTiles() {
  if (nPosterOption < 0 || nPosterOption > 3) return;
  const int n = nPosterOption + 2;
  const int L = rcSheet.left, T = rcSheet.top, R = rcSheet.right, B = rcSheet.bottom, W = R - L, H = B - T;
  // Grid line k lies k/n of the way across: W = 200 and n = 3 give lines at L + 66 and L + 133.
  auto gx = [&](int k) { return L + (k * W) / n; };
  auto gy = [&](int k) { return T + (k * H) / n; };
  HPEN tile = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HPEN frame = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
  HPEN shadow = CreatePen(PS_SOLID, 4, RGB(113, 113, 113));
  HBRUSH gutter = CreateSolidBrush(RGB(128, 128, 128));
  {
    // The scope saves the current pen and brush, since the loops below select others without
    // putting them back.
    DrawScope scope(hdcMem, GetCurrentObject(hdcMem, OBJ_PEN), GetCurrentObject(hdcMem, OBJ_BRUSH));
    for (int k = 1; k < n; ++k) {
      RECT band{gx(k) - 1, T, gx(k) + 1, B};
      Rectangle(hdcMem, band.left, band.top, band.right, band.bottom);
      // Each 2-pixel gutter is outlined with the current pen, then filled grey.
      if (gutter) FillRect(hdcMem, &band, gutter);
    }
    for (int k = 1; k < n; ++k) {
      RECT band{L, gy(k) - 1, R, gy(k) + 1};
      Rectangle(hdcMem, band.left, band.top, band.right, band.bottom);
      if (gutter) FillRect(hdcMem, &band, gutter);
    }
    // e is the frame inset at the outer top and left edges: 4 for a 5 by 5 grid, 3 otherwise.
    const int e = n == 5 ? 4 : 3;
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        int x0 = c == 0 ? L : gx(c) + 1, x1 = c == n - 1 ? R : gx(c + 1) - 1;
        int y0 = r == 0 ? T : gy(r) + 1, y1 = r == n - 1 ? B : gy(r + 1) - 1;
        SelectObject(hdcMem, tile);
        // abTileSelected is read row by row at r * n + c, up to 25 entries for n = 5. Unselected
        // tiles are filled light grey; selected ones stay unfilled and get a white 4-pixel frame
        // inset from the tile.
        if (!abTileSelected[r * n + c]) {
          SelectObject(hdcMem, GetStockObject(LTGRAY_BRUSH));
          Rectangle(hdcMem, x0, y0, x1, y1);
        } else {
          SelectObject(hdcMem, GetStockObject(NULL_BRUSH));
          Rectangle(hdcMem, x0, y0, x1, y1);
          int fl = c == 0 ? L + e : gx(c) + 4, ft = r == 0 ? T + e : gy(r) + 4;
          int fr = c == n - 1 ? R - 3 : gx(c + 1) - 3, fb = r == n - 1 ? B - 3 : gy(r + 1) - 3;
          SelectObject(hdcMem, frame);
          Rectangle(hdcMem, fl, ft, fr, fb);
        }
      }
    }
    // A 4-pixel grey shadow along the bottom and right of the sheet.
    SelectObject(hdcMem, shadow);
    Line(hdcMem, L + 1, B + 2, R, B + 2);
    Line(hdcMem, R + 2, T + 2, R + 2, B + 2);
  }
  DeleteObject(gutter);
  DeleteObject(tile);
  DeleteObject(frame);
  DeleteObject(shadow);
}
