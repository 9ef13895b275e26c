// Line-art threshold and the crop and area-clip nodes.
#include <gtest/gtest.h>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "CCropNodes.h"
#include "CThresholdNode.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

// With the threshold at 28160 a sample sets its bit only when it lies above that value, so 28161
// sets a bit and 28160 does not. Tracing one 20-pixel line: pixel 0 gives 0x80, pixel 15 gives
// 0x01 in the second byte, and pixels 16 and 19 give 0x80 | 0x10 = 0x90 in the third byte. Each
// line is therefore three bytes, and the second identical line repeats them.
TEST(Threshold, BitsAreSetAboveTheThresholdAndLinesPackSixteenPixelsAtATime) {
  AttributeBus bus;
  BusOwner engine(&bus);
  // Data type 0 keeps the node thresholding; types 2 and 3 bypass it, as the next test shows.
  engine.Long(DV_ATTR_DATA_TYPE, 0);
  CThresholdNode node(&bus);
  std::vector<uint16_t> line(20, 0);
  line[0] = 28161;
  line[1] = 28160;
  line[15] = 65535;
  line[16] = 40000;
  line[19] = 30000;
  // Every band size in kBands must give the same six bytes, so the packing cannot depend on where
  // a band ends.
  for (int32_t bandLines : kBands) {
    MemorySource source(&bus, Format(19, 20, 2), Words([&] {
                          auto two = line;
                          two.insert(two.end(), line.begin(), line.end());
                          return two;
                        }()));
    node.SetSource(&source);
    auto out = Pull(node, bandLines);
    // Code 24 is the code the bitmap source test gives a 1-bit image, so the output here is one
    // bit per pixel.
    EXPECT_EQ(node.GetOutputFormat()->formatCode, 24u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x01, 0x90, 0x80, 0x01, 0x90}));
  }
  ColorRecord record{};
  // A minimal downstream node whose TransformColor returns 1, so the threshold node's own return
  // value can be checked against it.
  struct End : CTransformNode {
    using CTransformNode::CTransformNode;
    PipelineStatus TransformColor(ColorRecord*) override { return 1; }
  } end(&bus);
  node.SetSource(&end);
  // A colour record at exactly 28160 comes back with 65535 in its first channel, and the node
  // returns the 1 that End gave.
  record.second[0] = record.second[1] = record.second[2] = 28160;
  EXPECT_EQ(node.TransformColor(&record), 1);
  EXPECT_EQ(record.second[0], 65535);
}

TEST(Threshold, PresetsInversionAndBypassForOtherDataTypes) {
  AttributeBus bus;
  BusOwner engine(&bus);
  engine.Long(DV_ATTR_DATA_TYPE, 1);
  CThresholdNode node(&bus);
  // Each preset must leave its own threshold value in the node.
  struct Case {
    int64_t preset;
    uint16_t threshold;
  } cases[] = {{1, 39424}, {2, 33792}, {3, 28160}, {4, 23467}, {5, 20114}};
  for (const Case& c : cases) {
    SetAttributeLong(&node, DV_ATTR_THRESHOLD_PRESET, c.preset);
    EXPECT_EQ(node.threshold, c.threshold);
  }
  // Preset 9 leaves the threshold at 20114, the value preset 5 set just before it.
  SetAttributeLong(&node, DV_ATTR_THRESHOLD_PRESET, 9);
  EXPECT_EQ(node.threshold, 20114);
  // With inversion on, the node stores 65535 minus the value set, 65535 - 10000 = 55535, while
  // reading the attribute back still gives 10000.
  engine.Long(DV_ATTR_INVERT, 1);
  SetAttributeLong(&node, DV_ATTR_THRESHOLD, 10000);
  EXPECT_EQ(node.threshold, 55535);
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_THRESHOLD), 10000);

  // Data types 2 and 3 pass the three-line gray ramp through unchanged and report Bypassed.
  for (int64_t type : {2, 3}) {
    engine.Long(DV_ATTR_DATA_TYPE, type);
    auto gray = Ramp(5, 3, 1);
    MemorySource source(&bus, Format(19, 5, 3), Words(gray));
    node.SetSource(&source);
    EXPECT_EQ(ToWords(Pull(node, 3)), gray);
    EXPECT_TRUE(node.Bypassed());
  }
}

TEST(Threshold, AutomaticThresholdOnABimodalPageAndTheFallbackOnSmallOnes) {
  AttributeBus bus;
  BusOwner engine(&bus);
  engine.Long(DV_ATTR_DATA_TYPE, 0);
  CThresholdNode node(&bus);
  // 100 x 10 pixels: 970 at 0 and 30 at 65535.
  std::vector<uint16_t> page(1000, 0);
  // Every 33rd sample up to 29 * 33 = 957 is white, which gives 30 distinct white pixels inside
  // the 1000.
  for (int i = 0; i < 30; ++i) page[i * 33] = 65535;
  // The analyze event and the statistics switch come before the pull; the checks after it read
  // what the node gathered from that pull.
  NotifyAttribute(&engine, DV_EVT_ANALYZE_THRESHOLD);
  SetAttributeLong(&node, DV_ATTR_THRESHOLD_STATS, 1);
  MemorySource source(&bus, Format(19, 100, 10), Words(page));
  node.SetSource(&source);
  Pull(node, 3);
  EXPECT_EQ(node.threshold, 32112);
  // The pixel count is 100 * 10. The reduced histogram has 4096 bins, so 0 falls in bin 0 and
  // 65535 falls in bin 65535 / 16 = 4095.
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_THRESHOLD_PIXELS), 1000);
  // The histogram attribute answers a pointer to the bin array, read here as 32-bit counts.
  const auto* reduced = reinterpret_cast<const uint32_t*>(GetAttributeLong(&node, DV_ATTR_THRESHOLD_HISTOGRAM));
  EXPECT_EQ(reduced[0], 970u);
  EXPECT_EQ(reduced[4095], 30u);

  // Setting the default and then notifying it makes it the threshold at once.
  SetAttributeLong(&node, DV_ATTR_THRESHOLD_DEFAULT, 30000);
  NotifyAttribute(&node, DV_ATTR_THRESHOLD_DEFAULT);
  EXPECT_EQ(node.threshold, 30000);
  // After another analyze request, a 10 x 5 page of 50 pixels leaves the threshold at the 30000
  // default. Asking for 40 lines is more than the page holds.
  NotifyAttribute(&engine, DV_EVT_ANALYZE_THRESHOLD);
  MemorySource small(&bus, Format(19, 10, 5), Words(std::vector<uint16_t>(50, 1000)));
  node.SetSource(&small);
  Pull(node, 40);
  EXPECT_EQ(node.threshold, 30000);
}

namespace {

std::vector<uint16_t> Numbered(int32_t width, int32_t lines) {
  std::vector<uint16_t> w(static_cast<size_t>(width) * lines * 3);
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) w[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint16_t>(y * 1000 + x + c);
  return w;
}

}  // namespace

// ScanRect is top, left, bottom, right. For example, {10, 20, 110, 220} cuts 200 wide by 100 high.
// In the second case, -5 is clipped to 0 and right 300 stays inside the 300-wide image. In the
// third case, bottom 500 clips to 400 and right 330 clips to 300, giving 50 x 50.
TEST(Crop, RectangleIsCutOutAndClippedToTheImage) {
  struct Case {
    ScanRect rect;
    int32_t top, left, width, height;
  } cases[] = {
      {{10, 20, 110, 220}, 10, 20, 200, 100},
      {{-5, 0, 30, 300}, 0, 0, 300, 30},
      {{350, 250, 500, 330}, 350, 250, 50, 50},
  };
  for (const Case& c : cases) {
    // A fresh bus and node for each band size keep state from carrying over between runs.
    for (int32_t bandLines : kBands) {
      AttributeBus bus;
      BusOwner engine(&bus);
      // Force is on when the node is made, off while the rectangle is recorded, and on again for
      // the pull.
      engine.Long(DV_ATTR_CROP_FORCE, 1);
      CCropNode node(&bus);
      engine.Long(DV_ATTR_CROP_FORCE, 0);
      engine.Record(DV_ATTR_SCAN_RECT, &c.rect);
      engine.Long(DV_ATTR_CROP_FORCE, 1);  // keeps cropping on without the registry switch
      MemorySource source(&bus, Format(9, 300, 400), Words(Numbered(300, 400)));
      node.SetSource(&source);
      auto out = ToWords(Pull(node, bandLines));
      ASSERT_EQ(out.size(), static_cast<size_t>(c.width) * c.height * 3);
      EXPECT_EQ(out[0], static_cast<uint16_t>(c.top * 1000 + c.left));
      // The last sample is channel 2 of the bottom-right pixel, hence the + 2.
      EXPECT_EQ(out.back(), static_cast<uint16_t>((c.top + c.height - 1) * 1000 + c.left + c.width - 1 + 2));
      EXPECT_EQ(node.GetOutputFormat()->width, c.width);
    }
  }
}

TEST(Crop, EmptyNarrowAndBilevelInput) {
  AttributeBus bus;
  BusOwner engine(&bus);
  CCropNode node(&bus);
  auto image = Numbered(10, 10);
  MemorySource source(&bus, Format(9, 10, 10), Words(image));
  node.SetSource(&source);
  EXPECT_EQ(ToWords(Pull(node, 3)), image);  // empty rectangle

  // Top 0, left 0, bottom 5, right 2 gives a cut two samples wide and five lines high, and the
  // pull refuses it with kStatusBadArgument.
  ScanRect narrow{0, 0, 5, 2};
  engine.Record(DV_ATTR_SCAN_RECT, &narrow);
  PipelineStatus status = 0;
  Pull(node, 3, &status);
  EXPECT_EQ(status, kStatusBadArgument);
  // Close comes after the failed pull and before the node gets a new rectangle and source.
  node.Close();

  ScanRect some{1, 1, 6, 6};
  engine.Record(DV_ATTR_SCAN_RECT, &some);
  engine.Long(DV_ATTR_CROP_FORCE, 1);
  // Sixteen one-bit pixels make two bytes a line, so ten lines are 20 bytes. Format 24 passes
  // through uncut even with a rectangle and force on.
  std::vector<uint8_t> bits(20, 0xA5);
  MemorySource bilevel(&bus, Format(24, 16, 10), bits);
  node.SetSource(&bilevel);
  EXPECT_EQ(Pull(node, 3), bits);
}

TEST(AreaClip, ClipsInsideTheRectangleOnlyWhenSwitchedOn) {
  AttributeBus bus;
  BusOwner engine(&bus);
  CAreaClipNode node(&bus);
  std::vector<uint16_t> px = {65300, 10, 10, 100, 30000, 30000, 65535, 65535, 65535, 5, 5, 5};
  MemorySource source(&bus, Format(9, 2, 2), Words(px));
  node.SetSource(&source);
  EXPECT_EQ(ToWords(Pull(node, 1)), px);  // switches off
  ScanRect all{0, 0, 1, 2};  // first line only
  engine.Record(DV_ATTR_CLIP_RECT, &all);
  // With the white switch on, the 65300 sample comes out 0 while 100 is kept.
  SetAttributeLong(&node, DV_ATTR_CLIP_WHITE, 1);
  auto out = ToWords(Pull(node, 3));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 100);
  EXPECT_EQ(out[6], 65535);  // second line outside the rectangle
  SetAttributeLong(&node, DV_ATTR_CLIP_WHITE, 0);
  // With the black switch on instead, both the 65300 and the 100 samples come out 65535.
  SetAttributeLong(&node, DV_ATTR_CLIP_BLACK, 1);
  out = ToWords(Pull(node, 3));
  EXPECT_EQ(out[3], 65535);
  EXPECT_EQ(out[0], 65535);
}
