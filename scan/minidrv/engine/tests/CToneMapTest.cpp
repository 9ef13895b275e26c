// Tone maps: curves against their defining values and against a double-precision evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "CToneMap.h"

namespace {

// The last index and the largest value of a default-sized table; the tests use it both as the loop
// bound and as the full-scale value that normalised values are multiplied by.
constexpr int32_t kLast = 65535;

// The gamma curve as defined: x^(1/g) rounded at every 256th entry, straight lines in between.
double GammaReference(int32_t i, double g) {
  // A knot is the curve's value at entry e: e scaled to 0..1, raised to 1/g, scaled back, rounded
  // half up and clamped to kLast; e is clamped first, so knot(e + 256) in the last block is taken
  // at kLast.
  auto knot = [&](int32_t e) { return std::min<double>(kLast, std::floor(std::pow(std::min(e, kLast) / 65535.0, 1 / g) * kLast + 0.5)); };
  // e is the start of i's 256-entry block, e.g. i = 1000 gives e = 768 and h = 1024.
  int32_t e = i / 256 * 256;
  // The block end is clamped to kLast, so the last block, 65280 to 65535, spans 255 steps instead
  // of 256.
  int32_t h = std::min(e + 256, kLast);
  if (h == e) return knot(e);
  // Straight line between the block's two knots; for i = 1000 this is knot(768) plus 232/256 of
  // the rise to knot(1024).
  return knot(e) + (knot(e + 256) - knot(e)) * (i - e) / double(h - e);
}

class GammaCurve : public ::testing::TestWithParam<double> {};
TEST_P(GammaCurve, MatchesDoublePrecisionWithinOne) {
  CToneMap map;
  map.SetGamma(GetParam());
  // Each of the 65536 entries must lie within one of the reference, which allows for the table's
  // own rounding of interpolated values.
  for (int32_t i = 0; i <= kLast; ++i) ASSERT_NEAR(map.GetEntry(i), GammaReference(i, GetParam()), 1.0) << i;
  EXPECT_EQ(map.GetEntry(0), 0);
  EXPECT_EQ(map.GetEntry(kLast), kLast);
}
// Gammas below and above one, so both raised and lowered curves are checked.
INSTANTIATE_TEST_SUITE_P(Gammas, GammaCurve, ::testing::Values(0.45, 1.8, 2.2, 3.0));

TEST(CToneMap, GammaValuesIdentityAndSkippedRebuild) {
  CToneMap map;
  map.SetGamma(2.2);
  // 256/65535 raised to 1/2.2 is about 0.0804; times 65535 this rounds to 5270, the first block's
  // knot.
  EXPECT_EQ(map.GetEntry(256), 5270);
  EXPECT_TRUE(map.IsGammaValid());
  map.SetEntry(1000, 0);      // SetEntry keeps the gamma mark
  map.SetGamma(2.2005);       // within 0.001: nothing is rebuilt
  EXPECT_EQ(map.GetEntry(1000), 0);
  // A gamma this close to one yields the identity table, which also replaces the 0 written at
  // entry 1000.
  map.SetGamma(1.005);
  EXPECT_TRUE(map.IsIdentity());
  EXPECT_EQ(map.GetEntry(1234), 1234);
}

TEST(CToneMap, GammaAtOrBelowOneHundredthIsTakenAsOne) {
  // Zero, a negative value and 0.01 itself must all be taken as gamma one.
  for (double g : {0.0, -2.5, 0.01}) {
    CToneMap map;
    // A non-identity curve is built first, so the identity afterwards comes from SetGamma(g)
    // itself.
    map.SetGamma(2.2);
    map.SetGamma(g);
    EXPECT_TRUE(map.IsIdentity()) << g;
    // ApplyGamma with the same values must also leave the identity as it is.
    map.ApplyGamma(g);
    EXPECT_EQ(map.GetEntry(300), 300) << g;
  }
}

TEST(CToneMap, SrgbCurveMatchesItsFormulaEverywhere) {
  CToneMap map;
  map.SetSrgbCurve();
  for (int32_t i = 0; i <= kLast; ++i) {
    double a = i / 65535.0;
    // The sRGB formula: slope 12.92 up to 0.00304 of full scale, then 1.055 a^(1/2.4) - 0.055,
    // clamped to kLast; at a = 1 this is exactly 65535.
    double v = a <= 0.00304 ? 12.92 * a * kLast : std::min((1.055 * std::pow(a, 1 / 2.4) - 0.055) * kLast, 65535.0);
    ASSERT_NEAR(map.GetEntry(i), v, 1.0) << i;
  }
  EXPECT_EQ(map.GetEntry(0), 0);
  EXPECT_EQ(map.GetEntry(kLast), kLast);
}

TEST(CToneMap, ApplyGammaRaisesThePresentCurve) {
  CToneMap before, map;
  before.SetGamma(1.5);
  map.SetGamma(1.5);
  // The 1.5 curve is raised again by 1/2.0, so the expected values below are square roots of the
  // earlier entries.
  map.ApplyGamma(2.0);
  // The same curve in double precision: the raised value at each block end, straight in between.
  auto raised = [&](int32_t i) { return std::min(65535.0, std::floor(std::sqrt(before.GetEntry(i) / 65535.0) * kLast + 0.5)); };
  for (int32_t i = 0; i <= kLast; ++i) {
    int32_t h = i / 256 * 256;
    // As in GammaReference, the block end is clamped so the last block has 255 steps.
    int32_t end = std::min(h + 256, kLast);
    double expected = end == h ? raised(h) : raised(h) + (raised(end) - raised(h)) * (i - h) / double(end - h);
    ASSERT_NEAR(map.GetEntry(i), expected, 1.0) << i;
  }
}

TEST(CToneMap, LevelsSegmentsAndSlopeLimit) {
  CToneMap levels;
  // Black 1000 and white 60000: entries at or below black give 0, at or above white give kLast,
  // linear in between.
  levels.SetLevels(1000, 60000);
  EXPECT_EQ(levels.GetEntry(0), 0);
  EXPECT_EQ(levels.GetEntry(1000), 0);
  EXPECT_EQ(levels.GetEntry(60000), kLast);
  EXPECT_EQ(levels.GetEntry(kLast), kLast);
  // 30500 is midway between 1000 and 60000, so it lands near half scale; two units of tolerance
  // absorb rounding.
  EXPECT_NEAR(levels.GetEntry(30500), 32767, 2);

  // 32-entry tables: a segment given from its far end must write the same entries.
  CToneMap forward(32), backward(32);
  forward.SetSegment(5, 10, 10, 20);
  backward.SetSegment(10, 20, 5, 10);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(forward.GetEntry(i), backward.GetEntry(i)) << i;
  // Entry 7 lies on the line through (5, 10) and (10, 20): 10 + 2 * 2 = 14.
  EXPECT_EQ(forward.GetEntry(7), 14);

  CToneMap limited;
  limited.SetGammaSlopeLimited(2.2, 4);
  // Near black, where a 2.2 curve is steepest, no entry may exceed four times its index plus one
  // for rounding, while the top still reaches kLast.
  for (int32_t i = 1; i < 2000; ++i) ASSERT_LE(limited.GetEntry(i), 4.0 * i + 1) << i;
  EXPECT_EQ(limited.GetEntry(kLast), kLast);
}

TEST(CToneMap, InverseLookupOnMonotonicAndOtherTables) {
  CToneMap map(16);
  // Entries 0, 10, 20, ..., 150.
  for (int32_t i = 0; i < 16; ++i) map.SetEntry(i, static_cast<uint16_t>(i * 10));
  EXPECT_EQ(map.InverseLookup(5), 1);
  EXPECT_EQ(map.InverseLookup(10), 1);
  EXPECT_EQ(map.InverseLookup(149), 14);
  EXPECT_EQ(map.InverseLookup(150), 15);
  // A target above the last value gives the last index, 15.
  EXPECT_EQ(map.InverseLookup(1000), 15);

  map.SetEntry(3, 200);  // no longer monotonic
  // After entry 3 breaks the order, a target above every value still gives 15.
  EXPECT_EQ(map.InverseLookup(500), 15);
  EXPECT_EQ(map.InverseLookup(15), 2);
}

TEST(CToneMap, InvertOfGammaIsThePowerCurve) {
  CToneMap map;
  map.SetGamma(2.2);
  // Inverting the map into itself turns the 1/2.2 curve into x^2.2.
  map.Invert(map);
  // Sampled from 8192 upward in steps of 101; the tolerance is the larger of two and one percent
  // of the entry.
  for (int32_t i = 8192; i <= kLast; i += 101)
    ASSERT_NEAR(map.GetEntry(i), std::pow(i / 65535.0, 2.2) * kLast, std::max(2.0, 0.01 * map.GetEntry(i))) << i;
  CToneMap other(256);
  // Because the 256-entry table's size differs, entry 32768 below still holds the power curve.
  map.Invert(other);  // another size: nothing changes
  EXPECT_NEAR(map.GetEntry(32768), std::pow(0.5, 2.2) * kLast, 2.0);
}

TEST(CToneMap, ComposeAndResample) {
  CToneMap a, b;
  // Levels(0, 32767) doubles each value up to half scale and clips above it.
  a.SetLevels(0, 32767);
  b.SetLevels(0, 32767);
  // After composing, two doublings apply: 16384 is clipped to kLast and 4096 goes to about 16384.
  a.Compose(b);
  EXPECT_EQ(a.GetEntry(16384), kLast);
  EXPECT_NEAR(a.GetEntry(4096), 16384, 3);

  CToneMap small(256);
  small.SetGamma(2.2);
  CToneMap big;
  // Upsampling a 256-entry gamma table: entry 128 * 256 should be near 65536 times
  // (128/256)^(1/2.2), within 400.
  big.Resample(small);
  EXPECT_FALSE(big.IsIdentity());
  EXPECT_NEAR(big.GetEntry(128 * 256), std::pow(128 / 256.0, 1 / 2.2) * 65536, 400);

  CToneMap down(256);
  CToneMap gamma;
  gamma.SetGamma(2.2);
  // Downsampling the other way: entry 128 of 256 should be near 256 times 0.5^(1/2.2).
  down.Resample(gamma);
  EXPECT_NEAR(down.GetEntry(128), std::pow(0.5, 1 / 2.2) * 256, 2);
}

// Small tables and tables that are not a multiple of 256 entries end and stay inside the table.
class OddSizes : public ::testing::TestWithParam<int32_t> {};
TEST_P(OddSizes, GammaAndApplyGammaStayInBounds) {
  CToneMap map(GetParam());
  map.SetGamma(2.2);
  // The last entry equals the size minus one, the table's own top value.
  EXPECT_EQ(map.GetEntry(GetParam() - 1), GetParam() - 1);
  map.ApplyGamma(1.8);
  map.SetGammaSlopeLimited(2.2, 4);
  // Whichever builder ran last, every table must stay non-decreasing.
  for (int32_t i = 1; i < GetParam(); ++i) ASSERT_GE(map.GetEntry(i), map.GetEntry(i - 1));
}
// Sizes below, just under, just over and well past multiples of 256.
INSTANTIATE_TEST_SUITE_P(Sizes, OddSizes, ::testing::Values(2, 16, 100, 255, 257, 300, 1000));

TEST(CGammaToneMap, FilmCurveFollowsTheDensityRowsAndSkipsUnchangedRebuilds) {
  static const double rows[4][3] = {{0.0, 0.0, 0.0}, {0.5, 0.4, 0.3}, {1.0, 0.8, 0.6}, {1.5, 1.2, 0.9}};
  CGammaToneMap film(65536, rows, 0.5, 4, 2);
  EXPECT_TRUE(film.SetFilmCurve(0, 0, 0));
  // Input density 0.5 (row 1) maps to row 1's middle density 0.4.
  EXPECT_NEAR(film.GetEntry(film.DensityToIndex(0.5)), film.DensityToIndex(0.4), 2);
  EXPECT_NEAR(film.GetEntry(film.DensityToIndex(1.0)), film.DensityToIndex(0.8), 2);
  uint16_t before = film.GetEntry(5000);
  // The same arguments again return false and leave the table unchanged.
  EXPECT_FALSE(film.SetFilmCurve(0, 0, 0));
  EXPECT_EQ(film.GetEntry(5000), before);
  EXPECT_TRUE(film.SetFilmCurve(0, 1, 0));  // full shoulder: rows from the split take d0
  EXPECT_NEAR(film.GetEntry(film.DensityToIndex(1.0)), film.DensityToIndex(1.0), 2);
  EXPECT_TRUE(film.SetFilmCurveGamma(0, 1, 0, 2.2));
  // The gamma variant also returns false when called twice with the same arguments.
  EXPECT_FALSE(film.SetFilmCurveGamma(0, 1, 0, 2.2));
}

TEST(MapLinear, ClampsAndRoundsWithPoint499) {
  EXPECT_EQ(MapLinear(5, 0, 10, 0, 100), 50);
  EXPECT_EQ(MapLinear(-5, 0, 10, 0, 100), 0);
  EXPECT_EQ(MapLinear(15, 0, 10, 0, 100), 100);
  // An empty input range gives the top of the output range.
  EXPECT_EQ(MapLinear(3, 5, 5, 0, 7), 7);
  EXPECT_EQ(MapLinear(1, 0, 2, 0, 1), 0);  // 0.5 + 0.499 truncates to 0
  // With a reversed input range, 15 lies past the end that maps to 0, so it clamps to 0.
  EXPECT_EQ(MapLinear(15, 10, 0, 0, 100), 0);
  // x = -1 lies below the input range, so it clamps to the start of the output range, 0.
  EXPECT_EQ(MapLinear(-1, 0, 2, 0, -1), 0);
}

}  // namespace

namespace {

// Single entries worked out without a table equal the table's entries everywhere.
struct CurvePointsCase {
  std::string name;
  std::function<void(CToneMap&)> buildTable;
  std::function<void(CCurvePoints&)> setPoints;
};

// Builds the same levels curve both ways: as a table and as points worked out one at a time.
CurvePointsCase Levels(const char* name, int32_t black, int32_t white) {
  return {name, [=](CToneMap& m) { m.SetLevels(black, white); }, [=](CCurvePoints& p) { p.SetLevels(black, white); }};
}

CurvePointsCase SlopeLimited(const char* name, double gamma, double slope) {
  return {name, [=](CToneMap& m) { m.SetGammaSlopeLimited(gamma, slope); },
          [=](CCurvePoints& p) { p.SetGammaSlopeLimited(gamma, slope); }};
}

class CurvePoints : public ::testing::TestWithParam<CurvePointsCase> {};
TEST_P(CurvePoints, EqualTheTableBuiltTheSameWay) {
  CToneMap map;
  GetParam().buildTable(map);
  CCurvePoints points;
  GetParam().setPoints(points);
  // Every x from 0 to kLast must match exactly, not just within one.
  for (int32_t x = 0; x <= kLast; ++x) ASSERT_EQ(points.At(x), map.GetEntry(x)) << x;
}
// The cases cover ends beyond the table or below zero, reversed and equal ends, a one-step rise,
// and gammas inside, near and outside the identity band, plus one below 0.01.
INSTANTIATE_TEST_SUITE_P(
    Curves, CurvePoints,
    ::testing::Values(Levels("LevelsFull", 0, 65535), Levels("LevelsOfTheUser", 437, 52428),
                      Levels("WhiteAboveTheTable", 1507, 70000), Levels("BlackBelowZero", -300, 45874),
                      Levels("LevelsReversed", 60000, 1000), Levels("BothAboveTheTable", 70000, 80000),
                      Levels("BothBelowZero", -10, -5), Levels("LevelsOnOnePoint", 5, 5), Levels("LevelsAtZero", 0, 0),
                      Levels("SteepStep", 30000, 30001), SlopeLimited("GammaOne", 1.0, 4),
                      SlopeLimited("WithinTheIdentityBand", 1.006, 4), SlopeLimited("SmallGain", 0.93, 4),
                      SlopeLimited("LargeGain", 1.12, 4), SlopeLimited("Midtone", 1.5, 4),
                      SlopeLimited("Gamma18", 1.8, 16), SlopeLimited("Steep", 4.0, 4), SlopeLimited("Flat", 0.3, 4),
                      SlopeLimited("UnusableGamma", 0.005, 4)),
    [](const auto& info) { return info.param.name; });

}  // namespace
