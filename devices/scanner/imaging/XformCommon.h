// Helpers shared by the pipeline core and the transforms: size limits and row sizes.
#pragma once

#include "ImagePipeline.h"

// Largest row or buffer a transform states or the core allocates. Counts travel as 32-bit words
// through the transform interface, and the core adds a small margin to every buffer.
#define IP_MAX_BUFFER_BYTES 0x7FFF0000u

// Largest page the row reversal holds (2 GiB).
#define IP_MAX_PAGE_BYTES 0x80000000ull

// 1.0 in 16.16 fixed point.
#define IP_FIXED_ONE 0x10000u

// Bytes of one row: (pixels × bits per pixel + 7) / 8, computed in 64 bits. Returns false when
// pixels or bits are not above 0 or the row exceeds IP_MAX_BUFFER_BYTES.
inline bool ipRowBytes(int32_t iPixels, int32_t iBitsPerPixel, DWORD* pdwBytes) {
  if (iPixels <= 0 || iBitsPerPixel <= 0) return false;
  const uint64_t qwBytes = ((uint64_t)iPixels * (uint64_t)iBitsPerPixel + 7) / 8;
  if (qwBytes == 0 || qwBytes > IP_MAX_BUFFER_BYTES) return false;
  *pdwBytes = (DWORD)qwBytes;
  return true;
}
