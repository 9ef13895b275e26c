// Tests of the tone-map transform through the pipeline calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "ImagePipeline.h"
#include "PipelineDriver.h"

using namespace imaging_test;

namespace {

std::vector<BYTE> Samples16(const std::vector<unsigned>& v) {
  std::vector<BYTE> out;
  for (unsigned s : v) {
    out.push_back((BYTE)s);
    out.push_back((BYTE)(s >> 8));
  }
  return out;
}

std::vector<unsigned> Words(const std::vector<BYTE>& b) {
  std::vector<unsigned> v;
  for (size_t k = 0; k + 1 < b.size(); k += 2) v.push_back(b[k] | (unsigned)b[k + 1] << 8);
  return v;
}

std::vector<BYTE> AllBytes() {
  std::vector<BYTE> v(256);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

IP_XFORM_ITEM ToneItem(uint32_t mode, const void* t1 = nullptr, const void* t2 = nullptr, const void* t3 = nullptr) {
  IP_XFORM_ITEM item = Item(X_TONEMAP, {mode});
  item.aXformInfo[1].pvoid = const_cast<void*>(t1);
  item.aXformInfo[2].pvoid = const_cast<void*>(t2);
  item.aXformInfo[3].pvoid = const_cast<void*>(t3);
  return item;
}

DriveResult RunOne(const IP_XFORM_ITEM& item, const IP_IMAGE_FORMAT& fmt, const std::vector<BYTE>& in) {
  return DrivePipeline({item}, fmt, in);
}

// The 8-bit tables the modes build, read back by mapping every byte value.
std::vector<BYTE> Table8(uint32_t mode, uint32_t param) {
  const DriveResult r = RunOne(Item(X_TONEMAP, {mode, param}), Format(256, 8, 1, 1), AllBytes());
  EXPECT_TRUE(r.Done()) << r.error;
  return r.output;
}

TEST(XformToneMapTest, EightBitTablesOfTheNumericModes) {
  // Gamma 1.0 is the identity; gamma 2 is 255 × sqrt(i / 255), rounded.
  EXPECT_EQ(Table8(IP_TONEMAP_GAMMA, 65536), AllBytes());
  const std::vector<BYTE> g2 = Table8(IP_TONEMAP_GAMMA, 2 * 65536);
  for (int i = 0; i < 256; i++) EXPECT_EQ(g2[i], (BYTE)std::floor(std::sqrt(i * 255.0) + 0.5)) << i;

  const std::vector<BYTE> thr = Table8(3, 128);
  EXPECT_EQ(thr[0], 0);
  EXPECT_EQ(thr[127], 0);
  EXPECT_EQ(thr[128], 255);
  EXPECT_EQ(thr[255], 255);

  const std::vector<BYTE> rev = Table8(4, 0);
  EXPECT_EQ(rev[0x01], 0x80);
  EXPECT_EQ(rev[0xB0], 0x0D);
  EXPECT_EQ(rev[0xFF], 0xFF);

  const std::vector<BYTE> full = Table8(6, 0);
  EXPECT_EQ(full[0], 1);
  EXPECT_EQ(full[255], 254);
  EXPECT_TRUE(std::is_sorted(full.begin(), full.end()));

  const std::vector<BYTE> st = Table8(6, 10u << 16 | 20);
  for (int i = 0; i < 10; i++) EXPECT_EQ(st[i], 0) << i;
  EXPECT_EQ(st[10], 1);
  EXPECT_EQ(st[235], 254);
  for (int i = 236; i < 256; i++) EXPECT_EQ(st[i], 255) << i;

  EXPECT_EQ(Table8(1, 0), AllBytes());
}

TEST(XformToneMapTest, RefusedOptionsFailThePipeline) {
  static const BYTE table[256] = {};
  struct Case {
    const char* name;
    IP_XFORM_ITEM item;
  } cases[] = {
      {"gamma 0", Item(X_TONEMAP, {2, 0})},
      {"gamma 10", Item(X_TONEMAP, {2, 10 * 65536})},
      {"gamma negative", Item(X_TONEMAP, {2, 0xFFFF0000u})},
      {"threshold 0", Item(X_TONEMAP, {3, 0})},
      {"threshold 256", Item(X_TONEMAP, {3, 256})},
      {"stretch beyond 256", Item(X_TONEMAP, {6, 200u << 16 | 57})},
      {"table without address", ToneItem(0)},
      {"three tables, one missing", ToneItem(5, table, nullptr, table)},
      {"16-bit table without address", ToneItem(7)},
      {"three 16-bit tables, one missing", ToneItem(8, table, table, nullptr)},
      {"unknown mode", Item(X_TONEMAP, {9})},
  };
  for (const Case& c : cases) {
    const DriveResult r = RunOne(c.item, Format(4, 8, 1, 1), {1, 2, 3, 4});
    EXPECT_TRUE(r.Fatal()) << c.name << ": " << r.error;
    EXPECT_TRUE(r.output.empty()) << c.name;
  }
  // The edge that is still accepted: L + H = 256.
  EXPECT_TRUE(RunOne(Item(X_TONEMAP, {6, 200u << 16 | 56}), Format(4, 8, 1, 1), {1, 2, 3, 4}).Done());
}

TEST(XformToneMapTest, TablesArriveByFullWidthAddress) {
  // The tables live above 4 GiB in this build; a 32-bit read of the option would lose the address.
  static BYTE inverse[256], t1[256], t2[256];
  for (int i = 0; i < 256; i++) {
    inverse[i] = (BYTE)(255 - i);
    t1[i] = (BYTE)(i / 2);
    t2[i] = (BYTE)(i | 1);
  }
  ASSERT_GT((uintptr_t)inverse, (uintptr_t)0xFFFFFFFFu);

  DriveResult r = RunOne(ToneItem(0, inverse), Format(3, 8, 1, 1), {0, 100, 255});
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(r.output, (std::vector<BYTE>{255, 155, 0}));

  // Three tables on colour: table 0 for the first sample of each pixel.
  r = RunOne(ToneItem(5, inverse, t1, t2), Format(2, 24, 3, 1), {10, 20, 30, 40, 50, 60});
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(r.output, (std::vector<BYTE>{245, 10, 31, 215, 25, 61}));

  // Three tables on grey: every byte is the first sample of its pixel.
  r = RunOne(ToneItem(5, inverse, t1, t2), Format(3, 8, 1, 1), {10, 20, 30});
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(r.output, (std::vector<BYTE>{245, 235, 225}));
}

TEST(XformToneMapTest, SixteenBitData) {
  static BYTE identity[256];
  for (int i = 0; i < 256; i++) identity[i] = (BYTE)i;
  // 8-bit table on 16-bit samples: interpolation between neighbouring entries.
  DriveResult r = RunOne(ToneItem(0, identity), Format(4, 16, 1, 1), Samples16({0x1234, 0xFFFF, 0, 0xFF80}));
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(Words(r.output), (std::vector<unsigned>{0x1234, 0xFF00, 0, 0xFF00}));

  // 16-bit table: linear interpolation between its 4096 steps, the last step repeated.
  static WORD squares[4096], linear[4096], flat[4096];
  for (int i = 0; i < 4096; i++) {
    squares[i] = (WORD)((uint32_t)i * i / 256);
    linear[i] = (WORD)(i * 16);
    flat[i] = 0x4000;
  }
  // Known values: 0x1234 lies 4/16 of the way from entry 291 (330) to entry 292 (333), which truncates
  // to 330; 0x12FC lies 12/16 of the way from entry 303 (358) to 304 (361): 360; 0xFFFF lies beyond
  // the last entry (65504), which is repeated.
  r = RunOne(ToneItem(7, squares), Format(4, 16, 1, 1), Samples16({0x1234, 0x12FC, 0xFFFF, 0x0000}));
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(Words(r.output), (std::vector<unsigned>{330, 360, 65504, 0}));
  // A linear table interpolates to every sample itself.
  std::vector<unsigned> ramp;
  for (unsigned d = 0; d < 0xFFF0; d += 37) ramp.push_back(d);
  r = RunOne(ToneItem(7, linear), Format((int32_t)ramp.size(), 16, 1, 1), Samples16(ramp));
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(Words(r.output), ramp);

  // Three 16-bit tables on 48-bit pixels cycle per sample.
  r = RunOne(ToneItem(8, linear, squares, flat), Format(1, 48, 3, 1), Samples16({0x1234, 0x1234, 0x1234}));
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(Words(r.output), (std::vector<unsigned>{0x1234, 330, 0x4000}));

  // A 16-bit table on 8-bit data: entry 16 × c, high byte.
  r = RunOne(ToneItem(7, squares), Format(3, 8, 1, 1), {0, 100, 255});
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(r.output, (std::vector<BYTE>{0, (BYTE)(squares[1600] >> 8), (BYTE)(squares[4080] >> 8)}));

  // Gamma on 16-bit data builds a 16-bit table: g = 1 maps close to the identity.
  r = RunOne(Item(X_TONEMAP, {2, 65536}), Format(3, 16, 1, 1), Samples16({0, 0x8000, 0xFFFF}));
  ASSERT_TRUE(r.Done()) << r.error;
  const std::vector<unsigned> w = Words(r.output);
  EXPECT_EQ(w[0], 0u);
  EXPECT_NEAR((double)w[1], 0x8000, 16);
  EXPECT_EQ(w[2], 0xFFFFu);
}

TEST(XformToneMapTest, OptionsReappliedBetweenRows) {
  IP_XFORM_ITEM item = Item(X_TONEMAP, {3, 100});
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(1, &item, 0, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(2, 8, 1, 2);
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  BYTE row[2] = {120, 160};
  BYTE out[8] = {};
  DWORD used, next, produced, pos;
  ASSERT_EQ(ipConvert(h, 2, row, &used, &next, 8, out, &produced, &pos), 0);
  EXPECT_EQ(produced, 2u);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(ipSetXformOption(0, 1, 150, h), IP_DONE);
  EXPECT_EQ(ipApplyXformOptions(0, h), IP_DONE);
  ASSERT_EQ(ipConvert(h, 2, row, &used, &next, 8, out, &produced, &pos), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);
  // A refused value is reported by the apply call.
  EXPECT_EQ(ipSetXformOption(0, 1, 0, h), IP_DONE);
  EXPECT_EQ(ipApplyXformOptions(0, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

TEST(XformToneMapTest, ShortLastRowFails) {
  const DriveResult r = RunOne(Item(X_TONEMAP, {1}), Format(4, 8, 1, 2), {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(r.Fatal()) << r.error;
}

TEST(XformToneMapTest, OutputIndependentOfChunking) {
  std::vector<BYTE> in(7 * 2 * 9);  // nine rows of 7 16-bit samples
  for (size_t k = 0; k < in.size(); k++) in[k] = (BYTE)(k * 37 + 11);
  std::vector<BYTE> whole;
  EXPECT_TRUE(OutputIndependentOfChunking({Item(X_TONEMAP, {2, 3 * 65536 / 2})}, Format(7, 16, 1, 9), in,
                                          {1, 13, 4096}, &whole));
  EXPECT_EQ(whole.size(), in.size());

  EXPECT_TRUE(OutputIndependentOfChunking({Item(X_TONEMAP, {4})}, Format(13, 1, 1, 9),
                                          std::vector<BYTE>(in.begin(), in.begin() + 18), {1, 4096}));
}

}  // namespace
