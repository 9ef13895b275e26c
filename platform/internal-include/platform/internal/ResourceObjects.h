// Objects made from resources (bitmaps, icons and cursors, menus) and their handles. The drawing
// and window areas build their functions for these objects (GetObject, DeleteObject, DrawIcon,
// menu functions) on this table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {

// Little-endian fields of resource data.
inline uint32_t Get16(const BYTE* p) { return p[0] | (p[1] << 8); }
inline uint32_t Get32(const BYTE* p) { return Get16(p) | (Get16(p + 2) << 16); }

// A bitmap: its size and colour depth as stored, and its pixels decoded to 0x00RRGGBB, top row
// first.
struct BitmapObject {
  LONG width = 0;
  LONG height = 0;
  WORD bitsPerPixel = 0;
  std::vector<uint32_t> pixels;
};

// An icon or cursor: the chosen image of a group resource, or one of the platform's standard
// ones (stockId set, no image).
struct IconObject {
  bool isIcon = true;
  LONG width = 0;
  LONG height = 0;
  WORD hotspotX = 0;
  WORD hotspotY = 0;
  WORD stockId = 0;
  std::vector<BYTE> image;  // the image resource: a DIB with colour and mask bits, or a PNG
  // Decoded pictures (made on first draw, or given by CreateIconIndirect): colour pixels with
  // their alpha byte when `alpha`, and the AND mask (white = transparent).
  std::shared_ptr<BitmapObject> color;
  std::shared_ptr<BitmapObject> mask;
  bool alpha = false;
};

struct MenuItemObject {
  UINT type = 0;   // MFT_* (MF_POPUP is not kept: submenu says it)
  UINT state = 0;  // MFS_*
  UINT id = 0;
  std::u16string text;
  HMENU submenu = nullptr;
  DWORD helpId = 0;
};

struct MenuObject {
  std::vector<MenuItemObject> items;
  DWORD helpId = 0;
};

// Handle table of these objects. Handles are distinct from kernel-object handles.
HBITMAP AddBitmapObject(std::shared_ptr<BitmapObject> bitmap);
std::shared_ptr<BitmapObject> FindBitmapObject(HBITMAP handle);
bool RemoveBitmapObject(HBITMAP handle);
HICON AddIconObject(std::shared_ptr<IconObject> icon);
std::shared_ptr<IconObject> FindIconObject(HICON handle);
bool RemoveIconObject(HICON handle);
HMENU AddMenuObject(std::shared_ptr<MenuObject> menu);
std::shared_ptr<MenuObject> FindMenuObject(HMENU handle);
// Removes a menu and, recursively, its submenus.
bool RemoveMenuObject(HMENU handle);

// Decodes a packed DIB (BITMAPINFOHEADER or BITMAPCOREHEADER, colour table, bits) of 1, 4, 8,
// 16, 24 or 32 bits per pixel, uncompressed or with bit fields. False when the data is not such
// a DIB or is cut short. `heightDivisor` 2 reads an icon image (colour bits of half the height).
bool DecodeDib(const BYTE* data, size_t size, BitmapObject& bitmap, int heightDivisor = 1);
// The same with the header and colour table in `data` and the pixel rows in `bits` (bitsSize
// bytes), as a BMP file or a DIB call keeps them apart. A null `bits` reads them after the
// colour table.
bool DecodeDibBits(const BYTE* data, size_t size, const BYTE* bits, size_t bitsSize, BitmapObject& bitmap,
                   int heightDivisor = 1);

}  // namespace platform
