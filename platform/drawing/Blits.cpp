// Bitmaps, DIB sections and DIB transfers, blits with raster operations, stretching, alpha
// blending, transparent blits and gradients.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "GdiState.h"
#include "platform/Boundary.h"

using namespace platform;
using namespace platform::gdi;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
// Largest bitmap area accepted: 2^28 = 268,435,456 pixels, which is 1 GiB at four bytes each.
// NewBitmap and InfoLayout multiply width by height in int64_t before comparing, so the product
// cannot overflow.
const int64_t kMaxPixels = int64_t(1) << 28;

// Result of a ternary raster-operation code on pattern p, source s and destination d, all
// 0x00RRGGBB. Common codes return directly. Any other code is read as a truth table: bit i is set
// where the output is 1 for pattern bit (i & 4), source bit (i & 2) and destination bit (i & 1),
// applied to all 24 bits at once. For example, 0xCC has bits 2, 3, 6 and 7, exactly the entries
// with the source bit set, so it yields s. Negations set the top byte, hence the final mask.
uint32_t Rop3(BYTE code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x5A: return p ^ d;
    case 0x33: return ~s & 0xFFFFFF;
    case 0xAA: return d;
    case 0x22: return ~s & d;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

// A code depends on the source if flipping the source bit changes some entry. Entries with the
// source bit set sit at positions 2, 3, 6 and 7, and shifting by 2 lines them up with 0, 1, 4 and
// 5 (mask 0x33). 0xF0 gives 0x30 on both sides, so it uses no source; 0xCC gives 0x33 against 0,
// so it does.
bool UsesSource(BYTE code) { return ((code >> 2) & 0x33) != (code & 0x33); }
// The same test for the pattern bit, comparing the high nibble with the low one. 0xCC has 0xC in
// both, so it uses no pattern; 0xF0 has 0xF against 0, so it does.
bool UsesPattern(BYTE code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Pattern colour of the brush at a surface pixel.
uint32_t PatternAt(const DcObject& dc, const BrushObject* brush, LONG x, LONG y) {
  // No brush, or a null brush, contributes 0.
  if (!brush || brush->style == BS_NULL) return 0;
  const DcState& s = dc.state;
  // Position in the 8-by-8 tile relative to the brush origin. Adding 8 before the second % keeps
  // it in 0..7 for pixels left of or above the origin; for example, x - org = -3 gives 5.
  LONG px = ((x - s.brushOrg.x) % 8 + 8) % 8, py = ((y - s.brushOrg.y) % 8 + 8) % 8;
  if (brush->style == BS_PATTERN) {
    uint32_t c = brush->pattern[size_t(py * 8 + px)];
    // A monochrome pattern takes the DC's colours: a set entry becomes the background colour, a
    // clear one the text colour.
    return brush->monoPattern ? (c ? ToPixel(s.bkColor) : ToPixel(s.textColor)) : c;
  }
  if (brush->style == BS_HATCHED) {
    static const uint8_t hatch[6][8] = {{0, 0, 0, 0, 0xFF, 0, 0, 0},          {8, 8, 8, 8, 8, 8, 8, 8},
                                        {0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1}, {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80},
                                        {8, 8, 8, 8, 0xFF, 8, 8, 8},          {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};
    // Row py of the hatch style's table, read at bit 7 - px so that px 0 is the leftmost bit. Set
    // bits take the brush colour, clear ones the background colour.
    return ((hatch[brush->hatch][py] >> (7 - px)) & 1) ? ToPixel(brush->color) : ToPixel(s.bkColor);
  }
  // Any other style draws the brush colour everywhere.
  return ToPixel(brush->color);
}

// The inverse of a logical-to-surface transform.
struct Inverse {
  double a, b, c, d, dx, dy;
  explicit Inverse(const Transform& t) {
    double det = t.m11 * t.m22 - t.m12 * t.m21;
    if (det == 0) det = 1;
    a = t.m22 / det, b = -t.m12 / det, c = -t.m21 / det, d = t.m11 / det;
    dx = t.dx, dy = t.dy;
  }
  void Apply(double x, double y, double& lx, double& ly) const {
    x -= dx, y -= dy;
    lx = x * a + y * c;
    ly = x * b + y * d;
  }
};

// A destination rectangle in logical units mapped back to each surface pixel. Negative extents
// mirror, and cover the pixels from x + w + 1 to x, as on the platform.
struct BlitGeometry {
  // Fractional origin and extent in logical units. A negative width moves the origin one to the
  // right: x0 = 10, w0 = -4 gives x = 11 and w = -4, spanning 11 down to 7, which covers pixels 7
  // to 10.
  double x, y, w, h;
  BlitGeometry(int x0, int y0, int w0, int h0)
      : x(w0 < 0 ? x0 + 1 : x0), y(h0 < 0 ? y0 + 1 : y0), w(w0), h(h0) {}
};

// Surface bounding box of a logical rectangle under a transform.
RECT SurfaceBox(const Transform& t, const BlitGeometry& g) {
  double xs[4], ys[4];
  t.Apply(g.x, g.y, xs[0], ys[0]);
  t.Apply(g.x + g.w, g.y, xs[1], ys[1]);
  t.Apply(g.x, g.y + g.h, xs[2], ys[2]);
  t.Apply(g.x + g.w, g.y + g.h, xs[3], ys[3]);
  return RECT{LONG(std::floor(*std::min_element(xs, xs + 4))), LONG(std::floor(*std::min_element(ys, ys + 4))),
              LONG(std::ceil(*std::max_element(xs, xs + 4))), LONG(std::ceil(*std::max_element(ys, ys + 4)))};
}

// Converts a source pixel for a destination of the other depth.
uint32_t Convert(uint32_t s, bool srcMono, bool dstMono, const DcObject& src, const DcObject& dst) {
  if (srcMono && !dstMono) return (s & 0xFFFFFF) ? ToPixel(dst.state.bkColor) : ToPixel(dst.state.textColor);
  if (!srcMono && dstMono) return (s & 0xFFFFFF) == ToPixel(src.state.bkColor) ? 0xFFFFFF : 0;
  return s;
}

// Everything the blits share: for each destination pixel its source position, the source pixel
// (combined over the source box when shrinking), then `write`.
template <class Write>
BOOL Blit(DcObject& dst, int xD, int yD, int wD, int hD, DcObject* src, const BitmapObject* srcBits, int xS, int yS,
          int wS, int hS, bool combine, Write&& write) {
  // An empty extent draws nothing yet counts as success; a canvas that is not valid fails.
  if (wD == 0 || hD == 0) return TRUE;
  Canvas dc(dst);
  if (!dc.Valid()) return FALSE;
  Transform td = LogicalToSurface(dst);
  Inverse inv(td);
  BlitGeometry gd(xD, yD, wD, hD), gs(xS, yS, wS, hS);
  // Destination pixels to visit: the rectangle's surface box, cut to the canvas bounds.
  RECT box = SurfaceBox(td, gd);
  box.left = std::max(box.left, dc.Bounds().left), box.top = std::max(box.top, dc.Bounds().top);
  box.right = std::min(box.right, dc.Bounds().right), box.bottom = std::min(box.bottom, dc.Bounds().bottom);
  if (box.right <= box.left || box.bottom <= box.top) return TRUE;
  Transform ts = src ? LogicalToSurface(*src) : Transform{};
  const uint32_t* spx = srcBits ? srcBits->pixels.data() : nullptr;
  LONG sw = srcBits ? srcBits->width : 0, sh = srcBits ? srcBits->height : 0;
  // Combining applies only when asked for, with a source, with both transforms axis-aligned, and
  // when the source extent in surface units exceeds the destination's on either axis. For example,
  // wS = 200 copied into wD = 100 at scale 1.
  bool shrink = combine && srcBits && td.AxisAligned() && ts.AxisAligned() &&
                (std::fabs(wS * ts.m11) > std::fabs(wD * td.m11) || std::fabs(hS * ts.m22) > std::fabs(hD * td.m22));
  int mode = dst.state.stretchMode;
  auto whole = [](double v) { return v == std::floor(v); };
  // True when both sides are plain integer translations with positive destination extents and, if
  // there is a source, equal extents on both sides. Then no transform is inverted per pixel.
  bool unscaled = [&] {
    if (!(td.m11 == 1 && td.m22 == 1 && td.AxisAligned() && whole(td.dx) && whole(td.dy) && wD > 0 && hD > 0)) return false;
    if (!srcBits) return true;
    return ts.m11 == 1 && ts.m22 == 1 && ts.AxisAligned() && whole(ts.dx) && whole(ts.dy) && wS == wD && hS == hD;
  }();
  if (unscaled) {
    // Plain translation on both sides: each destination pixel has exactly one source pixel, found
    // by an offset (the box is already the destination rectangle within the bounds).
    LONG ox = LONG(ts.dx) + xS - xD - LONG(td.dx), oy = LONG(ts.dy) + yS - yD - LONG(td.dy);
    for (LONG py = box.top; py < box.bottom; ++py) {
      LONG sy = py + oy;
      // Destination rows and pixels whose source falls outside the source bitmap are left
      // untouched.
      if (srcBits && (sy < 0 || sy >= sh)) continue;
      uint32_t* row = dc.Row(py);
      const uint32_t* srow = srcBits ? spx + size_t(sy) * size_t(sw) : nullptr;
      // An unclipped canvas needs no per-pixel Visible test.
      bool all = dc.Unclipped();
      for (LONG px = box.left; px < box.right; ++px) {
        if (!all && !dc.Visible(px, py)) continue;
        LONG sx = px + ox;
        if (srcBits && (sx < 0 || sx >= sw)) continue;
        // Without a source bitmap (pattern-only operations), the source value is 0.
        write(dc, row[px], srcBits ? srow[sx] : 0u, px, py);
      }
    }
    return TRUE;
  }
  for (LONG py = box.top; py < box.bottom; ++py) {
    uint32_t* row = dc.Row(py);
    for (LONG px = box.left; px < box.right; ++px) {
      if (!dc.Visible(px, py)) continue;
      double lx, ly;
      // The pixel centre is mapped back to logical units, then expressed as fractions u, v of the
      // destination rectangle. A pixel is inside when both lie in [0, 1). A negative extent flips
      // the sign: gd.x = 11, gd.w = -4 and lx = 9.5 give u = 0.375.
      inv.Apply(px + 0.5, py + 0.5, lx, ly);
      double u = (lx - gd.x) / gd.w, v = (ly - gd.y) / gd.h;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      uint32_t s = 0;
      bool have = true;
      if (srcBits) {
        double sx, sy;
        // The same fractions across the source rectangle, mapped to source surface pixels.
        ts.Apply(gs.x + u * gs.w, gs.y + v * gs.h, sx, sy);
        LONG ix = LONG(std::floor(sx)), iy = LONG(std::floor(sy));
        if (shrink && mode != COLORONCOLOR) {
          // The source box this destination pixel covers, from its edges.
          double ex0, ey0, ex1, ey1;
          inv.Apply(px, py, ex0, ey0);
          inv.Apply(px + 1, py + 1, ex1, ey1);
          double a0, b0, a1, b1;
          ts.Apply(gs.x + (ex0 - gd.x) / gd.w * gs.w, gs.y + (ey0 - gd.y) / gd.h * gs.h, a0, b0);
          ts.Apply(gs.x + (ex1 - gd.x) / gd.w * gs.w, gs.y + (ey1 - gd.y) / gd.h * gs.h, a1, b1);
          // The 1e-9 keeps an edge that lands exactly on a pixel boundary from pulling in a
          // neighbouring row or column. An empty box falls back to the single pixel under the
          // centre.
          LONG x0 = LONG(std::floor(std::min(a0, a1) + 1e-9)), x1 = LONG(std::ceil(std::max(a0, a1) - 1e-9));
          LONG y0 = LONG(std::floor(std::min(b0, b1) + 1e-9)), y1 = LONG(std::ceil(std::max(b0, b1) - 1e-9));
          if (x1 <= x0) x0 = ix, x1 = ix + 1;
          if (y1 <= y0) y0 = iy, y1 = iy + 1;
          uint64_t r = 0, g = 0, b = 0, n = 0;
          uint32_t andv = 0xFFFFFF, orv = 0;
          // Only source pixels inside the bitmap are summed; if there are none, the destination
          // pixel is left as it is.
          for (LONG yy = std::max<LONG>(y0, 0); yy < std::min(y1, sh); ++yy)
            for (LONG xx = std::max<LONG>(x0, 0); xx < std::min(x1, sw); ++xx) {
              uint32_t p = spx[size_t(yy) * size_t(sw) + size_t(xx)];
              r += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF, ++n;
              andv &= p, orv |= p;
            }
          if (!n) continue;
          // HALFTONE rounds the per-channel average; for example, red 255 and 0 give (255 + 1) / 2
          // = 128. WHITEONBLACK ORs the pixels, so any light one wins. Every other mode ANDs them,
          // so any dark one wins.
          if (mode == HALFTONE) s = uint32_t(((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n));
          else if (mode == WHITEONBLACK) s = orv & 0xFFFFFF;
          else s = andv & 0xFFFFFF;
        } else {
          // Without combining, the source pixel under the centre is used; outside the bitmap, the
          // destination pixel keeps its value.
          if (ix < 0 || iy < 0 || ix >= sw || iy >= sh) have = false;
          else s = spx[size_t(iy) * size_t(sw) + size_t(ix)];
        }
      }
      if (have) write(dc, row[px], s, px, py);
    }
  }
  return TRUE;
}

// Convert with the colours looked up once per blit.
struct SourceColours {
  bool srcMono, dstMono;
  uint32_t srcBack, dstBack, dstText;
  uint32_t operator()(uint32_t s) const {
    if (srcMono && !dstMono) return (s & 0xFFFFFF) ? dstBack : dstText;
    if (!srcMono && dstMono) return (s & 0xFFFFFF) == srcBack ? 0xFFFFFF : 0;
    return s;
  }
};

// One row of a raster operation on source and destination (not the plain copy, whose alpha byte
// the operation keeps).
template <class Op>
void RopRow(const Canvas& c, uint32_t* d, const uint32_t* from, LONG n, const SourceColours& colours, Op op) {
  for (LONG i = 0; i < n; ++i) d[i] = c.Fix(op(colours(from[i]) & 0xFFFFFF, d[i] & 0xFFFFFF));
}

// A blit without scaling into a destination without clip or region: every destination pixel of
// `box` (surface coordinates) takes the source pixel `ox`, `oy` away, inside the source.
struct PlainBlit {
  RECT box{0, 0, 0, 0};
  LONG ox = 0, oy = 0;
};

// Whether the blit is plain; the rows to write then (possibly none).
bool FindPlainBlit(Canvas& dc, const DcObject& dst, const DcObject& src, const BitmapObject& srcBits, int xD, int yD,
                   int w, int h, int xS, int yS, PlainBlit& out) {
  if (w <= 0 || h <= 0 || !dc.Unclipped()) return false;
  auto whole = [](const Transform& t) {
    return t.m11 == 1 && t.m22 == 1 && t.AxisAligned() && t.dx == std::floor(t.dx) && t.dy == std::floor(t.dy);
  };
  Transform td = LogicalToSurface(dst), ts = LogicalToSurface(src);
  if (!whole(td) || !whole(ts)) return false;
  LONG left = xD + LONG(td.dx), top = yD + LONG(td.dy);
  out.ox = LONG(ts.dx) + xS - left, out.oy = LONG(ts.dy) + yS - top;
  const RECT& bounds = dc.Bounds();
  out.box.left = std::max({LONG(left), bounds.left, -out.ox});
  out.box.top = std::max({LONG(top), bounds.top, -out.oy});
  out.box.right = std::min({LONG(left + w), bounds.right, srcBits.width - out.ox});
  out.box.bottom = std::min({LONG(top + h), bounds.bottom, srcBits.height - out.oy});
  return true;
}

// Shared by BitBlt, StretchBlt and PatBlt. The operation code is bits 16 to 23 of rop; for
// example, 0xCC from 0x00CC0020. The source DC is looked up only when the code reads the source,
// so pattern-only calls can pass a null DC.
BOOL RopBlit(HDC hdcDest, int xD, int yD, int wD, int hD, HDC hdcSrc, int xS, int yS, int wS, int hS, DWORD rop) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dst = FindDc(hdcDest);
    if (!dst) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    BYTE code = BYTE(rop >> 16);
    DcObject* src = nullptr;
    std::shared_ptr<BitmapObject> srcBitmap;
    if (UsesSource(code)) {
      src = FindDc(hdcSrc);
      if (!src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      srcBitmap = SelectedBitmap(*src);
      if (!srcBitmap) return FALSE;
      DibToPixels(*srcBitmap);
    }
    // Blitting a surface onto itself reads a copy.
    std::shared_ptr<BitmapObject> copy;
    // When source and destination are the same bitmap, the source is read from a copy. Pixels
    // written early are then not read back as source later, for example when scrolling by one row.
    if (srcBitmap && srcBitmap == SelectedBitmap(*dst)) {
      copy = std::make_shared<BitmapObject>(*srcBitmap);
      srcBitmap = copy;
    }
    const BrushObject* brush = UsesPattern(code) ? CurrentBrush(*dst) : nullptr;
    // A 1-bit bitmap counts as monochrome only without a DIB section; a 1-bit DIB section holds
    // its colour table's colours.
    bool srcMono = srcBitmap && srcBitmap->bitsPerPixel == 1 && !Extra(srcBitmap.get()).dib;
    if (!brush && srcBitmap && wS == wD && hS == hD) {
      // Row by row: a colour picture copied as it is, or to a monochrome bitmap (the background
      // colour white, all else black); other operations pixel by pixel.
      Canvas c(*dst);
      PlainBlit plain;
      if (c.Valid() && FindPlainBlit(c, *dst, *src, *srcBitmap, xD, yD, wD, hD, xS, yS, plain)) {
        bool mono = c.Mono();
        uint32_t background = ToPixel(src->state.bkColor);
        LONG n = plain.box.right - plain.box.left;
        // n > 0 skips every row when the box is empty.
        for (LONG py = plain.box.top; n > 0 && py < plain.box.bottom; ++py) {
          uint32_t* d = c.Row(py) + plain.box.left;
          const uint32_t* from = srcBitmap->pixels.data() + size_t(py + plain.oy) * size_t(srcBitmap->width) +
                                 size_t(plain.box.left + plain.ox);
          // A colour-to-colour copy takes whole pixels, alpha byte included.
          if (code == 0xCC && !srcMono && !mono) {
            std::memcpy(d, from, size_t(n) * sizeof(uint32_t));
          } else if (code == 0xCC && !srcMono) {
            for (LONG i = 0; i < n; ++i) d[i] = (from[i] & 0xFFFFFF) == background ? 0xFFFFFF : 0;
          } else {
            SourceColours colours{srcMono, mono, background, ToPixel(dst->state.bkColor), ToPixel(dst->state.textColor)};
            switch (code) {
              case 0x88: RopRow(c, d, from, n, colours, [](uint32_t sv, uint32_t dv) { return sv & dv; }); break;
              case 0x22: RopRow(c, d, from, n, colours, [](uint32_t sv, uint32_t dv) { return ~sv & dv & 0xFFFFFF; }); break;
              case 0xEE: RopRow(c, d, from, n, colours, [](uint32_t sv, uint32_t dv) { return sv | dv; }); break;
              case 0x66: RopRow(c, d, from, n, colours, [](uint32_t sv, uint32_t dv) { return sv ^ dv; }); break;
              // Any other code goes through Rop3 with no pattern. SRCCOPY reaches this branch only
              // from a monochrome source, whose converted colour supplies the top byte.
              default:
                for (LONG i = 0; i < n; ++i) {
                  uint32_t sv = colours(from[i]);
                  d[i] = c.Fix(Rop3(code, 0, sv & 0xFFFFFF, d[i] & 0xFFFFFF) | (code == 0xCC && !mono ? (sv & 0xFF000000) : 0));
                }
            }
          }
        }
        return TRUE;
      }
    }
    // Everything else, including stretching, patterns and clipped canvases, goes through Blit with
    // combining allowed, so shrinking follows the destination's stretch mode. SRCCOPY onto a
    // colour canvas keeps the source's alpha byte; other codes pass a zero top byte to Fix.
    return Blit(*dst, xD, yD, wD, hD, src, srcBitmap.get(), xS, yS, wS, hS, true,
                [&](Canvas& c, uint32_t& d, uint32_t s, LONG px, LONG py) {
                  if (src) s = Convert(s, srcMono, c.Mono(), *src, *dst);
                  uint32_t p = brush ? PatternAt(*dst, brush, px, py) : 0;
                  d = c.Fix(Rop3(code, p, s & 0xFFFFFF, d & 0xFFFFFF) | (code == 0xCC && !c.Mono() ? (s & 0xFF000000) : 0));
                });
  });
}

// Pixel buffers of bitmaps that were deleted, kept for the next bitmaps of about their size:
// programs make and delete scratch bitmaps of one size over and over (a transparent picture drawn
// through a mask), and fresh memory for each costs more than the drawing itself.
class PixelBufferPool {
 public:
  // Returns a kept buffer whose capacity is at least pixels and at most twice that, so a reused
  // buffer never holds more than double what is needed. A request for 20,000 pixels accepts
  // capacities from 20,000 to 40,000. With no fit it returns an empty vector, which the caller
  // grows itself.
  std::vector<uint32_t> Take(size_t pixels) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_buffers.size(); ++i) {
      size_t capacity = m_buffers[i].capacity();
      if (capacity >= pixels && capacity <= 2 * pixels) {
        std::vector<uint32_t> buffer = std::move(m_buffers[i]);
        m_buffers.erase(m_buffers.begin() + std::ptrdiff_t(i));
        m_kept -= capacity;
        return buffer;
      }
    }
    return {};
  }
  // Buffers under kSmallest or over kMaxKept are dropped. The oldest buffers are evicted until one
  // more fits under kMaxBuffers and the total stays within kMaxKept. At most 8 buffers and
  // 16,777,216 pixels (64 MiB) are ever held.
  void Give(std::vector<uint32_t>&& buffer) {
    size_t capacity = buffer.capacity();
    if (capacity < kSmallest || capacity > kMaxKept) return;
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_buffers.empty() && (m_buffers.size() >= kMaxBuffers || m_kept + capacity > kMaxKept)) {
      m_kept -= m_buffers.front().capacity();
      m_buffers.erase(m_buffers.begin());
    }
    m_kept += capacity;
    m_buffers.push_back(std::move(buffer));
  }

 private:
  static constexpr size_t kSmallest = 16 * 1024;        // pixels; smaller ones are cheap to make
  static constexpr size_t kMaxKept = 16 * 1024 * 1024;  // pixels kept at most, over all buffers
  static constexpr size_t kMaxBuffers = 8;
  std::mutex m_lock;
  std::vector<std::vector<uint32_t>> m_buffers;  // oldest first
  size_t m_kept = 0;
};

PixelBufferPool& PixelBuffers() {
  static auto* pool = new PixelBufferPool;  // never destroyed: bitmaps may be deleted at exit
  return *pool;
}

}  // namespace

// The deleter hands the pixel vector to the pool when the last shared_ptr goes away. assign fills
// exactly w * h pixels with color, reusing the taken buffer's capacity when it is large enough.
// Width and height are not checked here; NewBitmap does that. A BitmapObject copied with
// make_shared elsewhere has the default deleter, so its buffer is freed rather than pooled.
std::shared_ptr<BitmapObject> platform::gdi::PooledBitmap(LONG w, LONG h, WORD bpp, uint32_t color) {
  std::shared_ptr<BitmapObject> b(new BitmapObject, [](BitmapObject* bitmap) {
    PixelBuffers().Give(std::move(bitmap->pixels));
    delete bitmap;
  });
  b->width = w, b->height = h, b->bitsPerPixel = bpp;
  size_t count = size_t(w) * size_t(h);
  b->pixels = PixelBuffers().Take(count);
  b->pixels.assign(count, color);
  return b;
}

namespace {

// Returns null for a non-positive side or an area above kMaxPixels; otherwise every pixel starts
// at 0.
std::shared_ptr<BitmapObject> NewBitmap(LONG w, LONG h, WORD bpp) {
  if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) return nullptr;
  return PooledBitmap(w, h, bpp, 0);
}

// Size of a BITMAPINFO's header and colour table (or masks), and whether it is usable.
bool InfoLayout(const BITMAPINFO* bmi, size_t& infoSize, size_t& stride, LONG& height) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < 40 || h.biSize > 124 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  WORD bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (int64_t(h.biWidth) * height > kMaxPixels) return false;
  size_t colors = bpp <= 8 ? (h.biClrUsed && h.biClrUsed <= (1u << bpp) ? h.biClrUsed : (1u << bpp)) : 0;
  // Bit-field masks follow a 40-byte header as three DWORDs; larger headers hold them inside, so
  // nothing is added for those.
  infoSize = h.biSize + colors * 4 + (h.biCompression == BI_BITFIELDS && h.biSize == 40 ? 12 : 0);
  stride = ((size_t(h.biWidth) * bpp + 31) / 32) * 4;
  return true;
}

// Decodes caller-held DIB bits (header in bmi) to a bitmap object.
bool DecodeCallerDib(const BITMAPINFO* bmi, const void* bits, BitmapObject& out) {
  size_t infoSize, stride;
  LONG height;
  if (!bits || !InfoLayout(bmi, infoSize, stride, height)) return false;
  return DecodeDibBits(reinterpret_cast<const BYTE*>(bmi), infoSize, static_cast<const BYTE*>(bits), stride * size_t(height),
                       out);
}

}  // namespace

// ---- Bitmaps ----

PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    bool mono = false;
    if (dc->memory) {
      auto b = SelectedBitmap(*dc);
      mono = b && b->bitsPerPixel == 1 && !Extra(b.get()).dib;
    }
    auto b = NewBitmap(cx, cy, mono ? 1 : 32);
    if (!b) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return AddBitmapObject(b);
  });
}

PLATFORM_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    Lock guard(DrawingLock());
    // Only one plane with 1, 24 or 32 bits is accepted; 24-bit input is kept as 32-bit pixels.
    if (nPlanes != 1 || (nBitCount != 1 && nBitCount != 24 && nBitCount != 32)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto b = NewBitmap(nWidth, nHeight, nBitCount == 1 ? 1 : 32);
    if (!b) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (lpBits) {
      // Device-dependent rows: top-down, each a multiple of 2 bytes.
      const BYTE* p = static_cast<const BYTE*>(lpBits);
      // Rows pad to 2 bytes: width 3 at 1 bit takes 2 bytes, at 24 bits 10 bytes.
      size_t stride = ((size_t(nWidth) * nBitCount + 15) / 16) * 2;
      for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
          const BYTE* row = p + size_t(y) * stride;
          uint32_t v;
          // 1-bit rows are read from the high bit down, a set bit meaning white. 24- and 32-bit
          // pixels are stored blue, green, red, and 32 bits add alpha as the top byte.
          if (nBitCount == 1) v = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFF : 0;
          else if (nBitCount == 24) v = (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
          else v = (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x] | (uint32_t(row[4 * x + 3]) << 24);
          b->pixels[size_t(y) * size_t(nWidth) + size_t(x)] = v;
        }
    }
    return AddBitmapObject(b);
  });
}

PLATFORM_API HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    Lock guard(DrawingLock());
    // The output is nulled first, so every failure leaves *ppvBits null. A file-mapping section is
    // refused.
    if (ppvBits) *ppvBits = nullptr;
    size_t infoSize, stride;
    LONG height;
    if (!InfoLayout(pbmi, infoSize, stride, height) || hSection || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    auto b = NewBitmap(h.biWidth, height, h.biBitCount);
    if (!b) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto dib = std::make_shared<DibSection>();
    // The DIB keeps its own header, normalised to 40 bytes with the computed image size, plus the
    // stride, orientation, depth and zeroed storage that *ppvBits will point into.
    dib->header = h;
    dib->header.biSize = 40;
    dib->header.biSizeImage = DWORD(stride * size_t(height));
    dib->stride = stride;
    dib->topDown = h.biHeight < 0;
    dib->bitCount = h.biBitCount;
    dib->compression = h.biCompression;
    dib->storage.assign(stride * size_t(height), 0);
    // Default masks are 5-5-5 for 16 bits and 8-8-8 for 32; under BI_BITFIELDS the caller's masks
    // replace them.
    if (h.biBitCount == 16) dib->masks[0] = 0x7C00, dib->masks[1] = 0x03E0, dib->masks[2] = 0x001F;
    if (h.biBitCount == 32) dib->masks[0] = 0xFF0000, dib->masks[1] = 0x00FF00, dib->masks[2] = 0x0000FF;
    const BYTE* after = reinterpret_cast<const BYTE*>(pbmi) + h.biSize;
    // Headers of 52 bytes or more carry the masks at offset 40; shorter ones have them right after
    // the header.
    if (h.biCompression == BI_BITFIELDS) std::memcpy(dib->masks, h.biSize >= 52 ? reinterpret_cast<const BYTE*>(pbmi) + 40 : after, 12);
    if (h.biBitCount <= 8) {
      size_t n = (infoSize - h.biSize) / 4;
      dib->colors.resize(n);
      // With DIB_PAL_COLORS the table is filled with a grey ramp, i * 255 / (n - 1): 0 and 255 for
      // two entries, steps of 17 for sixteen.
      if (usage == DIB_RGB_COLORS) std::memcpy(dib->colors.data(), after, n * 4);
      else
        for (size_t i = 0; i < n; ++i) {
          BYTE v = BYTE(i * 255 / (n > 1 ? n - 1 : 1));
          dib->colors[i] = RGBQUAD{v, v, v, 0};
        }
    }
    Extra(b.get()).dib = dib;
    // The bits start as zeros: every pixel has the colour of value 0, black but through a colour
    // table (the new bitmap's pixels are black already).
    if (h.biBitCount <= 8 && !dib->colors.empty()) {
      const RGBQUAD q = dib->colors[0];
      std::fill(b->pixels.begin(), b->pixels.end(), (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
    }
    if (ppvBits) *ppvBits = dib->storage.data();
    return AddBitmapObject(b);
  });
}

// The bitmap is 1-bit only when pbmih says so, else 32-bit. With CBM_INIT the bits are decoded
// through pbmi, not pbmih, and the overlap of the two sizes is copied from the top left. hdc is
// not used.
PLATFORM_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                    const BITMAPINFO* pbmi, UINT) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    Lock guard(DrawingLock());
    if (!pbmih || pbmih->biWidth <= 0 || pbmih->biHeight == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    LONG h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
    auto b = NewBitmap(pbmih->biWidth, h, pbmih->biBitCount == 1 ? 1 : 32);
    if (!b) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if ((flInit & CBM_INIT) && pjBits) {
      BitmapObject decoded;
      if (!DecodeCallerDib(pbmi, pjBits, decoded)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      for (LONG y = 0; y < std::min(h, decoded.height); ++y)
        for (LONG x = 0; x < std::min(b->width, decoded.width); ++x)
          b->pixels[size_t(y) * size_t(b->width) + size_t(x)] = decoded.pixels[size_t(y) * size_t(decoded.width) + size_t(x)];
    }
    (void)hdc;
    return AddBitmapObject(b);
  });
}

PLATFORM_API BOOL GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize) {
  Lock guard(DrawingLock());
  // A known bitmap always reports a 0-by-0 dimension.
  if (!FindBitmapObject(hbit) || !lpsize) return FALSE;
  *lpsize = SIZE{0, 0};
  return TRUE;
}

PLATFORM_API UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq) {
  // Writes only the entries that fall inside the selected DIB section's table and returns how many
  // were written. A 16-entry table with iStart 14 and cEntries 4 sets 2. Without a DIB section
  // selected, nothing is set and 0 is returned.
  return Guarded<UINT>(0, [&]() -> UINT {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || !prgbq) return 0;
    auto b = SelectedBitmap(*dc);
    if (!b || !Extra(b.get()).dib) return 0;
    auto& colors = Extra(b.get()).dib->colors;
    UINT n = 0;
    for (; n < cEntries && iStart + n < colors.size(); ++n) colors[iStart + n] = prgbq[n];
    DibToPixels(*b);
    return n;
  });
}

PLATFORM_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT) {
  return Guarded<int>(0, [&]() -> int {
    Lock guard(DrawingLock());
    auto b = FindBitmapObject(hbm);
    if (!FindDc(hdc) || !b || !lpbmi) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    DibToPixels(*b);
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biSize < 40) return 0;
    // Query form: no bits and biBitCount 0 fill in the header with the bitmap's own format (1 or
    // 32 bits) and return the row count. Width 10 at 32 bits with height 5 gives biSizeImage 40 *
    // 5 = 200.
    if (!lpvBits && h.biBitCount == 0) {
      h.biWidth = b->width;
      h.biHeight = b->height;
      h.biPlanes = 1;
      h.biBitCount = b->bitsPerPixel == 1 ? 1 : 32;
      h.biCompression = BI_RGB;
      h.biSizeImage = DWORD(((size_t(b->width) * h.biBitCount + 31) / 32) * 4 * size_t(b->height));
      h.biClrUsed = 0;
      return b->height;
    }
    WORD bpp = h.biBitCount;
    // Other depths return 0. The width and the signed height are rewritten to match the bitmap.
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    if (h.biWidth != b->width) h.biWidth = b->width;
    bool topDown = h.biHeight < 0;
    LONG height = b->height;
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    size_t stride = ((size_t(b->width) * bpp + 31) / 32) * 4;
    h.biSizeImage = DWORD(stride * size_t(height));
    // Colour table: black and white for one bit, grey steps otherwise.
    if (bpp <= 8) {
      UINT n = 1u << bpp;
      for (UINT i = 0; i < n; ++i) {
        BYTE v = BYTE(i * 255 / (n - 1));
        lpbmi->bmiColors[i] = RGBQUAD{v, v, v, 0};
      }
    }
    // With no bits buffer, only the header and table are filled in, and the height is returned.
    if (!lpvBits) return height;
    if (start >= UINT(height)) return 0;
    // Lines past the end are dropped: height 100, start 90 and cLines 20 copy 10 lines.
    UINT lines = std::min<UINT>(cLines, UINT(height) - start);
    // The pixels are encoded into a DibSection of the caller's format attached to a copy, so the
    // bitmap itself keeps its state. The copy's extra data is forgotten afterwards.
    BitmapObject view = *b;
    DibSection dib;
    dib.stride = stride;
    dib.topDown = topDown;
    dib.bitCount = bpp;
    dib.compression = BI_RGB;
    dib.masks[0] = bpp == 16 ? 0x7C00 : 0xFF0000, dib.masks[1] = bpp == 16 ? 0x03E0 : 0xFF00, dib.masks[2] = bpp == 16 ? 0x1F : 0xFF;
    if (bpp <= 8) dib.colors.assign(lpbmi->bmiColors, lpbmi->bmiColors + (1u << bpp));
    dib.storage.assign(stride * size_t(height), 0);
    Extra(&view).dib = std::make_shared<DibSection>(dib);
    PixelsToDib(view);
    auto& out = Extra(&view).dib->storage;
    // Rows are counted from the bottom of the image for bottom-up DIBs.
    for (UINT i = 0; i < lines; ++i) {
      size_t srcRow = topDown ? start + i : start + i;
      std::memcpy(static_cast<BYTE*>(lpvBits) + size_t(i) * stride, out.data() + srcRow * stride, stride);
    }
    ForgetExtra(&view);
    return int(lines);
  });
}

PLATFORM_API int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi, UINT) {
  return Guarded<int>(0, [&]() -> int {
    Lock guard(DrawingLock());
    auto b = FindBitmapObject(hbm);
    BitmapObject decoded;
    if (!b || !DecodeCallerDib(lpbmi, lpBits, decoded)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // A DIB section's rows other than these keep its bits as they are now.
    DibToPixels(*b);
    bool topDown = lpbmi->bmiHeader.biHeight < 0;
    // Returns the number of rows handled, at most cLines and at most the decoded height.
    UINT lines = std::min<UINT>(cLines, UINT(decoded.height));
    // Bottom-up: scan line `start` is the bottom row of the bitmap.
    for (UINT i = 0; i < lines; ++i) {
      // For a bottom-up DIB, scan i of the band is decoded row height - 1 - i and lands on bitmap
      // row height - 1 - (start + i). With a 10-row bitmap, start 0 and i 0, that is row 9. Rows
      // outside the bitmap are skipped.
      LONG row = topDown ? LONG(start + i) : b->height - 1 - LONG(start + i);
      LONG srcRow = topDown ? LONG(i) : decoded.height - 1 - LONG(i);
      if (row < 0 || row >= b->height) continue;
      for (LONG x = 0; x < std::min(b->width, decoded.width); ++x) {
        uint32_t v = decoded.pixels[size_t(srcRow) * size_t(decoded.width) + size_t(x)];
        // A 1-bit bitmap takes white when the weighted sum 3R + 6G + B reaches 1280, ten times
        // 128. Grey 128 becomes white; grey 127 (1270) becomes black.
        if (b->bitsPerPixel == 1) v = (((v >> 16) & 0xFF) * 3 + ((v >> 8) & 0xFF) * 6 + (v & 0xFF)) >= 1280 ? 0xFFFFFF : 0;
        b->pixels[size_t(row) * size_t(b->width) + size_t(x)] = v;
      }
    }
    PixelsToDib(*b);
    return int(lines);
  });
}

// ---- Blits ----

PLATFORM_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  // The extents are the same on both sides, so it never stretches.
  return RopBlit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

PLATFORM_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                             int wSrc, int hSrc, DWORD rop) {
  return RopBlit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}

PLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  // Codes that read a source are refused before any lookup, so the null source DC is never used.
  BYTE code = BYTE(rop >> 16);
  if (UsesSource(code)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return RopBlit(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop);
}

PLATFORM_API BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                          HBITMAP hbmMask, int xMask, int yMask, DWORD rop) {
  // Without a mask it is a BitBlt with the foreground code only; the mask-off code in bits 24 to
  // 31 is cleared.
  if (!hbmMask) return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0x00FFFFFF);
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    auto mask = FindBitmapObject(hbmMask);
    DcObject* dst = FindDc(hdcDest);
    // The mask must be a 1-bit bitmap. A mask pixel counts as set when its colour is not black.
    if (!mask || mask->bitsPerPixel != 1 || !dst) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Foreground ROP (low word's code byte) where the mask is 1, background ROP (high byte) where
    // it is 0, in one pass over the destination.
    BYTE fore = BYTE(rop >> 16), back = BYTE(rop >> 24);
    DcObject* src = nullptr;
    std::shared_ptr<BitmapObject> srcBitmap;
    if (UsesSource(fore) || UsesSource(back)) {
      src = FindDc(hdcSrc);
      if (!src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      srcBitmap = SelectedBitmap(*src);
      if (!srcBitmap) return FALSE;
      DibToPixels(*srcBitmap);
    }
    std::shared_ptr<BitmapObject> copy;
    if (srcBitmap && srcBitmap == SelectedBitmap(*dst)) {
      copy = std::make_shared<BitmapObject>(*srcBitmap);
      srcBitmap = copy;
    }
    const BrushObject* brush = UsesPattern(fore) || UsesPattern(back) ? CurrentBrush(*dst) : nullptr;
    bool srcMono = srcBitmap && srcBitmap->bitsPerPixel == 1 && !Extra(srcBitmap.get()).dib;
    // Each code either copies the source (0xCC) or keeps the destination (0xAA), so the mask alone
    // decides each pixel.
    bool copyOrKeep = (fore == 0xCC || fore == 0xAA) && (back == 0xCC || back == 0xAA);
    if (copyOrKeep && srcBitmap && !srcMono) {
      // Each pixel either takes the colour picture's or keeps its own: row by row.
      Canvas c(*dst);
      PlainBlit plain;
      // This path needs a colour canvas, a colour source and plain geometry. The mask is indexed
      // by the destination pixel's offset from the rectangle's surface origin, and pixels outside
      // the mask take the background code.
      if (c.Valid() && !c.Mono() &&
          FindPlainBlit(c, *dst, *src, *srcBitmap, xDest, yDest, width, height, xSrc, ySrc, plain)) {
        LONG left = xDest + LONG(LogicalToSurface(*dst).dx), top = yDest + LONG(LogicalToSurface(*dst).dy);
        for (LONG py = plain.box.top; py < plain.box.bottom; ++py) {
          uint32_t* d = c.Row(py);
          const uint32_t* from = srcBitmap->pixels.data() + size_t(py + plain.oy) * size_t(srcBitmap->width);
          LONG my = yMask + py - top;
          bool maskRow = my >= 0 && my < mask->height;
          const uint32_t* m = maskRow ? mask->pixels.data() + size_t(my) * size_t(mask->width) : nullptr;
          for (LONG px = plain.box.left; px < plain.box.right; ++px) {
            LONG mx = xMask + px - left;
            bool on = m && mx >= 0 && mx < mask->width && (m[mx] & 0xFFFFFF);
            if ((on ? fore : back) == 0xCC) d[px] = from[px + plain.ox];
            else d[px] &= 0xFFFFFF;  // as every raster operation leaves it
          }
        }
        return TRUE;
      }
    }
    Transform td = LogicalToSurface(*dst);
    Inverse inv(td);
    // With an integer translation, the mask position is a plain offset; otherwise the pixel centre
    // is mapped back to logical units.
    bool translation = td.m11 == 1 && td.m22 == 1 && td.AxisAligned() && td.dx == std::floor(td.dx) &&
                       td.dy == std::floor(td.dy);
    // No combining: each destination pixel samples one source pixel, since the extents are equal
    // on both sides and any scaling comes only from the transforms.
    return Blit(*dst, xDest, yDest, width, height, src, srcBitmap.get(), xSrc, ySrc, width, height, false,
                [&](Canvas& c, uint32_t& d, uint32_t s, LONG px, LONG py) {
                  LONG mx, my;
                  if (translation) {
                    mx = xMask + px - LONG(td.dx) - xDest, my = yMask + py - LONG(td.dy) - yDest;
                  } else {
                    double lx, ly;
                    inv.Apply(px + 0.5, py + 0.5, lx, ly);
                    mx = xMask + LONG(std::floor(lx)) - xDest, my = yMask + LONG(std::floor(ly)) - yDest;
                  }
                  bool on = mx >= 0 && my >= 0 && mx < mask->width && my < mask->height &&
                            (mask->pixels[size_t(my) * size_t(mask->width) + size_t(mx)] & 0xFFFFFF);
                  BYTE code = on ? fore : back;
                  if (src) s = Convert(s, srcMono, c.Mono(), *src, *dst);
                  uint32_t p = brush ? PatternAt(*dst, brush, px, py) : 0;
                  d = c.Fix(Rop3(code, p, s & 0xFFFFFF, d & 0xFFFFFF) | (code == 0xCC && !c.Mono() ? (s & 0xFF000000) : 0));
                });
  });
}

namespace {

int DibBlit(HDC hdc, int xD, int yD, int wD, int hD, int xS, int yS, int wS, int hS, const void* bits,
            const BITMAPINFO* bmi, DWORD rop) {
  return Guarded<int>(0, [&]() -> int {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    auto decoded = std::make_shared<BitmapObject>();
    if (!dc || !DecodeCallerDib(bmi, bits, *decoded)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // DIB source coordinates count from the bottom left of a bottom-up image.
    bool topDown = bmi->bmiHeader.biHeight < 0;
    // Bottom-up source rows count from the bottom, so yS is turned into a row from the top: height
    // 100, yS 10 and hS 20 give 70.
    if (!topDown) yS = decoded->height - yS - hS;
    // The decoded image is selected into a temporary memory DC for StretchBlt, then both are
    // deleted. The lock is a recursive mutex, so StretchBlt can take it again on this thread.
    // Success returns the image's row count.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP hb = AddBitmapObject(decoded);
    SelectObject(mem, hb);
    BOOL ok = StretchBlt(hdc, xD, yD, wD, hD, mem, xS, yS, wS, hS, rop);
    DeleteDC(mem);
    DeleteObject(hb);
    return ok ? decoded->height : 0;
  });
}

}  // namespace

PLATFORM_API int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                               int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT,
                               DWORD rop) {
  return DibBlit(hdc, xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, lpBits, lpbmi, rop);
}

// The whole image at once (StartScan 0 and every scan line); bands are refused with
// ERROR_INVALID_PARAMETER.
PLATFORM_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                                   UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT) {
  return Guarded<int>(0, [&]() -> int {
    size_t infoSize, stride;
    LONG height;
    if (!lpbmi || !lpvBits || !InfoLayout(lpbmi, infoSize, stride, height) || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
        cLines == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // The bits hold scan lines StartScan .. StartScan + cLines - 1 of the whole image (counted
    // from the bottom of a bottom-up image, from the top of a top-down one); only the part of
    // the source rectangle inside that band is drawn.
    if (StartScan >= UINT(height)) return 0;
    // Lines beyond the image are dropped.
    LONG lines = LONG(std::min<UINT>(cLines, UINT(height) - StartScan));
    bool topDown = lpbmi->bmiHeader.biHeight < 0;
    // The header is copied with biHeight set to the band's line count, so decoding reads exactly
    // the rows supplied.
    std::vector<BYTE> band(reinterpret_cast<const BYTE*>(lpbmi), reinterpret_cast<const BYTE*>(lpbmi) + infoSize);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(band.data());
    header->biHeight = topDown ? -lines : lines;
    header->biSizeImage = 0;
    int64_t start = StartScan, end = int64_t(StartScan) + lines;
    // y0..y1 is the part of the source rows ySrc .. ySrc + h - 1 that lies in the band. If there
    // is none, nothing is drawn and the band's line count is still returned.
    int64_t y0 = std::max<int64_t>(ySrc, start), y1 = std::min<int64_t>(int64_t(ySrc) + h, end);
    if (y0 >= y1) return lines;
    int rows = int(y1 - y0);
    // Bottom-up rows count from the bottom, so the band row from the top is end - y1. The
    // destination row shifts by the part of the source rectangle above y1. For a band of scans 20
    // to 69 with ySrc 10 and h 20: y0 = 20, y1 = 30, bandRow = 70 - 30 = 40, destRow = yDest + 10
    // + 20 - 30 = yDest, since scan 29 is the rectangle's top row.
    int bandRow = int(topDown ? y0 - start : end - y1);
    int destRow = int(topDown ? int64_t(yDest) + y0 - ySrc : int64_t(yDest) + ySrc + int64_t(h) - y1);
    Lock guard(DrawingLock());
    auto decoded = std::make_shared<BitmapObject>();
    if (!FindDc(hdc) || !DecodeCallerDib(reinterpret_cast<const BITMAPINFO*>(band.data()), lpvBits, *decoded)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP hb = AddBitmapObject(decoded);
    SelectObject(mem, hb);
    // Equal extents with SRCCOPY: a plain copy of the band's rows.
    BOOL ok = StretchBlt(hdc, xDest, destRow, int(w), rows, mem, xSrc, bandRow, int(w), rows, SRCCOPY);
    DeleteDC(mem);
    DeleteObject(hb);
    return ok ? lines : 0;
  });
}

PLATFORM_API BOOL AlphaBlend(HDC hdcDest, int xD, int yD, int wD, int hD, HDC hdcSrc, int xS, int yS, int wS, int hS,
                             BLENDFUNCTION ftn) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dst = FindDc(hdcDest);
    DcObject* src = FindDc(hdcSrc);
    // Only AC_SRC_OVER, non-negative extents and a source rectangle inside the selected bitmap are
    // accepted; anything else sets ERROR_INVALID_PARAMETER.
    if (!dst || !src || ftn.BlendOp != AC_SRC_OVER || wD < 0 || hD < 0 || wS < 0 || hS < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto sb = SelectedBitmap(*src);
    if (!sb || xS < 0 || yS < 0 || xS + wS > sb->width || yS + hS > sb->height) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DibToPixels(*sb);
    std::shared_ptr<BitmapObject> copy;
    // Blending a bitmap onto itself reads from a copy.
    if (sb == SelectedBitmap(*dst)) copy = std::make_shared<BitmapObject>(*sb), sb = copy;
    uint32_t sca = ftn.SourceConstantAlpha;
    bool perPixel = ftn.AlphaFormat & AC_SRC_ALPHA;
    return Blit(*dst, xD, yD, wD, hD, src, sb.get(), xS, yS, wS, hS, false,
                [&](Canvas& c, uint32_t& d, uint32_t s, LONG, LONG) {
                  // Source alpha comes from the pixel's top byte with AC_SRC_ALPHA, else it is
                  // 255.
                  uint32_t sa = perPixel ? (s >> 24) : 255;
                  uint32_t out = 0;
                  for (int shift = 0; shift <= 16; shift += 8) {
                    uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                    uint32_t srcTerm = perPixel ? sc * sca : sc * sca;  // premultiplied when per pixel
                    // Each channel is (sc * sca + dc * (65025 - sa * sca) / 255 + 127) / 255,
                    // rounded. With sca 255 and sa 255 it gives sc. With sca 128, sa 255, sc 255
                    // and dc 0 it gives (32640 + 127) / 255 = 128.
                    uint32_t v = (srcTerm + dc * (255 * 255 - sa * sca) / 255 + 127) / 255;
                    out |= std::min<uint32_t>(v, 255) << shift;
                  }
                  uint32_t da = d >> 24;
                  // Destination alpha is combined the same way; a monochrome canvas gets alpha 0.
                  uint32_t a = (sa * sca + da * (255 * 255 - sa * sca) / 255 + 127) / 255;
                  d = c.Fix(out) | (c.Mono() ? 0 : (std::min<uint32_t>(a, 255) << 24));
                });
  });
}

PLATFORM_API BOOL TransparentBlt(HDC hdcDest, int xD, int yD, int wD, int hD, HDC hdcSrc, int xS, int yS, int wS,
                                 int hS, UINT crTransparent) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dst = FindDc(hdcDest);
    DcObject* src = FindDc(hdcSrc);
    if (!dst || !src || wD < 0 || hD < 0 || wS < 0 || hS < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto sb = SelectedBitmap(*src);
    if (!sb) return FALSE;
    DibToPixels(*sb);
    // The key is compared with the source pixel before conversion, and matching pixels leave the
    // destination as it is. Other pixels are converted to the destination's depth and written with
    // the top byte cleared.
    uint32_t key = ToPixel(crTransparent);
    bool srcMono = sb->bitsPerPixel == 1 && !Extra(sb.get()).dib;
    return Blit(*dst, xD, yD, wD, hD, src, sb.get(), xS, yS, wS, hS, false,
                [&](Canvas& c, uint32_t& d, uint32_t s, LONG, LONG) {
                  if ((s & 0xFFFFFF) == key) return;
                  d = c.Fix(Convert(s, srcMono, c.Mono(), *src, *dst) & 0xFFFFFF);
                });
  });
}

PLATFORM_API BOOL GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    // Modes above GRADIENT_FILL_TRIANGLE are refused; the two lower modes fill rectangles
    // horizontally or vertically.
    if (!dc || !pVertex || !pMesh || ulMode > GRADIENT_FILL_TRIANGLE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Canvas c(*dc);
    if (!c.Valid()) return FALSE;
    auto color = [](double r, double g, double b) {
      // Vertex channels are 16-bit; the top 8 bits are kept after clamping, so 0xFF00 becomes 0xFF
      // and 0x80FF becomes 0x80.
      auto ch = [](double v) { return uint32_t(std::clamp(v, 0.0, 65535.0)) >> 8; };
      return (ch(r) << 16) | (ch(g) << 8) | ch(b);
    };
    for (ULONG m = 0; m < nMesh; ++m) {
      if (ulMode == GRADIENT_FILL_TRIANGLE) {
        const GRADIENT_TRIANGLE& t = static_cast<const GRADIENT_TRIANGLE*>(pMesh)[m];
        // An out-of-range vertex index returns FALSE at once, after any earlier meshes have
        // already been drawn.
        if (t.Vertex1 >= nVertex || t.Vertex2 >= nVertex || t.Vertex3 >= nVertex) return FALSE;
        const TRIVERTEX* v[3] = {&pVertex[t.Vertex1], &pVertex[t.Vertex2], &pVertex[t.Vertex3]};
        POINT p[3];
        for (int i = 0; i < 3; ++i) p[i] = ToSurface(*dc, v[i]->x, v[i]->y);
        double det = double(p[1].y - p[2].y) * (p[0].x - p[2].x) + double(p[2].x - p[1].x) * (p[0].y - p[2].y);
        // Collinear vertices (det 0) draw nothing.
        if (det == 0) continue;
        LONG x0 = std::min({p[0].x, p[1].x, p[2].x}), x1 = std::max({p[0].x, p[1].x, p[2].x});
        LONG y0 = std::min({p[0].y, p[1].y, p[2].y}), y1 = std::max({p[0].y, p[1].y, p[2].y});
        for (LONG y = y0; y <= y1; ++y)
          for (LONG x = x0; x <= x1; ++x) {
            double px = x + 0.5, py = y + 0.5;
            // Barycentric weights of the pixel centre. The pixel is drawn when no weight is
            // negative, and its colour is the weighted mix of the three vertices' colours.
            double l0 = ((p[1].y - p[2].y) * (px - p[2].x) + (p[2].x - p[1].x) * (py - p[2].y)) / det;
            double l1 = ((p[2].y - p[0].y) * (px - p[2].x) + (p[0].x - p[2].x) * (py - p[2].y)) / det;
            double l2 = 1 - l0 - l1;
            if (l0 < 0 || l1 < 0 || l2 < 0) continue;
            c.Plot(x, y,
                   color(l0 * v[0]->Red + l1 * v[1]->Red + l2 * v[2]->Red, l0 * v[0]->Green + l1 * v[1]->Green + l2 * v[2]->Green,
                         l0 * v[0]->Blue + l1 * v[1]->Blue + l2 * v[2]->Blue),
                   R2_COPYPEN);
          }
      } else {
        const GRADIENT_RECT& g = static_cast<const GRADIENT_RECT*>(pMesh)[m];
        if (g.UpperLeft >= nVertex || g.LowerRight >= nVertex) return FALSE;
        const TRIVERTEX& a = pVertex[g.UpperLeft];
        const TRIVERTEX& b = pVertex[g.LowerRight];
        RECT r = RectToSurface(*dc, RECT{a.x, a.y, b.x, b.y});
        bool horizontal = ulMode == GRADIENT_FILL_RECT_H;
        // Colours run from the upper-left vertex to the lower-right one, whatever their order.
        POINT pa = ToSurface(*dc, a.x, a.y);
        // reversed is set when the upper-left vertex's surface point is not on the rectangle's
        // left (or top) edge.
        bool reversed = horizontal ? pa.x != r.left : pa.y != r.top;
        double span = horizontal ? r.right - r.left : r.bottom - r.top;
        for (LONG y = r.top; y < r.bottom; ++y)
          for (LONG x = r.left; x < r.right; ++x) {
            // f runs from 0 at the first column or row to 1 at the last: a span of 5 gives 0,
            // 0.25, 0.5, 0.75 and 1. A span of 1 gives 0.
            double f = span > 1 ? ((horizontal ? x - r.left : y - r.top) / (span - 1)) : 0;
            if (reversed) f = 1 - f;
            c.Plot(x, y, color(a.Red + (double(b.Red) - a.Red) * f, a.Green + (double(b.Green) - a.Green) * f,
                               a.Blue + (double(b.Blue) - a.Blue) * f),
                   R2_COPYPEN);
          }
      }
    }
    return TRUE;
  });
}
