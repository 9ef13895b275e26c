// A test chart (gradients, colour patches, fine lines, streaks, text) through sharpen, smoothing,
// noise coring, destreak and rotate, written as PNG pictures for a person to look at; the test
// keeps checksums of every result.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "AttributeIds.h"
#include "CDestreakFilter.h"
#include "CRotateNode.h"
#include "FilterTestSupport.h"
#include "SharpenFilters.h"
#include "SmoothFilters.h"
#include "platform/testing/TempMachine.h"

namespace {

// Chart size in pixels; the chart is RGB, three samples per pixel.
constexpr int32_t kWidth = 240, kLines = 150;

std::filesystem::path OutputFolder() {
  // QX_TEST_TMP wins; otherwise QX_BUILD_DIR/tmp is used, or ./tmp when neither is set.
  // create_directories does nothing when the folder exists.
  const char* tmp = std::getenv("QX_TEST_TMP");
  std::filesystem::path dir = tmp ? tmp : (std::string(std::getenv("QX_BUILD_DIR") ? std::getenv("QX_BUILD_DIR") : ".") + "/tmp");
  dir /= "scan-engine";
  std::filesystem::create_directories(dir);
  return dir;
}

// 5 × 7 glyphs of the chart's caption.
const std::map<char, const char*> kGlyphs = {
    {'S', "01111100001000001110000010000111110"}, {'C', "01110100011000010000100001000101110"},
    {'A', "01110100011000111111100011000110001"}, {'N', "10001110011010110011100011000110001"},
    {'T', "11111001000010000100001000010000100"}, {'E', "11111100001000011110100001000011111"},
    {'1', "00100011000010000100001000010001110"}, {'2', "01110100010000100010001000100011111"},
    {'3', "11110000010000101110000010000111110"}, {'4', "00010001100101010010111110001000010"},
    {' ', "00000000000000000000000000000000000"}};

struct Chart {
  // Interleaved RGB, line by line, starting black.
  std::vector<uint16_t> samples = std::vector<uint16_t>(static_cast<size_t>(kWidth) * kLines * 3, 0);
  void Set(int32_t x, int32_t y, uint16_t r, uint16_t g, uint16_t b) {
    // Points outside the chart are dropped, so text and shapes may run over an edge.
    if (x < 0 || y < 0 || x >= kWidth || y >= kLines) return;
    uint16_t* p = &samples[(static_cast<size_t>(y) * kWidth + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  }
  void Text(int32_t x0, int32_t y0, const std::string& text, int32_t scale) {
    for (size_t i = 0; i < text.size(); ++i) {
      // at throws for a character missing from kGlyphs. Each glyph string has 35 characters read
      // row by row, five per row, with '1' marking a lit cell.
      const char* glyph = kGlyphs.at(text[i]);
      // Each lit cell becomes a scale × scale square; characters advance 6 × scale pixels, five
      // for the glyph and one for the gap, drawn at 4000.
      for (int32_t gy = 0; gy < 7; ++gy)
        for (int32_t gx = 0; gx < 5; ++gx)
          if (glyph[gy * 5 + gx] == '1')
            for (int32_t sy = 0; sy < scale; ++sy)
              for (int32_t sx = 0; sx < scale; ++sx)
                Set(x0 + static_cast<int32_t>(i) * 6 * scale + gx * scale + sx, y0 + gy * scale + sy, 4000, 4000, 4000);
    }
  }
};

Chart MakeChart() {
  Chart c;
  // A near-white 60000 background lies under everything drawn next.
  for (int32_t y = 0; y < kLines; ++y)
    for (int32_t x = 0; x < kWidth; ++x) c.Set(x, y, 60000, 60000, 60000);
  // Gradients: gray, red, green, blue bands.
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // Ramp from 0 at x = 0 to 65535 at x = 239.
      const uint16_t v = static_cast<uint16_t>(x * 65535 / (kWidth - 1));
      // Ten lines per band: band 0 is grey (all channels), 1 red, 2 green, 3 blue.
      const int band = y / 10;
      c.Set(x, y, band == 0 || band == 1 ? v : 0, band == 0 || band == 2 ? v : 0, band == 0 || band == 3 ? v : 0);
    }
  // Colour patches.
  const uint16_t patches[6][3] = {{50000, 8000, 8000}, {8000, 50000, 8000}, {8000, 8000, 50000},
                                  {50000, 50000, 8000}, {8000, 50000, 50000}, {50000, 8000, 50000}};
  for (int p = 0; p < 6; ++p)
    for (int32_t y = 44; y < 74; ++y)
      for (int32_t x = p * 40 + 2; x < p * 40 + 38; ++x) c.Set(x, y, patches[p][0], patches[p][1], patches[p][2]);
  // Fine lines: vertical pairs closing in, horizontal lines, a diagonal.
  for (int32_t i = 0; i < 10; ++i)
    for (int32_t y = 78; y < 108; ++y) c.Set(4 + i * (10 - i / 2), y, 2000, 2000, 2000);
  // Horizontal lines on every third line from 78 to 105, columns 90 to 149.
  for (int32_t y = 78; y < 108; y += 3)
    for (int32_t x = 90; x < 150; ++x) c.Set(x, y, 2000, 2000, 2000);
  // Diagonal falling one line per two columns, from (160, 78) to (218, 107).
  for (int32_t i = 0; i < 30; ++i) c.Set(160 + 2 * i, 78 + i, 2000, 2000, 2000);
  // Streaks: a mid-gray field with a few columns a little brighter or darker, as a sensor leaves them.
  for (int32_t y = 112; y < 150; ++y)
    for (int32_t x = 150; x < kWidth; ++x) {
      // Columns divisible by 17 are brighter and those divisible by 23 darker; no column in
      // 150..239 is divisible by both, as 391 lies beyond it.
      const uint16_t v = static_cast<uint16_t>(x % 17 == 0 ? 33500 : (x % 23 == 0 ? 30500 : 32000));
      c.Set(x, y, v, v, v);
    }
  // Captions at two scales; the larger one reaches into the streak field.
  c.Text(4, 114, "SCAN TEST 1234", 2);
  c.Text(4, 134, "SCAN TEST", 1);
  return c;
}

uint64_t Checksum(const std::vector<uint16_t>& v) {
  // FNV-1a form, taken per 16-bit sample rather than per byte, so any change of value or order
  // alters the result.
  uint64_t h = 1469598103934665603ull;
  for (uint16_t s : v) h = (h ^ s) * 1099511628211ull;
  return h;
}

void WritePng(const std::vector<uint16_t>& samples, int32_t width, int32_t lines, const std::string& name) {
  const std::filesystem::path raw = OutputFolder() / (name + ".rgb16");
  const std::filesystem::path png = OutputFolder() / (name + ".png");
  // Samples are written in host byte order and handed to convert as 16-bit LSB-first RGB of the
  // given size.
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  // MAGICK_THREAD_LIMIT=1 keeps ImageMagick on one thread; paths are single-quoted and its error
  // output is discarded.
  const std::string command = "MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(width) + "x" + std::to_string(lines) +
                              " -depth 16 -endian LSB 'rgb:" + raw.string() + "' '" + png.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // The raw file is removed whatever convert returned; the PNG's presence is checked separately.
  std::filesystem::remove(raw);
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST(FilterChart, ThroughEachNode) {
  platform::testing::TempMachine machine;
  const Chart chart = MakeChart();
  AttributeBus bus;
  SettingsOwner settings(&bus);
  CPreFilterNode prefilter(&bus);
  // Every setting is made before the nodes are created below.
  settings.Set(DV_ATTR_SHARP_SMOOTH_4, 100);
  settings.Set(DV_ATTR_DATA_TYPE, 2);
  settings.Set(DV_ATTR_SHARP_SMOOTH_6, 32);
  settings.SetReal(DV_ATTR_SHARP_SMOOTH2_13, 1.0);
  settings.SetReal(DV_ATTR_SHARP_SMOOTH2_12, 5.0);
  settings.Set(DV_ATTR_DESTREAK_REFLECTIVE, 1);

  struct Result {
    const char* name;
    std::unique_ptr<CTransformNode> node;
    int32_t width, lines;
    uint64_t checksum;
  };
  auto sharpen = std::make_unique<CSharpenFilter>(&bus);
  sharpen->SetAttribute(DV_ATTR_SHARPEN_LEVEL, 4);
  auto rotate = std::make_unique<CRotateNode>(&bus);
  rotate->SetAttribute(DV_ATTR_ROTATION, 90);
  // The rotated result swaps width and lines; the checksums pin each node's exact output.
  Result results[] = {
      {"chart_sharpen", std::move(sharpen), kWidth, kLines, 0xc7a378cd93936a90ull},
      {"chart_smooth", std::make_unique<CSmoothFilter>(&bus), kWidth, kLines, 0xd7ab25a8832d95a4ull},
      {"chart_noise_coring", std::make_unique<CNoiseCoringFilter>(&bus), kWidth, kLines, 0xcb8190ee2f090478ull},
      {"chart_destreak", std::make_unique<CDestreakFilter>(&bus), kWidth, kLines, 0x14db6a4e95afe223ull},
      {"chart_rotate_90", std::move(rotate), kLines, kWidth, 0x699eb17b77739bc3ull},
  };
  WritePng(chart.samples, kWidth, kLines, "chart_original");
  for (Result& r : results) {
    // Each node reads a fresh source of the same chart, declared as colour with an x resolution of
    // 1200.
    PageSource source(true, kWidth, kLines, chart.samples);
    source.outputFormat.xResolution = 1200;
    r.node->SetSource(&source);
    // Read in bands of 40 lines.
    NodeRun run = RunNode(*r.node, 40);
    ASSERT_EQ(run.lines, r.lines) << r.name;
    // Each node must change the chart, so a node whose window stays off fails here.
    EXPECT_NE(run.samples, chart.samples) << r.name;
    WritePng(run.samples, r.width, r.lines, r.name);
    // On a mismatch, the actual checksum is printed in hex beside the name.
    EXPECT_EQ(Checksum(run.samples), r.checksum) << r.name << std::hex << " 0x" << Checksum(run.samples);
    if (std::string(r.name) == "chart_rotate_90") {
      // Output line 0 is input column 0 read upward: the last chart line's first pixel comes first.
      EXPECT_EQ(run.samples[0], chart.samples[(static_cast<size_t>(kLines) - 1) * kWidth * 3]);
    }
  }
}

}  // namespace
