// BMP files, LoadImageW, icons and cursors drawn with their masks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BmpReader.h"
#include "GdiState.h"
#include "platform/Boundary.h"
#include "platform/internal/HostDescriptor.h"
#include "platform/internal/Paths.h"

namespace platform::gdi {

namespace {

// Reads the little-endian fields BMP data uses, so the bytes 01 02 03 04 give 0x04030201 through
// Get32.
uint32_t Get16(const BYTE* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const BYTE* p) { return Get16(p) | (Get16(p + 2) << 16); }

// Decodes run-length rows (RLE8 or RLE4) into colours through the palette. Runs and deltas
// that leave the image are cut at its edges; data that ends early leaves the rest black.
bool DecodeRle(const BYTE* palette, size_t colors, size_t entrySize, const BYTE* p, size_t n, LONG width, LONG rows,
               bool rle8, BitmapObject& out, bool over = false) {
  // Palette entries are stored blue, green, red (3 bytes each for core headers, 4 otherwise), so
  // each one is turned into a 0x00RRGGBB pixel before decoding starts.
  std::vector<uint32_t> table(colors);
  for (size_t i = 0; i < colors; ++i) {
    const BYTE* e = palette + i * entrySize;
    table[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
  }
  out.width = width;
  out.height = rows;
  out.bitsPerPixel = rle8 ? 8 : 4;
  // Drawn over the pixels already there (a video frame's skipped runs keep the previous frame).
  if (!over || out.pixels.size() != size_t(width) * size_t(rows)) out.pixels.assign(size_t(width) * size_t(rows), 0);
  // The pixel buffer is top-down, so put writes the file's row y into buffer row rows - 1 - y.
  LONG x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](uint32_t index) {
    // Pixels past the right or top edge are dropped, but x still advances so later data stays
    // aligned; an index beyond the palette gives black.
    if (x < width && y < rows) out.pixels[size_t(rows - 1 - y) * size_t(width) + size_t(x)] = index < colors ? table[index] : 0;
    ++x;
  };
  size_t at = 0;
  // Each record needs two bytes, and decoding stops when the data runs out or every row is filled.
  while (at + 2 <= n && y < rows) {
    BYTE count = p[at], value = p[at + 1];
    at += 2;
    if (count) {
      // An encoded run repeats value count times; for RLE4 it alternates the high and low nibble,
      // so count 5 with value 0x12 gives 1, 2, 1, 2, 1. The run is cut at the right edge.
      for (int i = 0; i < count && x < width; ++i) put(rle8 ? value : (i % 2 ? value & 0x0F : value >> 4));
      continue;
    }
    // A zero count is an escape: 0 ends the line, 1 ends the bitmap, 2 is a delta, and anything
    // else starts an absolute run.
    if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      // A delta with no two bytes left ends decoding; it moves right by the first byte and up (y
      // counts from the bottom) by the second.
      if (at + 2 > n) break;
      x += p[at], y += p[at + 1];
      at += 2;
    } else {
      // An absolute run of value pixels takes one byte each for RLE8 or one nibble each for RLE4,
      // padded to an even byte count: 5 RLE4 pixels use 3 bytes, padded to 4.
      size_t bytes = rle8 ? value : (size_t(value) + 1) / 2;
      size_t padded = (bytes + 1) & ~size_t(1);
      // A run longer than the remaining data stops decoding, leaving the rest of the image as it
      // is.
      if (padded > n - at) break;
      for (int i = 0; i < value; ++i) {
        BYTE b = p[at + (rle8 ? size_t(i) : size_t(i) / 2)];
        if (x < width) put(rle8 ? b : (i % 2 ? b & 0x0F : b >> 4));
      }
      at += padded;
    }
  }
  // Truncated or odd data is not treated as a failure, so callers always get an image.
  return true;
}

}  // namespace

}  // namespace platform::gdi

namespace platform {

bool DecodeRle8Over(const BYTE* palette, size_t colors, const BYTE* bits, size_t size, LONG width, LONG rows,
                    BitmapObject& bitmap) {
  // Entry size 4 means RGBQUAD palette entries, and the final true keeps the pixels already in the
  // bitmap when its size matches.
  if (!palette || !bits || width < 1 || rows < 1) return false;
  return gdi::DecodeRle(palette, colors, 4, bits, size, width, rows, true, bitmap, true);
}

}  // namespace platform

namespace platform::gdi {

bool ReadBmpFile(const BYTE* data, size_t size, BmpFile& out) {
  // The data must hold at least the 14-byte file header, the smallest (12-byte) info header and
  // the BM signature.
  if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  // The bits offset is at byte 10 of the file header, and the info header's own size follows it at
  // byte 14.
  uint64_t bitsOffset = Get32(data + 10);
  uint64_t headerSize = Get32(data + 14);
  // Only the core (12), info (40) and extended header sizes are accepted; any other value rejects
  // the file.
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    return false;
  if (14 + headerSize > size) return false;
  const BYTE* h = data + 14;
  int64_t width, height;
  uint32_t planes, bpp, compression = BI_RGB, colorsUsed = 0;
  uint64_t entrySize = 4;
  // Core headers have unsigned 16-bit width, signed 16-bit height and 3-byte palette entries; the
  // other headers use signed 32-bit fields, where a negative height means top-down rows.
  if (headerSize == 12) {
    width = Get16(h + 4);
    height = int16_t(Get16(h + 6));
    planes = Get16(h + 8);
    bpp = Get16(h + 10);
    entrySize = 3;
  } else {
    width = int32_t(Get32(h + 4));
    height = int32_t(Get32(h + 8));
    planes = Get16(h + 12);
    bpp = Get16(h + 14);
    compression = Get32(h + 16);
    colorsUsed = Get32(h + 32);
  }
  if (planes != 1) return false;
  int64_t rows = height < 0 ? -height : height;
  // Each side is at most 32768 and the pixel count at most 64 << 20, which bounds the allocation;
  // the product is taken in 64 bits, so it cannot overflow.
  if (width < 1 || width > 32768 || rows < 1 || rows > 32768 || width * rows > (int64_t(64) << 20)) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Run-length data is accepted only with its own bit depth; any other compression except bit
  // fields at 16 or 32 bpp is rejected.
  bool rle = (compression == BI_RLE8 && bpp == 8) || (compression == BI_RLE4 && bpp == 4);
  if (rle && height < 0) return false;  // run-length images are stored bottom-up only
  if (compression != BI_RGB && !rle && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;
  // Only a 40-byte header with bit fields is followed by three DWORD masks; the larger headers
  // carry the masks inside.
  uint64_t masks = (compression == BI_BITFIELDS && headerSize == 40) ? 12 : 0;
  uint64_t colors = 0;
  // Palettes have colorsUsed entries, or 2^bpp when that is zero, and never more than 2^bpp;
  // deeper images count no palette.
  if (bpp <= 8) {
    if (colorsUsed > (1u << bpp)) return false;
    colors = colorsUsed ? colorsUsed : (1u << bpp);
  } else if (colorsUsed > 256) {
    return false;
  }
  uint64_t infoEnd = 14 + headerSize + masks + colors * entrySize;
  // The palette must end before the bits, and the header with its masks must too, while the bits
  // must start inside the file.
  if (bpp <= 8 && infoEnd > bitsOffset) return false;
  if (infoEnd - colors * entrySize > bitsOffset || bitsOffset >= size) return false;
  // Run-length images are decoded here with the palette that follows the header; the offsets stay
  // zero and the compressed flag keeps LoadBitmapFile from making a DIB section.
  if (rle) {
    out = BmpFile{};
    out.compressed = true;
    return DecodeRle(data + 14 + headerSize, size_t(colors), size_t(entrySize), data + bitsOffset,
                     size_t(size - bitsOffset), LONG(width), LONG(rows), compression == BI_RLE8, out.bitmap);
  }
  // Rows are padded to 4 bytes: 10 pixels at 24 bpp are 240 bits, so (240 + 31) / 32 * 4 = 32
  // bytes.
  uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  uint64_t bitsSize = stride * uint64_t(rows);
  // Uncompressed bits must be fully present in the data.
  if (bitsSize > size - bitsOffset) return false;
  out = BmpFile{};
  out.infoOffset = 14;
  // infoSize covers the info header, any masks and the palette, as DecodeDibBits and a later DIB
  // section need them.
  out.infoSize = size_t(infoEnd - 14);
  out.bitsOffset = size_t(bitsOffset);
  out.bitsSize = size_t(bitsSize);
  return DecodeDibBits(data + 14, out.infoSize, data + bitsOffset, out.bitsSize, out.bitmap);
}

namespace {

// Decodes an icon image resource (DIB with its AND mask below the colour rows) once.
bool DecodeIcon(IconObject& icon) {
  // An icon with colour pixels is already decoded, so decoding happens once per icon object.
  if (icon.color) return true;
  // Only images whose header is the 40-byte info header are decoded.
  if (icon.image.size() < 40 || Get32(icon.image.data()) != 40) return false;
  const BYTE* d = icon.image.data();
  size_t size = icon.image.size();
  auto color = std::make_shared<BitmapObject>();
  if (!DecodeDib(d, size, *color, 2)) return false;
  uint32_t bpp = Get16(d + 14), used = Get32(d + 32);
  // The palette count follows the same rule as ReadBmpFile.
  size_t colors = bpp <= 8 ? (used ? used : (size_t(1) << bpp)) : 0;
  size_t w = size_t(color->width), h = size_t(color->height);
  // Both strides are padded to 4 bytes, and the mask has 1 bit per pixel: a 32-pixel wide icon has
  // a 4-byte mask stride and, at 32 bpp, a 128-byte colour stride.
  size_t colorStride = ((w * bpp + 31) / 32) * 4, maskStride = ((w + 31) / 32) * 4;
  // The AND mask starts after the header, palette and colour rows: 40 + 0 + 128 * 32 = 4136 for a
  // 32 x 32 icon at 32 bpp.
  size_t at = 40 + colors * 4 + colorStride * h;
  auto mask = std::make_shared<BitmapObject>();
  mask->width = color->width, mask->height = color->height, mask->bitsPerPixel = 1;
  mask->pixels.assign(w * h, 0);
  // The mask is read only when all its rows are present (the division avoids overflowing
  // maskStride * h); otherwise it stays zero, so every pixel is drawn. Mask rows are bottom-up,
  // and a set bit becomes white, which DrawIconEx treats as transparent.
  if (at <= size && (size - at) / maskStride >= h) {
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x)
        mask->pixels[y * w + x] = ((d[at + (h - 1 - y) * maskStride + x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFF : 0;
  }
  if (bpp == 32) {
    // Alpha from the colour rows themselves.
    bool any = false;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        // The alpha byte is byte 3 of each bottom-up BGRA pixel, moved into the pixel's top byte,
        // and any non-zero alpha makes DrawIconEx blend.
        uint32_t a = d[40 + (h - 1 - y) * colorStride + 4 * x + 3];
        color->pixels[y * w + x] |= a << 24;
        any |= a != 0;
      }
    icon.alpha = any;
  }
  icon.color = color;
  icon.mask = mask;
  return true;
}

// A picture for the platform's standard icons, drawn on first use.
void StandardPicture(IconObject& icon) {
  // The picture is drawn once per icon object.
  if (icon.color) return;
  const LONG n = 32;
  auto color = std::make_shared<BitmapObject>();
  auto mask = std::make_shared<BitmapObject>();
  color->width = mask->width = n, color->height = mask->height = n;
  color->bitsPerPixel = 32, mask->bitsPerPixel = 1;
  // The colour starts black and the mask all white (transparent); each pixel inside the shape is
  // cleared in the mask and filled.
  color->pixels.assign(size_t(n * n), 0);
  mask->pixels.assign(size_t(n * n), 0xFFFFFF);
  uint32_t fill = 0xFFFFFF, mark = 0;
  bool circle = true, triangle = false;
  switch (icon.stockId) {
    case 32513: fill = 0xD00000, mark = 0xFFFFFF; break;  // hand / error
    case 32514: fill = 0x2050C0, mark = 0xFFFFFF; break;  // question
    case 32515: fill = 0xF0D000, mark = 0, circle = false, triangle = true; break;  // exclamation / warning
    case 32516: fill = 0x2050C0, mark = 0xFFFFFF; break;  // asterisk / information
    default: circle = false; break;                        // application and the rest: a window
  }
  for (LONG y = 0; y < n; ++y)
    for (LONG x = 0; x < n; ++x) {
      bool in;
      // The circle is centred at 15.5 with radius 15, the triangle widens by one pixel every two
      // rows from its apex at row 2, and the window covers columns 2 to 29 and rows 4 to 27.
      if (circle) in = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) <= 15.0 * 15.0;
      else if (triangle) in = y >= 2 && y <= 29 && std::abs(x - 15.5) <= (y - 2) / 2.0 + 1;
      else in = x >= 2 && x < 30 && y >= 4 && y < 28;
      if (!in) continue;
      size_t i = size_t(y * n + x);
      mask->pixels[i] = 0;
      color->pixels[i] = fill;
      // The window's title rows and its left, right and bottom edges get a dark frame colour.
      if (!circle && !triangle && (y < 9 || x == 2 || x == 29 || y == 27)) color->pixels[i] = 0x0A246A;
    }
  // The mark in the middle: a bar and a dot (exclamation, information) or a cross (error).
  for (LONG y = 8; y < 25; ++y)
    for (LONG x = 14; x < 18; ++x) {
      // The mark lies in columns 14 to 17, rows 8 to 24.
      size_t i = size_t(y * n + x);
      if (icon.stockId == 32513) continue;
      // Information: a dot in rows 8 to 10 and a bar in rows 14 to 24.
      if (icon.stockId == 32516 && (y < 14 ? y >= 8 && y < 11 : true)) color->pixels[i] = mark;
      // Exclamation and question: a bar in rows 8 to 18 and a dot in rows 22 to 24.
      if ((icon.stockId == 32515 || icon.stockId == 32514) && (y < 19 || y >= 22)) color->pixels[i] = mark;
    }
  // Error: two diagonals three pixels thick from (9, 9) to (22, 22) and from (9, 22) to (22, 9),
  // which cross as an X.
  if (icon.stockId == 32513)
    for (LONG i = 9; i < 23; ++i)
      for (LONG t = -1; t <= 1; ++t) {
        color->pixels[size_t(i * n + i + t)] = mark;
        color->pixels[size_t(i * n + (31 - i) + t)] = mark;
      }
  icon.color = color;
  icon.mask = mask;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

HANDLE LoadBitmapFile(LPCWSTR name, UINT fuLoad) {
  // The open call's own error becomes the last error, or ERROR_FILE_NOT_FOUND when it gives none.
  DWORD error = 0;
  // Opened where the name resolves, without following links, and read through that descriptor.
  HostDescriptor fd(OpenPlatformFile(name, O_RDONLY, nullptr, &error));
  if (!fd.Valid()) {
    SetLastError(error ? error : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  struct stat st {};
  // Anything but a regular file, such as a directory or a device, is refused.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Files over 512 MiB are refused before any buffer is allocated.
  if (st.st_size > (off_t(512) << 20)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<BYTE> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // Reading retries on EINTR; an early end of file ends the loop, and the trimmed buffer lets
  // ReadBmpFile reject data that is too short.
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  BmpFile file;
  if (!ReadBmpFile(bytes.data(), bytes.size(), file)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Run-length files, and any DIB section that cannot be made, fall through to a plain bitmap.
  if ((fuLoad & LR_CREATEDIBSECTION) && !file.compressed) {
    // A DIB section with the file's own format; its rows are the file's rows.
    const BYTE* info = bytes.data() + file.infoOffset;
    // Files with a 12-byte core header are not made into DIB sections; the header size is
    // little-endian, so its first two bytes are 12 and 0.
    if (!(info[0] == 12 && info[1] == 0)) {
      std::vector<BYTE> bmi(file.infoSize + 16, 0);
      std::memcpy(bmi.data(), info, file.infoSize);
      void* bits = nullptr;
      HBITMAP hb = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(bmi.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
      if (hb && bits) {
        // The file's bits are copied as they are, since the section has the file's format;
        // DibToPixels then fills the bitmap's pixels from them.
        std::memcpy(bits, bytes.data() + file.bitsOffset, file.bitsSize);
        auto b = FindBitmapObject(hb);
        DibToPixels(*b);
        return hb;
      }
    }
  }
  // The bitmap ReadBmpFile decoded is moved into a new bitmap object.
  return AddBitmapObject(std::make_shared<BitmapObject>(std::move(file.bitmap)));
}

}  // namespace

// The size arguments are ignored; only bitmaps named by a string can be loaded from a file.
PLATFORM_API HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int, int, UINT fuLoad) {
  return Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    Lock guard(DrawingLock());
    if (!name) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (fuLoad & LR_LOADFROMFILE) {
      if (type != IMAGE_BITMAP || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      return LoadBitmapFile(name, fuLoad);
    }
    // Without LR_LOADFROMFILE each type goes to its resource loader.
    switch (type) {
      case IMAGE_BITMAP: return LoadBitmapW(hInst, name);
      case IMAGE_ICON: return LoadIconW(hInst, name);
      case IMAGE_CURSOR: return LoadCursorW(hInst, name);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  });
}

PLATFORM_API BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH hbrFlicker, UINT flags) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    auto icon = FindIconObject(hIcon);
    if (!dc || !icon) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Icons are decoded on first draw; one that cannot be decoded fails without setting a last
    // error.
    if (icon->stockId) StandardPicture(*icon);
    else if (!DecodeIcon(*icon)) return FALSE;
    const BitmapObject& color = *icon->color;
    const BitmapObject& mask = *icon->mask;
    // A zero size becomes 32 with DI_DEFAULTSIZE, or else the image's own size.
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : color.width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : color.height;
    // Only when neither DI_IMAGE nor DI_MASK is given are both added.
    if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
    Canvas c(*dc);
    if (!c.Valid()) return FALSE;
    // The target rectangle is mapped to the surface, and any flicker brush fills it first.
    RECT r = RectToSurface(*dc, RECT{x, y, x + cx, y + cy});
    if (hbrFlicker)
      if (auto* b = Find<BrushObject>(hbrFlicker)) FillRectSurface(c, r, *b, R2_COPYPEN);
    LONG w = r.right - r.left, h = r.bottom - r.top;
    for (LONG py = 0; py < h; ++py)
      for (LONG px = 0; px < w; ++px) {
        // Nearest-pixel scaling: drawing a 32-pixel icon 64 wide maps px 0 to 63 to sx = px * 32 /
        // 64, so each source pixel covers two target pixels.
        LONG sx = px * color.width / w, sy = py * color.height / h;
        LONG dx = r.left + px, dy = r.top + py;
        if (!c.Visible(dx, dy)) continue;
        uint32_t& d = c.Row(dy)[dx];
        uint32_t s = color.pixels[size_t(sy) * size_t(color.width) + size_t(sx)];
        bool transparent = mask.pixels[size_t(sy) * size_t(mask.width) + size_t(sx)] & 0xFFFFFF;
        // Icons with alpha are blended per channel with rounding when the image is drawn, and the
        // mask is not used: a = 128 over black gives (255 * 128 + 127) / 255 = 128.
        if (icon->alpha && (flags & DI_IMAGE)) {
          uint32_t a = s >> 24, out = 0;
          for (int shift = 0; shift <= 16; shift += 8) {
            uint32_t sc = (s >> shift) & 0xFF, dcv = (d >> shift) & 0xFF;
            out |= ((sc * a + dcv * (255 - a) + 127) / 255) << shift;
          }
          d = c.Fix(out);
          continue;
        }
        // The mask keeps the target where it is white and clears it where it is black, then the
        // image is XORed in; the image alone is copied over.
        uint32_t v = d & 0xFFFFFF;
        if (flags & DI_MASK) v &= transparent ? 0xFFFFFF : 0;
        if (flags & DI_IMAGE) v = (flags & DI_MASK) ? (v ^ (s & 0xFFFFFF)) : (s & 0xFFFFFF);
        // Fix turns the result into black or white on monochrome surfaces.
        d = c.Fix(v);
      }
    return TRUE;
  });
}

PLATFORM_API BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

// No drawing lock is taken here.
PLATFORM_API BOOL DestroyIcon(HICON hIcon) {
  auto icon = FindIconObject(hIcon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Shared icons (from resources and the standard ones) stay; made ones go.
  if (icon->image.empty() && !icon->stockId) RemoveIconObject(hIcon);
  return TRUE;
}

PLATFORM_API BOOL DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

PLATFORM_API HICON CopyIcon(HICON hIcon) {
  return Guarded<HICON>(nullptr, [&]() -> HICON {
    auto icon = FindIconObject(hIcon);
    if (!icon) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    Lock guard(DrawingLock());
    if (icon->stockId) StandardPicture(*icon);
    else DecodeIcon(*icon);
    auto copy = std::make_shared<IconObject>(*icon);
    copy->image.clear();
    copy->stockId = 0;
    return AddIconObject(copy);
  });
}

PLATFORM_API HICON CreateIconIndirect(PICONINFO info) {
  return Guarded<HICON>(nullptr, [&]() -> HICON {
    Lock guard(DrawingLock());
    if (!info) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto mask = FindBitmapObject(info->hbmMask);
    auto color = info->hbmColor ? FindBitmapObject(info->hbmColor) : nullptr;
    if (!mask) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // The pixels are refreshed from any DIB bits, then copied, so later changes to the caller's
    // bitmaps do not reach the icon.
    DibToPixels(*mask);
    if (color) DibToPixels(*color);
    auto icon = std::make_shared<IconObject>();
    icon->isIcon = info->fIcon != 0;
    icon->hotspotX = WORD(info->xHotspot), icon->hotspotY = WORD(info->yHotspot);
    icon->mask = std::make_shared<BitmapObject>(*mask);
    if (color) {
      icon->color = std::make_shared<BitmapObject>(*color);
      // The icon blends when any colour pixel has a non-zero top byte.
      for (uint32_t p : color->pixels) icon->alpha |= (p >> 24) != 0;
    } else {
      // Monochrome: the mask's top half is the AND mask, the bottom half the XOR image.
      LONG h = mask->height / 2;
      icon->mask->height = h;
      icon->mask->pixels.resize(size_t(mask->width) * size_t(h));
      icon->color = std::make_shared<BitmapObject>(*mask);
      icon->color->height = h;
      icon->color->pixels.assign(mask->pixels.begin() + long(size_t(mask->width) * size_t(h)), mask->pixels.end());
    }
    // The icon's size is taken from its colour bitmap.
    icon->width = icon->color->width, icon->height = icon->color->height;
    return AddIconObject(icon);
  });
}

PLATFORM_API BOOL GetIconInfo(HICON hIcon, PICONINFO info) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    auto icon = FindIconObject(hIcon);
    if (!icon || !info) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (icon->stockId) StandardPicture(*icon);
    else if (!DecodeIcon(*icon)) return FALSE;
    info->fIcon = icon->isIcon;
    // Icons report their centre as the hotspot, and cursors report their stored hotspot.
    info->xHotspot = icon->isIcon ? DWORD(icon->color->width / 2) : icon->hotspotX;
    info->yHotspot = icon->isIcon ? DWORD(icon->color->height / 2) : icon->hotspotY;
    // Each call makes new bitmap objects holding copies, whose handles go to the caller.
    info->hbmMask = AddBitmapObject(std::make_shared<BitmapObject>(*icon->mask));
    info->hbmColor = AddBitmapObject(std::make_shared<BitmapObject>(*icon->color));
    return TRUE;
  });
}
