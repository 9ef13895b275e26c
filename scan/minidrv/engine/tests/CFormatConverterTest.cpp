// Format converter and tone converter: the per-code conversions and the colour request.
#include <gtest/gtest.h>

#include <vector>

#include "CFormatConverter.h"
#include "CToneConvertNode.h"
#include "CToneMap.h"
#include "PixelConvert.h"
#include "TestBitmaps.h"

namespace {

// Packs each 16-bit word little-endian, low byte first, so 0x1100 becomes the bytes 0x00, 0x11.
// The tests read samples back the same way, as out[2i] | out[2i+1] << 8.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

// Opens the node, sizes one band for `lines` lines of its output format, reads once and closes.
// Failures are recorded with EXPECT rather than ASSERT, so the caller still gets whatever was
// read.
std::vector<uint8_t> Pull(CTransformNode& last, int32_t lines) {
  EXPECT_EQ(last.Open(), kStatusOk);
  CLineBand band(&last.outputFormat);
  EXPECT_TRUE(band.Resize(lines));
  int32_t n = lines;
  EXPECT_EQ(last.ReadLines(n, &band), kStatusOk);
  // Uses n after ReadLines, which may have lowered it, and the band stride, so any row padding is
  // included in the copy.
  std::vector<uint8_t> out(band.data, band.data + static_cast<size_t>(n) * band.stride);
  last.Close();
  return out;
}

// Nine 16-bit words make three pixels. Each pixel keeps only the high byte of each word and the
// three channels come out reversed: 0x1100, 0x2200, 0x3300 become 0x33, 0x22, 0x11. After
// SetLayout(4) the 9-byte line occupies 12 bytes, a multiple of 4, and only the first 9 bytes are
// checked.
TEST(CFormatConverter, DeepColourBecomesAlignedBlueGreenRedBytes) {
  FixedSource source(9, 3, Words({0x1100, 0x2200, 0x3300, 0x4400, 0x5500, 0x6600, 0x7700, 0x8800, 0x9900}));
  CFormatConverter converter(nullptr);
  converter.SetLayout(4);
  converter.SetSource(&source);
  std::vector<uint8_t> out = Pull(converter, 1);
  EXPECT_EQ(converter.outputFormat.formatCode, 1u);
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9),
            (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77}));
}

// One 16-bit gray sample 0xABCD keeps its high byte 0xAB. The 1-byte line still occupies 4 bytes
// under SetLayout(4).
TEST(CFormatConverter, DeepGrayKeepsTheHighByte) {
  FixedSource source(19, 1, Words({0xABCD}));
  CFormatConverter converter(nullptr);
  converter.SetLayout(4);
  converter.SetSource(&source);
  std::vector<uint8_t> out = Pull(converter, 1);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 0xAB);
}

// No source is attached. TransformColor works on the record alone and keeps the high byte of each
// of the three 16-bit entries: 0x1234 becomes 0x12.
TEST(CFormatConverter, ColourRequestIsReducedToEightBits) {
  CFormatConverter converter(nullptr);
  converter.SetLayout(4);
  ColorRecord record{};
  record.second[0] = 0x1234;
  record.second[1] = 0x5678;
  record.second[2] = 0x9ABC;
  converter.TransformColor(&record);
  EXPECT_EQ(record.second[0], 0x12);
  EXPECT_EQ(record.second[1], 0x56);
  EXPECT_EQ(record.second[2], 0x9A);
}

// `in` is the raw bytes of one line of format `code` and `width`. `out` lists the expected 16-bit
// samples in order, and the node's output may be longer.
struct ToneCase {
  const char* name;
  uint32_t code;
  int32_t width;
  std::vector<uint8_t> in;
  std::vector<uint16_t> out;
};
class ToneConversion : public ::testing::TestWithParam<ToneCase> {};
TEST_P(ToneConversion, WidensToSixteenBitSamples) {
  const ToneCase& c = GetParam();
  FixedSource source(c.code, c.width, c.in);
  CToneConvertNode tone(nullptr);
  tone.SetSource(&source);
  std::vector<uint8_t> out = Pull(tone, 1);
  ASSERT_GE(out.size(), c.out.size() * 2);
  // Streaming `i` into the assertion puts the failing sample index in the message.
  for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(out[2 * i] | out[2 * i + 1] << 8, c.out[i]) << i;
}
// 8-bit samples move into the high byte (0x7F to 0x7F00), and colour24 also reverses the three
// channels. Wider samples are shifted up to fill 16 bits: gray10 bytes 0xFF, 0x03 are 0x03FF,
// shifted left 6 to give 0xFFC0, and gray12 0x0FFF shifted left 4 gives 0xFFF0. colour36 reads
// big-endian pairs: 0x0FFF gives 0xFFF0, 0x0001 gives 0x0010 and 0x0800 gives 0x8000. colour48
// words are copied unchanged.
INSTANTIATE_TEST_SUITE_P(
    Codes, ToneConversion,
    ::testing::Values(ToneCase{"colour24_reversed", 2, 1, {0x10, 0x20, 0x30}, {0x3000, 0x2000, 0x1000}},
                      ToneCase{"gray8", 12, 2, {0x7F, 0xFF}, {0x7F00, 0xFF00}},
                      ToneCase{"colour36_msb_first", 7, 1, {0x0F, 0xFF, 0x00, 0x01, 0x08, 0x00}, {0xFFF0, 0x0010, 0x8000}},
                      ToneCase{"colour30_msb_first", 4, 1, {0x03, 0xFF, 0, 0, 0, 0}, {0xFFC0, 0, 0}},
                      ToneCase{"gray10", 16, 1, {0xFF, 0x03}, {0xFFC0}},
                      ToneCase{"gray12", 17, 1, {0xFF, 0x0F}, {0xFFF0}},
                      ToneCase{"colour48_copied", 9, 1, {1, 2, 3, 4, 5, 6}, {0x0201, 0x0403, 0x0605}}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected values come from building the same table (gamma 2.2, slope limit 4, then inverted
// from itself) and looking up each input byte times 256: 255 gives 65280 and 128 gives 32768. The
// output format becomes 19, the 16-bit gray code the deep-gray test above reads.
TEST(CToneConvertNode, TableDrivenGrayIsLinearisedThroughTheInverseCurve) {
  FixedSource source(21, 2, {255, 128});
  CToneConvertNode tone(nullptr);
  tone.SetSource(&source);
  std::vector<uint8_t> out = Pull(tone, 1);
  CToneMap table;
  table.SetGammaSlopeLimited(2.2, 4);
  table.Invert(table);
  EXPECT_EQ(out[0] | out[1] << 8, table.GetEntry(65280));
  EXPECT_EQ(out[2] | out[3] << 8, table.GetEntry(128 * 256));
  EXPECT_EQ(tone.outputFormat.formatCode, 19u);
}

}  // namespace

namespace {

// The vector and scalar paths of the 24-bit conversions agree for every length around the block size.
TEST(PixelConvert, WidenAndNarrowMatchThePerPixelRuleForEveryLength) {
  // Lengths 0 through 41 cover empty, short and multi-block lines. The extra input byte and the
  // two extra wide words lie past the pixels. The fill 37*i + pixels differs per index and per
  // length, so a swapped or shifted byte shows up.
  for (int64_t pixels = 0; pixels <= 41; ++pixels) {
    std::vector<uint8_t> in(3 * pixels + 1, 0xA5);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + pixels);
    std::vector<uint16_t> wide(3 * pixels + 2, 0x7777);
    WidenReversed24To48(in.data(), wide.data(), pixels);
    for (int64_t x = 0; x < pixels; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(wide[3 * x + c], in[3 * x + 2 - c] << 8) << pixels << " " << x;
    EXPECT_EQ(wide[3 * pixels], 0x7777);  // nothing written past the pixels
    std::vector<uint8_t> back(3 * pixels + 1, 0x5A);
    // Narrowing takes the high bytes back and undoes the reversal, so it must reproduce `in`
    // exactly and leave the 0x5A sentinel after the pixels untouched.
    NarrowReversed48To24(wide.data(), back.data(), pixels);
    for (int64_t i = 0; i < 3 * pixels; ++i) ASSERT_EQ(back[i], in[i]) << pixels << " " << i;
    EXPECT_EQ(back[3 * pixels], 0x5A);
  }
}

}  // namespace
