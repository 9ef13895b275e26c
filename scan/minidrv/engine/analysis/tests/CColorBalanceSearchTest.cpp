// The colour-balance search of negative film: curve placement, gamma and level conversions, the
// pull toward the brightest samples, the film classes and what each analysis mode keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "AnalysisTestSupport.h"
#include "CColorBalanceSearch.h"
#include "platform/testing/AllocationFailure.h"

using namespace analysistest;

namespace {

int32_t LargestDifference(const CToneMap& a, const CToneMap& b) {
  int32_t worst = 0;
  for (int32_t i = 0; i < 65536; ++i) worst = std::max(worst, std::abs(a.GetEntry(i) - b.GetEntry(i)));
  return worst;
}

TEST(ColorBalanceSearch, ANewSearchIsPerChannelAndPlacesTheCurvesByTheMidtoneCastOffset) {
  CColorBalanceSearch search(0.0);
  EXPECT_EQ(search.FilmClass(), CColorBalanceSearch::kFilmUndecided);
  search.BuildCurves();
  EXPECT_EQ(search.FilmClass(), CColorBalanceSearch::kFilmPerChannel);  // the red mean is 0
  EXPECT_FALSE(search.SingleCurve());

  // The same curves from shifts 0.38, 0.373971125 and 0.296028875 with the offset cancelled.
  CColorBalanceSearch placed(0.0);
  CastVector cancel{-0.1, 0.15};
  placed.SetCast(CAnalysisBase::kMidtoneCast, cancel);
  placed.SetChannelShift(0, 0.38 - 0.35);
  placed.SetChannelShift(1, 0.373971125 - 0.35);
  placed.SetChannelShift(2, 0.296028875 - 0.35);
  placed.BuildCurves();
  for (int32_t c = 0; c < 3; ++c) {
    ASSERT_NE(search.GetCurve(c), nullptr);
    EXPECT_LE(LargestDifference(*search.GetCurve(c), *placed.GetCurve(c)), 1) << c;
  }
  // The offset does move them apart: the red curve is not the green one.
  EXPECT_GT(LargestDifference(*search.GetCurve(0), *search.GetCurve(1)), 100);
}

struct GammaCase {
  const char* name;
  double gamma;
  int16_t midtone;
  bool inRange;
  int16_t highlight;  // after SetGammaAndLevels
  int16_t shadow;
};

class ColorBalanceGamma : public ::testing::TestWithParam<GammaCase> {};

TEST_P(ColorBalanceGamma, MidtoneAndLevels) {
  const GammaCase& c = GetParam();
  CColorBalanceSearch search(0.0);
  EXPECT_EQ(search.SetMidtoneFromGamma(c.gamma), c.inRange);
  EXPECT_EQ(search.GetMidtone(), c.midtone);  // stored as it is, also outside -100..100
  search.SetGammaAndLevels(c.gamma);
  EXPECT_EQ(search.GetHighlight(), c.highlight);
  EXPECT_EQ(search.GetShadow(), c.shadow);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ColorBalanceGamma,
    ::testing::Values(GammaCase{"StartGamma", 0.35, 0, true, 0, 0},
                      GammaCase{"Above100", 1.36, 101, false, -25, -20},
                      GammaCase{"Below100", -0.66, -101, false, 30, 30},
                      GammaCase{"MinusFifty", -0.15, -50, true, 15, 15},
                      GammaCase{"ThirtyFiveRoundsTowardZero", 0.705, 35, true, -12, -10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorBalanceSearch, MidtoneToGammaIsTheInverse) {
  EXPECT_DOUBLE_EQ(CColorBalanceSearch::MidtoneToGamma(0), 0.35);
  EXPECT_DOUBLE_EQ(CColorBalanceSearch::MidtoneToGamma(-35), 0.0);
  EXPECT_DOUBLE_EQ(CColorBalanceSearch::Luma(1, 1, 1), 1.0);
}

// Without page statistics every offset balances equally; the brightest samples then decide.
struct PullCase {
  const char* name;
  uint16_t r, g, b;
  bool pulled;
};

class ColorBalancePull : public ::testing::TestWithParam<PullCase> {};

TEST_P(ColorBalancePull, TowardTheBrightestSamplesOnlyWhenAllChannelsAreLit) {
  const PullCase& c = GetParam();
  CColorBalanceSearch search(0.0);
  for (int i = 0; i < 10; ++i) search.AddSample(c.r, c.g, c.b, false);  // bright list only
  double o[3] = {0, 0, 0};
  search.SearchBalance(o[0], o[1], o[2], 0.2);
  double d[3] = {0, 0, 0};
  if (c.pulled) {
    d[0] = CAnalysisBase::Density(c.r), d[1] = CAnalysisBase::Density(c.g), d[2] = CAnalysisBase::Density(c.b);
    const double mean = (d[0] + d[1] + d[2]) / 3;
    for (double& v : d) v -= mean;
  }
  // The offsets start at the balance (0, 0, 0), far from the samples: weight 0.3 stays on them.
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(o[i], 0.7 * d[i], 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(Samples, ColorBalancePull,
                         ::testing::Values(PullCase{"OrangeMask", 60000, 30000, 20000, true},
                                           PullCase{"BlueAt8191", 60000, 30000, 8191, false},
                                           PullCase{"NoSamples", 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An orange-masked negative of a gray scene: a single film class decides once and then stays.
std::vector<Patch> MaskedNegative() {
  return {{52000, 30000, 3500, 3000}, {40000, 21000, 2500, 4000}, {26000, 12000, 1500, 3000}};
}

TEST(ColorBalanceSearch, ClassifyDecidesOnceFromTheRedAndBlueHistograms) {
  CColorBalanceSearch perChannel(0.0);
  Count(perChannel, MaskedNegative());
  EXPECT_TRUE(perChannel.Classify());
  EXPECT_EQ(perChannel.FilmClass(), CColorBalanceSearch::kFilmPerChannel);

  // Blue three times as bright as red on average: one film curve.
  CColorBalanceSearch single(0.0);
  Count(single, {{6000, 12000, 30000, 1000}});
  EXPECT_FALSE(single.Classify());
  EXPECT_EQ(single.FilmClass(), CColorBalanceSearch::kFilmSingleCurve);
  single.ResetStatistics();
  Count(single, MaskedNegative());
  EXPECT_FALSE(single.Classify());  // kept

  CColorBalanceSearch told(0.0);
  told.SetFilmClass(CColorBalanceSearch::kFilmSingleCurve);
  Count(told, MaskedNegative());
  EXPECT_FALSE(told.Classify());
  told.SetFilmClass(CColorBalanceSearch::kFilmPerChannel);
  EXPECT_TRUE(told.Classify());
}

struct ModeCase {
  const char* name;
  int32_t mode;
  int32_t filmClass;
  bool keepsCasts;
  bool keepsLevels;
};

class ColorBalanceAnalyse : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ColorBalanceAnalyse, KeepsWhatTheModeDoesNotAnalyse) {
  const ModeCase& c = GetParam();
  CColorBalanceSearch search(0.0);
  search.SetFilmClass(c.filmClass);
  Count(search, MaskedNegative());
  for (const Patch& p : MaskedNegative()) search.AddSample(p.red, p.green, p.blue, false);
  CastVector before{0.2, -0.1};
  search.SetCast(CAnalysisBase::kMidtoneCast, before);
  search.SetHighlight(7);
  search.SetShadow(-9);
  search.SetMidtone(11);
  search.Analyse(c.mode);
  const CastVector after = search.GetCast(CAnalysisBase::kMidtoneCast);
  if (c.keepsCasts) {
    EXPECT_DOUBLE_EQ(after.x, 0.2);
    EXPECT_DOUBLE_EQ(after.y, -0.1);
  } else {
    EXPECT_FALSE(after.x == 0.2 && after.y == -0.1);
  }
  if (c.keepsLevels) {
    EXPECT_EQ(search.GetHighlight(), 7);
    EXPECT_EQ(search.GetShadow(), -9);
    EXPECT_EQ(search.GetMidtone(), 11);
  }
  EXPECT_GE(search.GetMidtone(), -100);
  EXPECT_LE(search.GetMidtone(), 100);
  EXPECT_TRUE(search.LevelsCommitted() || c.mode == 2);
  EXPECT_TRUE(search.CastsCommitted() || c.mode == 1);
  EXPECT_FALSE(search.IsDirty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ColorBalanceAnalyse,
                         ::testing::Values(ModeCase{"BothPerChannel", 0, 2, false, false},
                                           ModeCase{"ExposurePerChannel", 1, 2, true, false},
                                           ModeCase{"ColourPerChannel", 2, 2, false, true},
                                           ModeCase{"ExposureSingleCurve", 1, 3, true, false},
                                           ModeCase{"ColourSingleCurve", 2, 3, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clear negative (black scan) that no gamma brings into the exposure band in 50 steps falls
// back to the start gamma and skips the highlight and shadow balance: midtone 0 and its levels
// (a white one, for comparison, is brought into the band).
TEST(ColorBalanceSearch, ExposureStepsRunningOutFallBackToTheStartGamma) {
  CColorBalanceSearch search(0.0);
  search.SetFilmClass(CColorBalanceSearch::kFilmPerChannel);
  Count(search, {Gray(0, 5000)});
  search.Analyse(1);
  EXPECT_EQ(search.GetMidtone(), 0);
  EXPECT_EQ(search.GetHighlight(), 0);
  EXPECT_EQ(search.GetShadow(), 0);
  CColorBalanceSearch white(0.0);
  white.SetFilmClass(CColorBalanceSearch::kFilmPerChannel);
  Count(white, {Gray(65535, 5000)});
  white.Analyse(1);
  EXPECT_GT(white.GetMidtone(), 50);
}

// Single-curve film: each channel is the film curve tilted by the highlight cast. Without memory
// for the tilt the channels keep the plain copy of the film curve.
TEST(ColorBalanceSearch, SingleCurveWithoutMemoryForTheTiltKeepsTheFilmCurveCopies) {
  CColorBalanceSearch search(0.0);
  search.SetFilmClass(CColorBalanceSearch::kFilmSingleCurve);
  CastVector highlight{0.5, 0.0};
  search.SetCast(CAnalysisBase::kHighlightCast, highlight);
  search.Classify();  // the single-curve flag BuildCurves reads
  search.BuildCurves();
  EXPECT_GT(LargestDifference(*search.GetCurve(0), *search.GetCurve(1)), 100);
  search.SetDensityShift(0.1);
  {
    platform::testing::FailAllocationsAfter none(0);
    search.BuildCurves();
  }
  EXPECT_EQ(LargestDifference(*search.GetCurve(0), *search.GetCurve(1)), 0);
  EXPECT_EQ(LargestDifference(*search.GetCurve(1), *search.GetCurve(2)), 0);
}

}  // namespace
