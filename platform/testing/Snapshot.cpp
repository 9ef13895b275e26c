// Pictures for people: bitmaps written to PNG with libpng.
#include "platform/testing/Snapshot.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/internal/DrawingSurface.h"
#include "platform/internal/ResourceObjects.h"

namespace platform::testing {

namespace {

// Writes 8-bit RGB with no alpha, top row first. Each 32-bit pixel gives bits 16–23 as red, 8–15
// as green and 0–7 as blue. For example, 0x00FF8000 becomes the bytes FF 80 00.
bool WritePng(const BitmapObject& b, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by longjmp back here. The structures are then destroyed, the file is
  // closed, and false is returned; whatever was already written stays on disk.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(b.width), png_uint_32(b.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row buffer of width × 3 bytes, reused for every row.
  std::vector<png_byte> row(size_t(b.width) * 3);
  for (LONG y = 0; y < b.height; ++y) {
    for (LONG x = 0; x < b.width; ++x) {
      uint32_t p = b.pixels[size_t(y) * size_t(b.width) + size_t(x)];
      row[size_t(x) * 3] = png_byte(p >> 16), row[size_t(x) * 3 + 1] = png_byte(p >> 8), row[size_t(x) * 3 + 2] = png_byte(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Success also depends on fclose, since buffered bytes are flushed there.
  return std::fclose(f) == 0;
}

}  // namespace

// Holds the drawing lock for the whole call, so other code taking that lock is kept out while the
// pixels are brought up to date and written. Returns false for a handle that names no known
// bitmap.
bool SnapshotBitmap(HBITMAP bitmap, const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(DrawingLock());
  auto b = FindBitmapObject(bitmap);
  if (!b) return false;
  // A DIB section's bits may have changed since the last drawing call: read them through a
  // memory context, which brings the pixels up to date.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  GetPixel(dc, 0, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  return WritePng(*b, path);
}

// Uses QX_TEST_TMP if set and non-empty, else QX_BUILD_DIR under the same test, else /tmp.
std::string PictureFolder() {
  if (const char* t = std::getenv("QX_TEST_TMP"); t && *t) return t;
  if (const char* t = std::getenv("QX_BUILD_DIR"); t && *t) return t;
  return "/tmp";
}

}  // namespace platform::testing
