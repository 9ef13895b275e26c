// Density tables, negative film, density balance and the sample lists.
#include <gtest/gtest.h>

#include <cmath>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "CFilmNodes.h"
#include "CSampleList.h"
#include "PixelTestSupport.h"
#include "SpfRecords.h"

using namespace pixeltest;

TEST(DensityTables, ValuesAndLifetime) {
  {
    CDensityTables tables;
    ASSERT_TRUE(tables.Build());
    // ToDensity is -log10(v / 65535), capped at 4 and scaled so that 4 becomes 65535. 6553 is
    // about 0.1, density 1, which gives 16384. Zero, one and negative inputs give the cap.
    EXPECT_EQ(tables.ToDensity(0), 65535);
    EXPECT_EQ(tables.ToDensity(1), 65535);
    EXPECT_EQ(tables.ToDensity(65535), 0);
    EXPECT_EQ(tables.ToDensity(6553), 16384);
    EXPECT_EQ(tables.ToDensity(-5), 65535);
    EXPECT_EQ(tables.FromDensity(0), 65535);
    // FromDensity(65535) is 65535 * 10^-4, about 6.55, giving 6; densities above the range give
    // the same result.
    EXPECT_EQ(tables.FromDensity(65535), 6);
    EXPECT_EQ(tables.FromDensity(16384), 6553);
    EXPECT_EQ(tables.FromDensity(70000), 6);
    for (int i : {2, 100, 30000, 65534})
      EXPECT_EQ(tables.ToDensity(i), static_cast<uint16_t>(std::min(-std::log10(i / 65535.0), 4.0) * 65535 / 4)) << i;
  }
  // Once the last user is gone the shared tables are released, and building again restores the
  // same values.
  EXPECT_EQ(CDensityTables::Users(), 0);
  EXPECT_FALSE(CDensityTables::Built());
  CDensityTables again;
  ASSERT_TRUE(again.Build());
  EXPECT_EQ(again.FromDensity(16384), 6553);
}

TEST(NegativeFilm, NeutralPixelsComeBackAsTheirTransmittanceAndGrayPasses) {
  AttributeBus bus;
  BusOwner engine(&bus);
  SpfNegMatrix6x3 neg{};
  // Coefficients of 0.1 * (i % 5), so the rows are not uniform.
  for (int i = 0; i < 18; ++i) neg.s[i] = 0.1 * (i % 5);
  SpfMatrix3x3 post{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  engine.Record(DV_ATTR_FILM_PROFILE, &neg);
  engine.Record(DV_ATTR_FILM_MATRIX, &post);
  CNegativeFilmNode node(&bus);
  CDensityTables tables;
  ASSERT_TRUE(tables.Build());
  for (int32_t bandLines : kBands) {
    MemorySource source(&bus, Format(9, 3, 1), Words({6553, 6553, 6553, 65535, 65535, 65535, 1000, 1000, 1000}));
    node.SetSource(&source);
    auto out = ToWords(Pull(node, bandLines));
    // A neutral pixel comes back as the round trip through density, not as the exact input.
    EXPECT_EQ(out[0], tables.FromDensity(tables.ToDensity(6553)));
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[3], 65535);
    EXPECT_EQ(out[6], tables.FromDensity(tables.ToDensity(1000)));
  }
  ASSERT_NE(node.Profile(), nullptr);
  // Coefficients are held in fixed point with 1024 for one, rounded by adding a half: 0.1 * 1024 +
  // 0.5 = 102.9, giving 102.
  EXPECT_EQ(node.Profile()->k[1], static_cast<int32_t>(0.1 * 1024 + 0.5));

  // Coefficients from outside: not a number reads as 0, values beyond 32 bits are held at its ends.
  SpfNegMatrix6x3 wild{};
  wild.s[0] = std::nan("");
  wild.s[1] = 1e30;
  wild.s[2] = -1e30;
  wild.s[3] = -2.5;
  SpfMatrix3x3 wildPost{{std::nan(""), 1e300, -1e300, 0, 1, 0, 0, 0, 1}};
  engine.Record(DV_ATTR_FILM_PROFILE, &wild);
  engine.Record(DV_ATTR_FILM_MATRIX, &wildPost);
  CNegativeFilmNode wildNode(&bus);
  MemorySource wildSource(&bus, Format(9, 1, 1), Words({6553, 30000, 65535}));
  wildNode.SetSource(&wildSource);
  Pull(wildNode, 1);
  ASSERT_NE(wildNode.Profile(), nullptr);
  const int32_t* k = wildNode.Profile()->k;
  const int32_t* p = wildNode.Profile()->p;
  EXPECT_EQ(k[0], 0);
  EXPECT_EQ(k[1], INT32_MAX);
  EXPECT_EQ(k[2], -INT32_MAX);
  // -2.5 * 1024 + 0.5 = -2559.5, which is truncated to -2559.
  EXPECT_EQ(k[3], -2559);  // truncated toward zero after the half is added
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], INT32_MAX);
  EXPECT_EQ(p[2], -INT32_MAX);
  // The bus points at the first records again, so the later gray pass uses the same profile as the
  // first node.
  engine.Record(DV_ATTR_FILM_PROFILE, &neg);
  engine.Record(DV_ATTR_FILM_MATRIX, &post);

  // Cross terms act on coloured pixels: with only c0 of red set, red moves when it is denser than green.
  SpfNegMatrix6x3 one{};
  one.s[0] = 1.0;
  engine.Record(DV_ATTR_FILM_PROFILE, &one);
  CNegativeFilmNode crossed(&bus);
  MemorySource colour(&bus, Format(9, 1, 1), Words({6553, 65535, 65535}));
  crossed.SetSource(&colour);
  auto out = ToWords(Pull(crossed, 1));
  // Red has density 16384 and green 0, so red's density doubles to 32768.
  EXPECT_EQ(out[0], tables.FromDensity(2 * 16384));
  EXPECT_EQ(out[1], 65535);

  std::vector<uint16_t> gray = {0, 1000, 65535};
  MemorySource graySource(&bus, Format(19, 3, 1), Words(gray));
  node.SetSource(&graySource);
  // Gray data passes the negative film node unchanged.
  EXPECT_EQ(ToWords(Pull(node, 3)), gray);
}

TEST(DensityBalance, ReferenceEqualToThePixelGivesWhite) {
  CDensityBalance balance;
  ASSERT_TRUE(balance.Prepare());
  CToneMap identity(65536, 1);
  balance.SetReference(20000, 30000, 40000);
  uint16_t r = 20000, g = 30000, b = 40000;
  balance.Apply(identity, r, g, b);
  // The table density of a value can differ from the directly computed reference by one step.
  EXPECT_GE(r, 65500);
  EXPECT_GE(g, 65500);
  EXPECT_GE(b, 65500);
}

TEST(SampleLists, KeepTheDarkestAndBrightestAndReportEmptyLists) {
  // The dark list keeps up to 10 samples; the bright list takes 10 as well.
  CDarkSampleList dark(10, 65535);
  CBrightSampleList bright(10);
  double r = -1, g = -1, b = -1;
  // On an empty list the averages are reset to 0 and none of them is NaN.
  EXPECT_FALSE(dark.GetAverages(r, g, b));
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(std::isnan(g));
  for (int i = 0; i < 25; ++i) {
    // 7919 shares no factor with 25, so (i * 7919) % 25 visits 0..24 once each. v takes every
    // value 1, 101, …, 2401 once, in shuffled order.
    const uint16_t v = static_cast<uint16_t>((i * 7919) % 25 * 100 + 1);
    dark.Offer(v, v, v);
    // The bright list is only offered samples whose sum beats its current threshold.
    if (3 * v > bright.Threshold()) bright.Insert(v, v, v);
  }
  ASSERT_EQ(dark.GetCount(), 10);
  ASSERT_EQ(bright.GetCount(), 10);
  for (int i = 0; i < 10; ++i) {
    // The dark list holds the ten smallest in ascending order (1 to 901); the bright list holds
    // the ten largest in descending order (2401 down to 1501).
    EXPECT_EQ(dark.At(i).red, i * 100 + 1);
    EXPECT_EQ(bright.At(i).red, (24 - i) * 100 + 1);
  }
  // A full dark list's threshold is the sum of its last entry, 3 * 901.
  EXPECT_EQ(dark.Threshold(), 3 * 901);
  dark.Offer(901, 900, 902);  // sum equal to the threshold: not taken
  EXPECT_EQ(dark.At(9).green, 901);
  ASSERT_TRUE(dark.GetAverages(r, g, b));
  // The average of 1, 101, …, 901 is 451.
  EXPECT_DOUBLE_EQ(r, 451);

  CDarkSampleList empty(0, 65535);
  // A list with room for no samples keeps nothing and reports itself empty.
  empty.Offer(1, 1, 1);
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_FALSE(empty.GetAverages(r, g, b));
}
