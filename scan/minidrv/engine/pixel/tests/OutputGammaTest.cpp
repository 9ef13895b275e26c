// The output curve and the channel histograms.
#include <gtest/gtest.h>

#include <cmath>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "COutputGammaNodes.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

// By default the sRGB curve maps 32768 to 48192 in every band size. The 65536 entries are copied
// so that the test can compare them after the switch goes off.
TEST(Gamma18Node, SrgbByDefaultGamma18WhileTheSwitchIsOn) {
  AttributeBus bus;
  BusOwner control(&bus);
  CGamma18Node node(&bus);
  for (int32_t bandLines : kBands) {
    MemorySource source(&bus, Format(19, 2, 1), Words({32768, 65535}));
    node.SetSource(&source);
    EXPECT_EQ(ToWords(Pull(node, bandLines)), (std::vector<uint16_t>{48192, 65535}));
  }
  std::vector<uint16_t> srgb(node.Curve()->Entries(), node.Curve()->Entries() + 65536);
  control.Long(DV_ATTR_GAMMA_18, 1);
  EXPECT_TRUE(node.gamma18);
  // The curve attribute hands back the address of the curve in use, as a long.
  EXPECT_EQ(reinterpret_cast<const CToneMap*>(GetAttributeLong(&node, DV_ATTR_GAMMA18_CURVE)), node.Curve());
  // 65535 * 0.5^(1/1.8) is about 44590, and the test allows a difference of 2.
  EXPECT_NEAR(node.Curve()->GetEntry(32768), 65535 * std::pow(0.5, 1 / 1.8), 2);
  control.Long(DV_ATTR_GAMMA_18, 0);
  // Switching off restores every sRGB entry exactly.
  EXPECT_EQ(std::vector<uint16_t>(node.Curve()->Entries(), node.Curve()->Entries() + 65536), srgb);

  // A switch already on when the node is made takes effect at once.
  control.Long(DV_ATTR_GAMMA_18, 1);
  CGamma18Node late(&bus);
  EXPECT_TRUE(late.gamma18);
}

TEST(CurveNode, CountsPublishesMirroredWhenInvertedAndOnlyForWholeImages) {
  AttributeBus bus;
  BusOwner control(&bus);
  CCurveNode node(&bus);
  std::vector<uint16_t> pixels = {0, 16, 65535, 0, 16, 65535};
  for (int32_t bandLines : kBands) {
    MemorySource source(&bus, Format(9, 2, 1), Words(pixels));
    node.SetSource(&source);
    Pull(node, bandLines);
    // The count is 2 on every pass, so the counts start again for each image. Red 0 falls in bin
    // 0, and green 16 falls in bin 1, so each bin holds 16 sample values.
    EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_HISTOGRAM_COUNT), 2);
    const auto* red = reinterpret_cast<const uint32_t*>(GetAttributeLong(&node, DV_ATTR_HISTOGRAM_RED));
    const auto* green = reinterpret_cast<const uint32_t*>(GetAttributeLong(&node, DV_ATTR_HISTOGRAM_GREEN));
    EXPECT_EQ(red[0], 2u);
    EXPECT_EQ(green[1], 2u);
  }
  // While invert is on, the same red 0 samples are counted in the last bin, 4095, and bin 0 stays
  // empty.
  control.Long(DV_ATTR_INVERT, 1);
  MemorySource source(&bus, Format(9, 2, 1), Words(pixels));
  node.SetSource(&source);
  Pull(node, 1);
  SetAttributeLong(&node, DV_ATTR_HISTOGRAM_SELECT, 1);
  const auto* red = reinterpret_cast<const uint32_t*>(GetAttributeLong(&node, DV_ATTR_CHANNEL_HISTOGRAM));
  EXPECT_EQ(red[4095], 2u);
  EXPECT_EQ(red[0], 0u);
}

// The image has 100 lines. The first band takes 98 of them, so the next request for 5 lines is cut
// to the 2 that remain; the node keeps track of lines across calls.
TEST(CurveNode, BandsAreCutToTheImageHeight) {
  AttributeBus bus;
  CCurveNode node(&bus);
  node.inputFormat = Format(9, 1, 100);
  CLineBand band(&node.inputFormat);
  band.Resize(98);
  int32_t n = 98;
  EXPECT_EQ(node.ProcessLines(n, &band), kStatusOk);
  EXPECT_EQ(n, 98);
  band.Resize(5);
  n = 5;
  EXPECT_EQ(node.ProcessLines(n, &band), kStatusOk);
  EXPECT_EQ(n, 2);
}

TEST(CurveNode, AnalysisRectangleLimitsTheCount) {
  AttributeBus bus;
  BusOwner control(&bus);
  // The spans 10..19 and 0..9 cover ten positions each when both ends are included, so 10 * 10 =
  // 100 pixels are counted out of 10000.
  ScanRect rect{10, 0, 19, 9};
  control.Record(DV_ATTR_ANALYSIS_RECT, &rect);
  CCurveNode node(&bus);
  MemorySource source(&bus, Format(9, 100, 100), Words(Ramp(100, 100)));
  node.SetSource(&source);
  Pull(node, 40);
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_HISTOGRAM_COUNT), 100);
}
