// The processing chains through the front end's calling order: which nodes stand in the chain for
// each document source, film type, data type and sharpen placement; node life across scans; the
// sharpen swap; the clip switches at the start of a page; a chain that cannot be made.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CAutoColorNode.h"
#include "CAutoExposureNode.h"
#include "CAutoLevelsNode.h"
#include "CCoefficientNodes.h"
#include "CFilmNodes.h"
#include "CFormatConverter.h"
#include "CMatrixNodes.h"
#include "COutputGammaNodes.h"
#include "COutputSinkNode.h"
#include "CPaletteNodes.h"
#include "CReshapeNodes.h"
#include "CRotateNode.h"
#include "CScanPipeline.h"
#include "CThresholdNode.h"
#include "EngineHarness.h"
#include "SharpenFilters.h"
#include "SmoothFilters.h"
#include "TestBitmaps.h"
#include "platform/testing/AllocationFailure.h"

namespace {

CScanPipeline* PipelineOf(CImageEngine& engine) { return dynamic_cast<CScanPipeline*>(engine.Pipeline()); }

// The chain behind the input chain, by member name, walked upstream from the sink.
std::string ChainNames(CScanPipeline* p) {
  // Nodes the current chain does not use are null; their duplicate null keys collapse to one
  // entry, and the walk below never looks one up because it stops once the upstream link is null.
  const std::map<const CTransformNode*, std::string> names = {
      {p->preFilterNode, "preFilter"},       {p->sharpenNode, "sharpen"},
      {p->mirrorNode, "mirror"},             {p->colorMatrixNode, "colorMatrix"},
      {p->grayChannelNode, "gray"},          {p->thresholdNode, "threshold"},
      {p->invertNode, "invert"},             {p->channelCoeffsNode, "channelCoeffs"},
      {p->autoLevelsNode, "autoLevels"},     {p->analysisControlNode, "analysis"},
      {p->gamma18Node, "gamma18"},           {p->curveNode, "curve"},
      {p->toneCurveNode, "toneCurve"},       {p->slideCoeffsNode, "slideCoeffs"},
      {p->slideMatrixNode, "slideMatrix"},   {p->autoExposureNode, "autoExposure"},
      {p->negCoeffsNode, "negCoeffs"},       {p->autoColorNode, "autoColor"},
      {p->negativeFilmNode, "negativeFilm"}, {p->saturationMatrixNode, "saturationMatrix"},
      {p->Converter(), "converter"},         {p->Sink(), "sink"}};
  std::vector<std::string> walked;
  // Starts at the sink and follows upstream links until it meets a node that is not a pipeline
  // member (the first node of the input chain) or runs out of nodes.
  for (const CTransformNode* n = p->Sink(); n; n = n->Upstream()) {
    auto it = names.find(n);
    if (it == names.end() || !n) break;  // the input chain
    // Inserting at the front turns the upstream walk into source-to-sink order, so the last name
    // is always "sink" when the walk got that far.
    walked.insert(walked.begin(), it->second);
  }
  std::string out;
  // Joins with commas and no trailing separator, e.g. {"converter","sink"} gives "converter,sink".
  for (const auto& w : walked) out += (out.empty() ? "" : ",") + w;
  return out;
}

enum class Source { kFlatbed, kSlide, kNegative };

// Flatbed scans without the transparency unit; slide and negative both use it, and only the
// negative sets the film method to 1. The picture tests use the same mapping.
void UseSource(EngineHarness& h, Source s) {
  h.transparency = s != Source::kFlatbed;
  h.item.longs[WIA_IPS_PRIV_TMA_METHOD] = s == Source::kNegative ? 1 : 0;
}

// A small colour page (the chain's structure does not depend on its contents).
std::vector<uint8_t> SmallPage(int32_t width = 32, int32_t height = 24) {
  // One row per scan line, three bytes per pixel.
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(static_cast<size_t>(width) * 3));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * 3; ++x) rows[y][x] = static_cast<uint8_t>((x * 7 + y * 11) & 0xFF);
  return MakeBmp(width, 24, rows);
}

// One row of the chain table: source and data type in, expected node order and delivered depth
// out.
struct ChainCase {
  const char* name;
  Source source;
  // The table uses 0 for line art, 2 for gray, 3 for colour. Types 1 and 4 are mapped onto one of
  // these, and the mapping for 1 depends on the source.
  int64_t dataType;
  // Copied into the fixture profile; it chooses the sharpen-smooth filter and moves the sharpen
  // node to just behind the pre-filter.
  bool sharpSmooth;
  const char* chain;  // behind the input chain, ending in the converter and the sink
  int32_t bitCount;   // of the delivered image
};

class ScanChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ScanChains, MatchTheTableAndDeliverAFinishedImage) {
  const ChainCase& c = GetParam();
  FixtureProfile profile;
  profile.sharpSmooth2 = c.sharpSmooth;
  EngineHarness h(3, profile);
  UseSource(h, c.source);
  // Settings are applied before the data type is written, so the bus value below is what the
  // page's chain is built from.
  h.Settings();
  CAttributePort bus(h.engine.Bus());
  bus.SetAttributeLong(DV_ATTR_DATA_TYPE, c.dataType);
  // Confirms the bus kept the written data type rather than replacing it, so a mismatch later
  // points at chain building.
  ASSERT_EQ(bus.GetAttributeLong(DV_ATTR_DATA_TYPE), c.dataType);
  h.Page(SmallPage(), 8);

  // The chain is inspected after the page, when the nodes for this source and data type have been
  // made.
  CScanPipeline* p = PipelineOf(h.engine);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ChainNames(p), std::string(c.chain) + ",converter,sink");
  if (c.sharpSmooth) {
    EXPECT_NE(dynamic_cast<CSharpenSmoothFilter*>(p->sharpenNode), nullptr);
  } else {
    EXPECT_NE(dynamic_cast<CSharpenFilter*>(p->sharpenNode), nullptr);
  }
  // The rotate node hangs behind the mirror, but the chain goes on from the mirror elsewhere.
  ASSERT_NE(p->rotateNode, nullptr);
  // The rotate node is a side branch: it points upstream to the mirror, but the mirror's
  // downstream link leads to the next node of the main chain.
  EXPECT_EQ(p->rotateNode->Upstream(), p->mirrorNode);
  EXPECT_NE(p->mirrorNode->Downstream(), p->rotateNode);
  EXPECT_EQ(p->mirrorNode->Downstream()->Upstream(), p->mirrorNode);

  // Every data callback of the page must have succeeded, not only the end of the page.
  for (HRESULT hr : h.dataResults) EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(h.endResult, S_OK);
  const DeliveredImage image = h.Image();
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 24);
  EXPECT_EQ(image.bitCount, c.bitCount);
}

// The sharpen node stands behind the gray channel, or (S) right behind the pre-filter.
#define REFL_COLOUR "channelCoeffs,colorMatrix,autoLevels,analysis,gamma18,curve,gray"
// The slide gray chain is the colour chain without the slide matrix.
#define SLIDE_COLOUR "slideCoeffs,slideMatrix,autoExposure,analysis,gamma18,curve,gray"
#define SLIDE_GRAY "slideCoeffs,autoExposure,analysis,gamma18,curve,gray"
#define NEG_COLOUR "negCoeffs,autoColor,negativeFilm,saturationMatrix,analysis,gamma18,curve,gray"
// For negative line art the analysis node stands before the film conversion, and there is no gamma
// or curve stage before the gray channel.
#define NEG_LINEART "negCoeffs,autoColor,analysis,negativeFilm,saturationMatrix,gray"
// Test names come straight from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Tables, ScanChains,
    ::testing::Values(
        ChainCase{"FlatbedLineArt", Source::kFlatbed, 0, false, "preFilter,mirror,colorMatrix,gray,sharpen,threshold,invert", 1},
        ChainCase{"FlatbedType1TakesThreshold", Source::kFlatbed, 1, false, "preFilter,mirror,colorMatrix,gray,sharpen,threshold,invert", 1},
        ChainCase{"FlatbedGray", Source::kFlatbed, 2, false, "preFilter,mirror," REFL_COLOUR ",sharpen,invert", 8},
        ChainCase{"FlatbedColour", Source::kFlatbed, 3, false, "preFilter,mirror," REFL_COLOUR ",sharpen,toneCurve,invert", 24},
        ChainCase{"FlatbedType4", Source::kFlatbed, 4, false, "preFilter,mirror," REFL_COLOUR ",sharpen,toneCurve,invert", 24},
        ChainCase{"FlatbedLineArtEarlySharpen", Source::kFlatbed, 0, true, "preFilter,sharpen,mirror,colorMatrix,gray,threshold,invert", 1},
        ChainCase{"FlatbedColourEarlySharpen", Source::kFlatbed, 3, true, "preFilter,sharpen,mirror," REFL_COLOUR ",toneCurve,invert", 24},
        ChainCase{"FlatbedGrayEarlySharpen", Source::kFlatbed, 2, true, "preFilter,sharpen,mirror," REFL_COLOUR ",invert", 8},
        ChainCase{"SlideLineArt", Source::kSlide, 0, false, "preFilter,mirror,slideCoeffs,slideMatrix,gray,sharpen,threshold,invert", 1},
        ChainCase{"SlideType1TakesGray", Source::kSlide, 1, false, "preFilter,mirror," SLIDE_GRAY ",sharpen,invert", 8},
        ChainCase{"SlideGray", Source::kSlide, 2, false, "preFilter,mirror," SLIDE_GRAY ",sharpen,invert", 8},
        ChainCase{"SlideColour", Source::kSlide, 3, false, "preFilter,mirror," SLIDE_COLOUR ",sharpen,toneCurve,invert", 24},
        ChainCase{"SlideType4", Source::kSlide, 4, false, "preFilter,mirror," SLIDE_COLOUR ",sharpen,toneCurve,invert", 24},
        ChainCase{"SlideColourEarlySharpen", Source::kSlide, 3, true, "preFilter,sharpen,mirror," SLIDE_COLOUR ",toneCurve,invert", 24},
        ChainCase{"NegativeLineArt", Source::kNegative, 0, false, "preFilter,mirror," NEG_LINEART ",sharpen,threshold,invert", 1},
        ChainCase{"NegativeType1", Source::kNegative, 1, false, "preFilter,mirror," NEG_COLOUR ",sharpen,invert", 8},
        ChainCase{"NegativeGray", Source::kNegative, 2, false, "preFilter,mirror," NEG_COLOUR ",sharpen,invert", 8},
        ChainCase{"NegativeColour", Source::kNegative, 3, false, "preFilter,mirror," NEG_COLOUR ",sharpen,toneCurve,invert", 24},
        ChainCase{"NegativeType4", Source::kNegative, 4, false, "preFilter,mirror," NEG_COLOUR ",sharpen,toneCurve,invert", 24},
        ChainCase{"NegativeLineArtEarlySharpen", Source::kNegative, 0, true, "preFilter,sharpen,mirror," NEG_LINEART ",threshold,invert", 1},
        ChainCase{"NegativeColourEarlySharpen", Source::kNegative, 3, true, "preFilter,sharpen,mirror," NEG_COLOUR ",toneCurve,invert", 24}),
    [](const auto& info) { return std::string(info.param.name); });

// The same pipeline object is used for all four scans, so its member pointers show which nodes
// each source's chain created or released.
TEST(ScanChainNodes, ASlideAfterAFlatbedScanDropsTheReflectiveNodesAndTheNextFlatbedScanMakesThemAgain) {
  EngineHarness h;
  CScanPipeline* p = PipelineOf(h.engine);
  ASSERT_NE(p, nullptr);
  // The harness defaults to a flatbed scan, which builds the reflective colour matrix and neither
  // film matrix.
  h.Run(SmallPage());
  EXPECT_NE(p->colorMatrixNode, nullptr);
  EXPECT_EQ(p->slideMatrixNode, nullptr);
  EXPECT_EQ(p->saturationMatrixNode, nullptr);

  UseSource(h, Source::kSlide);
  h.Run(SmallPage());
  EXPECT_EQ(p->colorMatrixNode, nullptr);
  EXPECT_EQ(p->autoLevelsNode, nullptr);
  EXPECT_NE(p->slideMatrixNode, nullptr);
  EXPECT_EQ(h.endResult, S_OK);
  // The automatic levels left the bus before the slide's exposure node took the level ids.
  CAttributePort bus(h.engine.Bus());
  // The midtone written here reads back, so after the automatic levels node has gone some node
  // still answers this id.
  bus.SetAttributeLong(DV_ATTR_AUTO_MIDTONE, 20);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_AUTO_MIDTONE), 20);

  UseSource(h, Source::kNegative);
  h.Run(SmallPage());
  EXPECT_EQ(p->slideMatrixNode, nullptr);
  EXPECT_NE(p->saturationMatrixNode, nullptr);
  EXPECT_EQ(h.endResult, S_OK);

  // Back on the flatbed, the reflective nodes are made again and the film nodes are released.
  UseSource(h, Source::kFlatbed);
  h.Run(SmallPage());
  EXPECT_NE(p->colorMatrixNode, nullptr);
  EXPECT_EQ(p->saturationMatrixNode, nullptr);
  EXPECT_EQ(h.endResult, S_OK);
  // The rebuilt chain matches the FlatbedColour row of the table exactly.
  EXPECT_EQ(ChainNames(p), "preFilter,mirror," REFL_COLOUR ",sharpen,toneCurve,invert,converter,sink");
}

// With both filter variants enabled in the profile, each page start swaps in the sharpen-smooth
// and smoothing filters.
TEST(ScanChainNodes, TheFilterSwapsAtTheStartOfAScanKeepTheUsersSettings) {
  FixtureProfile profile;
  profile.sharpSmooth2 = true;
  profile.smoothing2 = true;
  EngineHarness h(3, profile);
  h.item.longs[WIA_IPS_PRIV_SMOOTHING] = 1;
  h.item.longs[WIA_IPS_PRIV_SHARPEN] = 4;
  h.Settings();
  CAttributePort bus(h.engine.Bus());
  // The kernel is written after Settings, so only the bus holds it; the loop checks that the
  // filter swap keeps it.
  bus.SetAttributeLong(DV_ATTR_SHARPEN_KERNEL, 2);
  // The user's level switched the profile's default level off.
  ASSERT_EQ(bus.GetAttributeLong(DV_ATTR_SHARPEN_LEVEL), 4);
  ASSERT_EQ(bus.GetAttributeLong(DV_ATTR_SHARPEN_USE_DEFAULT), 0);
  CScanPipeline* p = PipelineOf(h.engine);
  // Two pages, so the swap at the start of a later scan is checked as well as at the first.
  for (int page = 0; page < 2; ++page) {
    h.Page(SmallPage(), 8);
    EXPECT_NE(dynamic_cast<CSharpenSmoothFilter*>(p->sharpenNode), nullptr);
    EXPECT_NE(dynamic_cast<CSmoothFilter*>(p->NoiseFilter()), nullptr);
    EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_SHARPEN_KERNEL), 2);
    EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_SHARPEN_USE_DEFAULT), 0);
    EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_SHARPEN_LEVEL), 4);
    EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_SMOOTHING), 1);
  }
  EXPECT_EQ(h.endResult, S_OK);
}

TEST(ScanChainNodes, ThePageStartClearsTheClipSwitchesAndTheEndOfAStoredPassSetsThemBack) {
  EngineHarness h;
  CScanPipeline* p = PipelineOf(h.engine);
  CAttributePort bus(h.engine.Bus());
  // Only the white clip is switched on; the black one starts at 0 and is expected to stay there.
  bus.SetAttributeLong(DV_ATTR_CLIP_WHITE, 1);
  ASSERT_EQ(bus.GetAttributeLong(DV_ATTR_CLIP_WHITE), 1);
  ASSERT_EQ(bus.GetAttributeLong(DV_ATTR_CLIP_BLACK), 0);
  // The page start clears the white clip switch.
  h.Run(SmallPage());
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_CLIP_WHITE), 0);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_CLIP_BLACK), 0);
  // Ending the stored pass returns 0 and restores the white switch that was set before the page.
  EXPECT_EQ(p->AfterPass(), 0);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_CLIP_WHITE), 1);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_CLIP_BLACK), 0);
}

TEST(ScanChainNodes, SwitchesAndFlagAnswerOnTheBus) {
  EngineHarness h;
  CAttributePort bus(h.engine.Bus());
  // The engine switches both on at start.
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_CURVE_SWITCH), 1);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_THRESHOLD_STATS_SWITCH), 1);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_PIPELINE_FLAG), 1);
  // The curve switch accepts a write of 0; the pipeline flag still reads 1 after the same write.
  bus.SetAttributeLong(DV_ATTR_CURVE_SWITCH, 0);
  bus.SetAttributeLong(DV_ATTR_PIPELINE_FLAG, 0);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_CURVE_SWITCH), 0);
  EXPECT_EQ(bus.GetAttributeLong(DV_ATTR_PIPELINE_FLAG), 1);
}

// A node the chain needs that cannot be made gives no chain (never a chain with a gap), and the
// page fails as out of memory.
TEST(ScanChainNodes, ANodeThatCannotBeMadeGivesNoChainAndFailsThePage) {
  EngineHarness h;
  CScanPipeline* p = PipelineOf(h.engine);
  // A first flatbed page builds a full reflective chain, so the later build has to replace nodes
  // instead of starting from nothing.
  h.Run(SmallPage());
  ASSERT_EQ(h.endResult, S_OK);
  // Switching to the slide and applying settings without a page leaves the slide nodes still to be
  // made by the next build.
  UseSource(h, Source::kSlide);
  h.Settings();
  FixedSource input(1, 4, std::vector<uint8_t>(4 * 6, 0));
  {
    // Every allocation inside this scope fails, so the first node the slide chain needs cannot be
    // made.
    platform::testing::FailAllocationsAfter none(0);
    // BuildChain returns null instead of a partly linked chain.
    EXPECT_EQ(p->BuildChain(&input), nullptr);
  }
  // No slide matrix is kept from the failed build.
  EXPECT_EQ(p->slideMatrixNode, nullptr);
  // The next page makes the node and runs.
  h.Page(SmallPage(), 8);
  EXPECT_EQ(h.endResult, S_OK);
  EXPECT_NE(p->slideMatrixNode, nullptr);
}

TEST(ScanChainNodes, APageWithoutAnImageFailsWithoutAChain) {
  EngineHarness h;
  h.Settings();
  std::vector<uint8_t> bmp = SmallPage();
  // Overwriting the first byte stops the page from being read as a bitmap, so no chain is built
  // and the page ends with E_FAIL.
  bmp[0] = 'X';  // not a bitmap
  h.Page(bmp, 8);
  EXPECT_EQ(h.endResult, E_FAIL);
}

}  // namespace
