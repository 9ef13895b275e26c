// The automatic-levels node in a chain: level and hue ids with inversion, the statistics
// rectangle, pending requests, the analysis once a whole page has passed, and a cast page before
// and after (written to auto_levels_cast.png in the test output folder).
#include "CAutoLevelsNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AnalysisTestSupport.h"
#include "AttributeIds.h"
#include "PixelTestSupport.h"

using namespace analysistest;
using namespace pixeltest;

namespace {

constexpr int32_t kLevelIds[] = {DV_ATTR_HIGHLIGHT, DV_ATTR_SHADOW, DV_ATTR_MIDTONE, DV_ATTR_AUTO_HIGHLIGHT,
                                 DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE};

using Values = std::map<int32_t, int64_t>;

struct AutoLevelsFixture {
  explicit AutoLevelsFixture(const Values& overrides = {}) {
    for (const auto& [id, value] : overrides) settings.values[id] = value;
  }
  AttributeBus bus;
  // The input stage exists and automatic levels are on: the node analyses its first whole page.
  SettingsOwner settings{&bus, {{DV_ATTR_HAS_INPUT_STAGE, 1}, {DV_ATTR_AUTO_LEVELS, 1}, {DV_ATTR_AUTO_COLOR, 0},
                                {DV_ATTR_INVERT, 0}, {DV_EVT_ANALYZE_EXPOSURE, 0}, {DV_EVT_ANALYZE_COLOR, 0},
                                {DV_ATTR_ANALYSIS_RECT, 0}}};
  CAttributeClient caller{&bus};
};

// The listener of everything the node publishes.
std::initializer_list<int32_t> Published() {
  static const std::initializer_list<int32_t> ids = {DV_ATTR_HIGHLIGHT,   DV_ATTR_SHADOW,      DV_ATTR_MIDTONE,
                                                      DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE,
                                                      DV_ATTR_HUE_X,       DV_ATTR_HUE_Y};
  return ids;
}

std::vector<uint16_t> CastPage(int32_t width, int32_t lines);

TEST(AutoLevelsNode, ConstructionRequestsTheFirstAnalysis) {
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  EXPECT_TRUE(node.ExposurePending());
  EXPECT_TRUE(node.ColourPending());
  EXPECT_EQ(node.Mode(), CPixelTransformNode::kChannelCurves);
  AutoLevelsFixture noStage(Values{{DV_ATTR_HAS_INPUT_STAGE, 0}});
  CAutoLevelsNode idle(&noStage.bus);
  EXPECT_FALSE(idle.ExposurePending());
  EXPECT_FALSE(idle.ColourPending());
  AutoLevelsFixture colourByAutoColour(Values{{DV_ATTR_AUTO_LEVELS, 0}, {DV_ATTR_AUTO_COLOR, 1}});
  CAutoLevelsNode colour(&colourByAutoColour.bus);
  EXPECT_TRUE(colour.ExposurePending());
  EXPECT_TRUE(colour.ColourPending());
  AutoLevelsFixture exposureOnly(Values{{DV_ATTR_AUTO_LEVELS, 0}});
  CAutoLevelsNode exposure(&exposureOnly.bus);
  EXPECT_TRUE(exposure.ExposurePending());
  EXPECT_FALSE(exposure.ColourPending());
}

TEST(AutoLevelsNode, InvertedPageSwapsAndNegatesTheLevels) {
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  Listener listener(&f.bus, Published());
  CExposureAnalyzer& a = *node.ExposureAnalyser();
  a.SetHighlight(40);
  a.SetShadow(20);
  a.SetMidtone(-10);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_HIGHLIGHT), 40);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_AUTO_SHADOW), 20);
  f.settings.Change(DV_ATTR_INVERT, 1);
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{DV_ATTR_HIGHLIGHT, DV_ATTR_MIDTONE, DV_ATTR_SHADOW, DV_ATTR_AUTO_HIGHLIGHT,
                                                  DV_ATTR_AUTO_MIDTONE, DV_ATTR_AUTO_SHADOW}));
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_HIGHLIGHT), -20);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_AUTO_HIGHLIGHT), -20);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_SHADOW), -40);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_MIDTONE), 10);
  SetAttributeLong(&f.caller, DV_ATTR_HIGHLIGHT, 30);
  EXPECT_EQ(a.GetShadow(), -30);
  SetAttributeLong(&f.caller, DV_ATTR_AUTO_SHADOW, 25);
  EXPECT_EQ(a.GetHighlight(), -25);
  SetAttributeLong(&f.caller, DV_ATTR_MIDTONE, 15);
  EXPECT_EQ(a.GetMidtone(), -15);
  // Levels arrive as 16-bit values and are clamped by the analyser.
  SetAttributeLong(&f.caller, DV_ATTR_MIDTONE, 65536 + 500);
  EXPECT_EQ(a.GetMidtone(), -100);
}

TEST(AutoLevelsNode, HueIdsCarryTheMidtoneCastIn16Dot16) {
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  SetAttributeLong(&f.caller, DV_ATTR_HUE_X, RealToFixed(0.25));
  SetAttributeLong(&f.caller, DV_ATTR_HUE_Y, RealToFixed(-0.5));
  EXPECT_DOUBLE_EQ(node.ExposureAnalyser()->GetCast(1).x, 0.25);
  // Negative values round towards zero on the way in and out (trunc(v x 65536 + 0.5)).
  EXPECT_NEAR(node.ExposureAnalyser()->GetCast(1).y, -0.5, 1.0 / 65536);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_HUE_X), 16384);
  EXPECT_EQ(GetAttributeLong(&f.caller, DV_ATTR_HUE_Y), -32766);
  // A cast longer than 1 is shortened.
  SetAttributeLong(&f.caller, DV_ATTR_HUE_X, RealToFixed(3.0));
  EXPECT_NEAR(node.ExposureAnalyser()->GetCast(1).Length(), 1.0, 1e-9);
}

struct RectCase {
  const char* name;
  int32_t width, lines;
  ScanRect given;  // empty: none
  ScanRect expected;
};

class AutoLevelsRectangle : public ::testing::TestWithParam<RectCase> {};

// Pixels inside the expected rectangle are dark, all others bright: the histograms must hold
// exactly the dark ones, for every band size.
TEST_P(AutoLevelsRectangle, CountsTheCentreOfThePage) {
  const RectCase& c = GetParam();
  for (const int32_t band : kBands) {
    AutoLevelsFixture f;
    CAutoLevelsNode node(&f.bus);
    if (c.given.bottom != 0) f.settings.ChangeRect(c.given);
    std::vector<uint16_t> px = FlatPage(c.width, c.lines, 60000, 60000, 60000);
    int64_t inside = 0;
    for (int32_t y = c.expected.top; y <= std::min(c.expected.bottom, c.lines - 1); ++y)
      for (int32_t x = c.expected.left; x <= std::min(c.expected.right, c.width - 1); ++x, ++inside)
        for (int32_t ch = 0; ch < 3; ++ch) px[(static_cast<size_t>(y) * c.width + x) * 3 + ch] = 1000;
    MemorySource source(&f.bus, Format(9, c.width, c.lines), Words(px));
    node.SetSource(&source);
    Pull(node, band);
    const ScanRect& s = node.StatisticsRect();
    EXPECT_EQ(s.top, c.expected.top) << band;
    EXPECT_EQ(s.left, c.expected.left) << band;
    EXPECT_EQ(s.bottom, c.expected.bottom) << band;
    EXPECT_EQ(s.right, c.expected.right) << band;
    for (int32_t ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(node.ExposureAnalyser()->Histogram(ch)->Total(), static_cast<uint64_t>(inside)) << band;
      EXPECT_EQ(node.ExposureAnalyser()->Histogram(ch)->GetBin(1000 >> 4), static_cast<uint64_t>(inside)) << band;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, AutoLevelsRectangle,
    ::testing::Values(RectCase{"WholePage", 80, 100, {0, 0, 0, 0}, {13, 10, 87, 70}},
                      RectCase{"GivenRectangle", 80, 100, {20, 8, 60, 48}, {25, 13, 55, 43}},
                      RectCase{"EmptyRectangleMeansWholePage", 80, 100, {10, 10, 10, 50}, {13, 10, 87, 70}},
                      RectCase{"RectanglePastThePage", 80, 100, {50, 60, 150, 120}, {63, 68, 137, 112}},
                      RectCase{"OnePixelWide", 1, 9, {0, 0, 0, 0}, {1, 0, 8, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoLevelsNode, ShortPassPublishesNothingAndTheNextWholePassAnalyses) {
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  Listener listener(&f.bus, Published());
  MemorySource source(&f.bus, Format(9, 40, 100), Words(Ramp(40, 100)));
  node.SetSource(&source);
  ASSERT_EQ(node.Open(), kStatusOk);
  CLineBand band(node.GetOutputFormat());
  ASSERT_TRUE(band.Resize(50));
  int32_t n = 50;
  ASSERT_EQ(node.ReadLines(n, &band), kStatusOk);
  ASSERT_EQ(node.Close(), kStatusOk);
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_TRUE(node.ExposurePending());
  EXPECT_TRUE(node.ColourPending());
  EXPECT_FALSE(node.ExposureAnalyser()->LevelsCommitted());
  Pull(node, 40);
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{DV_ATTR_HIGHLIGHT, DV_ATTR_SHADOW, DV_ATTR_MIDTONE, DV_ATTR_AUTO_HIGHLIGHT,
                                                  DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE, DV_ATTR_HUE_X, DV_ATTR_HUE_Y}));
  EXPECT_FALSE(node.ExposurePending());
  EXPECT_FALSE(node.ColourPending());
  EXPECT_EQ(node.ExposureAnalyser()->AnalysisMode(), 0);
  // Nothing pending: the next page is not counted.
  Pull(node, 40);
  EXPECT_EQ(node.ExposureAnalyser()->Histogram(1)->Total(), 0u);
}

// An analysis rectangle off the page counts nothing: the analysis keeps the levels and casts.
TEST(AutoLevelsNode, RectangleOffThePageKeepsTheLevels) {
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  f.settings.ChangeRect(ScanRect{200, 200, 300, 300});
  MemorySource source(&f.bus, Format(9, 80, 100), Words(CastPage(80, 100)));
  node.SetSource(&source);
  Pull(node, 40);
  const CExposureAnalyzer& a = *node.ExposureAnalyser();
  EXPECT_EQ(a.Histogram(1)->Total(), 0u);
  EXPECT_EQ(a.GetHighlight(), 27);
  EXPECT_EQ(a.GetShadow(), 0);
  EXPECT_EQ(a.GetCast(1).Length(), 0.0);
  EXPECT_FALSE(a.LevelsCommitted());
}

struct RequestCase {
  const char* name;
  bool exposure, colour;
  int32_t mode;
  std::vector<int32_t> heard;
};

class AutoLevelsRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AutoLevelsRequest, AnalysesWhatIsPendingAndPublishesIt) {
  const RequestCase& c = GetParam();
  AutoLevelsFixture f(Values{{DV_ATTR_HAS_INPUT_STAGE, 0}});
  CAutoLevelsNode node(&f.bus);
  Listener listener(&f.bus, Published());
  if (c.exposure) f.settings.Change(DV_EVT_ANALYZE_EXPOSURE, 1);
  if (c.colour) f.settings.Change(DV_EVT_ANALYZE_COLOR, 1);
  // A request read as 0 while one is pending leaves it pending.
  f.settings.Change(DV_EVT_ANALYZE_EXPOSURE, 0);
  f.settings.Change(DV_EVT_ANALYZE_COLOR, 0);
  EXPECT_EQ(node.ExposurePending(), c.exposure);
  EXPECT_EQ(node.ColourPending(), c.colour);
  MemorySource source(&f.bus, Format(9, 30, 20), Words(FlatPage(30, 20, 40000, 30000, 30000)));
  node.SetSource(&source);
  Pull(node, 3);
  EXPECT_EQ(listener.heard, c.heard);
  const CExposureAnalyzer& a = *node.ExposureAnalyser();
  if (c.exposure || c.colour) {
    EXPECT_EQ(a.AnalysisMode(), c.mode);
  }
  EXPECT_EQ(a.LevelsCommitted(), c.exposure);
  EXPECT_EQ(a.CastsCommitted(), c.colour);
  EXPECT_FALSE(node.ExposurePending());
  EXPECT_FALSE(node.ColourPending());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AutoLevelsRequest,
    ::testing::Values(RequestCase{"Nothing", false, false, 0, {}},
                      RequestCase{"ExposureOnly", true, false, 1,
                                  {DV_ATTR_HIGHLIGHT, DV_ATTR_SHADOW, DV_ATTR_MIDTONE, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW,
                                   DV_ATTR_AUTO_MIDTONE}},
                      RequestCase{"ColourOnly", false, true, 2, {DV_ATTR_HUE_X, DV_ATTR_HUE_Y}},
                      RequestCase{"Both", true, true, 0,
                                  {DV_ATTR_HIGHLIGHT, DV_ATTR_SHADOW, DV_ATTR_MIDTONE, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW,
                                   DV_ATTR_AUTO_MIDTONE, DV_ATTR_HUE_X, DV_ATTR_HUE_Y}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoLevelsNode, ResetEventsRestoreTheAnalysedLevelsAndClearTheCast) {
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  MemorySource source(&f.bus, Format(9, 60, 40), Words(CastPage(60, 40)));
  node.SetSource(&source);
  Pull(node, 40);
  CExposureAnalyzer& a = *node.ExposureAnalyser();
  const int16_t highlight = a.GetHighlight();
  ASSERT_GT(a.GetCast(1).Length(), 0.0);
  SetAttributeLong(&f.caller, DV_ATTR_HIGHLIGHT, -90);
  Listener listener(&f.bus, Published());
  f.settings.Change(DV_EVT_RESET_EXPOSURE, 0);
  EXPECT_EQ(a.GetHighlight(), highlight);
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{DV_ATTR_HIGHLIGHT, DV_ATTR_MIDTONE, DV_ATTR_SHADOW, DV_ATTR_AUTO_HIGHLIGHT,
                                                  DV_ATTR_AUTO_MIDTONE, DV_ATTR_AUTO_SHADOW}));
  // After the alternative analysis was switched on, a reset drops the analysed levels.
  node.SetAlternativeAnalysis(true);
  EXPECT_TRUE(node.AlternativeSet());
  f.settings.Change(DV_EVT_RESET_EXPOSURE, 0);
  EXPECT_EQ(a.GetHighlight(), 27);
  EXPECT_FALSE(node.AlternativeSet());
  listener.heard.clear();
  f.settings.Change(DV_EVT_RESET_COLOR, 0);
  EXPECT_EQ(a.GetCast(1).Length(), 0.0);
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{DV_ATTR_HUE_X, DV_ATTR_HUE_Y}));
}

TEST(AutoLevelsNode, GrayPageIsCountedOnceForEachChannelAndGetsTheGrayCurve) {
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  std::vector<uint16_t> px(static_cast<size_t>(50) * 40);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(4000 + (i % 50) * 800);
  MemorySource source(&f.bus, Format(19, 50, 40), Words(px));
  node.SetSource(&source);
  // First pass: the levels of a new analyser (highlight 27: white level 52264).
  const std::vector<uint16_t> first = ToWords(Pull(node, 3));
  ASSERT_EQ(first.size(), px.size());
  EXPECT_TRUE(node.ExposureAnalyser()->IsGray());
  for (int32_t c = 1; c < 3; ++c)
    for (int32_t b = 0; b < 4096; b += 7)
      EXPECT_EQ(node.ExposureAnalyser()->Histogram(c)->GetBin(b), node.ExposureAnalyser()->Histogram(0)->GetBin(b));
  const CToneMap* gray = node.ExposureAnalyser()->GetGrayCurve();
  EXPECT_EQ(first[0], 4000 * 65535 / 52264);
  // Second pass: the curve analysed from the centre of the page (columns 6 to 44: white 39200, a
  // fifth of the counts just below it, so 1280 less on a gray page: highlight 56).
  const std::vector<uint16_t> second = ToWords(Pull(node, 40));
  for (size_t i = 0; i < px.size(); i += 37) EXPECT_EQ(second[i], gray->GetEntry(px[i])) << i;
  EXPECT_EQ(node.ExposureAnalyser()->GetHighlight(), 56);
  EXPECT_EQ(second[49], 65535);
}

// A page under a warm cast: gray patches, a gradient, white paper and black type. The first pass
// carries the levels of a new analyser; the pass after the analysis is stretched to the page's
// white and black points and its grays move towards neutral.
std::vector<uint16_t> CastPage(int32_t width, int32_t lines) {
  std::vector<uint16_t> px(static_cast<size_t>(width) * lines * 3);
  auto cast = [](double v, int ch) {
    const double gain[3] = {1.12, 0.98, 0.80};
    return static_cast<uint16_t>(std::clamp(v * gain[ch] + 1500, 0.0, 65535.0));
  };
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x) {
      double v;
      if (y < lines / 4)
        v = 3000.0 + 50000.0 * x / (width - 1);  // gradient
      else if (y < lines * 3 / 4)
        v = 6000.0 + 9000.0 * (x * 5 / width);  // five gray patches
      else
        v = ((x / 6 + y / 6) % 5 == 0) ? 1200.0 : 50000.0;  // type on paper
      for (int ch = 0; ch < 3; ++ch) px[(static_cast<size_t>(y) * width + x) * 3 + ch] = cast(v, ch);
    }
  return px;
}

double PatchSpread(const std::vector<uint16_t>& px, int32_t width, int32_t x, int32_t y) {
  const uint16_t* p = &px[(static_cast<size_t>(y) * width + x) * 3];
  return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

TEST(AutoLevelsNode, CastPageBeforeAndAfterTheAnalysis) {
  constexpr int32_t kWidth = 200, kLines = 120;
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  Listener listener(&f.bus, Published());
  const std::vector<uint16_t> page = CastPage(kWidth, kLines);
  MemorySource source(&f.bus, Format(9, kWidth, kLines), Words(page));
  node.SetSource(&source);
  const std::vector<uint16_t> first = ToWords(Pull(node, 40));
  EXPECT_EQ(listener.heard.size(), 8u);
  const std::vector<uint16_t> second = ToWords(Pull(node, 40));
  ASSERT_EQ(second.size(), page.size());
  const CExposureAnalyzer& a = *node.ExposureAnalyser();
  EXPECT_LT(a.GetCast(1).x, 0.0);  // the correction points away from red
  // Grays of the middle patches are nearer neutral after the analysis than in the first pass.
  for (const int32_t x : {60, 100, 140}) {
    EXPECT_LT(PatchSpread(second, kWidth, x, kLines / 2), PatchSpread(first, kWidth, x, kLines / 2) * 0.85) << x;
  }
  // Paper goes to white in the channel that held the cast's highlight, type to black.
  const uint16_t* paper = &second[(static_cast<size_t>(kLines - 3) * kWidth + 3) * 3];
  EXPECT_GT(paper[0], 60000);
  // Before, first pass and second pass side by side.
  EXPECT_TRUE(WritePanels("auto_levels_cast.png", {&page, &first, &second}, kWidth, kLines));
}

// The second page of a neutral scan is stretched exactly as ImageMagick's -level stretches it at
// the white and black levels the node published (16-bit, one thread).
TEST(AutoLevelsNode, SecondPageMatchesImageMagickLevels) {
  constexpr int32_t kWidth = 64, kLines = 48;
  AutoLevelsFixture f;
  CAutoLevelsNode node(&f.bus);
  std::vector<uint16_t> page(static_cast<size_t>(kWidth) * kLines * 3);
  for (int32_t y = 0; y < kLines; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t ch = 0; ch < 3; ++ch)
        page[(static_cast<size_t>(y) * kWidth + x) * 3 + ch] = static_cast<uint16_t>(1800 + x * 800 + (y % 4) * 60);
  MemorySource source(&f.bus, Format(9, kWidth, kLines), Words(page));
  node.SetSource(&source);
  Pull(node, 16);
  const std::vector<uint16_t> second = ToWords(Pull(node, 16));
  ASSERT_EQ(second.size(), page.size());
  CExposureAnalyzer& a = *node.ExposureAnalyser();
  ASSERT_EQ(a.GetCast(1).Length(), 0.0);
  ASSERT_GE(a.GetHighlight(), 0);
  ASSERT_LE(a.GetShadow(), 0);
  const int32_t white = a.WhiteLevel(), black = a.BlackLevel();
  ASSERT_GT(white, black);
  const std::filesystem::path in = OutputFolder() / "levels_in.rgb", out = OutputFolder() / "levels_out.rgb";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size() * 2));
  const std::string command = "MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(kWidth) + "x" + std::to_string(kLines) +
                              " -depth 16 -endian LSB 'rgb:" + in.string() + "' -level " + std::to_string(black) + "," +
                              std::to_string(white) + " -depth 16 -endian LSB 'rgb:" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint16_t> peer(page.size());
  std::ifstream(out, std::ios::binary).read(reinterpret_cast<char*>(peer.data()), static_cast<std::streamsize>(peer.size() * 2));
  int32_t worst = 0;
  for (size_t i = 0; i < page.size(); ++i) worst = std::max(worst, std::abs(static_cast<int32_t>(second[i]) - peer[i]));
  EXPECT_LE(worst, 2) << "black " << black << " white " << white;
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}

}  // namespace
