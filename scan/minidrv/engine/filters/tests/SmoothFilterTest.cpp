// Noise coring, the gamma-domain smoother and the blur against evaluations of their kernels, with
// the given values, switches and narrow lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AttributeIds.h"
#include "FilterTestSupport.h"
#include "SmoothFilters.h"

namespace {

// A page whose centre pixel (x 3, y 3) is `centre` among neighbours of `around`.
std::vector<uint16_t> Spot(int32_t width, int32_t lines, int32_t channels, uint16_t around, uint16_t centre) {
  // Every sample starts as `around`. The page needs at least 4 columns and 4 lines for the centre
  // to fit.
  std::vector<uint16_t> page(static_cast<size_t>(width) * lines * channels, around);
  // The centre pixel is set in every channel of pixel (3, 3).
  for (int32_t k = 0; k < channels; ++k) page[(static_cast<size_t>(3) * width + 3) * channels + k] = centre;
  return page;
}

uint16_t SampleAt(const std::vector<uint16_t>& page, int32_t width, int32_t channels, int32_t x, int32_t y, int32_t k = 0) {
  // Interleaved layout: each pixel holds `channels` samples, and each row holds `width` pixels.
  return page[(static_cast<size_t>(y) * width + x) * channels + k];
}

struct CoringCase {
  const char* name;
  bool colour;
  uint16_t around;
  uint16_t expected;
};
class CoringValues : public ::testing::TestWithParam<CoringCase> {};
TEST_P(CoringValues, ProfileDefaults) {
  const CoringCase& c = GetParam();
  AttributeBus bus;
  SettingsOwner settings(&bus);
  // DV_ATTR_SHARP_SMOOTH_6 holds the amount used with smoothing on (amountOn).
  // DV_ATTR_SHARP_SMOOTH_5 holds the amount used with it off.
  settings.Set(DV_ATTR_SHARP_SMOOTH_6, 8);
  settings.Set(DV_ATTR_SHARP_SMOOTH_5, 0);
  const int32_t ch = c.colour ? 3 : 1;
  // A centre of 10000 surrounded by `around`, so s = 8 × (around - 10000).
  PageSource source(c.colour, 7, 7, Spot(7, 7, ch, c.around, 10000));
  CNoiseCoringFilter node(&bus);
  // amountOn is already read from the bus when the node is constructed.
  EXPECT_EQ(node.amountOn, 8);
  node.SetSource(&source);
  NodeRun run = RunNode(node, 3);
  ASSERT_EQ(run.lines, 7);
  for (int32_t k = 0; k < ch; ++k) EXPECT_EQ(SampleAt(run.samples, 7, ch, 3, 3, k), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Table, CoringValues,
                         ::testing::Values(CoringCase{"gray_within_limit", false, 10100, 10100},
                                           CoringCase{"gray_limited", false, 10400, 10128},
                                           CoringCase{"colour_within_limit", true, 10100, 10075},
                                           CoringCase{"colour_limited", true, 10400, 10096}),
                         [](const auto& info) { return std::string(info.param.name); });

// Coring evaluated from its definition on a random page.
TEST(CNoiseCoringFilter, RandomPagesMatchTheKernel) {
  AttributeBus bus;
  SettingsOwner settings(&bus);
  settings.Set(DV_ATTR_SHARP_SMOOTH_6, 8);
  for (bool colour : {false, true})
    for (int32_t band : {1, 3, 40}) {
      const int32_t w = 29, h = 13, ch = colour ? 3 : 1;
      std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h * ch, band, 30000, 31500);
      PageSource source(colour, w, h, page);
      CNoiseCoringFilter node(&bus);
      node.SetSource(&source);
      NodeRun run = RunNode(node, band);
      PageView p{page, w, h, ch};
      // Starts from the input, because the two columns at each edge are expected unchanged.
      std::vector<uint16_t> expected(page);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 2; x < w - 2; ++x)
          for (int32_t k = 0; k < ch; ++k) {
            // s: the eight neighbours minus eight times the centre.
            double s = -9.0 * p.At(x, y, k);
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) s += p.At(x + dx, y + dy, k);
            const double c = p.At(x, y, k);
            // Gray: the whole way to the neighbour mean, at most B = 128. Colour: 3/32 of the
            // difference, the difference limited to A = 1024.
            const double move = colour ? std::trunc(std::clamp(s, -1024.0, 1024.0) * 3 / 32)
                                       : std::clamp(std::floor(s / 8), -128.0, 128.0);
            // The result is clamped to 16 bits before narrowing.
            expected[(static_cast<size_t>(y) * w + x) * ch + k] = static_cast<uint16_t>(std::clamp(c + move, 0.0, 65535.0));
          }
      EXPECT_EQ(run.samples, expected) << (colour ? "colour" : "gray") << " band " << band;
    }
}

struct SwitchCase {
  const char* name;
  // Written to DV_ATTR_SHARP_SMOOTH_6 and DV_ATTR_SHARP_SMOOTH_5 respectively.
  int32_t amountOn, amountOff;
  bool smoothing;
  // Whether any output sample is expected to differ from the input.
  bool filters;
};
class CoringSwitch : public ::testing::TestWithParam<SwitchCase> {};
TEST_P(CoringSwitch, FiltersOnlyWithAnAmount) {
  const SwitchCase& c = GetParam();
  AttributeBus bus;
  SettingsOwner settings(&bus);
  settings.Set(DV_ATTR_SHARP_SMOOTH_6, c.amountOn);
  settings.Set(DV_ATTR_SHARP_SMOOTH_5, c.amountOff);
  std::vector<uint16_t> page = Spot(7, 7, 1, 10100, 10000);
  PageSource source(false, 7, 7, page);
  CNoiseCoringFilter node(&bus);
  // The switch is written through the settings owner after the node exists, and must read back as
  // written.
  SetAttributeLong(&settings, DV_ATTR_SMOOTHING, c.smoothing ? 1 : 0);
  EXPECT_EQ(GetAttributeLong(&settings, DV_ATTR_SMOOTHING), c.smoothing ? 1 : 0);
  node.SetSource(&source);
  NodeRun run = RunNode(node, 40);
  // Checks only whether the centre spot changed anything, not by how much.
  EXPECT_EQ(run.samples != page, c.filters);
}
INSTANTIATE_TEST_SUITE_P(Table, CoringSwitch,
                         ::testing::Values(SwitchCase{"on", 8, 0, true, true}, SwitchCase{"off_without_amount", 8, 0, false, false},
                                           SwitchCase{"off_with_amount", 8, 4, false, true},
                                           SwitchCase{"zero_amount", 0, 4, true, false},
                                           SwitchCase{"negative_amount", -3, 4, false, false},
                                           // Profile amounts at the ends of the 16-bit range.
                                           SwitchCase{"largest_amount", 32767, 0, true, true},
                                           SwitchCase{"largest_amount_off", 8, 32767, false, true},
                                           SwitchCase{"smallest_amount_off", 8, -32768, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Smoother ------------------------------------------------------------------------------------

TEST(CSmoothFilter, TransferAndRandomPagesMatchTheKernel) {
  AttributeBus bus;
  SettingsOwner settings(&bus);
  // These correspond to TransferOf's first and third arguments below (1.0 and 5.0). The 0.2 and
  // 0.0 are not set here.
  settings.SetReal(DV_ATTR_SHARP_SMOOTH2_13, 1.0);
  settings.SetReal(DV_ATTR_SHARP_SMOOTH2_12, 5.0);
  CToneMap g(65536, 1), lin(65536, 1);
  g.SetGammaSlopeLimited(2.2, 4);
  lin.Invert(g);
  for (bool colour : {false, true})
    for (int32_t band : {1, 3, 40}) {
      // Band 1 runs on a 2-line page.
      const int32_t w = 19, h = band == 1 ? 2 : 11, ch = colour ? 3 : 1;
      std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h * ch, 40 + band, 10000, 12000);
      PageSource source(colour, w, h, page);
      CSmoothFilter node(&bus);
      node.SetSource(&source);
      NodeRun run = RunNode(node, band);
      ASSERT_EQ(run.lines, h);
      // The transfer is read after the run, using the node's table.
      EXPECT_EQ(node.Transfer(-1280), -142);
      EXPECT_EQ(node.Transfer(-2560), -113);
      // Large differences of either sign map to 0.
      EXPECT_EQ(node.Transfer(-7680), 0);
      EXPECT_EQ(node.Transfer(9000), 0);
      PageView p{page, w, h, ch};
      std::vector<uint16_t> expected(page);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 1; x < w - 1; ++x)
          for (int32_t k = 0; k < ch; ++k) {
            auto G = [&](int32_t dx, int32_t dy) { return static_cast<int32_t>(g.GetEntry(p.At(x + dx, y + dy, k))); };
            const int32_t a = G(0, 0);
            const int32_t d[4] = {G(-1, -1) + G(1, 1) - 2 * a, G(0, -1) + G(0, 1) - 2 * a, G(1, -1) + G(-1, 1) - 2 * a,
                                  G(-1, 0) + G(1, 0) - 2 * a};
            int32_t sum = a;
            for (int32_t di : d) sum += TransferOf(di, 1.0, 0.2, 5.0, 0.0);
            // The same gamma-domain kernel as the sharpen-and-smooth reference, with this node's
            // transfer parameters.
            expected[(static_cast<size_t>(y) * w + x) * ch + k] = lin.GetEntry(std::clamp(sum, 0, 65535));
          }
      EXPECT_EQ(run.samples, expected) << (colour ? "colour" : "gray") << " band " << band;
    }
}

TEST(CSmoothFilter, SmoothingOffPassesLinesThrough) {
  AttributeBus bus;
  // No settings owner is on this bus. The switch is set directly on the node.
  std::vector<uint16_t> page = RandomSamples(9 * 9, 2);
  PageSource source(false, 9, 9, page);
  CSmoothFilter node(&bus);
  node.SetAttribute(DV_ATTR_SMOOTHING, 0x100);  // the low byte only
  EXPECT_EQ(node.GetAttribute(DV_ATTR_SMOOTHING), 0);
  node.SetSource(&source);
  EXPECT_EQ(RunNode(node, 3).samples, page);
}

// ---- Blur ----------------------------------------------------------------------------------------

TEST(CBlurFilter, OffAsTheSystemLeavesItAndTheKernelWhenEnabled) {
  AttributeBus bus;
  SettingsOwner settings(&bus);
  const int32_t w = 13, h = 7;
  std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h * 3, 9);
  {
    PageSource source(true, w, h, page);
    CBlurFilter node(&bus);
    // Writing 1 through the settings reads back 0, and the node then passes the page through.
    SetAttributeLong(&settings, DV_ATTR_BLUR, 1);
    EXPECT_EQ(GetAttributeLong(&settings, DV_ATTR_BLUR), 0);
    node.SetSource(&source);
    EXPECT_EQ(RunNode(node, 3).samples, page);
  }
  PageSource source(true, w, h, page);
  CBlurFilter node(&bus);
  // Enabled directly on the node, since the attribute would not turn it on.
  node.enabled = true;
  node.SetSource(&source);
  NodeRun run = RunNode(node, 3);
  PageView p{page, w, h, 3};
  std::vector<uint16_t> expected(page);
  // The 1-2-1 outer product. Its weights sum to 16, so a flat area stays unchanged.
  static constexpr int kWeights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 1; x < w - 1; ++x)
      for (int32_t k = 0; k < 3; ++k) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += kWeights[dy + 1][dx + 1] * p.At(x + dx, y + dy, k);
        // The sum is never negative, so the floor of sum / 16 is plain integer division.
        expected[(static_cast<size_t>(y) * w + x) * 3 + k] = static_cast<uint16_t>(std::floor(sum / 16));
      }
  EXPECT_EQ(run.samples, expected);
}

}  // namespace
