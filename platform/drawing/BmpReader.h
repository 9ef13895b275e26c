// Reading BMP files from outside: every header field is checked before a byte is used.
#pragma once

#include <cstddef>

#include "platform/Types.h"
#include "platform/internal/ResourceObjects.h"

namespace platform::gdi {

// What a BMP file holds, once checked: the decoded pixels, and where the header, colour table
// and pixel rows lie in the file (so that a DIB section can take the rows as they are).
struct BmpFile {
  BitmapObject bitmap;
  size_t infoOffset = 14;
  size_t infoSize = 0;   // header, masks and colour table
  size_t bitsOffset = 0;
  size_t bitsSize = 0;   // stride * height
  bool compressed = false;  // run-length rows, decoded (the bits are not the file's)
};

// Checks and decodes a BMP file: "BM" signature; an info header of a known size (12, 40, 52,
// 56, 108 or 124 bytes) inside the file; one plane; width 1..32768 and height 1..32768 either
// way up, at most 64 Mi pixels; 1, 4, 8, 16, 24 or 32 bits per pixel; uncompressed, bit fields
// at 16 and 32 bits, or run-length at 4 and 8 bits (bottom-up); a colour table of at most 2^bits entries ending before the pixel offset; the
// pixel offset and every row inside the file (64-bit arithmetic). False for anything else.
bool ReadBmpFile(const BYTE* data, size_t size, BmpFile& out);

}  // namespace platform::gdi
