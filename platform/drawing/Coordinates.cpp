// Context attributes, mapping modes, world transforms and the conversion of logical coordinates.
#include <cmath>

#include "GdiState.h"
#include "platform/Boundary.h"

namespace platform::gdi {

namespace {

// Width used for right-to-left mirroring: the context's own size, or for a memory context the
// width of its selected bitmap, and 1 when that bitmap cannot be found.
LONG DeviceWidth(const DcObject& dc) {
  if (!dc.memory) return dc.size.cx;
  auto b = FindBitmapObject(dc.state.bitmap);
  return b ? b->width : 1;
}

}  // namespace

// Builds one affine transform in the row-vector form of XFORM (x' = x*m11 + y*m21 + dx): world
// first, then page, then mirroring, then the context origin. Every conversion and scale query
// below derives from it, so a change here moves all drawing.
Transform LogicalToSurface(const DcObject& dc) {
  const DcState& s = dc.state;
  Transform t;
  // In compatible mode the stored world transform is ignored.
  if (s.graphicsMode == GM_ADVANCED) {
    t.m11 = s.world.eM11, t.m12 = s.world.eM12, t.m21 = s.world.eM21, t.m22 = s.world.eM22;
    t.dx = s.world.eDx, t.dy = s.world.eDy;
  }
  // Page to device: (p - windowOrg) * viewportExt / windowExt + viewportOrg.
  double sx = double(s.viewportExt.cx) / (s.windowExt.cx ? s.windowExt.cx : 1);
  // A zero window extent is treated as 1 instead of dividing by zero. Example: MM_LOMETRIC at 96
  // dpi gives sx = 96/254 ≈ 0.378 and sy ≈ -0.378, so logical (254, 254) lands at (96, -96) before
  // the origin is added.
  double sy = double(s.viewportExt.cy) / (s.windowExt.cy ? s.windowExt.cy : 1);
  double ox = s.viewportOrg.x - s.windowOrg.x * sx, oy = s.viewportOrg.y - s.windowOrg.y * sy;
  // Composes world with page: the x-output column (m11, m21, dx) is scaled by sx and the y-output
  // column by sy, then the page offset is added.
  Transform r{t.m11 * sx, t.m12 * sy, t.m21 * sx, t.m22 * sy, t.dx * sx + ox, t.dy * sy + oy};
  // Mirroring takes its width from DeviceWidth, so for a memory context it follows whichever
  // bitmap is selected at the time of the call.
  if (s.layout & LAYOUT_RTL) {
    // Mirrored: device x becomes width - x.
    r.m11 = -r.m11, r.m21 = -r.m21, r.dx = DeviceWidth(dc) - r.dx;
  }
  // The origin is added after mirroring, so it shifts the mirrored image rather than being
  // mirrored itself.
  r.dx += dc.origin.x;
  r.dy += dc.origin.y;
  return r;
}

// Rounds halves toward positive infinity: 2.5 gives 3 but -2.5 gives -2.
LONG RoundCoord(double v) { return LONG(std::floor(v + 0.5)); }

// Rebuilds the full transform on each call, so converting many points repeats that work per point.
POINT ToSurface(const DcObject& dc, LONG x, LONG y) {
  double ox, oy;
  LogicalToSurface(dc).Apply(x, y, ox, oy);
  return POINT{RoundCoord(ox), RoundCoord(oy)};
}

// Only the two given corners are mapped, then reordered so left <= right and top <= bottom even
// when an axis is flipped, as in the fixed mapping modes or right-to-left layout.
RECT RectToSurface(const DcObject& dc, const RECT& r) {
  POINT a = ToSurface(dc, r.left, r.top), b = ToSurface(dc, r.right, r.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Length of the image of one logical x step, from the first row and ignoring translation; sign
// flips from mirroring or y-up modes do not change it. In MM_LOMETRIC at 96 dpi it is about 0.378.
double ScaleX(const DcObject& dc) {
  Transform t = LogicalToSurface(dc);
  return std::sqrt(t.m11 * t.m11 + t.m12 * t.m12);
}

// Same for one logical y step, from the second row (m21, m22).
double ScaleY(const DcObject& dc) {
  Transform t = LogicalToSurface(dc);
  return std::sqrt(t.m21 * t.m21 + t.m22 * t.m22);
}

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Runs `f` on the context's state and returns its result, or `failure` for a bad handle.
template <class T, class F>
T WithState(HDC hdc, T failure, F&& f) {
  // The lock is recursive and held while f runs, so f may call other locked functions on this
  // thread.
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  // An unknown handle sets the last error; validation failures in the setters below return before
  // this point and leave the last error alone.
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  return f(*dc, dc->state);
}

// Stores the new value and returns the old one, which is how each setter reports the previous
// setting.
template <class T>
T Swap(T& field, T value) {
  T old = field;
  field = value;
  return old;
}

// Output pointers are optional; a null one simply skips the write.
void Out(LPPOINT p, POINT v) {
  if (p) *p = v;
}
void Out(LPSIZE p, SIZE v) {
  if (p) *p = v;
}

// Keeps the isotropic aspect: both axes take the smaller scale.
void FixIsotropic(DcState& s) {
  // Does nothing outside MM_ISOTROPIC or while a window extent is zero. Otherwise it shrinks the
  // viewport extent of the axis with the larger scale, keeping its sign. Example: window 100x100
  // and viewport 200x-50 give sx = 2, sy = 0.5, so viewportExt.cx becomes lround(100 * 0.5) = 50.
  if (s.mapMode != MM_ISOTROPIC || !s.windowExt.cx || !s.windowExt.cy) return;
  double sx = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
  double sy = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
  if (sx < sy) {
    LONG v = LONG(std::lround(std::fabs(double(s.windowExt.cy)) * sx));
    s.viewportExt.cy = s.viewportExt.cy < 0 ? -v : v;
  } else if (sy < sx) {
    LONG v = LONG(std::lround(std::fabs(double(s.windowExt.cx)) * sy));
    s.viewportExt.cx = s.viewportExt.cx < 0 ? -v : v;
  }
}

}  // namespace

PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF c) {
  // Only the low 24 bits are kept, so any high byte in c is dropped.
  return WithState(hdc, CLR_INVALID, [&](DcObject&, DcState& s) { return Swap(s.textColor, c & 0xFFFFFF); });
}
PLATFORM_API COLORREF GetTextColor(HDC hdc) {
  return WithState(hdc, CLR_INVALID, [&](DcObject&, DcState& s) { return s.textColor; });
}
PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF c) {
  return WithState(hdc, CLR_INVALID, [&](DcObject&, DcState& s) { return Swap(s.bkColor, c & 0xFFFFFF); });
}
PLATFORM_API COLORREF GetBkColor(HDC hdc) {
  return WithState(hdc, CLR_INVALID, [&](DcObject&, DcState& s) { return s.bkColor; });
}
PLATFORM_API int SetBkMode(HDC hdc, int mode) {
  // An invalid mode returns 0 before the handle is looked up, so the handle is not checked in that
  // case.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return Swap(s.bkMode, mode); });
}
PLATFORM_API int GetBkMode(HDC hdc) { return WithState(hdc, 0, [&](DcObject&, DcState& s) { return s.bkMode; }); }
PLATFORM_API int SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return Swap(s.rop2, rop2); });
}
PLATFORM_API int GetROP2(HDC hdc) { return WithState(hdc, 0, [&](DcObject&, DcState& s) { return s.rop2; }); }
PLATFORM_API UINT SetTextAlign(HDC hdc, UINT align) {
  return WithState(hdc, GDI_ERROR, [&](DcObject&, DcState& s) { return Swap(s.textAlign, align); });
}
PLATFORM_API UINT GetTextAlign(HDC hdc) {
  return WithState(hdc, GDI_ERROR, [&](DcObject&, DcState& s) { return s.textAlign; });
}
PLATFORM_API int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return Swap(s.stretchMode, mode); });
}
PLATFORM_API int GetStretchBltMode(HDC hdc) {
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return s.stretchMode; });
}
PLATFORM_API int SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return Swap(s.polyFillMode, mode); });
}
PLATFORM_API int GetPolyFillMode(HDC hdc) {
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return s.polyFillMode; });
}
PLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lppt, Swap(s.brushOrg, POINT{x, y}));
    return TRUE;
  });
}
PLATFORM_API int SetTextCharacterExtra(HDC hdc, int extra) {
  // Failure returns int(0x80000000), the most negative 32-bit int, which stays apart from 0, a
  // possible previous spacing.
  return WithState(hdc, int(0x80000000), [&](DcObject&, DcState& s) { return Swap(s.charExtra, extra); });
}
PLATFORM_API int SetArcDirection(HDC hdc, int dir) {
  if (dir != AD_CLOCKWISE && dir != AD_COUNTERCLOCKWISE) return 0;
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return Swap(s.arcDirection, dir); });
}
PLATFORM_API DWORD SetLayout(HDC hdc, DWORD l) {
  return WithState(hdc, GDI_ERROR, [&](DcObject&, DcState& s) { return Swap(s.layout, l); });
}
PLATFORM_API DWORD GetLayout(HDC hdc) {
  return WithState(hdc, GDI_ERROR, [&](DcObject&, DcState& s) { return s.layout; });
}

PLATFORM_API int SetMapMode(HDC hdc, int iMode) {
  if (iMode < MM_TEXT || iMode > MM_ANISOTROPIC) return 0;
  return WithState(hdc, 0, [&](DcObject&, DcState& s) {
    // Returns the previous mode. Origins are never touched, and MM_ANISOTROPIC keeps the current
    // extents.
    int old = s.mapMode;
    s.mapMode = iMode;
    LONG dpi = Screen().dpi;
    // Logical units per inch for the fixed modes; y grows upwards in them.
    LONG perInch = 0;
    switch (iMode) {
      // MM_TEXT maps one logical unit to one device pixel with y down.
      case MM_TEXT: s.windowExt = SIZE{1, 1}, s.viewportExt = SIZE{1, 1}; break;
      case MM_LOMETRIC: perInch = 254; break;
      case MM_HIMETRIC: perInch = 2540; break;
      case MM_LOENGLISH: perInch = 100; break;
      case MM_HIENGLISH: perInch = 1000; break;
      case MM_TWIPS: perInch = 1440; break;
      // Entering isotropic mode equalises the scales of the extents already set.
      case MM_ISOTROPIC: FixIsotropic(s); break;
      default: break;
    }
    // Fixed modes map perInch logical units onto dpi pixels, with the negative viewport y making y
    // grow upwards. Example: MM_TWIPS at 96 dpi scales by 96/1440 ≈ 0.0667. The dpi is read from
    // the screen when the mode is set.
    if (perInch) s.windowExt = SIZE{perInch, perInch}, s.viewportExt = SIZE{dpi, -dpi};
    return old;
  });
}
PLATFORM_API int GetMapMode(HDC hdc) { return WithState(hdc, 0, [&](DcObject&, DcState& s) { return s.mapMode; }); }

PLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lppt, Swap(s.windowOrg, POINT{x, y}));
    return TRUE;
  });
}
PLATFORM_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppt) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lppt, s.windowOrg);
    return TRUE;
  });
}
// The old origin is reported before the offset is added.
PLATFORM_API BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lppt, s.windowOrg);
    s.windowOrg.x += x, s.windowOrg.y += y;
    return TRUE;
  });
}
PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lppt, Swap(s.viewportOrg, POINT{x, y}));
    return TRUE;
  });
}
PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppt) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lppt, s.viewportOrg);
    return TRUE;
  });
}
PLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lppt, s.viewportOrg);
    s.viewportOrg.x += x, s.viewportOrg.y += y;
    return TRUE;
  });
}
// Extents change only in the isotropic and anisotropic modes (TRUE, ignored, otherwise).
PLATFORM_API BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    // The old extent is written out even when the call is ignored or then fails on a zero
    // component.
    Out(lpsz, s.windowExt);
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;
    // A zero component fails and leaves the extent unchanged.
    if (x == 0 || y == 0) return FALSE;
    s.windowExt = SIZE{x, y};
    // In isotropic mode a new window extent can shrink the viewport extent, so the viewport extent
    // read back afterwards may differ from the one set.
    FixIsotropic(s);
    return TRUE;
  });
}
PLATFORM_API BOOL GetWindowExtEx(HDC hdc, LPSIZE lpsz) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lpsz, s.windowExt);
    return TRUE;
  });
}
PLATFORM_API BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lpsz, s.viewportExt);
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    s.viewportExt = SIZE{x, y};
    // Here the extent just set may itself be shrunk when its axis has the larger scale.
    FixIsotropic(s);
    return TRUE;
  });
}
PLATFORM_API BOOL GetViewportExtEx(HDC hdc, LPSIZE lpsz) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    Out(lpsz, s.viewportExt);
    return TRUE;
  });
}

PLATFORM_API int SetGraphicsMode(HDC hdc, int iMode) {
  if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) return 0;
  // Because this fails while the world transform is not identity, the transform must be reset
  // first, which ModifyWorldTransform with MWT_IDENTITY allows since the mode is still advanced
  // then.
  return WithState(hdc, 0, [&](DcObject&, DcState& s) {
    // Back to compatible mode needs the identity transform.
    if (iMode == GM_COMPATIBLE && (s.world.eM11 != 1 || s.world.eM12 != 0 || s.world.eM21 != 0 ||
                                   s.world.eM22 != 1 || s.world.eDx != 0 || s.world.eDy != 0))
      return 0;
    return Swap(s.graphicsMode, iMode);
  });
}
PLATFORM_API int GetGraphicsMode(HDC hdc) {
  return WithState(hdc, 0, [&](DcObject&, DcState& s) { return s.graphicsMode; });
}

PLATFORM_API BOOL SetWorldTransform(HDC hdc, const XFORM* x) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    // A transform whose 2x2 determinant is zero collapses the plane and has no inverse for DPtoLP;
    // it is refused, as is any call outside advanced mode.
    if (!x || s.graphicsMode != GM_ADVANCED || x->eM11 * x->eM22 - x->eM12 * x->eM21 == 0) return FALSE;
    s.world = *x;
    return TRUE;
  });
}
PLATFORM_API BOOL GetWorldTransform(HDC hdc, LPXFORM x) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    if (!x) return FALSE;
    *x = s.world;
    return TRUE;
  });
}
PLATFORM_API BOOL ModifyWorldTransform(HDC hdc, const XFORM* x, DWORD mode) {
  return WithState(hdc, FALSE, [&](DcObject&, DcState& s) {
    if (s.graphicsMode != GM_ADVANCED) return FALSE;
    // Identity needs no input transform, so x may be null here.
    if (mode == MWT_IDENTITY) {
      s.world = XFORM{1, 0, 0, 1, 0, 0};
      return TRUE;
    }
    if (!x) return FALSE;
    // Row-vector composition: the result maps a point through a and then through b.
    auto mul = [](const XFORM& a, const XFORM& b) {  // a then b
      return XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21, a.eM11 * b.eM12 + a.eM12 * b.eM22,
                   a.eM21 * b.eM11 + a.eM22 * b.eM21, a.eM21 * b.eM12 + a.eM22 * b.eM22,
                   a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
    };
    // Left multiply applies x before the existing world, right multiply after it. Example: world
    // translates by (10, 0) and x scales by 2; point (1, 0) ends at x = 12 with left multiply and
    // x = 22 with right multiply.
    if (mode == MWT_LEFTMULTIPLY) s.world = mul(*x, s.world);
    else if (mode == MWT_RIGHTMULTIPLY) s.world = mul(s.world, *x);
    else return FALSE;
    return TRUE;
  });
}

PLATFORM_API BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c) {
  return WithState(hdc, FALSE, [&](DcObject& dc, DcState&) {
    // Null is allowed only with a zero count; a negative count converts nothing and returns TRUE.
    if (!lppt && c) return FALSE;
    for (int i = 0; i < c; ++i) {
      lppt[i] = ToSurface(dc, lppt[i].x, lppt[i].y);
      // ToSurface includes the context origin, which is removed here so results are relative to
      // the context rather than the surface.
      lppt[i].x -= dc.origin.x, lppt[i].y -= dc.origin.y;
    }
    return TRUE;
  });
}

PLATFORM_API BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c) {
  return WithState(hdc, FALSE, [&](DcObject& dc, DcState&) {
    if (!lppt && c) return FALSE;
    // Inverts the same transform LPtoDP uses, so a round trip holds only up to rounding: in
    // MM_LOMETRIC at 96 dpi with zero origins, logical (1, 1) goes to (0, 0) and comes back as (0,
    // 0).
    Transform t = LogicalToSurface(dc);
    double det = t.m11 * t.m22 - t.m12 * t.m21;
    // A singular transform has no inverse, so the call fails and the points are left unchanged.
    if (det == 0) return FALSE;
    for (int i = 0; i < c; ++i) {
      // Puts the origin back and removes the translation, leaving only the linear part to undo.
      double x = lppt[i].x + dc.origin.x - t.dx, y = lppt[i].y + dc.origin.y - t.dy;
      // Applies the inverse matrix (m22, -m12; -m21, m11) / det in the same row-vector form.
      lppt[i].x = RoundCoord((x * t.m22 - y * t.m21) / det);
      lppt[i].y = RoundCoord((y * t.m11 - x * t.m12) / det);
    }
    return TRUE;
  });
}
