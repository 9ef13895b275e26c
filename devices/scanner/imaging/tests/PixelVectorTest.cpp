// Tests of the vector routines on three-byte pixels: the same bytes as the scalar code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PixelVector.h"

namespace {

// The vector routines give the scalar routine's bytes for every YCbCr value, on rows whose lengths
// leave a rest after the last whole group (the caller's part). The AVX2 routine is skipped on a
// processor without AVX2.
struct VectorRoutine {
  const char* name;
  DWORD (*convert)(const BYTE*, BYTE*, DWORD);
  bool (*available)();
  DWORD group;  // pixels converted at a time
};

class YccToRgbVectorTest : public ::testing::TestWithParam<VectorRoutine> {};

TEST_P(YccToRgbVectorTest, SameBytesAsTheScalarRoutine) {
  const VectorRoutine& v = GetParam();
  if (!v.available()) GTEST_SKIP() << v.name << " is not available on this processor";
  const DWORD nPix = 4096 + 31;  // every group size leaves a rest
  std::vector<BYTE> in(3 * (size_t)nPix), scalar(in.size()), vec(in.size());
  size_t nBad = 0;
  for (uint32_t first = 0; first < (1u << 24); first += nPix) {
    for (DWORD k = 0; k < nPix; k++) {
      const uint32_t p = (first + k) & 0xFFFFFF;
      in[3 * k] = (BYTE)(p >> 16);
      in[3 * k + 1] = (BYTE)(p >> 8);
      in[3 * k + 2] = (BYTE)p;
    }
    ipYccToRgbScalar(in.data(), scalar.data(), nPix);
    std::fill(vec.begin(), vec.end(), 0xA5);
    const DWORD nDone = v.convert(in.data(), vec.data(), nPix);
    ASSERT_EQ(nDone, nPix / v.group * v.group) << v.name;
    for (size_t b = 0; b < 3 * (size_t)nDone; b++)
      if (vec[b] != scalar[b] && nBad++ < 5)
        ADD_FAILURE() << v.name << ": YCbCr (" << +in[b / 3 * 3] << ", " << +in[b / 3 * 3 + 1] << ", "
                      << +in[b / 3 * 3 + 2] << ") byte " << b % 3 << ": " << +vec[b] << " against " << +scalar[b];
    for (size_t b = 3 * (size_t)nDone; b < vec.size(); b++) ASSERT_EQ(vec[b], 0xA5) << v.name << ": wrote past its groups";
  }
  EXPECT_EQ(nBad, 0u);
}

bool Always() { return true; }

INSTANTIATE_TEST_SUITE_P(Routines, YccToRgbVectorTest,
                         ::testing::Values(VectorRoutine{"SSE2", ipYccToRgbSse2, Always, 16},
                                           VectorRoutine{"AVX2", ipYccToRgbAvx2, ipHaveAvx2, 32}),
                         [](const ::testing::TestParamInfo<VectorRoutine>& i) { return std::string(i.param.name); });

// Interleaving three rows, full or half-width, as the JPEG decoder writes its pixels: every byte
// where the plain loop puts it, nothing written past the whole groups.
struct InterleaveRoutine {
  const char* name;
  DWORD (*interleave)(const BYTE*, const BYTE*, const BYTE*, bool, BYTE*, DWORD);
  bool (*available)();
  DWORD group;
};

class Interleave3Test : public ::testing::TestWithParam<InterleaveRoutine> {};

TEST_P(Interleave3Test, SameBytesAsThePlainLoop) {
  const InterleaveRoutine& v = GetParam();
  if (!v.available()) GTEST_SKIP() << v.name << " is not available on this processor";
  for (DWORD nPix : {1u, 15u, 16u, 33u, 64u, 2550u}) {
    for (bool bHalf : {false, true}) {
      std::vector<BYTE> p0(nPix), p1(nPix), p2(nPix);
      for (DWORD x = 0; x < nPix; x++) {
        p0[x] = (BYTE)(x * 7 + 1);
        p1[x] = (BYTE)(x * 13 + 2);
        p2[x] = (BYTE)(x * 29 + 3);
      }
      std::vector<BYTE> expect(3 * (size_t)nPix), out(3 * (size_t)nPix + 64, 0xA5);
      for (DWORD x = 0; x < nPix; x++) {
        const DWORD c = bHalf ? x / 2 : x;
        expect[3 * x] = p0[x];
        expect[3 * x + 1] = p1[c];
        expect[3 * x + 2] = p2[c];
      }
      const DWORD nDone = v.interleave(p0.data(), p1.data(), p2.data(), bHalf, out.data(), nPix);
      ASSERT_EQ(nDone, nPix / v.group * v.group) << v.name << " " << nPix;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + 3 * nDone, expect.begin())) << v.name << " " << nPix << " half "
                                                                                    << bHalf;
      EXPECT_TRUE(std::all_of(out.begin() + 3 * nDone, out.end(), [](BYTE b) { return b == 0xA5; }))
          << v.name << ": wrote past its groups";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routines, Interleave3Test,
                         ::testing::Values(InterleaveRoutine{"SSE2", ipInterleave3Sse2, Always, 16},
                                           InterleaveRoutine{"AVX2", ipInterleave3Avx2, ipHaveAvx2, 32}),
                         [](const ::testing::TestParamInfo<InterleaveRoutine>& i) { return std::string(i.param.name); });

}  // namespace
