// Channel coefficient curves from the profile's offsets, gains and gammas.
#include <gtest/gtest.h>

#include <cmath>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "CCoefficientNodes.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

// Points the node at the source, pulls it in bands of the given height and returns the output as
// 16-bit words.
std::vector<uint16_t> Through(CTransformNode& node, MemorySource& source, int32_t bandLines) {
  node.SetSource(&source);
  return ToWords(Pull(node, bandLines));
}

// Pixels whose three samples are equal to v, one per entry of values.
std::vector<uint16_t> Grays(const std::vector<uint16_t>& values) {
  std::vector<uint16_t> w;
  for (uint16_t v : values) w.insert(w.end(), {v, v, v});
  return w;
}

}  // namespace

TEST(ChannelCoeffs, NeutralGammasAndOffsetsBypassWhateverTheGain) {
  AttributeBus bus;
  BusOwner engine(&bus);
  // Set before the node is built, and read back in 16.16, hence the 1e-4 tolerance.
  engine.Real(DV_ATTR_COEFF_GAIN_R, 1.2);
  CChannelCoeffsNode node(&bus);
  EXPECT_NEAR(node.gain[0], 1.2, 1e-4);
  auto rgb = Ramp(9, 4);
  MemorySource source(&bus, Format(9, 9, 4), Words(rgb));
  // A gain alone leaves the data unchanged because the gammas and offsets are neutral.
  EXPECT_EQ(Through(node, source, 3), rgb);
  EXPECT_TRUE(node.Bypassed());
}

TEST(ChannelCoeffs, RedOffsetTenCutsTheDarkEndOfRedOnly) {
  AttributeBus bus;
  BusOwner engine(&bus);
  CChannelCoeffsNode node(&bus);
  // Set after the node is built, so the node must pick it up from the notification. An offset of
  // 10 is 2570 on the 16-bit scale. That level and anything below it maps to 0, 2571 maps to
  // round(65535 / 62965) = 1, and 65535 stays at 65535.
  engine.Real(DV_ATTR_COEFF_OFFSET_R, 10);
  const std::vector<uint16_t> levels = {0, 2570, 2571, 30000, 65535};
  // One node is reused for every band height, each time with a fresh source.
  for (int32_t bandLines : kBands) {
    MemorySource source(&bus, Format(9, 5, 1), Words(Grays(levels)));
    auto out = Through(node, source, bandLines);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[6], 1);
    EXPECT_EQ(out[9], static_cast<uint16_t>(std::lround((30000.0 - 2570) * 65535 / (65535 - 2570))));
    EXPECT_EQ(out[12], 65535);
    EXPECT_EQ(out[10], 30000);  // green untouched
  }
}

TEST(ChannelCoeffs, GrayDataUsesOnlyTheGrayCoefficients) {
  AttributeBus bus;
  BusOwner engine(&bus);
  engine.Real(DV_ATTR_COEFF_GAMMA_R, 2.0);  // makes the node active
  // Gray samples are halved: 40000 gives 20000, and 65535 gives 32767.5, which rounds to 32768.
  engine.Real(DV_ATTR_GRAY_GAIN, 0.5);
  CChannelCoeffsNode node(&bus);
  MemorySource source(&bus, Format(19, 3, 1), Words({0, 40000, 65535}));
  EXPECT_EQ(Through(node, source, 1), (std::vector<uint16_t>{0, 20000, 32768}));
}

TEST(ChannelCoeffs, SameValueAgainDoesNotDirtyButNegativeNodeRebuildsEveryTime) {
  AttributeBus bus;
  BusOwner engine(&bus);
  engine.Real(DV_ATTR_COEFF_GAMMA_G, 1.5);
  engine.Real(DV_ATTR_SLIDE_GAMMA_G, 1.5);
  engine.Real(DV_ATTR_NEG_GAMMA_G, 1.5);
  CChannelCoeffsNode reflective(&bus);
  CSlideCoeffsNode slide(&bus);
  CNegCoeffsNode negative(&bus);
  MemorySource source(&bus, Format(9, 1, 1), Words({1, 2, 3}));
  // A pull through each node builds its curves and clears its dirty flag; the same one-pixel
  // source is pulled by all three.
  for (CTransformNode* n : std::initializer_list<CTransformNode*>{&reflective, &slide, &negative}) Through(*n, source, 1);
  EXPECT_FALSE(reflective.Dirty());
  EXPECT_FALSE(slide.Dirty());
  EXPECT_FALSE(negative.Dirty());
  // The same values are sent again. The reflective and slide nodes ignore an unchanged value,
  // while the negative node is marked dirty anyway.
  engine.Real(DV_ATTR_COEFF_GAMMA_G, 1.5);
  engine.Real(DV_ATTR_SLIDE_GAMMA_G, 1.5);
  engine.Real(DV_ATTR_NEG_GAMMA_G, 1.5);
  EXPECT_FALSE(reflective.Dirty());
  EXPECT_FALSE(slide.Dirty());
  EXPECT_TRUE(negative.Dirty());
}

// Gray data (code 19) comes out unchanged from both nodes, even though the slide node reports
// itself inactive and the negative node active.
TEST(FilmCoeffs, GrayBandsPassTheSlideAndNegativeNodes) {
  AttributeBus bus;
  BusOwner engine(&bus);
  engine.Real(DV_ATTR_SLIDE_GAMMA_R, 2);
  engine.Real(DV_ATTR_NEG_GAMMA_R, 2);
  std::vector<uint16_t> gray = {0, 100, 30000, 65535};
  CSlideCoeffsNode slide(&bus);
  MemorySource a(&bus, Format(19, 4, 1), Words(gray));
  EXPECT_EQ(Through(slide, a, 1), gray);
  EXPECT_FALSE(slide.Active());
  CNegCoeffsNode negative(&bus);
  MemorySource b(&bus, Format(19, 4, 1), Words(gray));
  EXPECT_EQ(Through(negative, b, 1), gray);
  EXPECT_TRUE(negative.Active());
}

TEST(FilmCoeffs, NegativeGainComesBeforeTheGammaSoTheTopHalfIsFlat) {
  AttributeBus bus;
  BusOwner engine(&bus);
  for (int32_t id : {DV_ATTR_NEG_GAIN_R, DV_ATTR_NEG_GAIN_G, DV_ATTR_NEG_GAIN_B}) engine.Real(id, 2);
  for (int32_t id : {DV_ATTR_NEG_GAMMA_R, DV_ATTR_NEG_GAMMA_G, DV_ATTR_NEG_GAMMA_B}) engine.Real(id, 2);
  CNegCoeffsNode node(&bus);
  MemorySource source(&bus, Format(9, 4, 1), Words(Grays({16384, 32768, 40000, 65535})));
  auto out = Through(node, source, 3);
  // The gain is applied first: 16384 becomes 32768, half of full scale, and the gamma of 2 then
  // gives 65535 * sqrt(0.5), about 46341. Every input of 32768 or more saturates at 65535.
  EXPECT_NEAR(out[0], 65535 * std::sqrt(0.5), 2);
  EXPECT_EQ(out[3], 65535);
  EXPECT_EQ(out[6], 65535);
  EXPECT_EQ(out[9], 65535);
}

// Offsets from the profile are held to the sample range: a negative film offset no longer turns
// into a black point near 65535 (which made the channel flat black), and a reflective offset above
// 127 no longer wraps to a negative black point.
TEST(FilmCoeffs, OffsetsOutsideTheRangeAreHeldToIt) {
  AttributeBus bus;
  BusOwner engine(&bus);
  // The negative offset is held at 0, so red passes unchanged. The green gamma is only there to
  // make the node active.
  engine.Real(DV_ATTR_NEG_OFFSET_R, -100);
  engine.Real(DV_ATTR_NEG_GAMMA_G, 1.2);
  CNegCoeffsNode negative(&bus);
  MemorySource a(&bus, Format(9, 2, 1), Words(Grays({1000, 50000})));
  auto neg = Through(negative, a, 1);
  EXPECT_EQ(neg[0], 1000);
  EXPECT_EQ(neg[3], 50000);

  engine.Real(DV_ATTR_COEFF_OFFSET_B, 200);  // 51400 on the 16-bit scale
  CChannelCoeffsNode reflective(&bus);
  MemorySource b(&bus, Format(9, 3, 1), Words(Grays({51400, 60000, 65535})));
  auto refl = Through(reflective, b, 1);
  // The black point is held at 51400, so that level goes to 0 while 65535 stays at full scale.
  EXPECT_EQ(refl[2], 0);
  EXPECT_GT(refl[5], 30000);
  EXPECT_EQ(refl[8], 65535);
}

TEST(FilmCoeffs, GammasAtOrBelowOneHundredthAreTakenAsOne) {
  AttributeBus bus;
  BusOwner engine(&bus);
  // Gammas of 0 and -1 are both at or below the limit, so red passes unchanged through all three
  // nodes.
  for (int32_t id : {DV_ATTR_NEG_GAMMA_R, DV_ATTR_SLIDE_GAMMA_R}) engine.Real(id, 0);
  engine.Real(DV_ATTR_COEFF_GAMMA_R, -1);
  engine.Real(DV_ATTR_COEFF_OFFSET_G, 1);  // keeps the reflective node active
  auto rgb = Grays({0, 1234, 40000, 65535});
  CNegCoeffsNode negative(&bus);
  CSlideCoeffsNode slide(&bus);
  CChannelCoeffsNode reflective(&bus);
  for (CTransformNode* n : std::initializer_list<CTransformNode*>{&negative, &slide, &reflective}) {
    MemorySource source(&bus, Format(9, 4, 1), Words(rgb));
    auto out = Through(*n, source, 40);
    // Only red is checked, so i steps over whole pixels.
    for (size_t i = 0; i < out.size(); i += 3) EXPECT_EQ(out[i], rgb[i]) << i;
  }
}
