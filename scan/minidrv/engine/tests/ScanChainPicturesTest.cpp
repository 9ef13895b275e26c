// Finished scans as a person sees them: a chart through each chain (flatbed colour, gray and line
// art, slide, negative film under an orange mask), and a page with a colour cast before and after
// the automatic analyses, written as PNG to the test output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CToneMap.h"
#include "EngineHarness.h"
#include "ImageMagickPeer.h"
#include "PixelTestSupport.h"
#include "ScanChart.h"
#include "ScanPictures.h"

namespace {

using pixeltest::OutputFolder;
using namespace scanchart;

void Save(const DeliveredImage& image, const std::string& name) {
  const std::filesystem::path png = OutputFolder() / (name + ".png");
  ASSERT_TRUE(qxsim::WriteRgbPng(png.string(), image.Rgb(), image.width, image.height)) << png;
}

// The chart negated under an orange mask, as a negative film scan looks, made by ImageMagick.
std::vector<uint8_t> NegativeChart() {
  const std::filesystem::path chart = OutputFolder() / "chart-source.bmp";
  const std::vector<uint8_t> bmp = ToBmp(Chart());
  magickpeer::WriteFile(chart, bmp);
  const std::vector<uint8_t> out = magickpeer::Run("convert '" + chart.string() +
                                                   "' -negate \\( +clone -fill 'rgb(255,150,90)' -colorize 100 \\) -compose multiply"
                                                   " -composite -depth 8 rgb:- 2>/dev/null");
  std::filesystem::remove(chart);
  if (out.size() != static_cast<size_t>(kWidth) * kHeight * 3) return {};
  std::vector<std::vector<Rgb>> px(kHeight, std::vector<Rgb>(kWidth));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint8_t* p = &out[(static_cast<size_t>(y) * kWidth + x) * 3];
      px[y][x] = {p[0], p[1], p[2]};
    }
  return ToBmp(px);
}

// Mean of a channel (0 red, 1 green, 2 blue) over a block of the delivered image.
double Mean(const DeliveredImage& image, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t channel) {
  const std::vector<uint8_t> rgb = image.Rgb();
  double sum = 0;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) sum += rgb[(static_cast<size_t>(y) * image.width + x) * 3 + channel];
  return sum / (w * h);
}

struct PictureCase {
  const char* name;
  LONG itemType;
  int32_t source;  // 0 flatbed, 1 slide, 2 negative
  int32_t bitCount;
};

class ScanChainPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ScanChainPictures, TheChartArrivesAsAFinishedImage) {
  const PictureCase& c = GetParam();
  EngineHarness h(c.itemType);
  h.transparency = c.source != 0;
  h.item.longs[WIA_IPS_PRIV_TMA_METHOD] = c.source == 2 ? 1 : 0;
  std::vector<uint8_t> page = c.source == 2 ? NegativeChart() : ToBmp(Chart());
  ASSERT_FALSE(page.empty()) << "ImageMagick made no negative";
  h.Run(page, 16);
  EXPECT_EQ(h.endResult, S_OK);
  const DeliveredImage image = h.Image();
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_EQ(image.bitCount, c.bitCount);
  Save(image, std::string("chain-") + c.name);
  // The chart reads the right way round: the ramp rises from left to right, white paper stays light,
  // the black lines stay dark (a negative comes out positive).
  EXPECT_LT(Mean(image, 0, 4, 16, 16, 1) + 60, Mean(image, kWidth - 16, 4, 16, 16, 1));
  EXPECT_GT(Mean(image, 150, 110, 30, 14, 1), 150);
}

INSTANTIATE_TEST_SUITE_P(Chains, ScanChainPictures,
                         ::testing::Values(PictureCase{"flatbed-colour", 3, 0, 24}, PictureCase{"flatbed-gray", 2, 0, 8},
                                           PictureCase{"flatbed-lineart", 0, 0, 1}, PictureCase{"slide-colour", 3, 1, 24},
                                           PictureCase{"negative-colour", 3, 2, 24}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// A dull page with a blue cast: the chart squeezed between 70 and 170, blue raised. A document page
// has the chart's colours turned to their gray, so that only the cast is coloured.
std::vector<uint8_t> CastPage(bool document) {
  std::vector<std::vector<Rgb>> px = Chart();
  for (auto& line : px)
    for (Rgb& p : line) {
      if (document) {
        const auto v = static_cast<uint8_t>((p.r * 30 + p.g * 59 + p.b * 11) / 100);
        p = {v, v, v};
      }
      auto squeeze = [](int v, int lift) { return static_cast<uint8_t>(std::min(255, 70 + v * 100 / 255 + lift)); };
      p = {squeeze(p.r, 0), squeeze(p.g, 4), squeeze(p.b, 26)};
    }
  return ToBmp(px);
}

// The gray steps' distance from neutral: mean |b - r| + |g - r| over the step row.
double Cast(const DeliveredImage& image) {
  double sum = 0;
  for (int32_t step = 1; step < 7; ++step) {
    const int32_t x = step * 24 + 4;
    const double r = Mean(image, x, 84, 16, 16, 0), g = Mean(image, x, 84, 16, 16, 1), b = Mean(image, x, 84, 16, 16, 2);
    sum += std::fabs(b - r) + std::fabs(g - r);
  }
  return sum / 6;
}

// The light end of the gray ramp (green). The chain lifts the dull page's paper to a light gray;
// stretched, the page's white point comes out at full scale. (The black point of a levels analysis
// is held at 1507 of 65535, so the dark end hardly moves.)
double LightEnd(const DeliveredImage& image) { return Mean(image, kWidth - 12, 4, 8, 16, 1); }

struct CastCase {
  const char* name;
  bool document;
  // The colour analysis balances the means of the counted centre. On a page whose centre is
  // neutral but for the cast the grays come out nearer neutral; on the colour chart the saturated
  // patches and the hue band weigh in and the grays only move.
  bool grayComesNeutral;
};

class ScanChainAnalysis : public ::testing::TestWithParam<CastCase> {};

TEST_P(ScanChainAnalysis, TheFirstFlatbedPassAnalysesExposureAndTheColourFollowsWhenAsked) {
  const CastCase& c = GetParam();
  const std::string name = c.name;
  EngineHarness h(3);
  CAttributePort bus(h.engine.Bus());
  h.Run(CastPage(c.document), 16);
  const DeliveredImage before = h.Image();
  Save(before, "cast-" + name + "-before");
  // The node was made pending at once; the first complete pass published levels that stretch the
  // dull page: the white point comes down from the default (highlight 27), the black point is
  // raised (shadow below 0), and a levels analysis always ends at midtone 0.
  EXPECT_GT(bus.GetAttributeLong(DV_ATTR_AUTO_HIGHLIGHT), 27);
  EXPECT_LT(bus.GetAttributeLong(DV_ATTR_AUTO_SHADOW), 0);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_AUTO_MIDTONE), 0);

  // With no property write in between the next page comes out stretched.
  h.Page(CastPage(c.document), 16);
  const DeliveredImage stretched = h.Image();
  EXPECT_GT(LightEnd(stretched), LightEnd(before) + 8) << LightEnd(stretched) << " " << LightEnd(before);
  EXPECT_GE(LightEnd(stretched), 248);
  Save(stretched, "cast-" + name + "-levels");

  // A property read in between brings the user's levels back.
  h.Run(CastPage(c.document), 16);
  EXPECT_LT(std::fabs(LightEnd(h.Image()) - LightEnd(before)), 1) << LightEnd(h.Image()) << " " << LightEnd(before);

  // Colour only once automatic levels is switched on: then the hue is published and the gray steps
  // move.
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_HUE_X), 0);
  bus.SetAttributeLong(DV_ATTR_AUTO_LEVELS, 1);
  h.Page(CastPage(c.document), 16);
  EXPECT_TRUE(bus.GetAttributeLong(DV_ATTR_HUE_X) != 0 || bus.GetAttributeLong(DV_ATTR_HUE_Y) != 0);
  h.Page(CastPage(c.document), 16);
  const DeliveredImage after = h.Image();
  Save(after, "cast-" + name + "-after");
  if (c.grayComesNeutral)
    EXPECT_LT(Cast(after), Cast(stretched) / 2) << Cast(after) << " " << Cast(stretched);
  else
    EXPECT_GT(std::fabs(Cast(after) - Cast(stretched)), 2) << Cast(after) << " " << Cast(stretched);
}

INSTANTIATE_TEST_SUITE_P(Pages, ScanChainAnalysis,
                         ::testing::Values(CastCase{"document", true, true}, CastCase{"chart", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Slide and negative analyses wait for a request on the analysis-control node; asked, the next
// complete page analyses and the page after it uses the new curves.
struct FilmCase {
  const char* name;
  int32_t source;  // 1 slide, 2 negative
  // The negative's orange mask leaves the idle chain strongly cyan; the colour analysis brings the
  // channel means of the page together. A slide comes out nearly balanced without it.
  bool castComesDown;
};

// The largest difference between the page means of two channels.
double ChannelSpread(const DeliveredImage& image) {
  double m[3];
  for (int32_t c = 0; c < 3; ++c) m[c] = Mean(image, 0, 0, image.width, image.height, c);
  return std::max({m[0], m[1], m[2]}) - std::min({m[0], m[1], m[2]});
}

class ScanChainFilmAnalysis : public ::testing::TestWithParam<FilmCase> {};

TEST_P(ScanChainFilmAnalysis, RunsOnlyWhenAskedAndPublishesItsLevels) {
  const FilmCase& c = GetParam();
  EngineHarness h(3);
  h.transparency = true;
  h.item.longs[WIA_IPS_PRIV_TMA_METHOD] = c.source == 2 ? 1 : 0;
  const std::vector<uint8_t> page = c.source == 2 ? NegativeChart() : ToBmp(Chart());
  ASSERT_FALSE(page.empty());
  CAttributePort bus(h.engine.Bus());
  h.Run(page, 16);
  const DeliveredImage idle = h.Image();
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_AUTO_MIDTONE), 0);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_HUE_X), 0);

  bus.SetAttributeLong(DV_EVT_ANALYZE_EXPOSURE, 1);
  bus.SetAttributeLong(DV_EVT_ANALYZE_COLOR, 1);
  h.Page(page, 16);
  EXPECT_EQ(h.endResult, S_OK);
  const int64_t midtone = bus.GetAttributeLong(DV_ATTR_AUTO_MIDTONE);
  const int64_t hueX = bus.GetAttributeLong(DV_ATTR_HUE_X), hueY = bus.GetAttributeLong(DV_ATTR_HUE_Y);
  EXPECT_TRUE(midtone != 0 || hueX != 0 || hueY != 0);
  EXPECT_GE(midtone, -100);
  EXPECT_LE(midtone, 100);
  std::printf("%s analysed: highlight %lld shadow %lld midtone %lld hue (%.3f, %.3f)\n", c.name,
              static_cast<long long>(bus.GetAttributeLong(DV_ATTR_AUTO_HIGHLIGHT)),
              static_cast<long long>(bus.GetAttributeLong(DV_ATTR_AUTO_SHADOW)), static_cast<long long>(midtone),
              hueX / 65536.0, hueY / 65536.0);
  h.Page(page, 16);
  const DeliveredImage analysed = h.Image();
  Save(analysed, std::string("chain-") + c.name + "-analysed");
  // Still the chart, the right way round.
  EXPECT_LT(Mean(analysed, 0, 4, 16, 16, 1) + 60, Mean(analysed, kWidth - 16, 4, 16, 16, 1));
  EXPECT_NE(analysed.Rgb(), idle.Rgb());
  if (c.castComesDown) {
    EXPECT_LT(ChannelSpread(analysed), ChannelSpread(idle) / 3) << ChannelSpread(analysed) << " " << ChannelSpread(idle);
    // The exposure walk sets highlight and shadow from the midtone it reached: for a darkening
    // midtone both are the same toe and shoulder weight.
    if (midtone <= 0) {
      EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_AUTO_HIGHLIGHT), MapLinear(static_cast<int32_t>(midtone), -20, -80, 0, 30));
      EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_AUTO_SHADOW), MapLinear(static_cast<int32_t>(midtone), -20, -80, 0, 30));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Films, ScanChainFilmAnalysis,
                         ::testing::Values(FilmCase{"slide", 1, false}, FilmCase{"negative", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
