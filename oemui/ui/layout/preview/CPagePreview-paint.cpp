// CPagePreview: the paint: the visible button, the paper in proportion, the n-up layout, the pages
// in their order, binding and booklet marks, mirror, rotation and the copy to the button.
#include <algorithm>
#include <cmath>

#include "CPagePreview.h"
#include "PreviewDrawing.h"

using previewdraw::Width;
using previewdraw::Height;

namespace {

// Rounds as the picture does: up when the first decimal is 4 or more, else down.
int RoundPicture(double value) {
  // Clamping keeps the floor and the int casts in range. The 1e-9 lifts a product that lands just
  // under a whole tenth: 2.4 - 2 gives 0.3999..., and times 10 that is just under 4, so without it
  // 2.4 would round to 2 instead of 3. 2.35 gives tenth 3 and stays 2; -1.7 has whole -2 and tenth
  // 3, so it gives -2.
  value = std::clamp(value, -1.0e6, 1.0e6);
  double whole = std::floor(value);
  int tenth = static_cast<int>(std::floor((value - whole) * 10.0 + 1e-9));
  return static_cast<int>(whole) + (tenth >= 4 ? 1 : 0);
}

}  // namespace

// Eight times the larger side of the button, and never below 8, since the 1 in the list covers an
// empty button: a 100 by 80 button gives 800. It bounds the large-format page and roll widths and
// the scaled cells.
int CPagePreview::SideLimit() const { return 8 * std::max({Width(rcButton), Height(rcButton), 1}); }

// Half of SideLimit: four times the larger button side, and at least 4.
int CPagePreview::TextLimit() const { return 4 * std::max({Width(rcButton), Height(rcButton), 1}); }

void CPagePreview::ChooseVisibleButton() {
  // Only codes 2 and 4 of nPagesPerSheetCode turn the sheet. Orientation 1 shows the portrait
  // button, or with a turn the landscape one with sheet orientation 2. Orientation 2 with a turn
  // shows the portrait button with sheet orientation 1. Every other case, including orientation 2
  // unturned or any other value, shows the landscape button.
  nSheetOrientation = nOrientation;
  bool turns = nPagesPerSheetCode == 2 || nPagesPerSheetCode == 4;
  HWND shown = nullptr;
  if (nOrientation == 1) {
    shown = turns ? hwndPreviewLand : hwndPreviewPort;
    if (turns) nSheetOrientation = 2;
  } else if (nOrientation == 2 && turns) {
    shown = hwndPreviewPort;
    nSheetOrientation = 1;
  } else {
    shown = hwndPreviewLand;
  }
  // The inequality test keeps a single handle used for both buttons from being hidden right after
  // it is chosen, and a null handle is skipped.
  HWND hidden = shown == hwndPreviewPort ? hwndPreviewLand : hwndPreviewPort;
  if (hidden && hidden != shown) ShowWindow(hidden, SW_HIDE);
  if (shown) ShowWindow(shown, SW_SHOW);
  // Paint stops when this stays null, so the rest of the paint can take hwndVisible as a window.
  hwndVisible = shown;
}

void CPagePreview::FitPaper(int w, int h, const RECT& area, RECT* out) {
  // Large format has its own sizing, anchored at the area's corner; otherwise the paper is scaled
  // into the area and centred.
  if (bLargeFormat) {
    FitPaperLargeFormat(w, h, area, out);
    return;
  }
  int W = Width(area), H = Height(area);
  // The reference size is at least 2794 by 4318, so a paper at or above it fills fixed fractions
  // of the area and a smaller one shrinks in proportion. A 2794 by 4318 paper in a 100 by 120
  // area, orientation 1, gives 62 by RoundPicture(104.4) = 105.
  double refW = std::max(w, 2794), refH = std::max(h, 4318);
  int o = nOrientation;
  // Codes 2 and 4 swap orientations 1 and 2, as ChooseVisibleButton does, so the paper's shape
  // matches the turned sheet.
  if (nPagesPerSheetCode == 2 || nPagesPerSheetCode == 4) o = o == 1 ? 2 : (o == 2 ? 1 : o);
  int pw = 0, ph = 0;
  if (o == 1) {
    pw = RoundPicture(double(w) * W * 0.62 / refW);
    ph = RoundPicture(double(h) * H * 0.87 / refH);
  } else if (o == 2) {
    // Turned paper takes its width from the paper height and its height from the paper width, with
    // other fractions of the area.
    pw = RoundPicture(double(h) * W * 0.85 / refH);
    ph = RoundPicture(double(w) * H * 0.56 / refW);
  } else {
    // An orientation other than 1 or 2 gives an empty rectangle at the area's top-left corner.
    SetRect(out, area.left, area.top, area.left, area.top);
    return;
  }
  // Centred by integer halves; a paper larger than the area starts above or left of it.
  int left = area.left + (W - pw) / 2, top = area.top + (H - ph) / 2;
  SetRect(out, left, top, left + pw, top + ph);
}

void CPagePreview::ComputeRectangles() {
  RECT r{};
  // rcButton is first the window rectangle mapped from screen into the button's client
  // coordinates; Paint replaces it with the client rectangle after BeginPaint. A banner keeps the
  // sheet as the whole button.
  GetWindowRect(hwndVisible, &r);
  MapWindowPoints(nullptr, hwndVisible, reinterpret_cast<POINT*>(&r), 2);
  rcButton = r;
  rcSheet = rcButton;
  m_textOffsetX = m_textOffsetY = 0;
  if (!bBanner) {
    FitPaper(nDocPaperWidth, nDocPaperHeight, rcButton, &rcSheet);
    rcPaper = rcSheet;
  } else {
    rcPaper = rcSheet;
  }
  // With fit to paper, rcPaper is refitted to the destination paper while rcSheet keeps the
  // document's, except in large format and booklets, where the two end up equal.
  if (bFitToPaper) {
    FitPaper(nDestPaperWidth, nDestPaperHeight, rcButton, &rcPaper);
    if (bLargeFormat) rcSheet = rcPaper;
  }
  if (nBooklet) rcSheet = rcPaper;
  // The gap scales with the sheet: 62 by 105 gives 167 / 28 = 5. It spaces the n-up cells, the
  // ends of the binding marks and the roll trim.
  nGap = (Width(rcSheet) + Height(rcSheet)) / 28;
  // Runs last because it trims rcPaper after every other rule has set it.
  if (bSaveRollPaper) SaveRollPaperAdjust();
}

void CPagePreview::ComputeLayout() {
  int W = Width(rcSheet), H = Height(rcSheet);
  // An empty sheet borrows a 2794 by 4318 shape so the ratios below stay defined.
  if (IsRectEmpty(&rcSheet)) W = 2794, H = 4318;
  int rows = 1, columns = 1;
  // Code 2 gives two cells side by side in orientation 1 and stacked otherwise; code 4 gives 2 by
  // 3 or 3 by 2; codes 3, 5 and 6 give square grids of 2, 3 and 4; code 1 and any other value give
  // one cell.
  switch (nPagesPerSheetCode) {
    case 2: rows = nOrientation == 1 ? 1 : 2, columns = nOrientation == 1 ? 2 : 1; break;
    case 3: rows = columns = 2; break;
    case 4: rows = nOrientation == 1 ? 2 : 3, columns = nOrientation == 1 ? 3 : 2; break;
    case 5: rows = columns = 3; break;
    case 6: rows = columns = 4; break;
    default: break;
  }
  nRows = rows, nColumns = columns;
  if (rows == 1 && columns == 1) {
    nCellWidth = W, nCellHeight = H, nRowGap = 0, nColumnGap = 0;
  } else {
    int code = nPagesPerSheetCode;
    // a is cell height per 100 of width. For codes 3, 5 and 6 it is the sheet's own height to
    // width; for 2 and 4 it is width to height, so each cell has the sheet's shape turned.
    long long a = (code == 3 || code == 5 || code == 6) ? (H > 0 ? (long long)H * 100 / std::max(W, 1) : 1)
                                                         : (long long)W * 100 / std::max(H, 1);
    // At least 1, so the division below is never by zero.
    if (a < 1) a = 1;
    // Cells are first sized by height, with a gap above, between and below the rows. Code 3 on a
    // 62 by 105 sheet with gap 5 gives a = 169, height 45, width 26, row gap 5 and column gap 3.
    nCellHeight = (H - (rows + 1) * nGap) / rows;
    nCellWidth = static_cast<int>(nCellHeight * 100LL / a);
    nRowGap = (H - rows * nCellHeight) / (rows + 1);
    nColumnGap = (W - columns * nCellWidth) / (columns + 1);
    // When height-first sizing leaves columns less than half a gap apart, the cells are sized by
    // width instead and the height follows from a.
    if (nColumnGap < nGap / 2) {
      nCellWidth = (W - (columns + 1) * nGap) / columns;
      nCellHeight = static_cast<int>(a * nCellWidth / 100);
      nRowGap = (H - rows * nCellHeight) / (rows + 1);
      nColumnGap = (W - columns * nCellWidth) / (columns + 1);
    }
  }
  // Scaling applies to a single page outside large format, or to nPdl 5 sent as a 24-bit bitmap.
  // The 64-bit product and the clamp to SideLimit keep a huge percentage from overflowing; 50% of
  // a 62-wide cell gives 31.
  if ((nPagesPerSheetCode == 1 && nScalePercent != 100 && !bLargeFormat) || (nPdl == 5 && bSendAsBitmap24)) {
    const long long limit = SideLimit();
    nCellWidth = static_cast<int>(std::clamp<long long>((long long)nCellWidth * nScalePercent / 100, -limit, limit));
    nCellHeight = static_cast<int>(std::clamp<long long>((long long)nCellHeight * nScalePercent / 100, -limit, limit));
  }
  // Borderless pages have no indent; otherwise it is a 28th of each cell side, summed. The line
  // step is a 24th of the larger side, and at least 2.
  nContentIndent = bBorderless ? 0 : nCellWidth / 28 + nCellHeight / 28;
  nLineStep = std::max(2, std::max(nCellWidth, nCellHeight) / 24);
}

void CPagePreview::DrawPages() {
  // Booklets force the order: booklet 2 runs rows right to left, any other booklet left to right.
  if (nBooklet) nPageOrder = nBooklet == 2 ? 2 : 0;
  int cellWidth = nCellWidth, cellHeight = nCellHeight;
  // Actual size outside booklets makes each cell the size of the fitted paper.
  if (bFitToPaper && bFitIsActualSize && !nBooklet) cellWidth = Width(rcPaper), cellHeight = Height(rcPaper);
  int page = 1;
  // r and c start at 1 and each cell is preceded by a gap, so column 2 in the code 3 example
  // starts 2 * 3 + 26 = 32 past the sheet's left.
  auto cell = [&](int r, int c) {
    rcCell.left = rcSheet.left + c * nColumnGap + (c - 1) * cellWidth;
    rcCell.top = rcSheet.top + r * nRowGap + (r - 1) * cellHeight;
    rcCell.right = rcCell.left + cellWidth;
    rcCell.bottom = rcCell.top + cellHeight;
    if (!bLargeFormat && bFitToPaper && bScaleToFit) {
      // Centred on the paper, or in its place on a booklet's halves; either way it stays on the paper.
      if (!nBooklet) {
        int left = rcPaper.left + (Width(rcPaper) - cellWidth) / 2, top = rcPaper.top + (Height(rcPaper) - cellHeight) / 2;
        rcCell = RECT{left, top, left + cellWidth, top + cellHeight};
      }
      if (rcCell.left < rcPaper.left || rcCell.right > rcPaper.right) rcCell.left = rcPaper.left, rcCell.right = rcPaper.right;
      if (rcCell.top < rcPaper.top || rcCell.bottom > rcPaper.bottom) rcCell.top = rcPaper.top, rcCell.bottom = rcPaper.bottom;
    }
    DrawCell(page);
    // Fold codes 2, 3 and 7 keep page at 1, since DrawCell draws their fold marks instead of
    // numbered content.
    if (nFoldCode != 2 && nFoldCode != 3 && nFoldCode != 7) ++page;
    // Poster tiles are drawn after each cell's content, only for one page per sheet with nDuplex
    // 1.
    if (bPoster && nPagesPerSheetCode == 1 && nDuplex == 1) DrawPosterTiles();
  };
  // Order 0 and unknown values go row by row left to right, 1 column by column top down, 2 rows
  // right to left, 3 columns from the right; page numbers follow the visit.
  switch (nPageOrder) {
    case 1:
      for (int c = 1; c <= nColumns; ++c)
        for (int r = 1; r <= nRows; ++r) cell(r, c);
      break;
    case 2:
      for (int r = 1; r <= nRows; ++r)
        for (int c = nColumns; c >= 1; --c) cell(r, c);
      break;
    case 3:
      for (int c = nColumns; c >= 1; --c)
        for (int r = 1; r <= nRows; ++r) cell(r, c);
      break;
    default:
      for (int r = 1; r <= nRows; ++r)
        for (int c = 1; c <= nColumns; ++c) cell(r, c);
      break;
  }
}

void CPagePreview::DrawCell(int pageNumber) {
  // A sheet too small for its gaps gives cells of no or negative size: there is nothing to draw.
  if (rcCell.right <= rcCell.left || rcCell.bottom <= rcCell.top) return;
  // The first matching kind wins: envelope, then banner, then fold codes 2, 3 and 7, then ordinary
  // page content.
  if (bEnvelope) {
    DrawEnvelope(pageNumber);
  } else if (bBanner) {
    DrawBanner();
  } else if (nFoldCode == 2 || nFoldCode == 3 || nFoldCode == 7) {
    DrawFoldMarks();
  } else {
    DrawPageContent(pageNumber);
  }
}

COLORREF CPagePreview::BackgroundColor() {
  // The window DC's origin is the window's corner. GetPixel gives CLR_INVALID for points outside
  // its clip, so three points are tried before the system's button face colour.
  HDC dc = GetWindowDC(hwndVisible);
  COLORREF color = CLR_INVALID;
  if (dc) {
    color = GetPixel(dc, 200, 100);
    if (color == CLR_INVALID) color = GetPixel(dc, 1, 1);
    if (color == CLR_INVALID) color = GetPixel(dc, rcButton.right - 1, rcButton.bottom - 1);
    ReleaseDC(hwndVisible, dc);
  }
  return color == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : color;
}

void CPagePreview::FillBackground(HDC dc, int size) {
  // Fills the size by size square at the origin; if the brush can't be created nothing is filled.
  HBRUSH brush = CreateSolidBrush(BackgroundColor());
  RECT square{0, 0, size, size};
  if (brush) {
    FillRect(dc, &square, brush);
    DeleteObject(brush);
  }
}

XFORM CPagePreview::RotationTransform(double degrees, int dx, int dy, int bitmapWidth, int bitmapHeight) const {
  // Rotates by degrees about t = (bw - bitmapWidth / 2, bh - bitmapHeight / 2) and moves t to (dx,
  // dy): the translation makes c * tx - s * ty + eDx equal dx, and likewise for y. The halves are
  // integer divisions. For a 100 by 100 button and bitmap, CopyToButton's quarter turn pivots on
  // (50, 50) and leaves it in place.
  int bw = Width(rcButton), bh = Height(rcButton);
  double tx = bw - bitmapWidth / 2, ty = bh - bitmapHeight / 2;
  double radians = degrees * 3.14159265358979323846 / 180.0;
  double c = std::cos(radians), s = std::sin(radians);
  XFORM x{};
  x.eM11 = static_cast<float>(c);
  x.eM12 = static_cast<float>(s);
  x.eM21 = static_cast<float>(-s);
  x.eM22 = static_cast<float>(c);
  x.eDx = static_cast<float>(-(tx * c - ty * s) + dx);
  x.eDy = static_cast<float>(-(tx * s + ty * c) + dy);
  return x;
}

void CPagePreview::SetRotation(HDC dc, double degrees, int dx, int dy, int bitmapWidth, int bitmapHeight) {
  // GDI ignores SetWorldTransform unless the DC is in advanced mode; the transform stays on the DC
  // until it is reset.
  SetGraphicsMode(dc, GM_ADVANCED);
  XFORM x = RotationTransform(degrees, dx, dy, bitmapWidth, bitmapHeight);
  SetWorldTransform(dc, &x);
}

void CPagePreview::DrawBindingMarks() {
  HPEN black = CreatePen(PS_SOLID, 1, Wash(RGB(0, 0, 0)));
  HPEN grey = CreatePen(PS_SOLID, 1, Wash(RGB(128, 128, 128)));
  HPEN white = CreatePen(PS_SOLID, 1, Wash(RGB(255, 255, 255)));
  // The previous pen is kept so it can be restored before the three pens are deleted.
  HGDIOBJ old = SelectObject(hdcMem, grey);
  // One mark across the edge: `out` is the distance outside the paper, `along` the position on it.
  auto line = [&](HPEN pen, int along, int out0, int out1) {
    SelectObject(hdcMem, pen);
    // Flipped pages mark the top edge with vertical strokes; right-to-left orders mark the right
    // edge and others the left, with horizontal strokes. A negative out reaches onto the paper.
    if (bFlipPagesUp) {
      MoveToEx(hdcMem, along, rcPaper.top - out0, nullptr);
      LineTo(hdcMem, along, rcPaper.top - out1);
    } else if (nPageOrder == 2 || nPageOrder == 3) {
      int edge = rcPaper.right - 1;
      MoveToEx(hdcMem, edge + out0, along, nullptr);
      LineTo(hdcMem, edge + out1, along);
    } else {
      MoveToEx(hdcMem, rcPaper.left - out0, along, nullptr);
      LineTo(hdcMem, rcPaper.left - out1, along);
    }
  };
  int start = bFlipPagesUp ? rcPaper.left : rcPaper.top, end = bFlipPagesUp ? rcPaper.right : rcPaper.bottom;
  // One stitch every 5 pixels, half a gap in from each end, while p + 1 stays below the far limit:
  // from 10 to 115 with gap 5, p runs 12, 17, ... 107, giving 20 stitches. Each stitch is three
  // strokes on p and a grey and a black stroke on p + 1, the black crossing 3 pixels onto the
  // paper.
  for (int p = start + nGap / 2; p + 1 < end - nGap / 2; p += 5) {
    line(grey, p, 7, 5);
    line(white, p, 5, 3);
    line(grey, p, 3, 1);
    line(grey, p + 1, 5, 3);
    line(black, p + 1, 3, -3);
  }
  SelectObject(hdcMem, old);
  DeleteObject(black);
  DeleteObject(grey);
  DeleteObject(white);
}

void CPagePreview::DrawBookletFold() {
  // A dotted fold across the middle: vertical for orientation 1, one pixel left of centre,
  // horizontal otherwise.
  HPEN pen = CreatePen(PS_DOT, 1, Wash(RGB(128, 128, 128)));
  HGDIOBJ old = SelectObject(hdcMem, pen);
  if (nOrientation == 1) {
    int x = rcPaper.left + Width(rcPaper) / 2 - 1;
    MoveToEx(hdcMem, x, rcPaper.top, nullptr);
    LineTo(hdcMem, x, rcPaper.bottom);
  } else {
    int y = rcPaper.top + Height(rcPaper) / 2;
    MoveToEx(hdcMem, rcPaper.left, y, nullptr);
    LineTo(hdcMem, rcPaper.right, y);
  }
  SelectObject(hdcMem, old);
  DeleteObject(pen);
}

void CPagePreview::MirrorPicture(int bitmapWidth, int bitmapHeight) {
  // Column x - i takes column `from` + i, for i below `count`, in the rows from `top` down.
  auto mirror = [&](int x, int top, int count, int height, int from) {
    // StretchBlt with a negative destination width mirrors left to right. Outside large format, or
    // with nothing to copy, the whole band is mirrored in one call.
    if (!bLargeFormat || count <= 0 || height <= 0) {
      StretchBlt(hdcMem, x, top, -count, height, hdcMem, from, top, count, height, SRCCOPY);
      return;
    }
    // A large-format picture may be many times its button (up to SideLimit a side), and its copy
    // onto the roll shows only the part under the button: only that part is mirrored, each of its
    // pixels as the whole mirror gives it (from the same column), so that the work is bounded by
    // the button as the rest of the paint is.
    const RECT shown = RollCopyShown(bitmapWidth, bitmapHeight);
    // Clips destination columns x - count + 1 to x, and the rows, to the shown part; the source
    // starts x - last columns past from. With x 99, count 100, from 0 and shown columns 20 to 49,
    // columns 20 to 49 take source 79 down to 50, as the full mirror would.
    const int first = std::max(x - count + 1, int(shown.left)), last = std::min(x, int(shown.right) - 1);
    const int rowTop = std::max(top, int(shown.top)), rows = std::min(top + height, int(shown.bottom)) - rowTop;
    if (first > last || rows <= 0) return;
    const int columns = last - first + 1;
    StretchBlt(hdcMem, last, rowTop, -columns, rows, hdcMem, from + (x - last), rowTop, columns, rows, SRCCOPY);
  };
  if (bBanner) {
    // A banner mirrors its sheet rather than its paper.
    mirror(rcSheet.right - 1, rcSheet.top, Width(rcSheet), Height(rcSheet), rcSheet.left);
    return;
  }
  // Outside large format the band is one column wider than the paper and ends one pixel left of
  // its right edge; large format ends on the right edge itself.
  int w = Width(rcPaper) + 1;
  int x = bLargeFormat ? rcPaper.right : rcPaper.right - 1;
  mirror(x, rcPaper.top, w, Height(rcPaper), rcPaper.left);
}

// The corner pictures come from hBitmapModule, which nothing sets: without it nothing is drawn.
void CPagePreview::DrawCornerBitmap(UINT id, int placement) {
  // An id of 0 also draws nothing.
  if (!hBitmapModule || !id) return;
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(hBitmapModule, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
  if (!bitmap) return;
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  // Placement 0 is the top-left corner, 1 bottom-right, 2 bottom-left and 3 top-right; any other
  // value acts as 1.
  int x = placement == 0 ? rcPaper.left : rcPaper.right - info.bmWidth;
  int y = placement == 0 ? rcPaper.top : rcPaper.bottom - info.bmHeight;
  if (placement == 2) x = rcPaper.left;
  if (placement == 3) y = rcPaper.top;
  HDC source = CreateCompatibleDC(hdcMem);
  if (source) {
    HGDIOBJ old = SelectObject(source, bitmap);
    // The bitmap's top-left pixel is taken as its transparent colour.
    TransparentBlt(hdcMem, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight,
                   GetPixel(source, 0, 0));
    SelectObject(source, old);
    DeleteDC(source);
  }
  DeleteObject(bitmap);
}

void CPagePreview::CopyToButton(int bitmapWidth, int bitmapHeight) {
  // The quarter turn stays on hdcPaint for the copies below and for the focus frame.
  if (bRotate90) {
    SetRotation(hdcPaint, 90.0, Width(rcButton) - bitmapHeight / 2, Height(rcButton) - bitmapWidth / 2, bitmapWidth,
                bitmapHeight);
  }
  if (bBanner) {
    // A banner copies only its sheet; cover offsets don't apply.
    BitBlt(hdcPaint, rcSheet.left, rcSheet.top, Width(rcSheet), Height(rcSheet), hdcMem, rcSheet.left, rcSheet.top,
           SRCCOPY);
    return;
  }
  bool rightToLeft = nPageOrder == 2 || nPageOrder == 3;
  // Outside booklets, right-to-left orders negate the first two cover offsets in the member
  // itself; Paint calls ComputeCoverOffsets before each copy.
  if (rightToLeft && !nBooklet) anCoverOffset[0] = -anCoverOffset[0], anCoverOffset[1] = -anCoverOffset[1];
  int x1 = anCoverOffset[0], x2 = anCoverOffset[1], y1 = anCoverOffset[2], y2 = anCoverOffset[3];
  bool front = bFrontCoverFromFeeder || bFrontCover;
  // X brings in the first and second offsets, Y the third and fourth: with both, the copy reaches
  // back by both sums; with either one, or right to left, by the first offsets only; otherwise not
  // at all.
  bool X = bBackCoverFromFeeder || nDuplex != 1 || (rightToLeft && front);
  bool Y = bBackCover || nDuplex != 1;
  int dx = 0, dy = 0;
  if (X && Y) {
    dx = x1 + x2, dy = y1 + y2;
  } else if (X || Y || rightToLeft) {
    dx = x1, dy = y1;
  }
  int left = rcPaper.left - dx, top = rcPaper.top - dy;
  int width = Width(rcPaper) + dx, height = Height(rcPaper) + dy;
  // A front cover or right-to-left order widens the copy by all offsets. With x1 3, x2 2, y1 4, y2
  // 1, X and Y and a front cover, it starts 5 left of and 5 above the paper and grows by 10 each
  // way.
  if (front || rightToLeft) width += x1 + x2, height += y1 + y2;
  BitBlt(hdcPaint, left, top, width, height, hdcMem, left, top, SRCCOPY);
}

void CPagePreview::DrawFocus() {
  HWND focus = GetFocus();
  // The frame is drawn only while one of the two preview buttons has keyboard focus.
  if (!focus || (focus != hwndPreviewPort && focus != hwndPreviewLand)) return;
  RECT r = rcSheet;
  if (bLargeFormat) {
    // Large format resets the roll's world transform so the frame sits on the button unturned, 7
    // pixels wider and 27 taller; otherwise it surrounds the sheet 9 pixels out.
    ModifyWorldTransform(hdcPaint, nullptr, MWT_IDENTITY);
    r = rcButton;
    r.right += 7;
    r.bottom += 27;
  } else {
    InflateRect(&r, 9, 9);
  }
  DrawFocusRect(hdcPaint, &r);
}

void CPagePreview::Paint() {
  // The button must be chosen before its rectangles are measured and the layout computed before
  // pages are drawn. Everything is drawn into a memory bitmap and copied once; the focus frame
  // then goes straight onto the screen.
  ChooseVisibleButton();
  if (!hwndVisible) return;
  ComputeRectangles();
  PAINTSTRUCT ps{};
  hdcPaint = BeginPaint(hwndVisible, &ps);
  if (!hdcPaint) return;
  // From here rcButton is the client rectangle, which the remaining steps measure against.
  GetClientRect(hwndVisible, &rcButton);
  int buttonWidth = Width(rcButton), buttonHeight = Height(rcButton);
  // Large format paints into a bitmap the size of the paper, up to SideLimit a side; others into
  // one the size of the button. The max keeps it at least 1 by 1.
  int memoryWidth = bLargeFormat ? Width(rcPaper) : buttonWidth;
  int memoryHeight = bLargeFormat ? Height(rcPaper) : buttonHeight;
  HBITMAP bitmap = CreateCompatibleBitmap(hdcPaint, std::max(1, memoryWidth), std::max(1, memoryHeight));
  hdcMem = CreateCompatibleDC(hdcPaint);
  HGDIOBJ oldBitmap = nullptr;
  if (hdcMem && bitmap) {
    oldBitmap = SelectObject(hdcMem, bitmap);
    BITMAP info{};
    // The bitmap's real size goes to the mirror and the copy.
    GetObjectW(bitmap, sizeof(info), &info);
    FillBackground(hdcMem, buttonWidth);
    ComputeLayout();
    ComputeCoverOffsets();
    // Back covers come before the white paper so it lies over them; front covers come last so they
    // lie over every mark.
    DrawBackCovers();
    // Banners and fold code 3 get no white paper or outline.
    if (!bBanner && nFoldCode != 3) {
      HGDIOBJ oldBrush = SelectObject(hdcMem, GetStockObject(WHITE_BRUSH));
      HGDIOBJ oldPen = SelectObject(hdcMem, GetStockObject(BLACK_PEN));
      Rectangle(hdcMem, rcPaper.left, rcPaper.top, rcPaper.right, rcPaper.bottom);
      SelectObject(hdcMem, oldPen);
      SelectObject(hdcMem, oldBrush);
    }
    DrawPages();
    if (bLargeFormat) {
      if (bRollPaper) {
        DrawRoll();
      } else {
        ComputeSheetArea();
      }
    }
    // Mirroring runs after the pages and roll area but before the marks, so the marks are not
    // mirrored.
    if (bMirror) MirrorPicture(info.bmWidth, info.bmHeight);
    // Two-sided and booklet marks, then the corner picture.
    int o = nSheetOrientation;
    bool rtl = (GetLayout(hdcMem) & LAYOUT_RTL) != 0;
    // second is true when exactly one of these holds: the memory DC has a right-to-left layout, or
    // the page order runs right to left. It picks between two corner pictures.
    bool second = rtl != (nPageOrder == 2 || nPageOrder == 3);
    // With nDuplex 1, only booklet folds and, for fold codes, a corner picture are drawn.
    // Otherwise binding marks are drawn unless staple, punch and fold codes are all set, and the
    // corner picture only without a fold.
    if (nDuplex == 1) {
      if (nBooklet) DrawBookletFold();
      if (nFoldCode) DrawCornerBitmap(o == 1 ? 118 : 111, o == 1 ? 1 : 0);
    } else {
      if (nBooklet) {
        DrawBookletFold();
      } else if (!(nStapleCode && nPunchCode && nFoldCode)) {
        DrawBindingMarks();
      }
      if (!nFoldCode) {
        UINT id = bFlipPagesUp ? (second ? 124 : 118) : (second ? 122 : 120);
        DrawCornerBitmap(id, (nPageOrder == 2 || nPageOrder == 3) ? 2 : 1);
      }
    }
    // Out-of-range codes are written back as 0, so later paints see them as none.
    if (nStapleCode < 0 || nStapleCode > 12) nStapleCode = 0;
    // Code 9 is drawn as stitching; otherwise the accessory kind picks the staple drawing, and
    // kind 2 draws only when bLetterOrA4 is set.
    if (nStapleCode > 0) {
      if (nStapleCode == 9) {
        DrawStitchMarks();
      } else if (nAccessoryKind == 1) {
        DrawStapleMarksKind1();
      } else if (nAccessoryKind == 2) {
        if (bLetterOrA4) DrawStapleMarksKind2();
      } else {
        DrawStapleMarks();
      }
    }
    if (nPunchCode < 0 || nPunchCode > 3) nPunchCode = 0;
    if (nPunchCode > 0) {
      DrawPunchMarks();
      // Staple codes 1 and 10 are drawn again after the punch marks so they lie on top.
      if (nStapleCode == 1 || nStapleCode == 10) DrawStapleMarks();
    }
    if (nFoldCode < 0 || nFoldCode > 9) nFoldCode = 0;
    if (nFoldCode > 0) DrawFoldMarks();
    DrawFrontCovers();
    // Flushes batched GDI work on the memory DC before the copy reads it.
    GdiFlush();
    if (bLargeFormat) {
      CopyOntoRoll(info.bmWidth, info.bmHeight);
    } else {
      CopyToButton(info.bmWidth, info.bmHeight);
    }
    DrawFocus();
  }
  // Cleanup runs after EndPaint. The memory DC's clip and bitmap are restored before deletion, and
  // both DC members are cleared so no later call draws to a freed DC.
  EndPaint(hwndVisible, &ps);
  if (hdcMem) {
    SelectClipRgn(hdcMem, nullptr);
    if (oldBitmap) SelectObject(hdcMem, oldBitmap);
    DeleteDC(hdcMem);
  }
  if (bitmap) DeleteObject(bitmap);
  hdcMem = nullptr;
  hdcPaint = nullptr;
}
