// Page data of the simulated scanner: the test chart, sampling and JPEG encoding (libjpeg-turbo).
#include "SimScannerData.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <jpeglib.h>

namespace qxsim {

namespace {

// 5 x 7 glyphs of the chart's text, one byte per row, bit 4 leftmost.
struct Glyph {
  char c;
  uint8_t rows[7];
};
// Text() scans this table once per character; a character that is not listed, such as the space,
// draws nothing but still moves the pen on by one cell.
const Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},   {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},     {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'A', {14, 17, 17, 31, 17, 17, 17}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'N', {17, 25, 21, 19, 17, 17, 17}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},     {'X', {17, 17, 10, 4, 10, 17, 17}},
};

// Writes with a stride of three bytes whatever img.channels holds, so it suits only the RGB images
// TestChart builds; points off the image are dropped, which lets text run past the right edge
// unharmed.
void Put(Image& img, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p = img.pixels.data() + (size_t(y) * size_t(img.width) + size_t(x)) * 3;
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

// Each character cell is 6 * scale pixels wide, five glyph columns plus one blank; every set bit,
// tested with 16 >> col so that column 0 reads bit 4, becomes a scale x scale black square.
void Text(Image& img, int x, int y, int scale, const char* text) {
  for (; *text; ++text, x += 6 * scale) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != *text) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g.rows[row] & (16 >> col))
            for (int dy = 0; dy < scale; ++dy)
              for (int dx = 0; dx < scale; ++dx) Put(img, x + col * scale + dx, y + row * scale + dy, 0, 0, 0);
    }
  }
}

// Integer weights summing to 1000 with 500 added to round to nearest, so white gives (255000 +
// 500) / 1000 = 255 and never overflows a byte.
uint8_t Luma(const uint8_t* p) { return uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000); }

}  // namespace

Image TestChart(int width, int height) {
  Image img;
  img.width = width;
  img.height = height;
  img.channels = 3;
  img.pixels.assign(size_t(width) * size_t(height) * 3, 255);
  // Maps percentages of the height to a half-open row range: with height 3508, band(2, 10) gives
  // rows 70 to 350.
  auto band = [&](int from, int to) { return std::pair<int, int>{height * from / 100, height * to / 100}; };
  // Grey gradient, left black to right white.
  auto [g0, g1] = band(2, 10);
  for (int y = g0; y < g1; ++y)
    for (int x = 0; x < width; ++x) {
      // Reaches 255 exactly at the last column; this needs a width of at least 2.
      uint8_t v = uint8_t(x * 255 / (width - 1));
      Put(img, x, y, v, v, v);
    }
  // Colour bars.
  const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                              {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  auto [c0, c1] = band(12, 22);
  for (int y = c0; y < c1; ++y)
    for (int x = 0; x < width; ++x) {
      // x * 8 / width picks one of eight equal bars; at width 2480 the second bar starts at x =
      // 310.
      const uint8_t* b = bars[x * 8 / width];
      Put(img, x, y, b[0], b[1], b[2]);
    }
  // Red, green and blue ramps.
  for (int k = 0; k < 3; ++k) {
    auto [r0, r1] = band(24 + 5 * k, 28 + 5 * k);
    for (int y = r0; y < r1; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t v = uint8_t(x * 255 / (width - 1));
        Put(img, x, y, k == 0 ? v : 0, k == 1 ? v : 0, k == 2 ? v : 0);
      }
  }
  // Fine lines: vertical lines of pitch 2, 4 and 8 pixels, then horizontal ones.
  auto [l0, l1] = band(40, 52);
  for (int y = l0; y < l1; ++y)
    for (int x = 0; x < width; ++x) {
      // Each third of the width gets its own pitch, and a pixel is black in the first half of each
      // period; the upper half of the band draws vertical lines, the lower half horizontal ones.
      int pitch = x < width / 3 ? 2 : x < 2 * width / 3 ? 4 : 8;
      bool vertical = y < (l0 + l1) / 2;
      bool black = vertical ? (x % pitch) < pitch / 2 : ((y - l0) % pitch) < pitch / 2;
      if (black) Put(img, x, y, 0, 0, 0);
    }
  // Text.
  auto [t0, t1] = band(56, 64);
  (void)t1;
  // At width 2480 the scale is 15, so glyphs are 105 rows tall starting at x = 124; narrow charts
  // fall back to scale 1.
  Text(img, width / 20, t0, width / 160 > 0 ? width / 160 : 1, "QX SCAN TEST 0123456789");
  // Diagonal colour gradient.
  auto [d0, d1] = band(68, 98);
  for (int y = d0; y < d1; ++y)
    for (int x = 0; x < width; ++x)
      Put(img, x, y, uint8_t(x * 255 / width), uint8_t((y - d0) * 255 / (d1 - d0)),
          uint8_t(255 - (x + y - d0) * 255 / (width + d1 - d0)));
  return img;
}

// Built once on first use, even when several sessions render at the same time, and shared
// read-only by all of them.
const Image& DefaultChart() {
  static std::once_flag once;
  static Image chart;
  std::call_once(once, [] { chart = TestChart(); });
  return chart;
}

std::vector<uint8_t> RenderPage(const Image& given, const PageRequest& r) {
  // A page of width 0, as a default Image has, stands for the built-in chart.
  const Image& page = given.width > 0 ? given : DefaultChart();
  // Bits round up to whole bytes, so 300 pixels at 1 bit take 38 bytes; the zero fill makes 1-bit
  // lines start white, and only black pixels set bits.
  int bytesPerLine = (r.width * r.bitsPerPixel + 7) / 8;
  std::vector<uint8_t> out(size_t(bytesPerLine) * size_t(r.height), 0);
  std::vector<int> columns(size_t(r.width > 0 ? r.width : 0));
  for (int x = 0; x < r.width; ++x) {
    // Columns are mapped once per call. Flip 2 mirrors them, while any nonzero flip reverses rows;
    // at 150 dpi from a 300 dpi page, window column 10 with left 0 samples column 20.
    int ox = r.flip == 2 ? r.width - 1 - x : x;
    columns[size_t(x)] = int((long long)(r.left + ox) * page.dpi / r.xResolution);
  }
  const uint8_t white[3] = {255, 255, 255};
  uint8_t rgb[3];
  for (int y = 0; y < r.height; ++y) {
    int oy = r.flip ? r.height - 1 - y : y;
    int sy = int((long long)(r.top + oy) * page.dpi / r.yResolution);
    uint8_t* line = out.data() + size_t(y) * size_t(bytesPerLine);
    for (int x = 0; x < r.width; ++x) {
      int sx = columns[size_t(x)];
      const uint8_t* p = white;
      if (sy >= 0 && sy < page.height && sx >= 0 && sx < page.width) {
        p = page.Row(sy) + size_t(sx) * size_t(page.channels);
        // Grey pages are widened to RGB here so that all three output depths read the same
        // three-byte pixel.
        if (page.channels == 1) {
          rgb[0] = rgb[1] = rgb[2] = p[0];
          p = rgb;
        }
      }
      if (r.bitsPerPixel == 24) {
        std::memcpy(line + 3 * x, p, 3);
      } else if (r.bitsPerPixel == 8) {
        line[x] = Luma(p);
      } else if (Luma(p) < 128) {
        line[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  return out;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& lines, int width, int height, int components, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(lines.data() + size_t(c.next_scanline) * size_t(width) * size_t(components));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The stream is copied out before the compressor is destroyed, and the buffer jpeg_mem_dest
  // allocated is released with free afterwards.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  free(buffer);
  return out;
}

}  // namespace qxsim
