// CPagePreview: the large-format picture: the page sized by the roll width, the roll with its
// ends, the page leaving the roll (turned, clipped and faded) and the cutter.
#include <algorithm>
#include <cmath>
#include <vector>

#include "CPagePreview.h"
#include "PreviewDrawing.h"

using previewdraw::Width;
using previewdraw::Height;
using previewdraw::Line;

// The module that the cutter bitmaps 886 and 887 are loaded from.
extern HMODULE g_module;

namespace {

// A 32-bit top-down DIB section of black whose alpha runs along x or y.
HBITMAP MakeFade(HDC dc, int width, int height, bool alongX, bool opaqueAtStart) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows top-down, so row 0 is first in memory.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  auto* pixels = static_cast<DWORD*>(bits);
  int steps = alongX ? width : height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int i = alongX ? x : y;
      // Alpha falls evenly from 255 to 0 over the steps: a width of 4 along x gives 255, 170, 85,
      // 0, and a single step stays 255. The colour bits are zero, so each pixel is premultiplied
      // black for AC_SRC_ALPHA.
      int alpha = steps > 1 ? 255 - 255 * i / (steps - 1) : 255;
      if (!opaqueAtStart) alpha = 255 - alpha;
      pixels[size_t(y) * size_t(width) + size_t(x)] = DWORD(alpha) << 24;
    }
  }
  return bitmap;
}

}  // namespace

// The linear width map; false when it has no slope (equal minimum and maximum widths). A width
// narrower than the map's zero is no pixels wide, and none is wider than the side limit: the map
// sizes both the page and the roll, and limits an inch apart or less make it steep.
bool CPagePreview::WidthPixels(double inches, int* pixels) const {
  double span = dMaxPageWidth - dMinPageWidth;
  if (span == 0 || !std::isfinite(span)) return false;
  // dMinPageWidth maps to nMinImagePixels and dMaxPageWidth to nMaxImagePixels. With 10 and 60
  // inches mapped to 0 and 90 pixels, 36 inches gives 46.8, truncated to 46.
  double value = nMinImagePixels + (nMaxImagePixels - nMinImagePixels) / span * (inches - dMinPageWidth);
  if (!std::isfinite(value)) return false;
  *pixels = static_cast<int>(std::clamp(value, 0.0, double(SideLimit())));
  return true;
}

void CPagePreview::FitPaperLargeFormat(int width, int height, const RECT& area, RECT* out) {
  // Codes 2 and 4 swap orientations 1 and 2, as FitPaper does.
  int o = nOrientation;
  if (nPagesPerSheetCode == 2 || nPagesPerSheetCode == 4) o = o == 1 ? 2 : (o == 2 ? 1 : o);
  // The map's top is set to 90 pixels before each use.
  nMaxImagePixels = 90;
  // Sizes are divided by 254 to give the inches that WidthPixels takes; the scale applies unless
  // bSendAsBitmap24 is set.
  float w = float(width) / 254.0f, h = float(height) / 254.0f;
  if (!bSendAsBitmap24) {
    w *= float(nScalePercent) / 100.0f;
    h *= float(nScalePercent) / 100.0f;
  }
  int pw = 0, ph = 0;
  // Orientation 1 maps width to width and 2 swaps the sides; any other orientation leaves a 0 by 0
  // paper.
  if (o == 1 || o == 2) {
    int fromWidth = 0, fromHeight = 0;
    if (WidthPixels(w, &fromWidth) && WidthPixels(h, &fromHeight)) {
      pw = o == 1 ? fromWidth : fromHeight;
      ph = o == 1 ? fromHeight : fromWidth;
    } else {
      // Without a width map the picture keeps its previous size, as far as this button allows
      // (the shared picture may have been painted last into a larger one).
      pw = Width(rcPaper), ph = Height(rcPaper);
    }
  }
  // A page narrower than the map's zero has no picture. A page the map makes larger than the
  // limit is drawn at the limit: the button shows a corner of it, as of any long page.
  pw = std::clamp(pw, 0, SideLimit());
  ph = std::clamp(ph, 0, SideLimit());
  // The paper is anchored at the area's top-left, not centred, and Paint's memory bitmap takes
  // this size.
  SetRect(out, area.left, area.top, area.left + pw, area.top + ph);
}

void CPagePreview::SaveRollPaperAdjust() {
  // Trims two gaps from the paper's bottom in portrait when unrotated, and in landscape when nPdl
  // 5 is unrotated or another nPdl is rotated; otherwise from the right. A gap of 5 trims 10
  // pixels.
  bool rotated = bRotate90 != 0, portrait = nSheetOrientation == 1;
  bool bottom = portrait ? !rotated : ((nPdl == 5 && !rotated) || (nPdl != 5 && rotated));
  if (bottom) {
    rcPaper.bottom -= 2 * nGap;
  } else {
    rcPaper.right -= 2 * nGap;
  }
  // The text offset is one pixel down when exactly one of portrait and rotation holds, otherwise
  // one pixel across.
  bool vertical = (portrait && !rotated) || (!portrait && rotated);
  m_textOffsetX = vertical ? 0 : 1;
  m_textOffsetY = vertical ? 1 : 0;
}

void CPagePreview::DrawRoll() {
  // Draws the roll into a square scratch bitmap as wide as the button, copies it onto the paint DC
  // at the button, and keeps the paper's rectangle in rcRollPaper for the shading, the copy and
  // the cutter.
  int size = Width(rcButton);
  HDC dc = CreateCompatibleDC(hdcPaint);
  HBITMAP square = CreateCompatibleBitmap(hdcPaint, std::max(1, size), std::max(1, size));
  if (!dc || !square) {
    if (square) DeleteObject(square);
    if (dc) DeleteDC(dc);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, square);
  FillBackground(dc, size);
  nMaxImagePixels = 90;
  // Without a width map the roll keeps its previous width, as far as this button allows.
  int image = nRollImageWidth;
  // Only a successful map replaces the width; the clamp also bounds an older width by this
  // button's limit.
  if (WidthPixels(dRollWidthShown, &image)) nRollImageWidth = image;
  nRollImageWidth = std::clamp(nRollImageWidth, 0, SideLimit());
  RECT P{};
  // The paper ends margin plus 3 pixels left of the button's right, reaches left by the roll width
  // and starts half a roll end down. q and tq are a quarter and three quarters of the end's
  // height, where the core is drawn.
  P.right = rcButton.right - nRollMargin - 3;
  P.left = P.right - nRollImageWidth;
  P.top = rcButton.top + nRollEndHeight / 2;
  P.bottom = rcButton.bottom;
  const int Ew = nRollEndWidth, Eh = nRollEndHeight, Rm = nRollMargin, q = Eh / 4, tq = (Eh * 3) / 4;
  HPEN thin = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HPEN thick = CreatePen(PS_SOLID, 2, RGB(128, 128, 128));
  HBRUSH light = CreateSolidBrush(RGB(192, 192, 192));
  HBRUSH dark = CreateSolidBrush(RGB(90, 90, 90));
  HGDIOBJ oldPen = SelectObject(dc, thin);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // Arcs here run clockwise from their start point to their end point.
  SetArcDirection(dc, AD_CLOCKWISE);
  Ellipse(dc, P.left - Ew, P.top, P.left, P.top + Eh);
  Line(dc, P.left - Ew / 2, P.top + Eh, P.left, P.top + Eh);
  SelectObject(dc, light);
  Ellipse(dc, P.left - Ew - 5, P.top + q, P.left - Ew + 5, P.top + tq);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, thick);
  Line(dc, P.left - Ew - 3, P.top + q, P.left - Ew + 7, P.top + q);
  Arc(dc, P.left - Ew + 5, P.top + q, P.left - Ew + 12, P.top + tq, P.left - Ew + 7, P.top + q, P.left - Ew + 7, P.top + tq);
  Line(dc, P.left - Ew + 5, P.top + tq, P.left - Ew + 7, P.top + tq);
  SelectObject(dc, thin);
  POINT core[4] = {{P.left - Ew + 2, P.top + q}, {P.left - Ew + 7, P.top + q}, {P.left - Ew + 2, P.top + tq},
                   {P.left - Ew + 7, P.top + tq}};
  HRGN polygon = CreatePolygonRgn(core, 4, ALTERNATE);
  HRGN left = CreateEllipticRgn(P.left - Ew + 4, P.top + q, P.left - Ew + 13, P.top + tq + 2);
  HRGN right = CreateEllipticRgn(P.right - Rm + 2, P.top + q, P.right - Rm + 8, P.top + tq + 2);
  // The core is filled dark at both ends, and each region is deleted after its fill.
  for (HRGN region : {polygon, left, right}) {
    if (region) {
      FillRgn(dc, region, dark);
      DeleteObject(region);
    }
  }
  Line(dc, P.left - Ew + Ew / 2, P.top, P.left + nRollImageWidth - 5, P.top);
  Arc(dc, P.right - Rm - 10, P.top, P.right - Rm + 3, P.top + tq, P.right - Rm + 5, P.top, P.right - Rm + 7, P.top + tq);
  Line(dc, P.right, P.bottom, P.right, P.top + Eh / 2 - 2);
  Line(dc, P.left, P.top + Eh / 2, P.left, P.bottom);
  Line(dc, P.right, P.bottom - 1, P.left, P.bottom - 1);
  Line(dc, P.right - Rm + 2, P.top + q, P.right - Rm + 5, P.top + q);
  Arc(dc, P.right - Rm + 5, P.top + q, P.right - Rm + 7, P.top + tq, P.right - Rm + 5, P.top + q, P.right - Rm + 5,
      P.top + tq);
  Line(dc, P.right - Rm + 2, P.top + tq, P.right - Rm + 5, P.top + tq);
  // The fill stays on the paper even where the roll's outline leaves a gap.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  IntersectClipRect(dc, P.left, P.top, P.right, P.bottom);
  // Seeds 50 pixels inside the paper's top-left and stops at the grey of the outline pens.
  ExtFloodFill(dc, P.left + 50, P.top + 50, RGB(128, 128, 128), FLOODFILLBORDER);
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  // Only a size by size square is copied, from the button's top-left.
  BitBlt(hdcPaint, rcButton.left, rcButton.top, size, size, dc, 0, 0, SRCCOPY);
  // rcRollPaper is in button coordinates, as P was built from rcButton.
  rcRollPaper = P;
  SelectObject(dc, oldBitmap);
  DeleteObject(thin);
  DeleteObject(thick);
  DeleteObject(light);
  DeleteObject(dark);
  DeleteObject(square);
  DeleteDC(dc);
}

void CPagePreview::ComputeSheetArea() {
  // The picture is 90 pixels for the full roll width.
  nMaxImagePixels = 90;
  // A roll width of 0 (no number in the roll limits) keeps the previous sheet area, with the roll
  // width as far as this button allows.
  if (dRollWidth == 0 || !std::isfinite(dRollWidth)) {
    nRollImageWidth = std::clamp(nRollImageWidth, 0, SideLimit());
    return;
  }
  // The sheet is no wider than the side limit (a roll width near the largest number overflows the
  // product) and has no width below none.
  double image = 90.0 * dRollWidthShown / dRollWidth;
  nRollImageWidth = image >= 0 ? static_cast<int>(std::min(image, double(SideLimit()))) : 0;
  // The sheet area runs from the roll end's width to the image width across, and from the button's
  // top to half an end below its bottom.
  rcRollPaper = RECT{rcButton.left + nRollEndWidth, rcButton.top, rcButton.left + nRollImageWidth,
                     rcButton.bottom + nRollEndHeight / 2};
}

void CPagePreview::DrawRollEndShading(int w, int h) {
  // The fade goes into the memory picture, which CopyOntoRoll later turns; the triangles go onto
  // the paint DC before CopyOntoRoll sets its transform, so they land in button coordinates.
  const bool portrait = nSheetOrientation == 1, rotated = bRotate90 != 0;
  const int L = Height(rcRollPaper);
  // length is the page's side along the roll: h in portrait unrotated or landscape rotated, else
  // w. D below is the other side.
  int length = (portrait && !rotated) || (!portrait && rotated) ? h : w;
  // Only a page longer than the roll's paper gets the fade: a 25-pixel band blended at 191 of 255,
  // 35 pixels above the paper's bottom, at h - L, or at x = w - L, by orientation and rotation.
  if (L < length) {
    HDC dc = CreateCompatibleDC(hdcMem);
    HBITMAP fade = nullptr;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 191, AC_SRC_ALPHA};
    if (dc) {
      if (portrait && !rotated) {
        fade = MakeFade(dc, w - 2, 25, false, false);
      } else if (!portrait && rotated) {
        fade = MakeFade(dc, w - 2, 25, false, true);
      } else {
        fade = MakeFade(dc, L, 25, true, true);
      }
    }
    if (dc && fade) {
      HGDIOBJ old = SelectObject(dc, fade);
      if (portrait && !rotated) {
        AlphaBlend(hdcMem, 1, rcRollPaper.bottom - 35, w - 2, 25, dc, 0, 0, w - 2, 25, blend);
      } else if (!portrait && rotated) {
        AlphaBlend(hdcMem, 1, h - L, w - 2, 25, dc, 0, 0, w - 2, 25, blend);
      } else {
        // This fade is made L by 25, fading along x, and is stretched into a band 25 wide and L
        // tall.
        AlphaBlend(hdcMem, w - L, 1, 25, L, dc, 0, 0, L, 25, blend);
      }
      SelectObject(dc, old);
    }
    if (fade) DeleteObject(fade);
    if (dc) DeleteDC(dc);
  }
  const int D = (portrait && !rotated) || (!portrait && rotated) ? w : h;
  // A page within 5 pixels of the roll's picture width, or wider, gets a small dark triangle on
  // the paper's top edge, D pixels in from its right.
  if (nRollImageWidth + 5 > D) {
    HBRUSH brush = CreateSolidBrush(RGB(75, 75, 75));
    HGDIOBJ oldBrush = SelectObject(hdcPaint, brush);
    HGDIOBJ oldPen = SelectObject(hdcPaint, GetStockObject(NULL_PEN));
    POINT triangle[3] = {{rcRollPaper.right - D - 3, rcRollPaper.top},
                         {rcRollPaper.right - D + 1, rcRollPaper.top},
                         {rcRollPaper.right - D + 1, rcRollPaper.top + 3}};
    Polygon(hdcPaint, triangle, 3);
    SelectObject(hdcPaint, oldPen);
    SelectObject(hdcPaint, oldBrush);
    DeleteObject(brush);
  }
  // A page narrower than the roll shades the roll end's top corner with a triangle from grey 75 to
  // 192; TRIVERTEX colours are 16-bit, hence the shifts by 8.
  if (nRollImageWidth < D) {
    TRIVERTEX v[3] = {{rcRollPaper.left - nRollEndWidth / 2 + 2, rcRollPaper.top, 75 << 8, 75 << 8, 75 << 8, 0},
                      {rcRollPaper.left + 2, rcRollPaper.top, 75 << 8, 75 << 8, 75 << 8, 0},
                      {rcRollPaper.left + 2, rcRollPaper.top + nRollEndHeight / 2 + 2, 192 << 8, 192 << 8, 192 << 8, 0}};
    GRADIENT_TRIANGLE mesh{0, 1, 2};
    GradientFill(hdcPaint, v, 3, &mesh, 1, GRADIENT_FILL_TRIANGLE);
  }
}

void CPagePreview::DrawCutter(int w, int h) {
  const bool portrait = nSheetOrientation == 1, rotated = bRotate90 != 0;
  // heightAlong tells whether h or w is the page's length down the roll, and y is where the page's
  // top falls on it. When that is not below the roll's top, the cutter goes two end heights under
  // the top and no dash is drawn.
  bool heightAlong = (portrait && !rotated) || (!portrait && nPdl == 5 && !rotated) || (!portrait && nPdl != 5 && rotated);
  int y = rcRollPaper.bottom - (heightAlong ? h : w);
  bool below = y > rcRollPaper.top;
  if (!below) y = rcRollPaper.top + 2 * nRollEndHeight;
  // With centre set, the bitmap's right edge is at x and it is centred 2 pixels above top;
  // otherwise its bottom is 1 pixel above top. A positive width stretches it, and white is
  // transparent.
  auto draw = [&](UINT id, int x, int top, int width, bool centre) {
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(g_module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    if (!bitmap) return;
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    HDC dc = CreateCompatibleDC(hdcPaint);
    if (dc) {
      HGDIOBJ old = SelectObject(dc, bitmap);
      int destWidth = width > 0 ? width : info.bmWidth;
      int destX = centre ? x - info.bmWidth : x;
      int destY = centre ? top - 2 - info.bmHeight / 2 : top - 1 - info.bmHeight;
      TransparentBlt(hdcPaint, destX, destY, destWidth, info.bmHeight, dc, 0, 0, info.bmWidth, info.bmHeight,
                     RGB(255, 255, 255));
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    DeleteObject(bitmap);
  };
  draw(886, rcRollPaper.left, y, 0, true);
  if (below) {
    // The dash bitmap is loaded once only to measure its width for the stretched copy.
    HBITMAP dash = static_cast<HBITMAP>(LoadImageW(g_module, MAKEINTRESOURCEW(887), IMAGE_BITMAP, 0, 0, 0));
    int dashWidth = 0;
    if (dash) {
      BITMAP info{};
      GetObjectW(dash, sizeof(info), &info);
      dashWidth = info.bmWidth;
      DeleteObject(dash);
    }
    draw(887, rcRollPaper.left - 5, y, (rcButton.right - rcRollPaper.left) + (rcButton.right - dashWidth), false);
  }
}

bool CPagePreview::RollTurnsPage(int h) const {
  // True only on a roll with nPdl 5 when the page's height is under the roll's picture width and
  // the sheet is landscape or auto-rotated; CopyOntoRoll then sets bRotate90.
  return bRollPaper && nPdl == 5 && h < nRollImageWidth && (nSheetOrientation == 2 || bAutoRotate);
}

XFORM CPagePreview::RollCopyTransform(int w, int h, bool turned) const {
  // A turned portrait or nPdl 5 page turns 90 degrees with its pivot set near the paper's or the
  // button's right and below the button. Another turned page only shifts. An unturned portrait or
  // nPdl 5 page turns 180 degrees near the paper's bottom-right, and the rest turn 90.
  const RECT& B = rcButton;
  const RECT& P = rcRollPaper;
  const bool portrait = nSheetOrientation == 1;
  if (turned && portrait) return RotationTransform(90.0, P.right - B.left - h / 2, B.bottom + 4 - w / 2, w, h);
  if (turned && nPdl == 5) return RotationTransform(90.0, B.right - 5 - B.left - h / 2, B.bottom + 4 - w / 2, w, h);
  if (turned) return RotationTransform(0.0, Width(B) - w / 2, Height(B) - h / 2, w, h);
  if (portrait || nPdl == 5) return RotationTransform(180.0, P.right - 4 - w / 2 - 1, P.bottom - h / 2 - 1, w, h);
  return RotationTransform(90.0, P.right - B.left - h / 2, B.bottom + 4 - w / 2, w, h);
}

RECT CPagePreview::RollCopyShown(int w, int h) const {
  const RECT& B = rcButton;
  const RECT& P = rcRollPaper;
  // Takes the same turn that CopyOntoRoll will use, since bRotate90 may not be set yet when
  // MirrorPicture calls this.
  const XFORM x = RollCopyTransform(w, h, bRotate90 || RollTurnsPage(h));
  const double det = double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21;
  // A singular matrix can't be inverted, so the whole picture counts as shown.
  if (det == 0) return RECT{0, 0, w, h};
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  const POINT corners[4] = {{B.left, B.top}, {B.right, B.top}, {B.left, B.bottom}, {B.right, B.bottom}};
  for (const POINT& corner : corners) {
    // The button's corner on the roll's page, then in the picture, whose (0, 0) the copy puts at
    // (P.right - w, P.bottom - h).
    const double dx = corner.x - double(x.eDx), dy = corner.y - double(x.eDy);
    // The inverse of the 2 by 2 part, applied to the corner less the translation.
    const double px = (dx * x.eM22 - dy * x.eM21) / det - (double(P.right) - w);
    const double py = (dy * x.eM11 - dx * x.eM12) / det - (double(P.bottom) - h);
    left = std::min(left, px), right = std::max(right, px);
    top = std::min(top, py), bottom = std::max(bottom, py);
  }
  // Two pixels more on each side than the corners give, for the rounding of the copy's turn.
  auto within = [](double v, int size) { return static_cast<LONG>(std::clamp(v, 0.0, double(size))); };
  return RECT{within(std::floor(left) - 2, w), within(std::floor(top) - 2, h), within(std::ceil(right) + 2, w),
              within(std::ceil(bottom) + 2, h)};
}

void CPagePreview::CopyOntoRoll(int w, int h) {
  const RECT& B = rcButton;
  const RECT& P = rcRollPaper;
  if (bRollPaper) {
    DrawRollEndShading(w, h);
    // The member is set, so the turn stays for later paints.
    if (RollTurnsPage(h)) bRotate90 = 1;
  }
  // The shading above was drawn before this transform, in button coordinates.
  SetGraphicsMode(hdcPaint, GM_ADVANCED);
  const XFORM turn = RollCopyTransform(w, h, bRotate90 != 0);
  SetWorldTransform(hdcPaint, &turn);
  HRGN clip = nullptr;
  if (bRollPaper) {
    // The clip follows the roll paper plus a 20-pixel strip left of it below the roll end, with
    // the top right corner cut at a slant.
    POINT outline[7] = {{P.right, P.bottom},
                        {P.left - 20, P.bottom},
                        {P.left - 20, P.top + nRollEndHeight + 1},
                        {P.left, P.top + nRollEndHeight + 1},
                        {P.left, P.top},
                        {P.right - 5, P.top},
                        {P.right, P.top + nRollEndHeight / 4}};
    clip = CreatePolygonRgn(outline, 7, ALTERNATE);
  } else {
    clip = CreateRectRgn(B.left + 2, B.top + 2, P.right, P.bottom);
  }
  // Clip regions are in device units and unaffected by the world transform, so the clip stays on
  // the button while the picture turns; the DC keeps its own copy, so the region can be deleted at
  // once.
  SelectClipRgn(hdcPaint, clip);
  if (clip) DeleteObject(clip);
  BitBlt(hdcPaint, P.right - w, P.bottom - h, w, h, hdcMem, 0, 0, SRCCOPY);
  // Later drawing on the paint DC is unturned.
  ModifyWorldTransform(hdcPaint, nullptr, MWT_IDENTITY);
  if (bRollPaper) {
    // The strip left of the roll's paper shades the button, not beyond it.
    int stripWidth = std::min(P.left, B.right) - B.left, stripHeight = B.bottom - (P.top + nRollEndHeight);
    if (stripWidth > 0 && stripHeight > 0) {
      HDC dc = CreateCompatibleDC(hdcPaint);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = stripWidth;
      info.bmiHeader.biHeight = -stripHeight;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      void* bits = nullptr;
      HBITMAP strip = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
      if (strip) {
        HGDIOBJ old = SelectObject(dc, strip);
        FillBackground(dc, std::max(stripWidth, stripHeight));
        // A constant alpha of 200 lays the button's background over the strip, leaving 55 of 255
        // of the picture beneath.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, 0};
        AlphaBlend(hdcPaint, B.left, P.top + nRollEndHeight, stripWidth, stripHeight, dc, 0, 0, stripWidth, stripHeight,
                   blend);
        SelectObject(dc, old);
        DeleteObject(strip);
      }
      if (dc) DeleteDC(dc);
    }
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ oldPen = SelectObject(hdcPaint, grey);
    // Redraws the roll paper's left edge over the shading.
    Line(hdcPaint, P.left, P.bottom, P.left, P.top + nRollEndHeight / 2);
    SelectObject(hdcPaint, oldPen);
    DeleteObject(grey);
  }
  // The clip is removed before the cutter so its bitmaps are not cut to the roll's outline.
  SelectClipRgn(hdcPaint, nullptr);
  if (bRollPaper && bAutoCutter) DrawCutter(w, h);
}
