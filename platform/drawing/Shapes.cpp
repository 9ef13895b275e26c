// Lines, shapes, paths, pixels, flood fill, rectangle helpers and the platform's frame drawing.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "GdiState.h"
#include "platform/Boundary.h"

using namespace platform;
using namespace platform::gdi;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Poly = std::vector<std::array<double, 2>>;

// Table of 31 system colours indexed by COLOR_* value; GetSysColor and GetSysColorBrush index it
// from 0 to 30, and BrushOf indexes it by handle value minus one.
const COLORREF kSysColors[31] = {
    RGB(200, 200, 200), RGB(58, 110, 165), RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),  RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),   RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 255),    RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(212, 208, 200)};

// The brush of a handle, also the (COLOR_* + 1) values that FillRect accepts.
const BrushObject* BrushOf(DcObject& dc, HBRUSH h, BrushObject& scratch) {
  // Handle values 1 to 31 are read as a system colour index plus one, so handle 6 paints
  // kSysColors[5]; the temporary brush lives in the caller's scratch, so the returned pointer is
  // only usable while scratch is alive.
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v >= 1 && v <= 31) {
    scratch = SolidBrush(kSysColors[v - 1]);
    return &scratch;
  }
  if (h == Stock(DC_BRUSH)) {
    scratch = SolidBrush(dc.state.dcBrushColor);
    return &scratch;
  }
  // Any other handle is looked up as a real brush object; FillRect treats a null result as
  // failure.
  return Find<BrushObject>(h);
}

// Maps n logical integer points through the DC's logical-to-surface transform into double surface
// points.
Poly ToSurfacePoly(const DcObject& dc, const POINT* pts, size_t n) {
  Transform t = LogicalToSurface(dc);
  Poly out(n);
  for (size_t i = 0; i < n; ++i) t.Apply(pts[i].x, pts[i].y, out[i][0], out[i][1]);
  return out;
}

// Same mapping as ToSurfacePoly, for points already held as doubles in logical space.
Poly TransformPoly(const DcObject& dc, const Poly& in) {
  Transform t = LogicalToSurface(dc);
  Poly out(in.size());
  for (size_t i = 0; i < in.size(); ++i) t.Apply(in[i][0], in[i][1], out[i][0], out[i][1]);
  return out;
}

// Widths 0 and 1 always give one surface pixel whatever the scale; wider pens scale by the mean of
// both axis scales, so width 4 with scales 2 and 1 becomes 6.
double PenWidth(DcObject& dc, const PenObject& pen) {
  if (pen.width <= 1) return 1;
  return pen.width * (ScaleX(dc) + ScaleY(dc)) / 2;
}

// Adds a figure to the path being recorded (surface coordinates).
void Record(DcObject& dc, const Poly& pts, bool closed, bool continues) {
  // When continuing, the new points join the last open, non-empty figure and the first point is
  // dropped because it repeats that figure's end; a MoveToEx figure {A} plus LineTo points {A, B}
  // becomes {A, B}. A closed or empty last figure starts a new figure instead, keeping every
  // point.
  if (continues && !dc.path.empty() && !dc.path.back().closed && !dc.path.back().points.empty()) {
    auto& f = dc.path.back().points;
    f.insert(f.end(), pts.begin() + 1, pts.end());
    if (closed) dc.path.back().closed = true;
    return;
  }
  dc.path.push_back(PathFigure{pts, closed});
}

// Draws nothing without a pen or a valid canvas; skipLast is forwarded, with LineTo and the
// polyline calls passing true and Bezier and arc strokes passing false.
void StrokePoly(DcObject& dc, const Poly& pts, bool closed, bool skipLast) {
  PenObject scratch;
  const PenObject* pen = CurrentPen(dc, scratch);
  if (!pen) return;
  Canvas c(dc);
  if (!c.Valid()) return;
  StrokeSurface(c, pts, closed, *pen, PenWidth(dc, *pen), dc.state.rop2, skipLast);
}

// Fills and outlines a closed shape given in surface coordinates.
void FillAndStroke(DcObject& dc, const std::vector<Poly>& polys, bool stroke = true) {
  // All polygons are filled together in one call, so overlaps follow the fill rule (WINDING versus
  // the other mode); the outline is drawn afterwards so it lies over the fill, and every polygon
  // is stroked as closed.
  Canvas c(dc);
  if (!c.Valid()) return;
  if (const BrushObject* brush = CurrentBrush(dc))
    FillPolygonSurface(c, polys, dc.state.polyFillMode == WINDING, *brush, dc.state.rop2);
  PenObject scratch;
  const PenObject* pen = CurrentPen(dc, scratch);
  if (stroke && pen)
    for (auto& p : polys) StrokeSurface(c, p, true, *pen, PenWidth(dc, *pen), dc.state.rop2, false);
}

// Fills an ellipse and draws its rim with the pen (axis-aligned, exact pixels) over the rows the
// surface shows: the brush over the inner ellipse (the outer one without a pen), the pen's colour
// over the pixels of the outer ellipse outside the inner one.
void FillAndRim(DcObject& dc, const EllipseRows& outer, const EllipseRows& inner) {
  Canvas c(dc);
  if (!c.Valid()) return;
  PenObject scratch;
  const PenObject* pen = CurrentPen(dc, scratch);
  bool noPen = !pen || (pen->style & PS_STYLE_MASK) == PS_NULL;
  const BrushObject* brush = CurrentBrush(dc);
  const EllipseRows& filled = noPen ? outer : inner;
  // Without a pen the rim brush is never used, so a default brush is enough.
  const BrushObject rim = noPen ? BrushObject{} : SolidBrush(pen->color);
  // Starts with an inverted row range (top at the canvas bottom, bottom at the canvas top) so the
  // first non-empty box replaces both; if both ellipses are empty the clamped range stays empty
  // and no row is drawn.
  LONG top = c.Bounds().bottom, bottom = c.Bounds().top;
  for (const EllipseRows* e : {&outer, &inner})
    if (!e->Empty()) top = std::min(top, e->box.top), bottom = std::max(bottom, e->box.bottom);
  top = std::max(top, c.Bounds().top), bottom = std::min(bottom, c.Bounds().bottom);
  const int rop2 = dc.state.rop2;
  for (LONG y = top; y < bottom; ++y) {
    LONG fa, fb, oa, ob, ia, ib;
    // The brush goes down first on each row, and the rim is then painted over it.
    if (brush && filled.Span(y, fa, fb)) c.Span(y, fa, fb, *brush, rop2);
    if (noPen || !outer.Span(y, oa, ob)) continue;
    if (!inner.Span(y, ia, ib)) {
      c.Span(y, oa, ob, rim, rop2);
      continue;
    }
    // The rim is the outer span less the inner one, split into a left and a right piece; an outer
    // span 10..30 and an inner span 11..29 give the pieces 10..11 and 29..30.
    c.Span(y, oa, std::min(ob, ia), rim, rop2);
    c.Span(y, std::max(oa, ib), ob, rim, rop2);
  }
}

// Angles are in radians with y flipped (cy - ry·sin), so positive angles go upward on screen; a
// sweep at or near zero gains 2π, so equal start and end angles give a full ellipse.
Poly EllipsePoints(double l, double t, double r, double b, double a0, double a1, bool ccw) {
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  Poly out;
  double sweep = ccw ? a1 - a0 : a0 - a1;
  while (sweep <= 1e-9) sweep += 2 * std::numbers::pi;
  // Step count is the swept fraction of a turn times the larger of 32 and twice the radius sum,
  // but at least 8; a full circle of radius 50 gives 200 steps, a quarter of it 50, and steps + 1
  // points are produced.
  int steps = std::max(8, int(std::ceil(sweep / (2 * std::numbers::pi) * std::max(32.0, (std::fabs(rx) + std::fabs(ry)) * 2))));
  for (int i = 0; i <= steps; ++i) {
    double a = a0 + (ccw ? 1 : -1) * sweep * i / steps;
    out.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return out;
}

double AngleOf(double l, double t, double r, double b, double x, double y) {
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  // Divides by the radii so the point is projected onto the ellipse's own angle; a zero radius is
  // replaced by 1 to avoid dividing by zero, and y is negated to match EllipsePoints.
  return std::atan2(-(y - cy) / (ry ? ry : 1), (x - cx) / (rx ? rx : 1));
}

// Expects 3k+1 control points (callers check this); each cubic segment is sampled 16 times,
// skipping its start point since it equals the previous segment's end, so 4 control points give 17
// output points.
Poly Bezier(const Poly& ctl) {
  Poly out{ctl[0]};
  out.reserve(1 + (ctl.size() - 1) / 3 * 16);
  for (size_t i = 0; i + 3 < ctl.size(); i += 3) {
    for (int s = 1; s <= 16; ++s) {
      double t = s / 16.0, u = 1 - t;
      double x = u * u * u * ctl[i][0] + 3 * u * u * t * ctl[i + 1][0] + 3 * u * t * t * ctl[i + 2][0] + t * t * t * ctl[i + 3][0];
      double y = u * u * u * ctl[i][1] + 3 * u * u * t * ctl[i + 1][1] + 3 * u * t * t * ctl[i + 2][1] + t * t * t * ctl[i + 3][1];
      out.push_back({x, y});
    }
  }
  return out;
}

// Resolves the handle and runs f under the recursive drawing lock; an unknown handle sets
// ERROR_INVALID_HANDLE and yields FALSE, and FALSE is also the value Guarded falls back to.
template <class F>
BOOL WithDc(HDC hdc, F&& f) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return f(*dc);
  });
}

// Lets callers pass a literal list of logical corners to TransformPoly.
Poly Logical(std::initializer_list<std::array<double, 2>> pts) { return Poly(pts); }

// kind 0 strokes an open arc; kind 1 (chord) fills and strokes the arc closed by a straight
// segment; kind 2 (pie) appends the centre so the closing edges pass through it. While recording a
// path, chords and pies are stored closed.
BOOL ArcShape(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4, int kind) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    double a0 = AngleOf(l, t, r, b, x3, y3), a1 = AngleOf(l, t, r, b, x4, y4);
    bool ccw = dc.state.arcDirection == AD_COUNTERCLOCKWISE;
    Poly pts = EllipsePoints(l, t, r, b, a0, a1, ccw);
    // The centre is appended in logical space, before the transform, so it moves with the arc.
    if (kind == 2) pts.push_back({(l + r) / 2.0, (t + b) / 2.0});  // pie
    Poly s = TransformPoly(dc, pts);
    if (dc.inPath) {
      Record(dc, s, kind != 0, false);
      return TRUE;
    }
    if (kind == 0) StrokePoly(dc, s, false, false);
    else FillAndStroke(dc, {s});
    return TRUE;
  });
}

}  // namespace

PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // The previous position is reported before it is replaced; the stored position stays in
    // logical units.
    if (lppt) *lppt = dc.state.current;
    dc.state.current = POINT{x, y};
    if (dc.inPath) {
      double sx, sy;
      LogicalToSurface(dc).Apply(x, y, sx, sy);
      // While recording a path, a new one-point figure is started, which LineTo, PolylineTo and
      // PolyBezierTo then extend through Record.
      dc.path.push_back(PathFigure{{{sx, sy}}, false});
    }
    return TRUE;
  });
}

PLATFORM_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // A null output pointer fails without setting a last error.
    if (!lppt) return FALSE;
    *lppt = dc.state.current;
    return TRUE;
  });
}

PLATFORM_API BOOL LineTo(HDC hdc, int x, int y) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    POINT pts[2] = {dc.state.current, POINT{x, y}};
    Poly s = ToSurfacePoly(dc, pts, 2);
    // The position moves whether or not the stroke draws anything.
    dc.state.current = POINT{x, y};
    if (dc.inPath) Record(dc, s, false, true);
    else StrokePoly(dc, s, false, true);
    return TRUE;
  });
}

PLATFORM_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // Does not read or change the current position; fewer than two points fail.
    if (!apt || cpt < 2) return FALSE;
    Poly s = ToSurfacePoly(dc, apt, size_t(cpt));
    if (dc.inPath) Record(dc, s, false, false);
    else StrokePoly(dc, s, false, true);
    return TRUE;
  });
}

PLATFORM_API BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    if (!apt || cpt == 0) return FALSE;
    // The current position is prepended so the first segment starts there; afterwards it moves to
    // the last given point.
    std::vector<POINT> pts{dc.state.current};
    pts.insert(pts.end(), apt, apt + cpt);
    Poly s = ToSurfacePoly(dc, pts.data(), pts.size());
    dc.state.current = apt[cpt - 1];
    if (dc.inPath) Record(dc, s, false, true);
    else StrokePoly(dc, s, false, true);
    return TRUE;
  });
}

PLATFORM_API BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
  // Each group goes through Polyline, which takes the lock on its own; the first failing group
  // (such as a count below 2) stops the loop, leaving earlier groups drawn.
  if (!apt || !asz) return FALSE;
  for (DWORD i = 0; i < csz; ++i) {
    if (!Polyline(hdc, apt, int(asz[i]))) return FALSE;
    apt += asz[i];
  }
  return TRUE;
}

PLATFORM_API BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // Two points are accepted and give a degenerate closed shape.
    if (!apt || cpt < 2) return FALSE;
    Poly s = ToSurfacePoly(dc, apt, size_t(cpt));
    if (dc.inPath) Record(dc, s, true, false);
    else FillAndStroke(dc, {s});
    return TRUE;
  });
}

// Returns TRUE without doing anything.
PLATFORM_API BOOL GdiFlush(void) { return TRUE; }

PLATFORM_API BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // Every count is checked as polygons are built, so a count below 2 fails before anything is
    // drawn; all polygons are then filled together so holes follow the fill mode.
    if (!apt || !asz || csz < 1) return FALSE;
    std::vector<Poly> polys;
    for (int i = 0; i < csz; ++i) {
      if (asz[i] < 2) return FALSE;
      polys.push_back(ToSurfacePoly(dc, apt, size_t(asz[i])));
      apt += asz[i];
    }
    FillAndStroke(dc, polys);
    return TRUE;
  });
}

PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    Transform t = LogicalToSurface(dc);
    // Paths and rotated or sheared transforms take the polygon route; only an axis-aligned
    // transform outside a path reaches the pixel-exact code below.
    if (dc.inPath || !t.AxisAligned()) {
      Poly s = TransformPoly(dc, Logical({{double(left), double(top)}, {double(right), double(top)},
                                          {double(right), double(bottom)}, {double(left), double(bottom)}}));
      if (dc.inPath) Record(dc, s, true, false);
      else FillAndStroke(dc, {s});
      return TRUE;
    }
    RECT r = RectToSurface(dc, RECT{left, top, right, bottom});
    PenObject scratch;
    const PenObject* pen = CurrentPen(dc, scratch);
    bool noPen = !pen || (pen->style & PS_STYLE_MASK) == PS_NULL;
    Canvas c(dc);
    if (!c.Valid()) return FALSE;
    if (noPen) {
      if (const BrushObject* brush = CurrentBrush(dc))
        FillRectSurface(c, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, *brush, dc.state.rop2);
      return TRUE;
    }
    double w = PenWidth(dc, *pen);
    // An inside-frame pen wider than one is pulled in by half its width so the stroke stays in the
    // box; width 6 insets each side by 3.
    if ((pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME && w > 1) {
      LONG in = LONG(w) / 2;
      r = RECT{r.left + in, r.top + in, r.right - in, r.bottom - in};
    }
    // The interior fill leaves a one-pixel border for the frame, and the frame runs along right -
    // 1 and bottom - 1.
    if (const BrushObject* brush = CurrentBrush(dc))
      FillRectSurface(c, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, *brush, dc.state.rop2);
    Poly frame{{double(r.left), double(r.top)}, {double(r.right - 1), double(r.top)},
               {double(r.right - 1), double(r.bottom - 1)}, {double(r.left), double(r.bottom - 1)}};
    StrokeSurface(c, frame, true, *pen, w, dc.state.rop2, false);
    return TRUE;
  });
}

PLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    Transform t = LogicalToSurface(dc);
    PenObject scratch;
    const PenObject* pen = CurrentPen(dc, scratch);
    // Paths, rotated or sheared transforms and pens wider than one pixel use a polygon; the last
    // point is dropped because a full 2π sweep repeats the first.
    if (dc.inPath || !t.AxisAligned() || (pen && PenWidth(dc, *pen) > 1)) {
      Poly s = TransformPoly(dc, EllipsePoints(left, top, right, bottom, 0, 2 * std::numbers::pi, true));
      s.pop_back();
      if (dc.inPath) Record(dc, s, true, false);
      else FillAndStroke(dc, {s});
      return TRUE;
    }
    RECT r = RectToSurface(dc, RECT{left, top, right, bottom});
    EllipseRows outer(r.left, r.top, r.right, r.bottom);
    // The inner box is inset by one on each side, so the pen rim is one pixel thick.
    EllipseRows inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    FillAndRim(dc, outer, inner);
    return TRUE;
  });
}

PLATFORM_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // Corners are normalised first, and each corner radius is half the given size, capped at half
    // the box; a width of 20 on a 100-wide box gives a horizontal radius of 10.
    double l = std::min(left, right), r = std::max(left, right), t = std::min(top, bottom), b = std::max(top, bottom);
    double w = std::min(double(std::abs(width)), r - l) / 2, h = std::min(double(std::abs(height)), b - t) / 2;
    Poly pts;
    auto corner = [&](double cx, double cy, double a0) {
      for (int i = 0; i <= 8; ++i) {
        double a = a0 + std::numbers::pi / 2 * i / 8;
        pts.push_back({cx + w * std::cos(a), cy - h * std::sin(a)});
      }
    };
    // Four quarter arcs of 9 points each run counterclockwise from the top-right corner, so the 36
    // points form one closed outline; right and bottom use -1 so the shape ends at the last pixel
    // inside.
    corner(r - 1 - w, t + h, 0);
    corner(l + w, t + h, std::numbers::pi / 2);
    corner(l + w, b - 1 - h, std::numbers::pi);
    corner(r - 1 - w, b - 1 - h, 3 * std::numbers::pi / 2);
    Poly s = TransformPoly(dc, pts);
    if (dc.inPath) Record(dc, s, true, false);
    else FillAndStroke(dc, {s});
    return TRUE;
  });
}

PLATFORM_API BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  // The trailing number picks the shape in ArcShape: 0 arc, 1 chord, 2 pie.
  return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, 0);
}
PLATFORM_API BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, 1);
}
PLATFORM_API BOOL Pie(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, 2);
}

PLATFORM_API BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // The count must be 3k+1 with k at least 1, so 7 is accepted and 6 rejected; the current
    // position is not used or changed.
    if (!apt || cpt < 4 || (cpt - 1) % 3) return FALSE;
    Poly s = Bezier(ToSurfacePoly(dc, apt, cpt));
    if (dc.inPath) Record(dc, s, false, false);
    else StrokePoly(dc, s, false, false);
    return TRUE;
  });
}

PLATFORM_API BOOL PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // The count must be a non-zero multiple of 3, because the current position supplies the first
    // control point; 3 points give 4 controls and 17 drawn points.
    if (!apt || cpt < 3 || cpt % 3) return FALSE;
    std::vector<POINT> pts{dc.state.current};
    pts.insert(pts.end(), apt, apt + cpt);
    Poly s = Bezier(ToSurfacePoly(dc, pts.data(), pts.size()));
    dc.state.current = apt[cpt - 1];
    if (dc.inPath) Record(dc, s, false, true);
    else StrokePoly(dc, s, false, false);
    return TRUE;
  });
}

PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  // Unlike WithDc, a bad handle returns CLR_INVALID without setting a last error; points outside
  // the visible area also return CLR_INVALID.
  return Guarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) return CLR_INVALID;
    Canvas c(*dc);
    if (!c.Valid()) return CLR_INVALID;
    POINT p = ToSurface(*dc, x, y);
    if (!c.Visible(p.x, p.y)) return CLR_INVALID;
    // The pixel is passed through c.Fix before storing, and the colour read back (low 24 bits) is
    // returned, so it can differ from the colour asked for.
    c.Row(p.y)[p.x] = c.Fix(ToPixel(color));
    return ToColor(c.Row(p.y)[p.x] & 0xFFFFFF);
  });
}

PLATFORM_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  // Succeeds exactly when SetPixel does not return CLR_INVALID.
  return SetPixel(hdc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}

PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y) {
  return Guarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) return CLR_INVALID;
    Canvas c(*dc, false);
    if (!c.Valid()) return CLR_INVALID;
    POINT p = ToSurface(*dc, x, y);
    if (!c.Visible(p.x, p.y)) return CLR_INVALID;
    // Only the low 24 bits of the stored pixel are turned into a colour.
    return ToColor(c.Row(p.y)[p.x] & 0xFFFFFF);
  });
}

PLATFORM_API BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    const BrushObject* brush = CurrentBrush(dc);
    Canvas c(dc);
    if (!c.Valid() || !brush) return FALSE;
    POINT p = ToSurface(dc, x, y);
    if (!c.Visible(p.x, p.y)) return FALSE;
    uint32_t target = ToPixel(color);
    auto fillable = [&](LONG px, LONG py) {
      uint32_t v = c.Row(py)[px] & 0xFFFFFF;
      // Surface mode fills pixels equal to the colour; border mode fills every pixel that differs
      // from it.
      return type == FLOODFILLSURFACE ? v == target : v != target;
    };
    // Fails when the start pixel itself is not fillable, such as a border-mode start on the border
    // colour.
    if (!fillable(p.x, p.y)) return FALSE;
    // Marks the area first, then paints it, so that a brush of the border colour still stops. The
    // area is walked a run of a row at a time and painted one span a run.
    LONG w = c.Width();
    // One mark per canvas pixel, indexed row by row, so no pixel is taken into two runs.
    std::vector<uint8_t> seen(size_t(w) * size_t(c.Height()), 0);
    auto open = [&](LONG px, LONG py) {
      return c.Visible(px, py) && !seen[size_t(py) * size_t(w) + size_t(px)] && fillable(px, py);
    };
    struct Run {
      LONG y, left, right;  // right exclusive
    };
    std::vector<POINT> stack{p};
    std::vector<Run> runs;
    while (!stack.empty()) {
      POINT q = stack.back();
      stack.pop_back();
      if (!open(q.x, q.y)) continue;
      // Each popped seed grows left and right into a maximal open run, which is marked and
      // recorded.
      LONG left = q.x, right = q.x + 1;
      while (open(left - 1, q.y)) --left;
      while (open(right, q.y)) ++right;
      std::fill(seen.begin() + std::ptrdiff_t(size_t(q.y) * size_t(w) + size_t(left)),
                seen.begin() + std::ptrdiff_t(size_t(q.y) * size_t(w) + size_t(right)), uint8_t(1));
      runs.push_back(Run{q.y, left, right});
      // For the rows above and below, only one seed is pushed per stretch of open pixels; a run
      // 3..8 over open pixels 3..4 and 6..8 pushes seeds at 3 and 6.
      for (LONG ny : {q.y - 1, q.y + 1}) {
        for (LONG x = left; x < right; ++x) {
          if (!open(x, ny)) continue;
          stack.push_back(POINT{x, ny});
          while (x + 1 < right && open(x + 1, ny)) ++x;
        }
      }
    }
    // Runs use an exclusive right end and are painted with the DC's raster operation.
    for (const Run& r : runs) c.Span(r.y, r.left, r.right, *brush, dc.state.rop2);
    return TRUE;
  });
}

PLATFORM_API BOOL FloodFill(HDC hdc, int x, int y, COLORREF color) { return ExtFloodFill(hdc, x, y, color, FLOODFILLBORDER); }

// ---- Paths ----

PLATFORM_API BOOL BeginPath(HDC hdc) {
  // Any earlier path is discarded, even a finished one that was never used.
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    dc.inPath = true;
    dc.pathDone = false;
    dc.path.clear();
    return TRUE;
  });
}

PLATFORM_API BOOL EndPath(HDC hdc) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // Only a path being recorded can end; the finished flag is what StrokePath, FillPath and
    // PathToRegion check before using it.
    if (!dc.inPath) return FALSE;
    dc.inPath = false;
    dc.pathDone = true;
    return TRUE;
  });
}

PLATFORM_API BOOL AbortPath(HDC hdc) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // Clears the path whatever state it was in.
    dc.inPath = dc.pathDone = false;
    dc.path.clear();
    return TRUE;
  });
}

PLATFORM_API BOOL CloseFigure(HDC hdc) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    if (!dc.inPath || dc.path.empty()) return FALSE;
    // Once closed, a later LineTo no longer extends this figure, because Record then starts a new
    // one.
    dc.path.back().closed = true;
    return TRUE;
  });
}

namespace {

BOOL UsePath(HDC hdc, bool fill, bool stroke) {
  return WithDc(hdc, [&](DcObject& dc) -> BOOL {
    // Without a finished path nothing is drawn and ERROR_CAN_NOT_COMPLETE is set.
    if (!dc.pathDone) {
      SetLastError(ERROR_CAN_NOT_COMPLETE);
      return FALSE;
    }
    std::vector<Poly> polys;
    for (auto& f : dc.path)
      if (f.points.size() > 1) polys.push_back(f.points);
    {
      Canvas c(dc);
      // An invalid canvas returns before the path is cleared, so the path is kept.
      if (!c.Valid()) return FALSE;
      // The fill treats every figure as closed, while the stroke below follows each figure's own
      // closed flag.
      if (fill)
        if (const BrushObject* brush = CurrentBrush(dc))
          FillPolygonSurface(c, polys, dc.state.polyFillMode == WINDING, *brush, dc.state.rop2);
      PenObject scratch;
      const PenObject* pen = CurrentPen(dc, scratch);
      if (stroke && pen)
        for (auto& f : dc.path)
          if (f.points.size() > 1) StrokeSurface(c, f.points, f.closed, *pen, PenWidth(dc, *pen), dc.state.rop2, false);
    }
    // A used path is consumed, so a second StrokePath fails until a new path is ended.
    dc.path.clear();
    dc.pathDone = false;
    return TRUE;
  });
}

}  // namespace

PLATFORM_API BOOL StrokePath(HDC hdc) { return UsePath(hdc, false, true); }
PLATFORM_API BOOL FillPath(HDC hdc) { return UsePath(hdc, true, false); }
PLATFORM_API BOOL StrokeAndFillPath(HDC hdc) { return UsePath(hdc, true, true); }

PLATFORM_API HRGN PathToRegion(HDC hdc) {
  return Guarded<HRGN>(nullptr, [&]() -> HRGN {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    // Failures return a null handle without setting a last error.
    if (!dc || !dc->pathDone) return nullptr;
    std::vector<Poly> polys;
    for (auto& f : dc->path)
      if (f.points.size() > 1) polys.push_back(f.points);
    Region r = PolygonRegion(polys, dc->state.polyFillMode == WINDING);
    // The path is held in surface coordinates; the region is shifted by the negative of dc->origin
    // before it becomes a handle.
    r.Offset(-dc->origin.x, -dc->origin.y);
    dc->path.clear();
    dc->pathDone = false;
    // The caller owns the returned region handle; SelectClipPath deletes it once used.
    return static_cast<HRGN>(AddObject(RegionObject{std::move(r)}));
  });
}

PLATFORM_API BOOL SelectClipPath(HDC hdc, int mode) {
  // The path is consumed by PathToRegion even if ExtSelectClipRgn then fails.
  HRGN rgn = PathToRegion(hdc);
  if (!rgn) return FALSE;
  int kind = ExtSelectClipRgn(hdc, rgn, mode);
  DeleteObject(rgn);
  return kind != ERROR;
}

// ---- Rectangles ----

PLATFORM_API BOOL SetRect(LPRECT r, int xLeft, int yTop, int xRight, int yBottom) {
  if (!r) return FALSE;
  *r = RECT{xLeft, yTop, xRight, yBottom};
  return TRUE;
}
PLATFORM_API BOOL SetRectEmpty(LPRECT r) {
  if (!r) return FALSE;
  *r = RECT{0, 0, 0, 0};
  return TRUE;
}
PLATFORM_API BOOL CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// A null rectangle counts as empty, as does zero or negative width or height.
PLATFORM_API BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
PLATFORM_API BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
PLATFORM_API BOOL PtInRect(const RECT* r, POINT p) {
  // Right and bottom are exclusive: {0,0,10,10} contains (9,9) but not (10,5).
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
PLATFORM_API BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return TRUE;
}
PLATFORM_API BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
  return TRUE;
}
PLATFORM_API BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  // Rectangles that only touch, such as {0,0,5,5} and {5,0,10,5}, give an empty result, which
  // zeroes the output and returns FALSE.
  if (r.right <= r.left || r.bottom <= r.top) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
PLATFORM_API BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // An empty input is ignored rather than stretching the union toward its coordinates.
  if (IsRectEmpty(a)) {
    *d = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
PLATFORM_API BOOL SubtractRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r = *a, i;
  // a only shrinks when b covers a full-height or full-width strip at one edge; a {0,0,10,10}
  // minus b {0,0,4,10} gives {4,0,10,10}, while a b in the middle leaves a unchanged.
  if (IntersectRect(&i, a, b)) {
    if (i.top == r.top && i.bottom == r.bottom) {
      // A b that covers all of a matches the left edge, so left becomes right and the result is
      // empty.
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  *d = r;
  return !IsRectEmpty(d);
}

PLATFORM_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  // Accepts the system colour handles that BrushOf understands and always copies, ignoring the
  // DC's raster operation.
  return WithDc(hDC, [&](DcObject& dc) -> BOOL {
    BrushObject scratch;
    const BrushObject* brush = BrushOf(dc, hbr, scratch);
    if (!lprc || !brush) return FALSE;
    Canvas c(dc);
    if (!c.Valid()) return FALSE;
    Transform t = LogicalToSurface(dc);
    if (t.AxisAligned()) {
      FillRectSurface(c, RectToSurface(dc, *lprc), *brush, R2_COPYPEN);
    } else {
      Poly s = TransformPoly(dc, Logical({{double(lprc->left), double(lprc->top)}, {double(lprc->right), double(lprc->top)},
                                          {double(lprc->right), double(lprc->bottom)}, {double(lprc->left), double(lprc->bottom)}}));
      // Non-axis-aligned transforms fill the transformed rectangle as a polygon.
      FillPolygonSurface(c, {s}, false, *brush, R2_COPYPEN);
    }
    return TRUE;
  });
}

PLATFORM_API int FrameRect(HDC hDC, const RECT* r, HBRUSH hbr) {
  if (!r) return FALSE;
  // An empty rectangle succeeds without drawing anything.
  if (r->right <= r->left || r->bottom <= r->top) return TRUE;
  // Four strips one logical unit thick, so the frame scales with the mapping; each strip is a
  // separate FillRect call, and the first failure stops the rest.
  RECT edges[4] = {{r->left, r->top, r->right, r->top + 1},
                   {r->left, r->bottom - 1, r->right, r->bottom},
                   {r->left, r->top, r->left + 1, r->bottom},
                   {r->right - 1, r->top, r->right, r->bottom}};
  for (auto& e : edges)
    if (!FillRect(hDC, &e, hbr)) return FALSE;
  return TRUE;
}

PLATFORM_API BOOL InvertRect(HDC hDC, const RECT* lprc) {
  return WithDc(hDC, [&](DcObject& dc) -> BOOL {
    if (!lprc) return FALSE;
    Canvas c(dc);
    if (!c.Valid()) return FALSE;
    // R2_NOT inverts the destination, so the brush colour does not matter and inverting twice
    // restores the pixels.
    FillRectSurface(c, RectToSurface(dc, *lprc), SolidBrush(0), R2_NOT);
    return TRUE;
  });
}

PLATFORM_API BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
  return WithDc(hDC, [&](DcObject& dc) -> BOOL {
    if (!lprc) return FALSE;
    Canvas c(dc);
    if (!c.Valid()) return FALSE;
    RECT r = RectToSurface(dc, *lprc);
    // Every other pixel of the frame inverted, so that drawing it twice removes it.
    for (LONG x = r.left; x < r.right; ++x) {
      // Parity is taken on x + y so the dot pattern lines up across edges.
      if ((x + r.top) % 2 == 0) c.Plot(x, r.top, 0, R2_NOT);
      // The guards keep a one-row or one-column rectangle from inverting the same pixels twice,
      // which would cancel out.
      if (r.bottom - 1 > r.top && (x + r.bottom - 1) % 2 == 0) c.Plot(x, r.bottom - 1, 0, R2_NOT);
    }
    // The side loop skips the top and bottom rows, which the first loop already handled.
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
      if ((r.left + y) % 2 == 0) c.Plot(r.left, y, 0, R2_NOT);
      if (r.right - 1 > r.left && (r.right - 1 + y) % 2 == 0) c.Plot(r.right - 1, y, 0, R2_NOT);
    }
    return TRUE;
  });
}

namespace {

void Line(HDC hdc, LONG x0, LONG y0, LONG x1, LONG y1, COLORREF color) {
  // Endpoints are inclusive, so Line(0,0,0,0) fills a single pixel; for a diagonal pair it fills
  // the whole box between them.
  RECT r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
  HBRUSH b = CreateSolidBrush(color);
  FillRect(hdc, &r, b);
  DeleteObject(b);
}

// One ring of a 3D edge: top/left in `tl`, bottom/right in `br`.
void Ring(HDC hdc, RECT& r, UINT flags, COLORREF tl, COLORREF br) {
  // The sides are drawn before the rectangle shrinks on those sides, so the next ring nests
  // inside; bottom and right are drawn last, so the top-right and bottom-left corners take the br
  // colour.
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (flags & BF_TOP) Line(hdc, r.left, r.top, r.right - 1, r.top, tl);
  if (flags & BF_LEFT) Line(hdc, r.left, r.top, r.left, r.bottom - 1, tl);
  if (flags & BF_BOTTOM) Line(hdc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, br);
  if (flags & BF_RIGHT) Line(hdc, r.right - 1, r.top, r.right - 1, r.bottom - 1, br);
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}

}  // namespace

PLATFORM_API BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags) {
  if (!qrc) return FALSE;
  // Works on a copy, so the caller's rectangle only changes with BF_ADJUST.
  RECT r = *qrc;
  COLORREF light = GetSysColor(COLOR_3DLIGHT), hi = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_3DSHADOW),
           dark = GetSysColor(COLOR_3DDKSHADOW);
  // Flat and mono edges draw the outer ring in one colour and the inner ring in the window or face
  // colour.
  if (flags & (BF_FLAT | BF_MONO)) {
    COLORREF c = (flags & BF_MONO) ? GetSysColor(COLOR_WINDOWFRAME) : shadow;
    if (edge & BDR_OUTER) Ring(hdc, r, flags, c, c);
    if (edge & BDR_INNER) Ring(hdc, r, flags, (flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_3DFACE),
                               (flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_3DFACE));
  } else {
    // If both the raised and the sunken bit are set for one ring, raised wins.
    if (edge & BDR_RAISEDOUTER) Ring(hdc, r, flags, light, dark);
    else if (edge & BDR_SUNKENOUTER) Ring(hdc, r, flags, shadow, hi);
    if (edge & BDR_RAISEDINNER) Ring(hdc, r, flags, hi, shadow);
    else if (edge & BDR_SUNKENINNER) Ring(hdc, r, flags, dark, light);
  }
  if (flags & BF_MIDDLE) {
    // The middle fill covers what is left after the rings; the cached system brush is not deleted.
    HBRUSH b = GetSysColorBrush(COLOR_3DFACE);
    FillRect(hdc, &r, b);
  }
  if (flags & BF_ADJUST) *qrc = r;
  return TRUE;
}

PLATFORM_API BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
  if (!lprc) return FALSE;
  RECT r = *lprc;
  COLORREF text = GetSysColor((uState & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  if (uType == DFC_BUTTON) {
    // The low byte of the state picks the button kind.
    UINT kind = uState & 0xFF;
    if (kind == DFCS_BUTTONPUSH) {
      DrawEdge(hdc, &r, (uState & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
      return TRUE;
    }
    if (kind == DFCS_BUTTONRADIO || kind == DFCS_BUTTONRADIOIMAGE) {
      HDC dc = hdc;
      // Radio buttons are drawn in a square the size of the smaller side, at the top-left of the
      // rectangle.
      int sz = std::min(r.right - r.left, r.bottom - r.top);
      RECT b{r.left, r.top, r.left + sz, r.top + sz};
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
      HBRUSH fill = CreateSolidBrush(GetSysColor((uState & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_3DFACE : COLOR_WINDOW));
      HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, fill);
      Ellipse(dc, b.left, b.top, b.right, b.bottom);
      if (uState & DFCS_CHECKED) {
        HBRUSH dot = CreateSolidBrush(text);
        HPEN np = static_cast<HPEN>(GetStockObject(NULL_PEN));
        SelectObject(dc, dot);
        SelectObject(dc, np);
        // The dot is inset by a third of the square; with sz 12 it covers left+4 up to right-4+1.
        Ellipse(dc, b.left + sz / 3, b.top + sz / 3, b.right - sz / 3 + 1, b.bottom - sz / 3 + 1);
        // The fill brush is put back before the dot brush is deleted, so the dot brush is no
        // longer selected when it is deleted.
        SelectObject(dc, fill);
        DeleteObject(dot);
      }
      // The DC's original pen and brush are restored before the temporary ones are deleted.
      SelectObject(dc, op);
      SelectObject(dc, ob);
      DeleteObject(pen);
      DeleteObject(fill);
      return TRUE;
    }
    // Check box (also three-state): sunken box, window colour inside, check mark.
    int sz = std::min(r.right - r.left, r.bottom - r.top);
    RECT b{r.left, r.top, r.left + sz, r.top + sz};
    DrawEdge(hdc, &b, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    // A three-state box that is checked gets a grey background and a grey mark.
    bool grey = (uState & (DFCS_INACTIVE | DFCS_PUSHED)) || (kind == DFCS_BUTTON3STATE && (uState & DFCS_CHECKED));
    HBRUSH fill = GetSysColorBrush(grey ? COLOR_3DFACE : COLOR_WINDOW);
    FillRect(hdc, &b, fill);
    if (uState & DFCS_CHECKED) {
      COLORREF mark = kind == DFCS_BUTTON3STATE ? GetSysColor(COLOR_GRAYTEXT) : text;
      LONG w = b.right - b.left, h = b.bottom - b.top;
      // The mark starts a fifth of the way in and spans three fifths of the width; it descends for
      // the first w/5 + 1 columns and then rises, each column a three-pixel line, and it stops
      // before the right border. With w 15 it starts at +3 and spans 9 columns.
      LONG x = b.left + w / 5, y = b.top + h / 2 - 1;
      for (LONG i = 0; i < w * 3 / 5 && x + i < b.right - 1; ++i) {
        LONG yy = i <= w / 5 ? y + i : y + w / 5 - (i - w / 5);
        Line(hdc, x + i, yy, x + i, yy + 2, mark);
      }
    }
    return TRUE;
  }
  if (uType == DFC_SCROLL || uType == DFC_CAPTION) {
    DrawEdge(hdc, &r, (uState & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Glyph size is a quarter of the smaller side, but at least 2.
    LONG n = std::max<LONG>(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
    UINT kind = uState & 0xFF;
    if (uType == DFC_CAPTION) {
      // Caption buttons draw an X from two diagonals of single pixels, running from -n to n about
      // the centre.
      for (LONG i = -n; i <= n; ++i) {
        Line(hdc, cx + i, cy + i, cx + i, cy + i, text);
        Line(hdc, cx + i, cy - i, cx + i, cy - i, text);
      }
      return TRUE;
    }
    // Each arrow is n rows of widening lines, 2i + 1 long; the default case draws the down arrow.
    for (LONG i = 0; i < n; ++i) {
      switch (kind) {
        case DFCS_SCROLLUP: Line(hdc, cx - i, cy - n / 2 + i, cx + i, cy - n / 2 + i, text); break;
        case DFCS_SCROLLLEFT: Line(hdc, cx - n / 2 + i, cy - i, cx - n / 2 + i, cy + i, text); break;
        case DFCS_SCROLLRIGHT: Line(hdc, cx + n / 2 - i, cy - i, cx + n / 2 - i, cy + i, text); break;
        default: Line(hdc, cx - i, cy + n / 2 - i, cx + i, cy + n / 2 - i, text); break;
      }
    }
    return TRUE;
  }
  // Any other control type is not drawn and fails.
  return FALSE;
}

PLATFORM_API DWORD GetSysColor(int nIndex) {
  // An out-of-range index returns 0.
  if (nIndex < 0 || nIndex > 30) return 0;
  return kSysColors[nIndex];
}

PLATFORM_API HBRUSH GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex > 30) return nullptr;
  static HBRUSH brushes[31] = {};
  Lock guard(DrawingLock());
  // One brush per index is created on first request and cached for the life of the process; the
  // lock guards the cache, and an out-of-range index returns null.
  if (!brushes[nIndex]) brushes[nIndex] = static_cast<HBRUSH>(AddObject(SolidBrush(kSysColors[nIndex])));
  return brushes[nIndex];
}
