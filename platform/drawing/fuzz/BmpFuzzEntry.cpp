// Fuzzing entry for the BMP and DIB readers: reads the data every way and checks the results.
#include "BmpFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BmpReader.h"

namespace {

// Writes the broken rule to stderr and aborts, so both libFuzzer and the corpus test see a broken
// contract as a crash rather than as a return value.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "BMP reader contract broken: %s\n", what);
  abort();
}

// An accepted bitmap must be 1 to 32768 pixels on each side and hold exactly one pixel entry per
// pixel; for example, a 3 x 2 image must carry 6 entries. The size_t products keep 32768 x 32768
// from overflowing int.
void Check(const platform::BitmapObject& b) {
  if (b.width < 1 || b.height < 1 || b.width > 32768 || b.height > 32768) Fail("size out of bounds");
  if (b.pixels.size() != size_t(b.width) * size_t(b.height)) Fail("pixel count");
}

}  // namespace

int BmpFuzzOne(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  // An empty input reaches the readers as a null pointer with size 0, not as the data pointer of
  // an empty vector.
  const BYTE* p = copy.empty() ? nullptr : copy.data();
  platform::gdi::BmpFile file;
  if (platform::gdi::ReadBmpFile(p, copy.size(), file)) {
    Check(file.bitmap);
    if (file.bitsOffset + file.bitsSize > size || file.infoOffset + file.infoSize > file.bitsOffset + file.bitsSize + size)
      Fail("layout outside the file");
  }
  // Each pass decodes the same bytes on its own; a refused decode is not an error, and only an
  // accepted one is checked.
  for (int divisor = 1; divisor <= 2; ++divisor) {
    platform::BitmapObject dib;
    if (platform::DecodeDib(p, copy.size(), dib, divisor)) Check(dib);
  }
  return 0;
}
