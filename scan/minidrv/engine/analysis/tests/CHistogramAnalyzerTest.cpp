// The histogram, the cast and point conversions, the level conversions, the channel curves and the
// analyses of the histogram analyser, on histograms of synthetic pages.
#include "CHistogramAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnalysisTestSupport.h"

using namespace analysistest;

namespace {

// The analyser is abstract only through its subclasses' wishes; this one adds nothing.
class Analyzer : public CHistogramAnalyzer {
 public:
  Analyzer() : CHistogramAnalyzer(&bus) {}
  AttributeBus bus;
};

// Records the midtone levels a search tries.
class MidtoneProbe : public Analyzer {
 public:
  double MidtoneError(double m, bool) override {
    tried.push_back(m);
    // A bowl whose bottom lies beyond both bounds of the walk, so that it runs to them.
    return (m - target) * (m - target);
  }
  std::vector<double> tried;
  double target = 0.0;
};

TEST(CHistogram, EmptyHistogramAnswersTheFixedExtremes) {
  CHistogram h;
  EXPECT_EQ(h.Bins(), 4096);
  EXPECT_EQ(h.Total(), 0u);
  EXPECT_EQ(h.Mean(65536), 0.0);
  EXPECT_EQ(h.LowLevel(0.1, 65536), 0);
  EXPECT_EQ(h.HighLevel(0.5, 65536), 65520);
  EXPECT_EQ(h.PercentAtOrBelow(30000, 65536), 0.0);
}

TEST(CHistogram, PercentilesMeanAndBoundsOfOnePage) {
  CHistogram h;
  // 1000 pixels: 10 at bin 10, 980 at bin 2000, 10 at bin 4000.
  for (int i = 0; i < 10; ++i) h.AddValue(10);
  for (int i = 0; i < 980; ++i) h.AddValue(2000);
  for (int i = 0; i < 10; ++i) h.AddValue(4000);
  // Indices outside the bins are ignored, never written.
  h.AddValue(-1);
  h.AddValue(4096);
  h.AddValue(1 << 20);
  EXPECT_EQ(h.Total(), 1000u);
  EXPECT_EQ(h.GetBin(2000), 980u);
  EXPECT_EQ(h.GetBin(4096), 0u);
  EXPECT_EQ(h.GetBin(-5), 0u);
  EXPECT_EQ(h.LowLevel(0.5, 65536), 160);    // 5 counts lie in bin 10
  EXPECT_EQ(h.LowLevel(1.5, 65536), 32000);  // 15 counts need bin 2000
  EXPECT_EQ(h.HighLevel(1.0, 65536), 64000);
  EXPECT_EQ(h.HighLevel(2.0, 65536), 32000);
  EXPECT_NEAR(h.Mean(65536), (10 * 10 + 980 * 2000 + 10 * 4000) * 16 / 1000.0, 1e-9);
  EXPECT_DOUBLE_EQ(h.PercentAtOrBelow(160, 65536), 1.0);
  EXPECT_DOUBLE_EQ(h.PercentAtOrBelow(32000, 65536), 99.0);
  EXPECT_DOUBLE_EQ(h.PercentAtOrBelow(1e9, 65536), 100.0);
  EXPECT_DOUBLE_EQ(h.PercentAtOrBelow(-1e9, 65536), 0.0);
  // All counts in one bin give that level from both ends.
  CHistogram one;
  for (int i = 0; i < 7; ++i) one.AddValue(1234);
  EXPECT_EQ(one.LowLevel(0.1, 65536), 1234 * 16);
  EXPECT_EQ(one.HighLevel(0.5, 65536), 1234 * 16);
}

TEST(CHistogram, RemapMovesCountsThroughTheCurve) {
  CHistogram source, target;
  for (int i = 0; i < 3; ++i) source.AddValue(100);
  source.AddValue(4095);
  CToneMap invert;
  for (int32_t i = 0; i < 65536; ++i) invert.SetEntry(i, static_cast<uint16_t>(65535 - i));
  target.AddValue(7);  // cleared first
  target.Remap(source, invert);
  EXPECT_EQ(target.Total(), 4u);
  EXPECT_EQ(target.GetBin(4095 - 100), 3u);
  EXPECT_EQ(target.GetBin(0), 1u);
  EXPECT_EQ(target.GetBin(7), 0u);
  // A curve without entries leaves the target empty.
  CToneMap none(0);
  target.Remap(source, none);
  EXPECT_EQ(target.Total(), 0u);
}

TEST(AnalyzerCasts, ZeroCastGivesNeutralPointsAndBack) {
  Analyzer a;
  for (int32_t i = 0; i < 3; ++i) a.CastToGains(i, CastVector{});
  int32_t w[3], k[3];
  a.GetWhitePoints(w[0], w[1], w[2]);
  a.GetBlackPoints(k[0], k[1], k[2]);
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(w[c], 65535);
    EXPECT_EQ(k[c], 0);
    EXPECT_EQ(a.MidtoneGain(c), 32768);
  }
  for (int32_t i = -1; i < 5; ++i) {
    const CastVector v = a.GainsToCast(i);
    EXPECT_EQ(v.x, 0.0) << i;
    EXPECT_EQ(v.y, 0.0) << i;
  }
}

struct CastCase {
  const char* name;
  int32_t index;
  CastVector cast;
};

class AnalyzerCastRoundTrip : public ::testing::TestWithParam<CastCase> {};

// Midtone and shadow casts come back from their points (up to the rounding of the points).
TEST_P(AnalyzerCastRoundTrip, PointsGiveTheCastBack) {
  Analyzer a;
  const CastCase& c = GetParam();
  a.CastToGains(c.index, c.cast);
  const CastVector back = a.GainsToCast(c.index);
  CastVector expected = c.cast;
  expected.Limit();
  EXPECT_NEAR(back.x, expected.x, 2e-3);
  EXPECT_NEAR(back.y, expected.y, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Casts, AnalyzerCastRoundTrip,
    ::testing::Values(CastCase{"MidtoneRed", 1, {0.4, 0.0}}, CastCase{"MidtoneBlueGreen", 1, {-0.3, 0.5}},
                      CastCase{"MidtoneLongIsShortened", 1, {3.0, 4.0}}, CastCase{"ShadowGreen", 2, {-0.5, -0.8}},
                      CastCase{"ShadowRed", 2, {0.9, 0.1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyzerCasts, HighlightCastAlongRedKeepsRedAtFullScaleAndLiftsTheOthersAboveTheTable) {
  Analyzer a;
  CastVector red{1.0, 0.0};
  a.SetCast(0, red);
  a.BuildCurves();
  // The highlight cast is applied with the opposite sign: red keeps the full ramp; green and blue
  // ramp towards an input white level above the table and stay far below full scale inside it.
  int32_t w[3];
  a.GetWhitePoints(w[0], w[1], w[2]);
  EXPECT_EQ(w[0], 65535 - (65535 + 26214 + 65535) / 3 + 26214);
  EXPECT_EQ(a.GetCurve(0)->GetEntry(65534), 65534);
  EXPECT_NEAR(a.GetCurve(1)->GetEntry(65534), 65534.0 * 65535 / 104856, 2.0);
  EXPECT_EQ(a.GetCurve(1)->GetEntry(30000), a.GetCurve(2)->GetEntry(30000));
}

TEST(AnalyzerCasts, SetCastShortensALongVectorAndTheCallersCopy) {
  Analyzer a;
  CastVector v{3.0, 4.0};
  a.SetCast(1, v);
  EXPECT_NEAR(v.x, 0.6, 1e-12);
  EXPECT_NEAR(v.y, 0.8, 1e-12);
  EXPECT_NEAR(a.GetCast(1).Length(), 1.0, 1e-12);
  // Any index but 0 and 2 names the midtone cast.
  EXPECT_EQ(a.GetCast(7).x, a.GetCast(1).x);
}

struct LevelCase {
  const char* name;
  int32_t highlight, shadow;
  bool smallDivisor, alternative;
  int32_t white, outputHigh, black, outputLow;
};

class AnalyzerLevelConversion : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AnalyzerLevelConversion, LevelsGiveWhiteAndBlackEnds) {
  const LevelCase& c = GetParam();
  Analyzer a;
  a.SetAlternative(c.alternative);
  a.SetMode(false, c.smallDivisor);
  a.SetHighlight(c.highlight);
  a.SetShadow(c.shadow);
  a.HighlightToWhite();
  a.ShadowToBlack();
  EXPECT_EQ(a.WhiteLevel(), c.white);
  EXPECT_EQ(a.OutputHigh(), c.outputHigh);
  EXPECT_EQ(a.BlackLevel(), c.black);
  EXPECT_EQ(a.OutputLow(), c.outputLow);
  // And back to the levels.
  EXPECT_EQ(c.highlight < 0 ? a.OutputHighToHighlight(c.outputHigh) : a.WhiteToHighlight(c.white), c.highlight);
  EXPECT_EQ(c.shadow > 0 ? a.OutputLowToShadow(c.outputLow) : a.BlackToShadow(c.black), c.shadow);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, AnalyzerLevelConversion,
    ::testing::Values(LevelCase{"Neutral", 0, 0, false, false, 65535, 65535, 0, 0},
                      LevelCase{"HighlightMinus50", -50, 0, false, false, 65535, 57343, 0, 0},
                      LevelCase{"HighlightPlus50", 50, 0, false, false, 40959, 65535, 0, 0},
                      LevelCase{"ShadowMinus100Divisor30", 0, -100, false, false, 65535, 65535, 2184, 0},
                      LevelCase{"ShadowPlus100Divisor30", 0, 100, false, false, 65535, 65535, 0, 4369},
                      LevelCase{"ShadowMinus100Alternative", 0, -100, false, true, 65535, 65535, 6553, 0},
                      LevelCase{"ShadowPlus100SmallDivisor", 100, 100, true, true, 16384, 65535, 0, 18724}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyzerLevelSetters, SettersClampToTheLevelRange) {
  Analyzer a;
  a.SetHighlight(250);
  a.SetShadow(-250);
  a.SetMidtone(-101);
  EXPECT_EQ(a.GetHighlight(), 100);
  EXPECT_EQ(a.GetShadow(), -100);
  EXPECT_EQ(a.GetMidtone(), -100);
}

TEST(AnalyzerCurves, LevelsOutputRangeAndMidtoneShapeTheCurves) {
  Analyzer a;
  a.BuildCurves();
  EXPECT_FALSE(a.IsDirty());
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t i : {0, 1000, 30000, 65535}) EXPECT_EQ(a.GetCurve(c)->GetEntry(i), i);
  a.SetShadow(-100);   // black level 2184
  a.SetHighlight(50);  // white level 40959
  a.BuildCurves();
  EXPECT_EQ(a.GetCurve(0)->GetEntry(2184), 0);
  EXPECT_EQ(a.GetCurve(1)->GetEntry(40959), 65535);
  EXPECT_EQ(a.GetCurve(2)->GetEntry(65535), 65535);
  // Output range: shadow above 0 lifts the black end, highlight below 0 lowers the white end.
  a.SetShadow(100);
  a.SetHighlight(-50);
  a.BuildCurves();
  EXPECT_EQ(a.GetCurve(0)->GetEntry(0), 4369);
  EXPECT_EQ(a.GetCurve(0)->GetEntry(65535), 57343);
  // A positive midtone brightens the middle, a negative one darkens it; rebuilding starts afresh.
  a.SetShadow(0);
  a.SetHighlight(0);
  a.SetMidtone(60);
  a.BuildCurves();
  const uint16_t bright = a.GetCurve(1)->GetEntry(16384);
  a.SetMidtone(-60);
  a.BuildCurves();
  const uint16_t dark = a.GetCurve(1)->GetEntry(16384);
  EXPECT_GT(bright, 16384 + 4000);
  EXPECT_LT(dark, 16384 - 2000);
  a.SetMidtone(0);
  a.BuildCurves();
  EXPECT_EQ(a.GetCurve(1)->GetEntry(16384), 16384);
}

TEST(AnalyzerCurves, MidtoneCastBendsTheChannelsApart) {
  Analyzer a;
  CastVector red{0.6, 0.0};
  a.SetCast(1, red);
  a.BuildCurves();
  EXPECT_GT(a.MidtoneGain(0), 32768);
  EXPECT_LT(a.MidtoneGain(1), 32768);
  EXPECT_GT(a.GetCurve(0)->GetEntry(20000), a.GetCurve(1)->GetEntry(20000));
  EXPECT_EQ(a.GetCurve(1)->GetEntry(20000), a.GetCurve(2)->GetEntry(20000));
}

// white and black: the levels the analysis finds, which the published highlight and shadow carry.
struct PageCase {
  const char* name;
  bool gray;
  std::vector<Patch> page;
  int32_t white, black, highlight, shadow;
};

class AnalyzerPage : public ::testing::TestWithParam<PageCase> {};

// White and black levels of synthetic pages of known points, colour and gray.
TEST_P(AnalyzerPage, FindsWhiteAndBlackPoints) {
  const PageCase& c = GetParam();
  Analyzer a;
  a.SetMode(false, false);
  a.SetGray(c.gray);
  a.SetMidtone(40);
  Count(a, c.page);
  a.AnalyseLevels(1);
  EXPECT_EQ(a.WhiteToHighlight(c.white), c.highlight);
  EXPECT_EQ(a.BlackToShadow(c.black), c.shadow);
  EXPECT_EQ(a.GetHighlight(), c.highlight);
  EXPECT_EQ(a.GetShadow(), c.shadow);
  EXPECT_EQ(a.GetMidtone(), 0);
  // Levels only: no cast was searched.
  EXPECT_EQ(a.GetCast(1).Length(), 0.0);
  EXPECT_FALSE(a.IsDirty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AnalyzerPage,
    ::testing::Values(
        // Dark page: the white level never drops below 45874 without a shoulder, black at most 1507.
        PageCase{"DarkPageKeepsTheWhiteFloor", false, {Gray(8000, 500), Gray(40000, 500)}, 45874, 1507, 40, -69},
        PageCase{"DeepBlackIsFound", false, {Gray(480, 100), Gray(30000, 800), Gray(50000, 100)}, 50000, 480, 32, -22},
        // A strong shoulder just below the white point pulls the white level down.
        PageCase{"ColourShoulder", false, {Gray(20000, 590), Gray(56000, 400), Gray(60000, 10)}, 52320, 1507, 27, -69},
        PageCase{"GrayShoulder", true, {Gray(20000, 590), Gray(56000, 400), Gray(60000, 10)}, 58720, 1507, 14, -69},
        PageCase{"ColourModerateShoulder", false, {Gray(20000, 790), Gray(56000, 200), Gray(60000, 10)}, 56160, 1507, 19, -69},
        // Bright highlights with a band of light gray below them.
        PageCase{"LightGrayBand", false, {Gray(16000, 790), Gray(50400, 200), Gray(64000, 10)}, 60160, 1507, 11, -69},
        PageCase{"LightGrayBandGray", true, {Gray(16000, 790), Gray(50400, 200), Gray(64000, 10)}, 62720, 1507, 6, -69},
        // Colour page: the brightest channel sets the white level, the darkest the black level.
        PageCase{"ColourPoints", false, {Patch{50000, 48000, 47000, 100}, Patch{20000, 19000, 18000, 800}, Patch{600, 900, 1200, 100}}, 50000, 592, 32, -27},
        // A page of one bright colour is all shoulder.
        PageCase{"OneBrightColour", false, {Patch{50000, 48000, 47000, 900}, Patch{600, 900, 1200, 100}}, 40912, 592, 50, -27}),
    [](const auto& info) { return std::string(info.param.name); });

// A page of more than 2^32 / 100 pixels: the shoulder percentages must not wrap.
TEST(AnalyzerLevelsAnalysis, ShoulderOfALargePage) {
  Analyzer a;
  constexpr uint32_t kScale = 46000;  // 46 million pixels
  Count(a, {Gray(20000, 50 * kScale), Gray(56000, 940 * kScale), Gray(60000, 10 * kScale)});
  a.AnalyseLevels(1);
  EXPECT_EQ(a.GetHighlight(), a.WhiteToHighlight(52320));
}

TEST(AnalyzerLevelsAnalysis, ColourCastOfTheMidtonesIsFoundAndReducesTheSpread) {
  Analyzer a;
  a.SetMode(false, false);
  // Gray patches seen through a reddish cast.
  Count(a, {Patch{30000, 24000, 24000, 300}, Patch{16000, 11000, 11000, 300}, Patch{52000, 46000, 46000, 300},
            Gray(1000, 20), Gray(62000, 20)});
  Analyzer levelsOnly;
  Count(levelsOnly, {Patch{30000, 24000, 24000, 300}, Patch{16000, 11000, 11000, 300}, Patch{52000, 46000, 46000, 300},
                     Gray(1000, 20), Gray(62000, 20)});
  a.Analyse(0);
  levelsOnly.Analyse(1);
  EXPECT_EQ(a.GetHighlight(), levelsOnly.GetHighlight());
  // The midtone cast found corrects the red excess: it points away from red.
  const CastVector cast = a.GetCast(1);
  EXPECT_LT(cast.x, -0.05);
  EXPECT_NEAR(cast.y, 0.0, 0.05);
  EXPECT_LT(a.MidtoneGain(0), 32768);
  EXPECT_TRUE(a.CastsCommitted());
  EXPECT_TRUE(a.LevelsCommitted());
  // The curves built for it bring the red and green means closer together than the levels alone.
  auto spread = [](const CHistogramAnalyzer& x) {
    CHistogram r, g;
    r.Remap(*x.Histogram(0), *x.GetCurve(0));
    g.Remap(*x.Histogram(1), *x.GetCurve(1));
    return std::fabs(r.Mean(65536) - g.Mean(65536));
  };
  EXPECT_LT(spread(a), spread(levelsOnly) * 0.9);
}

TEST(AnalyzerAnalyse, ModeOneKeepsCastsAndModeTwoKeepsLevels) {
  const std::vector<Patch> page = {Patch{30000, 24000, 24000, 300}, Gray(1000, 20), Gray(50000, 50)};
  Analyzer levelsOnly;
  CastVector cast{0.1, -0.2};
  levelsOnly.SetCast(1, cast);
  CastVector shadow{-0.3, 0.0};
  levelsOnly.SetCast(2, shadow);
  Count(levelsOnly, page);
  levelsOnly.Analyse(1);
  EXPECT_DOUBLE_EQ(levelsOnly.GetCast(1).x, 0.1);
  EXPECT_DOUBLE_EQ(levelsOnly.GetCast(1).y, -0.2);
  EXPECT_DOUBLE_EQ(levelsOnly.GetCast(2).x, -0.3);
  EXPECT_NE(levelsOnly.GetHighlight(), 0);
  EXPECT_TRUE(levelsOnly.LevelsCommitted());
  EXPECT_FALSE(levelsOnly.CastsCommitted());

  Analyzer castsOnly;
  castsOnly.SetHighlight(12);
  castsOnly.SetShadow(-7);
  castsOnly.SetMidtone(33);
  Count(castsOnly, page);
  castsOnly.Analyse(2);
  EXPECT_EQ(castsOnly.GetHighlight(), 12);
  EXPECT_EQ(castsOnly.GetShadow(), -7);
  EXPECT_EQ(castsOnly.GetMidtone(), 33);
  EXPECT_LT(castsOnly.GetCast(1).x, 0.0);
  EXPECT_FALSE(castsOnly.LevelsCommitted());
  EXPECT_TRUE(castsOnly.CastsCommitted());
}

TEST(AnalyzerAnalyse, APageWithoutCountedPixelsKeepsLevelsAndCasts) {
  Analyzer a;
  a.SetHighlight(20);
  a.SetShadow(-30);
  CastVector cast{0.2, 0.1};
  a.SetCast(1, cast);
  a.Analyse(0);
  a.AnalyseLevels(0);
  EXPECT_EQ(a.GetHighlight(), 20);
  EXPECT_EQ(a.GetShadow(), -30);
  EXPECT_DOUBLE_EQ(a.GetCast(1).x, 0.2);
  EXPECT_FALSE(a.LevelsCommitted());
  EXPECT_FALSE(a.CastsCommitted());
}

TEST(AnalyzerAnalyse, RestoreBringsBackCommittedValuesOrResets) {
  Analyzer a;
  Count(a, {Patch{30000, 24000, 24000, 300}, Gray(1000, 20), Gray(50000, 50)});
  a.Analyse(0);
  const int16_t highlight = a.GetHighlight(), shadow = a.GetShadow();
  const CastVector cast = a.GetCast(1);
  a.SetHighlight(-80);
  a.SetShadow(90);
  CastVector other{-0.5, 0.5};
  a.SetCast(1, other);
  a.RestoreLevels(false);
  a.RestoreCasts(false);
  EXPECT_EQ(a.GetHighlight(), highlight);
  EXPECT_EQ(a.GetShadow(), shadow);
  EXPECT_DOUBLE_EQ(a.GetCast(1).x, cast.x);
  EXPECT_FALSE(a.IsDirty());
  a.RestoreLevels(true);
  a.RestoreCasts(true);
  EXPECT_EQ(a.GetHighlight(), 0);
  EXPECT_EQ(a.GetShadow(), 0);
  EXPECT_EQ(a.GetCast(1).Length(), 0.0);
}

TEST(AnalyzerColorBalance, BlackPageGivesNoCastAndFiniteLevels) {
  Analyzer a;
  a.SetAlternative(true);
  a.SetMode(false, false);
  Count(a, {Gray(0, 1000)});
  a.Analyse(0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(a.GetCast(i).x)) << i;
    EXPECT_TRUE(std::isfinite(a.GetCast(i).y)) << i;
  }
  EXPECT_EQ(a.GetCast(0).Length(), 0.0);
  EXPECT_EQ(a.BlackDivisor(), 10);
}

TEST(AnalyzerColorBalance, HighlightCastOfABluishPageIsFound) {
  Analyzer a;
  a.SetAlternative(true);
  Count(a, {Patch{40000, 42000, 52000, 300}, Patch{20000, 21000, 26000, 600}, Patch{2000, 2000, 2600, 100}});
  a.Analyse(0);
  // The highlight cast reproduces the white points: blue, the brightest, reaches full scale last.
  EXPECT_GT(a.GetCast(0).Length(), 0.05);
  int32_t w[3];
  a.GetWhitePoints(w[0], w[1], w[2]);
  EXPECT_GT(w[2], w[1]);
  EXPECT_GT(w[1], w[0]);
  EXPECT_LT(a.GetCurve(2)->GetEntry(40000), a.GetCurve(0)->GetEntry(40000));
  EXPECT_NEAR(a.CastWeight(0), 0.5, 1e-12);
  EXPECT_NEAR(a.CastWeight(2), 0.1, 1e-12);
}

TEST(AnalyzerSearchMidtone, StaysInsideItsBounds) {
  // Targets beyond both bounds, and near the start (where a step of equal error is not taken).
  for (const double target : {1000.0, -1000.0, 7.0}) {
    MidtoneProbe probe;
    probe.target = target;
    probe.SetMidtone(17);
    double m = 0;
    probe.SearchMidtone(m, 20, false);
    for (const double tried : probe.tried) {
      EXPECT_LE(tried, 80.0) << target;
      EXPECT_GE(tried, -60.0) << target;
    }
    EXPECT_EQ(probe.GetMidtone(), 17) << target;
    EXPECT_EQ(m, target > 100 ? 80.0 : target < -100 ? -60.0 : 0.0) << target;
    EXPECT_LE(probe.tried.size(), 203u);
  }
}

TEST(AnalyzerSearchCast, StopsAtTheLeastSpreadAndLeavesTheCurvesBuiltForIt) {
  Analyzer a;
  Count(a, {Patch{20000, 26000, 20000, 500}, Patch{40000, 47000, 40000, 500}});
  double x = 0, y = 0;
  const double error = a.SearchCast(x, y, 0.1);
  EXPECT_LT(error, a.GrayBalanceError(0, 0));
  // Green excess: the midtone cast found points away from green (240 degrees), towards magenta.
  EXPECT_GT(x, 0.0);
  EXPECT_GT(y, 0.0);
  EXPECT_NEAR(std::atan2(y, x) * 180 / M_PI, 60.0, 20.0);
  // The midtone cast itself is put back after each evaluation.
  EXPECT_EQ(a.GetCast(1).Length(), 0.0);
}

TEST(AnalyzerSetMode, PicksTheBlackDivisor) {
  Analyzer a;
  EXPECT_EQ(a.BlackDivisor(), 30);
  a.SetMode(false, true);
  EXPECT_EQ(a.BlackDivisor(), 7);
  a.SetAlternative(true);
  a.SetMode(false, false);
  EXPECT_EQ(a.BlackDivisor(), 10);
}

TEST(AnalyzerFixedLevels, FloorAndBlackFraction) {
  Analyzer a;
  a.SetMode(true, false);
  a.SetFixedBlackFraction(0.0015);
  Count(a, {Gray(20000, 900), Gray(40000, 100)});
  a.AnalyseLevels(1);
  // White 52428 (the floor), black 98.
  EXPECT_EQ(a.GetHighlight(), a.WhiteToHighlight(52428));
  EXPECT_EQ(a.GetShadow(), a.BlackToShadow(98));
  EXPECT_EQ(a.GetShadow(), -4);
  Analyzer bright;
  bright.SetMode(true, false);
  Count(bright, {Gray(20000, 900), Gray(60000, 100)});
  bright.AnalyseLevels(1);
  EXPECT_EQ(bright.GetHighlight(), bright.WhiteToHighlight(60000));
  EXPECT_EQ(bright.GetShadow(), 0);
}

}  // namespace

namespace {

// The same analyser that builds whole curves at every trial point of the cast search.
class WholeCurvesAnalyzer : public Analyzer {
 public:
  bool SampledSearch() const override { return false; }
  double Trial(double x, double y) { return TrialError(x, y); }
};

class SampledAnalyzer : public Analyzer {
 public:
  double Trial(double x, double y) { return TrialError(x, y); }
  double GrayBalanceError(double x, double y) override {
    ++wholeBuilds;
    return Analyzer::GrayBalanceError(x, y);
  }
  int32_t wholeBuilds = 0;
};

struct TrialCase {
  const char* name;
  int32_t midtone;   // composed into the curves when not 0
  int32_t shadow;    // above 0: an output range
  int32_t highlight;  // below 0: an output range
};

class AnalyzerTrialPoints : public ::testing::TestWithParam<TrialCase> {};

// The cast search's trial points, worked out at the bins' levels, weigh every cast as the whole
// curves do, and the search ends where it ended with whole curves, its curves built for that cast.
TEST_P(AnalyzerTrialPoints, WeighEveryCastAsWholeCurvesDo) {
  const TrialCase& c = GetParam();
  SampledAnalyzer sampled;
  WholeCurvesAnalyzer whole;
  for (Analyzer* a : {static_cast<Analyzer*>(&sampled), static_cast<Analyzer*>(&whole)}) {
    Count(*a, {Patch{20000, 26000, 20000, 500}, Patch{40000, 47000, 38000, 500}, Patch{3000, 2500, 4100, 40},
               Patch{61000, 60000, 64000, 30}});
    a->SetMidtone(c.midtone);
    a->SetShadow(c.shadow);
    a->SetHighlight(c.highlight);
    CastVector highlightCast{0.2, -0.1};
    a->SetCast(0, highlightCast);
  }
  for (const double x : {-0.3, 0.0, 0.07, 0.45})
    for (const double y : {-0.2, 0.0, 0.11}) EXPECT_EQ(sampled.Trial(x, y), whole.Trial(x, y)) << x << "," << y;
  EXPECT_EQ(sampled.wholeBuilds, 0);  // no trial point built whole curves
  double sx = 0, sy = 0, wx = 0, wy = 0;
  const double se = sampled.SearchCast(sx, sy, 0.1), we = whole.SearchCast(wx, wy, 0.1);
  EXPECT_EQ(se, we);
  EXPECT_EQ(sx, wx);
  EXPECT_EQ(sy, wy);
  EXPECT_EQ(sampled.wholeBuilds, 1);  // the point the search ends on
  for (int32_t ch = 0; ch < 3; ++ch)
    for (int32_t i = 0; i <= 65535; i += 97) ASSERT_EQ(sampled.GetCurve(ch)->GetEntry(i), whole.GetCurve(ch)->GetEntry(i)) << ch;
}

INSTANTIATE_TEST_SUITE_P(Curves, AnalyzerTrialPoints,
                         ::testing::Values(TrialCase{"LevelsAndCasts", 0, -20, 27}, TrialCase{"LighterMidtone", 40, -20, 27},
                                           TrialCase{"DarkerMidtone", -60, -5, 10},
                                           TrialCase{"OutputRange", 0, 30, -40}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
