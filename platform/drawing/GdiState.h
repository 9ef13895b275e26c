// Objects of the drawing area (pens, brushes, fonts, regions, device contexts), their handle table
// and the raster primitives every drawing call uses.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Drawing.h"
#include "platform/internal/DrawingSurface.h"
#include "platform/internal/ResourceObjects.h"

namespace platform::gdi {

struct PenObject {
  UINT style = PS_SOLID;  // with end cap, join and PS_GEOMETRIC bits
  LONG width = 0;
  COLORREF color = 0;
  std::vector<DWORD> userStyle;
};

struct BrushObject {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  // BS_PATTERN: 8 x 8 pixels (0x00RRGGBB), and whether they come from a monochrome bitmap
  // (0 black = text colour, white = background colour).
  std::vector<uint32_t> pattern;
  bool monoPattern = false;
};

struct FontObject {
  LOGFONTW log{};
};

struct RegionObject {
  Region region;
};

struct PaletteObject {
  std::vector<PALETTEENTRY> entries;
};

// The bits of a DIB section as the caller sees them; `pixels` of the bitmap object follow them.
struct DibSection {
  std::vector<BYTE> storage;
  size_t stride = 0;
  bool topDown = false;
  WORD bitCount = 32;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  std::vector<RGBQUAD> colors;
  BITMAPINFOHEADER header{};
};

struct BitmapExtra {
  std::shared_ptr<DibSection> dib;
};

// One recorded figure of a path (device coordinates, closed or open).
struct PathFigure {
  std::vector<std::array<double, 2>> points;
  bool closed = false;
};

struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF dcBrushColor = 0xFFFFFF;
  COLORREF dcPenColor = 0;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  int mapMode = MM_TEXT;
  int graphicsMode = GM_COMPATIBLE;
  int arcDirection = AD_COUNTERCLOCKWISE;
  int charExtra = 0;
  POINT windowOrg{0, 0};
  SIZE windowExt{1, 1};
  POINT viewportOrg{0, 0};
  SIZE viewportExt{1, 1};
  XFORM world{1, 0, 0, 1, 0, 0};
  POINT brushOrg{0, 0};
  POINT current{0, 0};
  DWORD layout = 0;
  std::optional<Region> clip;  // device coordinates (relative to the context's origin)
};

struct DcObject {
  bool memory = false;   // a memory context: draws into the selected bitmap
  bool info = false;     // an information context: measures only
  std::shared_ptr<BitmapObject> surface;  // window contexts: the window's surface
  POINT origin{0, 0};    // device (0, 0) in the surface
  SIZE size{0, 0};       // device size (window contexts)
  std::optional<Region> visible;  // surface coordinates (window contexts)
  HBITMAP ownBitmap = nullptr;  // the 1 x 1 bitmap a memory context starts with
  DcState state;
  std::vector<DcState> saved;
  // Path recording.
  bool inPath = false;
  bool pathDone = false;
  std::vector<PathFigure> path;
};

using GdiObject = std::variant<PenObject, BrushObject, FontObject, RegionObject, PaletteObject, DcObject>;

// Handle table (under DrawingLock). Stock objects are never removed.
HGDIOBJ AddObject(GdiObject object);
GdiObject* FindObject(HGDIOBJ handle);
bool RemoveObject(HGDIOBJ handle);
bool IsStock(HGDIOBJ handle);
HGDIOBJ Stock(int index);
DcObject* FindDc(HDC hdc);
template <class T>
T* Find(HGDIOBJ handle) {
  GdiObject* o = FindObject(handle);
  return o ? std::get_if<T>(o) : nullptr;
}
BitmapExtra& Extra(const BitmapObject* bitmap);
void ForgetExtra(const BitmapObject* bitmap);

inline uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColor(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// A surface opened for drawing: the pixels, the clip (surface coordinates) and the monochrome
// flag. For a DIB section each row of pixels is read from its bits when first asked for, and the
// rows read are written back at the end.
class Canvas {
 public:
  Canvas(DcObject& dc, bool write = true);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool Valid() const { return m_bitmap != nullptr; }
  LONG Width() const { return m_bitmap->width; }
  LONG Height() const { return m_bitmap->height; }
  uint32_t* Row(LONG y) {
    if (m_dib && !m_rowRead[size_t(y)]) ReadRow(y);
    return m_bitmap->pixels.data() + size_t(y) * size_t(m_bitmap->width);
  }
  bool Mono() const { return m_mono; }
  // Whether the pixel may be drawn (inside the surface and the clip).
  bool Visible(LONG x, LONG y) const;
  const RECT& Bounds() const { return m_bounds; }
  // True when every pixel within the bounds is visible (no region or clip beyond a rectangle).
  bool Unclipped() const { return !m_visible && !m_clip; }
  // Writes one pixel through the raster operation (R2_*), clipped.
  void Plot(LONG x, LONG y, uint32_t color, int rop2);
  // Fills [x0, x1) of row y with the brush, clipped.
  void Span(LONG y, LONG x0, LONG x1, const BrushObject& brush, int rop2);
  uint32_t Fix(uint32_t p) const { return m_mono ? ((((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) >= 1280 ? 0xFFFFFF : 0) : p; }
  DcObject& Dc() { return m_dc; }
  BitmapObject* Bitmap() { return m_bitmap; }

 private:
  void ReadRow(LONG y);

  DcObject& m_dc;
  BitmapObject* m_bitmap = nullptr;
  std::shared_ptr<BitmapObject> m_hold;
  std::shared_ptr<DibSection> m_dib;  // a DIB section opened to draw: its rows are read on demand
  std::vector<uint8_t> m_rowRead;     // per row: read from the bits (and so written back)
  LONG m_readTop = 0, m_readBottom = 0;  // the rows read lie within [top, bottom)
  RECT m_bounds{0, 0, 0, 0};
  const Region* m_visible = nullptr;
  std::optional<Region> m_clip;  // the context's clip moved to surface coordinates
  bool m_mono = false;  // a monochrome bitmap (not a DIB section, which keeps its colour table)
};

// A bitmap of w x h pixels of `color` (sides checked by the caller) whose pixel buffer comes from
// and returns to the pool of buffers of deleted bitmaps, so that bitmaps and window surfaces made
// and dropped over and over cost no fresh memory.
std::shared_ptr<BitmapObject> PooledBitmap(LONG w, LONG h, WORD bpp, uint32_t color);

// Reads the DIB section's bits into the bitmap's pixels, and back.
void DibToPixels(BitmapObject& bitmap);
void PixelsToDib(BitmapObject& bitmap);
std::shared_ptr<BitmapObject> SelectedBitmap(DcObject& dc);

// Coordinates: logical to surface (doubles), and whether the transform keeps axes.
struct Transform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = x * m11 + y * m21 + dx;
    oy = x * m12 + y * m22 + dy;
  }
  bool AxisAligned() const { return m12 == 0 && m21 == 0; }
};
Transform LogicalToSurface(const DcObject& dc);
// The device part only (page to surface), for clip rectangles given in logical units.
LONG RoundCoord(double v);
POINT ToSurface(const DcObject& dc, LONG x, LONG y);
RECT RectToSurface(const DcObject& dc, const RECT& r);
double ScaleX(const DcObject& dc);  // surface pixels per logical unit, horizontally
double ScaleY(const DcObject& dc);

// Brush in effect for a colour or the context's brush; pen likewise.
const BrushObject* CurrentBrush(DcObject& dc);
const PenObject* CurrentPen(DcObject& dc, PenObject& scratch);
BrushObject SolidBrush(COLORREF color);

// Raster primitives (surface coordinates).
void FillRectSurface(Canvas& c, const RECT& r, const BrushObject& brush, int rop2);
void FillPolygonSurface(Canvas& c, const std::vector<std::vector<std::array<double, 2>>>& polys, bool winding,
                        const BrushObject& brush, int rop2);
void FillRegionSurface(Canvas& c, const Region& rgn, const BrushObject& brush, int rop2);
// Draws a polyline with the pen (width in surface pixels, styles, bk mode).
void StrokeSurface(Canvas& c, const std::vector<std::array<double, 2>>& pts, bool closed, const PenObject& pen,
                   double width, int rop2, bool skipLast);
Region PolygonRegion(const std::vector<std::vector<std::array<double, 2>>>& polys, bool winding);
// The runs of pixel centres inside the polygons (winding or alternate fill) on the scan line whose
// centre lies at `sy`, as [xa, xb) pairs in `spans`; `crossings` is scratch space the caller keeps
// from line to line.
void PolygonSpans(const std::vector<std::vector<std::array<double, 2>>>& polys, bool winding, double sy,
                  std::vector<std::pair<double, int>>& crossings, std::vector<std::pair<LONG, LONG>>& spans);
// The pixels of the ellipse within the box (l, t, r, b) (either corner first) row by row: Span
// gives row y's run [xa, xb), false for a row without one. A box of more pixels than a region may
// hold throws std::bad_alloc.
struct EllipseRows {
  EllipseRows(LONG l, LONG t, LONG r, LONG b);
  bool Empty() const { return box.right <= box.left; }
  bool Span(LONG y, LONG& xa, LONG& xb) const;
  RECT box{0, 0, 0, 0};
  double cx = 0, cy = 0, rx = 0, ry = 0;  // centre and radii, from the box's corner
};
Region EllipseRegion(LONG l, LONG t, LONG r, LONG b);

}  // namespace platform::gdi
