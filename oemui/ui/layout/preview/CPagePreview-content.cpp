// CPagePreview: what one page of the picture carries: grey text lines, the letter figure and the
// bar chart, the page number, the watermark, and the envelope and banner pictures.
#include <algorithm>
#include <cmath>

#include "CPagePreview.h"
#include "PreviewDrawing.h"

using previewdraw::Width;
using previewdraw::Height;
using previewdraw::Line;

namespace {

// Grey level for each watermark shade, read with nWatermarkShade clamped to 0..9. DrawWatermark
// uses it for the channels that are not held at 255, so a lower entry gives a stronger tint.
const int kWatermarkGrey[10] = {215, 185, 165, 135, 120, 100, 70, 50, 30, 0};

// Paints a solid rectangle with a temporary brush, then frees the brush. If the brush cannot be
// made, nothing is drawn. FillRect fills up to, but not including, the right and bottom edges.
void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  if (!brush) return;
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

// The shift of the content for scales below 100 (none on large-format printers).
void CPagePreview::ScaleOffsets(int* ox, int* oy) const {
  *ox = *oy = 0;
  // Large-format layout is switched off when nPdl is 5 and bSendAsBitmap24 is set. DrawTextLines
  // and DrawBarChart repeat the same test, so all three must change together.
  bool largeFormat = bLargeFormat && !(nPdl == 5 && bSendAsBitmap24);
  // At 100 percent or more, or on large format, the content sits at the cell origin and both
  // offsets stay 0.
  if (largeFormat || nScalePercent >= 100) return;
  // When centred, the cell moves so its middle meets the sheet's middle: a 200-wide sheet and a
  // 120-wide cell give ox = 100 - 60 = 40. Otherwise both axes shift by the same nGap -
  // nContentIndent.
  if (bCenterOnPage) {
    *ox = Width(rcSheet) / 2 - Width(rcCell) / 2;
    *oy = Height(rcSheet) / 2 - Height(rcCell) / 2;
  } else {
    *ox = *oy = nGap - nContentIndent;
  }
}

// Grayscale and non-colour devices get a fixed dark grey, sepia tones that same grey, and only a
// colour device passes the requested colour on through Wash.
COLORREF CPagePreview::FigureColor(COLORREF color) const {
  if (bGrayscale || !bColorDevice) return Wash(RGB(64, 64, 64));
  if (bSepia) return SepiaTone(Wash(RGB(64, 64, 64)));
  return Wash(color);
}

// Draws the cell as a dotted grey frame (skipped on large format) and the paper as a solid black
// frame, both unfilled. The background colour behind the dots and the previous pen and brush are
// restored before the dotted pen is freed.
void CPagePreview::DrawFitOutlines() {
  HPEN dotted = CreatePen(PS_DOT, 1, Wash(RGB(128, 128, 128)));
  HGDIOBJ oldPen = SelectObject(hdcMem, dotted);
  HGDIOBJ oldBrush = SelectObject(hdcMem, GetStockObject(NULL_BRUSH));
  COLORREF oldBk = SetBkColor(hdcMem, RGB(192, 192, 192));
  if (!bLargeFormat) Rectangle(hdcMem, rcCell.left, rcCell.top, rcCell.right, rcCell.bottom);
  SelectObject(hdcMem, GetStockObject(BLACK_PEN));
  Rectangle(hdcMem, rcPaper.left, rcPaper.top, rcPaper.right, rcPaper.bottom);
  SetBkColor(hdcMem, oldBk);
  SelectObject(hdcMem, oldBrush);
  SelectObject(hdcMem, oldPen);
  DeleteObject(dotted);
}

// Paints page n into its cell: frames first, then the clip, then text lines, figures, watermark
// and page number. The clip is cleared at the end so later drawing is not cut to this cell.
void CPagePreview::DrawPageContent(int n) {
  bool nUp = nPagesPerSheetCode > 1;
  if (bFitToPaper && !bFitIsActualSize && !nBooklet) DrawFitOutlines();
  if (bPageBorders && nUp && !nBooklet) {
    HPEN pen = CreatePen(PS_SOLID, 1, Wash(RGB(0, 0, 0)));
    HGDIOBJ oldPen = SelectObject(hdcMem, pen);
    HGDIOBJ oldBrush = SelectObject(hdcMem, GetStockObject(NULL_BRUSH));
    Rectangle(hdcMem, rcCell.left, rcCell.top, rcCell.right, rcCell.bottom);
    SelectObject(hdcMem, oldBrush);
    SelectObject(hdcMem, oldPen);
    DeleteObject(pen);
  }
  RECT clip = rcSheet;
  // For n-up or fit-to-paper, the clip is the overlap of cell and paper. If they do not overlap,
  // IntersectRect gives an empty rectangle and nothing after this shows.
  if (nUp || bFitToPaper) IntersectRect(&clip, &rcCell, &rcPaper);
  // Shrinks the clip by one pixel on each side so the content does not paint over the frames just
  // drawn.
  InflateRect(&clip, -1, -1);
  HRGN region = CreateRectRgnIndirect(&clip);
  SelectClipRgn(hdcMem, region);
  // SelectClipRgn uses a copy of the region, so the region can be freed at once.
  if (region) DeleteObject(region);
  int dx = 0, dy = 0;
  // With roll paper saving, the content is pushed outward by m_textOffsetX and m_textOffsetY times
  // nContentIndent. Every drawing below receives the resulting dx and dy.
  if (bSaveRollPaper) dx = m_textOffsetX * nContentIndent, dy = m_textOffsetY * nContentIndent;
  DrawTextLines(n, dx, dy);
  // The figure and chart go on page 1, or on page 2 in booklet mode.
  if ((n == 1 && !nBooklet) || (n == 2 && nBooklet)) {
    DrawLetterFigure(dx, dy);
    DrawBarChart(dx, dy);
  }
  // The watermark needs nUiKind 3. With first-page-only set, it goes on the same page as the
  // figure.
  if (nUiKind == 3) {
    if (!bWatermarkFirstPageOnly || (nBooklet ? n == 2 : n == 1)) DrawWatermark();
  }
  if (nUp && !nBooklet) DrawPageNumber(n);
  SelectClipRgn(hdcMem, nullptr);
}

// Draws grey lines in paragraphs down to yEnd, the lower of the cell's inner bottom and the
// sheet's bottom less nGap, moved by dy. Above 100 percent, x1 is widened to the sheet's right
// edge, so lines can run past the cell.
void CPagePreview::DrawTextLines(int n, int dx, int dy) {
  HPEN pen = CreatePen(PS_SOLID, 1, Wash(RGB(128, 128, 128)));
  HGDIOBJ oldPen = SelectObject(hdcMem, pen);
  int x0 = rcCell.left + nContentIndent - dx, x1 = rcCell.right - nContentIndent + dx;
  int y = rcCell.top + nContentIndent - dy;
  int yEnd = dy + std::min<int>(rcCell.bottom - nContentIndent, rcSheet.bottom - nGap);
  int ox = 0, oy = 0;
  ScaleOffsets(&ox, &oy);
  bool largeFormat = bLargeFormat && !(nPdl == 5 && bSendAsBitmap24);
  if (!largeFormat && nScalePercent > 100) x1 = rcSheet.right;
  // Short last lines end at xs, the midpoint. Halving each end before adding keeps the sum inside
  // int range. Above 100 percent, a midpoint outside x0..x1 is replaced by x1.
  int xs = x0 / 2 + x1 / 2;
  if (!largeFormat && nScalePercent > 100 && (xs > x1 || xs < x0)) xs = x1;
  // A paragraph is a quarter of the remaining inner height, but at least three lines. Example:
  // nLineStep 4, cell top 0, bottom 200, indent 10. Then y starts at 10 and paragraph = max(12,
  // 180/4) = 45. The inner loop draws 11 full lines (used reaches 44), then one short line and a
  // blank step.
  int paragraph = std::max(3 * nLineStep, (rcCell.bottom - nContentIndent - y) / 4);
  int paragraphs = 0;
  while (y < yEnd) {
    // First line indented, full lines until the paragraph is used up, then a short line.
    int used = 0;
    bool first = true;
    while (y < yEnd && used + nLineStep < paragraph) {
      Line(hdcMem, (first ? x0 + nContentIndent : x0) + ox, y + oy, x1 + ox, y + oy);
      first = false;
      y += nLineStep;
      used += nLineStep;
    }
    if (y < yEnd) {
      Line(hdcMem, x0 + ox, y + oy, xs + ox, y + oy);
      y += nLineStep;
    }
    y += nLineStep;
    ++paragraphs;
    // In booklet mode, page 1 stops after two paragraphs.
    if (n == 1 && nBooklet && paragraphs == 2) break;
  }
  SelectObject(hdcMem, oldPen);
  DeleteObject(pen);
}

// Draws a filled glyph 5u square on a white patch at the cell's inner top-left, where u is a
// twentieth of the inner square side, at least 1. Example: a 100 by 140 cell with indent 10 gives
// e = 80 and u = 4, so the figure is 20 pixels.
void CPagePreview::DrawLetterFigure(int dx, int dy) {
  int e = std::min(Width(rcCell) - 2 * nContentIndent, Height(rcCell) - 2 * nContentIndent);
  int u = std::max(1, e / 20);
  int ox = 0, oy = 0;
  ScaleOffsets(&ox, &oy);
  int x = rcCell.left + nContentIndent - dx + ox, y = rcCell.top + nContentIndent - dy + oy;
  // The white patch is one pixel larger all round (two at the bottom) so the glyph stands clear of
  // the text lines behind it.
  FillBox(hdcMem, x - 1, y - 1, x + 5 * u + 1, y + 5 * u + 2, Wash(RGB(255, 255, 255)));
  // The twelve points trace a left stem with three arms reaching right at top, middle and bottom.
  // The +1 on the right-hand x values widens each arm by a pixel.
  POINT shape[12] = {{x, y},
                     {x, y + 5 * u},
                     {x + 4 * u + 1, y + 5 * u},
                     {x + 4 * u + 1, y + 4 * u},
                     {x + u + 1, y + 4 * u},
                     {x + u + 1, y + 3 * u},
                     {x + 3 * u + 1, y + 3 * u},
                     {x + 3 * u + 1, y + 2 * u},
                     {x + u + 1, y + 2 * u},
                     {x + u + 1, y + u},
                     {x + 4 * u + 1, y + u},
                     {x + 4 * u + 1, y}};
  HBRUSH brush = CreateSolidBrush(FigureColor(RGB(0, 0, 255)));
  HGDIOBJ oldBrush = SelectObject(hdcMem, brush);
  // NULL_PEN leaves only the brush fill, with no outline.
  HGDIOBJ oldPen = SelectObject(hdcMem, GetStockObject(NULL_PEN));
  Polygon(hdcMem, shape, 12);
  SelectObject(hdcMem, oldPen);
  SelectObject(hdcMem, oldBrush);
  DeleteObject(brush);
}

// Draws a framed four-bar chart in a square box of side e/2 at the inner bottom-left, shifted like
// the content below 100 percent. It returns early when the box top falls below the sheet's usable
// bottom.
void CPagePreview::DrawBarChart(int dx, int dy) {
  int e = std::min(Width(rcCell) - 2 * nContentIndent, Height(rcCell) - 2 * nContentIndent);
  int f = std::max(1, e / 20);
  RECT box{rcCell.left + nContentIndent - dx, rcCell.bottom - nContentIndent - e / 2, rcCell.left + nContentIndent + e / 2,
           rcCell.bottom + dy - nContentIndent};
  bool largeFormat = bLargeFormat && !(nPdl == 5 && bSendAsBitmap24);
  if (!largeFormat && nScalePercent < 100) {
    if (bCenterOnPage) {
      // Unlike ScaleOffsets, the centred shift also lifts the box by nContentIndent.
      OffsetRect(&box, Width(rcSheet) / 2 - Width(rcCell) / 2, Height(rcSheet) / 2 - Height(rcCell) / 2 - nContentIndent);
    } else {
      OffsetRect(&box, nGap - nContentIndent, 0);
    }
  }
  if (box.top > rcSheet.bottom - nGap) return;
  // l is the whole hundreds of the scale. At 100 to 199 percent the box moves 2 right and 2 up,
  // grows 3 for the white backing, then shrinks back 2, so the black frame lies one pixel outside
  // the original box. Below 100 percent, l is 0 and none of this changes the box.
  int l = nScalePercent / 100;
  OffsetRect(&box, 2 * l, -2 * l);
  InflateRect(&box, 3 * l, 3 * l);
  FillBox(hdcMem, box.left, box.top, box.right, box.bottom, Wash(RGB(255, 255, 255)));
  InflateRect(&box, -2 * l, -2 * l);
  COLORREF colors[4];
  // Bar colours follow the same grayscale, sepia and colour choice as FigureColor.
  if (bGrayscale || !bColorDevice) {
    colors[0] = Wash(RGB(117, 117, 117)), colors[1] = Wash(RGB(243, 243, 243)), colors[2] = Wash(RGB(204, 204, 204)),
    colors[3] = Wash(RGB(64, 64, 64));
  } else if (bSepia) {
    colors[0] = SepiaTone(Wash(RGB(255, 0, 0))), colors[1] = SepiaTone(Wash(RGB(255, 255, 0))),
    colors[2] = SepiaTone(Wash(RGB(0, 255, 0))), colors[3] = SepiaTone(Wash(RGB(64, 64, 64)));
  } else {
    colors[0] = Wash(RGB(255, 0, 0)), colors[1] = Wash(RGB(255, 255, 0)), colors[2] = Wash(RGB(0, 255, 0)),
    colors[3] = Wash(RGB(0, 0, 255));
  }
  // Each row is {left, right, top} in units of f, and each bar runs from its top down to the box
  // bottom. With f = 4, the first bar spans box.left + 4 to + 12 and starts 28 below the box top.
  const int bars[4][3] = {{1, 3, 7}, {3, 5, 4}, {5, 7, 5}, {7, 9, 2}};
  for (int i = 0; i < 4; ++i) {
    FillBox(hdcMem, box.left + bars[i][0] * f, box.top + bars[i][2] * f, box.left + bars[i][1] * f, box.bottom,
            colors[i]);
  }
  // A one-pixel black outline goes over the bars with NULL_BRUSH, so the bars stay visible.
  HPEN pen = CreatePen(PS_SOLID, 1, Wash(RGB(0, 0, 0)));
  HGDIOBJ oldPen = SelectObject(hdcMem, pen);
  HGDIOBJ oldBrush = SelectObject(hdcMem, GetStockObject(NULL_BRUSH));
  Rectangle(hdcMem, box.left, box.top, box.right, box.bottom);
  SelectObject(hdcMem, oldBrush);
  SelectObject(hdcMem, oldPen);
  DeleteObject(pen);
}

// White outline and blue text, as the page numbers are drawn.
void CPagePreview::DrawNumberText(LPCWSTR text, const RECT& box, int height, int weight, int escapement) {
  // The requested height is capped at TextLimit().
  height = std::min(height, TextLimit());
  HFONT font = CreateFontW(height, 0, escapement, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
  if (!font) return;
  HGDIOBJ oldFont = SelectObject(hdcMem, font);
  int oldMode = SetBkMode(hdcMem, TRANSPARENT);
  COLORREF oldColor = GetTextColor(hdcMem);
  // In a right-to-left layout, every pass moves one pixel left.
  int shift = (GetLayout(hdcMem) & LAYOUT_RTL) ? -1 : 0;
  const struct {
    int x, y;
    COLORREF color;
  } passes[3] = {{-1, -1, RGB(255, 255, 255)}, {1, 1, RGB(255, 255, 255)}, {0, 0, RGB(0, 0, 255)}};
  for (const auto& pass : passes) {
    RECT r = box;
    OffsetRect(&r, pass.x + shift, pass.y);
    SetTextColor(hdcMem, Wash(pass.color));
    // DT_NOCLIP lets the text run past the box, but the DC's clip region still applies.
    DrawTextW(hdcMem, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  }
  SetTextColor(hdcMem, oldColor);
  SetBkMode(hdcMem, oldMode);
  SelectObject(hdcMem, oldFont);
  DeleteObject(font);
}

// The number's height starts from a 400-point base at the device's vertical resolution, scaled by
// cell to sheet side and divided by 11. Example: 96 dpi gives 533; a 100-pixel cell on a 200-pixel
// sheet gives 533 * 100 / 200 / 11 = 24.
void CPagePreview::DrawPageNumber(int n) {
  int sheetSide = std::min(Width(rcSheet), Height(rcSheet));
  if (sheetSide <= 0) return;  // no sheet to size the number by
  int cellSide = std::min(Width(rcCell), Height(rcCell));
  int height = 400 * GetDeviceCaps(hdcMem, LOGPIXELSY) / 72;
  // A sheet of a few pixels (a cell fitted onto other paper can be larger) would give a number
  // many times the size of its cell: it is never taller than the cell.
  height = std::min(height * cellSide / sheetSide / 11, cellSide);
  // Sixteen wide characters hold any int in decimal, with sign and terminator.
  WCHAR text[16];
  wnsprintfW(text, std::size(text), u"%d", n);
  RECT box = rcCell;
  // Below 100 percent, and not on large format, the number follows the content's non-centred
  // shift.
  if (nScalePercent < 100 && !bLargeFormat) OffsetRect(&box, nGap - nContentIndent, nGap - nContentIndent);
  // Weight 500 when nPagesPerSheetCode is 6, otherwise 700.
  DrawNumberText(text, box, height, nPagesPerSheetCode == 6 ? 500 : 700, 0);
}

// Draws szWatermarkText rotated about the cell centre. GDI reads a negative font height as
// character height. It starts at nWatermarkSize / 10 points, is scaled by cell side to sheet side
// (paper side for n-up), divided by nPagesPerSheetCode and clamped to TextLimit(). Example: 480 at
// 96 dpi gives -64; a 100 cell on a 200 sheet gives -32; code 2 gives -16.
void CPagePreview::DrawWatermark() {
  if (bNoWatermark) return;
  int logY = GetDeviceCaps(hdcMem, LOGPIXELSY);
  // long long keeps the later product with the cell side from overflowing before the division.
  long long h = -MulDiv(nWatermarkSize / 10, logY, 72);
  const RECT& sheet = nPagesPerSheetCode > 1 ? rcPaper : rcSheet;
  int sheetSide = std::min(Width(sheet), Height(sheet));
  if (sheetSide != 0) h = h * std::min(Width(rcCell), Height(rcCell)) / sheetSide;
  if (nPagesPerSheetCode != 0) h /= nPagesPerSheetCode;
  h = std::clamp<long long>(h, -TextLimit(), TextLimit());
  // A height of 0 would make CreateFontW choose a default size, so the smallest height, -1, is
  // used instead.
  if (h == 0) h = -1;
  int weight = 0, italic = 0;
  // Unknown styles keep weight 0, which leaves the weight to the font mapper.
  switch (nWatermarkStyle) {
    case 0: weight = 400; break;
    case 1: weight = 700; break;
    case 2: weight = 400, italic = 1; break;
    case 3: weight = 700, italic = 1; break;
    default: break;
  }
  // The angle comes from stored and devmode values other programs write: a whole turn is no turn,
  // so it is taken modulo 360 degrees before it becomes tenths.
  const int escapement = (nWatermarkAngle % 360) * 10;
  HFONT font = CreateFontW(static_cast<int>(h), 0, escapement, 0, weight, italic, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, szWatermarkFont);
  if (!font) return;
  // The shade picks the grey level g. In the colour cases the named channels stay at 255 and the
  // rest take g, so codes 1 to 6 tint red, yellow, green, cyan, blue and magenta, and any other
  // code gives plain grey.
  int g = kWatermarkGrey[std::clamp(nWatermarkShade, 0, 9)];
  COLORREF color;
  if (bGrayscale) {
    color = RGB(g, g, g);
  } else if (bSepia) {
    color = SepiaTone(Wash(RGB(64, 64, 64)));
  } else {
    switch (nWatermarkColor) {
      case 1: color = RGB(255, g, g); break;
      case 2: color = RGB(255, 255, g); break;
      case 3: color = RGB(g, 255, g); break;
      case 4: color = RGB(g, 255, 255); break;
      case 5: color = RGB(g, g, 255); break;
      case 6: color = RGB(255, g, 255); break;
      default: color = RGB(g, g, g); break;
    }
  }
  color = Wash(color);
  HGDIOBJ oldFont = SelectObject(hdcMem, font);
  // The stored length is clamped to 0..the actual string length, so it never reaches past the
  // terminator.
  int length = std::clamp(nWatermarkTextLength, 0, lstrlenW(szWatermarkText));
  SIZE extent{};
  GetTextExtentPoint32W(hdcMem, szWatermarkText, length, &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdcMem, &metrics);
  // ExtTextOutW places text by its top-left corner, so that corner is found from the centre. r is
  // half the text box's diagonal and phi is the corner's direction from the centre before
  // rotation.
  double w = extent.cx, height = metrics.tmHeight + metrics.tmExternalLeading;
  double r = std::sqrt(w * w + height * height) / 2.0;
  double phi = w == 0 ? 0.0 : 3.14159265358979323846 - std::atan(height / w);
  // theta turns that corner with the watermark angle. Example at angle 0: theta = phi, r cos phi =
  // -w/2 and r sin phi = height/2, so x = cx - w/2 and y = cy - height/2, the unrotated centred
  // box.
  double theta = std::fmod(nWatermarkAngle * 3.14159265358979323846 / 180.0 + phi, 2 * 3.14159265358979323846);
  int cx = rcCell.left + Width(rcCell) / 2, cy = rcCell.top + Height(rcCell) / 2;
  int x = cx + static_cast<int>(std::trunc(r * std::cos(theta)));
  int y = cy - static_cast<int>(std::trunc(r * std::sin(theta)));
  RECT cell = rcCell;
  // Below 100 percent, the start point follows the content shift. When centred, the clip cell is
  // also rebuilt from the sheet's mid point.
  if (nScalePercent < 100) {
    if (bCenterOnPage) {
      x += Width(rcSheet) / 2 - Width(rcCell) / 2;
      y += Height(rcSheet) / 2 - Height(rcCell) / 2;
      cell = RECT{rcSheet.right / 2, rcSheet.bottom / 2, rcSheet.right / 2 + Width(rcCell),
                  rcSheet.bottom / 2 + Height(rcCell)};
    } else {
      x += nGap - nContentIndent;
      y += nGap - nContentIndent;
    }
  }
  // In a right-to-left layout, the clip cell moves one pixel left.
  if (GetLayout(hdcMem) & LAYOUT_RTL) OffsetRect(&cell, -1, 0);
  int oldMode = SetBkMode(hdcMem, TRANSPARENT);
  COLORREF oldColor = SetTextColor(hdcMem, color);
  // The bit depth is read from hdcPaint when there is one, otherwise from the memory DC.
  if (GetDeviceCaps(hdcPaint ? hdcPaint : hdcMem, BITSPIXEL) == 8) {
    // On an 8-bit display the text is drawn between two pattern inverts of the colour.
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldBrush = SelectObject(hdcMem, brush);
    // PATINVERT XORs the brush colour over the area, and the second identical pass XORs it back.
    // Only pixels the text changed in between end up different from before.
    PatBlt(hdcMem, 0, 0, Width(rcCell), Height(rcCell), PATINVERT);
    ExtTextOutW(hdcMem, x, y, ETO_CLIPPED, &cell, szWatermarkText, static_cast<UINT>(length), nullptr);
    PatBlt(hdcMem, 0, 0, Width(rcCell), Height(rcCell), PATINVERT);
    SelectObject(hdcMem, oldBrush);
    DeleteObject(brush);
  } else {
    ExtTextOutW(hdcMem, x, y, ETO_CLIPPED, &cell, szWatermarkText, static_cast<UINT>(length), nullptr);
  }
  SetTextColor(hdcMem, oldColor);
  SetBkMode(hdcMem, oldMode);
  SelectObject(hdcMem, oldFont);
  DeleteObject(font);
}

// Draws an envelope in the cell. For n-up it first fills the cell white and frames it. It then
// draws three short grey lines at the inner top-left and four longer ones two fifths across and
// down, then the watermark and page number.
void CPagePreview::DrawEnvelope(int n) {
  bool nUp = nPagesPerSheetCode > 1;
  if (nUp) {
    FillBox(hdcMem, rcCell.left, rcCell.top, rcCell.right, rcCell.bottom, Wash(RGB(255, 255, 255)));
    if (bPageBorders) {
      HPEN pen = CreatePen(PS_SOLID, 1, Wash(RGB(0, 0, 0)));
      HGDIOBJ oldPen = SelectObject(hdcMem, pen);
      HGDIOBJ oldBrush = SelectObject(hdcMem, GetStockObject(NULL_BRUSH));
      Rectangle(hdcMem, rcCell.left, rcCell.top, rcCell.right, rcCell.bottom);
      SelectObject(hdcMem, oldBrush);
      SelectObject(hdcMem, oldPen);
      DeleteObject(pen);
    }
  }
  if (bFitToPaper && !bFitIsActualSize && !nBooklet) DrawFitOutlines();
  RECT clip = (nUp || bFitToPaper) ? rcPaper : rcSheet;
  // Clip regions are in device units, so both corners of the logical rectangle are converted
  // first. The region sits one pixel in from the left and top and two from the right and bottom.
  LPtoDP(hdcMem, reinterpret_cast<POINT*>(&clip), 2);
  HRGN region = CreateRectRgn(clip.left + 1, clip.top + 1, clip.right - 2, clip.bottom - 2);
  SelectClipRgn(hdcMem, region);
  if (region) DeleteObject(region);
  HPEN pen = CreatePen(PS_SOLID, 1, Wash(RGB(128, 128, 128)));
  HGDIOBJ oldPen = SelectObject(hdcMem, pen);
  int ox = 0, oy = 0;
  ScaleOffsets(&ox, &oy);
  int fifth = Width(rcCell) / 5;
  int x = rcCell.left + nContentIndent + ox, y = rcCell.top + nContentIndent + oy;
  for (int i = 0; i < 3; ++i) Line(hdcMem, x, y + i * nLineStep, x + fifth, y + i * nLineStep);
  int x2 = rcCell.left + nContentIndent + 2 * fifth, y2 = rcCell.top + nContentIndent + 2 * Height(rcCell) / 5;
  // The lower block moves with the scale offsets only when centred; the top-left lines always
  // move.
  if (bCenterOnPage) x2 += ox, y2 += oy;
  for (int i = 0; i < 4; ++i) Line(hdcMem, x2, y2 + i * nLineStep, x2 + 2 * fifth, y2 + i * nLineStep);
  SelectObject(hdcMem, oldPen);
  DeleteObject(pen);
  // Unlike DrawPageContent, this ignores nUiKind and booklet mode: the watermark goes on page 1,
  // or on every page when first-page-only is off.
  if (n == 1 || !bWatermarkFirstPageOnly) DrawWatermark();
  if (nUp && !nBooklet) DrawPageNumber(n);
  SelectClipRgn(hdcMem, nullptr);
}

// Draws a tri-fold banner as three slanted panels. They stack by thirds of the height when
// nOrientation is 1 and by thirds of the width otherwise. Each panel gets grey text lines and page
// numbers, later panels get dotted fold lines, and a shadow is drawn last.
void CPagePreview::DrawBanner() {
  int W = Width(rcCell), H = Height(rcCell), L = rcSheet.left, T = rcSheet.top;
  int w3 = W / 3, h3 = H / 3, c = nContentIndent;
  bool portrait = nOrientation == 1;
  HPEN black = CreatePen(PS_SOLID, 1, Wash(RGB(0, 0, 0)));
  HPEN grey = CreatePen(PS_SOLID, 1, Wash(RGB(128, 128, 128)));
  HGDIOBJ oldPen = SelectObject(hdcMem, black);
  HGDIOBJ oldBrush = SelectObject(hdcMem, GetStockObject(WHITE_BRUSH));
  int number = 1;
  // Per-panel text angles in degrees, multiplied by 10 for the escapement. Row 0 is portrait, row
  // 1 landscape.
  const int escapements[2][3] = {{-35, 35, -20}, {-5, 5, -5}};
  for (int k = 1; k <= 3; ++k) {
    POINT p[4];
    if (portrait) {
      if (k != 2) {
        int y0 = T + h3 * (k - 1), y1 = T + h3 * k - 1;
        p[0] = {L + w3, y0}, p[1] = {L + W - 1, y0}, p[2] = {L + 2 * w3, y1}, p[3] = {L, y1};
      } else {
        p[0] = {L, T + h3 - 1}, p[1] = {L + 2 * w3, T + h3 - 1}, p[2] = {L + W - 1, T + 2 * h3}, p[3] = {L + w3, T + 2 * h3};
      }
    } else {
      if (k != 2) {
        int x0 = L + w3 * (k - 1), x1 = L + w3 * k;
        p[0] = {x0, T}, p[1] = {x1, T + h3}, p[2] = {x1, T + H - 1}, p[3] = {x0, T + 2 * h3 - 1};
      } else {
        p[0] = {L + w3, T + h3}, p[1] = {L + 2 * w3, T}, p[2] = {L + 2 * w3, T + 2 * h3 - 1}, p[3] = {L + w3, T + H - 1};
      }
    }
    SelectObject(hdcMem, black);
    Polygon(hdcMem, p, 4);
    SelectObject(hdcMem, grey);
    int i = 0;
    if (portrait && k != 2) {
      for (int y = p[0].y + 3; y < p[2].y - c; ++i) {
        int xs = p[0].x + (p[1].x - p[0].x) / 2 - i - 2, xe = p[1].x - i - 2 - c;
        y += 3;
        // In the first panel, lines with i from 4 to 9 are skipped to leave a gap; panel 3 keeps
        // only its first four.
        if ((k == 1 && (i < 4 || i > 9)) || (k == 3 && i < 4)) Line(hdcMem, xs - i, y, xe - i, y);
      }
    } else if (portrait) {
      for (int y = p[0].y; y < p[2].y - c; ++i) {
        int xs = p[0].x + (p[1].x - p[0].x) / 2 + i + 5, xe = p[1].x + i - c + 5;
        y += 3;
        if (i < 4 || i > 9) Line(hdcMem, xs + i, y, xe + i, y);
      }
    } else if (k != 2) {
      for (int y = p[0].y + 3 * c; y < p[2].y / 2 - c; ++i) {
        y += 4;
        if (i < 4) Line(hdcMem, p[0].x + 2 * c, y, p[1].x - c / 2, y + c);
      }
      i = 0;
      for (int y = p[1].y + 5 * c; y < p[2].y - c; ++i) {
        y += 4;
        if (k == 1 && i < 4) Line(hdcMem, p[0].x + 4 * c, y, p[1].x - 3 * c, y - c);
      }
    } else {
      for (int y = p[0].y; y < p[3].y; ++i) {
        y += 4;
        if (i < 4) Line(hdcMem, p[0].x + 2 * c, y - c, p[1].x - c / 2, y - 2 * c);
      }
      i = 0;
      for (int y = p[0].y + 5 * c - 5; y < p[3].y - c; ++i) {
        y += 4;
        if (i < 4) Line(hdcMem, p[0].x + c, y, p[1].x - c, y - c);
      }
    }
    // Two page numbers a panel, in its two halves.
    RECT bounds{std::min({p[0].x, p[1].x, p[2].x, p[3].x}), std::min({p[0].y, p[1].y, p[2].y, p[3].y}),
                std::max({p[0].x, p[1].x, p[2].x, p[3].x}), std::max({p[0].y, p[1].y, p[2].y, p[3].y})};
    // Number height uses DrawPageNumber's 400-point base, scaled by the smaller side of the
    // panel's bounds against the sheet. With no sheet the height is 0 and the loop below draws
    // nothing.
    int side = std::min(Width(bounds), Height(bounds));
    int sheetSide = std::min(Width(rcSheet), Height(rcSheet));
    int height = sheetSide > 0 ? 400 * GetDeviceCaps(hdcMem, LOGPIXELSY) / 72 * side / sheetSide / 11 : 0;
    // number runs across all panels and stops after 5, so the panels get 1-2, 3-4 and 5.
    for (int half = 0; half < 2 && number <= 5 && height > 0; ++half, ++number) {
      RECT box = bounds;
      if (portrait) {
        // Each number box is a quarter of the bounds wide (or tall) and sits an eighth in from the
        // start of its half.
        box.left = bounds.left + half * Width(bounds) / 2 + Width(bounds) / 8;
        box.right = box.left + Width(bounds) / 4;
      } else {
        box.top = bounds.top + half * Height(bounds) / 2 + Height(bounds) / 8;
        box.bottom = box.top + Height(bounds) / 4;
      }
      WCHAR text[4];
      wnsprintfW(text, std::size(text), u"%d", number);
      DrawNumberText(text, box, height, 600, escapements[portrait ? 0 : 1][k - 1] * 10);
    }
    // From the second panel on, the edge shared with the previous panel is drawn white, then
    // dotted black over it.
    if (k >= 2) {
      POINT to = portrait ? p[1] : p[3];
      HPEN white = CreatePen(PS_SOLID, 1, Wash(RGB(255, 255, 255)));
      HPEN dotted = CreatePen(PS_DOT, 1, Wash(RGB(0, 0, 0)));
      SelectObject(hdcMem, white);
      Line(hdcMem, p[0].x, p[0].y, to.x, to.y);
      SelectObject(hdcMem, dotted);
      Line(hdcMem, p[0].x, p[0].y, to.x, to.y);
      // The grey pen is selected back before the white and dotted pens are deleted, so neither is
      // still selected when freed.
      SelectObject(hdcMem, grey);
      DeleteObject(white);
      DeleteObject(dotted);
    }
  }
  // The fold shadow.
  HBRUSH shadow = CreateSolidBrush(Wash(RGB(128, 128, 128)));
  // NULL_PEN leaves the shadow shapes without an outline.
  SelectObject(hdcMem, shadow);
  SelectObject(hdcMem, GetStockObject(NULL_PEN));
  if (portrait) {
    POINT quad[4] = {{L + W - 1, T}, {L + W + 2, T + 2}, {L + W + 2, T + h3 + 2}, {L + 2 * w3, T + h3 - 1}};
    Polygon(hdcMem, quad, 4);
    POINT tri[3] = {{L + W - 1, T + 2 * h3}, {L + W + 2, T + 2 * h3 + 2}, {L + W - 1, T + H - 1}};
    Polygon(hdcMem, tri, 3);
  } else {
    POINT quad[4] = {{L, T + 2 * h3 - 1}, {L + w3, T + H - 1}, {L + w3 + 2, T + H + 2}, {L + 2, T + 2 * h3 + 2}};
    Polygon(hdcMem, quad, 4);
  }
  // The original pen and brush go back before the created ones are deleted.
  SelectObject(hdcMem, oldBrush);
  SelectObject(hdcMem, oldPen);
  DeleteObject(shadow);
  DeleteObject(black);
  DeleteObject(grey);
}
