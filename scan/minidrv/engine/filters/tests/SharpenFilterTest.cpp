// Sharpen nodes: the Laplacian and the gamma-domain sharpen-and-smooth against double-precision
// evaluations of their kernels, levels and switches, pass-through cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AttributeIds.h"
#include "FilterTestSupport.h"
#include "SharpenFilters.h"

namespace {

// A bus with the pre-filter present and the profile's default strengths.
struct SharpenBench {
  // Declared first, so the bus is built before, and destroyed after, the settings owner and
  // pre-filter that are given its address.
  AttributeBus bus;
  SettingsOwner settings{&bus};
  // The pre-filter has to be on the bus for sharpening to happen: the no_prefilter pass-through
  // case, which leaves it out, expects unchanged lines.
  CPreFilterNode prefilter{&bus};
  SharpenBench() {
    // These are the strengths for levels 0 to 4, written to the five consecutive ids from
    // DV_ATTR_SHARP_SMOOTH_0. Level 2, which most tests use, gets 40.
    const int32_t strengths[5] = {15, 25, 40, 45, 45};
    for (int i = 0; i < 5; ++i) settings.Set(DV_ATTR_SHARP_SMOOTH_0 + i, strengths[i]);
    // Data type 2. The line_art pass-through case writes 0 here, together with
    // DV_ATTR_SHARP_SMOOTH_7 = 1, and expects no change.
    settings.Set(DV_ATTR_DATA_TYPE, 2);
  }
};

// Laplacian sharpening evaluated in double precision: c + f × L, truncated toward zero.
std::vector<uint16_t> ReferenceSharpen(const std::vector<uint16_t>& page, int32_t width, int32_t lines,
                                       int32_t channels, double f) {
  PageView p{page, width, lines, channels};
  std::vector<uint16_t> out(page.size());
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t k = 0; k < channels; ++k) {
        const int32_t c = p.At(x, y, k);
        double v = c;
        // Only interior columns are sharpened. The first and last columns keep their input value.
        if (x > 0 && x < width - 1) {
          // The 4-neighbour Laplacian: four times the centre minus the pixels above, below, left
          // and right. It is 0 on a flat area, and kept to ±65535 before scaling.
          const double l = std::clamp(4 * c - p.At(x, y - 1, k) - p.At(x, y + 1, k) - p.At(x - 1, y, k) - p.At(x + 1, y, k),
                                      -65535, 65535);
          // The step is truncated toward zero and then kept to ±16384. Example with f = 0.4^1.5 ≈
          // 0.25298: L = 100 gives 25.298, so 25; L = -100 gives -25; L = 1000 gives 252.
          v = c + std::clamp(std::trunc(f * l), -16384.0, 16384.0);
        }
        // The result is clamped to the 16-bit sample range before narrowing, so overshoot past
        // black or white saturates instead of wrapping.
        out[(static_cast<size_t>(y) * width + x) * channels + k] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
      }
  return out;
}

int MaxDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  // Pages of different sizes start at 65536, which fails any tolerance. Otherwise only the common
  // prefix is compared.
  int worst = a.size() == b.size() ? 0 : 65536;
  // The uint16_t operands promote to int, so a[i] - b[i] can be negative and std::abs gives the
  // true distance.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

struct SharpenCase {
  const char* name;
  // True builds a three-channel page, false a one-channel page.
  bool colour;
  // The value written to DV_ATTR_SHARPEN_LEVEL on the node.
  int32_t level;
  int32_t strength;  // written for the level
  // Passed to RunNode as its band argument. The cases use 1, 3 and 40; 40 exceeds every page's
  // height.
  int32_t band;
};
class SharpenAgainstReference : public ::testing::TestWithParam<SharpenCase> {};
TEST_P(SharpenAgainstReference, RandomPageWithinOne) {
  const SharpenCase& c = GetParam();
  SharpenBench bench;
  // Levels above 4 share level 4's strength id, as LevelFiveUsesLevelFoursStrength shows, so the
  // case's strength is written there.
  bench.settings.Set(DV_ATTR_SHARP_SMOOTH_0 + std::min(c.level, 4), c.strength);
  // Odd sizes, so no page dimension lines up with a band size of 3 or 40.
  const int32_t w = 37, h = 23, ch = c.colour ? 3 : 1;
  std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h * ch, 7 + c.level);
  PageSource source(c.colour, w, h, page);
  CSharpenFilter node(&bench.bus);
  node.SetAttribute(DV_ATTR_SHARPEN_LEVEL, c.level);
  node.SetSource(&source);
  NodeRun run = RunNode(node, c.band);
  ASSERT_EQ(run.lines, h);
  // d = (|strength| / 100)^1.5. Strength 40 gives 0.253, 70 gives 0.586, and 100 gives 1.
  const double d = std::pow(std::abs(c.strength) / 100.0, 1.5);
  // A negative strength softens at half the rate. For example -40 gives f ≈ -0.1265, and -70 gives
  // f ≈ -0.293.
  const double f = c.strength >= 0 ? d : -d / 2;
  // The node may differ from the double-precision reference by one code value at most.
  EXPECT_LE(MaxDifference(run.samples, ReferenceSharpen(page, w, h, ch, f)), 1);
  // Makes sure the node changed something, so the within-one check cannot pass on unfiltered
  // input.
  EXPECT_NE(run.samples, page);
}
INSTANTIATE_TEST_SUITE_P(
    Pages, SharpenAgainstReference,
    ::testing::Values(SharpenCase{"gray_level2_band1", false, 2, 40, 1}, SharpenCase{"gray_level4_band3", false, 4, 45, 3},
                      SharpenCase{"gray_negative_band40", false, 1, -40, 40},
                      SharpenCase{"colour_level2_band1", true, 2, 40, 1}, SharpenCase{"colour_level0_band3", true, 0, 100, 3},
                      SharpenCase{"colour_negative_band40", true, 3, -70, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// Level 2 reads the bench's strength 40, so each entry should be trunc(0.25298 × L), as in
// ReferenceSharpen.
TEST(CSharpenFilter, StrengthFortyMovesByAQuarterOfTheLaplacian) {
  SharpenBench bench;
  CSharpenFilter node(&bench.bus);
  node.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2);
  // A flat page: only Open's table building is checked here, not the filtered lines.
  PageSource source(false, 8, 8, std::vector<uint16_t>(64, 1000));
  node.SetSource(&source);
  // The strength table is built by Open, so it is read only after a successful Open.
  ASSERT_EQ(node.Open(), kStatusOk);
  // The table is offset by 65536 so that a signed Laplacian can index it directly. t[0] stands for
  // L = 0.
  const int32_t* t = node.strengthTable.get() + 65536;
  EXPECT_EQ(t[100], 25);
  EXPECT_EQ(t[-100], -25);  // ramp[99]
  // 0.25298 × 1000 = 252.98, truncated to 252.
  EXPECT_EQ(t[1000], 252);
  EXPECT_EQ(t[0], 0);
  node.Close();
}

// Levels 3 and 4 get different strengths (30 and 80), so a level that fell back to 3 would be
// caught.
TEST(CSharpenFilter, LevelFiveUsesLevelFoursStrength) {
  SharpenBench bench;
  bench.settings.Set(DV_ATTR_SHARP_SMOOTH_3, 30);
  bench.settings.Set(DV_ATTR_SHARP_SMOOTH_4, 80);
  std::vector<uint16_t> page = RandomSamples(20 * 12, 3);
  // Builds a new source and node for every run. Runs share only the page and the bench's settings.
  auto runAt = [&](int32_t level) {
    PageSource source(false, 20, 12, page);
    CSharpenFilter node(&bench.bus);
    node.SetAttribute(DV_ATTR_SHARPEN_LEVEL, level);
    node.SetSource(&source);
    // A band of 40 is more than the page's 12 lines.
    return RunNode(node, 40).samples;
  };
  const std::vector<uint16_t> four = runAt(4);
  // Levels 5 and 9 both give level 4's result.
  EXPECT_EQ(runAt(5), four);
  EXPECT_EQ(runAt(9), four);
  // Level 3 has to differ, or the comparisons above would prove nothing.
  EXPECT_NE(runAt(3), four);
  // A negative level behaves as level 0.
  EXPECT_EQ(runAt(-1), runAt(0));
}

struct PassCase {
  const char* name;
  int32_t width, lines, strength;
  bool lineArt, noPrefilter;
};
class SharpenPassesThrough : public ::testing::TestWithParam<PassCase> {};
// Each case turns off one condition the sharpen needs, and expects the page back exactly.
TEST_P(SharpenPassesThrough, LinesUnchanged) {
  const PassCase& c = GetParam();
  AttributeBus bus;
  SettingsOwner settings(&bus);
  std::unique_ptr<CPreFilterNode> prefilter;
  // The pre-filter is created only when the case wants it present.
  if (!c.noPrefilter) prefilter = std::make_unique<CPreFilterNode>(&bus);
  settings.Set(DV_ATTR_SHARP_SMOOTH_2, c.strength);
  // Line art uses data type 0 and sets DV_ATTR_SHARP_SMOOTH_7 to 1. Other cases use type 2 and 0.
  settings.Set(DV_ATTR_DATA_TYPE, c.lineArt ? 0 : 2);
  settings.Set(DV_ATTR_SHARP_SMOOTH_7, c.lineArt ? 1 : 0);
  std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(c.width) * c.lines, 11);
  PageSource source(false, c.width, c.lines, page);
  CSharpenFilter node(&bus);
  // Level 2, so the strength written to DV_ATTR_SHARP_SMOOTH_2 is the one in effect.
  node.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2);
  node.SetSource(&source);
  NodeRun run = RunNode(node, 3);
  EXPECT_EQ(run.samples, page);
}
INSTANTIATE_TEST_SUITE_P(Cases, SharpenPassesThrough,
                         ::testing::Values(PassCase{"strength_0", 9, 9, 0, false, false},
                                           PassCase{"line_art", 9, 9, 40, true, false},
                                           PassCase{"no_prefilter", 9, 9, 40, false, true},
                                           PassCase{"four_wide", 4, 9, 40, false, false},
                                           PassCase{"four_high", 9, 4, 40, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Turning the default switch on forces level 2 and notifies subscribers. Writing 2 while it is on
// keeps it on. Writing any other level turns it off.
TEST(CSharpenFilterBase, DefaultSwitchAndLevelFollowTheirRules) {
  SharpenBench bench;
  CSharpenFilter node(&bench.bus);
  struct Listener : CAttributeClient {
    using CAttributeClient::CAttributeClient;
    // A bool adds as 0 or 1, so only level notifications are counted.
    void OnAttributeChanged(int32_t id) override { notified += id == DV_ATTR_SHARPEN_LEVEL; }
    int notified = 0;
  } listener(&bench.bus);
  // Subscribes before the switch is set, so the notification it causes is counted.
  Subscribe(&listener, DV_ATTR_SHARPEN_LEVEL);
  SetAttributeLong(&listener, DV_ATTR_SHARPEN_USE_DEFAULT, 1);
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_SHARPEN_LEVEL), 2);
  EXPECT_GE(listener.notified, 1);
  SetAttributeLong(&listener, DV_ATTR_SHARPEN_LEVEL, 2);
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_SHARPEN_USE_DEFAULT), 1);  // 2 while set leaves it set
  SetAttributeLong(&listener, DV_ATTR_SHARPEN_LEVEL, 3);
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_SHARPEN_LEVEL), 3);
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_SHARPEN_USE_DEFAULT), 0);
  SetAttributeLong(&listener, DV_ATTR_SHARPEN_USE_DEFAULT, 0);
  // After the switch is cleared, the level reads 2, not the 3 written before.
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_SHARPEN_LEVEL), 2);
  SetAttributeLong(&listener, DV_ATTR_SHARPEN_KERNEL, 3);
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_SHARPEN_KERNEL), 3);
  // The pre-filter: active always reads 1, the option reads back its low byte.
  SetAttributeLong(&listener, DV_ATTR_PREFILTER_ACTIVE, 0);
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_PREFILTER_ACTIVE), 1);
  SetAttributeLong(&listener, DV_ATTR_PREFILTER_OPTION, 0x101);
  EXPECT_EQ(GetAttributeLong(&listener, DV_ATTR_PREFILTER_OPTION), 1);
  // Ends the level subscription before the listener goes out of scope.
  Unsubscribe(&listener, DV_ATTR_SHARPEN_LEVEL);
}

// ---- Sharpen and smooth --------------------------------------------------------------------------

TEST(CSharpenSmoothFilter, TransferTableAtTheGivenPoints) {
  SharpenBench bench;
  bench.settings.Set(DV_ATTR_SOURCE_READY, 1);  // the fixed pairs
  CSharpenSmoothFilter node(&bench.bus);
  node.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2);
  PageSource source(false, 8, 8, std::vector<uint16_t>(64, 500));
  node.SetSource(&source);
  ASSERT_EQ(node.Open(), kStatusOk);
  // With the fixed pairs the transfer is odd: T(2560) = -T(-2560).
  EXPECT_EQ(node.Transfer(-2560), 213);
  EXPECT_EQ(node.Transfer(2560), -213);
  // Inputs within ±1280 map to 0.
  EXPECT_EQ(node.Transfer(1280), 0);
  EXPECT_EQ(node.Transfer(-1280), 0);
  // A difference far outside the table's points still gives a finite value of 1991.
  EXPECT_EQ(node.Transfer(-100000), 1991);
  node.Close();
  // Settings are changed between Close and the next Open. The test relies on the reopen to rebuild
  // the transfer from them.
  bench.settings.SetReal(DV_ATTR_SHARP_SMOOTH2_14, 1.0);
  bench.settings.SetReal(DV_ATTR_SHARP_SMOOTH2_15, 0.0);
  ASSERT_EQ(node.Open(), kStatusOk);
  // With these two values, the small differences now move the output and the large ones (-2560,
  // -9000) map to 0.
  EXPECT_EQ(node.Transfer(-1280), -142);
  EXPECT_EQ(node.Transfer(-1536), -99);
  // Still odd: ±1536 give ∓99.
  EXPECT_EQ(node.Transfer(1536), 99);
  EXPECT_EQ(node.Transfer(-2048), -14);
  EXPECT_EQ(node.Transfer(-2560), 0);
  EXPECT_EQ(node.Transfer(-9000), 0);
  node.Close();
  bench.settings.Set(DV_ATTR_TRANSPARENCY, 1);  // threshold 10: -2560 is now within it
  ASSERT_EQ(node.Open(), kStatusOk);
  // Checked both against TransferOf, with 10.0 as its fourth argument, and against the literal
  // value.
  EXPECT_EQ(node.Transfer(-2560), TransferOf(-2560, 1.0, 1.5, 10.0, 0.0));
  EXPECT_EQ(node.Transfer(-2560), -284);
  node.Close();
}

class SharpenSmoothAgainstReference : public ::testing::TestWithParam<SharpenCase> {};
TEST_P(SharpenSmoothAgainstReference, RandomPageExactly) {
  const SharpenCase& c = GetParam();
  SharpenBench bench;
  // The four real settings correspond, in order, to TransferOf's arguments 0.5, 60.0, 1.5 and 5.0
  // in the reference below.
  bench.settings.SetReal(DV_ATTR_SHARP_SMOOTH2_14, 0.5);
  bench.settings.SetReal(DV_ATTR_SHARP_SMOOTH2_15, 60.0);
  bench.settings.SetReal(DV_ATTR_SHARP_SMOOTH2_4, 1.5);
  bench.settings.SetReal(DV_ATTR_SHARP_SMOOTH2_9, 5.0);
  // A 4×4 page is filtered here, unlike the sharpen node, whose four_wide and four_high cases pass
  // through.
  const int32_t w = 4, h = 4, ch = c.colour ? 3 : 1;  // small pages are filtered too
  // Each case runs on a 4×4 page and on a 31×17 page.
  for (int32_t width : {w, 31}) {
    const int32_t lines = width == w ? h : 17;
    std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(width) * lines * ch, 5, 20000, 40000);
    PageSource source(c.colour, width, lines, page);
    CSharpenSmoothFilter node(&bench.bus);
    node.SetAttribute(DV_ATTR_SHARPEN_LEVEL, c.level);
    node.SetSource(&source);
    NodeRun run = RunNode(node, c.band);
    ASSERT_EQ(run.lines, lines);
    // The reference works in the gamma domain: g is a gamma-2.2 table with slope limit 4, and lin
    // is its inverse, used to return to sample values.
    CToneMap g(65536, 1), lin(65536, 1);
    g.SetGammaSlopeLimited(2.2, 4);
    lin.Invert(g);
    PageView p{page, width, lines, ch};
    std::vector<uint16_t> expected(page.size());
    for (int32_t y = 0; y < lines; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int32_t k = 0; k < ch; ++k) {
          int32_t v = p.At(x, y, k);
          // As in the sharpen reference, the first and last columns keep their input.
          if (x > 0 && x < width - 1) {
            // G gives the gamma-domain value of the neighbour at offset (dx, dy) in channel k.
            auto G = [&](int32_t dx, int32_t dy) { return static_cast<int32_t>(g.GetEntry(p.At(x + dx, y + dy, k))); };
            const int32_t a = G(0, 0);
            // The four second differences are along the main diagonal, the vertical, the
            // anti-diagonal and the horizontal. Each is 0 on a flat area, so the pixel is
            // unchanged there.
            const int32_t d[4] = {G(-1, -1) + G(1, 1) - 2 * a, G(0, -1) + G(0, 1) - 2 * a, G(1, -1) + G(-1, 1) - 2 * a,
                                  G(-1, 0) + G(1, 0) - 2 * a};
            // The centre's gamma value plus the transfer of each directional difference.
            int32_t sum = a;
            for (int32_t di : d) sum += TransferOf(di, 0.5, 1.5, 5.0, 60.0);
            // The sum is clamped to the table's 0..65535 range before the inverse lookup.
            v = lin.GetEntry(std::clamp(sum, 0, 65535));
          }
          expected[(static_cast<size_t>(y) * width + x) * ch + k] = static_cast<uint16_t>(v);
        }
    // The match must be exact, not within one.
    EXPECT_EQ(run.samples, expected) << "width " << width;
  }
}
INSTANTIATE_TEST_SUITE_P(Pages, SharpenSmoothAgainstReference,
                         ::testing::Values(SharpenCase{"gray_band1", false, 2, 0, 1}, SharpenCase{"gray_band3", false, 2, 0, 3},
                                           SharpenCase{"colour_band40", true, 2, 0, 40},
                                           SharpenCase{"colour_band3", true, 2, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
