// Validation of written properties through the host (validate, then keep or roll back) and the scan
// set-up of a page, on an 8.5 x 11.69 inch flatbed (default 200 dpi) through the scanner peer.
#include <cstring>

#include "MiniDrvTestSupport.h"
#include "WiaItemPropertyIds.h"

namespace minidrvtest {
namespace {

using Writes = std::vector<std::pair<PROPID, LONG>>;

class Validate : public MiniDrvTest {
 protected:
  void SetUp() override {
    MiniDrvTest::SetUp();
    StartSim();
    g_peer = qxsim::ScannerPeer::Create();
    ASSERT_NE(g_peer, nullptr);
    // The simulated bed answers its height as the least height too; the least a device scans is
    // what the Y extent's range rests on.
    g_peer->editScannerCaps = [](SCANNER_CAPABILITIES& caps) { caps.dwMinimumHeight = 0; };
    CQXwiaMiniDrv::SetScannerFactoryHook(&PeerFactory);
    ASSERT_EQ(Open(u"0000", UsbDevice()), S_OK);
    ASSERT_EQ(device->InitializeWia(), S_OK);
    top = device->Item(u"\\Top");
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    device.reset();
    if (driver) driver->Release();
    driver = nullptr;
    CQXwiaMiniDrv::SetScannerFactoryHook(nullptr);
    if (g_peer) g_peer->Release();
    g_peer = nullptr;
    MiniDrvTest::TearDown();
  }
  LONG Value(PROPID id) {
    LONG v = -1;
    EXPECT_EQ(wiasReadPropLong(top, id, &v, nullptr, TRUE), S_OK) << id;
    return v;
  }
  BYTE* top = nullptr;
};

struct RectCase {
  const char* name;
  std::vector<Writes> before;  // each must pass
  Writes write;
  HRESULT expected;
  Writes after;  // values of the top item afterwards
};

class ValidateTable : public Validate, public ::testing::WithParamInterface<RectCase> {};

TEST_P(ValidateTable, WritesFollowOrAreRefused) {
  const RectCase& c = GetParam();
  for (const Writes& w : c.before) ASSERT_EQ(device->Write(top, w), S_OK);
  EXPECT_EQ(device->Write(top, c.write), c.expected);
  for (const auto& [id, value] : c.after) EXPECT_EQ(Value(id), value) << "property " << id;
}

INSTANTIATE_TEST_SUITE_P(
    MiniDrv, ValidateTable,
    ::testing::Values(
        RectCase{"From300To600DoublesPositionAndExtent",
                 {{{WIA_IPS_XRES, 300}}, {{WIA_IPS_XPOS, 100}, {WIA_IPS_XEXTENT, 2000}}},
                 {{WIA_IPS_XRES, 600}},
                 S_OK,
                 {{WIA_IPS_XPOS, 200}, {WIA_IPS_XEXTENT, 4000}, {WIA_IPA_PIXELS_PER_LINE, 4000}}},
        RectCase{"From600To300HalvesTheFullWidth",
                 {{{WIA_IPS_XRES, 600}}},
                 {{WIA_IPS_XRES, 300}},
                 S_OK,
                 {{WIA_IPS_XPOS, 0}, {WIA_IPS_XEXTENT, 2550}, {WIA_IPA_PIXELS_PER_LINE, 2550}}},
        RectCase{"PositionBeyondTheRangeIsRefused", {}, {{WIA_IPS_XPOS, 1681}}, E_INVALIDARG, {{WIA_IPS_XPOS, 0}}},
        RectCase{"PositionShrinksAWideExtent",
                 {},
                 {{WIA_IPS_XPOS, 700}},
                 S_OK,
                 {{WIA_IPS_XEXTENT, 1000}, {WIA_IPA_PIXELS_PER_LINE, 1000}}},
        RectCase{"ExtentBelowATenthOfAnInchIsRefused", {}, {{WIA_IPS_XEXTENT, 19}}, E_INVALIDARG,
                 {{WIA_IPS_XEXTENT, 1700}}},
        RectCase{"ColourAndMinimiseSizeTakeTheDefault",
                 {{{WIA_IPS_XRES, 600}, {WIA_IPS_YRES, 600}}, {{WIA_IPA_DATATYPE, 2}}},
                 {{WIA_IPS_CUR_INTENT, 0x10001}},
                 S_OK,
                 {{WIA_IPA_DATATYPE, 3}, {WIA_IPS_XRES, 200}, {WIA_IPS_YRES, 200}, {WIA_IPA_DEPTH, 24}}},
        RectCase{"GreyAndMaximiseQualityTakeTheQuality",
                 {},
                 {{WIA_IPS_CUR_INTENT, 0x20002}},
                 S_OK,
                 {{WIA_IPA_DATATYPE, 2}, {WIA_IPS_XRES, 300}, {WIA_IPS_YRES, 300}, {WIA_IPA_DEPTH, 8}}},
        RectCase{"TwoImageTypesAreRefused", {}, {{WIA_IPS_CUR_INTENT, 3}}, E_INVALIDARG, {{WIA_IPA_DATATYPE, 3}}},
        RectCase{"LineArtIsOneBit", {}, {{WIA_IPA_DATATYPE, 0}}, S_OK,
                 {{WIA_IPA_DEPTH, 1}, {WIA_IPA_BITS_PER_CHANNEL, 1}, {WIA_IPA_CHANNELS_PER_PIXEL, 1}}},
        RectCase{"ALineOf7500BytesKeepsTheLeastBuffer",
                 {{{WIA_IPS_XRES, 300}}},
                 {{WIA_IPS_XEXTENT, 2500}},
                 S_OK,
                 {{WIA_IPA_BYTES_PER_LINE, 7500}, {WIA_IPA_MIN_BUFFER_SIZE, 262144}}},
        RectCase{"ALineOf20000BytesDoublesIt",
                 {{{WIA_IPS_XRES, 1200}}},
                 {{WIA_IPS_XEXTENT, 6666}},
                 S_OK,
                 {{WIA_IPA_BYTES_PER_LINE, 20000}, {WIA_IPA_MIN_BUFFER_SIZE, 524288}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Validate, OnlyTheExactColourProfileNameIsAccepted) {
  IWiaMiniDrv* wia = device->MiniDriver();
  PROPSPEC spec{};
  spec.ulKind = PRSPEC_PROPID;
  spec.propid = WIA_IPA_ICM_PROFILE_NAME;
  LONG error = 0;
  for (const auto& [text, expected] : {std::pair<const char16_t*, HRESULT>{u"sRGB Color Space Profile", S_OK},
                                       {u"srgb color space profile", E_INVALIDARG}}) {
    BSTR value = SysAllocString(text);
    ASSERT_EQ(wiasWritePropStr(top, WIA_IPA_ICM_PROFILE_NAME, value), S_OK);
    SysFreeString(value);
    EXPECT_EQ(wia->drvValidateItemProperties(top, 0, 1, &spec, &error), expected);
  }
  EXPECT_EQ(wia->drvValidateItemProperties(top, 0, 0, &spec, &error), E_INVALIDARG);
}

TEST_F(Validate, PageSetUpPassesTheRectangleAndTheImageType) {
  ASSERT_EQ(device->Write(top, {{WIA_IPS_XRES, 300}, {WIA_IPS_YRES, 300}}), S_OK);
  ASSERT_EQ(device->Write(top, {{WIA_IPS_XEXTENT, 600}, {WIA_IPS_YEXTENT, 300}}), S_OK);
  ScanGeometry g{};
  DWORD width = 0, height = 0, bpl = 0;
  ASSERT_EQ(driver->GetScanWidthHeight(top, &g, &width, &height, &bpl), S_OK);
  EXPECT_EQ(g.width, 600);
  EXPECT_EQ(g.height, 300);
  EXPECT_EQ(g.xResolution, 300);
  EXPECT_EQ(width, 600u);
  EXPECT_EQ(height, 300u);
  EXPECT_EQ(bpl, 1800u);
  EXPECT_EQ(Value(WIA_IPS_PRIV_SOURCE_DEPTH), 24);
  driver->Scan()->scanTerm(true);
}

// A rectangle property that cannot be read fails the page instead of passing a made-up value.
TEST_F(MiniDrvTest, PageSetUpFailsOnAnUnreadableRectangle) {
  StartSim();
  ASSERT_EQ(Open(u"0000", UsbDevice()), S_OK);
  ASSERT_EQ(device->InitializeWia(), S_OK);
  BYTE* top = device->Item(u"\\Top");
  ASSERT_NE(top, nullptr);
  // The simulated bed reports no height range, so the top item has no vertical extent.
  LONG unused = 0;
  ASSERT_NE(wiasReadPropLong(top, WIA_IPS_YEXTENT, &unused, nullptr, TRUE), S_OK);
  ScanGeometry g{};
  std::memset(&g, 0x5A, sizeof g);
  DWORD width = 0, height = 0, bpl = 0;
  EXPECT_EQ(driver->GetScanWidthHeight(top, &g, &width, &height, &bpl), E_INVALIDARG);
  EXPECT_EQ(bpl, 0u);
}

}  // namespace
}  // namespace minidrvtest

namespace minidrvtest {
namespace {

// A feeder shorter than the flatbed: with the feeder chosen the window is still checked against
// the flatbed, so a length the flatbed holds and the feeder does not is taken.
TEST_F(MiniDrvTest, AFeederShorterThanTheBedIsCheckedAgainstTheBed) {
  qxsim::Identity id;
  id.hasFeeder = true;
  id.feederPages = 2;
  OpenOverPeer(id, [](qxsim::ScannerPeer& p) {
    p.editAdf2Caps = [](ADF2_CAPABILITIES& caps) {
      caps.dwMinimumHeight = 0;
      caps.dwMaximumHeight = 2000;  // 1/300 inch: 1333 lines at 200 dpi, the bed has 2338
    };
  });
  BYTE* top = device->Item(u"\\Top");
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(device->Write(device->Root(), {{WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER}}), S_OK);
  EXPECT_EQ(device->Write(top, {{WIA_IPS_YPOS, 0}, {WIA_IPS_YEXTENT, 2000}}), S_OK);
  LONG v = 0;
  EXPECT_EQ(wiasReadPropLong(top, WIA_IPS_YEXTENT, &v, nullptr, TRUE), S_OK);
  EXPECT_EQ(v, 2000);
}

// Choosing the film adapter on the root reaches the scanner object, and the root shows what the
// scanner object took; choosing it off again takes it back.
TEST_F(MiniDrvTest, TheAdapterChoiceReachesTheScannerObject) {
  OpenOverPeer({}, [](qxsim::ScannerPeer& p) {
    XPA_CAPABILITIES xpa{};
    xpa.byHasXPA = 1;
    xpa.wOpticalResolution = xpa.wMaximumXResolution = xpa.wMaximumYResolution = 1200;
    xpa.wMinimumResolution = 75;
    xpa.dwMaximumWidth = 1500;
    xpa.dwMaximumHeight = 1500;
    xpa.dwScanModesSupported = 7;
    xpa.byColorBitsPerChannel[0] = 8;
    xpa.byGreyBitsPerChannel[0] = 8;
    p.xpaCaps = xpa;
  });
  BYTE* root = device->Root();
  for (LONG select : {1, 0}) {
    ASSERT_EQ(device->Write(root, {{WIA_IPS_PRIV_TMA_SELECT, select}}), S_OK) << select;
    bool chosen = !select;
    ASSERT_EQ(driver->Scan()->getTMASelect(&chosen), S_OK);
    EXPECT_EQ(chosen, select == 1);
    LONG shown = -1;
    EXPECT_EQ(wiasReadPropLong(root, WIA_IPS_PRIV_TMA_SELECT, &shown, nullptr, TRUE), S_OK);
    EXPECT_EQ(shown, select);
  }
}

// Choosing the feeder on the root hides the preview and gives the top item the feeder's default
// resolution; choosing the flatbed again brings both back.
TEST_F(MiniDrvTest, ASourceChangeOnTheRootUpdatesPreviewAndTopItem) {
  qxsim::Identity id;
  id.hasFeeder = true;
  id.feederPages = 2;
  OpenOverPeer(id, [](qxsim::ScannerPeer&) {});
  BYTE* root = device->Root();
  BYTE* top = device->Item(u"\\Top");
  ASSERT_NE(top, nullptr);
  auto value = [](BYTE* item, PROPID prop) {
    LONG v = -1;
    EXPECT_EQ(wiasReadPropLong(item, prop, &v, nullptr, TRUE), S_OK) << prop;
    return v;
  };
  EXPECT_EQ(device->Write(root, {{WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER}}), S_OK);
  EXPECT_EQ(value(root, WIA_DPS_SHOW_PREVIEW_CONTROL), 1);
  EXPECT_EQ(value(top, WIA_IPS_PRIV_DEFAULT_RESOLUTION), 300);
  EXPECT_TRUE(driver->IsFeederSelected(top));
  EXPECT_EQ(device->Write(root, {{WIA_DPS_DOCUMENT_HANDLING_SELECT, FLATBED}}), S_OK);
  EXPECT_EQ(value(root, WIA_DPS_SHOW_PREVIEW_CONTROL), 0);
  EXPECT_EQ(value(top, WIA_IPS_PRIV_DEFAULT_RESOLUTION), 200);
  EXPECT_EQ(device->Write(root, {{WIA_DPS_DOCUMENT_HANDLING_SELECT, 8}}), E_INVALIDARG);
}

}  // namespace
}  // namespace minidrvtest
