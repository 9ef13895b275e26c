// Curves, the bounded midtone search and the colour balance of the transparency analyser.
#include "CExposureAnalysisBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnalysisTestSupport.h"

using namespace analysistest;

namespace {

// Gives each test its own attribute bus and hands the bus's address to the analyser base.
struct Transparency : CExposureAnalysisBase {
  Transparency() : CExposureAnalysisBase(&bus) {}
  AttributeBus bus;
};

// Replaces the midtone error with a bowl whose minimum sits at target, and records every midtone
// the search evaluates, so the path of the search can be checked against its bounds.
struct Probe : Transparency {
  double MidtoneError(double m, bool) override {
    tried.push_back(m);
    return (m - target) * (m - target);
  }
  std::vector<double> tried;
  double target = 0;
};

TEST(TransparencyAnalyser, CurvesIgnoreHighlightAndMidtoneOutsideTheAlternative) {
  Transparency a;
  EXPECT_DOUBLE_EQ(a.CastWeight(0), 0.22);
  a.SetHighlight(60);
  a.SetMidtone(-40);
  // Outside the alternative analysis each curve stays the identity: the sampled entries map to
  // themselves despite highlight 60 and midtone -40.
  a.BuildCurves();
  for (int32_t c = 0; c < 3; ++c)
    for (const int32_t i : {0, 1, 2184, 30000, 65535}) EXPECT_EQ(a.GetCurve(c)->GetEntry(i), i) << c;
  // The alternative analysis switches to the full curves.
  a.SetAlternative(true);
  // The midtone goes back to 0 so that the entries below depend on the highlight alone.
  a.SetMidtone(0);
  a.BuildCurves();
  EXPECT_EQ(a.GetCurve(1)->GetEntry(36044), 65535);  // white level 36044 for highlight 60
  EXPECT_LT(a.GetCurve(1)->GetEntry(36000), 65535);
}

struct ShadowCase {
  const char* name;
  int32_t shadow;
  uint16_t at0, at2184, at65535;
  int32_t rampStart;
};

class TransparencyShadow : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(TransparencyShadow, ShadowShapesTheBlackEnd) {
  const ShadowCase& c = GetParam();
  Transparency a;
  a.SetShadow(c.shadow);
  a.BuildCurves();
  for (int32_t ch = 0; ch < 3; ++ch) {
    const CToneMap& curve = *a.GetCurve(ch);
    EXPECT_EQ(curve.GetEntry(0), c.at0);
    EXPECT_EQ(curve.GetEntry(2184), c.at2184);
    EXPECT_EQ(curve.GetEntry(65535), c.at65535);
    EXPECT_GT(curve.GetEntry(c.rampStart + 100), curve.GetEntry(c.rampStart));
  }
}

// LiftedBlack matches a straight line from 4369 at input 0 to 65535 at full scale: 4369 + 2184 x
// 61166 / 65535 gives 6407. DeepestBlack maps 0 through 2184 to 0 and only starts rising after
// that.
INSTANTIATE_TEST_SUITE_P(Shadows, TransparencyShadow,
                         ::testing::Values(ShadowCase{"Neutral", 0, 0, 2184, 65535, 0},
                                           ShadowCase{"DeepestBlack", -100, 0, 0, 65535, 2184},
                                           ShadowCase{"LiftedBlack", 100, 4369, 6407, 65535, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransparencyAnalyser, BoundedMidtoneSearchStaysInsideItsBounds) {
  struct Case {
    double target;
    int32_t upper;
    double found;
  };
  for (const Case& c : {Case{1000, 100, 80}, Case{-1000, 100, -60}, Case{1000, 40, 40}, Case{25, 100, 20},
                        // An equal error keeps the step: up to 20, and down again to 0.
                        Case{10, 100, 0}}) {
    Probe probe;
    probe.target = c.target;
    probe.SetMidtone(-5);
    double m = 0;
    // m goes in as the starting midtone and comes back as the best one found, while the stored
    // midtone of -5 must stay untouched.
    probe.SearchMidtoneBounded(m, 20, c.upper, false);
    for (const double tried : probe.tried) {
      // Every midtone tried stays between -60 and 80, and within the upper bound when that bound
      // is below 80.
      EXPECT_LE(tried, c.upper >= 100 ? 80.0 : c.upper) << c.target;
      EXPECT_GE(tried, -60.0) << c.target;
    }
    EXPECT_EQ(m, c.found) << c.target << " " << c.upper;
    EXPECT_EQ(probe.GetMidtone(), -5);
  }
}

TEST(TransparencyAnalyser, ColourBalanceOfABluishSlide) {
  Transparency a;
  a.SetAlternative(true);
  a.SetMode(false, false);
  Count(a, {Patch{40000, 42000, 52000, 300}, Patch{20000, 21000, 26000, 600}, Patch{2000, 2000, 2600, 100}});
  a.Analyse(0);
  // Analysing changes the cast weights: a new analyser has weight 0.22 for channel 0.
  EXPECT_DOUBLE_EQ(a.CastWeight(0), 1.3);
  EXPECT_DOUBLE_EQ(a.CastWeight(2), 0.1);
  int32_t w[3];
  a.GetWhitePoints(w[0], w[1], w[2]);
  // Blue is the brightest channel in every patch, so it gets the highest white point and its curve
  // gives less output at the same input.
  EXPECT_GT(w[2], w[1]);
  EXPECT_GT(w[1], w[0]);
  EXPECT_LT(a.GetCurve(2)->GetEntry(30000), a.GetCurve(0)->GetEntry(30000));
  EXPECT_GE(a.GetMidtone(), -60);
  EXPECT_LE(a.GetMidtone(), 80);
}

TEST(TransparencyAnalyser, BlackSlideGivesNoCast) {
  Transparency a;
  a.SetAlternative(true);
  // An all-black slide gives nothing to balance, yet each cast must still come out as a finite
  // number.
  Count(a, {Gray(0, 500)});
  a.Analyse(0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(a.GetCast(i).x));
    EXPECT_TRUE(std::isfinite(a.GetCast(i).y));
  }
}

}  // namespace
