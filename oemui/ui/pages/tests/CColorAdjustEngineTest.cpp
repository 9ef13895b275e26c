// The colour adjustment engine against its vectors: the curves, single adjustments of one pixel,
// the tone white points, identity, refused values and how a good call restores the curves; the
// quick readings of the tone and saturation steps against the readings by the formulas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CColorAdjustEngine.h"

namespace {

using Pixel = std::array<int, 3>;

Pixel Transform(CColorAdjustEngine& engine, Pixel in) {
  uint8_t r = static_cast<uint8_t>(in[0]), g = static_cast<uint8_t>(in[1]), b = static_cast<uint8_t>(in[2]);
  engine.TransformPixel(&r, &g, &b);
  return {r, g, b};
}

TEST(CColorAdjustEngine, CurvesAtTheirSamplePoints) {
  const int at[7] = {0, 1, 64, 128, 192, 254, 255};
  const struct {
    int value;
    int expected[7];
  } rows[] = {{50, {0, 2, 112, 192, 240, 255, 255}},
              {-50, {0, 0, 16, 64, 145, 253, 255}},
              {25, {0, 1, 88, 160, 216, 254, 255}},
              {0, {0, 1, 64, 128, 192, 254, 255}}};
  for (const auto& row : rows) {
    uint8_t curve[256];
    ASSERT_TRUE(CColorAdjustEngine::BuildCurve(static_cast<int8_t>(row.value), curve));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(curve[at[i]], row.expected[i]) << row.value << " at " << at[i];
  }
  uint8_t untouched[256];
  for (int i = 0; i < 256; ++i) untouched[i] = 7;
  EXPECT_FALSE(CColorAdjustEngine::BuildCurve(51, untouched));
  EXPECT_FALSE(CColorAdjustEngine::BuildCurve(-51, untouched));
  for (uint8_t v : untouched) ASSERT_EQ(v, 7) << "a refused value leaves the curve alone";
  EXPECT_EQ(CurveShapeLighter[2], 1024u);
  EXPECT_EQ(CurveShapeDarker[4], 16u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(CurveShapeLighter[i], 65536 - CurveShapeDarker[255 - i]);
}

// One adjustment set (saturation, brightness, tone, black, cyan, magenta, yellow) on a pixel.
struct PixelCase {
  const char* name;
  int values[7];
  Pixel in;
  Pixel out;
};

class EnginePixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(EnginePixels, AdjustsThePixel) {
  const PixelCase& c = GetParam();
  CColorAdjustEngine engine;
  ASSERT_TRUE(engine.SetAdjustments(static_cast<int8_t>(c.values[0]), static_cast<int8_t>(c.values[1]),
                                    static_cast<int8_t>(c.values[2]), static_cast<int8_t>(c.values[3]),
                                    static_cast<int8_t>(c.values[4]), static_cast<int8_t>(c.values[5]),
                                    static_cast<int8_t>(c.values[6])));
  EXPECT_EQ(Transform(engine, c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, EnginePixels,
    ::testing::Values(PixelCase{"saturation_up", {50, 0, 0, 0, 0, 0, 0}, {200, 100, 50}, {236, 93, 21}},
                      PixelCase{"saturation_down", {-50, 0, 0, 0, 0, 0, 0}, {200, 100, 50}, {164, 107, 79}},
                      PixelCase{"tone_warmer", {0, 0, 50, 0, 0, 0, 0}, {200, 100, 50}, {221, 95, 25}},
                      PixelCase{"tone_cooler", {0, 0, -50, 0, 0, 0, 0}, {200, 100, 50}, {192, 100, 67}},
                      PixelCase{"cyan", {0, 0, 0, 0, 50, 0, 0}, {200, 100, 50}, {157, 100, 50}},
                      PixelCase{"black", {0, 0, 0, 50, 0, 0, 0}, {200, 100, 50}, {157, 57, 7}},
                      PixelCase{"brightness", {0, 50, 0, 0, 0, 0, 0}, {0, 128, 255}, {0, 192, 255}},
                      PixelCase{"grey_kept_by_saturation", {50, 0, 0, 0, 0, 0, 0}, {90, 90, 90}, {90, 90, 90}},
                      PixelCase{"black_kept_by_saturation", {-50, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                      PixelCase{"white_kept_by_warm_tone", {0, 0, 50, 0, 0, 0, 0}, {255, 255, 255}, {255, 255, 255}},
                      PixelCase{"white_kept_by_cool_tone", {0, 0, -50, 0, 0, 0, 0}, {255, 255, 255}, {255, 255, 255}},
                      PixelCase{"all_zero", {0, 0, 0, 0, 0, 0, 0}, {200, 100, 50}, {200, 100, 50}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST(CColorAdjustEngine, ToneWhitePoints) {
  const struct {
    int tone;
    double x, z;
  } rows[] = {{50, 0.9763, 0.7199},
              {25, 0.9656, 0.9203},
              {0, 0.9502, 1.0875},
              {-49, 0.9502 * 0.08 + 0.951 * 0.92, 1.284 * 0.08 + 1.3374 * 0.92},
              {-50, 0.9523, 1.3855}};
  for (const auto& row : rows) {
    CColorAdjustEngine engine;
    engine.SetColorTone(static_cast<int8_t>(row.tone));
    EXPECT_NEAR(engine.dWhiteX, row.x, 1e-9) << row.tone;
    EXPECT_NEAR(engine.dWhiteZ, row.z, 1e-9) << row.tone;
  }
}

TEST(CColorAdjustEngine, AllZerosIsTheIdentityEverywhere) {
  CColorAdjustEngine engine;
  ASSERT_TRUE(engine.SetAdjustments(0, 0, 0, 0, 0, 0, 0));
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 7) {
      for (int b = 0; b < 256; b += 11) ASSERT_EQ(Transform(engine, {r, g, b}), (Pixel{r, g, b}));
    }
  }
}

TEST(CColorAdjustEngine, RefusedValuesLeaveThePixelsAndTheGoodCallRestores) {
  CColorAdjustEngine engine;
  EXPECT_EQ(Transform(engine, {200, 100, 50}), (Pixel{200, 100, 50})) << "not valid before the first call";
  ASSERT_TRUE(engine.SetAdjustments(0, 0, 0, 0, 50, 0, 0));
  // One colour value of 60: the call fails, no pixel changes and the four colour curves stay.
  EXPECT_FALSE(engine.SetAdjustments(0, 0, 0, 10, 60, 0, 0));
  EXPECT_FALSE(engine.bValid);
  EXPECT_EQ(engine.cCyan, 50);
  EXPECT_EQ(engine.cBlack, 0) << "the four colour values change together or not at all";
  EXPECT_EQ(Transform(engine, {200, 100, 50}), (Pixel{200, 100, 50}));
  // Back in range: the curves match their stored values again.
  ASSERT_TRUE(engine.SetAdjustments(0, 0, 0, 50, 0, 0, 0));
  EXPECT_EQ(engine.cBlack, 50);
  EXPECT_EQ(engine.cCyan, 0);
  uint8_t black[256], identity[256];
  CColorAdjustEngine::BuildCurve(50, black);
  CColorAdjustEngine::BuildCurve(0, identity);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(engine.abBlackCurve[i], black[i]);
    ASSERT_EQ(engine.abCyanCurve[i], identity[i]);
    ASSERT_EQ(engine.abMagentaCurve[i], identity[i]);
    ASSERT_EQ(engine.abYellowCurve[i], identity[i]);
  }
  EXPECT_EQ(Transform(engine, {200, 100, 50}), (Pixel{157, 57, 7}));
  // Brightness and saturation outside the range fail the same way.
  EXPECT_FALSE(engine.SetAdjustments(0, -51, 0, 50, 0, 0, 0));
  EXPECT_FALSE(engine.SetAdjustments(51, 0, 0, 50, 0, 0, 0));
  EXPECT_EQ(engine.cBrightness, 0);
  EXPECT_EQ(engine.cSaturation, 0);
}

TEST(CColorAdjustEngine, AToneOutsideTheRangeFailsAndKeepsItsWhitePoint) {
  CColorAdjustEngine engine;
  ASSERT_TRUE(engine.SetAdjustments(0, 0, 25, 0, 0, 0, 0));
  for (int tone : {100, -100, 51, -51, 127, -128}) {
    EXPECT_FALSE(engine.SetAdjustments(0, 0, static_cast<int8_t>(tone), 0, 0, 0, 0)) << tone;
    EXPECT_EQ(engine.cColorTone, 25);
    EXPECT_NEAR(engine.dWhiteX, 0.9656, 1e-9);
    EXPECT_NEAR(engine.dWhiteZ, 0.9203, 1e-9);
    EXPECT_EQ(Transform(engine, {200, 100, 50}), (Pixel{200, 100, 50}));
  }
  EXPECT_TRUE(engine.SetAdjustments(0, 0, 50, 0, 0, 0, 0));
  EXPECT_EQ(Transform(engine, {200, 100, 50}), (Pixel{221, 95, 25}));
}

TEST(CColorAdjustEngine, ClampsAndRanges) {
  EXPECT_EQ(CColorAdjustEngine::ClampByte(256), 255);
  EXPECT_EQ(CColorAdjustEngine::ClampByte(-1), 0);
  EXPECT_EQ(CColorAdjustEngine::ClampByte(17), 17);
  EXPECT_TRUE(CColorAdjustEngine::IsInRange(-50));
  EXPECT_TRUE(CColorAdjustEngine::IsInRange(50));
  EXPECT_FALSE(CColorAdjustEngine::IsInRange(-51));
  EXPECT_FALSE(CColorAdjustEngine::IsInRange(51));
}

// Colours for the reading comparisons: a grid that takes in black, near-black and saturated
// corners, the greys, and colours of a fixed pseudo-random sequence.
std::vector<Pixel> ReadingColours() {
  std::vector<Pixel> colours;
  const int levels[] = {0, 1, 2, 3, 6, 11, 24, 50, 97, 128, 171, 222, 250, 254, 255};
  for (int r : levels) {
    for (int g : levels) {
      for (int b : levels) colours.push_back({r, g, b});
    }
  }
  for (int v = 0; v < 256; ++v) colours.push_back({v, v, v});
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    colours.push_back({static_cast<int>(seed >> 24), static_cast<int>((seed >> 16) & 255),
                       static_cast<int>((seed >> 8) & 255)});
  }
  return colours;
}

// Every value of the step: the tone's white points and the saturation curves.
TEST(CColorAdjustEngine, QuickReadingsGiveTheFormulasBytes) {
  std::vector<Pixel> colours = ReadingColours();
  size_t quickTone = 0, quickSaturation = 0;
  for (int value = -50; value <= 50; ++value) {
    if (value == 0) continue;
    CColorAdjustEngine engine;
    engine.SetColorTone(static_cast<int8_t>(value));
    ASSERT_TRUE(CColorAdjustEngine::BuildCurve(static_cast<int8_t>(value), engine.abSaturationCurve));
    for (const Pixel& c : colours) {
      const auto r = static_cast<uint8_t>(c[0]), g = static_cast<uint8_t>(c[1]), b = static_cast<uint8_t>(c[2]);
      const CColorAdjustEngine::TonePoint tone = CColorAdjustEngine::AnalyseColorTone(r, g, b);
      quickTone += tone.approximate;
      uint8_t quick[3], formulas[3];
      engine.ApplyColorTone(tone, &quick[0], &quick[1], &quick[2]);
      engine.ApplyColorTone(CColorAdjustEngine::AnalyseColorToneExactly(r, g, b), &formulas[0], &formulas[1],
                            &formulas[2]);
      ASSERT_EQ((Pixel{quick[0], quick[1], quick[2]}), (Pixel{formulas[0], formulas[1], formulas[2]}))
          << "tone " << value << " of " << c[0] << "," << c[1] << "," << c[2];
      const CColorAdjustEngine::SaturationPoint saturation = CColorAdjustEngine::AnalyseSaturation(r, g, b);
      quickSaturation += saturation.approximate;
      engine.ApplySaturation(saturation, &quick[0], &quick[1], &quick[2]);
      engine.ApplySaturation(CColorAdjustEngine::AnalyseSaturationExactly(r, g, b), &formulas[0], &formulas[1],
                             &formulas[2]);
      ASSERT_EQ((Pixel{quick[0], quick[1], quick[2]}), (Pixel{formulas[0], formulas[1], formulas[2]}))
          << "saturation " << value << " of " << c[0] << "," << c[1] << "," << c[2];
    }
  }
  // Most colours take the quick way (a step that never did would only be slow).
  EXPECT_GT(quickTone, colours.size() * 100 / 2);
  EXPECT_GT(quickSaturation, colours.size() * 100 * 3 / 4);
}

// A quick reading whose channel lands at a whole number's edge gives way to the formulas: a reading
// made to land there exactly (and far from the formulas' byte) still gives the formulas' pixel.
TEST(CColorAdjustEngine, AQuickReadingAtAWholeNumbersEdgeIsReadAgain) {
  CColorAdjustEngine engine;
  ASSERT_TRUE(engine.SetAdjustments(30, 0, 20, 0, 0, 0, 0));
  const uint8_t r = 200, g = 100, b = 50;  // no blend back toward white (w = 0)
  uint8_t formulas[3], got[3];

  CColorAdjustEngine::TonePoint tone = CColorAdjustEngine::AnalyseColorTone(r, g, b);
  ASSERT_TRUE(tone.approximate);
  engine.ApplyColorTone(CColorAdjustEngine::AnalyseColorToneExactly(r, g, b), &formulas[0], &formulas[1],
                        &formulas[2]);
  // X2 such that red before the truncation is (the formulas' red - 40) exactly.
  const double target = (formulas[0] - 40) / 255.0;
  tone.xShare = (target + 1.3928 * tone.Y + 0.4759 * tone.zShare * engine.dWhiteZ) / 3.0627 / engine.dWhiteX;
  engine.ApplyColorTone(tone, &got[0], &got[1], &got[2]);
  EXPECT_EQ((Pixel{got[0], got[1], got[2]}), (Pixel{formulas[0], formulas[1], formulas[2]}));

  CColorAdjustEngine::SaturationPoint saturation = CColorAdjustEngine::AnalyseSaturation(r, g, b);
  ASSERT_TRUE(saturation.approximate);
  ASSERT_EQ(saturation.sector, 0);  // red is the hue's share
  engine.ApplySaturation(CColorAdjustEngine::AnalyseSaturationExactly(r, g, b), &formulas[0], &formulas[1],
                         &formulas[2]);
  // cosHue such that red before the truncation (sum x share + 0.5) is (the formulas' red - 30) exactly.
  const double s = engine.abSaturationCurve[saturation.index] / 255.0;
  const double share = (formulas[0] - 30 - 0.5) / static_cast<double>(saturation.sum);
  saturation.cosHue = (share * 3 - 1) * saturation.cosRest / s;
  engine.ApplySaturation(saturation, &got[0], &got[1], &got[2]);
  EXPECT_EQ((Pixel{got[0], got[1], got[2]}), (Pixel{formulas[0], formulas[1], formulas[2]}));
}

}  // namespace
