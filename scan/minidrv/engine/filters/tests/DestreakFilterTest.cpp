// Destreak filter: its settings file (read from the module's own folder), resolution steps,
// flat and narrow lines, the restriction rules and a random page against a double evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AttributeIds.h"
#include "CDestreakFilter.h"
#include "FilterTestSupport.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

// One row of the settings-file table: the text written for each key, where a null pointer leaves
// that key out of the file, and the rule and kernel size expected back.
struct SettingsCase {
  const char* name;
  const char16_t* rule;  // null: key missing
  const char16_t* size;
  int32_t expectedRule, expectedSize;
};
class DestreakSettingsFile : public ::testing::TestWithParam<SettingsCase> {};
// The temporary machine keeps the file and folder made here apart from the real disk; the two keys
// go into section Streak of streak.ini and are read back through ReadDestreakSettings.
TEST_P(DestreakSettingsFile, ValuesOrFallbacks) {
  const SettingsCase& c = GetParam();
  platform::testing::TempMachine machine;
  const std::u16string file = u"C:\\streaktest\\streak.ini";
  // The folder is made first so the profile writes have somewhere to put the file.
  CreateDirectoryW(u"C:\\streaktest", nullptr);
  if (c.rule) WritePrivateProfileStringW(u"Streak", u"Use Restrictions", c.rule, file.c_str());
  if (c.size) WritePrivateProfileStringW(u"Streak", u"Destreak kernel size", c.size, file.c_str());
  const DestreakSettings s = ReadDestreakSettings(file);
  EXPECT_EQ(s.restrictionRule, c.expectedRule);
  EXPECT_EQ(s.meanSize, c.expectedSize);
}
// The rows show how each key is read: leading digits are taken and trailing text is ignored ("5
// rules" gives 5, "3x" gives 3). A missing key, rule 7, size 4 or a negative value each give the
// fallbacks 2 and 5. Text without digits gives rule 0 but the size fallback 5.
INSTANTIATE_TEST_SUITE_P(Table, DestreakSettingsFile,
                         ::testing::Values(SettingsCase{"given", u"4", u"3", 4, 3}, SettingsCase{"missing", nullptr, nullptr, 2, 5},
                                           SettingsCase{"out_of_range", u"7", u"4", 2, 5},
                                           SettingsCase{"trailing_text", u"5 rules", u"3x", 5, 3},
                                           SettingsCase{"no_digits", u"many", u"big", 0, 5},
                                           SettingsCase{"negative", u"-1", u"-5", 2, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected probe results read as rule then size: 25 for the fallbacks 2 and 5, and 43 for the
// 4 and 3 written beside the module.
TEST(DestreakSettings, ReadFromTheModulesFolderNotTheProgramsFolder) {
  platform::testing::TempMachine machine;
  const char16_t* moduleFolder = u"C:\\Program Files\\Scanner\\driver";
  const char16_t* programFolder = u"C:\\Program Files\\Host";
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"streakprobe.dll", moduleFolder)) << GetLastError();
  CreateDirectoryW(programFolder, nullptr);
  WritePrivateProfileStringW(u"Streak", u"Use Restrictions", u"1", u"C:\\Program Files\\Host\\streak.ini");
  WritePrivateProfileStringW(u"Streak", u"Destreak kernel size", u"3", u"C:\\Program Files\\Host\\streak.ini");
  // The host folder holds a file with rule 1 and size 3, so a probe that read the program's folder
  // would return 13 instead of the fallbacks.
  platform::SetApplicationPath(u"C:\\Program Files\\Host\\host.exe");
  HMODULE module = LoadLibraryW(u"C:\\Program Files\\Scanner\\driver\\streakprobe.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  auto probe = reinterpret_cast<int (*)()>(GetProcAddress(module, "ProbeStreakSettings"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 25);  // the program's file is not read: fallbacks
  // The module stays loaded while these keys are written, and the next probe sees them, so the
  // file is read again on each probe call.
  WritePrivateProfileStringW(u"Streak", u"Use Restrictions", u"4", u"C:\\Program Files\\Scanner\\driver\\streak.ini");
  WritePrivateProfileStringW(u"Streak", u"Destreak kernel size", u"3", u"C:\\Program Files\\Scanner\\driver\\streak.ini");
  EXPECT_EQ(probe(), 43);
  FreeLibrary(module);
  // Cleared so later tests do not see the host path.
  platform::SetApplicationPath(u"");
}

// A bus that switches the filter on for reflective scans.
struct DestreakBench {
  // Declared before the settings owner, so the bus is built first and still exists when the owner
  // unregisters its ids in its destructor.
  AttributeBus bus;
  SettingsOwner settings{&bus};
  // The reflective mode picks step and strength together with the resolution, as the steps table
  // shows.
  explicit DestreakBench(int32_t reflectiveMode) { settings.Set(DV_ATTR_DESTREAK_REFLECTIVE, reflectiveMode); }
};

struct StepCase {
  const char* name;
  int32_t mode, dpi, step;
  double strength;
};
class DestreakSteps : public ::testing::TestWithParam<StepCase> {};
// Open derives the filter's public step and strength from the mode and the source's horizontal
// resolution; the page content does not matter here.
TEST_P(DestreakSteps, ByResolution) {
  const StepCase& c = GetParam();
  DestreakBench bench(c.mode);
  PageSource source(false, 12, 3, std::vector<uint16_t>(36, 1000));
  source.outputFormat.xResolution = c.dpi;
  CDestreakFilter node(&bench.bus);
  node.SetSource(&source);
  ASSERT_EQ(node.Open(), kStatusOk);
  // In the table, mode 1 keeps step 1 while strength goes from 1 at 600 dpi to 2 at 601 and to
  // 0.125 at 75. Mode 2 gives step 2 at 1200 dpi, step 3 with strength 2.5 at 1201, and step 1 at
  // 300.
  EXPECT_EQ(node.step, c.step);
  EXPECT_DOUBLE_EQ(node.strength, c.strength);
  node.Close();
}
INSTANTIATE_TEST_SUITE_P(Table, DestreakSteps,
                         ::testing::Values(StepCase{"one_600", 1, 600, 1, 1.0}, StepCase{"one_601", 1, 601, 1, 2.0},
                                           StepCase{"one_75", 1, 75, 1, 0.125}, StepCase{"two_1200", 2, 1200, 2, 2.0},
                                           StepCase{"two_1201", 2, 1201, 3, 2.5}, StepCase{"two_300", 2, 300, 1, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The inner block has a bus with no settings owner, so the filter stays off; its bus and node are
// gone before the bench below is built.
TEST(CDestreakFilter, WithoutOwnersOrOnNarrowLinesPagesPassUnchanged) {
  {
    AttributeBus bus;
    std::vector<uint16_t> page = RandomSamples(20 * 6 * 3, 1);
    PageSource source(true, 20, 6, page);
    CDestreakFilter node(&bus);
    node.SetSource(&source);
    EXPECT_EQ(RunNode(node, 3).samples, page);
  }
  DestreakBench bench(1);
  // A gray line of 8 pixels with mode 1 on is still too narrow for the filter, so it passes
  // unchanged.
  std::vector<uint16_t> page = RandomSamples(8 * 5, 2);
  PageSource source(false, 8, 5, page);
  CDestreakFilter node(&bench.bus);
  node.SetSource(&source);
  EXPECT_EQ(RunNode(node, 1).samples, page);
}

// On a flat line the correction is zero, so a pixel only makes the trip root then square, and the
// floor in each step can lose one. For 2: floor(sqrt(2 × 65536)) = 362, and 362² / 65536 = 1.99,
// which gives 1. For 1000: 8095² / 65536 = 999.89, which gives 999.
TEST(CDestreakFilter, FlatLinesComeBackThroughTheSquareRootDomain) {
  DestreakBench bench(1);
  const uint16_t values[] = {0, 1, 100, 2, 1000, 65535};
  const uint16_t expected[] = {0, 1, 100, 1, 999, 65534};
  for (size_t i = 0; i < std::size(values); ++i) {
    PageSource source(false, 12, 2, std::vector<uint16_t>(24, values[i]));
    CDestreakFilter node(&bench.bus);
    node.SetSource(&source);
    // The band of 40 is larger than the two-line page, so one read returns both lines.
    NodeRun run = RunNode(node, 40);
    ASSERT_EQ(run.lines, 2);
    EXPECT_EQ(run.samples[0], values[i]);  // the first 2 × step pixels are not touched
    EXPECT_EQ(run.samples[1], values[i]);
    EXPECT_EQ(run.samples[5], expected[i]) << values[i];
    // Pixel 11 lies in the right margin, which starts at w − 2 × step = 10.
    EXPECT_EQ(run.samples[11], values[i]);
  }
}

// At step 2 the margins are 4 pixels on each side, so on a 9-pixel line only x = 4 lies inside the
// corrected span.
TEST(CDestreakFilter, NineWideAtStepTwoCorrectsOnlyTheMiddlePixel) {
  DestreakBench bench(2);
  std::vector<uint16_t> page = {900, 5000, 700, 30000, 4000, 800, 20000, 100, 6000};
  PageSource source(false, 9, 1, page);
  source.outputFormat.xResolution = 1200;
  CDestreakFilter node(&bench.bus);
  node.SetSource(&source);
  NodeRun run = RunNode(node, 1);
  ASSERT_EQ(run.lines, 1);
  for (int32_t x = 0; x < 9; ++x)
    if (x != 4) {
      EXPECT_EQ(run.samples[x], page[x]) << x;
    }
  EXPECT_NE(run.samples[4], page[4]);
}

// The algorithm without restrictions evaluated on its own in double precision: the correction
// found on the detection channel moves every channel of the pixel.
std::vector<uint16_t> ReferenceDestreak(const std::vector<uint16_t>& page, int32_t w, int32_t h, int32_t ch,
                                        int32_t detect, int32_t a, double strength) {
  // root gives 256 × sqrt(y), floored, so 65535 maps near 65535. square undoes it with integer
  // division in 64 bits, because 65535² does not fit in 32 bits.
  auto root = [](int32_t y) { return std::floor(std::sqrt(y * 65536.0)); };
  auto square = [](int32_t y) { return static_cast<uint16_t>(static_cast<int64_t>(y) * y / 65536); };
  // The taps sum to 1, so smoothing a flat run leaves it unchanged; they are spaced `a` pixels
  // apart.
  const double taps[5] = {0.138, 0.222, 0.28, 0.222, 0.138};
  std::vector<uint16_t> out(page);
  auto at = [&](int32_t x, int32_t y, int32_t k) { return page[(static_cast<size_t>(y) * w + x) * ch + k]; };
  for (int32_t y = 0; y < h; ++y) {
    // v holds the detection channel's roots and s their smoothed values; inside the 2a margins s
    // is the five-tap sum, and outside them s equals v.
    std::vector<double> v(w), s(w);
    for (int32_t x = 0; x < w; ++x) v[x] = root(at(x, y, detect));
    for (int32_t x = 0; x < w; ++x) {
      s[x] = v[x];
      if (x >= 2 * a && x < w - 2 * a) {
        s[x] = 0;
        for (int t = -2; t <= 2; ++t) s[x] += taps[t + 2] * v[x + t * a];
      }
    }
    for (int32_t x = 2 * a; x < w - 2 * a; ++x) {
      // The pixel's root is compared with the smoothed values one step left, here and one step
      // right.
      const double d[3] = {std::fabs(v[x] - s[x - a]), std::fabs(v[x] - s[x]), std::fabs(v[x] - s[x + a])};
      const double m = std::min({d[0], d[1], d[2]});
      double wt[3], total = 0;
      // Each weight is 3 / (excess over the nearest distance + 1), capped at 1. The nearest
      // distance and any within 2 of it weigh 1, and an excess of 5 weighs 0.5.
      for (int i = 0; i < 3; ++i) total += wt[i] = std::min(3 / (d[i] - m + 1), 1.0);
      double delta = 0;
      // The correction is the weighted mean of the residuals v − s at the three positions.
      for (int i = 0; i < 3; ++i) delta += (v[x + (i - 1) * a] - s[x + (i - 1) * a]) * wt[i] / total;
      for (int32_t k = 0; k < ch; ++k) {
        // The same correction times strength moves the root of every channel. The sum is clamped
        // to 0..65535, truncated and squared back.
        const double yv = std::clamp(root(at(x, y, k)) + strength * delta, 0.0, 65535.0);
        out[(static_cast<size_t>(y) * w + x) * ch + k] = square(static_cast<int32_t>(yv));
      }
    }
  }
  return out;
}

// Gray and colour pages are read in bands of 1, 3 and 40 lines; 40 is more than the 9 lines of the
// page.
TEST(CDestreakFilter, RandomPagesMatchAnIndependentEvaluation) {
  for (bool colour : {false, true})
    for (int32_t band : {1, 3, 40}) {
      DestreakBench bench(2);
      // Channel 3 matches detection index 2 in the reference, and gray pages detect on their only
      // channel.
      bench.settings.Set(DV_ATTR_DESTREAK_CHANNEL, 3);  // blue detects (colour pages)
      const int32_t w = 41, h = 9, ch = colour ? 3 : 1;
      // The seed depends on the band, so each band size runs on a different page.
      std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(w) * h * ch, 60 + band);
      PageSource source(colour, w, h, page);
      source.outputFormat.xResolution = 1200;  // step 2, strength 2
      CDestreakFilter node(&bench.bus);
      node.SetSource(&source);
      NodeRun run = RunNode(node, band);
      EXPECT_EQ(run.samples, ReferenceDestreak(page, w, h, ch, colour ? 2 : 0, 2, 2.0))
          << (colour ? "colour" : "gray") << " band " << band;
    }
}

TEST(CDestreakFilter, RuleFiveMarksDarkPixelsNearTheirMeansWhite) {
  platform::testing::TempMachine machine;  // no settings file beside the program: rule 2, size 5
  DestreakBench bench(1);
  bench.settings.Set(DV_ATTR_DESTREAK_CHANNEL, 2);    // green
  bench.settings.Set(DV_ATTR_DESTREAK_REFERENCE, 3);  // blue: restrictions on
  bench.settings.Set(DV_ATTR_DESTREAK_THRESHOLD, 1000);
  CDestreakFilter node(&bench.bus);
  // The rule is set on the node itself after construction, and the runs below use it.
  node.restrictionRule = 5;
  // Red and green well below blue, flat: their means are below the blue mean and the samples sit
  // on their means.
  const int32_t w = 12, h = 5;
  std::vector<uint16_t> page;
  // Every pixel is red 4000, green 5000 and blue 40000.
  for (int32_t i = 0; i < w * h; ++i) page.insert(page.end(), {4000, 5000, 40000});
  PageSource source(true, w, h, page);
  node.SetSource(&source);
  NodeRun run = RunNode(node, 3);
  ASSERT_EQ(run.lines, h);
  // Index 3 × 5 is the red sample of pixel 5, and 3 × 5 + 2 is its blue sample.
  EXPECT_EQ(run.samples[3 * 5], 65535);
  EXPECT_EQ(run.samples[3 * 5 + 2], 65535);
  EXPECT_EQ(run.samples[0], 4000);  // the margins stay
  // The same node runs again on a fresh source; with rule 0, pixel 5's red is no longer set to
  // white.
  node.restrictionRule = 0;
  PageSource again(true, w, h, page);
  node.SetSource(&again);
  run = RunNode(node, 3);
  EXPECT_NE(run.samples[3 * 5], 65535);
}

}  // namespace
