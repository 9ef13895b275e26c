// The engine's exchange with the WIA item properties: settings onto the bus, tone settings back,
// the document source and the scanner-profile records loaded once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CImageEngine.h"
#include "FrontEndDouble.h"
#include "WiaPropertyIds.h"

namespace {

// Owns the ids the engine's settings go to (in a scan the nodes own them) and keeps their values;
// records every change it hears, in order.
class ToneOwner : public CAttributePort {
 public:
  // Registering these ids makes this port the place where the engine's settings land and are read
  // from. DV_ATTR_GAMMA is not among them, which is why the write test expects the gamma property
  // to come back as 0.
  explicit ToneOwner(AttributeBus* bus) : CAttributePort(bus) {
    for (int32_t id : {DV_ATTR_DATA_TYPE, DV_ATTR_HIGHLIGHT, DV_ATTR_SHADOW, DV_ATTR_MIDTONE, DV_ATTR_BRIGHTNESS,
                       DV_ATTR_CONTRAST, DV_ATTR_HUE_X, DV_ATTR_HUE_Y, DV_ATTR_SATURATION, DV_ATTR_SHARPEN_LEVEL,
                       DV_ATTR_SMOOTHING, DV_ATTR_THRESHOLD, DV_ATTR_NEGATIVE_FILM, DV_ATTR_TRANSPARENCY})
      RegisterAttribute(id);
  }
  // An id that was never set reads 0. Tests that must tell "never written" from "written as 0"
  // therefore look at values.count instead.
  int64_t GetAttribute(int32_t id) override { return values.count(id) ? values[id] : 0; }
  void SetAttribute(int32_t id, int64_t value) override { values[id] = value; }
  // Tests clear heard after setup, or just before the call under study, so only that call's
  // notifications are compared.
  void OnAttributeChanged(int32_t id) override { heard.push_back(id); }
  std::map<int32_t, int64_t> values;
  std::vector<int32_t> heard;
};

// A colour item as the front end builds it, with brightness and contrast in use.
FakeWiaItemProps ColourItem() {
  // Every case edits this baseline. Data type 3 is the colour type that the Gray (2) and line-art
  // (0) cases switch away from. Exposure method 0 selects brightness and contrast. The position
  // and extents give the scan rectangle top 20, left 10, bottom 20 + 400 = 420 and right 10 + 300
  // = 310. TYMED 128 is the value that leaves the pad flag set.
  FakeWiaItemProps p;
  p.longs = {{WIA_IPS_XPOS, 10},
             {WIA_IPS_YPOS, 20},
             {WIA_IPS_XEXTENT, 300},
             {WIA_IPS_YEXTENT, 400},
             {WIA_IPA_DATATYPE, 3},
             {WIA_IPS_PRIV_EXPOSURE_METHOD, 0},
             {WIA_IPS_BRIGHTNESS, 0},
             {WIA_IPS_CONTRAST, 0},
             {WIA_IPS_PRIV_HIGHLIGHT, 0},
             {WIA_IPS_PRIV_SHADOW, 0},
             {WIA_IPS_PRIV_MIDTONE, 0},
             {WIA_IPS_PRIV_GAMMA, 2200},
             {WIA_IPS_PRIV_HUE_X, 0},
             {WIA_IPS_PRIV_HUE_Y, 0},
             {WIA_IPS_PRIV_SATURATION, 1000},
             {WIA_IPS_PRIV_SHARPEN, 3},
             {WIA_IPS_PRIV_SMOOTHING, 1},
             {WIA_IPS_THRESHOLD, 55},
             {WIA_IPS_PRIV_TMA_METHOD, 0},
             {WIA_IPA_TYMED, 128}};
  return p;
}

// Copies the record's object bytes as they lie in memory, so the fake item hands the engine
// exactly the layout of the struct.
template <class Record>
std::vector<uint8_t> Bytes(const Record& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return {p, p + sizeof r};
}

// The profile records as the front end publishes them; `tag` sets a distinguishing value in each.
void PublishProfile(FakeWiaItemProps& p, double tag, uint8_t present = 1) {
  // With present 0 the engine still takes this record but loads none of the others, as the profile
  // test shows.
  SpfDefaults defaults{};
  defaults.present = present;
  defaults.grayChannel = 2;
  defaults.scannerGammaFixed = 1;
  p.binaries[WIA_IPS_PRIV_SPF_DEFAULTS] = Bytes(defaults);
  // Only element 0 differs between the records (tag, tag + 1, tag + 2, tag + 3). Reading element 0
  // of the bus matrix therefore tells which record arrived: with tag 5, 5.0 is the flatbed one and
  // 6.0 the feeder one. Every other element of the slide and post records is zero.
  SpfMatrix3x3 fb{{tag, 0, 0, 0, 1, 0, 0, 0, 1}}, adf{{tag + 1, 0, 0, 0, 1, 0, 0, 0, 1}}, slide{{tag + 2}}, post{{tag + 3}};
  p.binaries[WIA_IPS_PRIV_SPF_FB_MATRIX] = Bytes(fb);
  p.binaries[WIA_IPS_PRIV_SPF_ADF_MATRIX] = Bytes(adf);
  p.binaries[WIA_IPS_PRIV_SPF_SLIDE_MATRIX] = Bytes(slide);
  p.binaries[WIA_IPS_PRIV_SPF_POST] = Bytes(post);
  SpfNegMatrix6x3 neg{};
  // This is the last of the 18 elements, so it reads 0 on the bus unless the whole record was
  // copied.
  neg.s[17] = tag;
  p.binaries[WIA_IPS_PRIV_SPF_NEG6X3] = Bytes(neg);
  SpfCoefficients fbc{}, adfc{}, slidec{}, negc{};
  // Offsets of 0, 10, 20 and 30 make every coefficient unique. With tag 5, 9.0 is flatbed entry 4,
  // 15.0 is feeder entry 0 and 44.0 is negative entry 9.
  for (int i = 0; i < 10; ++i) {
    fbc.c[i] = tag + i;
    adfc.c[i] = tag + 10 + i;
    slidec.c[i] = tag + 20 + i;
    negc.c[i] = tag + 30 + i;
  }
  p.binaries[WIA_IPS_PRIV_SPF_FB_COEFFS] = Bytes(fbc);
  p.binaries[WIA_IPS_PRIV_SPF_ADF_COEFFS] = Bytes(adfc);
  p.binaries[WIA_IPS_PRIV_SPF_SLIDE_COEFFS] = Bytes(slidec);
  p.binaries[WIA_IPS_PRIV_SPF_NEG_COEFFS] = Bytes(negc);
  SpfGrayWeights gray{};
  gray.g[3] = tag;
  p.binaries[WIA_IPS_PRIV_SPF_GRAY] = Bytes(gray);
  SpfSharpSmooth ss{};
  // The tag is truncated to an integer, so tag 5.0 gives 5 on the bus.
  ss.s6 = static_cast<int32_t>(tag);
  ss.s7 = 3;
  p.binaries[WIA_IPS_PRIV_SPF_SHARP_SMOOTH] = Bytes(ss);
  SpfSharpSmooth2 ss2{};
  p.binaries[WIA_IPS_PRIV_SPF_SHARP_SMOOTH_2] = Bytes(ss2);
}

// Members are built in declaration order. The bus therefore exists before the owner registers on
// it and before the engine is attached, and on destruction it outlives both.
class BridgeTest : public ::testing::Test {
 protected:
  AttributeBus bus;
  ToneOwner owner{&bus};
  BareEngine engine;
  FakeWiaItemProps item = ColourItem();
  void SetUp() override {
    engine.AttachBus(&bus);
    engine.Init();
    // Clearing after Init means heard records only what each test's own calls cause.
    owner.heard.clear();
  }
  int64_t Value(int32_t id) { return owner.GetAttributeLong(id); }
  // The colour matrix travels on the bus as a pointer held in the 64-bit value. Element 0 is
  // enough to tell which published record was loaded, by its tag, and 0.0 means none was.
  const double* Matrix() { return reinterpret_cast<const double*>(owner.GetAttributeLong(DV_ATTR_COLOR_MATRIX)); }
};

// One item property set before ReadWiaProperties and the bus value it gives.
struct ReadCase {
  const char* name;
  std::vector<std::pair<DWORD, LONG>> props;
  int32_t id;
  int64_t expected;
};

class BridgeRead : public BridgeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(BridgeRead, ConvertsTheItemValue) {
  // Each case starts from ColourItem, overrides only the listed properties, then makes a single
  // read.
  for (auto [id, v] : GetParam().props) item.longs[id] = v;
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Value(GetParam().id), GetParam().expected);
}

constexpr LONG kLevels = 1;  // exposure method: highlight, shadow and midtone

INSTANTIATE_TEST_SUITE_P(
    Values, BridgeRead,
    ::testing::Values(
        ReadCase{"Brightness999", {{WIA_IPS_BRIGHTNESS, 999}}, DV_ATTR_BRIGHTNESS, 127},
        ReadCase{"BrightnessMinus1", {{WIA_IPS_BRIGHTNESS, -1}}, DV_ATTR_BRIGHTNESS, 0},
        ReadCase{"ContrastMinus1000", {{WIA_IPS_CONTRAST, -1000}}, DV_ATTR_CONTRAST, -128},
        ReadCase{"LevelsIgnoreBrightness", {{WIA_IPS_PRIV_EXPOSURE_METHOD, kLevels}, {WIA_IPS_BRIGHTNESS, 500}}, DV_ATTR_BRIGHTNESS, 0},
        ReadCase{"HighlightWithLevels", {{WIA_IPS_PRIV_EXPOSURE_METHOD, kLevels}, {WIA_IPS_PRIV_HIGHLIGHT, -37}}, DV_ATTR_HIGHLIGHT, -37},
        ReadCase{"MidtoneWithLevels", {{WIA_IPS_PRIV_EXPOSURE_METHOD, 7}, {WIA_IPS_PRIV_MIDTONE, 42}}, DV_ATTR_MIDTONE, 42},
        ReadCase{"ShadowIgnoredWithBrightness", {{WIA_IPS_PRIV_SHADOW, 42}}, DV_ATTR_SHADOW, 0},
        ReadCase{"HueX37", {{WIA_IPS_PRIV_HUE_X, 37}}, DV_ATTR_HUE_X, 24248},
        ReadCase{"HueYMinus100", {{WIA_IPS_PRIV_HUE_Y, -100}}, DV_ATTR_HUE_Y, -65535},
        ReadCase{"Saturation1500", {{WIA_IPS_PRIV_SATURATION, 1500}}, DV_ATTR_SATURATION, 98304},
        ReadCase{"SharpenAsIs", {{WIA_IPS_PRIV_SHARPEN, 5}}, DV_ATTR_SHARPEN_LEVEL, 5},
        ReadCase{"SmoothingAsIs", {{WIA_IPS_PRIV_SMOOTHING, 0}}, DV_ATTR_SMOOTHING, 0},
        ReadCase{"Gray", {{WIA_IPA_DATATYPE, 2}}, DV_ATTR_DATA_TYPE, 2},
        ReadCase{"LineArtThreshold55", {{WIA_IPA_DATATYPE, 0}}, DV_ATTR_THRESHOLD, 28671},
        ReadCase{"LineArtThreshold128", {{WIA_IPA_DATATYPE, 0}, {WIA_IPS_THRESHOLD, 128}}, DV_ATTR_THRESHOLD, 66047},
        ReadCase{"LineArtBrightness500", {{WIA_IPA_DATATYPE, 0}, {WIA_IPS_BRIGHTNESS, 500}}, DV_ATTR_THRESHOLD, 16384},
        ReadCase{"LineArtBrightnessMinus1000", {{WIA_IPA_DATATYPE, 0}, {WIA_IPS_BRIGHTNESS, -1000}}, DV_ATTR_THRESHOLD, 65536},
        ReadCase{"LineArtBrightness1000", {{WIA_IPA_DATATYPE, 0}, {WIA_IPS_BRIGHTNESS, 1000}}, DV_ATTR_THRESHOLD, 0},
        ReadCase{"ColourLeavesThreshold", {{WIA_IPS_THRESHOLD, 100}}, DV_ATTR_THRESHOLD, 0},
        ReadCase{"TmaMethod1IsNegative", {{WIA_IPS_PRIV_TMA_METHOD, 1}}, DV_ATTR_NEGATIVE_FILM, 1},
        ReadCase{"TmaMethod2IsNot", {{WIA_IPS_PRIV_TMA_METHOD, 2}}, DV_ATTR_NEGATIVE_FILM, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Values that travel to the bus and back into the item.
struct RoundTripCase {
  const char* name;
  LONG dataType;
  DWORD prop;
  LONG value;
  DWORD writtenProp;
  LONG written;
};

class BridgeRoundTrip : public BridgeTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Reads a colour or line-art item, then writes into an empty item, so only the engine's own
// write-back lands in out.
TEST_P(BridgeRoundTrip, WritesBackTheBusValue) {
  item.longs[WIA_IPA_DATATYPE] = GetParam().dataType;
  item.longs[GetParam().prop] = GetParam().value;
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  FakeWiaItemProps out;
  ASSERT_EQ(engine.WriteWiaProperties(&out), S_OK);
  EXPECT_EQ(out.longs.at(GetParam().writtenProp), GetParam().written);
}

// The conversions are not exact inverses, so some values drift by one. Brightness 999 becomes 127
// on the bus and 992 when written back (127 × 1000 / 128 = 992.2); contrast -501 goes to -64 and
// back to -500; hue X 37 comes back as 36. A line-art threshold of 55 is stored as 28671 and comes
// back as 55, which is 28671 / 512 = 55.99 with the fraction cut.
INSTANTIATE_TEST_SUITE_P(
    Values, BridgeRoundTrip,
    ::testing::Values(RoundTripCase{"Brightness999Gives992", 3, WIA_IPS_BRIGHTNESS, 999, WIA_IPS_BRIGHTNESS, 992},
                      RoundTripCase{"ContrastMinus501Gives500", 3, WIA_IPS_CONTRAST, -501, WIA_IPS_CONTRAST, -500},
                      RoundTripCase{"HueX37Gives36", 3, WIA_IPS_PRIV_HUE_X, 37, WIA_IPS_PRIV_HUE_X, 36},
                      RoundTripCase{"Saturation1500", 3, WIA_IPS_PRIV_SATURATION, 1500, WIA_IPS_PRIV_SATURATION, 1500},
                      RoundTripCase{"Threshold55", 0, WIA_IPS_THRESHOLD, 55, WIA_IPS_THRESHOLD, 55},
                      RoundTripCase{"Threshold0", 0, WIA_IPS_THRESHOLD, 0, WIA_IPS_THRESHOLD, 0},
                      RoundTripCase{"SharpenLevel", 3, WIA_IPS_PRIV_SHARPEN, 2, WIA_IPS_PRIV_SHARPEN, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// With levels selected, the write-back carries the levels read (11, 22, 33) and zero brightness
// and contrast. Gamma comes back 0 because ToneOwner owns no gamma id, and a colour item gets
// threshold -1. The order of out.writes is part of what is checked.
TEST_F(BridgeTest, WriteGoesOutInOrderAndGammaWithoutOwnerIsZero) {
  item.longs[WIA_IPS_PRIV_EXPOSURE_METHOD] = kLevels;
  item.longs[WIA_IPS_PRIV_HIGHLIGHT] = 11;
  item.longs[WIA_IPS_PRIV_MIDTONE] = 22;
  item.longs[WIA_IPS_PRIV_SHADOW] = 33;
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  FakeWiaItemProps out;
  ASSERT_EQ(engine.WriteWiaProperties(&out), S_OK);
  const std::vector<std::pair<DWORD, LONG>> expected = {
      {WIA_IPS_BRIGHTNESS, 0},     {WIA_IPS_CONTRAST, 0},         {WIA_IPS_PRIV_HIGHLIGHT, 11},
      {WIA_IPS_PRIV_MIDTONE, 22},  {WIA_IPS_PRIV_SHADOW, 33},     {WIA_IPS_PRIV_GAMMA, 0},
      {WIA_IPS_PRIV_SATURATION, 1000}, {WIA_IPS_PRIV_HUE_X, 0},   {WIA_IPS_PRIV_HUE_Y, 0},
      {WIA_IPS_PRIV_SHARPEN, 3},   {WIA_IPS_THRESHOLD, -1}};
  EXPECT_EQ(out.writes, expected);
  // Writing differs from reading here. A null item is refused, but an item whose properties cannot
  // be written still returns S_OK, while ReadWiaProperties refuses the same unbound item with
  // E_POINTER.
  EXPECT_EQ(engine.WriteWiaProperties(nullptr), E_POINTER);
  FakeWiaItemProps unbound;
  unbound.bound = false;
  EXPECT_EQ(engine.WriteWiaProperties(&unbound), S_OK);  // write failures are ignored
}

// Data type 1 does not replace the bus type. A colour bus type (3) stays and no threshold is
// stored at all. A line-art bus type (0) stays line art, and the threshold is computed from the
// item's 55, giving 55 × 512 + 511 = 28671.
TEST_F(BridgeTest, DataTypeOneLeavesTheTypeAndComputesNoThreshold) {
  owner.values[DV_ATTR_DATA_TYPE] = 3;
  item.longs[WIA_IPA_DATATYPE] = 1;
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Value(DV_ATTR_DATA_TYPE), 3);
  EXPECT_EQ(owner.values.count(DV_ATTR_THRESHOLD), 0u);
  // From line art, type 1 stays line art and the threshold follows.
  owner.values[DV_ATTR_DATA_TYPE] = 0;
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Value(DV_ATTR_THRESHOLD), 28671);
}

// A failed threshold read leaves the bus value untouched (1234 stays) rather than writing 0 or a
// default.
TEST_F(BridgeTest, LineArtThresholdReadsThatFailKeepOrFallBack) {
  item.longs[WIA_IPA_DATATYPE] = 0;
  owner.values[DV_ATTR_THRESHOLD] = 1234;
  item.failReads = {WIA_IPS_THRESHOLD};
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Value(DV_ATTR_THRESHOLD), 1234);
  // An unreadable brightness counts as 0: the WIA threshold is taken.
  item.failReads = {WIA_IPS_BRIGHTNESS};
  item.longs[WIA_IPS_THRESHOLD] = 10;
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Value(DV_ATTR_THRESHOLD), 10 * 512 + 511);
  EXPECT_EQ(Value(DV_ATTR_BRIGHTNESS), 0);
}

// The rectangle is derived, not copied: bottom = YPOS + YEXTENT = 20 + 400 and right = XPOS +
// XEXTENT = 10 + 300. It is written without a change notification, so no subscriber hears of it.
TEST_F(BridgeTest, ScanRectangleIsStoredSilentlyFromTheValuesRead) {
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  ScanRect r{};
  owner.GetAttributeRect(DV_ATTR_SCAN_RECT, &r);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 420);
  EXPECT_EQ(r.right, 310);
  EXPECT_EQ(std::count(owner.heard.begin(), owner.heard.end(), DV_ATTR_SCAN_RECT), 0);
  // Reads stop at the first failure; what was not read counts 0.
  item.failReads = {WIA_IPS_XEXTENT};
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  owner.GetAttributeRect(DV_ATTR_SCAN_RECT, &r);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.left, 10);
  // With XEXTENT failing, both extents count 0, so bottom equals top (20) and right equals left
  // (10). YEXTENT is read after XEXTENT, which is why the second call never asks for it.
  EXPECT_EQ(r.bottom, 20);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(std::count(item.reads.begin(), item.reads.end(), WIA_IPS_YEXTENT), 1);  // only from the first call
}

// The reads run in a fixed order: rectangle, data type, exposure method, then the tone values. A
// failing data-type read returns E_FAIL before any tone value is written, yet the rectangle from
// the same call is already stored.
TEST_F(BridgeTest, FailingDataTypeOrExposureReadEndsTheCall) {
  item.longs[WIA_IPS_BRIGHTNESS] = 500;
  item.failReads = {WIA_IPA_DATATYPE};
  EXPECT_EQ(engine.ReadWiaProperties(&item), E_FAIL);
  EXPECT_EQ(owner.values.count(DV_ATTR_BRIGHTNESS), 0u);
  ScanRect r{};
  owner.GetAttributeRect(DV_ATTR_SCAN_RECT, &r);
  EXPECT_EQ(r.bottom, 420);  // stored before the failing read

  // The exposure read comes after the data type, so when it fails the type 3 is stored but
  // brightness still is not.
  item.failReads = {WIA_IPS_PRIV_EXPOSURE_METHOD};
  EXPECT_EQ(engine.ReadWiaProperties(&item), E_FAIL);
  EXPECT_EQ(Value(DV_ATTR_DATA_TYPE), 3);
  EXPECT_EQ(owner.values.count(DV_ATTR_BRIGHTNESS), 0u);

  // On the read side, null and unbound items are both refused with E_POINTER.
  EXPECT_EQ(engine.ReadWiaProperties(nullptr), E_POINTER);
  FakeWiaItemProps unbound = ColourItem();
  unbound.bound = false;
  EXPECT_EQ(engine.ReadWiaProperties(&unbound), E_POINTER);
}

// A failing hue X read keeps the bus value 777, while the later hue Y is still converted (50 →
// 32768). A failing TYMED read leaves the pad flag as it was set beforehand, false here.
TEST_F(BridgeTest, OtherFailingReadsSkipOnlyTheirOwnValue) {
  owner.values[DV_ATTR_HUE_X] = 777;
  item.longs[WIA_IPS_PRIV_HUE_Y] = 50;
  item.failReads = {WIA_IPS_PRIV_HUE_X, WIA_IPA_TYMED};
  engine.SetPadFlag(false);
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Value(DV_ATTR_HUE_X), 777);
  EXPECT_EQ(Value(DV_ATTR_HUE_Y), 32768);
  EXPECT_FALSE(engine.PadFlag());
}

// TYMED 128 sets the pad flag and 32 clears it, so the flag follows each read rather than
// latching.
TEST_F(BridgeTest, TymedCallbackSetsThePadFlag) {
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_TRUE(engine.PadFlag());
  item.longs[WIA_IPA_TYMED] = 32;  // a file transfer
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_FALSE(engine.PadFlag());
}

// The test has three stages. With present 0 only the DEFAULTS record is taken. With present 1 the
// whole profile loads and is announced in a fixed order. After that, later reads take only
// DEFAULTS again.
TEST_F(BridgeTest, ProfileLoadsOnceWithAValidDefaultsRecordAndIsAnnounced) {
  PublishProfile(item, 5.0, 0);
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Matrix()[0], 0.0);  // present byte 0: nothing loaded
  EXPECT_EQ(Value(DV_ATTR_GRAY_CHANNEL), 2);  // but the DEFAULTS record itself is taken

  // Subscribe to everything the load announces and check the order.
  const std::vector<int32_t> announced = {
      20289, 20259, 20260, 20261, 20262, 20263, 20264, 20265, 20266, 20267, 20187, 20185, 20186, 20268, 20269,
      20270, 20271, 20272, 20273, 20274, 20275, 20276, 20234, 20235, 20236, 20240, 20241, 20242, 20237, 20238,
      20239, 20371, 20372, 20373, 20370, 20299, 20300};
  // Subscribing lets the owner hear these ids. heard is then filtered to this list, since other
  // ids may also arrive, and must match it element for element, order included.
  for (int32_t id : announced) owner.Subscribe(id);
  owner.heard.clear();
  PublishProfile(item, 5.0, 1);
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  std::vector<int32_t> heard;
  for (int32_t id : owner.heard)
    if (std::find(announced.begin(), announced.end(), id) != announced.end()) heard.push_back(id);
  EXPECT_EQ(heard, announced);
  EXPECT_EQ(Matrix()[0], 5.0);
  // FixedToReal turns the bus value back into the double the record held. 5.0 + 4 is flatbed
  // coefficient 4, and 5.0 + 39 is the last negative coefficient.
  EXPECT_EQ(FixedToReal(Value(DV_ATTR_COEFF_GAIN_G)), 5.0 + 4);
  EXPECT_EQ(FixedToReal(Value(20268)), 5.0 + 20);
  EXPECT_EQ(FixedToReal(Value(DV_ATTR_NEG_COEFF_9)), 5.0 + 39);
  EXPECT_EQ(FixedToReal(Value(DV_ATTR_GRAY_OFFSET)), 5.0);
  EXPECT_EQ(Value(DV_ATTR_SHARP_SMOOTH_6), 5);
  EXPECT_EQ(Value(DV_ATTR_SCANNER_GAMMA_FIXED), 1);
  SpfNegMatrix6x3 neg{};
  // The film profile is fetched as a whole record. Element 17 carries the tag only if all 18
  // doubles were copied.
  GetAttributeRecord(&owner, DV_ATTR_FILM_PROFILE, &neg);
  EXPECT_EQ(neg.s[17], 5.0);

  // Loaded once: new records are not read again, the DEFAULTS record still is.
  owner.heard.clear();
  // Tag 9 would change every record, but only the DEFAULTS gray channel (now 1) is taken. The
  // matrix stays at 5.0, the flatbed matrix is not even read, and nothing is announced.
  PublishProfile(item, 9.0, 1);
  SpfDefaults defaults{};
  std::memcpy(&defaults, item.binaries[WIA_IPS_PRIV_SPF_DEFAULTS].data(), sizeof defaults);
  defaults.grayChannel = 1;
  item.binaries[WIA_IPS_PRIV_SPF_DEFAULTS] = Bytes(defaults);
  item.reads.clear();
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Matrix()[0], 5.0);
  EXPECT_EQ(Value(DV_ATTR_GRAY_CHANNEL), 1);
  EXPECT_EQ(std::count(item.reads.begin(), item.reads.end(), WIA_IPS_PRIV_SPF_FB_MATRIX), 0);
  EXPECT_TRUE(std::none_of(owner.heard.begin(), owner.heard.end(),
                           [&](int32_t id) { return std::find(announced.begin(), announced.end(), id) != announced.end(); }));
}

// Each record stands alone. An unreadable flatbed matrix leaves the matrix at 0.0. A 20-byte gray
// record is refused rather than partly copied, so the gray offset stays 0. The flatbed
// coefficients still load (offset R = tag + 0 = 5.0).
TEST_F(BridgeTest, UnreadableOrShortRecordsKeepTheirContents) {
  PublishProfile(item, 5.0, 1);
  item.failReads = {WIA_IPS_PRIV_SPF_FB_MATRIX};
  item.binaries[WIA_IPS_PRIV_SPF_GRAY].resize(20);  // shorter than its record
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  EXPECT_EQ(Matrix()[0], 0.0);
  EXPECT_EQ(Value(DV_ATTR_GRAY_OFFSET), 0);
  EXPECT_EQ(FixedToReal(Value(DV_ATTR_COEFF_OFFSET_R)), 5.0);
}

// Switching to the feeder swaps in the feeder matrix (tag + 1 = 6.0) and the feeder coefficients
// (entry 0 at 15, entry 8 at 23) without announcing them; only DV_ATTR_FEEDER is heard. The second
// argument goes to DV_ATTR_TRANSPARENCY. With it TRUE, the flatbed matrix (5.0) and coefficients
// (entry 8 at 13) return, not the slide record (7.0).
TEST_F(BridgeTest, DocumentSourceSwitchesTheFeederRecordsAndReachesTheTransparencyOwner) {
  PublishProfile(item, 5.0, 1);
  ASSERT_EQ(engine.ReadWiaProperties(&item), S_OK);
  owner.Subscribe(DV_ATTR_FEEDER);
  owner.heard.clear();
  EXPECT_EQ(engine.SetDocumentSource(TRUE, FALSE), S_OK);
  EXPECT_EQ(Matrix()[0], 6.0);
  EXPECT_EQ(FixedToReal(Value(DV_ATTR_COEFF_OFFSET_R)), 5.0 + 10);
  EXPECT_EQ(FixedToReal(Value(DV_ATTR_COEFF_GAMMA_B)), 5.0 + 18);
  EXPECT_EQ(Value(DV_ATTR_TRANSPARENCY), 0);
  EXPECT_EQ(owner.heard, (std::vector<int32_t>{DV_ATTR_FEEDER}));  // the records change silently
  EXPECT_EQ(engine.SetDocumentSource(FALSE, TRUE), S_OK);
  EXPECT_EQ(Matrix()[0], 5.0);
  EXPECT_EQ(FixedToReal(Value(DV_ATTR_COEFF_GAMMA_B)), 5.0 + 8);
  EXPECT_EQ(Value(DV_ATTR_TRANSPARENCY), 1);
}

}  // namespace
