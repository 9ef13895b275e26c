// The drawing area's handle table, stock objects, object creation, selection and deletion.
#include <cstring>
#include <map>

#include "GdiState.h"
#include "PrinterDc.h"
#include "platform/Boundary.h"
#include "platform/Machine.h"

namespace platform {

// Recursive so that a function holding the lock can call another entry point that takes it again,
// as CreateDCW does through CreateSurfaceDC and CreateBrushIndirect does through the creators it
// forwards to.
std::recursive_mutex& DrawingLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;  // never destroyed: used at exit
  return *lock;
}

// With no current machine the result is a default-constructed ScreenInfo, so every field keeps
// whatever default that type gives it.
ScreenInfo Screen() {
  ScreenInfo info;
  if (auto machine = CurrentMachine()) {
    MachineProfile p = machine->Profile();
    info.width = p.screenWidth;
    info.height = p.screenHeight;
    info.dpi = p.screenDpi;
    info.bitsPerPixel = p.screenBitsPerPixel;
  }
  return info;
}

// Each side is clamped to at least one pixel before a 24-bit pooled bitmap filled with color is
// made, so NewSurface(0, -5, c) yields a 1 x 1 surface.
std::shared_ptr<BitmapObject> NewSurface(LONG width, LONG height, uint32_t color) {
  return gdi::PooledBitmap(width < 1 ? 1 : width, height < 1 ? 1 : height, 24, color);
}

namespace gdi {

namespace {

// Holds every GDI object keyed by its handle value. Handles come from a counter that only grows,
// so a deleted handle value is never handed out again. Bitmap extras are keyed by object address,
// and stock keeps its handles in creation order, so a stock index is a position in that vector.
struct Table {
  uintptr_t next = 0x60000000;  // apart from kernel-object and resource-object handles
  std::map<uintptr_t, GdiObject> objects;
  std::map<const BitmapObject*, BitmapExtra> extras;
  std::vector<HGDIOBJ> stock;
};

Table& Objects() {
  static Table* table = new Table;  // never destroyed: handles may be used at exit
  return *table;
}

// The order of the add calls fixes the stock index of each object: 0 to 4 are the solid brushes
// from white to black, 5 the null brush, 6 to 8 the white, black and null pens, 9 a filler, 10
// onward the fonts and palette as tagged, and 18 and 19 the DC brush and pen. Since this runs on
// an empty table, stock index i gets handle 0x60000000 + 4 * i.
void MakeStock(Table& t) {
  auto add = [&](GdiObject o) {
    uintptr_t v = t.next;
    t.next += 4;
    t.objects.emplace(v, std::move(o));
    t.stock.push_back(reinterpret_cast<HGDIOBJ>(v));
  };
  const COLORREF brushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  for (COLORREF c : brushes) add(BrushObject{BS_SOLID, c, 0, {}, false});
  add(BrushObject{BS_NULL, 0, 0, {}, false});
  add(PenObject{PS_SOLID, 0, 0xFFFFFF, {}});
  add(PenObject{PS_SOLID, 0, 0x000000, {}});
  add(PenObject{PS_NULL, 0, 0, {}});
  add(BrushObject{BS_NULL, 0, 0, {}, false});  // 9: no stock object; kept so indexes line up
  auto font = [&](const char16_t* face, LONG height, LONG weight) {
    FontObject f;
    f.log.lfHeight = height;
    f.log.lfWeight = weight;
    // Stops one short of LF_FACESIZE so the last slot is left for the terminator.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f.log.lfFaceName[i] = face[i];
    add(f);
  };
  font(u"Terminal", 12, FW_NORMAL);        // OEM_FIXED_FONT
  font(u"Courier", 13, FW_NORMAL);         // ANSI_FIXED_FONT
  font(u"MS Sans Serif", 13, FW_NORMAL);   // ANSI_VAR_FONT
  font(u"System", 16, FW_BOLD);            // SYSTEM_FONT
  font(u"System", 16, FW_BOLD);            // DEVICE_DEFAULT_FONT
  add(PaletteObject{});                    // DEFAULT_PALETTE
  font(u"Fixedsys", 15, FW_NORMAL);        // SYSTEM_FIXED_FONT
  font(u"MS Shell Dlg", -11, FW_NORMAL);   // DEFAULT_GUI_FONT
  add(BrushObject{BS_SOLID, 0xFFFFFF, 0, {}, false});  // DC_BRUSH (colour from the context)
  add(PenObject{PS_SOLID, 0, 0, {}});                   // DC_PEN
}

// Every table accessor goes through here, so the stock objects always hold the first twenty
// handles, whichever function touches the table first.
Table& Ready() {
  Table& t = Objects();
  if (t.stock.empty()) MakeStock(t);
  return t;
}

}  // namespace

// Handle values step by 4 from the counter, for example 0x60000000, then 0x60000004.
HGDIOBJ AddObject(GdiObject object) {
  Table& t = Ready();
  uintptr_t v = t.next;
  t.next += 4;
  t.objects.emplace(v, std::move(object));
  return reinterpret_cast<HGDIOBJ>(v);
}

// The pointer points into a std::map node, so it stays valid until that handle is erased, even
// while other objects are added.
GdiObject* FindObject(HGDIOBJ handle) {
  Table& t = Ready();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : &it->second;
}

bool RemoveObject(HGDIOBJ handle) { return Ready().objects.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }

bool IsStock(HGDIOBJ handle) {
  Table& t = Ready();
  for (HGDIOBJ s : t.stock)
    if (s == handle) return true;
  return false;
}

// Index 9 and any out-of-range index give null, so GetStockObject(9) behaves like an unknown index
// even though the table has a filler at that position.
HGDIOBJ Stock(int index) {
  Table& t = Ready();
  if (index < 0 || index >= int(t.stock.size()) || index == 9) return nullptr;
  return t.stock[size_t(index)];
}

DcObject* FindDc(HDC hdc) { return Find<DcObject>(hdc); }

// operator[] makes an empty BitmapExtra the first time a bitmap is asked for, so this never fails.
// ForgetExtra must be called before the bitmap is released, or the entry stays under a stale
// address.
BitmapExtra& Extra(const BitmapObject* bitmap) { return Ready().extras[bitmap]; }
void ForgetExtra(const BitmapObject* bitmap) { Ready().extras.erase(bitmap); }

BrushObject SolidBrush(COLORREF color) { return BrushObject{BS_SOLID, color & 0xFFFFFF, 0, {}, false}; }

// For DC_BRUSH the stock object's own white is ignored and a solid brush is built from the
// context's dcBrushColor. It lives in a per-thread static, so the returned pointer is only good
// until this thread calls again.
const BrushObject* CurrentBrush(DcObject& dc) {
  static thread_local BrushObject dcBrush;
  if (dc.state.brush == Stock(DC_BRUSH)) {
    dcBrush = SolidBrush(dc.state.dcBrushColor);
    return &dcBrush;
  }
  return Find<BrushObject>(dc.state.brush);
}

// Like CurrentBrush, but the DC pen is built in the caller's scratch object, so the result lives
// as long as that variable does.
const PenObject* CurrentPen(DcObject& dc, PenObject& scratch) {
  if (dc.state.pen == Stock(DC_PEN)) {
    scratch = PenObject{PS_SOLID, 0, dc.state.dcPenColor, {}};
    return &scratch;
  }
  return Find<PenObject>(dc.state.pen);
}

// A screen or surface context draws into the surface it was created with. A memory context draws
// into whatever bitmap handle is selected, which can be null if that handle is no longer found.
std::shared_ptr<BitmapObject> SelectedBitmap(DcObject& dc) {
  if (!dc.memory) return dc.surface;
  return FindBitmapObject(dc.state.bitmap);
}

// New contexts start with the black pen, white brush, system font and default palette selected,
// taken from the stock table.
HDC NewDc(bool memory, bool info) {
  DcObject dc;
  dc.memory = memory;
  dc.info = info;
  dc.state.pen = static_cast<HPEN>(Stock(BLACK_PEN));
  dc.state.brush = static_cast<HBRUSH>(Stock(WHITE_BRUSH));
  dc.state.font = static_cast<HFONT>(Stock(SYSTEM_FONT));
  dc.state.palette = static_cast<HPALETTE>(Stock(DEFAULT_PALETTE));
  if (memory) {
    // Every memory context starts with its own 1 x 1 monochrome bitmap.
    auto mono = std::make_shared<BitmapObject>();
    mono->width = mono->height = 1;
    mono->bitsPerPixel = 1;
    mono->pixels.assign(1, 0);
    dc.state.bitmap = AddBitmapObject(mono);
    // Recorded separately so that DeleteDC removes this bitmap even after the caller has selected
    // another one.
    dc.ownBitmap = dc.state.bitmap;
  }
  return static_cast<HDC>(AddObject(std::move(dc)));
}

}  // namespace gdi

HDC CreateSurfaceDC(std::shared_ptr<BitmapObject> surface, POINT origin, SIZE size, const Region& visible,
                    DWORD layout) {
  std::lock_guard<std::recursive_mutex> guard(DrawingLock());
  HDC hdc = gdi::NewDc(false, false);
  // The lookup cannot fail here, because the handle was just added under the same lock.
  gdi::DcObject* dc = gdi::FindDc(hdc);
  dc->surface = std::move(surface);
  dc->origin = origin;
  dc->size = size;
  dc->visible = visible;
  dc->state.layout = layout;
  dc->state.font = static_cast<HFONT>(gdi::Stock(SYSTEM_FONT));
  return hdc;
}

// Only the table entry goes, and with it the context's own reference to the surface. The surface
// itself is not otherwise touched.
void ReleaseSurfaceDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> guard(DrawingLock());
  gdi::RemoveObject(hdc);
}

}  // namespace platform

using namespace platform;
using namespace platform::gdi;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

PLATFORM_API HDC CreateCompatibleDC(HDC hdc) {
  return Guarded<HDC>(nullptr, [&]() -> HDC {
    Lock guard(DrawingLock());
    // A null source context is allowed. A non-null one is only checked for existence; nothing
    // about it is copied into the new context.
    if (hdc && !FindDc(hdc)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return NewDc(true, false);
  });
}

PLATFORM_API HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const void*) {
  return Guarded<HDC>(nullptr, [&]() -> HDC {
    std::u16string driver = pwszDriver ? pwszDriver : u"";
    // Only ASCII a to z are folded, by subtracting 32, so "display" matches. Any other name,
    // including a null or empty driver, takes the printer path.
    for (auto& ch : driver) ch = (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
    // The printer path runs before the drawing lock is taken.
    if (driver != u"DISPLAY") return CreatePrinterDc(pwszDevice);
    Lock guard(DrawingLock());
    ScreenInfo s = Screen();
    // Each display context gets its own new surface the size of the screen, filled with this fixed
    // colour, and a visible region covering all of it.
    auto surface = NewSurface(s.width, s.height, 0x3A6EA5);
    return CreateSurfaceDC(surface, POINT{0, 0}, SIZE{s.width, s.height}, Region::FromRect(RECT{0, 0, s.width, s.height}),
                           0);
  });
}

PLATFORM_API BOOL DeleteDC(HDC hdc) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // A printer's context first ends its job and tells the driver (without the drawing lock held).
    ReleasePrinterDc(hdc);
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The context's own first bitmap goes with it; a bitmap the caller selected stays.
    if (dc->ownBitmap) RemoveBitmapObject(dc->ownBitmap);
    RemoveObject(hdc);
    return TRUE;
  });
}

PLATFORM_API HGDIOBJ GetStockObject(int i) {
  Lock guard(DrawingLock());
  return Stock(i);
}

PLATFORM_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  return Guarded<HPEN>(nullptr, [&]() -> HPEN {
    Lock guard(DrawingLock());
    // Only the style bits under PS_STYLE_MASK are range-checked, against PS_INSIDEFRAME. A
    // negative width becomes 0, and the colour keeps only its low 24 bits.
    if ((iStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    PenObject p{UINT(iStyle), cWidth < 0 ? 0 : cWidth, color & 0xFFFFFF, {}};
    // Wide pens draw solid.
    if (p.width > 1 && (iStyle & PS_STYLE_MASK) >= PS_DASH && (iStyle & PS_STYLE_MASK) <= PS_DASHDOTDOT)
      p.style = PS_SOLID;
    return static_cast<HPEN>(AddObject(p));
  });
}

PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x part of lopnWidth is used as the width.
  return CreatePen(int(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

PLATFORM_API HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                               const DWORD* pstyle) {
  return Guarded<HPEN>(nullptr, [&]() -> HPEN {
    Lock guard(DrawingLock());
    // At most 16 user style entries are accepted, and a nonzero count needs a style array.
    if (!plbrush || cStyle > 16 || (cStyle && !pstyle)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // The width is capped at 10000, and only the brush colour is taken from plbrush. A BS_NULL
    // brush turns the pen into PS_NULL while keeping the bits outside PS_STYLE_MASK.
    PenObject p{iPenStyle, LONG(cWidth > 10000 ? 10000 : cWidth), plbrush->lbColor & 0xFFFFFF, {}};
    if (plbrush->lbStyle == BS_NULL) p.style = (p.style & ~PS_STYLE_MASK) | PS_NULL;
    for (DWORD i = 0; i < cStyle; ++i) p.userStyle.push_back(pstyle[i]);
    return static_cast<HPEN>(AddObject(p));
  });
}

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color) {
  return Guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
    Lock guard(DrawingLock());
    return static_cast<HBRUSH>(AddObject(SolidBrush(color)));
  });
}

PLATFORM_API HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
  return Guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
    Lock guard(DrawingLock());
    // Accepts only the hatch styles from HS_HORIZONTAL through HS_DIAGCROSS.
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return static_cast<HBRUSH>(AddObject(BrushObject{BS_HATCHED, color & 0xFFFFFF, iHatch, {}, false}));
  });
}

PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP hbm) {
  return Guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
    Lock guard(DrawingLock());
    auto b = FindBitmapObject(hbm);
    if (!b) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // A DIB-backed bitmap has its data copied into pixels first, so the pattern is read from the
    // current image.
    if (Extra(b.get()).dib) DibToPixels(*b);
    BrushObject brush{BS_PATTERN, 0, 0, std::vector<uint32_t>(64, 0xFFFFFF), b->bitsPerPixel == 1};
    // The bitmap is tiled into an 8 x 8 pattern by index wrapping. With a 3 x 2 bitmap, pattern
    // cell x=5, y=4 reads pixel (5 % 3, 4 % 2) = (2, 0). One bit per pixel marks the brush as
    // monochrome.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        brush.pattern[size_t(y * 8 + x)] =
            b->pixels[size_t(y % b->height) * size_t(b->width) + size_t(x % b->width)] & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(brush));
  });
}

PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    // A null brush maps to the stock object, so deleting it later is a no-op that returns TRUE.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(int(plbrush->lbHatch), plbrush->lbColor);
    // For BS_PATTERN the lbHatch field carries the bitmap handle.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  return Guarded<HFONT>(nullptr, [&]() -> HFONT {
    Lock guard(DrawingLock());
    if (!lplf) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    FontObject f{*lplf};
    // Forces the face name to end within the buffer, whatever the caller passed.
    f.log.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(AddObject(f));
  });
}

PLATFORM_API HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                               DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                               DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  // Flags become exactly 0 or 1, and the remaining DWORD fields are cut to their low byte. A null
  // face leaves the name empty because lf is zero-initialised.
  lf.lfItalic = BYTE(bItalic != 0);
  lf.lfUnderline = BYTE(bUnderline != 0);
  lf.lfStrikeOut = BYTE(bStrikeOut != 0);
  lf.lfCharSet = BYTE(iCharSet);
  lf.lfOutPrecision = BYTE(iOutPrecision);
  lf.lfClipPrecision = BYTE(iClipPrecision);
  lf.lfQuality = BYTE(iQuality);
  lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
  for (int i = 0; pszFaceName && pszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* plpal) {
  return Guarded<HPALETTE>(nullptr, [&]() -> HPALETTE {
    Lock guard(DrawingLock());
    if (!plpal || plpal->palNumEntries == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    PaletteObject p;
    // Reads exactly palNumEntries entries from palPalEntry, so the caller's array must be at least
    // that long.
    p.entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return static_cast<HPALETTE>(AddObject(p));
  });
}

// The third argument is ignored, and nothing besides the handle changes on the context.
PLATFORM_API HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc || !Find<PaletteObject>(hPal)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HPALETTE old = dc->state.palette;
  dc->state.palette = hPal;
  return old;
}

PLATFORM_API UINT RealizePalette(HDC hdc) {
  Lock guard(DrawingLock());
  // Reports 0 entries mapped for any valid context.
  return FindDc(hdc) ? 0 : GDI_ERROR;
}

PLATFORM_API HPALETTE CreateHalftonePalette(HDC hdc) {
  return Guarded<HPALETTE>(nullptr, [&]() -> HPALETTE {
    Lock guard(DrawingLock());
    if (hdc && !FindDc(hdc)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // A 6 x 6 x 6 colour cube, then greys, as the half-tone palette holds.
    PaletteObject p;
    // Channels step by 51, giving 0, 51, ..., 255, for 216 entries.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
    while (p.entries.size() < 256) {
      // The remaining 40 greys run from 0 at entry 216 to 255 at entry 255. Entry 235, for
      // example, gets 19 * 255 / 39 = 124.
      BYTE v = BYTE((p.entries.size() - 216) * 255 / 39);
      p.entries.push_back(PALETTEENTRY{v, v, v, 0});
    }
    return static_cast<HPALETTE>(AddObject(p));
  });
}

PLATFORM_API BOOL UpdateColors(HDC hdc) {
  Lock guard(DrawingLock());
  return FindDc(hdc) ? TRUE : FALSE;
}

PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  return Guarded<HGDIOBJ>(HGDI_ERROR, [&]() -> HGDIOBJ {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      // A handle that is not found gives null, while an object of an unsupported type such as a
      // palette or context gives HGDI_ERROR.
      return nullptr;
    }
    // The bitmap store is tried first. A bitmap is only accepted by a memory context, and
    // selecting one clears the clip region.
    if (auto b = FindBitmapObject(static_cast<HBITMAP>(h))) {
      if (!dc->memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      HGDIOBJ old = dc->state.bitmap;
      dc->state.bitmap = static_cast<HBITMAP>(h);
      dc->state.clip.reset();
      return old;
    }
    GdiObject* o = FindObject(h);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HGDIOBJ old = nullptr;
    if (std::holds_alternative<PenObject>(*o)) {
      old = dc->state.pen;
      dc->state.pen = static_cast<HPEN>(h);
    } else if (std::holds_alternative<BrushObject>(*o)) {
      old = dc->state.brush;
      dc->state.brush = static_cast<HBRUSH>(h);
    } else if (std::holds_alternative<FontObject>(*o)) {
      old = dc->state.font;
      dc->state.font = static_cast<HFONT>(h);
    } else if (auto* r = std::get_if<RegionObject>(o)) {
      // A region becomes the clip region; the return is its kind, not a previous handle.
      dc->state.clip = r->region;
      return reinterpret_cast<HGDIOBJ>(intptr_t(r->region.Kind()));
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
      return HGDI_ERROR;
    }
    return old;
  });
}

PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
    case OBJ_PAL: return dc->state.palette;
  }
  return nullptr;
}

PLATFORM_API BOOL DeleteObject(HGDIOBJ ho) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    if (!ho) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Stock objects report success but are never removed.
    if (IsStock(ho)) return TRUE;
    if (auto b = FindBitmapObject(static_cast<HBITMAP>(ho))) {
      // The extras are dropped before the bitmap, so no entry is left behind under the old
      // address.
      ForgetExtra(b.get());
      return RemoveBitmapObject(static_cast<HBITMAP>(ho)) ? TRUE : FALSE;
    }
    GdiObject* o = FindObject(ho);
    // Contexts must go through DeleteDC, which also removes their own bitmap.
    if (!o || std::holds_alternative<DcObject>(*o)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    RemoveObject(ho);
    return TRUE;
  });
}

PLATFORM_API DWORD GetObjectType(HGDIOBJ h) {
  Lock guard(DrawingLock());
  if (FindBitmapObject(static_cast<HBITMAP>(h))) return OBJ_BITMAP;
  GdiObject* o = FindObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (std::holds_alternative<PenObject>(*o)) return OBJ_PEN;
  if (std::holds_alternative<BrushObject>(*o)) return OBJ_BRUSH;
  if (std::holds_alternative<FontObject>(*o)) return OBJ_FONT;
  if (std::holds_alternative<RegionObject>(*o)) return OBJ_REGION;
  if (std::holds_alternative<PaletteObject>(*o)) return OBJ_PAL;
  // Any object not matched above is treated as a context and split into memory and display by its
  // memory flag.
  return std::get<DcObject>(*o).memory ? OBJ_MEMDC : OBJ_DC;
}

PLATFORM_API int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  return Guarded<int>(0, [&]() -> int {
    Lock guard(DrawingLock());
    // A null pv returns the full size needed. A buffer that is too short gets a truncated copy of
    // c bytes, and a non-positive c gives 0.
    auto copy = [&](const void* data, int size) {
      if (!pv) return size;
      if (c < size) {
        if (c <= 0) return 0;
        std::memcpy(pv, data, size_t(c));
        return c;
      }
      std::memcpy(pv, data, size_t(size));
      return size;
    };
    if (auto b = FindBitmapObject(static_cast<HBITMAP>(h))) {
      DIBSECTION ds{};
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = b->bitsPerPixel;
      // The row size is rounded up to an even byte count. A 10-pixel row is (10 + 15) / 16 * 2 = 2
      // bytes at 1 bpp and (240 + 15) / 16 * 2 = 30 bytes at 24 bpp.
      ds.dsBm.bmWidthBytes = ((b->width * b->bitsPerPixel + 15) / 16) * 2;
      auto& dib = Extra(b.get()).dib;
      if (dib) {
        ds.dsBm.bmBits = dib->storage.data();
        ds.dsBm.bmWidthBytes = LONG(dib->stride);
        ds.dsBmih = dib->header;
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = dib->masks[i];
        // The full DIBSECTION is returned only when the buffer can hold it; otherwise just the
        // BITMAP part is copied, as for plain bitmaps.
        if (c >= int(sizeof(DIBSECTION))) return copy(&ds, sizeof(DIBSECTION));
      }
      return copy(&ds.dsBm, sizeof(BITMAP));
    }
    GdiObject* o = FindObject(h);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    if (auto* p = std::get_if<PenObject>(o)) {
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      return copy(&lp, sizeof(lp));
    }
    if (auto* br = std::get_if<BrushObject>(o)) {
      LOGBRUSH lb{br->style, br->color, ULONG_PTR(br->hatch)};
      return copy(&lb, sizeof(lb));
    }
    if (auto* f = std::get_if<FontObject>(o)) return copy(&f->log, sizeof(LOGFONTW));
    if (auto* pal = std::get_if<PaletteObject>(o)) {
      // For a palette, only its entry count is returned.
      WORD n = WORD(pal->entries.size());
      return copy(&n, sizeof(n));
    }
    // Regions and contexts have no object data here.
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  });
}

PLATFORM_API BOOL UnrealizeObject(HGDIOBJ h) {
  Lock guard(DrawingLock());
  return FindObject(h) ? TRUE : FALSE;
}

PLATFORM_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.dcBrushColor;
  // The high byte is dropped. The old colour is returned, which a caller can pass back to restore
  // it.
  dc->state.dcBrushColor = color & 0xFFFFFF;
  return old;
}

PLATFORM_API COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.dcPenColor;
  dc->state.dcPenColor = color & 0xFFFFFF;
  return old;
}

PLATFORM_API int SaveDC(HDC hdc) {
  return Guarded<int>(0, [&]() -> int {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    dc->saved.push_back(dc->state);
    // The result is the new depth, so the first save returns 1.
    return int(dc->saved.size());
  });
}

PLATFORM_API BOOL RestoreDC(HDC hdc, int nSavedDC) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int count = int(dc->saved.size());
  // A negative value counts back from the newest save. With three saves, -1 gives level 3 and -3
  // gives level 1, while 0 is rejected.
  int level = nSavedDC < 0 ? count + 1 + nSavedDC : nSavedDC;
  if (level < 1 || level > count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->state = dc->saved[size_t(level - 1)];
  // Restoring a level also discards it and every level saved after it.
  dc->saved.resize(size_t(level - 1));
  return TRUE;
}

PLATFORM_API int GetDeviceCaps(HDC hdc, int index) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  ScreenInfo s = Screen();
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Physical size in millimetres is pixels * 25.4 / dpi. 1024 pixels at 96 dpi gives
    // MulDiv(1024, 254, 960) = 271. A zero dpi makes MulDiv return -1.
    case HORZSIZE: return MulDiv(s.width, 254, s.dpi * 10);
    case VERTSIZE: return MulDiv(s.height, 254, s.dpi * 10);
    case HORZRES: return s.width;
    case VERTRES: return s.height;
    case BITSPIXEL: {
      auto b = SelectedBitmap(*dc);
      // A memory context reports the depth of its selected bitmap, so a fresh one reports 1 from
      // its monochrome bitmap.
      return dc->memory && b ? b->bitsPerPixel : s.bitsPerPixel;
    }
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case CLIPCAPS: return 1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return s.dpi;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case PHYSICALWIDTH:
    case PHYSICALHEIGHT:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_GRAD_RECT | SB_GRAD_TRI;
  }
  return 0;
}

PLATFORM_API int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  // The product is taken in 64 bits so it cannot overflow before the division.
  int64_t p = int64_t(nNumber) * nNumerator;
  int64_t d = nDenominator;
  bool negative = (p < 0) != (d < 0);
  int64_t ap = p < 0 ? -p : p, ad = d < 0 ? -d : d;
  // Rounds half away from zero: MulDiv(5, 1, 2) is 3 and MulDiv(-5, 1, 2) is -3.
  int64_t q = (ap + ad / 2) / ad;  // half away from zero
  if (negative) q = -q;
  // A quotient outside the 32-bit range returns -1, the same value as a zero denominator.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return int(q);
}
