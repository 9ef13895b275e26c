// Raster primitives: surfaces opened for drawing, DIB section bits, spans, polygons and pen strokes.
#include <algorithm>
#include <cmath>

#include "GdiState.h"

namespace platform::gdi {

namespace {

// Reads a little-endian 16-bit value: the byte at p is the low byte.
uint32_t RasterGet16(const BYTE* p) { return p[0] | (p[1] << 8); }
// Builds a little-endian 32-bit value from two 16-bit halves; the half at p + 2 becomes the high
// word.
uint32_t RasterGet32(const BYTE* p) { return RasterGet16(p) | (RasterGet16(p + 2) << 16); }

// Scales one masked channel of a packed pixel to 0..255. A mask of 8 bits or more keeps the top 8
// bits: mask 0x3FF gives bits = 10, so v >> 2. A narrower mask is scaled with rounding: mask
// 0x7C00 shifts by 10 to 31, so v = 31 gives (7905 + 15) / 31 = 255. A zero mask yields 0.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  // After the loop, mask holds the channel's bits shifted down to bit 0, and shift holds how far
  // they sat.
  uint32_t v = (pixel >> shift) & mask;
  if (mask >= 255) {
    int bits = 0;
    while (bits < 32 && (mask >> bits)) ++bits;
    return v >> (bits - 8);
  }
  return (v * 255 + mask / 2) / mask;
}

// Inverse of Channel: spreads an 8-bit value over the mask's width with rounding, then shifts it
// into place. For mask 31, value8 = 255 gives (7905 + 127) / 255 = 31. The 64-bit product keeps
// wide masks from overflowing.
uint32_t PutChannel(uint32_t value8, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  uint32_t v = uint32_t((uint64_t(value8) * mask + 127) / 255);
  return (v & mask) << shift;
}

// Picks the palette entry with the smallest squared RGB distance to p. Ties keep the earlier
// entry, and an exact match stops the search at once. An empty palette returns index 0.
int NearestIndex(const std::vector<RGBQUAD>& colors, uint32_t p) {
  int best = 0;
  long bestDist = -1;
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  for (size_t i = 0; i < colors.size(); ++i) {
    long d = long(r - colors[i].rgbRed) * (r - colors[i].rgbRed) + long(g - colors[i].rgbGreen) * (g - colors[i].rgbGreen) +
             long(b - colors[i].rgbBlue) * (b - colors[i].rgbBlue);
    if (bestDist < 0 || d < bestDist) best = int(i), bestDist = d;
    if (d == 0) break;
  }
  return best;
}

// The hatch patterns, one byte per row (bit 7 = leftmost).
const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal (top left to bottom right)
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// Applies a binary raster operation to 24-bit RGB values. Each result except R2_NOP is masked to
// 0xFFFFFF, so the top byte comes back as zero. R2_NOP returns dst as given, and unknown codes
// return the pen, as a copy would.
uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst) {
  switch (rop2) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(pen | dst) & 0xFFFFFF;
    case R2_MASKNOTPEN: return ~pen & dst & 0xFFFFFF;
    case R2_NOTCOPYPEN: return ~pen & 0xFFFFFF;
    case R2_MASKPENNOT: return pen & ~dst & 0xFFFFFF;
    case R2_NOT: return ~dst & 0xFFFFFF;
    case R2_XORPEN: return (pen ^ dst) & 0xFFFFFF;
    case R2_NOTMASKPEN: return ~(pen & dst) & 0xFFFFFF;
    case R2_MASKPEN: return pen & dst & 0xFFFFFF;
    case R2_NOTXORPEN: return ~(pen ^ dst) & 0xFFFFFF;
    case R2_NOP: return dst;
    case R2_MERGENOTPEN: return (~pen | dst) & 0xFFFFFF;
    case R2_MERGEPENNOT: return (pen | ~dst) & 0xFFFFFF;
    case R2_MERGEPEN: return (pen | dst) & 0xFFFFFF;
    case R2_WHITE: return 0xFFFFFF;
    default: return pen;
  }
}

}  // namespace

namespace {

// Reads row y of the DIB section's bits into the bitmap's pixels.
void DibRowToPixels(const DibSection& dib, BitmapObject& bitmap, LONG y) {
  const LONG w = bitmap.width;
  // A bottom-up DIB stores its last row first: with height 10, row y = 0 is stored row 9. stride
  // is the byte length of one stored row.
  const BYTE* line = dib.storage.data() + size_t(dib.topDown ? y : bitmap.height - 1 - y) * dib.stride;
  uint32_t* out = bitmap.pixels.data() + size_t(y) * size_t(w);
  auto colour = [&](uint32_t v) {
    // An index beyond the palette reads as black.
    const RGBQUAD q = v < dib.colors.size() ? dib.colors[v] : RGBQUAD{0, 0, 0, 0};
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
  };
  auto masked = [&](uint32_t p) {
    return (Channel(p, dib.masks[0]) << 16) | (Channel(p, dib.masks[1]) << 8) | Channel(p, dib.masks[2]);
  };
  switch (dib.bitCount) {
    case 1:
      // Eight pixels per byte, bit 7 leftmost: x = 10 reads byte 1, bit 5.
      for (LONG x = 0; x < w; ++x) out[x] = colour((line[x / 8] >> (7 - x % 8)) & 1);
      break;
    case 4:
      // Two pixels per byte: even x reads the high nibble and odd x the low one.
      for (LONG x = 0; x < w; ++x) out[x] = colour((line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
      break;
    case 8:
      for (LONG x = 0; x < w; ++x) out[x] = colour(line[x]);
      break;
    case 16:
      for (LONG x = 0; x < w; ++x) out[x] = masked(RasterGet16(line + 2 * x));
      break;
    case 24:
      // The three stored bytes are blue, green, red.
      for (LONG x = 0; x < w; ++x)
        out[x] = (uint32_t(line[3 * x + 2]) << 16) | (uint32_t(line[3 * x + 1]) << 8) | line[3 * x];
      break;
    case 32:
      // With BI_BITFIELDS the masks pick the channels and any other bits are dropped. Otherwise
      // the 32-bit value is taken whole.
      if (dib.compression == BI_BITFIELDS)
        for (LONG x = 0; x < w; ++x) out[x] = masked(RasterGet32(line + 4 * x));
      else
        for (LONG x = 0; x < w; ++x) out[x] = RasterGet32(line + 4 * x);  // keeps the alpha byte
      break;
    default:
      // Any other bit count fills the row uniformly: palette entry 0 for indexed depths, black for
      // the rest.
      std::fill(out, out + w, dib.bitCount <= 8 ? colour(0) : 0u);
  }
}

// Writes row y of the bitmap's pixels back into the DIB section's bits.
void PixelsRowToDib(DibSection& dib, const BitmapObject& bitmap, LONG y) {
  const LONG w = bitmap.width;
  BYTE* line = dib.storage.data() + size_t(dib.topDown ? y : bitmap.height - 1 - y) * dib.stride;
  const uint32_t* in = bitmap.pixels.data() + size_t(y) * size_t(w);
  auto masked = [&](uint32_t p) {
    return PutChannel((p >> 16) & 0xFF, dib.masks[0]) | PutChannel((p >> 8) & 0xFF, dib.masks[1]) |
           PutChannel(p & 0xFF, dib.masks[2]);
  };
  switch (dib.bitCount) {
    case 1:
      for (LONG x = 0; x < w; ++x) {
        // The pixel's top byte is masked off before the palette match. The bit is set whenever the
        // nearest index is nonzero.
        int i = NearestIndex(dib.colors, in[x] & 0xFFFFFF);
        // Clears the pixel's bit, then sets it, so the other seven pixels in the byte keep their
        // values.
        line[x / 8] = BYTE((line[x / 8] & ~(0x80 >> (x % 8))) | (i ? (0x80 >> (x % 8)) : 0));
      }
      break;
    case 4:
      for (LONG x = 0; x < w; ++x) {
        int i = NearestIndex(dib.colors, in[x] & 0xFFFFFF);
        // Odd x replaces the low nibble and even x the high nibble, the same layout DibRowToPixels
        // reads.
        line[x / 2] = BYTE(x % 2 ? ((line[x / 2] & 0xF0) | i) : ((line[x / 2] & 0x0F) | (i << 4)));
      }
      break;
    case 8:
      for (LONG x = 0; x < w; ++x) line[x] = BYTE(NearestIndex(dib.colors, in[x] & 0xFFFFFF));
      break;
    case 16:
      for (LONG x = 0; x < w; ++x) {
        uint32_t v = masked(in[x]);
        // Stored little-endian, low byte first.
        line[2 * x] = BYTE(v), line[2 * x + 1] = BYTE(v >> 8);
      }
      break;
    case 24:
      for (LONG x = 0; x < w; ++x) {
        uint32_t p = in[x];
        // Written as blue, green, red; the pixel's top byte is not stored.
        line[3 * x] = BYTE(p), line[3 * x + 1] = BYTE(p >> 8), line[3 * x + 2] = BYTE(p >> 16);
      }
      break;
    case 32:
      for (LONG x = 0; x < w; ++x) {
        uint32_t v = dib.compression == BI_BITFIELDS ? masked(in[x]) : in[x];
        // All four bytes are written. Without BI_BITFIELDS this includes the pixel's top byte,
        // which DibRowToPixels kept on reading.
        line[4 * x] = BYTE(v), line[4 * x + 1] = BYTE(v >> 8), line[4 * x + 2] = BYTE(v >> 16),
                line[4 * x + 3] = BYTE(v >> 24);
      }
      break;
  }
}

}  // namespace

// Refreshes every row of the bitmap's pixels from its DIB section's bits. Does nothing for a
// bitmap without one.
void DibToPixels(BitmapObject& bitmap) {
  auto& dib = Extra(&bitmap).dib;
  if (!dib) return;
  for (LONG y = 0; y < bitmap.height; ++y) DibRowToPixels(*dib, bitmap, y);
}

// Writes every row of the pixels back into the DIB section's bits. Does nothing for a bitmap
// without one.
void PixelsToDib(BitmapObject& bitmap) {
  auto& dib = Extra(&bitmap).dib;
  if (!dib) return;
  for (LONG y = 0; y < bitmap.height; ++y) PixelsRowToDib(*dib, bitmap, y);
}

Canvas::Canvas(DcObject& dc, bool write) : m_dc(dc) {
  // A context with info set returns here, before any bitmap is selected.
  if (dc.info) return;
  // m_hold keeps the selected bitmap alive for the canvas's lifetime; m_bitmap is the raw pointer
  // used for drawing.
  m_hold = SelectedBitmap(dc);
  m_bitmap = m_hold.get();
  // The pixel buffer must hold exactly width × height entries; otherwise no bitmap is drawn on.
  if (!m_bitmap || m_bitmap->pixels.size() != size_t(m_bitmap->width) * size_t(m_bitmap->height)) {
    m_bitmap = nullptr;
    return;
  }
  // A DIB section's bits may have changed under the caller's pointer since the last call. A
  // context opened to draw reads (and writes back) only the rows the drawing touches, so that a
  // figure costs what it covers; one opened to read brings every pixel up to date (the test hooks
  // read a DIB section's pixels after a GetPixel).
  if (auto& dib = Extra(m_bitmap).dib) {
    if (write) {
      // The DIB is kept so the destructor can write back. m_rowRead starts all zero, and rows are
      // pulled in by ReadRow as drawing reaches them.
      m_dib = dib;
      m_rowRead.assign(size_t(m_bitmap->height), 0);
    } else {
      DibToPixels(*m_bitmap);
    }
  }
  // Only a 1-bpp bitmap without a DIB section counts as mono.
  m_mono = m_bitmap->bitsPerPixel == 1 && !Extra(m_bitmap).dib;
  m_bounds = RECT{0, 0, m_bitmap->width, m_bitmap->height};
  if (dc.visible) {
    m_visible = &*dc.visible;
    // Bounds shrink to the visible region's box, in surface coordinates.
    m_bounds = RECT{std::max(m_bounds.left, m_visible->box.left), std::max(m_bounds.top, m_visible->box.top),
                    std::min(m_bounds.right, m_visible->box.right), std::min(m_bounds.bottom, m_visible->box.bottom)};
    // A rectangular visible region is fully described by m_bounds, so it is dropped to skip
    // per-pixel tests in Visible and Span.
    if (m_visible->isRect) m_visible = nullptr;
  }
  if (dc.state.clip) {
    m_clip = *dc.state.clip;
    // The clip is kept relative to the context's origin (see DeviceRect in Regions.cpp), so it is
    // shifted into surface coordinates here.
    m_clip->Offset(dc.origin.x, dc.origin.y);
    m_bounds = RECT{std::max(m_bounds.left, m_clip->box.left), std::max(m_bounds.top, m_clip->box.top),
                    std::min(m_bounds.right, m_clip->box.right), std::min(m_bounds.bottom, m_clip->box.bottom)};
    // As with the visible region, a rectangular clip lives on only in m_bounds.
    if (m_clip->isRect) m_clip.reset();
  }
  // Boxes that do not overlap leave right < left; collapsing them to zero width makes every row
  // and column loop run zero times.
  if (m_bounds.right < m_bounds.left) m_bounds.right = m_bounds.left;
  if (m_bounds.bottom < m_bounds.top) m_bounds.bottom = m_bounds.top;
}

Canvas::~Canvas() {
  // Only a canvas opened to write on a DIB section has rows to write back.
  if (!m_dib) return;
  for (LONG y = m_readTop; y < m_readBottom; ++y)
    if (m_rowRead[size_t(y)]) PixelsRowToDib(*m_dib, *m_bitmap, y);
}

// Brings row y of the DIB bits into the pixels, marks it for write-back, and widens the touched
// range.
void Canvas::ReadRow(LONG y) {
  DibRowToPixels(*m_dib, *m_bitmap, y);
  m_rowRead[size_t(y)] = 1;
  // An empty range (top ≥ bottom) starts fresh at [y, y + 1). Reading row 5 then row 2 gives [2,
  // 6).
  if (m_readTop >= m_readBottom) m_readTop = y, m_readBottom = y + 1;
  m_readTop = std::min(m_readTop, y), m_readBottom = std::max(m_readBottom, y + 1);
}

// A pixel must lie inside the bounds and inside each non-rectangular visible and clip mask still
// held.
bool Canvas::Visible(LONG x, LONG y) const {
  if (x < m_bounds.left || x >= m_bounds.right || y < m_bounds.top || y >= m_bounds.bottom) return false;
  if (m_visible && !m_visible->Contains(x, y)) return false;
  if (m_clip && !m_clip->Contains(x, y)) return false;
  return true;
}

void Canvas::Plot(LONG x, LONG y, uint32_t color, int rop2) {
  if (!Visible(x, y)) return;
  uint32_t& d = Row(y)[x];
  // R2_COPYPEN writes the colour directly. Other modes combine it with the destination's low 24
  // bits.
  d = Fix(rop2 == R2_COPYPEN ? color : Rop2(rop2, color, d & 0xFFFFFF));
}

// Fills the half-open run [x0, x1) of row y with the brush, clipped to the bounds and to both
// regions.
void Canvas::Span(LONG y, LONG x0, LONG x1, const BrushObject& brush, int rop2) {
  if (brush.style == BS_NULL || y < m_bounds.top || y >= m_bounds.bottom) return;
  x0 = std::max(x0, m_bounds.left);
  x1 = std::min(x1, m_bounds.right);
  if (x0 >= x1) return;
  // The visible and clip regions narrow the span to their boxes; of a mask only the row is read.
  const uint8_t* masks[2];
  LONG maskLeft[2];
  int maskCount = 0;
  const Region* regions[2] = {m_visible, m_clip ? &*m_clip : nullptr};
  for (const Region* g : regions) {
    if (!g) continue;
    // A row outside either region's box draws nothing.
    if (y < g->box.top || y >= g->box.bottom) return;
    x0 = std::max(x0, g->box.left);
    x1 = std::min(x1, g->box.right);
    if (g->isRect) continue;
    // Masks are row-major over their box, so the row pointer is offset by the row only; columns
    // are indexed from maskLeft.
    masks[maskCount] = g->mask.data() + size_t(y - g->box.top) * size_t(g->box.right - g->box.left);
    maskLeft[maskCount++] = g->box.left;
  }
  if (x0 >= x1) return;
  uint32_t* row = Row(y);
  const DcState& s = m_dc.state;
  // The brush origin taken modulo 8 and made non-negative: y = 3 with origin 5 gives (−2 % 8 + 8)
  // % 8 = 6.
  LONG py = ((y - s.brushOrg.y) % 8 + 8) % 8;
  // Every style other than hatched or pattern paints the single brush colour.
  const bool solid = brush.style != BS_HATCHED && brush.style != BS_PATTERN;
  const uint32_t solidColor = ToPixel(brush.color);
  // Fills [a, b) of the row, all of it visible.
  auto fill = [&](LONG a, LONG b) {
    // A solid copy needs no per-pixel work, so the whole run is filled at once.
    if (solid && rop2 == R2_COPYPEN) {
      std::fill(row + a, row + b, Fix(solidColor));
      return;
    }
    for (LONG x = a; x < b; ++x) {
      uint32_t color = solidColor;
      if (brush.style == BS_HATCHED) {
        LONG px = ((x - s.brushOrg.x) % 8 + 8) % 8;
        // A clear hatch bit is background: skipped in TRANSPARENT mode, painted with the
        // background colour otherwise.
        if (!((kHatch[brush.hatch][py] >> (7 - px)) & 1)) {
          if (s.bkMode == TRANSPARENT) continue;
          color = ToPixel(s.bkColor);
        }
      } else if (brush.style == BS_PATTERN) {
        LONG px = ((x - s.brushOrg.x) % 8 + 8) % 8;
        color = brush.pattern[size_t(py * 8 + px)];
        // In a mono pattern a nonzero entry takes the background colour and zero takes the text
        // colour.
        if (brush.monoPattern) color = color ? ToPixel(s.bkColor) : ToPixel(s.textColor);
      }
      row[x] = Fix(rop2 == R2_COPYPEN ? color : Rop2(rop2, color, row[x] & 0xFFFFFF));
    }
  };
  if (maskCount == 0) {
    fill(x0, x1);
    return;
  }
  // The runs of pixels both masks let through.
  auto open = [&](LONG x) {
    return masks[0][x - maskLeft[0]] && (maskCount < 2 || masks[1][x - maskLeft[1]]);
  };
  // Walks the span in alternating runs: skips closed pixels, then fills each maximal open run in
  // one call.
  for (LONG x = x0; x < x1;) {
    while (x < x1 && !open(x)) ++x;
    LONG start = x;
    while (x < x1 && open(x)) ++x;
    if (x > start) fill(start, x);
  }
}

// Rows are limited to the canvas bounds here; Span clips the columns.
void FillRectSurface(Canvas& c, const RECT& r, const BrushObject& brush, int rop2) {
  for (LONG y = std::max(r.top, c.Bounds().top); y < std::min(r.bottom, c.Bounds().bottom); ++y)
    c.Span(y, r.left, r.right, brush, rop2);
}

// A rectangle goes straight to FillRectSurface. A mask is scanned row by row, and each run of
// contained pixels becomes one Span.
void FillRegionSurface(Canvas& c, const Region& rgn, const BrushObject& brush, int rop2) {
  if (rgn.isRect) {
    FillRectSurface(c, rgn.box, brush, rop2);
    return;
  }
  for (LONG y = rgn.box.top; y < rgn.box.bottom; ++y) {
    LONG x = rgn.box.left;
    while (x < rgn.box.right) {
      while (x < rgn.box.right && !rgn.Contains(x, y)) ++x;
      LONG start = x;
      while (x < rgn.box.right && rgn.Contains(x, y)) ++x;
      if (x > start) c.Span(y, start, x, brush, rop2);
    }
  }
}

// Fills polygons by sampling each row at its pixel centre, y + 0.5. Rows run from floor(minY)
// through ceil(maxY), clamped to the canvas bounds, and PolygonSpans gives the runs for each row.
void FillPolygonSurface(Canvas& c, const std::vector<std::vector<std::array<double, 2>>>& polys, bool winding,
                        const BrushObject& brush, int rop2) {
  double minY = 1e18, maxY = -1e18;
  for (auto& p : polys)
    for (auto& v : p) minY = std::min(minY, v[1]), maxY = std::max(maxY, v[1]);
  // No vertices at all leaves minY above maxY, and nothing is drawn.
  if (minY > maxY) return;
  LONG y0 = std::max(LONG(std::floor(minY)), c.Bounds().top), y1 = std::min(LONG(std::ceil(maxY)) + 1, c.Bounds().bottom);
  std::vector<std::pair<double, int>> crossings;
  std::vector<std::pair<LONG, LONG>> spans;
  for (LONG y = y0; y < y1; ++y) {
    PolygonSpans(polys, winding, y + 0.5, crossings, spans);
    for (auto [xa, xb] : spans) c.Span(y, xa, xb, brush, rop2);
  }
}

namespace {

// Dash lengths (on, off, ...) of the cosmetic pen styles.
std::vector<int> DashPattern(const PenObject& pen) {
  // The stock dash styles use fixed on/off lengths in pixels.
  switch (pen.style & PS_STYLE_MASK) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
  }
  // Each user-style entry is clamped to [1, 1000], so a zero length still advances the pattern by
  // one pixel.
  if (!pen.userStyle.empty()) {
    std::vector<int> v;
    for (DWORD d : pen.userStyle) v.push_back(int(std::max<DWORD>(1, std::min<DWORD>(d, 1000))));
    return v;
  }
  // An empty pattern means a solid line.
  return {};
}

// Fills a disc row by row. Each row covers the pixels whose centres lie within the chord's
// half-width of cx. For cx = 10 and half = 2, ceil(7.5) = 8 and ceil(11.5) = 12 cover pixels 8 to
// 11.
void Disc(Canvas& c, double cx, double cy, double radius, const BrushObject& brush, int rop2) {
  LONG top = LONG(std::floor(cy - radius)), bottom = LONG(std::ceil(cy + radius));
  for (LONG y = top; y <= bottom; ++y) {
    double dy = y + 0.5 - cy;
    double span = radius * radius - dy * dy;
    if (span < 0) continue;
    double half = std::sqrt(span);
    c.Span(y, LONG(std::ceil(cx - half - 0.5)), LONG(std::ceil(cx + half - 0.5)), brush, rop2);
  }
}

}  // namespace

void StrokeSurface(Canvas& c, const std::vector<std::array<double, 2>>& input, bool closed, const PenObject& pen,
                   double width, int rop2, bool skipLast) {
  if ((pen.style & PS_STYLE_MASK) == PS_NULL || input.empty()) return;
  uint32_t color = ToPixel(pen.color);
  std::vector<std::array<double, 2>> pts = input;
  // A closed figure repeats its first point so the closing edge is stroked too.
  if (closed && pts.size() > 1) pts.push_back(pts.front());
  // Widths up to 1.5 take the one-pixel cosmetic path; wider pens are filled as geometry.
  if (width <= 1.5) {
    // Cosmetic: Bresenham between rounded points, the last point of the line left out.
    std::vector<int> dash = DashPattern(pen);
    // The dash state lives outside the segment loop, so the pattern carries on across vertices
    // instead of restarting.
    int dashIndex = 0, dashLeft = dash.empty() ? 0 : dash[0];
    const DcState& s = c.Dc().state;
    auto plot = [&](LONG x, LONG y) {
      if (dash.empty()) {
        c.Plot(x, y, color, rop2);
        return;
      }
      bool on = (dashIndex % 2) == 0;
      if (on) c.Plot(x, y, color, rop2);
      else if (s.bkMode == OPAQUE) c.Plot(x, y, ToPixel(s.bkColor), rop2);
      // Each plotted pixel uses up one unit of the current dash; when it runs out, the next entry
      // starts, wrapping at the end.
      if (--dashLeft <= 0) {
        dashIndex = (dashIndex + 1) % int(dash.size());
        dashLeft = dash[size_t(dashIndex)];
      }
    };
    // A single point draws nothing on the cosmetic path.
    if (pts.size() == 1) return;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      LONG x0 = RoundCoord(pts[i][0]), y0 = RoundCoord(pts[i][1]);
      LONG x1 = RoundCoord(pts[i + 1][0]), y1 = RoundCoord(pts[i + 1][1]);
      LONG dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
      LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
      // Bresenham error term: each step moves in x, in y, or both, whichever keeps the error
      // closest to zero.
      LONG err = dx - dy;
      // The loop stops before (x1, y1), so a shared vertex is plotted once, as the first pixel of
      // the next segment.
      while (x0 != x1 || y0 != y1) {
        plot(x0, y0);
        LONG e2 = 2 * err;
        if (e2 > -dy) err -= dy, x0 += sx;
        if (e2 < dx) err += dx, y0 += sy;
      }
      bool last = i + 2 == pts.size();
      // Only the final segment can add its end point, and only when skipLast is false.
      if (last && !skipLast) plot(x1, y1);
    }
    return;
  }
  // Geometric: each segment is a filled quadrilateral with round (or square/flat) ends, centred
  // on the pixel centres the cosmetic line would pass through.
  for (auto& p : pts) p[0] += 0.5, p[1] += 0.5;
  BrushObject brush = SolidBrush(pen.color);
  double half = width / 2;
  // These bits of the style select the end cap.
  UINT cap = pen.style & 0x00000F00;
  // Cosmetic-style pens and round caps get discs; square and flat caps do not.
  bool round = !(pen.style & PS_GEOMETRIC) || cap == PS_ENDCAP_ROUND;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    double ax = pts[i][0], ay = pts[i][1], bx = pts[i + 1][0], by = pts[i + 1][1];
    double len = std::hypot(bx - ax, by - ay);
    // A zero-length segment has no direction, so it adds no quadrilateral; with round caps its
    // vertex still gets a disc.
    if (len == 0) continue;
    // (nx, ny) is perpendicular to the segment, with length half the width.
    double nx = -(by - ay) / len * half, ny = (bx - ax) / len * half;
    double ex = 0, ey = 0;
    // Square caps push both ends out by half the width along the segment; flat caps stay at the
    // end points.
    if (!round && cap == PS_ENDCAP_SQUARE) ex = (bx - ax) / len * half, ey = (by - ay) / len * half;
    FillPolygonSurface(c, {{{ax - ex + nx, ay - ey + ny}, {bx + ex + nx, by + ey + ny}, {bx + ex - nx, by + ey - ny},
                            {ax - ex - nx, ay - ey - ny}}},
                       false, brush, rop2);
  }
  if (round) {
    // A disc at every vertex rounds both the ends and the joins. A single-point geometric stroke
    // becomes one disc.
    for (size_t i = 0; i < pts.size(); ++i) Disc(c, pts[i][0], pts[i][1], half, brush, rop2);
  }
}

}  // namespace platform::gdi
