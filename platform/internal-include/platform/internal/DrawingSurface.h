// Link between the drawing area and the window area: regions, device contexts on a surface
// (a window's backing bitmap) and the lock that serialises drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Drawing.h"
#include "platform/internal/ResourceObjects.h"

namespace platform {

// A set of pixels: a rectangle, or a mask over its bounding box.
struct Region {
  RECT box{0, 0, 0, 0};
  bool isRect = true;
  std::vector<uint8_t> mask;  // box-sized, row by row, when !isRect

  static Region FromRect(const RECT& r);
  bool Empty() const { return box.right <= box.left || box.bottom <= box.top; }
  bool Contains(LONG x, LONG y) const;
  int Kind() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  void Offset(LONG dx, LONG dy);
  // Shrinks the box to the pixels present and turns a full mask back into a rectangle.
  void Normalise();
  static Region Combine(const Region& a, const Region& b, int mode);
  // Takes every rectangle of `rects` away in one pass over the mask (as RGN_DIFF with each would).
  void Subtract(const std::vector<RECT>& rects);
  bool operator==(const Region& other) const;
};

// The one lock of the drawing area: every drawing call and every change of a surface holds it.
std::recursive_mutex& DrawingLock();

// A device context on `surface` (a 24-bit bitmap) whose device origin is `origin` in the surface,
// of size `size`, drawing only inside `visible` (surface coordinates). `layout` LAYOUT_RTL
// mirrors x. The window area owns the context (ReleaseSurfaceDC frees it).
HDC CreateSurfaceDC(std::shared_ptr<BitmapObject> surface, POINT origin, SIZE size, const Region& visible,
                    DWORD layout);
void ReleaseSurfaceDC(HDC hdc);
// Bitmap of a new 24-bit surface filled with `color` (0x00RRGGBB).
std::shared_ptr<BitmapObject> NewSurface(LONG width, LONG height, uint32_t color);

// The screen's size and resolution from the machine profile.
struct ScreenInfo {
  LONG width = 1024;
  LONG height = 768;
  LONG dpi = 96;
  LONG bitsPerPixel = 32;
};
ScreenInfo Screen();

// Paints a window with its frame and children into its surface and copies that part of the
// surface to `out` (the window area provides it). False for a bad handle.
bool RenderWindow(HWND hwnd, BitmapObject& out);

}  // namespace platform
