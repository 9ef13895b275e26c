// Pixel format codes, layouts and the geometry of a line.
#include "ImageFormat.h"

#include <utility>

namespace {

// Rounds up to a multiple of 4. For example, 15 bytes becomes 16.
int32_t AlignTo4(int64_t bytes) { return static_cast<int32_t>((bytes + 3) / 4 * 4); }

// The row of the layout table for a code (layouts 2, 3, 4, 5-7, 8/10, 9); none for 10 and 13.
const uint32_t* LayoutRow(uint32_t code) {
  static const uint32_t colour[] = {9, 3, 1, 0, 9, 0};
  static const uint32_t gray[] = {19, 13, 13, 12, 19, 12};
  static const uint32_t fourBit[] = {14, 15, 15, 14, 14, 12};
  static const uint32_t indexed[] = {22, 23, 23, 22, 22, 0};
  static const uint32_t indexedAligned[] = {23, 23, 23, 22, 22, 0};
  static const uint32_t bilevel[] = {24, 25, 25, 24, 24, 12};
  static const uint32_t bilevel2[] = {26, 26, 27, 26, 26, 12};
  // Codes 10 and 13 and codes above 27 fall through to no row.
  if (code <= 9 || code == 11) return colour;
  if (code == 12 || (code >= 16 && code <= 21)) return gray;
  if (code == 14 || code == 15) return fourBit;
  if (code == 22) return indexed;
  if (code == 23) return indexedAligned;
  if (code == 24 || code == 25) return bilevel;
  if (code == 26 || code == 27) return bilevel2;
  return nullptr;
}

}  // namespace

void ImageFormat::SetFormat(uint32_t code) {
  formatCode = code;
  Recompute();
}

void ImageFormat::SetLayout(uint32_t newLayout) {
  layout = newLayout;
  Recompute();
}

void ImageFormat::SetWidth(int32_t pixels) {
  width = pixels;
  Recompute();
}

void ImageFormat::SetLines(int32_t count) {
  lines = count;
  Recompute();
}

// Layouts 0, 1 and those above 10 keep the code as it is.
void ImageFormat::Normalize() {
  if (layout < 2 || layout > 10) return;
  const uint32_t* row = LayoutRow(formatCode);
  if (!row) return;
  // Maps the layout to a column of the row. Layouts 5 to 7 share column 3, and layouts 8 and 10
  // share column 4. For example, code 12 with layout 3 reads gray[1] = 13.
  static const int column[] = {0, 0, 0, 1, 2, 3, 3, 3, 4, 5, 4};
  formatCode = row[column[layout]];
}

void ImageFormat::Recompute() {
  // Normalising first makes the geometry follow the code chosen for the layout.
  Normalize();
  const int64_t w = width;
  auto set = [&](int32_t ch, int32_t bps, int32_t bpp, int32_t bytesPixel, int32_t bytesSample, int64_t line) {
    channels = ch;
    bitsPerSample = bps;
    bitsPerPixel = bpp;
    bytesPerPixel = bytesPixel;
    bytesPerSample = bytesSample;
    bytesPerLine = static_cast<int32_t>(line);
  };
  // One bit per pixel, rounded up to whole bytes. For example, width 10 gives 2 bytes.
  const int64_t bilevelBytes = w / 8 + (w % 8 != 0 ? 1 : 0);
  switch (formatCode) {
    case 0: case 2: case 5: case 6: set(3, 8, 24, 3, 1, 3 * w); break;
    // Padded lines. For example, width 5 gives 15 pixel bytes, stored as 16.
    case 1: set(3, 8, 24, 3, 1, AlignTo4(3 * w)); break;
    case 3: set(3, 8, 24, 4, 1, 4 * w); break;
    case 4: set(3, 10, 30, 6, 2, 6 * w); break;
    case 7: case 8: set(3, 12, 36, 6, 2, 6 * w); break;
    case 9: case 11: set(3, 16, 48, 6, 2, 6 * w); break;
    case 12: case 21: case 22: set(1, 8, 8, 1, 1, w); break;
    case 13: case 23: set(1, 8, 8, 1, 1, AlignTo4(w)); break;
    // Two pixels per byte, so width 9 gives 5 bytes. Code 15 pads to 32-bit words instead: (36 +
    // 31) / 32 * 4 = 8 bytes.
    case 14: set(1, 4, 4, 1, 1, (w + 1) / 2); break;
    case 15: set(1, 4, 4, 1, 1, (4 * w + 31) / 32 * 4); break;
    case 16: set(1, 10, 10, 2, 2, 2 * w); break;
    case 17: case 18: set(1, 12, 12, 2, 2, 2 * w); break;
    case 19: case 20: set(1, 16, 16, 2, 2, 2 * w); break;
    case 24: case 26: set(1, 1, 1, 1, 1, bilevelBytes); break;
    case 25: case 27: set(1, 1, 1, 1, 1, AlignTo4(bilevelBytes)); break;
    default: break;  // 10 and codes above 27 keep their geometry
  }
}

void ImageFormat::Rotate(int32_t degrees) {
  // The turn is truncated to whole quarters and brought into 0..3. For example, orientation 0 with
  // target -90 gives q = 3, and width and lines swap.
  int32_t q = (degrees - orientation) / 90;
  while (q < 0) q += 4;
  while (q > 3) q -= 4;
  orientation += 90 * q;
  // Only an odd number of quarter turns exchanges width and lines, so a half turn keeps them.
  if (q == 1 || q == 3) std::swap(width, lines);
  Recompute();
}

int16_t ImageFormat::PaddingBytes() const {
  int32_t used = 0;
  // For example, code 1 at width 5 gives 16 - 15 = 1 padding byte. Codes outside these groups
  // answer 0.
  if (formatCode <= 9 || formatCode == 11 || (formatCode >= 16 && formatCode <= 20)) used = bytesPerPixel * width;
  else if (formatCode == 12 || formatCode == 13 || (formatCode >= 21 && formatCode <= 23)) used = width;
  else if (formatCode == 14 || formatCode == 15) used = width / 2;
  else if (formatCode >= 24 && formatCode <= 27) used = width / 8 + (width % 8 != 0 ? 1 : 0);
  else return 0;
  return static_cast<int16_t>(bytesPerLine - used);
}
