// Test hooks for video clips: small RIFF AVI files written from frames of colour indices, and the
// installation media's search clip.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace platform::testing {

struct AviClipSpec {
  enum Format { Rgb8, Rle8, Rgb24 };
  LONG width = 0, height = 0;
  DWORD microSecPerFrame = 100000;
  Format format = Rle8;
  std::vector<uint32_t> palette;          // 0x00RRGGBB, at most 256
  std::vector<std::vector<BYTE>> frames;  // colour indices, width x height, top row first; empty: an empty chunk
};

// A RIFF "AVI " file of one video stream: the main header ("avih"), the stream's header and
// BITMAPINFOHEADER format ("strl"), the frames as "00db" (uncompressed, bottom-up rows; 24-bit
// frames take the palette's colours) or "00dc" (RLE8, every frame whole) chunks in "movi", and an
// "idx1" index.
std::vector<BYTE> MakeAviClip(const AviClipSpec& spec);

// The media's search clip (testing/media/data/Search.avi): 8 RLE8 frames of 64 x 40 at 10 frames
// a second, a printer on a teal background (the colour a transparent animation leaves out) with a
// sheet coming out and a blue light running along its front.
AviClipSpec SearchClipSpec();

}  // namespace platform::testing
