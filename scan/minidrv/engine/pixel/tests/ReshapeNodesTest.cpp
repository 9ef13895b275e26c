// Gray channel, mirror and invert nodes through the node framework.
#include <gtest/gtest.h>

#include <string>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "CReshapeNodes.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

TEST(GrayChannel, ColourPassesGrayTakesTheGreenSample) {
  for (int32_t bandLines : kBands) {
    AttributeBus bus;
    auto rgb = Ramp(7, 5);
    MemorySource source(&bus, Format(9, 7, 5), Words(rgb));
    CGrayChannelNode node(&bus);
    node.SetSource(&source);
    EXPECT_EQ(ToWords(Pull(node, bandLines)), rgb);

    // Data type 2 changes the output format at the next Open to 19, with one sample per pixel
    // taken from the green sample, at index 3i + 1.
    SetAttributeLong(&node, DV_ATTR_DATA_TYPE, 2);
    EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_DATA_TYPE), 2);
    auto gray = ToWords(Pull(node, bandLines));
    EXPECT_EQ(node.GetOutputFormat()->formatCode, 19u);
    ASSERT_EQ(gray.size(), rgb.size() / 3);
    for (size_t i = 0; i < gray.size(); ++i) EXPECT_EQ(gray[i], rgb[3 * i + 1]);
  }
}

struct MirrorCase {
  const char* name;
  uint32_t code;
  int32_t width;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
};
class Mirror : public ::testing::TestWithParam<MirrorCase> {};
// Two identical lines are sent, so each line must come out mirrored on its own; the three band
// sizes must all agree.
TEST_P(Mirror, LinesAreTurnedRoundAndFillBitsStayAtTheEnd) {
  const MirrorCase& c = GetParam();
  AttributeBus bus;
  ImageFormat f = Format(c.code, c.width, 2);
  std::vector<uint8_t> twoLines = c.in;
  twoLines.insert(twoLines.end(), c.in.begin(), c.in.end());
  for (int32_t bandLines : kBands) {
    MemorySource source(&bus, f, twoLines);
    CMirrorNode node(&bus);
    node.SetSource(&source);
    SetAttributeLong(&node, DV_ATTR_MIRROR, 1);
    EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_MIRROR_ACTIVE), 1);
    auto out = Pull(node, bandLines);
    ASSERT_EQ(out.size(), twoLines.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.out.size()), c.out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + c.out.size(), out.end()), c.out);
  }
}
// bilevel3: 0xC0 holds the 3 pixels 110, reversed to 011, which gives 0x60. rgb16 swaps whole
// 6-byte pixels and keeps the middle one; gray16 swaps 2-byte samples but keeps the byte order
// inside each sample. Format 12 passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, Mirror,
    ::testing::Values(MirrorCase{"bilevel16_symmetric", 24, 16, {0x80, 0x01}, {0x80, 0x01}},
                      MirrorCase{"bilevel16_left_pair", 24, 16, {0xC0, 0x00}, {0x00, 0x03}},
                      // 10 pixels 1100000001: reversed 1000000011, fill bits last.
                      MirrorCase{"bilevel10_keeps_fill_at_end", 24, 10, {0xC0, 0x40}, {0x80, 0xC0}},
                      MirrorCase{"bilevel3", 26, 3, {0xC0}, {0x60}},
                      MirrorCase{"bilevel1", 24, 1, {0x80}, {0x80}},
                      MirrorCase{"rgb16_odd_width_keeps_middle", 9, 3,
                                 {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0},
                                 {7, 0, 8, 0, 9, 0, 4, 0, 5, 0, 6, 0, 1, 0, 2, 0, 3, 0}},
                      MirrorCase{"gray16", 19, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {7, 8, 5, 6, 3, 4, 1, 2}},
                      MirrorCase{"gray8_passes", 12, 3, {1, 2, 3}, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MirrorNode, FlagTogglesByEventAndOrientationResetClearsIt) {
  AttributeBus bus;
  CMirrorNode node(&bus);
  pixeltest::BusOwner rotate(&bus);
  SetAttributeLong(&node, DV_ATTR_MIRROR, 1);
  // Setting the value it already has leaves the flag as it is. The toggle event then flips it to
  // 0, and the orientation reset clears it again after it is set.
  SetAttributeLong(&node, DV_ATTR_MIRROR, 1);  // same value: no toggle
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_MIRROR), 1);
  NotifyAttribute(&rotate, DV_EVT_MIRROR_TOGGLED);
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_MIRROR), 0);
  SetAttributeLong(&node, DV_ATTR_MIRROR, 1);
  rotate.Long(DV_EVT_ORIENTATION_RESET, 0);
  EXPECT_EQ(GetAttributeLong(&node, DV_ATTR_MIRROR), 0);
  ColorRecord record{};
  // The mirror node answers 0 to a colour request.
  EXPECT_EQ(node.TransformColor(&record), 0);
}

TEST(InvertNode, InvertsWhenTheFlagEqualsThePolarity) {
  struct Case {
    uint32_t code;
    int64_t invert, polarity;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {12, 1, 1, {0x12}, {0xED}},
      {19, 1, 1, {0x34, 0x12}, {0xCB, 0xED}},
      {12, 0, 0, {0x12}, {0xED}},
      {12, 0, 1, {0x12}, {0x12}},  // the engine's default: pass through
      {22, 1, 1, {0x12}, {0x12}},  // palette indices are never inverted
  };
  // The image is inverted only when the flag and the polarity are equal, both 1 or both 0. 0x12
  // becomes its complement 0xED, and the 16-bit 0x1234 becomes 0xEDCB.
  for (const Case& c : cases) {
    for (int32_t bandLines : kBands) {
      AttributeBus bus;
      MemorySource source(&bus, Format(c.code, 1, 1), c.in);
      CInvertNode node(&bus);
      node.SetSource(&source);
      SetAttributeLong(&node, DV_ATTR_INVERT, c.invert);
      SetAttributeLong(&node, DV_ATTR_INVERT_POLARITY, c.polarity);
      EXPECT_EQ(Pull(node, bandLines), c.out) << c.code << " " << c.invert << c.polarity;
    }
  }
}

TEST(InvertNode, PaletteScanInvertsThePaletteAndClearingRestoresIt) {
  AttributeBus bus;
  BusOwner owner(&bus);
  // Data type 4 makes the node invert the palette instead of the index bytes, which come out as 0
  // and 1.
  owner.Long(DV_ATTR_DATA_TYPE, 4);
  int notified = 0;
  struct Listener : CAttributeClient {
    using CAttributeClient::CAttributeClient;
    int* count = nullptr;
    void OnAttributeChanged(int32_t) override { ++*count; }
  } listener(&bus);
  listener.count = &notified;
  Subscribe(&listener, DV_EVT_PALETTE_CHANGED);

  PaletteTable input{};
  input.count = 2;
  input.entries[0] = {0, 10, 20, 30};
  input.entries[1] = {1, 255, 0, 128};
  ImageFormat f = Format(22, 2, 1);
  f.palette = &input;
  MemorySource source(&bus, f, {0, 1});
  CInvertNode node(&bus);
  node.SetSource(&source);
  SetAttributeLong(&node, DV_ATTR_INVERT, 1);
  EXPECT_EQ(Pull(node, 1), (std::vector<uint8_t>{0, 1}));
  const PaletteTable* out = node.GetOutputFormat()->palette;
  ASSERT_EQ(out, &node.palette);
  EXPECT_EQ(out->count, 2);
  // Each palette component becomes 255 - v: red 10 -> 245, blue 128 -> 127. The output format
  // points at the node's own copy, and the listener is notified once.
  EXPECT_EQ(out->entries[0].red, 245);
  EXPECT_EQ(out->entries[1].blue, 127);
  EXPECT_EQ(notified, 1);
  SetAttributeLong(&node, DV_ATTR_INVERT, 0);
  // Clearing invert points the output back at the input palette and sends a second notification.
  EXPECT_EQ(node.GetOutputFormat()->palette, &input);
  EXPECT_EQ(notified, 2);
}
