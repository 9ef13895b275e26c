// Standard palettes, the inverse colour map, error diffusion and the analysis-control node.
#include <gtest/gtest.h>

#include <set>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "CPaletteNodes.h"
#include "CReshapeNodes.h"
#include "Palettes.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

bool Is(const PaletteEntry& e, int index, int r, int g, int b) {
  return e.index == index && e.red == r && e.green == g && e.blue == b;
}

}  // namespace

TEST(Palettes, DefaultCubeRampsAndStandardFill) {
  PaletteTable t;
  FillDefaultPalette(t);
  EXPECT_EQ(t.count, 256);
  EXPECT_TRUE(Is(t.entries[0], 0, 255, 255, 255));
  EXPECT_TRUE(Is(t.entries[215], 215, 0, 0, 0));
  EXPECT_TRUE(Is(t.entries[216], 216, 128, 128, 128));
  EXPECT_TRUE(Is(t.entries[223], 223, 192, 192, 192));
  EXPECT_TRUE(Is(t.entries[255], 255, 0, 0, 34));

  FillGrayRamp(t, 2);
  EXPECT_EQ(t.count, 2);
  EXPECT_TRUE(Is(t.entries[1], 1, 255, 255, 255));
  FillGrayRamp(t, 16);
  EXPECT_TRUE(Is(t.entries[1], 1, 17, 17, 17));
  EXPECT_TRUE(Is(t.entries[15], 15, 255, 255, 255));

  FillEmptyPalette(t);
  FillStandardPalette(t);
  EXPECT_EQ(t.count, 256);
  EXPECT_TRUE(Is(t.entries[0], 0, 0, 0, 0));
  EXPECT_TRUE(Is(t.entries[2], 2, 192, 192, 192));
  EXPECT_TRUE(Is(t.entries[10], 10, 238, 238, 238));
  EXPECT_TRUE(Is(t.entries[23], 23, 17, 17, 17));
  EXPECT_TRUE(Is(t.entries[24], 24, 255, 255, 204));  // first cube candidate
  EXPECT_TRUE(Is(t.entries[216], 216, 238, 0, 0));
  EXPECT_TRUE(Is(t.entries[255], 255, 0, 0, 51));
  std::set<std::tuple<int, int, int>> distinct;
  for (const auto& e : t.entries) distinct.insert({e.red, e.green, e.blue});
  EXPECT_EQ(distinct.size(), 256u);
}

TEST(HistogramNode, InverseMapNamesAPaletteEntryInEveryCell) {
  AttributeBus bus;
  CHistogramNode node(&bus);
  node.inputFormat = Format(9, 1, 1);  // the map is built for the colour input of a page
  const auto* map = reinterpret_cast<const InverseColorMap*>(GetAttributeLong(&node, DV_ATTR_COLOR_MAP));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->cells, 4096);
  EXPECT_EQ(map->index[0xFFF], 0);    // white cell: the cube's white
  EXPECT_EQ(map->index[0x000], 215);  // black

  // One entry: every cell is it. All colours in one cell: the lowest position wins.
  PaletteTable one{};
  one.count = 1;
  one.entries[0] = {0, 10, 10, 10};
  node.palette = one;
  NotifyAttribute(&node, DV_EVT_PALETTE_CHANGED);  // nobody owns it here: mark stale by hand
  node.mapStale = true;
  map = reinterpret_cast<const InverseColorMap*>(GetAttributeLong(&node, DV_ATTR_COLOR_MAP));
  for (int c = 0; c < 4096; ++c) ASSERT_EQ(map->index[c], 0) << c;
  node.palette.entries[0].index = 9;  // an index word beyond the count leaves position 0 as it was
  node.mapStale = true;
  map = reinterpret_cast<const InverseColorMap*>(GetAttributeLong(&node, DV_ATTR_COLOR_MAP));
  EXPECT_EQ(map->index[0], 0);

  PaletteTable close{};
  close.count = 2;
  close.entries[0] = {1, 200, 200, 200};
  close.entries[1] = {0, 201, 199, 200};
  node.palette = close;
  node.BuildColorMap();
  EXPECT_EQ(node.map.index[(13 << 8) | (13 << 4) | 13], 1);
}

// A palette from outside may claim more than 256 entries or indexes beyond the table; nothing is
// written outside the palette by index.
TEST(HistogramNode, IndexPaletteHoldsCountAndIndexesToTheTable) {
  AttributeBus bus;
  CHistogramNode node(&bus);
  node.inputFormat = Format(9, 1, 1);
  PaletteTable bad{};
  bad.count = 65535;
  for (int i = 0; i < 256; ++i) bad.entries[i] = {static_cast<uint16_t>(i == 3 ? 65535 : i), 1, 2, 3};
  node.IndexPalette(bad);
  EXPECT_EQ(node.paletteByIndex.count, 256);
  EXPECT_TRUE(Is(node.paletteByIndex.entries[4], 4, 1, 2, 3));
  node.palette = bad;
  node.BuildColorMap();  // must not overrun under the sanitizers
}

TEST(HistogramNode, ErrorDiffusionOnARampUsesSerpentineLines) {
  // A data-type owner switches the palette node on; a ramp of grays and colours is dithered to the
  // cube.
  AttributeBus bus;
  CGrayChannelNode owner(&bus);
  CToneCurveNode node(&bus);
  SetAttributeLong(&node, DV_ATTR_PALETTE_MODE, 2);
  EXPECT_EQ(GetAttributeLong(&owner, DV_ATTR_DATA_TYPE), 4);
  EXPECT_FALSE(node.Bypassed());
  EXPECT_EQ(node.palette.count, 216);

  const int32_t width = 64, lines = 6;
  std::vector<uint16_t> ramp;
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t v = static_cast<uint16_t>(x * 65535 / (width - 1));
      ramp.insert(ramp.end(), {v, y % 2 ? v : static_cast<uint16_t>(65535 - v), v});
    }
  std::vector<uint8_t> previous;
  for (int32_t bandLines : kBands) {
    MemorySource source(&bus, Format(9, width, lines), Words(ramp));
    node.SetSource(&source);
    auto out = Pull(node, bandLines);
    EXPECT_EQ(node.GetOutputFormat()->formatCode, 22u);
    ASSERT_EQ(out.size(), static_cast<size_t>(width * lines));
    if (!previous.empty()) {
      EXPECT_EQ(out, previous) << bandLines;  // same result whatever the band size
    }
    previous = out;
  }
  // Ends of the first line: pure colours of the cube.
  EXPECT_EQ(node.palette.entries[previous[0]].green, 255);
  EXPECT_EQ(node.palette.entries[previous[0]].red, 0);
  EXPECT_EQ(node.palette.entries[previous[width - 1]].red, 255);
  // The mean over a line stays close to the ramp's mean (the error is carried, not dropped).
  double sum = 0;
  for (int32_t x = 0; x < width; ++x) sum += node.palette.entries[previous[x]].red;
  EXPECT_NEAR(sum / width, 127.5, 8);

  // Serpentine off gives a different second line (right to left versus left to right).
  SetAttributeLong(&node, DV_ATTR_DITHER_SERPENTINE, 0);
  MemorySource source(&bus, Format(9, width, lines), Words(ramp));
  node.SetSource(&source);
  auto plain = Pull(node, 40);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + width, previous.begin()));
  EXPECT_FALSE(std::equal(plain.begin() + width, plain.begin() + 2 * width, previous.begin() + width));

  // A later data type of 3 makes the node pass lines through again.
  SetAttributeLong(&owner, DV_ATTR_DATA_TYPE, 3);
  EXPECT_TRUE(node.Bypassed());
  MemorySource again(&bus, Format(9, width, lines), Words(ramp));
  node.SetSource(&again);
  EXPECT_EQ(ToWords(Pull(node, 3)), ramp);
}

TEST(ToneCurveNode, CollectWithoutACompleteImageLeavesTheOptimisedPalette) {
  AttributeBus bus;
  CToneCurveNode node(&bus);
  const PaletteTable before = node.optimised;
  NotifyAttribute(&node, DV_EVT_COLLECT_PALETTE);
  EXPECT_TRUE(node.collect);
  MemorySource source(&bus, Format(9, 4, 10), Words(Ramp(4, 10)));
  node.SetSource(&source);
  ASSERT_EQ(node.Open(), kStatusOk);
  CLineBand band(node.GetOutputFormat());
  band.Resize(3);
  int32_t n = 3;
  node.ReadLines(n, &band);
  node.Close();
  EXPECT_EQ(std::memcmp(&before, &node.optimised, sizeof before), 0);
  // A whole image rebuilds it: no colours are recorded, so it becomes the standard colours.
  MemorySource whole(&bus, Format(9, 4, 10), Words(Ramp(4, 10)));
  node.SetSource(&whole);
  Pull(node, 40);
  EXPECT_EQ(node.coloursFound, 0);
  EXPECT_TRUE(Is(node.optimised.entries[1], 1, 255, 255, 255));
}

TEST(AnalysisControl, FlagsRectangleAndNotifications) {
  AttributeBus bus;
  CAnalysisControlNode node(&bus);
  int beginScans = 0;
  struct Listener : CAttributeClient {
    using CAttributeClient::CAttributeClient;
    int* count = nullptr;
    void OnAttributeChanged(int32_t) override { ++*count; }
  } listener(&bus);
  listener.count = &beginScans;
  BusOwner engine(&bus);
  engine.Long(DV_EVT_BEGIN_SCAN, 0);
  Subscribe(&listener, DV_EVT_BEGIN_SCAN);

  SetAttributeLong(&node, DV_ATTR_TRANSPARENCY, 2);
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_TRANSPARENCY), 1);
  EXPECT_EQ(beginScans, 0);
  SetAttributeLong(&node, DV_ATTR_TRANSPARENCY, 1);
  EXPECT_EQ(beginScans, 0);
  SetAttributeLong(&node, DV_ATTR_NEGATIVE_FILM, 1);
  SetAttributeLong(&node, DV_ATTR_NEGATIVE_FILM, 1);
  EXPECT_EQ(beginScans, 1);

  ScanRect r{1, 2, 3, 4};
  SetAttributeLong(&node, DV_ATTR_ANALYSIS_RECT, reinterpret_cast<int64_t>(&r));
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_ANALYSIS_RECT), reinterpret_cast<int64_t>(&node.rect));
  SetAttributeLong(&node, DV_ATTR_ANALYSIS_RECT, 0);
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_ANALYSIS_RECT), 0);
  EXPECT_EQ(node.rect.right, 4);

  NotifyAttribute(&engine, DV_EVT_ANALYZE_EXPOSURE);
  SetAttributeLong(&node, DV_EVT_ANALYZE_COLOR, 0);
  EXPECT_EQ(GetAttributeLong(&node, DV_EVT_ANALYZE_EXPOSURE), 1);
  EXPECT_EQ(GetAttributeLong(&node, DV_EVT_ANALYZE_COLOR), 1);
  node.Close();
  EXPECT_EQ(GetAttributeLong(&node, DV_EVT_ANALYZE_EXPOSURE), 0);
}
