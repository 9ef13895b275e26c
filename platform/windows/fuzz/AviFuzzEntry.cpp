// Fuzzing entry for the clip reader: reads the data and checks what it accepted.
#include "AviFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "AviClip.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "AVI reader contract broken: %s\n", what);
  abort();
}

}  // namespace

int AviFuzzOne(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  platform::win::AviClip clip;
  // An empty input is passed as nullptr with size 0 rather than as a pointer from an empty vector;
  // a clip the reader refuses is not checked any further.
  if (!platform::win::ReadAviClip(copy.empty() ? nullptr : copy.data(), copy.size(), clip)) return 0;
  using platform::win::kAviMaxSide;
  if (clip.width < 1 || clip.height < 1 || clip.width > kAviMaxSide || clip.height > kAviMaxSide) Fail("size out of bounds");
  if (clip.frames.empty() || clip.frames.size() > platform::win::kAviMaxFrames) Fail("frame count");
  if (clip.msPerFrame < 1 || clip.msPerFrame > 60000) Fail("rate");
  // The product is taken in size_t after both sides have been found within kAviMaxSide; it is also
  // the pixel count that every frame must hold.
  size_t pixels = size_t(clip.width) * size_t(clip.height);
  if (pixels * clip.frames.size() > platform::win::kAviMaxPixels) Fail("pixel budget");
  for (const auto& frame : clip.frames)
    if (frame.width != clip.width || frame.height != clip.height || frame.pixels.size() != pixels) Fail("frame size");
  return 0;
}
