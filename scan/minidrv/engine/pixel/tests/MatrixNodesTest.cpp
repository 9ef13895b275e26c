// Colour matrices: saturation rules, modes, the limited product and the fixed-point band work.
#include <gtest/gtest.h>

#include <cmath>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "CMatrixNodes.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

// At saturation 0 every element is a third, so each output channel is the plain mean of red, green
// and blue; the diagonal is written as 1 - 2/3 to show that.
TEST(Matrix3, SaturationLimitedProductAndIdentityTest) {
  Matrix3 m;
  m.SetSaturation(0);
  EXPECT_NEAR(m.Get(0, 0), 1 - 2.0 / 3, 1e-9);
  EXPECT_NEAR(m.Get(0, 1), 0.3333333, 1e-9);
  m.SetSaturation(3);  // clamped to 2
  // Each row still sums to 1 (1.5 - 0.25 - 0.25), so a neutral gray keeps its value at any
  // saturation.
  EXPECT_DOUBLE_EQ(m.Get(1, 1), 1.5);
  EXPECT_DOUBLE_EQ(m.Get(1, 2), -0.25);

  Matrix3 c;
  c.Set(0, 0, 2.5);
  Matrix3 identity;
  // The product's largest element, 2.5, is held at 1.98, and the test expects the diagonal 1 to be
  // scaled by the same factor, 1.98 / 2.5 = 0.792.
  c.LimitedProduct(identity);
  EXPECT_DOUBLE_EQ(c.Get(0, 0), 1.98);
  EXPECT_NEAR(c.Get(1, 1), 1.98 / 2.5, 1e-12);

  Matrix3 near;
  near.Set(0, 0, 1.009);
  near.Set(2, 1, -0.009);
  // A deviation of 0.009 still counts as identity, while 0.01 does not, so the tolerance lies
  // between these two values.
  EXPECT_TRUE(near.IsIdentity());
  near.Set(2, 1, -0.01);
  EXPECT_FALSE(near.IsIdentity());
}

// Only the colour node snaps a value close to 1 onto 1 and caps the value at 1.5; the slide and
// plain nodes keep 1.008. The attribute round trip goes through the bus, so it is checked only to
// 1e-4.
TEST(MatrixNodes, SaturationSnapsAndClampsByClass) {
  AttributeBus bus;
  CColorMatrixNode colour(&bus);
  EXPECT_DOUBLE_EQ(colour.SetSaturation(1.008), 1.0);
  EXPECT_DOUBLE_EQ(colour.SetSaturation(2.0), 1.5);
  AttributeBus bus2;
  CSlideMatrixNode slide(&bus2);
  EXPECT_DOUBLE_EQ(slide.SetSaturation(1.008), 1.008);
  AttributeBus bus3;
  CSaturationMatrixNode plain(&bus3);
  EXPECT_DOUBLE_EQ(plain.SetSaturation(1.008), 1.008);
  SetAttributeReal(&plain, DV_ATTR_SATURATION, 0.5);
  EXPECT_NEAR(GetAttributeReal(&plain, DV_ATTR_SATURATION), 0.5, 1e-4);
}

TEST(MatrixNodes, BoostAddsToTheSaturationUpToOnePointFive) {
  AttributeBus bus;
  BusOwner engine(&bus);
  // The boost is on the bus before the node exists, so the node picks it up when it is built.
  engine.Long(DV_ATTR_SATURATION_BOOST, 1);
  CColorMatrixNode node(&bus);
  node.SetSaturation(1.4);
  Matrix3 expected;
  expected.SetSaturation(1.5);
  EXPECT_DOUBLE_EQ(node.matrix.Get(0, 0), expected.Get(0, 0));
  // Clearing the boost rebuilds the matrix at the stored 1.4 without a new SetSaturation call.
  engine.Long(DV_ATTR_SATURATION_BOOST, 0);
  expected.SetSaturation(1.4);
  EXPECT_DOUBLE_EQ(node.matrix.Get(0, 1), expected.Get(0, 1));
}

TEST(MatrixNodes, SaturationZeroAveragesAndGrayWeightsFillEveryChannel) {
  for (int32_t bandLines : kBands) {
    AttributeBus bus;
    BusOwner engine(&bus);
    const double weights[3] = {0.2, 0.7, 0.1};
    engine.Record(DV_ATTR_GRAY_WEIGHTS, weights);
    CColorMatrixNode node(&bus);
    MemorySource source(&bus, Format(9, 2, 1), Words({30000, 60000, 0, 1000, 2000, 3000}));
    node.SetSource(&source);
    node.SetSaturation(0);
    auto avg = ToWords(Pull(node, bandLines));
    // Each coefficient is rounded to 1/1024: 0.3333333 * 1024 + 0.5 gives 341. For the first
    // pixel, 341 * (30000 + 60000) = 30690000, shifted right by 10 gives 29970, and this value
    // fills all three channels.
    const int32_t third = static_cast<int32_t>(0.3333333 * 1024 + 0.5);
    EXPECT_EQ(avg[0], (third * 90000) >> 10);
    EXPECT_EQ(avg[0], avg[1]);
    EXPECT_EQ(avg[1], avg[2]);

    SetAttributeLong(&node, DV_ATTR_MATRIX_MODE, 1);
    auto gray = ToWords(Pull(node, bandLines));
    // The weights round to 205, 717 and 102. The first pixel's blue sample is 0, so (205 * 30000 +
    // 717 * 60000) >> 10 = 48017.
    const int32_t k0 = static_cast<int32_t>(0.2 * 1024 + 0.5), k1 = static_cast<int32_t>(0.7 * 1024 + 0.5),
                  k2 = static_cast<int32_t>(0.1 * 1024 + 0.5);
    EXPECT_EQ(gray[0], (k0 * 30000 + k1 * 60000) >> 10);
    EXPECT_EQ(gray[2], gray[0]);
    EXPECT_EQ(gray[3], (k0 * 1000 + k1 * 2000 + k2 * 3000) >> 10);
  }
}

TEST(MatrixNodes, ChannelModesAndClampingInTheBand) {
  AttributeBus bus;
  CSaturationMatrixNode node(&bus);
  const std::vector<uint16_t> in = {100, 200, 300};
  // Mode 2 copies red, mode 3 green and mode 4 blue into every channel; the index in[mode - 2]
  // picks the expected source sample.
  for (int32_t mode : {2, 3, 4}) {
    MemorySource source(&bus, Format(9, 1, 1), Words(in));
    node.SetSource(&source);
    SetAttributeLong(&node, DV_ATTR_MATRIX_MODE, mode);
    auto out = ToWords(Pull(node, 1));
    EXPECT_EQ(out, std::vector<uint16_t>(3, in[mode - 2])) << mode;
  }
  // A colour matrix that drives a channel above full scale or below 0 is clamped.
  AttributeBus bus2;
  // With the first pixel, red is 1.9 * 60000 = 114000, which is held at 65535. Green is -60000 +
  // 100, which is held at 0. Blue is 1 * 5, which stays 5.
  BusOwner engine(&bus2);
  const double strong[9] = {1.9, 0, 0, -1, 1, 0, 0, 0, 1};
  engine.Record(DV_ATTR_COLOR_MATRIX, strong);
  CColorMatrixNode colour(&bus2);
  MemorySource source(&bus2, Format(9, 1, 1), Words({60000, 100, 5}));
  colour.SetSource(&source);
  EXPECT_EQ(ToWords(Pull(colour, 1)), (std::vector<uint16_t>{65535, 0, 5}));
  // Elements from outside that are not a number count as 0; huge ones are held where the sums
  // of full-scale samples still fit, so the channel is clamped, not wrapped.
  Matrix3 wild;
  const double elements[9] = {std::nan(""), 0, 0, 0, 1e30, 0, 0, 0, -1e30};
  // The elements are written straight into m, so nothing guards them on the way in.
  for (int i = 0; i < 9; ++i) wild.m[i / 3][i % 3] = elements[i];
  std::vector<uint16_t> pixels = {7000, 7000, 7000, 65535, 65535, 65535};
  ApplyMatrix(wild, pixels.data(), 2);
  EXPECT_EQ(pixels, (std::vector<uint16_t>{0, 65535, 0, 0, 65535, 0}));
}

// Every element of the small matrix is within 0.005 of identity, so the node sets skip and returns
// the ramp byte for byte.
TEST(MatrixNodes, NearIdentityAndUnsuitableFormatsPassUnchanged) {
  AttributeBus bus;
  BusOwner engine(&bus);
  const double small[9] = {1.005, 0.005, 0, 0, 1, 0, 0, 0, 0.995};
  engine.Record(DV_ATTR_COLOR_MATRIX, small);
  CColorMatrixNode node(&bus);
  auto rgb = Ramp(4, 2);
  MemorySource source(&bus, Format(9, 4, 2), Words(rgb));
  node.SetSource(&source);
  EXPECT_EQ(ToWords(Pull(node, 3)), rgb);
  EXPECT_TRUE(node.skip);

  node.SetSaturation(0);
  for (uint32_t code : {0u, 19u, 12u}) {
    ImageFormat f = Format(code, 4, 2);
    std::vector<uint8_t> bytes(static_cast<size_t>(f.bytesPerLine) * 2);
    // The bytes follow the pattern i * 37, so any change by the saturation-0 matrix would show;
    // formats 0, 19 and 12 still come back as they went in.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37);
    MemorySource other(&bus, f, bytes);
    node.SetSource(&other);
    EXPECT_EQ(Pull(node, 1), bytes) << code;
  }
}
