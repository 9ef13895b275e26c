// Tests of the colour-space transform through the pipeline calls, against the conversion formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "ImagePipeline.h"
#include "PipelineDriver.h"

using namespace imaging_test;

namespace {

int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- Independent references: the conversions' formulas in double precision ----

// The scanner's YCbCr encoding: R = Y + 1.39946 (Cr - 128), G = Y - 0.344228 (Cb - 128) -
// 0.717202 (Cr - 128), B = Y + 1.77243 (Cb - 128); Y = 0.3031589673913043 R + 0.5905694169960474 G
// + 0.11417675395256917 B. Rounding is half up.
int Round(double v) { return (int)std::floor(v + 0.5); }

void RefYccToRgbD(int y, int cb, int cr, double out[3]) {
  out[0] = y + 1.39946 * (cr - 128);
  out[1] = y - 0.344228 * (cb - 128) - 0.717202 * (cr - 128);
  out[2] = y + 1.77243 * (cb - 128);
}

// The green sum is kept in sixteenths: within one level of the formula. Red and blue are exact.
bool RgbMatches(int y, int cb, int cr, const BYTE* rgb) {
  double ref[3];
  RefYccToRgbD(y, cb, cr, ref);
  return rgb[0] == Clamp(Round(ref[0])) && std::abs(rgb[1] - Clamp(Round(ref[1]))) <= 1 &&
         rgb[2] == Clamp(Round(ref[2]));
}

// Chroma from the encoded luminance: (B - Y) / 1.77243 and (R - Y) / 1.39946, rounded, with the
// neutral dead zone of 4 either side.
int RefChroma(int diff, double k) {
  int v = Round(diff / k);
  if (v >= -4 && v <= 4) v = 0;
  return Clamp(v + 128);
}

// Luminance within one level of the formula (its terms are kept in sixteenths); chroma exact given
// the luminance the transform chose.
bool YccMatches(int r, int g, int b, const BYTE* ycc) {
  const double y = 0.3031589673913043 * r + 0.5905694169960474 * g + 0.11417675395256917 * b;
  return std::abs(ycc[0] - Clamp(Round(y))) <= 1 && ycc[1] == RefChroma(b - ycc[0], 1.77243) &&
         ycc[2] == RefChroma(r - ycc[0], 1.39946);
}

// HSL with every component on 0..255: the hue's circle is 256 steps (red 0, green 256/3, blue
// 512/3), saturation (max - min) / (max + min), or / (510 - max - min) in the lighter half.
// Hue and saturation are within one step; a spread of at most 1 has neither.
bool HslMatches(int r, int g, int b, const BYTE* hsl) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  if (hsl[0] != (mx + mn) / 2) return false;
  if (d <= 1) return hsl[1] == 0 && hsl[2] == 0;
  double h = mx == r ? (double)(g - b) / d : mx == g ? 2.0 + (double)(b - r) / d : 4.0 + (double)(r - g) / d;
  h = h * 256.0 / 6.0;
  const int sum = mx + mn >= 256 ? 510 - mx - mn : mx + mn;
  const double s = 255.0 * d / sum;
  const int dh = ((hsl[1] - Round(h)) % 256 + 256) % 256;
  return (dh <= 1 || dh == 255) && std::abs(hsl[2] - Clamp(Round(s))) <= 1;
}

// HSL back to RGB by the textbook construction (hue sectors of 256/6), within two levels.
bool RgbFromHslMatches(int l, int h, int s, const BYTE* rgb) {
  const double L = l / 255.0, S = s / 255.0;
  const double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double p = 2 * L - q;
  auto channel = [&](double t) {
    t -= std::floor(t);
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  const double H = h / 256.0;
  const double ref[3] = {channel(H + 1.0 / 3), channel(H), channel(H - 1.0 / 3)};
  for (int k = 0; k < 3; k++)
    if (std::abs(rgb[k] - Clamp(Round(ref[k] * 255.0))) > 2) return false;
  return true;
}

// ---- The device-scaled L*a*b* conversions, step by step as the scanner defines them ----

// The steps below have no outside reference: the highlight table, the neutral snapping and the
// device's XYZ matrices are the scanner's own.
void RefYccToRgb(int y, int cb, int cr, int out[3]) {
  out[0] = Clamp(y + (int)std::floor(1.39946 * (cr - 128) + 0.5));
  const int crg = (int)(-0.717202 * (cr - 128) * 16);
  const int cbg = (int)(-0.344228 * (cb - 128) * 16);
  out[1] = Clamp(y + ((crg + cbg + 8) >> 4));
  out[2] = Clamp(y + (int)std::floor(1.77243 * (cb - 128) + 0.5));
}

int RefInv(int x, double k) {
  int v = (int)std::floor(x / k + 0.5);
  if (v >= -4 && v <= 4) v = 0;
  return Clamp(v + 128);
}

void RefRgbToYcc(int r, int g, int b, int out[3]) {
  const int sum = (int)(0.3031589673913043 * r * 16) + (int)(0.5905694169960474 * g * 16) +
                  (int)(0.11417675395256917 * b * 16);
  const int y = Clamp((sum + 8) >> 4);
  out[0] = y;
  out[1] = RefInv(b - y, 1.77243);
  out[2] = RefInv(r - y, 1.39946);
}

float RefF(float a) { return a > 0.008856f ? std::pow(a, 1.0f / 3.0f) : 7.7867f * a + 0.13793103f; }
int RefF16(int i) { return (int)(RefF(i / 255.0f) * 255.0f * 16.0f + 0.5f); }
int RefLstar(int i) {
  const float a = i / 255.0f;
  const float L = a > 0.008856f ? 116.0f * std::pow(a, 1.0f / 3.0f) - 16.0f : 903.3f * a;
  float s = 2.55f * L;
  s = s < 0 ? 0 : (s > 255 ? 255 : s);
  return (int)(s + 0.5f);
}
int RefGamma(int i, float e) {
  if (e == 1.0f) return i;
  int v = (int)(255.0f * std::pow(i / 255.0f, e) + 0.5f);
  if (e < 1.0f && v > 4 * i) v = 4 * i;
  return Clamp(v);
}
int RefMatrix(const int m[3], int a, int b, int c) { return Clamp((m[0] * a + m[1] * b + m[2] * c + 0x8000) >> 16); }
const int kXyz[3][3] = {{31828, 23233, 10750}, {14458, 45935, 3486}, {410, 4011, 61625}};
const int kRgb[3][3] = {{196558, -106018, -26473}, {-61383, 125598, 1808}, {4514, -15012, 75832}};

void RefYccToLab(int y, int cb, int cr, int out[3]) {
  static const int hl[] = {210, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 223, 224, 225, 226, 228, 230, 232, 233,
                           234, 235, 237, 238, 239, 240, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254};
  const int A = std::abs(cb - 128), B = std::abs(cr - 128);
  if (y >= 248) y = 255;
  else if (y >= 210) y = hl[y - 210];
  bool snap = false;
  if (y == 255) snap = A < 5 && B < 5;
  else if (y >= 241 && A < 4 && B < 4) snap = true, y = 255;
  else if (y >= 231 && y <= 240 && A <= 2 && B <= 2) snap = true, y = 250;
  else if (y >= 221 && y <= 230 && A <= 2 && B <= 2) snap = true, y = 240;
  else if (y >= 61 && y <= 220 && A <= 2 && B <= 2) snap = true;
  if (snap) cb = cr = 128;
  int rgb[3];
  RefYccToRgb(y, cb, cr, rgb);
  for (int& c : rgb) c = RefGamma(c, 2.2f);
  const int X = RefMatrix(kXyz[0], rgb[0], rgb[1], rgb[2]);
  const int Y = RefMatrix(kXyz[1], rgb[0], rgb[1], rgb[2]);
  const int Z = RefMatrix(kXyz[2], rgb[0], rgb[1], rgb[2]);
  int L = RefLstar(Y), fx = RefF16(X);
  const int fy = RefF16(Y), fz = RefF16(Z);
  const int t = (fy - fz + 1544) >> 4;
  out[2] = Clamp(t);
  if (t < 0) {
    L = Clamp(L - (t >> 1));
    fx += 6 * t;
  }
  out[0] = L;
  out[1] = Clamp((3 * fx - 3 * fy - ((fx - fy) >> 4) + 2056) >> 4);
}

void RefLabToYcc(int L, int a, int b, int out[3]) {
  const float fl = L / 255.0f;
  int Y;
  if (L > 7) {
    const float d = (100.0f * fl + 16.0f) / 116.0f;
    Y = (int)(255.0f * d * d * d + 0.5f);
  } else {
    Y = (int)(L * 0.1107052f + 0.5f);
  }
  const int fy = (RefF16(Y) + 8) >> 4;
  const int fx = Clamp(((a * 22282 - 2819328) >> 16) + fy);
  const int fz = Clamp(fy + 96 - b);
  auto cube = [](int i) { const float v = i / 255.0f; return (int)(255.0f * v * v * v); };
  const int X = cube(fx), Z = cube(fz);
  const int r = RefGamma(RefMatrix(kRgb[0], X, Y, Z), 1.0f / 2.2f);
  const int g = RefGamma(RefMatrix(kRgb[1], X, Y, Z), 1.0f / 2.2f);
  const int bl = RefGamma(RefMatrix(kRgb[2], X, Y, Z), 1.0f / 2.2f);
  RefRgbToYcc(r, g, bl, out);
}

// ---- Running pixels through the pipeline ----

std::vector<BYTE> Convert(uint32_t mode, const std::vector<BYTE>& pixels, int bits = 24) {
  const int nPix = bits == 24 ? (int)pixels.size() / 3 : (int)pixels.size();
  const DriveResult r = DrivePipeline({Item(X_CNV_COLOR_SPACE, {mode})}, Format(nPix, bits, bits == 24 ? 3 : 1, 1),
                                      pixels);
  EXPECT_TRUE(r.Done()) << "mode " << mode << ": " << r.error;
  return r.output;
}

TEST(XformColorSpaceTest, ValuesOfTheModes) {
  EXPECT_EQ(Convert(2, {128, 128, 128}), (std::vector<BYTE>{128, 128, 128}));
  EXPECT_EQ(Convert(2, {255, 128, 255})[0], 255);  // red clamped

  // Grey turns into neutral YCbCr with luminance slightly above the grey.
  EXPECT_EQ(Convert(3, {100, 100, 100, 200, 200, 200, 255, 255, 255}),
            (std::vector<BYTE>{101, 128, 128, 202, 128, 128, 255, 128, 128}));

  EXPECT_EQ(Convert(100, {1, 2, 3}), (std::vector<BYTE>{3, 2, 1}));
  EXPECT_EQ(Convert(5, {255, 0, 0}), (std::vector<BYTE>{127, 0, 255}));

  // Near-neutral highlights snap to neutral white.
  EXPECT_EQ(Convert(0, {250, 129, 127}), Convert(0, {255, 128, 128}));
  EXPECT_NE(Convert(0, {250, 140, 110}), Convert(0, {255, 128, 128}));

  // Grey rows pass every mode unchanged, even a mode that colour rows would refuse.
  const std::vector<BYTE> grey = {0, 17, 128, 255};
  for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u, 100u, 77u}) EXPECT_EQ(Convert(mode, grey, 8), grey) << mode;
}

// The 24-bit cube sampled every step levels.
std::vector<BYTE> Grid(int step) {
  std::vector<BYTE> in;
  for (int a = 0; a < 256; a += step)
    for (int b = 0; b < 256; b += step)
      for (int c = 0; c < 256; c += step) in.insert(in.end(), {(BYTE)a, (BYTE)b, (BYTE)c});
  return in;
}

// Samples a grid through a mode and checks each pixel with a reference.
void CheckGridAgainst(uint32_t mode, bool (*matches)(int, int, int, const BYTE*), int step) {
  const std::vector<BYTE> in = Grid(step);
  const std::vector<BYTE> out = Convert(mode, in);
  ASSERT_EQ(out.size(), in.size());
  int nBad = 0;
  for (size_t k = 0; k < in.size() && nBad < 5; k += 3)
    if (!matches(in[k], in[k + 1], in[k + 2], &out[k])) {
      ADD_FAILURE() << "mode " << mode << " (" << +in[k] << ", " << +in[k + 1] << ", " << +in[k + 2] << ") gave ("
                    << +out[k] << ", " << +out[k + 1] << ", " << +out[k + 2] << ")";
      nBad++;
    }
}

// Samples a grid of the 24-bit cube through a mode and its reference.
void CheckGrid(uint32_t mode, void (*ref)(int, int, int, int[3]), int step) {
  std::vector<BYTE> in;
  for (int a = 0; a < 256; a += step)
    for (int b = 0; b < 256; b += step)
      for (int c = 0; c < 256; c += step) {
        in.push_back((BYTE)a);
        in.push_back((BYTE)b);
        in.push_back((BYTE)c);
      }
  const std::vector<BYTE> out = Convert(mode, in);
  ASSERT_EQ(out.size(), in.size());
  int nBad = 0;
  for (size_t k = 0; k < in.size() && nBad < 5; k += 3) {
    int expect[3];
    ref(in[k], in[k + 1], in[k + 2], expect);
    for (int c = 0; c < 3; c++)
      if (out[k + c] != expect[c]) {
        ADD_FAILURE() << "mode " << mode << " (" << +in[k] << ", " << +in[k + 1] << ", " << +in[k + 2] << ") component "
                      << c << ": " << +out[k + c] << " against " << expect[c];
        nBad++;
        break;
      }
  }
}

TEST(XformColorSpaceTest, ModesAgainstTheirFormulas) {
  CheckGridAgainst(IP_CNV_RGB_TO_YCC, YccMatches, 3);
  CheckGridAgainst(IP_CNV_YCC_TO_RGB, RgbMatches, 3);
  CheckGridAgainst(IP_CNV_RGB_TO_HSL, HslMatches, 3);
  CheckGridAgainst(IP_CNV_HSL_TO_RGB, RgbFromHslMatches, 3);
  CheckGrid(IP_CNV_YCC_TO_LAB, RefYccToLab, 3);
  CheckGrid(IP_CNV_LAB_TO_YCC, RefLabToYcc, 3);
}

TEST(XformColorSpaceTest, HslRoundTripAndGreyLightness) {
  // RGB → HSL → RGB comes back within a few levels.
  std::vector<BYTE> rgb;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) rgb.insert(rgb.end(), {(BYTE)r, (BYTE)g, (BYTE)b});
  const std::vector<BYTE> back = Convert(4, Convert(5, rgb));
  for (size_t k = 0; k < rgb.size(); k++) EXPECT_NEAR(back[k], rgb[k], 4) << k;

  // The lightness of neutral YCbCr grows with its luminance, from black to white.
  std::vector<BYTE> ycc;
  for (int y = 0; y < 256; y++) ycc.insert(ycc.end(), {(BYTE)y, 128, 128});
  const std::vector<BYTE> lab = Convert(0, ycc);
  for (size_t k = 3; k < lab.size(); k += 3) EXPECT_GE(lab[k], lab[k - 3]) << "grey " << k / 3;
  EXPECT_EQ(lab[0], 0);
  EXPECT_GE(lab[lab.size() - 3], 250);
}

// Every one of the 2^24 YCbCr values, converted to RGB, checked as the rows stream out.
TEST(XformColorSpaceTest, EveryYCbCrValueToRgb) {
  const int nPix = 4096, nRows = 4096, rowBytes = 3 * nPix, rowsPerCall = 32;
  IP_XFORM_ITEM item = Item(X_CNV_COLOR_SPACE, {2});
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(1, &item, 0, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(nPix, 24, 3, nRows);
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);

  std::vector<BYTE> in((size_t)rowBytes * rowsPerCall), out((size_t)rowBytes * rowsPerCall);
  uint32_t nextPixel = 0, checked = 0;
  size_t nBad = 0;
  bool bEnd = false;
  WORD r = 0;
  while (!(r & (IP_DONE | IP_FATAL_ERROR))) {
    DWORD avail = 0;
    if (nextPixel < (1u << 24)) {
      for (size_t k = 0; k < in.size(); k += 3, nextPixel++) {
        in[k] = (BYTE)(nextPixel >> 16);
        in[k + 1] = (BYTE)(nextPixel >> 8);
        in[k + 2] = (BYTE)nextPixel;
      }
      avail = (DWORD)in.size();
    } else {
      bEnd = true;
    }
    DWORD used = 0, next, produced = 0, pos;
    r = ipConvert(h, avail, bEnd ? nullptr : in.data(), &used, &next, (DWORD)out.size(), out.data(), &produced, &pos);
    ASSERT_EQ(used, avail);
    ASSERT_EQ(pos, checked * 3);
    for (size_t k = 0; k < produced; k += 3, checked++) {
      const int y = (int)(checked >> 16), cb = (int)(checked >> 8) & 255, cr = (int)checked & 255;
      if (!RgbMatches(y, cb, cr, &out[k]) && nBad++ < 5)
        ADD_FAILURE() << "YCbCr (" << y << ", " << cb << ", " << cr << ") gave (" << +out[k] << ", " << +out[k + 1]
                      << ", " << +out[k + 2] << ")";
    }
  }
  EXPECT_EQ(r, IP_DONE);
  EXPECT_EQ(checked, 1u << 24);
  EXPECT_EQ(nBad, 0u);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

TEST(XformColorSpaceTest, RefusedFormatsAndModes) {
  EXPECT_TRUE(DrivePipeline({Item(X_CNV_COLOR_SPACE, {2})}, Format(1, 48, 3, 1), std::vector<BYTE>(6)).Fatal());
  EXPECT_TRUE(DrivePipeline({Item(X_CNV_COLOR_SPACE, {6})}, Format(1, 24, 3, 1), std::vector<BYTE>(3)).Fatal());
  EXPECT_TRUE(DrivePipeline({Item(X_CNV_COLOR_SPACE, {2})}, Format(2, 24, 3, 1), std::vector<BYTE>(5)).Fatal());
  EXPECT_TRUE(DrivePipeline({Item(X_CNV_COLOR_SPACE, {2})}, Format(-1, 24, 3, 1), std::vector<BYTE>(3)).Fatal());
}

TEST(XformColorSpaceTest, OutputIndependentOfChunking) {
  std::vector<BYTE> in(5 * 3 * 7);
  for (size_t k = 0; k < in.size(); k++) in[k] = (BYTE)(k * 53 + 7);
  EXPECT_TRUE(OutputIndependentOfChunking({Item(X_CNV_COLOR_SPACE, {2})}, Format(5, 24, 3, 7), in, {1, 14, 4096}));
  EXPECT_TRUE(OutputIndependentOfChunking({Item(X_CNV_COLOR_SPACE, {0})}, Format(5, 24, 3, 7), in, {7, 4096}));
}

// The tables are built by the first Create in the process; here eight pipelines make that first
// Create at the same moment, in a fresh process where no table exists yet.
TEST(XformColorSpaceDeathTest, TablesBuiltOnceUnderConcurrentFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int nThreads = 8;
        std::latch start(nThreads);
        std::atomic<int> nGood{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < nThreads; t++)
          threads.emplace_back([&, t] {
            std::vector<BYTE> in;
            for (int k = 0; k < 256; k++) in.insert(in.end(), {(BYTE)(k ^ t), (BYTE)k, (BYTE)(255 - k)});
            IP_XFORM_ITEM items[2] = {Item(X_CNV_COLOR_SPACE, {3}), Item(X_CNV_COLOR_SPACE, {2})};
            IP_HANDLE h = nullptr;
            start.arrive_and_wait();
            if (ipCreate(2, items, 0, &h) != IP_DONE) return;
            IP_IMAGE_FORMAT fmt = Format(256, 24, 3, 1);
            std::vector<BYTE> out(in.size());
            DWORD used, next, produced = 0, pos, total = 0;
            WORD r = ipSetInputFormat(h, &fmt) == IP_DONE ? 0 : IP_FATAL_ERROR;
            if (r == 0) r = ipConvert(h, (DWORD)in.size(), in.data(), &used, &next, (DWORD)out.size(), out.data(),
                                      &produced, &pos);
            total = produced;
            if (r == 0) r = ipConvert(h, 0, nullptr, &used, &next, (DWORD)out.size() - total, out.data() + total,
                                      &produced, &pos);
            total += produced;
            ipDestroy(h);
            if (r != IP_DONE || total != in.size()) return;
            // RGB to YCbCr and back: within the dead zone's reach of the input (a chroma step of 4
            // moves a component by up to 7 levels, the rounding of the two steps by 2 more).
            for (size_t k = 0; k < in.size(); k++)
              if (std::abs(out[k] - in[k]) > 9) return;
            nGood++;
          });
        for (auto& th : threads) th.join();
        std::exit(nGood == nThreads ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
