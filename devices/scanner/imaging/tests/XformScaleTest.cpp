// Tests of the scaling transform through the pipeline calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ImagePipeline.h"
#include "PipelineDriver.h"

using namespace imaging_test;

namespace {

using Rows = std::vector<std::vector<BYTE>>;

// A factor as the option carries it: 8.24 fixed point.
uint64_t F(double factor) { return (uint64_t)(16777216.0 * factor + 0.5); }

IP_XFORM_ITEM ScaleItem(double x, double y, bool simple) { return Item(X_SCALE, {F(x), F(y), simple ? 1u : 0u}); }

std::vector<BYTE> Join(const Rows& rows) {
  std::vector<BYTE> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  return v;
}

Rows Split(const std::vector<BYTE>& v, size_t rowBytes) {
  Rows rows;
  for (size_t k = 0; k + rowBytes <= v.size(); k += rowBytes) rows.emplace_back(v.begin() + k, v.begin() + k + rowBytes);
  return rows;
}

// Bilevel rows written as strings of 0 and 1, one character per pixel.
std::vector<BYTE> Bits(const std::string& s) {
  std::vector<BYTE> v((s.size() + 7) / 8);
  for (size_t i = 0; i < s.size(); i++)
    if (s[i] == '1') v[i / 8] |= (BYTE)(0x80 >> (i % 8));
  return v;
}

std::string Pixels(const std::vector<BYTE>& v, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += (v[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return s;
}

WORD CaptureFormat(IP_HANDLE, PIP_IMAGE_FORMAT pTraits, DWORD, PBYTE, DWORD, PVOID pUserData) {
  *static_cast<IP_IMAGE_FORMAT*>(pUserData) = *pTraits;
  return 0;
}

struct Scaled {
  DriveResult run;
  IP_IMAGE_FORMAT out = {};
};

Scaled Scale(const IP_XFORM_ITEM& item, const IP_IMAGE_FORMAT& fmt, const std::vector<BYTE>& in) {
  Scaled s;
  IP_XFORM_ITEM it = item;
  it.pfWritePeek = CaptureFormat;
  it.pUserData = &s.out;
  s.run = DrivePipeline({it}, fmt, in);
  return s;
}

// ---- Values ----

struct ValueCase {
  const char* name;
  IP_XFORM_ITEM item;
  IP_IMAGE_FORMAT format;
  Rows in;
  Rows out;
};

class ScaleValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScaleValues, Output) {
  const ValueCase& c = GetParam();
  const Scaled s = Scale(c.item, c.format, Join(c.in));
  ASSERT_TRUE(s.run.Done()) << s.run.error;
  EXPECT_EQ(s.run.output, Join(c.out));
  EXPECT_TRUE(OutputIndependentOfChunking({c.item}, c.format, Join(c.in), {1, 3, 4096}));
}

const BYTE A = 201, B = 100, C = 31;  // odd values show where halves are taken

INSTANTIATE_TEST_SUITE_P(
    XformScaleTest, ScaleValues,
    ::testing::Values(
        ValueCase{"BilevelDoubleBoth", ScaleItem(2, 2, true), Format(8, 1, 1), {Bits("10110000")},
                  {{0xCF, 0x00}, {0xCF, 0x00}}},
        ValueCase{"BilevelThreeHalvesZeroOne", ScaleItem(1.5, 1, true), Format(2, 1, 1), {Bits("01")}, {Bits("011")}},
        ValueCase{"BilevelThreeHalvesOneZero", ScaleItem(1.5, 1, true), Format(2, 1, 1), {Bits("10")}, {Bits("100")}},
        // 1.25: both bytes get 5 pixel pairs (pixels 4 and 8 doubled).
        ValueCase{"BilevelFiveQuarters", ScaleItem(1.25, 1, true), Format(16, 1, 1), {Bits("1001001101100101")},
                  {Bits("10011001110110001011")}},
        // 1.2: the last byte, processed first, gets 4 pairs and the first byte 5; the 19th pixel
        // repeats the 18th.
        ValueCase{"BilevelSixFifthsFromTheRight", ScaleItem(1.2, 1, true), Format(16, 1, 1),
                  {Bits("1001001101100101")}, {Bits("1001100111011001011")}},
        ValueCase{"BilevelFourTimesIsTwoDoublings", ScaleItem(4, 1, true), Format(3, 1, 1), {Bits("101")},
                  {Bits("111100001111")}},
        ValueCase{"BilevelRowsRepeated", ScaleItem(1, 3, true), Format(4, 1, 1), {Bits("1001"), Bits("0110")},
                  {Bits("1001"), Bits("1001"), Bits("1001"), Bits("0110"), Bits("0110"), Bits("0110")}},
        ValueCase{"BilevelHalfKeepsEvenlySpacedPixels", ScaleItem(0.5, 1, true), Format(16, 1, 1),
                  {Bits("0101010100110011")}, {Bits("11110101")}},
        ValueCase{"GreyInterpolatedRepeatingTheLastPixel", ScaleItem(2, 1, true), Format(2, 8, 1), {{0, 255}},
                  {{0, 127, 255, 255}}},
        ValueCase{"GreyThreeTimes", ScaleItem(3, 1, true), Format(2, 8, 1), {{0, 255}}, {{0, 84, 169, 254, 255, 255}}},
        ValueCase{"ColourInterpolatedPerComponent", ScaleItem(2, 1, true), Format(2, 24, 3), {{0, 100, 255, 255, 0, 101}},
                  {{0, 100, 255, 127, 50, 178, 255, 0, 101, 255, 0, 101}}},
        ValueCase{"GreyNearestBelowOne", ScaleItem(0.5, 1, true), Format(10, 8, 1), {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                  {{0, 2, 4, 6, 8}}},
        ValueCase{"GreyAreaAverageBelowOne", ScaleItem(0.5, 1, false), Format(4, 8, 1), {{10, 20, 30, 40}}, {{15, 35}}},
        ValueCase{"GreyAreaAverageThreeQuarters", ScaleItem(0.75, 1, false), Format(4, 8, 1), {{0, 0, 255, 255}},
                  {{0, 127, 255}}},
        // Two output rows per input row; the last input row comes out only in a blend.
        ValueCase{"GreyVerticalDouble", ScaleItem(1, 2, true), Format(1, 8, 1), {{A}, {B}, {C}},
                  {{A / 2 + A / 2}, {A}, {A}, {A / 2 + B / 2}, {B}, {B / 2 + C / 2}}},
        ValueCase{"GreyRowsDropped", ScaleItem(1, 0.5, true), Format(1, 8, 1), {{1}, {2}, {3}, {4}, {5}, {6}},
                  {{2}, {4}, {6}}},
        ValueCase{"GreyRowsAveraged", ScaleItem(1, 0.5, false), Format(2, 8, 1), {{10, 0}, {20, 0}, {30, 255}, {40, 255}},
                  {{15, 0}, {35, 255}}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(XformScaleTest, OutputFormat) {
  // 10 rows at 1.5 make 15, and 15 rows come out.
  Scaled s = Scale(ScaleItem(1, 1.5, true), Format(4, 8, 1, 10), std::vector<BYTE>(40, 9));
  ASSERT_TRUE(s.run.Done()) << s.run.error;
  EXPECT_EQ(s.out.lNumRows, 15);
  EXPECT_EQ(s.out.iPixelsPerRow, 4);
  EXPECT_EQ(s.run.output.size(), 15u * 4);

  // The width is pixels × X >> 16; the rows of a reduction are counted the same way.
  s = Scale(ScaleItem(2.5, 0.4, false), Format(7, 24, 3, 10), std::vector<BYTE>(7 * 3 * 10, 50));
  ASSERT_TRUE(s.run.Done()) << s.run.error;
  EXPECT_EQ(s.out.iPixelsPerRow, 17);
  EXPECT_EQ(s.out.lNumRows, 3);  // 0.4 is 26214 in 16.16: 10 rows make 3.99994
  EXPECT_EQ(s.run.output, std::vector<BYTE>(17 * 3 * 3, 50));  // a flat image stays flat

  // The scan path: the factors as requested / device resolution.
  s = Scale(Item(X_SCALE, {F(1200.0 / 600), F(1200.0 / 600), 1}), Format(5, 1, 1, 3), std::vector<BYTE>(3, 0xA8));
  ASSERT_TRUE(s.run.Done()) << s.run.error;
  EXPECT_EQ(s.out.iPixelsPerRow, 10);
  EXPECT_EQ(s.out.lNumRows, 6);
  EXPECT_EQ(s.run.output, Join(Rows(6, {0xCC, 0xC0})));
}

TEST(XformScaleTest, RefusedFactorsAndFormats) {
  struct Case {
    const char* name;
    IP_XFORM_ITEM item;
    IP_IMAGE_FORMAT format;
  } cases[] = {
      {"vertical 7.5", ScaleItem(1, 7.5, true), Format(4, 8, 1)},
      {"zero factor", Item(X_SCALE, {0, F(1), 1}), Format(4, 8, 1)},
      {"no output pixels", ScaleItem(0.1, 1, true), Format(4, 8, 1)},
      // 2^31 - 1 pixels doubled do not fit a row.
      {"output width overflows", ScaleItem(2, 1, true), Format(0x7FFFFFFF, 1, 1)},
      // (2^24 + 1) × 255 pixels: in 32 bits the width would wrap to 255.
      {"output width wraps in 32 bits", ScaleItem(255, 1, true), Format(0x1000001, 1, 1)},
      // 2^30 colour pixels fit the width but not the row's bytes.
      {"output row too large", ScaleItem(4, 1, true), Format(0x10000000, 24, 3)},
      {"16-bit grey", ScaleItem(2, 2, true), Format(4, 16, 1)},
      {"24 bits as one component", ScaleItem(2, 2, true), Format(4, 24, 1)},
  };
  for (const Case& c : cases) {
    // A whole row where it is small enough, so that only the refusal can fail the run.
    const uint64_t row = ((uint64_t)c.format.iPixelsPerRow * (uint64_t)c.format.iBitsPerPixel + 7) / 8;
    const Scaled s = Scale(c.item, c.format, std::vector<BYTE>(row <= (4u << 20) ? row : 16, 1));
    EXPECT_TRUE(s.run.Fatal()) << c.name << ": " << s.run.error;
  }
  // Seven rows per input row are the most.
  EXPECT_TRUE(Scale(ScaleItem(1, 7, true), Format(4, 8, 1), std::vector<BYTE>(8, 1)).run.Done());
}

// ---- Bilevel smoothing ----

Rows SmoothRows(double x, double y, const IP_IMAGE_FORMAT& fmt, const std::vector<std::string>& rows, size_t* pOutPix) {
  Rows in;
  for (const auto& r : rows) in.push_back(Bits(r));
  const Scaled s = Scale(ScaleItem(x, y, false), fmt, Join(in));
  EXPECT_TRUE(s.run.Done()) << s.run.error;
  *pOutPix = (size_t)s.out.iPixelsPerRow;
  return Split(s.run.output, (*pOutPix + 7) / 8);
}

TEST(XformScaleTest, BilevelSmoothingRoundsDiagonals) {
  // A diagonal pair at 1.5 × 2: replication leaves a step, smoothing fills the inner corners.
  size_t n = 0;
  Rows out = SmoothRows(1.5, 2, Format(2, 1, 1), {"10", "01"}, &n);
  ASSERT_EQ(n, 3u);
  ASSERT_EQ(out.size(), 4u);
  std::vector<std::string> px;
  for (const auto& r : out) px.push_back(Pixels(r, n));
  EXPECT_EQ(px, (std::vector<std::string>{"100", "110", "011", "011"}));

  const Scaled simple = Scale(ScaleItem(1.5, 2, true), Format(2, 1, 1), Join({Bits("10"), Bits("01")}));
  ASSERT_TRUE(simple.run.Done());
  EXPECT_EQ(simple.run.output, Join({Bits("100"), Bits("100"), Bits("011"), Bits("011")}));
}

TEST(XformScaleTest, BilevelSmoothingKeepsFlatAreasAndThinLines) {
  // At 1.0 smoothing changes nothing.
  const std::vector<std::string> img = {"0011110000", "0111111000", "0011110001", "1000000011"};
  size_t n = 0;
  Rows out = SmoothRows(1, 1, Format(10, 1, 1), img, &n);
  ASSERT_EQ(out.size(), img.size());
  for (size_t r = 0; r < img.size(); r++) EXPECT_EQ(Pixels(out[r], n), img[r]);

  // A solid block stays solid inside at every factor; sizes follow the counting.
  const std::vector<std::string> block(12, "0000111111110000");
  for (double f : {1.25, 1.5, 2.0, 3.0}) {
    out = SmoothRows(f, f, Format(16, 1, 1, 12), block, &n);
    EXPECT_EQ(n, (size_t)(16 * (uint32_t)(f * 65536) >> 16)) << f;
    EXPECT_EQ(out.size(), (size_t)(12 * f)) << f;
    const std::string mid = Pixels(out[out.size() / 2], n);
    EXPECT_EQ(mid.substr((size_t)(5 * f), (size_t)(6 * f) - 1), std::string((size_t)(6 * f) - 1, '1')) << f;
    EXPECT_EQ(mid.substr(0, (size_t)(3 * f)), std::string((size_t)(3 * f), '0')) << f;
  }

  // Reducing by half keeps one-pixel lines: dropped rows and pixels are merged into their neighbours.
  out = SmoothRows(0.5, 0.5, Format(8, 1, 1), {"00000000", "00000000", "00000000", "11111111", "00010000", "00010000",
                                               "00010000", "00010000"},
                   &n);
  ASSERT_EQ(n, 4u);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(Pixels(out[0], n), "0000");
  EXPECT_EQ(Pixels(out[1], n), "1111");
  EXPECT_EQ(Pixels(out[2], n), "0100");
  EXPECT_EQ(Pixels(out[3], n), "0100");

  // Five and more rows per input row are written too.
  out = SmoothRows(1, 5, Format(4, 1, 1), {"0110", "1001"}, &n);
  EXPECT_EQ(out.size(), 10u);
}

// ---- Chunking over all methods ----

TEST(XformScaleTest, OutputIndependentOfChunking) {
  struct Case {
    const char* name;
    IP_XFORM_ITEM item;
    IP_IMAGE_FORMAT format;
  } cases[] = {
      {"grey up", ScaleItem(1.37, 2.5, true), Format(9, 8, 1, 6)},
      {"colour up", ScaleItem(2, 3, true), Format(5, 24, 3, 6)},
      {"colour average", ScaleItem(0.6, 0.7, false), Format(11, 24, 3, 6)},
      {"grey nearest and dropped rows", ScaleItem(0.45, 0.8, true), Format(17, 8, 1, 6)},
      {"bilevel replication", ScaleItem(3.3, 3, true), Format(21, 1, 1, 6)},
      {"bilevel smoothing", ScaleItem(2.5, 1.5, false), Format(21, 1, 1, 6)},
      {"bilevel smoothing reduced", ScaleItem(0.7, 0.6, false), Format(21, 1, 1, 6)},
  };
  for (const Case& c : cases) {
    DWORD dwRow = (DWORD)(((int64_t)c.format.iPixelsPerRow * c.format.iBitsPerPixel + 7) / 8);
    std::vector<BYTE> in(dwRow * 6);
    for (size_t k = 0; k < in.size(); k++) in[k] = (BYTE)(k * 97 + 13);
    std::vector<BYTE> whole;
    EXPECT_TRUE(OutputIndependentOfChunking({c.item}, c.format, in, {1, 5, 4096}, &whole)) << c.name;
    EXPECT_FALSE(whole.empty()) << c.name;
  }
}

}  // namespace
