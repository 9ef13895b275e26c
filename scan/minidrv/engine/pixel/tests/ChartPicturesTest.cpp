// A test chart (gradients, colour patches, fine lines and text) through the matrix modes, mirror,
// invert, threshold and the palette modes. Each result keeps a checksum; all of them are written
// side by side to pixel_nodes_chart.png in the test output folder for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "AttributeIds.h"
#include "CMatrixNodes.h"
#include "CPaletteNodes.h"
#include "CReshapeNodes.h"
#include "CThresholdNode.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

// 240 columns split evenly into eight colour patches of 30 and six hue segments of 40; the 160
// lines hold four bands of 40.
constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 160;

// 5 x 7 glyphs, one row a byte (bit 4 is the left column).
struct Glyph {
  char ch;
  // Seven rows of five bits; the mask 0x10 >> c picks column c from the left.
  uint8_t rows[7];
};
// Only the characters used in the chart text are present; any other character would simply not be
// drawn.
const Glyph kGlyphs[] = {
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {' ', {0, 0, 0, 0, 0, 0, 0}}};

std::vector<uint16_t> Chart() {
  std::vector<uint16_t> px(static_cast<size_t>(kWidth) * kHeight * 3, 65535);
  // Pixel (x, y) starts at sample (y * kWidth + x) * 3.
  auto set = [&](int32_t x, int32_t y, uint16_t r, uint16_t g, uint16_t b) {
    uint16_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  };
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // From 0 at x = 0 to 65535 at x = 239, since 239 * 65535 / 239 = 65535; the product fits in
      // int32.
      const auto v = static_cast<uint16_t>(x * 65535 / (kWidth - 1));
      set(x, y, v, v, v);
    }
  for (int32_t y = 40; y < 80; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // Around the colour wheel in six segments.
      const int32_t h = x * 6 * 256 / kWidth, seg = h / 256, f = (h % 256) * 257;
      const uint16_t up = static_cast<uint16_t>(f), down = static_cast<uint16_t>(65535 - f);
      // In each segment one channel ramps up or down while the other two are held at 0 or full.
      const uint16_t rgb[6][3] = {{65535, up, 0}, {down, 65535, 0}, {0, 65535, up}, {0, down, 65535}, {up, 0, 65535}, {65535, 0, down}};
      set(x, y, rgb[seg][0], rgb[seg][1], rgb[seg][2]);
    }
  const uint16_t patches[8][3] = {{52000, 6000, 6000},  {6000, 46000, 9000},  {7000, 12000, 50000}, {8000, 45000, 47000},
                                  {47000, 9000, 44000}, {60000, 56000, 8000}, {50000, 36000, 28000}, {30000, 30000, 30000}};
  for (int32_t y = 80; y < 120; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // x / 30 is 0..7 for every x below 240.
      const auto& c = patches[x / 30];
      set(x, y, c[0], c[1], c[2]);
    }
  for (int32_t y = 120; y < kHeight; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      // Columns 0–39 have every second column black, 40–69 every third, and 70–99 diagonal lines
      // where (x + y) is a multiple of 6.
      const bool line = x < 40 ? x % 2 == 0 : x < 70 ? x % 3 == 0 : (x + y) % 6 == 0;
      if (line) set(x, y, 0, 0, 0);
    }
  const std::string text = "QX SCAN 48";
  // Each glyph is drawn at double size, 13 pixels apart from x = 106 and from y = 128. The last
  // pixel lands at x = 106 + 9 * 13 + 9 = 232 and y = 141, both inside the chart.
  for (size_t i = 0; i < text.size(); ++i)
    for (const auto& [ch, rows] : kGlyphs)
      if (ch == text[i])
        for (int32_t r = 0; r < 7; ++r)
          for (int32_t c = 0; c < 5; ++c)
            if (rows[r] & (0x10 >> c))
              for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx)
                  set(106 + static_cast<int32_t>(i) * 13 + 2 * c + dx, 128 + 2 * r + dy, 0, 0, 20000);
  return px;
}

uint32_t Fnv(const std::vector<uint8_t>& bytes) {
  // 32-bit FNV-1a: the offset basis, then XOR and multiply by the FNV prime for each byte.
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// 8-bit RGB of any output the nodes give.
std::vector<uint8_t> ToRgb8(const std::vector<uint8_t>& out, const ImageFormat& f) {
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < f.lines; ++y) {
    const uint8_t* line = out.data() + static_cast<size_t>(y) * f.bytesPerLine;
    for (int32_t x = 0; x < f.width; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      switch (f.formatCode) {
        // Six bytes a pixel; byte 1 of each two-byte sample is kept as the 8-bit value.
        case 9: r = line[6 * x + 1], g = line[6 * x + 3], b = line[6 * x + 5]; break;
        case 19: r = g = b = line[2 * x + 1]; break;
        // One bit a pixel, most significant bit first; a set bit shows as white.
        case 24: case 26: r = g = b = (line[x / 8] & (0x80 >> (x % 8))) ? 255 : 0; break;
        case 22: {
          // One byte a pixel, used as an index into the format's palette.
          const PaletteEntry& e = f.palette->entries[line[x]];
          r = static_cast<uint8_t>(e.red), g = static_cast<uint8_t>(e.green), b = static_cast<uint8_t>(e.blue);
          break;
        }
        // Any other format code leaves the pixel black.
        default: break;
      }
      rgb.insert(rgb.end(), {r, g, b});
    }
  }
  return rgb;
}

struct Result {
  std::string name;
  uint32_t checksum;
};

}  // namespace

TEST(ChartPictures, EveryModeKeepsItsChecksumAndTheSheetIsWritten) {
  const std::vector<uint16_t> chart = Chart();
  struct Mode {
    const char* name;
    uint32_t checksum;
    // run pulls the mode's node over the source and writes that node's output format into f, which
    // the caller needs in order to size and decode the bytes.
    std::function<std::vector<uint8_t>(AttributeBus&, MemorySource&, ImageFormat&)> run;
  };
  // Captures mode and saturation by value, so each returned lambda can run after the factory call
  // has ended.
  auto matrix = [](int32_t mode, double saturation) {
    return [=](AttributeBus& bus, MemorySource& source, ImageFormat& f) {
      CColorMatrixNode node(&bus);
      node.SetSaturation(saturation);
      SetAttributeLong(&node, DV_ATTR_MATRIX_MODE, mode);
      node.SetSource(&source);
      auto out = Pull(node, 40);
      f = *node.GetOutputFormat();
      return out;
    };
  };
  auto palette = [](int64_t mode) {
    return [=](AttributeBus& bus, MemorySource& source, ImageFormat& f) {
      // A gray channel node stays alive on the same bus during the pull, with its data type left
      // as constructed.
      CGrayChannelNode owner(&bus);
      CToneCurveNode node(&bus);
      SetAttributeLong(&node, DV_ATTR_PALETTE_MODE, mode);
      node.SetSource(&source);
      auto out = Pull(node, 3);
      f = *node.GetOutputFormat();
      return out;
    };
  };
  // Each checksum is the FNV-1a of that mode's whole output buffer; any change in a node's bytes
  // shows up as a mismatch.
  const Mode modes[] = {
      {"original", 0xa33892b5u, [](AttributeBus& bus, MemorySource& source, ImageFormat& f) {
         CFilterNode node(&bus);
         node.SetSource(&source);
         auto out = Pull(node, 40);
         f = *node.GetOutputFormat();
         return out;
       }},
      {"saturation_1_5", 0xb3321dd5u, matrix(0, 1.5)},
      {"saturation_0", 0x17713cc5u, matrix(0, 0)},
      {"gray_weights", 0xc3f54c65u, matrix(1, 1)},
      {"red_channel", 0x42b7ef35u, matrix(2, 1)},
      {"green_channel", 0xa2c3f4b5u, matrix(3, 1)},
      {"blue_channel", 0x359b0935u, matrix(4, 1)},
      {"mirror", 0x2ca49895u, [](AttributeBus& bus, MemorySource& source, ImageFormat& f) {
         CMirrorNode node(&bus);
         SetAttributeLong(&node, DV_ATTR_MIRROR, 1);
         node.SetSource(&source);
         auto out = Pull(node, 1);
         f = *node.GetOutputFormat();
         return out;
       }},
      {"invert", 0x17f34455u, [](AttributeBus& bus, MemorySource& source, ImageFormat& f) {
         CInvertNode node(&bus);
         SetAttributeLong(&node, DV_ATTR_INVERT, 1);
         node.SetSource(&source);
         auto out = Pull(node, 40);
         f = *node.GetOutputFormat();
         return out;
       }},
      {"threshold", 0x01371dc0u, [](AttributeBus& bus, MemorySource& source, ImageFormat& f) {
         // A chain: the matrix in mode 1 feeds the channel node with data type 0, which feeds the
         // threshold. Only the last node is pulled.
         CColorMatrixNode gray(&bus);
         CGrayChannelNode channel(&bus);
         CThresholdNode threshold(&bus);
         SetAttributeLong(&gray, DV_ATTR_MATRIX_MODE, 1);
         SetAttributeLong(&channel, DV_ATTR_DATA_TYPE, 0);
         gray.SetSource(&source);
         channel.SetSource(&gray);
         threshold.SetSource(&channel);
         auto out = Pull(threshold, 3);
         f = *threshold.GetOutputFormat();
         return out;
       }},
      {"palette_default", 0x2d97283eu, palette(1)},
      {"palette_cube", 0x587dfc30u, palette(2)},
  };
  // With 12 modes and 3 columns this gives 4 rows, a 732 x 656 sheet. Gaps keep the gray 128 fill.
  const int32_t columns = 3, gap = 4;
  const int32_t rows = static_cast<int32_t>((std::size(modes) + columns - 1) / columns);
  const int32_t sheetWidth = columns * (kWidth + gap), sheetHeight = rows * (kHeight + gap);
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetWidth) * sheetHeight * 3, 128);
  std::string report;
  for (size_t m = 0; m < std::size(modes); ++m) {
    // A fresh bus and source for each mode, so no attribute set by one mode reaches the next.
    AttributeBus bus;
    MemorySource source(&bus, Format(9, kWidth, kHeight), Words(chart));
    ImageFormat f;
    const std::vector<uint8_t> out = modes[m].run(bus, source, f);
    // The sheet copy below takes kHeight rows of kWidth pixels from every result, so each output
    // must keep the chart's size.
    ASSERT_EQ(out.size(), static_cast<size_t>(f.bytesPerLine) * kHeight) << modes[m].name;
    const uint32_t sum = Fnv(out);
    char line[80];
    // Written in the same form as the checksum literals in modes.
    std::snprintf(line, sizeof line, "%s 0x%08xu\n", modes[m].name, sum);
    report += line;
    EXPECT_EQ(sum, modes[m].checksum) << modes[m].name;
    const std::vector<uint8_t> rgb = ToRgb8(out, f);
    const int32_t ox = static_cast<int32_t>(m % columns) * (kWidth + gap), oy = static_cast<int32_t>(m / columns) * (kHeight + gap);
    for (int32_t y = 0; y < kHeight; ++y)
      std::copy_n(rgb.begin() + static_cast<size_t>(y) * kWidth * 3, kWidth * 3,
                  sheet.begin() + (static_cast<size_t>(oy + y) * sheetWidth + ox) * 3);
  }
  // The collected checksums are printed only when some check has failed.
  if (HasFailure()) std::cout << report;
  const std::filesystem::path ppm = OutputFolder() / "pixel_nodes_chart.ppm";
  const std::filesystem::path png = OutputFolder() / "pixel_nodes_chart.png";
  {
    // A binary PPM (P6) header and the raw RGB bytes; the file closes at the end of the block,
    // before convert reads it.
    std::ofstream file(ppm, std::ios::binary);
    file << "P6\n" << sheetWidth << " " << sheetHeight << "\n255\n";
    file.write(reinterpret_cast<const char*>(sheet.data()), static_cast<std::streamsize>(sheet.size()));
  }
  // Removing any older PNG first means the exists check can only pass on a file made by this run.
  std::filesystem::remove(png);
  // ImageMagick turns the PPM into the PNG on one thread; a nonzero exit code fails the test.
  ASSERT_EQ(std::system(("MAGICK_THREAD_LIMIT=1 convert '" + ppm.string() + "' '" + png.string() + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(png));
  std::filesystem::remove(ppm);
}
