// Brightness and contrast through the bus, the feeder and default-level settings, the presets and
// the gray curve of the reflective-scan analyser.
#include "CExposureAnalyzer.h"

#include <gtest/gtest.h>

#include <string>

#include "AnalysisTestSupport.h"
#include "AttributeIds.h"

using namespace analysistest;

namespace {

// Nothing in the engine owns the default white and feeder black levels; here a future caller owns
// them with their neutral values (1200: white 52428; 1000: black 0).
struct Fixture {
  // Members are built in declaration order, so the bus exists before the analyser, the settings
  // owner and the client take its address.
  AttributeBus bus;
  CExposureAnalyzer analyser{&bus};
  SettingsOwner settings{&bus, {{DV_ATTR_FEEDER, 0}, {DV_ATTR_DEFAULT_WHITE_LEVEL, 1200}, {DV_ATTR_FEEDER_BLACK_LEVEL, 1000}}};
  // The front end's side of the bus.
  CAttributeClient caller{&bus};
};

TEST(ExposureAnalyzer, NewAnalyserAnswersHighlight27AndBrightness1) {
  Fixture f;
  EXPECT_EQ(f.analyser.GetHighlight(), 27);
  EXPECT_EQ(f.analyser.GetShadow(), 0);
  EXPECT_EQ(f.analyser.GetMidtone(), 0);
  EXPECT_DOUBLE_EQ(f.analyser.CastWeight(0), 0.45);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_BRIGHTNESS), 1);
  EXPECT_EQ(f.analyser.WhiteLevel(), 52264);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_CONTRAST), 0);
  // Ids the analyser does not own are answered with 0.
  EXPECT_EQ(f.analyser.GetAttribute(DV_ATTR_EXPOSURE_PRESET), 0);
}

struct BrightnessCase {
  const char* name;
  int64_t brightness;
  int32_t white, outputHigh, highlight, readBack;
};

class ExposureBrightness : public ::testing::TestWithParam<BrightnessCase> {};

TEST_P(ExposureBrightness, SetThroughTheBus) {
  const BrightnessCase& c = GetParam();
  Fixture f;
  ASSERT_TRUE(SetAttributeLong(&f.caller, DV_ATTR_BRIGHTNESS, c.brightness));
  EXPECT_EQ(f.analyser.WhiteLevel(), c.white);
  EXPECT_EQ(f.analyser.OutputHigh(), c.outputHigh);
  EXPECT_EQ(f.analyser.GetHighlight(), c.highlight);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_BRIGHTNESS), c.readBack);
}

// The highlight tracks the white level as 100 x (65535 - white) / 49151, rounded, so 52428 gives
// 27 and 65329 gives 0. From -26 down, the white level stays at 65535 and the output high drops
// instead. The highlight then turns negative as -100 x (65535 - outputHigh) / 16384, so 65438
// gives -1 and 49151 gives -100. Zero reads back as 1, and -127 as -126.
INSTANTIATE_TEST_SUITE_P(
    Brightness, ExposureBrightness,
    ::testing::Values(BrightnessCase{"Zero", 0, 52428, 65535, 27, 1}, BrightnessCase{"One", 1, 52146, 65535, 27, 1},
                      BrightnessCase{"Brightest", 128, 16384, 65535, 100, 128},
                      BrightnessCase{"AboveRangeIsClamped", 999, 16384, 65535, 100, 128},
                      BrightnessCase{"Darkest", -127, 65535, 49151, -100, -126},
                      BrightnessCase{"BelowRangeIsClamped", -999, 65535, 49151, -100, -126},
                      BrightnessCase{"LastOfTheWhiteRange", -25, 65329, 65535, 0, -25},
                      BrightnessCase{"FirstOfTheOutputRange", -26, 65535, 65438, -1, -26}),
    [](const auto& info) { return std::string(info.param.name); });

struct ContrastCase {
  const char* name;
  int64_t contrast;
  int32_t black, outputLow, shadow, readBack;
};

class ExposureContrast : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(ExposureContrast, SetThroughTheBus) {
  const ContrastCase& c = GetParam();
  Fixture f;
  ASSERT_TRUE(SetAttributeLong(&f.caller, DV_ATTR_CONTRAST, c.contrast));
  EXPECT_EQ(f.analyser.BlackLevel(), c.black);
  EXPECT_EQ(f.analyser.OutputLow(), c.outputLow);
  EXPECT_EQ(f.analyser.GetShadow(), c.shadow);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_CONTRAST), c.readBack);
}

// The black level scales with contrast: 64 gives half of 2185, rounded down to 1092. The shadow
// scales with it, -100 x 64 / 128 = -50. Negative contrast raises the output low instead, and -127
// reads back as -127.
INSTANTIATE_TEST_SUITE_P(Contrast, ExposureContrast,
                         ::testing::Values(ContrastCase{"Zero", 0, 0, 0, 0, 0}, ContrastCase{"Strongest", 128, 2185, 0, -100, 128},
                                           ContrastCase{"Weakest", -127, 0, 4369, 100, -127},
                                           ContrastCase{"Middle", 64, 1092, 0, -50, 64},
                                           ContrastCase{"BelowRangeIsClamped", -500, 0, 4369, 100, -127}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the feeder black level is the neutral 1000, switching the feeder on or off leaves the
// shadow and the built curves as they are.
TEST(ExposureAnalyzer, FeederWithoutBlackLevelChangesNothing) {
  Fixture f;
  f.analyser.BuildCurves();
  f.settings.Change(DV_ATTR_FEEDER, 1);
  EXPECT_TRUE(f.analyser.Feeder());
  EXPECT_EQ(f.analyser.GetShadow(), 0);
  EXPECT_FALSE(f.analyser.IsDirty());
  f.settings.Change(DV_ATTR_FEEDER, 0);
  EXPECT_FALSE(f.analyser.Feeder());
  EXPECT_EQ(f.analyser.GetShadow(), 0);
  EXPECT_FALSE(f.analyser.IsDirty());
}

TEST(ExposureAnalyzer, FeederBlackLevelDarkensTheShadowOnlyWithTheFeeder) {
  Fixture f;
  // The black level is 65535 x (1000 - setting) / 1000, so 990 gives 655.35, kept as 655.
  f.settings.Change(DV_ATTR_FEEDER_BLACK_LEVEL, 990);  // black level 655
  EXPECT_EQ(f.analyser.FeederBlack(), 655);
  EXPECT_EQ(f.analyser.GetShadow(), 0);
  f.settings.Change(DV_ATTR_FEEDER, 1);
  // 655 against the 2185 black level that gives shadow -100 comes to -30.
  EXPECT_EQ(f.analyser.GetShadow(), -30);
  f.settings.Change(DV_ATTR_FEEDER, 0);
  EXPECT_EQ(f.analyser.GetShadow(), 0);
  // A black level above full scale's reach stays a level of the sample range, never wraps.
  f.settings.Change(DV_ATTR_FEEDER_BLACK_LEVEL, 1500);
  // 1500 gives a negative level, held at 0, and -40 gives 104 percent of full scale, held at
  // 65535.
  EXPECT_EQ(f.analyser.FeederBlack(), 0);
  f.settings.Change(DV_ATTR_FEEDER_BLACK_LEVEL, -40);
  EXPECT_EQ(f.analyser.FeederBlack(), 65535);
}

struct DefaultWhiteCase {
  const char* name;
  int64_t setting;
  int32_t defaultWhite, highlight;
};

class ExposureDefaultWhite : public ::testing::TestWithParam<DefaultWhiteCase> {};

TEST_P(ExposureDefaultWhite, MovesTheUntouchedHighlight) {
  const DefaultWhiteCase& c = GetParam();
  Fixture f;
  f.settings.Change(DV_ATTR_DEFAULT_WHITE_LEVEL, c.setting);
  // The default white is 65535 x (2000 - setting) / 1000 kept within the sample range, and the
  // highlight follows it. For example, 1500 gives 32767.5, rounded to 32768, and 100 x 32767 /
  // 49151 rounds to 67.
  EXPECT_EQ(f.analyser.DefaultWhite(), c.defaultWhite);
  EXPECT_EQ(f.analyser.GetHighlight(), c.highlight);
  // Resetting the levels goes back to the default too.
  f.analyser.SetHighlight(-40);
  // ResetLevels returns the highlight to the value the default white gives, not to 0.
  f.analyser.ResetLevels();
  EXPECT_EQ(f.analyser.GetHighlight(), c.highlight);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultWhite, ExposureDefaultWhite,
    ::testing::Values(DefaultWhiteCase{"FullScale", 1000, 65535, 0}, DefaultWhiteCase{"Unchanged", 1200, 52428, 27},
                      DefaultWhiteCase{"Half", 1500, 32768, 67}, DefaultWhiteCase{"Black", 2000, 0, 100},
                      // Below 1000 the level would pass full scale: it stays there instead of wrapping.
                      DefaultWhiteCase{"BelowFullScaleStaysAtFullScale", 500, 65535, 0},
                      DefaultWhiteCase{"ZeroStaysAtFullScale", 0, 65535, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PresetCase {
  const char* name;
  int64_t preset;
  int32_t highlight, midtone;
  std::vector<int32_t> heard;
};

class ExposurePreset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(ExposurePreset, ResetsTheShadowAndSetsTheLevels) {
  const PresetCase& c = GetParam();
  Fixture f;
  // Records, in order, the reset event and the auto-level attributes that the preset announces on
  // the bus.
  Listener listener(&f.bus, {DV_EVT_RESET_EXPOSURE, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE});
  // The shadow and highlight are set away from their defaults to show what each preset resets: the
  // shadow returns to 0 in every case, while presets 3 to 5 keep highlight 30.
  f.analyser.SetShadow(-40);
  f.analyser.SetBrightness(-26);  // white level 65535
  f.analyser.SetHighlight(30);
  ASSERT_TRUE(SetAttributeLong(&f.caller, DV_ATTR_EXPOSURE_PRESET, c.preset));
  EXPECT_EQ(f.analyser.GetShadow(), 0);
  EXPECT_EQ(f.analyser.GetHighlight(), c.highlight);
  EXPECT_EQ(f.analyser.GetMidtone(), c.midtone);
  EXPECT_EQ(listener.heard, c.heard);
}

// The darker presets announce and set the highlight as well as the midtone, while the lighter ones
// set only the midtone. Midtones step by about a third of 100 in each direction.
INSTANTIATE_TEST_SUITE_P(
    Presets, ExposurePreset,
    ::testing::Values(
        // 65535 x 1.2 lies above the table: highlight 0.
        PresetCase{"Darker", 1, 0, -67, {DV_EVT_RESET_EXPOSURE, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_MIDTONE}},
        PresetCase{"SlightlyDarker", 2, 0, -33, {DV_EVT_RESET_EXPOSURE, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_MIDTONE}},
        PresetCase{"OnlyResets", 3, 30, 0, {DV_EVT_RESET_EXPOSURE, DV_ATTR_AUTO_SHADOW}},
        PresetCase{"Lighter", 4, 30, 33, {DV_EVT_RESET_EXPOSURE, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE}},
        PresetCase{"Lightest", 5, 30, 67, {DV_EVT_RESET_EXPOSURE, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExposureAnalyzer, GrayCurveCarriesLevelsOutputRangeAndMidtoneWithoutCasts) {
  Fixture f;
  f.analyser.SetBrightness(128);  // white 16384
  f.analyser.SetContrast(128);    // black 2185, shadow -100
  CastVector cast{0.8, 0.0};
  f.analyser.SetCast(1, cast);
  f.analyser.BuildCurves();
  const CToneMap* gray = f.analyser.GetGrayCurve();
  ASSERT_NE(gray, nullptr);
  // With white 16384 and black 2185, input 2184 lies below black and 16384 sits at white, so they
  // map to 0 and 65535.
  EXPECT_EQ(gray->GetEntry(2184), 0);
  EXPECT_EQ(gray->GetEntry(16384), 65535);
  // The cast bends the channel curves apart but leaves the gray curve alone.
  EXPECT_NE(f.analyser.GetCurve(0)->GetEntry(8000), f.analyser.GetCurve(1)->GetEntry(8000));
  const uint16_t middle = gray->GetEntry(8000);
  f.analyser.SetMidtone(50);
  f.analyser.BuildCurves();
  // A positive midtone raises the middle of the gray curve. The pointer taken earlier still shows
  // this, so the same curve object is rebuilt in place.
  EXPECT_GT(gray->GetEntry(8000), middle);
  f.analyser.SetBrightness(-127);  // output high 49151
  f.analyser.SetContrast(-127);    // output low 4369
  f.analyser.SetMidtone(0);
  f.analyser.BuildCurves();
  // With the darkest brightness and the weakest contrast, the output range shrinks to 4369 at the
  // bottom and about 49151 at the top.
  EXPECT_EQ(gray->GetEntry(0), 4369);
  EXPECT_EQ(gray->GetEntry(65535), 49152);
  // Clean: nothing is rebuilt.
  EXPECT_FALSE(f.analyser.IsDirty());
}

// MapLinearReal maps its first argument from the input range given by the next two onto the output
// range given by the last two, clamped at both ends. A reversed input range maps in reverse, and 3
// against the empty range 7..7 gives the output high of 9.
TEST(ExposureAnalyzer, MapLinearRealClampsBothDirections) {
  EXPECT_DOUBLE_EQ(MapLinearReal(5, 0, 10, 0, 1), 0.5);
  EXPECT_DOUBLE_EQ(MapLinearReal(-5, 0, 10, 0, 1), 0.0);
  EXPECT_DOUBLE_EQ(MapLinearReal(15, 0, 10, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(MapLinearReal(15, 10, 0, 0, 1), 0.0);
  EXPECT_DOUBLE_EQ(MapLinearReal(-5, 10, 0, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(MapLinearReal(3, 7, 7, 2, 9), 9.0);
}

}  // namespace
