// Parsed profile sections: every record's bytes for a complete fixture profile and for the built-in
// values, and the range and fall-back rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CScanAttrib.h"
#include "CTraceSettings.h"
#include "TraceTestSupport.h"
#include "platform/Base.h"
#include "platform/testing/TempMachine.h"

namespace {

// Little-endian record bytes written field by field at the offsets of the record layouts.
class Bytes {
 public:
  // The bytes start at zero, so every reserved byte a test leaves alone is expected to be zero.
  explicit Bytes(size_t size) : m_b(size, 0) {}
  Bytes& U8(size_t at, uint8_t v) {
    m_b[at] = v;
    return *this;
  }
  Bytes& I32(size_t at, int32_t v) {
    // Writes the lowest byte first: 1200 (0x4B0) becomes B0 04 00 00.
    for (int i = 0; i < 4; ++i) m_b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    return *this;
  }
  Bytes& F64(size_t at, double v) {
    uint64_t bits;
    // memcpy takes the bit pattern of the double without reading it through another type.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) m_b[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    return *this;
  }
  Bytes& F64s(size_t at, std::initializer_list<double> values) {
    // The comma operator writes one value and then moves at on by its 8 bytes.
    for (double v : values) F64(at, v), at += 8;
    return *this;
  }
  Bytes& I32s(size_t at, std::initializer_list<int32_t> values) {
    for (int32_t v : values) I32(at, v), at += 4;
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return m_b; }

 private:
  std::vector<uint8_t> m_b;
};

template <class Record>
std::vector<uint8_t> Of(const Record& r) {
  // Copies the record's raw bytes, reserved fields included, so a comparison covers the whole
  // layout.
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + sizeof r);
}

template <class Record>
std::vector<uint8_t> Get(CScanAttrib& attrib, void (CScanAttrib::*getter)(Record*)) {
  Record r;
  // Prefilling with 0xEE makes any byte the getter leaves unwritten differ from the expected
  // bytes, so each test proves the getter sets reserved bytes too.
  std::memset(&r, 0xEE, sizeof r);
  (attrib.*getter)(&r);
  return Of(r);
}

class ScanAttrib : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine;
};

TEST_F(ScanAttrib, CompleteFixtureProfileGivesEveryRecordItsBytes) {
  CScanAttrib a("testmodel", "", nullptr, 0);  // the module's resource "qxtestmodel"
  // Each matrix is compared as 72 raw bytes, so a swapped or misplaced double fails even when the
  // values are close.
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideMatrix), Bytes(72).F64s(0, {1.1, 0.1, -0.2, 0, 1, 0, 0, 0, 1}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetFBMatrix), Bytes(72).F64s(0, {1.2, 0, 0, 0, 1.3, 0, 0, 0, 1.4}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetADFMatrix), Bytes(72).F64s(0, {0.9, 0, 0, 0, 0.8, 0, 0, 0, 0.7}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetPostMatrix), Bytes(72).F64s(0, {1, 0.5, 0, 0, 1, 0, 0, 0, 1}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetNeg6x3), Bytes(144)
                                                 .F64s(0, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, -0.1, -0.2, -0.3,
                                                           -0.4, -0.5, -0.6, -0.7, -0.8, -0.9})
                                                 .Get());
  // Layout: present at 0, then ten doubles from offset 8.
  EXPECT_EQ(Get(a, &CScanAttrib::GetNegCoeffs),
            Bytes(88).U8(0, 1).F64s(8, {1, 2, 3, 1.1, 1.2, 1.3, 2.1, 2.2, 2.3, 0.07}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideCoeffs), Bytes(88).U8(0, 1).F64s(8, {0.5, 0.6, 0.7, 1, 1, 1, 1.8, 1.8, 1.8, 0}).Get());
  // The second slide getter hands out the same bytes as the first.
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideCoeffs2), Get(a, &CScanAttrib::GetSlideCoeffs));
  EXPECT_EQ(Get(a, &CScanAttrib::GetFBCoeffs),
            Bytes(88).U8(0, 1).F64s(8, {4, 5, 6, 1.01, 1.02, 1.03, 2.2, 2.2, 2.2, 0}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetADFCoeffs),
            Bytes(88).U8(0, 1).F64s(8, {7, 8, 9, 0.99, 0.98, 0.97, 1.9, 1.9, 1.9, 0}).Get());
  // s7 is the byte at offset 32; s6 (70) comes before s5 (60) in memory.
  EXPECT_EQ(Get(a, &CScanAttrib::GetSharpSmooth), Bytes(36).U8(0, 1).I32s(4, {10, 20, 30, 40, 50, 70, 60}).U8(32, 1).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSharpSmooth2),
            Bytes(128)
                .U8(0, 1).U8(1, 1).U8(2, 2)
                .F64s(8, {0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, 300.5})
                .U8(120, 7)
                .Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideSharpSmooth), Bytes(36).U8(0, 1).I32s(4, {11, 21, 31, 41, 51, 71, 61}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideSharpSmooth2),
            Bytes(128).U8(0, 1).U8(1, 3).U8(2, 4).F64s(8, {1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75, 4, 4.25, 400}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetNegSharpSmooth), Bytes(36).U8(0, 1).I32s(4, {12, 22, 32, 42, 52, 72, 62}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetNegSharpSmooth2),
            Bytes(128).U8(0, 1).U8(1, 5).U8(2, 6).F64s(8, {2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75, 4, 4.25, 4.5, 4.75, 5, 5.25, 500}).Get());
  Bytes dark2(64);
  // d fills offsets 4 to 35, reserved2 covers 36 to 39, level is at 40 and e at 48.
  dark2.U8(0, 1).I32s(4, {1, 2, 3, 4, 5, 6, 7, 8}).F64(40, 57).I32s(48, {9, 10, 11, 12});
  EXPECT_EQ(Get(a, &CScanAttrib::GetDarkValues2), dark2.Get());
  // The shorter record must equal the first 48 bytes of the longer one, the prefix the two layouts
  // share.
  EXPECT_EQ(Get(a, &CScanAttrib::GetDarkValues), std::vector<uint8_t>(dark2.Get().begin(), dark2.Get().begin() + 48));
  // 44 at offset 12 is what a byte field keeps of 300, as the traced case at the end shows.
  EXPECT_EQ(Get(a, &CScanAttrib::GetDefaults), Bytes(40)
                                                   .U8(0, 1).I32(4, 300).I32(8, 600).U8(12, 44).U8(13, 1).I32(16, 2)
                                                   .I32(20, 1100).I32(24, 900).U8(28, 1).U8(29, 1).I32(32, 240).I32(36, 230)
                                                   .Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetGray), Bytes(56).U8(0, 1).F64s(8, {0.25, 0.5, 0.25, 2, 1.1, 1.2}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideDefaultSelection), Bytes(16).I32s(0, {1, 2, 3, 4}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetNegDefaultSelection), Bytes(16).I32s(0, {5, 6, 7, 4999}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetFBMaxPix), Bytes(72).F64s(0, {1, 0, 0, 0, 1, 0, 0, 0, 2}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetADFMaxPix), Bytes(72).F64s(0, {2, 0, 0, 0, 1, 0, 0, 0, 1}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetFBCoeffsMaxPix), Bytes(88).U8(0, 1).F64s(8, {1, 2, 3, 1, 1, 1, 4, 5, 6, 0}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSharpSmoothMaxPix), Bytes(36).U8(0, 1).I32s(4, {1, 2, 3, 4, 5, 7, 6}).U8(32, 8).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSoftenCenter), Bytes(24).U8(0, 1).I32s(4, {-100, 0, 100, 2000, 3000}).Get());
  // The fixture holds max-pixel sections, so the flag reads 1.
  uint8_t maxPix = 0;
  a.hasMaxPixSections(&maxPix);
  EXPECT_EQ(maxPix, 1);

  uint32_t count = 0;
  SpfExclusionArea* areas = nullptr;
  a.GetExclusionAreas(&count, &areas);
  ASSERT_EQ(count, 2u);
  // Two areas of 20 bytes each give the 40 bytes compared.
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(areas), reinterpret_cast<uint8_t*>(areas) + 40),
            Bytes(40).I32s(0, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}).Get());
  SpfExclusionArea* second = nullptr;
  a.GetExclusionAreas(&count, &second);
  EXPECT_NE(second, areas);  // each call hands out its own copy
  // Each list is freed with CoTaskMemFree, so the caller owns every copy it gets.
  CoTaskMemFree(areas);
  CoTaskMemFree(second);
  SpfJpegQFactorEntry* q = nullptr;
  a.GetJpegQFactor24(&count, &q);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(q), reinterpret_cast<uint8_t*>(q) + 24),
            Bytes(24).I32s(0, {300, 1, 80, 600, 0, 90}).Get());
  CoTaskMemFree(q);
  // q can be reused after the free because the getter overwrites the pointer.
  a.GetJpegQFactor1(&count, &q);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(q[0].resolutionLimit, 9999);
  CoTaskMemFree(q);
  SpfDestreakEntry* d = nullptr;
  a.GetFBDestreak(&count, &d);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(d[0].v[4], 50000);
  CoTaskMemFree(d);
  SpfDustScratchEntry* dust = nullptr;
  a.GetSlideDustNScratch(&count, &dust);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(dust[1].v[3], 12);
  CoTaskMemFree(dust);
  a.GetLargeFormatDustNScratch(&count, &dust);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(dust[0].v[0], 17);
  CoTaskMemFree(dust);
}

TEST_F(ScanAttrib, WithoutAnyProfileEveryRecordHasItsBuiltInBytes) {
  // "nomodel" is given no device text here, and every record must come out with its built-in
  // bytes.
  CScanAttrib a("nomodel", "", nullptr, 0);
  const std::vector<uint8_t> identity = Bytes(72).F64s(0, {1, 0, 0, 0, 1, 0, 0, 0, 1}).Get();
  EXPECT_EQ(Get(a, &CScanAttrib::GetFBMatrix), identity);
  EXPECT_EQ(Get(a, &CScanAttrib::GetADFMaxPix), identity);
  // The DEFAULTS record handed out without a profile, byte for byte.
  const std::vector<uint8_t> defaults = {1, 0, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                         0xB0, 4, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0, 235, 0, 0, 0, 235, 0, 0, 0};
  // Bytes 20 to 23 (B0 04) give highlight 1200, bytes 24 to 27 (E8 03) give shadow 1000, and both
  // lid colours are 235. The traced built-in case shows the same values.
  EXPECT_EQ(Get(a, &CScanAttrib::GetDefaults), defaults);
  EXPECT_EQ(Get(a, &CScanAttrib::GetNeg6x3), Bytes(144)
                                                 .F64s(0, {0.315, -0.1, 0.112, -0.086, 0, 0, -0.078, -0.289, -0.136,
                                                           -0.245, 0, 0, -0.066, -0.227, 0.043, 0.005, 0, 0})
                                                 .Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetNegCoeffs), Bytes(88).U8(0, 1).F64s(8, {0, 0, 0, 1, 1, 1, 1, 1, 1, 0.065}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetFBCoeffs), Bytes(88).U8(0, 1).F64s(8, {0, 0, 0, 1, 1, 1, 1, 1, 1, 0}).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetGray), Bytes(56).U8(0, 1).F64s(8, {0.3, 0.59, 0.11, 0, 1, 1}).Get());
  const std::vector<uint8_t> sharp = Bytes(36).U8(0, 1).I32s(4, {15, 25, 40, 45, 45, 8, 0}).U8(32, 1).Get();
  EXPECT_EQ(Get(a, &CScanAttrib::GetSharpSmooth), sharp);
  EXPECT_EQ(Get(a, &CScanAttrib::GetSharpSmoothMaxPix), sharp);
  std::vector<uint8_t> slideSharp = sharp;
  // Offset 32 is s7: the slide and negative copies carry 0 where the main record has 1.
  slideSharp[32] = 0;
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideSharpSmooth), slideSharp);
  EXPECT_EQ(Get(a, &CScanAttrib::GetNegSharpSmooth), slideSharp);
  const std::vector<uint8_t> sharp2 =
      Bytes(128).U8(0, 1).F64s(8, {0.5, 1, 1.5, 2, 2.5, 4, 4, 5, 5, 5, 5, 1, 0, 70}).U8(120, 1).Get();
  EXPECT_EQ(Get(a, &CScanAttrib::GetSharpSmooth2), sharp2);
  std::vector<uint8_t> slideSharp2 = sharp2;
  // Offset 120 is s16, which is 0 in the negative copy.
  slideSharp2[120] = 0;
  EXPECT_EQ(Get(a, &CScanAttrib::GetNegSharpSmooth2), slideSharp2);
  EXPECT_EQ(Get(a, &CScanAttrib::GetDarkValues2), Bytes(64).U8(0, 1).F64(40, 100).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSoftenCenter), Bytes(24).U8(0, 1).Get());
  EXPECT_EQ(Get(a, &CScanAttrib::GetSlideDefaultSelection), Bytes(16).Get());
  // The out values start non-zero so the test proves the getters reset them to 0 and null.
  uint8_t maxPix = 9;
  a.hasMaxPixSections(&maxPix);
  EXPECT_EQ(maxPix, 0);
  uint32_t count = 5;
  SpfExclusionArea* areas = reinterpret_cast<SpfExclusionArea*>(1);
  a.GetExclusionAreas(&count, &areas);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(areas, nullptr);
}

// Sections that are out of range, incomplete or chosen between two keywords.
struct SectionCase {
  // Used as the test name suffix.
  const char* name;
  // Given as device text, which replaces any resource or file text when present.
  const char* text;
  void (*check)(CScanAttrib&);
};
class Sections : public ScanAttrib, public ::testing::WithParamInterface<SectionCase> {};
TEST_P(Sections, FollowTheRules) {
  std::string text = GetParam().text;
  // The size excludes the NUL because c_str() supplies it.
  CScanAttrib a("nomodel", "", text.c_str(), static_cast<uint32_t>(text.size()));
  GetParam().check(a);
}
INSTANTIATE_TEST_SUITE_P(
    Rules, Sections,
    ::testing::Values(
        SectionCase{"value_out_of_range_gives_identity", "FB\n1.2 0 0 0 1 0 0 0 5.01\n",
                    [](CScanAttrib& a) {
                      SpfMatrix3x3 m;
                      a.GetFBMatrix(&m);
                      // 5.01 falls outside the accepted range, so the whole matrix falls back to
                      // the identity instead of keeping 1.2.
                      EXPECT_EQ(m.s[0], 1.0);
                    }},
        SectionCase{"incomplete_section_gives_built_in", "NEGCOEFFS\n1 2 3 4 5 6 7 8 9\n",
                    [](CScanAttrib& a) {
                      SpfCoefficients c;
                      a.GetNegCoeffs(&c);
                      // Nine values where ten are needed, so the record keeps its built-in values:
                      // 0 first and 0.065 last.
                      EXPECT_EQ(c.c[0], 0.0);
                      EXPECT_EQ(c.c[9], 0.065);
                    }},
        SectionCase{"six_fbcoeffs_fill_gains_with_one", "FBCOEFFS\n0.1 0.2 0.3 0.4 0.5 0.6\n",
                    [](CScanAttrib& a) {
                      SpfCoefficients c;
                      a.GetFBCoeffs(&c);
                      // Six values fill c[0..2] and c[6..8], the gains c[3..5] become 1, and c[9]
                      // is 0.
                      const double expected[10] = {0.1, 0.2, 0.3, 1, 1, 1, 0.4, 0.5, 0.6, 0};
                      for (int i = 0; i < 10; ++i) EXPECT_EQ(c.c[i], expected[i]) << i;
                    }},
        SectionCase{"invalid_fbcoeffs_2_falls_back_to_fbcoeffs",
                    "FBCOEFFS_2\n150 1 1 1 1 1 1 1 1\nFBCOEFFS\n0.1 0.2 0.3 0.4 0.5 0.6\n",
                    [](CScanAttrib& a) {
                      SpfCoefficients c;
                      a.GetFBCoeffs(&c);
                      // 150 makes FBCOEFFS_2 invalid, so FBCOEFFS is used, with c[3] filled by 1
                      // as in the six-value case.
                      EXPECT_EQ(c.c[0], 0.1);
                      EXPECT_EQ(c.c[3], 1.0);
                    }},
        SectionCase{"dark_level_truncates", "DARK_VALUES\n1 2 3 4 5 6 7 8 57.9\n",
                    [](CScanAttrib& a) {
                      SpfDarkValues2 d;
                      a.GetDarkValues2(&d);
                      // 57.9 becomes 57. DARK_VALUES gives no e values, so e stays 0.
                      EXPECT_EQ(d.level, 57.0);
                      EXPECT_EQ(d.e[0], 0);
                    }},
        SectionCase{"sharp_smooth_copies_into_slide_and_negative", "SHARP_SMOOTH\n1 2 3 4 5 6 7 9\n",
                    [](CScanAttrib& a) {
                      SpfSharpSmooth s, m;
                      a.GetNegSharpSmooth(&s);
                      a.GetSharpSmoothMaxPix(&m);
                      EXPECT_EQ(s.s0to4[0], 1);
                      // The seventh profile value 7 lands in s6, and the negative copy's s7 is 0
                      // even though the profile's eighth value is 9.
                      EXPECT_EQ(s.s6, 7);
                      EXPECT_EQ(s.s7, 0);
                      EXPECT_EQ(m.s0to4[0], 15);  // the max-pixel record keeps its own built-in values
                    }},
        SectionCase{"sharp_smooth_2_byte_keeps_low_bits", "SHARP_SMOOTH_2\n300 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
                    [](CScanAttrib& a) {
                      SpfSharpSmooth2 s;
                      a.GetSharpSmooth2(&s);
                      // 300 does not fit a byte, so s0 keeps 300 - 256 = 44.
                      EXPECT_EQ(s.s0, 44);
                    }},
        SectionCase{"list_with_missing_values_holds_none", "EXCLUSION_AREAS\n2\n1 2 3 4 5 6 7 8 9\n",
                    [](CScanAttrib& a) {
                      uint32_t count = 7;
                      SpfExclusionArea* e = nullptr;
                      a.GetExclusionAreas(&count, &e);
                      // A count of 2 needs ten values but only nine follow, so the list holds none
                      // and count is reset from 7 to 0.
                      EXPECT_EQ(count, 0u);
                    }},
        SectionCase{"list_count_over_1000_holds_none", "JPEG_QFACTOR_8\n1001\n",
                    [](CScanAttrib& a) {
                      uint32_t count = 7;
                      SpfJpegQFactorEntry* e = nullptr;
                      a.GetJpegQFactor8(&count, &e);
                      // A count above 1000 is rejected before any entry is read.
                      EXPECT_EQ(count, 0u);
                    }},
        SectionCase{"one_valid_max_pixel_section_is_reported", "FB_MAXPIX\n1 0 0 0 1 0 0 0 1\n",
                    [](CScanAttrib& a) {
                      uint8_t b = 0;
                      a.hasMaxPixSections(&b);
                      // A single valid max-pixel section is enough for the flag.
                      EXPECT_EQ(b, 1);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanAttrib, CcdTypeSelectsTheSuffixedSections) {
  const std::string text = "FB\n2 0 0 0 2 0 0 0 2\nFB_TS\n3 0 0 0 3 0 0 0 3\n";
  // This CCD type makes look-ups try the _TS sections, so FB_TS (3) wins over FB (2). An empty
  // type keeps FB.
  CScanAttrib toshiba("nomodel", "Toshiba", text.c_str(), static_cast<uint32_t>(text.size()));
  CScanAttrib plain("nomodel", "", text.c_str(), static_cast<uint32_t>(text.size()));
  SpfMatrix3x3 m;
  toshiba.GetFBMatrix(&m);
  EXPECT_EQ(m.s[0], 3.0);
  plain.GetFBMatrix(&m);
  EXPECT_EQ(m.s[0], 2.0);
}

// The trace of a construction: its entry, the profile's full name, whether DEFAULTS was taken from
// the profile, and the eleven DEFAULTS values as they were kept.
TEST_F(ScanAttrib, ConstructionAndDefaultsAreTraced) {
  // Enables every trace level.
  const DWORD all = 0xFFFFFFFF;
  // Case one takes DEFAULTS from the profile and logs its values. In case two, 2001 for
  // adfLidColor is out of range, so the whole section is dropped and the built-in values 200, 200,
  // 0, 0, 1, 1200, 1000, 0, 0, 235, 235 are logged.
  struct {
    const char* name;
    const char* text;
    const char* log;
    std::vector<std::string> lines;  // in this order
  } const cases[] = {
      {"profile_defaults",
       "DEFAULTS\n300 600 300 1 2 1100 900 1 1 240 230\n",
       "C:\\attrib-profile.log",
       {"CScanAttrib::CScanAttrib Constructor entry", "CScanAttrib::CScanAttrib spfName qxnomodel",
        "CQXScan::LoadDefaults: bParseSucceeded ", "CQXScan::DumpDefaults defaultPhotoResolution \t= 300",
        "CQXScan::DumpDefaults defaultXPAResolution   \t= 600", "CQXScan::DumpDefaults negativeCapable        \t= 44",
        "CQXScan::DumpDefaults XPAneedsAutoMirror     \t= 1", "CQXScan::DumpDefaults grayChannel            \t= 2",
        "CQXScan::DumpDefaults defaultHighlight       \t= 1100", "CQXScan::DumpDefaults defaultShadowADF       \t= 900",
        "CQXScan::DumpDefaults scannerGammaFixed      \t= 1", "CQXScan::DumpDefaults enhancedColorByDefault \t= 1",
        "CQXScan::DumpDefaults lidColor               \t= 240", "CQXScan::DumpDefaults adfLidColor            \t= 230"}},
      {"built_in_defaults",
       "DEFAULTS\n300 600 300 1 2 1100 900 1 1 240 2001\n",
       "C:\\attrib-built-in.log",
       {"CScanAttrib::CScanAttrib Constructor entry", "CScanAttrib::CScanAttrib spfName qxnomodel",
        "CQXScan::LoadDefaults: !bParseSucceeded ", "CQXScan::DumpDefaults defaultPhotoResolution \t= 200",
        "CQXScan::DumpDefaults defaultXPAResolution   \t= 200", "CQXScan::DumpDefaults negativeCapable        \t= 0",
        "CQXScan::DumpDefaults XPAneedsAutoMirror     \t= 0", "CQXScan::DumpDefaults grayChannel            \t= 1",
        "CQXScan::DumpDefaults defaultHighlight       \t= 1200", "CQXScan::DumpDefaults defaultShadowADF       \t= 1000",
        "CQXScan::DumpDefaults scannerGammaFixed      \t= 0", "CQXScan::DumpDefaults enhancedColorByDefault \t= 0",
        "CQXScan::DumpDefaults lidColor               \t= 235", "CQXScan::DumpDefaults adfLidColor            \t= 235"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace goes to c.log before the construction, so the constructor's lines land in that
    // file.
    tracetest::WriteSettings(GUID_NULL, 1, TRACE_DEST_FILE, &all, c.log);
    const std::string text = c.text;
    { CScanAttrib a("nomodel", "", text.c_str(), static_cast<uint32_t>(text.size())); }
    // Read after the inner scope closes, so the object is already destroyed when the log is read.
    const std::string log = tracetest::ReadLog(c.log);
    size_t at = 0;
    for (const std::string& line : c.lines) {
      // Each expected line must end in CRLF and appear after the previous match, which checks both
      // the text and the order.
      const size_t found = log.find(line + "\r\n", at);
      ASSERT_NE(found, std::string::npos) << line << "\n" << log;
      at = found + line.size();
    }
  }
}

}  // namespace
