// Line sharpen and area filters: the given lines, narrow lines and per-channel strengths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AttributeIds.h"
#include "FilterTestSupport.h"
#include "LineAreaFilters.h"
#include "SharpenFilters.h"

namespace {

// One line case: mode 1 is the five-tap kernel and mode 2 the nine-tap one, as the random test
// below defines them; in and out are a single line of samples.
struct LineCase {
  const char* name;
  int32_t mode;
  bool colour;
  std::vector<uint16_t> in;
  std::vector<uint16_t> out;
};
class LineSharpen : public ::testing::TestWithParam<LineCase> {};
TEST_P(LineSharpen, OneLine) {
  const LineCase& c = GetParam();
  // Bands of 1, 3 and 40 lines check that the result does not depend on how the page is split into
  // reads.
  for (int32_t band : {1, 3, 40}) {
    AttributeBus bus;
    const int32_t ch = c.colour ? 3 : 1;
    const int32_t w = static_cast<int32_t>(c.in.size()) / ch;
    // Three equal lines: each comes out the same.
    std::vector<uint16_t> page;
    // The line is repeated three times and only the last line of output is compared.
    for (int i = 0; i < 3; ++i) page.insert(page.end(), c.in.begin(), c.in.end());
    PageSource source(c.colour, w, 3, page);
    CLineSharpenFilter node(&bus);
    node.mode = c.mode;
    node.SetSource(&source);
    NodeRun run = RunNode(node, band);
    ASSERT_EQ(run.lines, 3);
    EXPECT_EQ(std::vector<uint16_t>(run.samples.end() - c.in.size(), run.samples.end()), c.out) << "band " << band;
  }
}
// Colour lines of one value per pixel in all three samples.
std::vector<uint16_t> Triple(std::vector<uint16_t> v) {
  std::vector<uint16_t> out;
  for (uint16_t s : v) out.insert(out.end(), {s, s, s});
  return out;
}
// The step row is worked as floor(sum of taps × samples / 4): at x = 2, −100 + 100 + 400 + 100 −
// 200 = 300, which gives 75; at x = 5, 900 / 4 gives 225. In nine_taps, 4 × 800 / 8 gives 400. In
// clamped, 4 × 65535 / 4 stays 65535.
INSTANTIATE_TEST_SUITE_P(
    Table, LineSharpen,
    ::testing::Values(
        LineCase{"step", 1, false, {100, 100, 100, 100, 200, 200, 200, 200}, {100, 100, 75, 100, 200, 225, 200, 200}},
        LineCase{"spike", 1, false, {100, 100, 100, 200, 100, 100, 100}, {100, 100, 125, 200, 125, 100, 100}},
        LineCase{"flat", 2, false, std::vector<uint16_t>(12, 777), std::vector<uint16_t>(12, 777)},
        LineCase{"colour_step", 1, true, Triple({100, 100, 100, 100, 200, 200, 200, 200}),
                 Triple({100, 100, 75, 100, 200, 225, 200, 200})},
        LineCase{"nine_taps", 2, false, {0, 0, 0, 0, 800, 0, 0, 0, 0}, {0, 0, 0, 0, 400, 0, 0, 0, 0}},
        LineCase{"clamped", 1, false, {0, 0, 65535, 0, 0}, {0, 0, 65535, 0, 0}},
        // Narrower than the kernel's margins: copied, never read or written outside the line.
        LineCase{"gray_3_wide", 1, false, {1, 900, 3}, {1, 900, 3}},
        LineCase{"colour_1_wide", 1, true, {5, 6, 7}, {5, 6, 7}},
        LineCase{"nine_taps_7_wide", 2, true, Triple({1, 2, 3, 400, 5, 6, 7}), Triple({1, 2, 3, 400, 5, 6, 7})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CLineSharpenFilter, RandomLinesMatchTheKernels) {
  // The taps sum to 4 and 8, the divisors below, so a flat line comes back unchanged.
  static constexpr int kTaps5[5] = {-1, 1, 4, 1, -1};
  static constexpr int kTaps9[9] = {-1, 1, 1, 1, 4, 1, 1, 1, -1};
  for (int32_t mode : {1, 2})
    for (bool colour : {false, true}) {
      AttributeBus bus;
      const int32_t w = 27, h = 5, ch = colour ? 3 : 1, r = mode == 1 ? 2 : 4;
      std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h * ch, 30 + mode);
      PageSource source(colour, w, h, page);
      CLineSharpenFilter node(&bus);
      node.mode = mode;
      node.SetSource(&source);
      NodeRun run = RunNode(node, mode == 1 ? 3 : 40);
      // The expected page starts as a copy, so the r pixels at each end keep their input values.
      std::vector<uint16_t> expected(page);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = r; x < w - r; ++x)
          for (int32_t k = 0; k < ch; ++k) {
            double sum = 0;
            for (int32_t t = -r; t <= r; ++t)
              sum += (mode == 1 ? kTaps5[t + r] : kTaps9[t + r]) * page[(static_cast<size_t>(y) * w + x + t) * ch + k];
            expected[(static_cast<size_t>(y) * w + x) * ch + k] =
                static_cast<uint16_t>(std::clamp(std::floor(sum / (mode == 1 ? 4 : 8)), 0.0, 65535.0));
          }
      EXPECT_EQ(run.samples, expected) << "mode " << mode << (colour ? " colour" : " gray");
    }
}

// Setting 2 through the settings client reads back as 0 and leaves the node's mode at 0, so the
// page passes unchanged.
TEST(CLineSharpenFilter, SwitchReadsZeroAndStaysOff) {
  AttributeBus bus;
  SettingsOwner settings(&bus);
  CLineSharpenFilter node(&bus);
  SetAttributeLong(&settings, DV_ATTR_LINE_SHARPEN, 2);
  EXPECT_EQ(GetAttributeLong(&settings, DV_ATTR_LINE_SHARPEN), 0);
  EXPECT_EQ(node.mode, 0);
  std::vector<uint16_t> page = RandomSamples(10 * 4, 3);
  PageSource source(false, 10, 4, page);
  node.SetSource(&source);
  EXPECT_EQ(RunNode(node, 3).samples, page);
}

// ---- Area filter ---------------------------------------------------------------------------------

struct AreaBench {
  // The bus is declared first, so it outlives the settings owner that unregisters from it.
  AttributeBus bus;
  SettingsOwner settings{&bus};
  AreaBench(int32_t red, int32_t green, int32_t blue) {
    settings.Set(DV_ATTR_AREA_STRENGTH_RED, red);
    settings.Set(DV_ATTR_AREA_STRENGTH_GREEN, green);
    settings.Set(DV_ATTR_AREA_STRENGTH_BLUE, blue);
    // Data type 2 is required for the filter to run; the line_art row below uses data type 0 and
    // passes unchanged.
    settings.Set(DV_ATTR_DATA_TYPE, 2);
  }
};

// The area filter with only a green strength of 40, run on a gray page, must match the sharpen
// filter at level 2 with smoothing 40, each read in different band sizes. The first and last
// columns stay as they came in.
TEST(CAreaFilter, GreenStrengthOnGrayIsTheSharpenFilter) {
  const int32_t w = 23, h = 11;
  std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h, 21);
  AreaBench area(0, 40, 0);
  PageSource a(false, w, h, page);
  CAreaFilter node(&area.bus);
  node.SetSource(&a);
  NodeRun areaRun = RunNode(node, 3);

  AttributeBus bus;
  SettingsOwner settings(&bus);
  // The prefilter node takes part only through the bus: it is given no source and is never run.
  CPreFilterNode prefilter(&bus);
  settings.Set(DV_ATTR_SHARP_SMOOTH_2, 40);
  settings.Set(DV_ATTR_DATA_TYPE, 2);
  PageSource b(false, w, h, page);
  CSharpenFilter sharpen(&bus);
  sharpen.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2);
  sharpen.SetSource(&b);
  NodeRun sharpenRun = RunNode(sharpen, 40);
  EXPECT_EQ(areaRun.samples, sharpenRun.samples);
  // This guards against both runs simply passing the page through.
  EXPECT_NE(areaRun.samples, page);
  for (int32_t y = 0; y < h; ++y) {
    EXPECT_EQ(areaRun.samples[static_cast<size_t>(y) * w], page[static_cast<size_t>(y) * w]);
    EXPECT_EQ(areaRun.samples[static_cast<size_t>(y) * w + w - 1], page[static_cast<size_t>(y) * w + w - 1]);
  }
}

TEST(CAreaFilter, RedStrengthAloneChangesOnlyRed) {
  const int32_t w = 17, h = 9;
  std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h * 3, 22);
  AreaBench area(40, 0, 0);
  PageSource source(true, w, h, page);
  CAreaFilter node(&area.bus);
  node.SetSource(&source);
  NodeRun run = RunNode(node, 1);
  ASSERT_EQ(run.samples.size(), page.size());
  bool redChanged = false;
  for (size_t i = 0; i < page.size(); ++i) {
    // Every third sample, starting at index 0, is red; red must change somewhere while green and
    // blue stay exact.
    if (i % 3 == 0) redChanged |= run.samples[i] != page[i];
    else EXPECT_EQ(run.samples[i], page[i]) << i;
  }
  EXPECT_TRUE(redChanged);
}

// Each row turns off one condition: a zero strength, data type 0, transparency 1, or a page only 4
// pixels wide.
struct AreaOffCase {
  const char* name;
  int32_t width, dataType, transparency, strength;
};
class AreaOff : public ::testing::TestWithParam<AreaOffCase> {};
TEST_P(AreaOff, LinesPassUnchanged) {
  const AreaOffCase& c = GetParam();
  AreaBench area(c.strength, c.strength, c.strength);
  area.settings.Set(DV_ATTR_DATA_TYPE, c.dataType);
  area.settings.Set(DV_ATTR_TRANSPARENCY, c.transparency);
  // Every case uses a colour page of 8 lines.
  std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(c.width) * 8 * 3, 23);
  PageSource source(true, c.width, 8, page);
  CAreaFilter node(&area.bus);
  node.SetSource(&source);
  EXPECT_EQ(RunNode(node, 3).samples, page);
}
INSTANTIATE_TEST_SUITE_P(Table, AreaOff,
                         ::testing::Values(AreaOffCase{"no_strength", 9, 2, 0, 0}, AreaOffCase{"line_art", 9, 0, 0, 40},
                                           AreaOffCase{"transparency", 9, 2, 1, 40},
                                           AreaOffCase{"four_wide", 4, 2, 0, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
