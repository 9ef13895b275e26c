// The automatic-colour node of negative film: the counting rectangles and ring, the analysis at the
// end of a complete pass, and its ids on the bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnalysisTestSupport.h"
#include "AttributeIds.h"
#include "CAutoColorNode.h"
#include "TestBitmaps.h"

using namespace analysistest;

namespace {

// A 16-bit RGB page of one colour.
std::vector<uint8_t> Page(int32_t width, int32_t lines, uint16_t r, uint16_t g, uint16_t b) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * lines * 6);
  auto* s = reinterpret_cast<uint16_t*>(bytes.data());
  for (size_t i = 0; i < bytes.size() / 6; ++i) s[3 * i] = r, s[3 * i + 1] = g, s[3 * i + 2] = b;
  return bytes;
}

struct AutoColorFixture {
  AttributeBus bus;
  SettingsOwner settings{&bus, {{DV_EVT_ANALYZE_EXPOSURE, 0}, {DV_EVT_ANALYZE_COLOR, 0}, {DV_ATTR_ANALYSIS_RECT, 0},
                                {DV_ATTR_INVERT, 0}, {DV_ATTR_NEG_COEFF_9, 0}}};
  CAutoColorNode node{&bus};

  // Pulls `lines` lines of a page of `total` lines through the node in bands of `band`.
  void Pass(int32_t width, int32_t total, int32_t lines, int32_t band, uint16_t r = 40000, uint16_t g = 20000,
            uint16_t b = 9000) {
    FixedSource source(9, width, Page(width, total, r, g, b));
    source.outputFormat.SetLayout(2);  // 16-bit samples as the chain carries them
    node.SetSource(&source);
    ASSERT_EQ(node.Open(), kStatusOk);
    CLineBand lineBand(&node.outputFormat);
    ASSERT_TRUE(lineBand.Resize(band));
    for (int32_t done = 0; done < lines;) {
      int32_t n = std::min(band, lines - done);
      ASSERT_EQ(node.ReadLines(n, &lineBand), kStatusOk);
      done += n;
    }
    node.Close();
    node.SetSource(nullptr);
  }
  uint64_t Counted() { return node.Search()->Histogram(1)->Total(); }
};

TEST(AutoColorNode, OuterAndInnerRectangles) {
  AutoColorFixture f;
  // 80 x 40 given: deflated by 10 and 5 to an outer rectangle of 60 x 30.
  f.settings.ChangeRect({100, 200, 140, 280});
  ASSERT_TRUE(f.node.RectangleGiven());
  EXPECT_EQ(f.node.OuterRect().top, 105);
  EXPECT_EQ(f.node.OuterRect().left, 210);
  EXPECT_EQ(f.node.OuterRect().bottom, 135);
  EXPECT_EQ(f.node.OuterRect().right, 270);
  f.Pass(8, 4, 4, 4);
  // Moved by (10, 5), sized (40, 20).
  EXPECT_EQ(f.node.InnerRect().top, 110);
  EXPECT_EQ(f.node.InnerRect().left, 220);
  EXPECT_EQ(f.node.InnerRect().bottom - f.node.InnerRect().top, 20);
  EXPECT_EQ(f.node.InnerRect().right - f.node.InnerRect().left, 40);
  // An empty rectangle takes the whole page again.
  f.settings.ChangeRect({10, 10, 10, 50});
  EXPECT_FALSE(f.node.RectangleGiven());
}

TEST(AutoColorNode, CountsEveryPixelWithoutARectangleAndEveryFifthRingPixelWithOne) {
  {
    AutoColorFixture f;
    f.settings.Change(DV_EVT_ANALYZE_COLOR, 1);
    f.Pass(30, 20, 20, 7);
    EXPECT_EQ(f.Counted(), 30u * 20u);
  }
  AutoColorFixture f;
  f.settings.Change(DV_EVT_ANALYZE_COLOR, 1);
  // Given 48 x 24 at (0, 0): outer (3, 6)..(21, 42), inner (6, 12) sized 24 x 12 (all inclusive).
  f.settings.ChangeRect({0, 0, 24, 48});
  // One band holds the whole page: the ring counter runs over all of it.
  f.Pass(60, 30, 30, 30);
  const uint64_t inner = (12 + 1) * (24 + 1);
  const uint64_t outer = (18 + 1) * (36 + 1);
  EXPECT_EQ(f.Counted(), inner + (outer - inner) / 5);
  // Every ring pixel still reached the bright list (a full list of the one colour).
  EXPECT_EQ(f.node.Search()->BrightSamples().GetCount(), 10);
}

TEST(AutoColorNode, AShortPassAnalysesNothingAndTheNextCompletePassDoes) {
  AutoColorFixture f;
  Listener heard(&f.bus, {DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE, DV_ATTR_HUE_X, DV_ATTR_HUE_Y});
  f.settings.Change(DV_EVT_ANALYZE_EXPOSURE, 1);
  f.settings.Change(DV_EVT_ANALYZE_COLOR, 1);
  heard.heard.clear();
  f.Pass(16, 40, 30, 10);
  EXPECT_TRUE(f.node.ExposurePending());
  EXPECT_TRUE(f.node.ColorPending());
  EXPECT_TRUE(heard.heard.empty());
  EXPECT_FALSE(f.node.Search()->LevelsCommitted());

  f.Pass(16, 40, 40, 10);
  EXPECT_FALSE(f.node.ExposurePending());
  EXPECT_FALSE(f.node.ColorPending());
  EXPECT_TRUE(f.node.Search()->LevelsCommitted());
  EXPECT_TRUE(f.node.Search()->CastsCommitted());
  EXPECT_EQ(heard.heard, (std::vector<int32_t>{DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE,
                                               DV_ATTR_HUE_X, DV_ATTR_HUE_Y}));
}

struct IdCase {
  const char* name;
  int32_t id;
  int64_t written;
  int64_t read;
};

class AutoColorIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(AutoColorIds, ReadBackAsWritten) {
  const IdCase& c = GetParam();
  AutoColorFixture f;
  SetAttributeLong(&f.settings, c.id, c.written);
  EXPECT_EQ(GetAttributeLong(&f.settings, c.id), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, AutoColorIds,
    ::testing::Values(IdCase{"DensityShift", DV_ATTR_NEG_SEARCH_1, 19661, 19661},         // 0.3 in 16.16
                      IdCase{"BlueShiftNegativeRoundsUp", DV_ATTR_NEG_SEARCH_4, -6554, -6553},
                      IdCase{"HueX", DV_ATTR_HUE_X, 32768, 32768},
                      IdCase{"HueYLongerThanOneIsShortened", DV_ATTR_HUE_Y, 2 * 65536, 65536},
                      IdCase{"HighlightClamped", DV_ATTR_AUTO_HIGHLIGHT, 150, 100},
                      IdCase{"Midtone", DV_ATTR_AUTO_MIDTONE, -40, -40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoColorNode, InvertedLevelsSwapAndNegate) {
  AutoColorFixture f;
  SetAttributeLong(&f.settings, DV_ATTR_AUTO_HIGHLIGHT, 30);
  SetAttributeLong(&f.settings, DV_ATTR_AUTO_SHADOW, -20);
  f.settings.Change(DV_ATTR_INVERT, 1);
  EXPECT_EQ(GetAttributeLong(&f.settings, DV_ATTR_AUTO_HIGHLIGHT), 20);
  EXPECT_EQ(GetAttributeLong(&f.settings, DV_ATTR_AUTO_SHADOW), -30);
  SetAttributeLong(&f.settings, DV_ATTR_AUTO_HIGHLIGHT, 5);
  EXPECT_EQ(f.node.Search()->GetShadow(), -5);
}

}  // namespace
