// The automatic-exposure node of slides: the film curve for the midtone, requests only through the
// analysis ids, bypassed gray pages, the balance held back while exposure is pending, and a slide
// before and after its analysis (auto_exposure_slide.png in the test output folder).
#include "CAutoExposureNode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AnalysisTestSupport.h"
#include "AttributeIds.h"
#include "PixelTestSupport.h"
#include "platform/testing/AllocationFailure.h"

using namespace analysistest;
using namespace pixeltest;

namespace {

struct AutoExposureFixture {
  AttributeBus bus;
  SettingsOwner settings{&bus, {{DV_EVT_ANALYZE_EXPOSURE, 0}, {DV_EVT_ANALYZE_COLOR, 0}, {DV_ATTR_INVERT, 0},
                                {DV_ATTR_ANALYSIS_RECT, 0}}};
  CAttributeClient caller{&bus};
};

// A slide: a sky gradient over a darker landscape, everything under a blue cast and underexposed.
std::vector<uint16_t> SlidePage(int32_t width, int32_t lines) {
  std::vector<uint16_t> px(static_cast<size_t>(width) * lines * 3);
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint16_t* p = &px[(static_cast<size_t>(y) * width + x) * 3];
      const bool sky = y < lines / 2 - (x % 40) / 4;
      const double v = sky ? 9000.0 + 14000.0 * y / lines : 3000.0 + 5000.0 * ((x / 8 + y / 8) % 3);
      p[0] = static_cast<uint16_t>(v * 0.8);
      p[1] = static_cast<uint16_t>(v * 0.95);
      p[2] = static_cast<uint16_t>(std::min(v * 1.3, 65535.0));
    }
  return px;
}

struct FilmCase {
  const char* name;
  int32_t midtone;
  std::vector<std::pair<int32_t, uint16_t>> entries;
};

class AutoExposureFilmCurve : public ::testing::TestWithParam<FilmCase> {};

TEST_P(AutoExposureFilmCurve, MidtoneInDensity) {
  const FilmCase& c = GetParam();
  AutoExposureFixture f;
  CAutoExposureNode node(&f.bus);
  node.TransparencyAnalyser()->SetMidtone(c.midtone);
  MemorySource source(&f.bus, Format(9, 4, 2), Words(Ramp(4, 2)));
  node.SetSource(&source);
  ASSERT_EQ(node.Open(), kStatusOk);
  ASSERT_NE(node.FilmCurve(), nullptr);
  for (const auto& [at, value] : c.entries) EXPECT_EQ(node.FilmCurve()->GetEntry(at), value) << at;
  EXPECT_EQ(node.Close(), kStatusOk);
}

INSTANTIATE_TEST_SUITE_P(
    FilmCurves, AutoExposureFilmCurve,
    ::testing::Values(FilmCase{"Identity", 0, {{0, 0}, {1, 1}, {20000, 20000}, {40000, 40000}, {65535, 65535}}},
                      // Density codes halved up to six times the transmittance, then the floor.
                      FilmCase{"Brightest", 100, {{0, 0}, {20000, 10000}, {25000, 12500}, {40000, 27255}}},
                      FilmCase{"Darkest", -100, {{0, 0}, {20000, 40000}, {40000, 65535}, {65535, 65535}}},
                      FilmCase{"HalfDarker", -50, {{30000, 40000}, {3, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoExposureNode, AnalysesOnlyWhenAskedAndPublishesTheAutomaticIds) {
  AutoExposureFixture f;
  CAutoExposureNode node(&f.bus);
  Listener listener(&f.bus, {DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE, DV_ATTR_HUE_X,
                             DV_ATTR_HUE_Y, DV_ATTR_HIGHLIGHT});
  EXPECT_FALSE(node.ExposurePending());
  MemorySource source(&f.bus, Format(9, 60, 40), Words(SlidePage(60, 40)));
  node.SetSource(&source);
  Pull(node, 40);
  EXPECT_TRUE(listener.heard.empty());
  f.settings.Change(DV_EVT_ANALYZE_EXPOSURE, 1);
  f.settings.Change(DV_EVT_ANALYZE_COLOR, 1);
  // A request read back as 0 clears it here.
  f.settings.Change(DV_EVT_ANALYZE_COLOR, 0);
  EXPECT_TRUE(node.ExposurePending());
  EXPECT_FALSE(node.ColourPending());
  Pull(node, 7);
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE}));
  EXPECT_EQ(node.TransparencyAnalyser()->AnalysisMode(), 1);
  EXPECT_TRUE(node.TransparencyAnalyser()->LevelsCommitted());
  EXPECT_FALSE(node.ExposurePending());
  // It owns the automatic ids only.
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_AUTO_HIGHLIGHT), node.TransparencyAnalyser()->GetHighlight());
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_HIGHLIGHT), 0);
  f.settings.Change(DV_ATTR_INVERT, 1);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_AUTO_HIGHLIGHT), -node.TransparencyAnalyser()->GetShadow());
}

TEST(AutoExposureNode, GrayPageIsBypassedAndItsRequestStaysPending) {
  AutoExposureFixture f;
  CAutoExposureNode node(&f.bus);
  f.settings.Change(DV_EVT_ANALYZE_EXPOSURE, 1);
  std::vector<uint16_t> px(static_cast<size_t>(30) * 10);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i * 200);
  MemorySource source(&f.bus, Format(19, 30, 10), Words(px));
  node.SetSource(&source);
  EXPECT_EQ(ToWords(Pull(node, 3)), px);
  EXPECT_TRUE(node.Bypassed());
  EXPECT_TRUE(node.ExposurePending());
  EXPECT_EQ(node.TransparencyAnalyser()->Histogram(0)->Total(), 0u);
  EXPECT_EQ(node.FilmCurve(), nullptr);
}

TEST(AutoExposureNode, PageOfNoLinesAnalysesNothingAndKeepsTheLevels) {
  AutoExposureFixture f;
  CAutoExposureNode node(&f.bus);
  node.TransparencyAnalyser()->SetHighlight(33);
  f.settings.Change(DV_EVT_ANALYZE_EXPOSURE, 1);
  MemorySource source(&f.bus, Format(9, 30, 0), {});
  node.SetSource(&source);
  ASSERT_EQ(node.Open(), kStatusOk);
  ASSERT_EQ(node.Close(), kStatusOk);
  EXPECT_FALSE(node.ExposurePending());
  EXPECT_EQ(node.TransparencyAnalyser()->GetHighlight(), 33);
  EXPECT_FALSE(node.TransparencyAnalyser()->LevelsCommitted());
}

// A highlight cast at white level 65535 puts two white points above full scale; held to it, they
// balance a mid gray as full-scale references do, instead of wrapping to a dark reference that
// would turn the gray white.
TEST(AutoExposureNode, WhitePointsAboveFullScaleAreHeldToIt) {
  AutoExposureFixture f;
  CAutoExposureNode node(&f.bus);
  CExposureAnalysisBase& a = *node.TransparencyAnalyser();
  CastVector red{1.0, 0.0};
  a.SetCast(0, red);
  a.BuildCurves();
  int32_t w[3];
  a.GetWhitePoints(w[0], w[1], w[2]);
  ASSERT_GT(w[1], 65535);
  const std::vector<uint16_t> gray = FlatPage(8, 4, 20000, 20000, 20000);
  MemorySource source(&f.bus, Format(9, 8, 4), Words(gray));
  node.SetSource(&source);
  const std::vector<uint16_t> out = ToWords(Pull(node, 4));
  ASSERT_EQ(out.size(), gray.size());
  // Full-scale references leave the green density as it was: the gray stays a mid gray.
  CToneMap identity;
  uint16_t r = 20000, g = 20000, b = 20000;
  CDensityBalance balance;
  ASSERT_TRUE(balance.Prepare());
  balance.SetReference(static_cast<uint16_t>(std::min(w[0], 65535)), 65535, 65535);
  balance.Apply(identity, r, g, b);
  EXPECT_LT(out[1], 40000);
  EXPECT_EQ(out[1], a.GetCurve(1)->GetEntry(g));
}

// A node made while its density tables could not be allocated opens with status 2 when they still
// cannot be made, instead of mapping through tables that are not there.
TEST(AutoExposureNodeMemory, OpenWithoutDensityTablesFails) {
  ASSERT_FALSE(CDensityTables::Built());
  AutoExposureFixture f;
  MemorySource source(&f.bus, Format(9, 4, 2), Words(Ramp(4, 2)));
  bool seen = false;
  // Allow the node's construction more and more allocations until its analyser is whole but the
  // tables are not; then its opens more and more until only the tables fail.
  for (size_t k = 0; k < 400 && !seen; ++k) {
    std::optional<CAutoExposureNode> node;
    {
      platform::testing::FailAllocationsAfter fail(k);
      node.emplace(&f.bus);
    }
    if (CDensityTables::Built()) break;
    node->SetSource(&source);
    for (size_t j = 0; j < 40 && !seen && !CDensityTables::Built(); ++j) {
      PipelineStatus status;
      {
        platform::testing::FailAllocationsAfter fail(j);
        status = node->Open();
      }
      node->Close();
      seen = status == kStatusOutOfMemory && node->FilmCurve() != nullptr && !CDensityTables::Built();
    }
  }
  EXPECT_TRUE(seen);
}

TEST(AutoExposureNode, SlideBeforeAndAfterItsAnalysis) {
  constexpr int32_t kWidth = 160, kLines = 100;
  AutoExposureFixture f;
  CAutoExposureNode node(&f.bus);
  f.settings.Change(DV_EVT_ANALYZE_EXPOSURE, 1);
  f.settings.Change(DV_EVT_ANALYZE_COLOR, 1);
  const std::vector<uint16_t> page = SlidePage(kWidth, kLines);
  MemorySource source(&f.bus, Format(9, kWidth, kLines), Words(page));
  node.SetSource(&source);
  // While exposure is pending the lines only go through the (identity) channel curves.
  const std::vector<uint16_t> first = ToWords(Pull(node, 40));
  EXPECT_EQ(first, page);
  EXPECT_FALSE(node.ExposurePending());
  // After the analysis the balance brightens the slide towards its white points and the cast
  // curves pull the blue back.
  const std::vector<uint16_t> second = ToWords(Pull(node, 40));
  ASSERT_EQ(second.size(), page.size());
  const size_t sky = (static_cast<size_t>(kLines / 4) * kWidth + 5) * 3;
  EXPECT_GT(second[sky + 1], page[sky + 1]);
  const double before = static_cast<double>(page[sky + 2]) / page[sky];
  const double after = static_cast<double>(second[sky + 2]) / second[sky];
  EXPECT_LT(after, before);
  EXPECT_TRUE(WritePanels("auto_exposure_slide.png", {&page, &second}, kWidth, kLines));
}

}  // namespace
