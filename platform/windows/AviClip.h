// Reading video clips (RIFF AVI files) for the animation control: every chunk, count and size is
// checked against the file before a byte is used.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Types.h"
#include "platform/internal/ResourceObjects.h"

namespace platform::win {

// Bounds of what the reader accepts.
constexpr size_t kAviMaxFileSize = 64u << 20;
constexpr LONG kAviMaxSide = 4096;
constexpr size_t kAviMaxFrames = 10000;
constexpr size_t kAviMaxPixels = 16u << 20;  // all frames together

// A clip once read: its frames decoded (pixels 0x00RRGGBB, top row first) and how long each shows.
struct AviClip {
  LONG width = 0, height = 0;
  DWORD msPerFrame = 100;
  std::vector<BitmapObject> frames;
};

// Reads a RIFF "AVI " file: the main header, the first video stream ("vids") with its
// BITMAPINFOHEADER format, and that stream's frame chunks ("NNdb"/"NNdc") in the "movi" list (also
// inside "rec " lists). Frames are uncompressed (8 bits with a colour table, 16, 24 or 32 bits) or
// RLE8, each run-length frame drawn over the one before (an empty chunk repeats the frame before).
// Refused (false): a file larger than kAviMaxFileSize or whose RIFF size, any chunk or list size
// reaches past its container; no video stream or format; a format other than those; a side of 0
// or above kAviMaxSide; a colour table outside the format; no frame, or more than kAviMaxFrames,
// or fewer frame chunks than the stream's declared length; more than kAviMaxPixels pixels in all;
// an uncompressed frame shorter than its rows. The rate is the main header's time per frame, else
// the stream's scale / rate, within 1 ms .. 60 s.
bool ReadAviClip(const BYTE* data, size_t size, AviClip& out);

}  // namespace platform::win
