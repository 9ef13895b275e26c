// Regions (rectangles or masks), their combination, the region functions and the clip region.
#include <algorithm>
#include <cmath>

#include "GdiState.h"
#include "platform/Boundary.h"

namespace platform {

namespace {

// Upper bound on pixels in any mask built here (2^26). Larger requests throw std::bad_alloc
// instead of allocating.
const LONG kMaxRegionPixels = 1 << 26;

// Swaps coordinates so that left ≤ right and top ≤ bottom.
RECT Normal(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Whether box `inner` lies within box `outer` (an empty one only where its corners do).
bool BoxInside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Whether the two boxes share no pixel.
bool BoxesApart(const RECT& a, const RECT& b) {
  // Right and bottom edges are exclusive, so boxes that only touch count as apart: a.right = 5 and
  // b.left = 5 share no pixel.
  return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
}

// The region's pixels within box `u`, row by row: 1 where present, 0 elsewhere.
void RasteriseRegion(const Region& g, const RECT& u, std::vector<uint8_t>& out) {
  // out covers all of u, and only its overlap with g's box can be set.
  LONG w = u.right - u.left, h = u.bottom - u.top;
  out.assign(size_t(w) * size_t(h), 0);
  if (g.Empty()) return;
  LONG left = std::max(g.box.left, u.left), right = std::min(g.box.right, u.right);
  LONG top = std::max(g.box.top, u.top), bottom = std::min(g.box.bottom, u.bottom);
  if (right <= left || bottom <= top) return;
  size_t span = size_t(right - left), gw = size_t(g.box.right - g.box.left);
  for (LONG y = top; y < bottom; ++y) {
    uint8_t* row = out.data() + size_t(y - u.top) * size_t(w) + size_t(left - u.left);
    if (g.isRect) {
      std::fill(row, row + span, uint8_t(1));
      continue;
    }
    const uint8_t* from = g.mask.data() + size_t(y - g.box.top) * gw + size_t(left - g.box.left);
    // Nonzero mask bytes become exactly 1, which the XOR and difference steps in Combine rely on.
    for (size_t x = 0; x < span; ++x) row[x] = from[x] != 0;
  }
}

}  // namespace

// Corners may come in any order. A rectangle that Empty reports as empty is stored as an all-zero
// box.
Region Region::FromRect(const RECT& r) {
  Region g;
  g.box = Normal(r);
  if (g.Empty()) g.box = RECT{0, 0, 0, 0};
  return g;
}

bool Region::Contains(LONG x, LONG y) const {
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
  if (isRect) return true;
  // The mask is row-major with the box's width as its stride.
  return mask[size_t(y - box.top) * size_t(box.right - box.left) + size_t(x - box.left)] != 0;
}

int Region::Kind() const {
  if (Empty()) return NULLREGION;
  return isRect ? SIMPLEREGION : COMPLEXREGION;
}

// An empty region is not moved, so its box stays all zero.
void Region::Offset(LONG dx, LONG dy) {
  if (Empty()) return;
  box.left += dx;
  box.right += dx;
  box.top += dy;
  box.bottom += dy;
}

// Tightens a mask region to the box of its set pixels. It becomes a plain rectangle when every
// pixel in that box is set, and a default Region when none is.
void Region::Normalise() {
  if (isRect) return;
  LONG w = box.right - box.left, h = box.bottom - box.top;
  LONG minX = w, minY = h, maxX = -1, maxY = -1;
  size_t count = 0;
  // Row by row: the first and last pixel present bound the row, and a count tells a full box.
  for (LONG y = 0; y < h; ++y) {
    const uint8_t* row = mask.data() + size_t(y) * size_t(w);
    const uint8_t* end = row + w;
    const uint8_t* first = std::find_if(row, end, [](uint8_t v) { return v != 0; });
    if (first == end) continue;
    // Cannot run off the row: first found a set pixel, so the backward search stops at or after
    // it.
    const uint8_t* last = end - 1;
    while (!*last) --last;
    minX = std::min(minX, LONG(first - row)), maxX = std::max(maxX, LONG(last - row));
    minY = std::min(minY, y), maxY = y;
    count += size_t(std::count_if(first, last + 1, [](uint8_t v) { return v != 0; }));
  }
  if (count == 0) {
    *this = Region();
    return;
  }
  RECT nb{box.left + minX, box.top + minY, box.left + maxX + 1, box.top + maxY + 1};
  LONG nw = nb.right - nb.left, nh = nb.bottom - nb.top;
  // A full box becomes a rectangle: a 3×2 box with 6 set pixels drops its mask.
  if (count == size_t(nw) * size_t(nh)) {
    box = nb;
    isRect = true;
    mask.clear();
    return;
  }
  // The box is already tight, so the mask is kept as it is.
  if (nw == w && nh == h) return;
  // Copies the tight window out of the old mask, row by row.
  std::vector<uint8_t> m(size_t(nw) * size_t(nh));
  for (LONG y = 0; y < nh; ++y) {
    const uint8_t* from = mask.data() + size_t(y + minY) * size_t(w) + size_t(minX);
    std::copy(from, from + nw, m.data() + size_t(y) * size_t(nw));
  }
  box = nb;
  mask.swap(m);
}

// Removes each rectangle in turn; inverted rectangles are normalised first, and empty or disjoint
// ones are skipped.
void Region::Subtract(const std::vector<RECT>& rects) {
  bool touched = false;
  for (const RECT& r : rects) {
    RECT n = Normal(r);
    if (Empty() || n.right <= n.left || n.bottom <= n.top) continue;
    if (n.left >= box.right || n.right <= box.left || n.top >= box.bottom || n.bottom <= box.top) continue;
    // A rectangular region wholly covered by a rectangle becomes empty, and no later rectangle can
    // change that.
    if (isRect && BoxInside(box, n)) {
      *this = Region();
      return;
    }
    if (isRect) {
      // A rectangle must become a full mask before a hole can be cut in it; the pixel cap applies
      // here.
      LONG w = box.right - box.left, h = box.bottom - box.top;
      if (int64_t(w) * h > kMaxRegionPixels) throw std::bad_alloc();
      mask.assign(size_t(w) * size_t(h), 1);
      isRect = false;
    }
    LONG w = box.right - box.left;
    LONG left = std::max(n.left, box.left), right = std::min(n.right, box.right);
    for (LONG y = std::max(n.top, box.top); y < std::min(n.bottom, box.bottom); ++y) {
      uint8_t* row = mask.data() + size_t(y - box.top) * size_t(w);
      std::fill(row + (left - box.left), row + (right - box.left), uint8_t(0));
    }
    touched = true;
  }
  // Normalising once at the end lets the region shrink back or become a rectangle again.
  if (touched) Normalise();
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  // RGN_COPY returns a and ignores b.
  if (mode == RGN_COPY) return a;
  // Rectangle fast paths.
  if (a.isRect && b.isRect) {
    if (mode == RGN_AND) {
      // The intersection of two rectangles needs no mask.
      RECT r{std::max(a.box.left, b.box.left), std::max(a.box.top, b.box.top), std::min(a.box.right, b.box.right),
             std::min(a.box.bottom, b.box.bottom)};
      if (r.right <= r.left || r.bottom <= r.top) return Region();
      return FromRect(r);
    }
    // With both operands rectangles and b empty, OR, XOR and DIFF all leave a unchanged.
    if (b.Empty() && mode != RGN_AND) return a;
    // An empty a gives b for OR and XOR. DIFF of an empty a falls through to the general path.
    if (a.Empty() && (mode == RGN_OR || mode == RGN_XOR)) return b;
  }
  // A rectangle that covers the other operand's box decides the result alone (an update region
  // that already holds the whole window takes a child's rectangle in this way).
  auto normalised = [](const Region& g) {
    Region r = g;
    r.Normalise();
    return r;
  };
  // Union with a rectangle that already covers the other box is that rectangle.
  if (mode == RGN_OR && a.isRect && !a.Empty() && BoxInside(b.box, a.box)) return a;
  if (mode == RGN_OR && b.isRect && !b.Empty() && BoxInside(a.box, b.box)) return b;
  // Intersection with a covering rectangle is the other operand, normalised.
  if (mode == RGN_AND && a.isRect && BoxInside(b.box, a.box)) return normalised(b);
  if (mode == RGN_AND && b.isRect && BoxInside(a.box, b.box)) return normalised(a);
  if (mode == RGN_DIFF && b.isRect && BoxInside(a.box, b.box)) return Region();
  // Boxes that share no pixel: AND is empty and DIFF is a.
  if ((mode == RGN_AND || mode == RGN_DIFF) && BoxesApart(a.box, b.box)) return mode == RGN_AND ? Region() : normalised(a);
  RECT u;
  // Working box u: the boxes' overlap for AND, a's box for DIFF, otherwise their union, ignoring
  // an empty operand's box.
  if (mode == RGN_AND) {
    u = RECT{std::max(a.box.left, b.box.left), std::max(a.box.top, b.box.top), std::min(a.box.right, b.box.right),
             std::min(a.box.bottom, b.box.bottom)};
  } else if (mode == RGN_DIFF) {
    u = a.box;
  } else if (a.Empty()) {
    u = b.box;
  } else if (b.Empty()) {
    u = a.box;
  } else {
    u = RECT{std::min(a.box.left, b.box.left), std::min(a.box.top, b.box.top), std::max(a.box.right, b.box.right),
             std::max(a.box.bottom, b.box.bottom)};
  }
  if (u.right <= u.left || u.bottom <= u.top) return Region();
  LONG w = u.right - u.left, h = u.bottom - u.top;
  // Both masks cover u, so the cap is checked before allocating them.
  if (int64_t(w) * h > kMaxRegionPixels) throw std::bad_alloc();
  Region r;
  r.box = u;
  r.isRect = false;
  RasteriseRegion(a, u, r.mask);
  std::vector<uint8_t> other;
  RasteriseRegion(b, u, other);
  uint8_t* out = r.mask.data();
  const uint8_t* in = other.data();
  size_t n = r.mask.size();
  switch (mode) {
    case RGN_AND:
      for (size_t i = 0; i < n; ++i) out[i] &= in[i];
      break;
    case RGN_OR:
      for (size_t i = 0; i < n; ++i) out[i] |= in[i];
      break;
    case RGN_XOR:
      for (size_t i = 0; i < n; ++i) out[i] ^= in[i];
      break;
    case RGN_DIFF:
      // in holds only 0 or 1, so in[i] ^ 1 is its complement.
      for (size_t i = 0; i < n; ++i) out[i] &= uint8_t(in[i] ^ 1);
      break;
    default:
      // An unknown mode clears the mask, which Normalise turns into an empty region.
      std::fill(r.mask.begin(), r.mask.end(), uint8_t(0));
      break;
  }
  r.Normalise();
  return r;
}

bool Region::operator==(const Region& other) const {
  // Two empty regions are equal whatever their boxes hold.
  if (Empty() && other.Empty()) return true;
  if (box.left != other.box.left || box.top != other.box.top || box.right != other.box.right ||
      box.bottom != other.box.bottom)
    return false;
  // Equal boxes that are both rectangles are equal. Otherwise pixels are compared through
  // Contains, so a mask can match a rectangle.
  if (isRect && other.isRect) return true;
  for (LONG y = box.top; y < box.bottom; ++y)
    for (LONG x = box.left; x < box.right; ++x)
      if (Contains(x, y) != other.Contains(x, y)) return false;
  return true;
}

namespace gdi {

// Keeps the normalised box, with centre and radii measured from its top-left corner. A box with no
// area leaves the object empty.
EllipseRows::EllipseRows(LONG l, LONG t, LONG r, LONG b) {
  RECT n = Normal(RECT{l, t, r, b});
  LONG w = n.right - n.left, h = n.bottom - n.top;
  if (w <= 0 || h <= 0) return;
  if (int64_t(w) * h > kMaxRegionPixels) throw std::bad_alloc();
  box = n;
  cx = w / 2.0, cy = h / 2.0, rx = w / 2.0, ry = h / 2.0;
}

bool EllipseRows::Span(LONG y, LONG& xa, LONG& xb) const {
  if (y < box.top || y >= box.bottom) return false;
  const LONG w = box.right - box.left;
  // The row is tested at its pixel centre, with the vertical offset normalised by ry.
  double dy = (y - box.top + 0.5 - cy) / ry;
  double span = 1 - dy * dy;
  if (span < 0) return false;
  // Half the chord width at this row. For a 10×10 box, row 0 gives dy = −0.9 and half = 5 × √0.19
  // ≈ 2.18, so pixels 3 to 6 (centres 3.5 to 6.5) are inside.
  double half = rx * std::sqrt(span);
  // The pixels whose centre lies within [-half, half] of the centre: one run, as the test grows
  // with x; found from an estimate by the very test.
  auto inside = [&](LONG x) {
    double px = x + 0.5 - cx;
    return px >= -half && px <= half;
  };
  // The rounded estimate is clamped into the row, then walked left or right until it sits on the
  // first pixel that passes the test.
  LONG a = std::clamp<LONG>(LONG(std::ceil(cx - half - 0.5)), 0, w - 1);
  while (a > 0 && inside(a - 1)) --a;
  while (a < w && !inside(a) && a + 0.5 - cx < -half) ++a;
  // No pixel centre falls within the chord, so the row is empty.
  if (a >= w || !inside(a)) return false;
  LONG e = std::clamp<LONG>(LONG(std::floor(cx + half - 0.5)), a, w - 1);
  while (e + 1 < w && inside(e + 1)) ++e;
  while (e > a && !inside(e)) --e;
  // The run is returned half-open in surface x: [xa, xb).
  xa = box.left + a, xb = box.left + e + 1;
  return true;
}

// Builds a mask from the ellipse's row runs, then normalises it, so a tiny ellipse may come out as
// a rectangle or empty.
Region EllipseRegion(LONG l, LONG t, LONG r, LONG b) {
  EllipseRows rows(l, t, r, b);
  if (rows.Empty()) return Region();
  LONG w = rows.box.right - rows.box.left, h = rows.box.bottom - rows.box.top;
  Region g;
  g.box = rows.box;
  g.isRect = false;
  g.mask.assign(size_t(w) * size_t(h), 0);
  for (LONG y = 0; y < h; ++y) {
    LONG xa, xb;
    if (!rows.Span(rows.box.top + y, xa, xb)) continue;
    std::fill(g.mask.begin() + std::ptrdiff_t(size_t(y) * size_t(w) + size_t(xa - rows.box.left)),
              g.mask.begin() + std::ptrdiff_t(size_t(y) * size_t(w) + size_t(xb - rows.box.left)), uint8_t(1));
  }
  g.Normalise();
  return g;
}

void PolygonSpans(const std::vector<std::vector<std::array<double, 2>>>& polys, bool winding, double sy,
                  std::vector<std::pair<double, int>>& crossings, std::vector<std::pair<LONG, LONG>>& spans) {
  crossings.clear();
  spans.clear();
  for (auto& p : polys) {
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
      auto& a = p[i];
      auto& b = p[(i + 1) % n];
      // Horizontal edges never cross a sampling line.
      if (a[1] == b[1]) continue;
      bool up = a[1] < b[1];
      double y0 = up ? a[1] : b[1], y1 = up ? b[1] : a[1];
      // Each edge covers [y0, y1) in y, so a vertex shared by two edges is counted once.
      if (sy < y0 || sy >= y1) continue;
      // Each crossing records the edge's x at sy and its direction, +1 for an edge going down in y
      // and −1 for up.
      crossings.emplace_back(a[0] + (sy - a[1]) * (b[0] - a[0]) / (b[1] - a[1]), up ? 1 : -1);
    }
  }
  std::sort(crossings.begin(), crossings.end());
  int wind = 0;
  for (size_t i = 0; i + 1 < crossings.size(); ++i) {
    // Winding mode sums the directions; alternate mode counts crossings and tests their parity.
    wind += winding ? crossings[i].second : 1;
    bool inside = winding ? wind != 0 : (wind & 1) != 0;
    // Pixel centres in [crossings[i], crossings[i+1]).
    if (inside)
      spans.emplace_back(LONG(std::ceil(crossings[i].first - 0.5)), LONG(std::ceil(crossings[i + 1].first - 0.5)));
  }
}

// The mask box runs from the floor of the minimum to one past the ceiling of the maximum, so every
// sampled row and column fits. Spans are clamped to it before being set.
Region PolygonRegion(const std::vector<std::vector<std::array<double, 2>>>& polys, bool winding) {
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (auto& p : polys)
    for (auto& v : p) {
      minX = std::min(minX, v[0]), maxX = std::max(maxX, v[0]);
      minY = std::min(minY, v[1]), maxY = std::max(maxY, v[1]);
    }
  // No vertices at all gives an empty region.
  if (minX > maxX) return Region();
  RECT box{LONG(std::floor(minX)), LONG(std::floor(minY)), LONG(std::ceil(maxX)) + 1, LONG(std::ceil(maxY)) + 1};
  LONG w = box.right - box.left, h = box.bottom - box.top;
  if (int64_t(w) * h > kMaxRegionPixels) throw std::bad_alloc();
  Region g;
  g.box = box;
  g.isRect = false;
  g.mask.assign(size_t(w) * size_t(h), 0);
  std::vector<std::pair<double, int>> crossings;
  std::vector<std::pair<LONG, LONG>> spans;
  for (LONG y = 0; y < h; ++y) {
    PolygonSpans(polys, winding, box.top + y + 0.5, crossings, spans);
    for (auto [x0, x1] : spans)
      for (LONG x = std::max(x0, box.left); x < std::min(x1, box.right); ++x)
        g.mask[size_t(y) * size_t(w) + size_t(x - box.left)] = 1;
  }
  g.Normalise();
  return g;
}

}  // namespace gdi
}  // namespace platform

using namespace platform;
using namespace platform::gdi;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Registers the region as a new drawing object and returns its handle.
HRGN NewRegion(Region r) { return static_cast<HRGN>(AddObject(RegionObject{std::move(r)})); }

// Returns null when the handle does not name a region object.
Region* FindRegion(HRGN h) {
  auto* r = Find<RegionObject>(h);
  return r ? &r->region : nullptr;
}

}  // namespace

PLATFORM_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  return Guarded<HRGN>(nullptr, [&]() -> HRGN {
    Lock guard(DrawingLock());
    // FromRect normalises the corners, so they may be given in any order.
    return NewRegion(Region::FromRect(RECT{x1, y1, x2, y2}));
  });
}

PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* lprect) {
  // A null rectangle sets ERROR_INVALID_PARAMETER and returns no handle.
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

PLATFORM_API HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2) {
  return Guarded<HRGN>(nullptr, [&]() -> HRGN {
    Lock guard(DrawingLock());
    return NewRegion(EllipseRegion(x1, y1, x2, y2));
  });
}

PLATFORM_API HRGN CreateEllipticRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateEllipticRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

PLATFORM_API HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
  return Guarded<HRGN>(nullptr, [&]() -> HRGN {
    Lock guard(DrawingLock());
    RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // Corner ellipse sizes lose their sign and are capped at the rectangle's size.
    w = std::min(std::abs(w), int(r.right - r.left));
    h = std::min(std::abs(h), int(r.bottom - r.top));
    // Two crossing rectangles, inset by half a corner horizontally and vertically, plus four w×h
    // corner ellipses, make up the rounded shape. For (0,0,100,50) with w = 20 and h = 10, the
    // rectangles are (10,0,90,50) and (0,5,100,45).
    Region g = Region::FromRect(RECT{r.left + w / 2, r.top, r.right - w / 2, r.bottom});
    g = Region::Combine(g, Region::FromRect(RECT{r.left, r.top + h / 2, r.right, r.bottom - h / 2}), RGN_OR);
    Region corners[4] = {EllipseRegion(r.left, r.top, r.left + w, r.top + h),
                         EllipseRegion(r.right - w, r.top, r.right, r.top + h),
                         EllipseRegion(r.left, r.bottom - h, r.left + w, r.bottom),
                         EllipseRegion(r.right - w, r.bottom - h, r.right, r.bottom)};
    for (auto& c : corners) g = Region::Combine(g, c, RGN_OR);
    return NewRegion(std::move(g));
  });
}

PLATFORM_API HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
  return Guarded<HRGN>(nullptr, [&]() -> HRGN {
    Lock guard(DrawingLock());
    // Fewer than two points or an unknown fill mode sets ERROR_INVALID_PARAMETER.
    if (!pptl || cPoint < 2 || (iMode != ALTERNATE && iMode != WINDING)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::vector<std::array<double, 2>> poly;
    for (int i = 0; i < cPoint; ++i) poly.push_back({double(pptl[i].x), double(pptl[i].y)});
    return NewRegion(PolygonRegion({poly}, iMode == WINDING));
  });
}

PLATFORM_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  return Guarded<int>(ERROR, [&]() -> int {
    Lock guard(DrawingLock());
    Region* dst = FindRegion(hrgnDst);
    Region* a = FindRegion(hrgnSrc1);
    // RGN_COPY never looks up the second source, so that handle may be invalid.
    Region* b = iMode == RGN_COPY ? a : FindRegion(hrgnSrc2);
    if (!dst || !a || !b || iMode < RGN_AND || iMode > RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    *dst = Region::Combine(*a, *b, iMode);
    return dst->Kind();
  });
}

PLATFORM_API BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  Lock guard(DrawingLock());
  Region* r = FindRegion(hrgn);
  if (!r) return FALSE;
  *r = Region::FromRect(RECT{left, top, right, bottom});
  return TRUE;
}

PLATFORM_API int OffsetRgn(HRGN hrgn, int x, int y) {
  Lock guard(DrawingLock());
  Region* r = FindRegion(hrgn);
  if (!r) return ERROR;
  r->Offset(x, y);
  return r->Kind();
}

PLATFORM_API int GetRgnBox(HRGN hrgn, LPRECT lprc) {
  Lock guard(DrawingLock());
  Region* r = FindRegion(hrgn);
  if (!r || !lprc) return ERROR;
  *lprc = r->Empty() ? RECT{0, 0, 0, 0} : r->box;
  return r->Kind();
}

PLATFORM_API BOOL PtInRegion(HRGN hrgn, int x, int y) {
  Lock guard(DrawingLock());
  Region* r = FindRegion(hrgn);
  return r && r->Contains(x, y) ? TRUE : FALSE;
}

PLATFORM_API BOOL RectInRegion(HRGN hrgn, const RECT* lprect) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    Region* r = FindRegion(hrgn);
    if (!r || !lprect) return FALSE;
    // The rectangle is inside the region's area when the intersection is not empty.
    return Region::Combine(*r, Region::FromRect(*lprect), RGN_AND).Empty() ? FALSE : TRUE;
  });
}

PLATFORM_API BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2) {
  Lock guard(DrawingLock());
  Region* a = FindRegion(hrgn1);
  Region* b = FindRegion(hrgn2);
  // A missing handle returns ERROR instead of TRUE or FALSE.
  if (!a || !b) return ERROR;
  return *a == *b ? TRUE : FALSE;
}

PLATFORM_API BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    Region* r = FindRegion(hrgn);
    BrushObject* brush = Find<BrushObject>(hbr);
    if (!dc || !r || !brush) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    Canvas c(*dc);
    if (!c.Valid()) return FALSE;
    // Region handles hold logical, origin-relative coordinates. A copy is shifted by the context's
    // origin, so the stored region is unchanged.
    Region moved = *r;
    moved.Offset(dc->origin.x, dc->origin.y);
    FillRegionSurface(c, moved, *brush, R2_COPYPEN);
    return TRUE;
  });
}

PLATFORM_API BOOL PaintRgn(HDC hdc, HRGN hrgn) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  // Fills with the context's current brush. The recursive mutex lets FillRgn take the lock again
  // while it is held here.
  return dc ? FillRgn(hdc, hrgn, dc->state.brush) : FALSE;
}

PLATFORM_API BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    Region* r = FindRegion(hrgn);
    BrushObject* brush = Find<BrushObject>(hbr);
    if (!dc || !r || !brush) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The frame: pixels of the region within w columns or h rows of a pixel outside it.
    Region frame;
    if (!r->Empty()) {
      frame.box = r->box;
      frame.isRect = false;
      LONG bw = r->box.right - r->box.left, bh = r->box.bottom - r->box.top;
      frame.mask.assign(size_t(bw) * size_t(bh), 0);
      for (LONG y = r->box.top; y < r->box.bottom; ++y)
        for (LONG x = r->box.left; x < r->box.right; ++x) {
          if (!r->Contains(x, y)) continue;
          bool edge = false;
          // A pixel is on the frame when any of the w pixels to its left or right lies outside the
          // region. With w = 1, that means a missing horizontal neighbour.
          for (int d = 1; d <= w && !edge; ++d) edge = !r->Contains(x - d, y) || !r->Contains(x + d, y);
          // Likewise for the h pixels above or below. With w and h both 0, no pixel is marked and
          // the frame is empty.
          for (int d = 1; d <= h && !edge; ++d) edge = !r->Contains(x, y - d) || !r->Contains(x, y + d);
          if (edge) frame.mask[size_t(y - r->box.top) * size_t(bw) + size_t(x - r->box.left)] = 1;
        }
      frame.Normalise();
    }
    Canvas c(*dc);
    if (!c.Valid()) return FALSE;
    frame.Offset(dc->origin.x, dc->origin.y);
    FillRegionSurface(c, frame, *brush, R2_COPYPEN);
    return TRUE;
  });
}

PLATFORM_API BOOL InvertRgn(HDC hdc, HRGN hrgn) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    Region* r = FindRegion(hrgn);
    if (!dc || !r) return FALSE;
    Canvas c(*dc);
    if (!c.Valid()) return FALSE;
    Region moved = *r;
    moved.Offset(dc->origin.x, dc->origin.y);
    // R2_NOT ignores the brush colour and inverts the destination's RGB.
    FillRegionSurface(c, moved, SolidBrush(0), R2_NOT);
    return TRUE;
  });
}

PLATFORM_API int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
  return Guarded<int>(ERROR, [&]() -> int {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) return ERROR;
    // A null region may only be used with RGN_COPY, which removes the clip.
    if (!hrgn) {
      if (mode != RGN_COPY) return ERROR;
      dc->state.clip.reset();
      return SIMPLEREGION;
    }
    Region* r = FindRegion(hrgn);
    if (!r) return ERROR;
    if (mode == RGN_COPY || !dc->state.clip) {
      // With no clip yet, a square of ±2^27 stands for everything, so the combine has a left
      // operand. RGN_COPY takes the region as it is.
      Region base = dc->state.clip ? *dc->state.clip : Region::FromRect(RECT{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27});
      dc->state.clip = mode == RGN_COPY ? *r : Region::Combine(base, *r, mode);
    } else {
      dc->state.clip = Region::Combine(*dc->state.clip, *r, mode);
    }
    return dc->state.clip->Kind();
  });
}

PLATFORM_API int SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

namespace {

// The clip region in force, in device coordinates (the whole device when there is none).
Region CurrentClip(DcObject& dc) {
  // Stored clip regions are relative to the context's origin; Canvas adds the origin when drawing.
  if (dc.state.clip) return *dc.state.clip;
  return Region::FromRect(RECT{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27});
}

// Maps a logical rectangle to the surface, then removes the origin to match the stored clip.
RECT DeviceRect(DcObject& dc, int left, int top, int right, int bottom) {
  RECT r = RectToSurface(dc, RECT{left, top, right, bottom});
  OffsetRect(&r, -dc.origin.x, -dc.origin.y);
  return r;
}

}  // namespace

PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return Guarded<int>(ERROR, [&]() -> int {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) return ERROR;
    dc->state.clip = Region::Combine(CurrentClip(*dc), Region::FromRect(DeviceRect(*dc, left, top, right, bottom)), RGN_AND);
    return dc->state.clip->Kind();
  });
}

PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return Guarded<int>(ERROR, [&]() -> int {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) return ERROR;
    Region base = CurrentClip(*dc);
    if (!dc->state.clip) {
      // Without a clip region the device's own rectangle is the base.
      auto b = SelectedBitmap(*dc);
      // A memory context uses its selected bitmap's size (1×1 with none); other contexts use their
      // own size.
      LONG w = dc->memory ? (b ? b->width : 1) : dc->size.cx, h = dc->memory ? (b ? b->height : 1) : dc->size.cy;
      base = Region::FromRect(RECT{0, 0, w, h});
    }
    dc->state.clip = Region::Combine(base, Region::FromRect(DeviceRect(*dc, left, top, right, bottom)), RGN_DIFF);
    return dc->state.clip->Kind();
  });
}

PLATFORM_API int OffsetClipRgn(HDC hdc, int x, int y) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc) return ERROR;
  if (!dc->state.clip) return SIMPLEREGION;
  // The offset is given in logical units, so it is scaled to device units and rounded before
  // moving the clip.
  dc->state.clip->Offset(LONG(std::lround(x * ScaleX(*dc))), LONG(std::lround(y * ScaleY(*dc))));
  return dc->state.clip->Kind();
}

PLATFORM_API int GetClipBox(HDC hdc, LPRECT lprect) {
  return Guarded<int>(ERROR, [&]() -> int {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || !lprect) return ERROR;
    auto b = SelectedBitmap(*dc);
    LONG w = dc->memory ? (b ? b->width : 1) : dc->size.cx, h = dc->memory ? (b ? b->height : 1) : dc->size.cy;
    // Starts from the device rectangle. The visible region is kept in surface coordinates, so it
    // is shifted back by the origin before intersecting.
    Region r = Region::FromRect(RECT{0, 0, w, h});
    if (dc->visible) {
      Region v = *dc->visible;
      v.Offset(-dc->origin.x, -dc->origin.y);
      r = Region::Combine(r, v, RGN_AND);
    }
    if (dc->state.clip) r = Region::Combine(r, *dc->state.clip, RGN_AND);
    if (r.Empty()) {
      *lprect = RECT{0, 0, 0, 0};
      return NULLREGION;
    }
    // Back to logical coordinates.
    POINT pts[2] = {{r.box.left, r.box.top}, {r.box.right, r.box.bottom}};
    // DPtoLP may flip an axis, so min and max rebuild a well-ordered rectangle.
    DPtoLP(hdc, pts, 2);
    *lprect = RECT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
                   std::max(pts[0].y, pts[1].y)};
    return r.Kind();
  });
}

PLATFORM_API int GetClipRgn(HDC hdc, HRGN hrgn) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  Region* r = FindRegion(hrgn);
  // Returns −1 for a bad handle, 0 when there is no clip, and 1 after copying the clip into the
  // region.
  if (!dc || !r) return -1;
  if (!dc->state.clip) return 0;
  *r = *dc->state.clip;
  return 1;
}

PLATFORM_API BOOL PtVisible(HDC hdc, int x, int y) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) return FALSE;
    // Opened to read: a DIB section's pixels are refreshed, and nothing is written back.
    Canvas c(*dc, false);
    if (!c.Valid()) return FALSE;
    POINT p = ToSurface(*dc, x, y);
    return c.Visible(p.x, p.y) ? TRUE : FALSE;
  });
}

PLATFORM_API BOOL RectVisible(HDC hdc, const RECT* lprect) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || !lprect) return FALSE;
    Canvas c(*dc, false);
    if (!c.Valid()) return FALSE;
    RECT r = RectToSurface(*dc, *lprect);
    // Searches the rectangle's part of the surface pixel by pixel and stops at the first visible
    // pixel.
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min(r.bottom, c.Height()); ++y)
      for (LONG x = std::max<LONG>(r.left, 0); x < std::min(r.right, c.Width()); ++x)
        if (c.Visible(x, y)) return TRUE;
    return FALSE;
  });
}
