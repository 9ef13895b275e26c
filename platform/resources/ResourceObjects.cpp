// The handle table of bitmaps, icons and menus, and the decoding of device-independent bitmaps.
#include "platform/internal/ResourceObjects.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct ObjectTable {
  // A single mutex guards all three maps and the shared counter.
  std::mutex lock;
  // Handles step by 4 from this value, and bitmaps, icons and menus all draw from the same
  // counter. So a handle value is unique across the three kinds and is never reused.
  uintptr_t next = 0x40000000;  // apart from kernel-object handles
  std::map<uintptr_t, std::shared_ptr<BitmapObject>> bitmaps;
  std::map<uintptr_t, std::shared_ptr<IconObject>> icons;
  std::map<uintptr_t, std::shared_ptr<MenuObject>> menus;
};

ObjectTable& Table() {
  // A function-local static is initialised once and safely, even when several threads reach it at
  // the same time.
  static ObjectTable* table = new ObjectTable;  // never destroyed: handles may be used at exit
  return *table;
}

template <class T>
uintptr_t Add(std::map<uintptr_t, std::shared_ptr<T>>& map, std::shared_ptr<T> object) {
  ObjectTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  map.emplace(value, std::move(object));
  return value;
}

template <class T>
std::shared_ptr<T> FindIn(std::map<uintptr_t, std::shared_ptr<T>>& map, const void* handle) {
  std::lock_guard<std::mutex> guard(Table().lock);
  auto it = map.find(reinterpret_cast<uintptr_t>(handle));
  // Returning a shared_ptr copy keeps the object alive for the caller even if it is removed right
  // afterwards.
  return it == map.end() ? nullptr : it->second;
}


// Value of the bits selected by `mask`, scaled to 8 bits.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // A zero mask selects nothing and yields 0.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  int bits = 0;
  while (bits < 32 && (mask & (1u << bits))) ++bits;  // a mask of all ones has 32 bits
  uint32_t v = (pixel >> shift) & mask;
  // Masks of 8 bits or more keep their top 8 bits. Narrower masks are scaled with rounding. For
  // example, a 5-bit mask gives (31·255+15)/31 = 255 for value 31 and (16·255+15)/31 = 132 for
  // value 16.
  if (bits >= 8) return v >> (bits - 8);
  return (v * 255 + (mask / 2)) / mask;
}

}  // namespace

HBITMAP AddBitmapObject(std::shared_ptr<BitmapObject> bitmap) {
  return reinterpret_cast<HBITMAP>(Add(Table().bitmaps, std::move(bitmap)));
}
std::shared_ptr<BitmapObject> FindBitmapObject(HBITMAP handle) { return FindIn(Table().bitmaps, handle); }
bool RemoveBitmapObject(HBITMAP handle) {
  std::lock_guard<std::mutex> guard(Table().lock);
  // Erasing removes only the table's reference. Holders of shared_ptr copies keep the bitmap
  // alive.
  return Table().bitmaps.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

HICON AddIconObject(std::shared_ptr<IconObject> icon) {
  return reinterpret_cast<HICON>(Add(Table().icons, std::move(icon)));
}
std::shared_ptr<IconObject> FindIconObject(HICON handle) { return FindIn(Table().icons, handle); }
bool RemoveIconObject(HICON handle) {
  std::lock_guard<std::mutex> guard(Table().lock);
  return Table().icons.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

HMENU AddMenuObject(std::shared_ptr<MenuObject> menu) {
  return reinterpret_cast<HMENU>(Add(Table().menus, std::move(menu)));
}
std::shared_ptr<MenuObject> FindMenuObject(HMENU handle) { return FindIn(Table().menus, handle); }
bool RemoveMenuObject(HMENU handle) {
  std::shared_ptr<MenuObject> menu;
  {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto it = Table().menus.find(reinterpret_cast<uintptr_t>(handle));
    if (it == Table().menus.end()) return false;
    menu = it->second;
    Table().menus.erase(it);
  }
  for (const MenuItemObject& item : menu->items) {
    // A submenu that is already gone returns false and is ignored. Since each menu is erased
    // before the recursion, a cycle of submenus also ends.
    if (item.submenu) RemoveMenuObject(item.submenu);
  }
  return true;
}

bool DecodeDib(const BYTE* data, size_t size, BitmapObject& bitmap, int heightDivisor) {
  // This form is for header, palette and pixels packed in one buffer.
  return DecodeDibBits(data, size, nullptr, 0, bitmap, heightDivisor);
}

bool DecodeDibBits(const BYTE* data, size_t size, const BYTE* bits, size_t bitsSize, BitmapObject& bitmap,
                   int heightDivisor) {
  // 12 bytes is the smallest header accepted, the 12-byte form below.
  if (!data || size < 12) return false;
  uint32_t headerSize = Get32(data);
  int64_t width, height;
  uint32_t bpp, compression = 0, colorsUsed = 0;
  size_t paletteEntrySize = 4;
  // The 12-byte header has 16-bit dimensions, 3-byte palette entries and no compression field.
  if (headerSize == 12) {
    width = Get16(data + 4);
    height = static_cast<int16_t>(Get16(data + 6));
    bpp = Get16(data + 10);
    paletteEntrySize = 3;
  } else if (headerSize >= 40 && headerSize <= size) {
    width = static_cast<int32_t>(Get32(data + 4));
    height = static_cast<int32_t>(Get32(data + 8));
    bpp = Get16(data + 14);
    compression = Get32(data + 16);
    colorsUsed = Get32(data + 32);
  } else {
    return false;
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  // `heightDivisor` must be positive. For example, a stored height of 64 with divisor 2 decodes 32
  // rows, taken from the first 32 rows stored.
  height /= heightDivisor;
  // Each side is capped at 32768 and the total at 64 Mi pixels, which bounds the allocation.
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || width * height > (64 << 20)) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Only uncompressed data, or bitfields at 16 or 32 bpp, are accepted.
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32))) return false;

  size_t at = headerSize;
  uint32_t masks[3] = {0, 0, 0};
  // Default masks are 5-5-5 for 16 bpp and 8-8-8 for 32 bpp, used when no masks are given.
  if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  if (compression == 3) {
    // Headers of 52 bytes or more carry the masks at offset 40. Otherwise the three masks follow
    // the header and are skipped over.
    if (headerSize >= 52) {
      for (int i = 0; i < 3; ++i) masks[i] = Get32(data + 40 + 4 * i);
    } else {
      if (size < at + 12) return false;
      for (int i = 0; i < 3; ++i) masks[i] = Get32(data + at + 4 * i);
      at += 12;
    }
  }
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // An unspecified colour count means 2^bpp entries. More than 256 entries, or a palette that
    // runs past `size`, is rejected.
    size_t count = colorsUsed ? colorsUsed : (size_t(1) << bpp);
    if (count > 256 || size < at + count * paletteEntrySize) return false;
    for (size_t i = 0; i < count; ++i) {
      const BYTE* e = data + at + i * paletteEntrySize;
      // Palette entries are stored blue, green, red, and are packed into 0xRRGGBB.
      palette.push_back((uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]);
    }
    at += count * paletteEntrySize;
  } else if (colorsUsed && !bits) {
    // A colour table on a 16/24/32-bit bitmap only suggests colours; the pixels follow it.
    if ((size - std::min(size, at)) / 4 < colorsUsed) return false;
    at += size_t(colorsUsed) * 4;
  }
  // Rows are padded to 4 bytes. For example, width 10 at 24 bpp gives (240+31)/32·4 = 32 bytes,
  // which is 30 bytes of pixels plus 2 of padding.
  size_t stride = ((size_t(width) * bpp + 31) / 32) * 4;
  if (bits) {
    // The pixels lie apart from the header (a file's pixel offset, or a caller's bits).
    data = bits;
    size = bitsSize;
    at = 0;
  }
  // Dividing instead of multiplying stride by height avoids overflow when checking that all rows
  // fit.
  if (size < at || (size - at) / stride < size_t(height)) return false;

  bitmap.width = static_cast<LONG>(width);
  bitmap.height = static_cast<LONG>(height);
  bitmap.bitsPerPixel = static_cast<WORD>(bpp);
  // The output is width·height values of 0xRRGGBB, top row first. Any alpha channel is dropped.
  bitmap.pixels.assign(size_t(width) * size_t(height), 0);
  for (int64_t row = 0; row < height; ++row) {
    // Bottom-up sources are flipped so that output row 0 is always the top row.
    const BYTE* line = data + at + size_t(topDown ? row : height - 1 - row) * stride;
    uint32_t* out = bitmap.pixels.data() + size_t(row) * size_t(width);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t value = 0;
      switch (bpp) {
        // At 1 and 4 bpp, the leftmost pixel sits in the most significant bits of the byte.
        case 1: value = (line[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: value = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
        case 8: value = line[x]; break;
        case 16: {
          uint32_t p = Get16(line + 2 * x);
          value = (Channel(p, masks[0]) << 16) | (Channel(p, masks[1]) << 8) | Channel(p, masks[2]);
          break;
        }
        case 24: value = (uint32_t(line[3 * x + 2]) << 16) | (uint32_t(line[3 * x + 1]) << 8) | line[3 * x]; break;
        case 32: {
          uint32_t p = Get32(line + 4 * x);
          value = (Channel(p, masks[0]) << 16) | (Channel(p, masks[1]) << 8) | Channel(p, masks[2]);
          break;
        }
      }
      // An index beyond the palette becomes black.
      if (bpp <= 8) value = value < palette.size() ? palette[value] : 0;
      out[x] = value;
    }
  }
  return true;
}

}  // namespace platform
