// The item tree, the capability list and the root and top items' properties, over scanlib and the
// simulated scanner (a scroll device and a transparency adapter through the scanner peer). The
// property dumps are compared with golden files (QX_UPDATE_GOLDEN=1 rewrites them).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "MiniDrvTestSupport.h"
#include "WiaItemPropertyIds.h"

namespace minidrvtest {
namespace {

// Golden files sit in the directory compiled in as QX_MINIDRV_GOLDEN, one text file per name; for
// example "flatbed-root" maps to "<dir>/flatbed-root.txt".
std::string GoldenPath(const std::string& name) {
  return std::string(QX_MINIDRV_GOLDEN) + "/" + name + ".txt";
}

// The dump has one line per property, in the order device.Properties returns them. A change in
// that order alone therefore changes the dump and breaks the golden comparison.
std::string Dump(platform::testing::AcquisitionDevice& device, BYTE* item) {
  std::string out;
  for (const auto& p : device.Properties(item)) out += platform::testing::DescribeProperty(p) + "\n";
  return out;
}

void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = GoldenPath(name);
  // With QX_UPDATE_GOLDEN set to any value, the current dump replaces the golden file and nothing
  // is compared, so the test cannot fail at this point in that mode.
  if (std::getenv("QX_UPDATE_GOLDEN")) {
    std::ofstream(path) << text;
    return;
  }
  std::ifstream in(path);
  // A missing golden file stops the test here and reports its path, before any comparison.
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  // The whole file is compared as one string. Dump ends every line with "\n", so the golden file
  // must end with a newline too.
  EXPECT_EQ(text, golden.str()) << name;
}

class MiniDrvItems : public MiniDrvTest {
 protected:
  // The host device goes first, then the driver, and the hook is cleared before the peer is
  // released. That way no later factory call hands out a released peer. The base TearDown then
  // finds g_peer null and skips its own peer step.
  void TearDown() override {
    device.reset();
    if (driver) driver->Release();
    driver = nullptr;
    CQXwiaMiniDrv::SetScannerFactoryHook(nullptr);
    if (g_peer) g_peer->Release();
    g_peer = nullptr;
    MiniDrvTest::TearDown();
  }
  // The device through the scanner peer over scanlib.
  void UsePeer() {
    // g_peer must be set before the hook and before OpenAndInitialize. PeerFactory returns E_FAIL
    // on a null peer when the driver makes its scanner object during Open.
    g_peer = qxsim::ScannerPeer::Create();
    ASSERT_NE(g_peer, nullptr);
    CQXwiaMiniDrv::SetScannerFactoryHook(&PeerFactory);
  }
  void OpenAndInitialize() {
    // "0000" is the device instance key. The root and "\\Top" items exist only after InitializeWia
    // has built the tree, so they are looked up afterwards.
    ASSERT_EQ(Open(u"0000", UsbDevice()), S_OK);
    ASSERT_EQ(device->InitializeWia(), S_OK);
    root = device->Root();
    top = device->Item(u"\\Top");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(top, nullptr);
  }
  BYTE* root = nullptr;
  BYTE* top = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Root and top property dumps per device.

struct DeviceCase {
  const char* name;
  // feeder and duplex go into the simulator's identity. scroll and tma are applied through the
  // scanner peer instead.
  bool feeder, duplex, scroll, tma;
};

class ItemProperties : public MiniDrvItems, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(ItemProperties, RootAndTopMatchTheirGoldenTables) {
  const DeviceCase& c = GetParam();
  qxsim::Identity id;
  // Duplex is set only when there is a feeder, and the feeder always starts with 3 pages.
  if (c.feeder) {
    id.hasFeeder = true;
    id.feederPages = 3;
    id.duplex = c.duplex;
  }
  StartSim(id);
  // Only the scroll and tma cases need the peer. This must run before the next lines, which write
  // through g_peer and would find it null otherwise.
  if (c.scroll || c.tma) UsePeer();
  if (c.scroll) g_peer->editScannerCaps = [](SCANNER_CAPABILITIES& caps) { caps.wPaperPath = 1; };
  if (c.tma) {
    // The capabilities are zero-initialised, so every field not set below stays 0 in what the peer
    // reports.
    XPA_CAPABILITIES xpa{};
    xpa.byHasXPA = 1;
    xpa.dwMaximumWidth = 600;
    xpa.dwMaximumHeight = 750;
    xpa.dwMinimumWidth = 30;
    xpa.dwMinimumHeight = 30;
    xpa.wMaximumXResolution = 2400;
    xpa.wMaximumYResolution = 2400;
    xpa.wMinimumResolution = 75;
    g_peer->xpaCaps = xpa;
  }
  OpenAndInitialize();
  // Golden names are the case name plus "-root" or "-top"; for example "scroll-duplex-top".
  ExpectGolden(std::string(c.name) + "-root", Dump(*device, root));
  ExpectGolden(std::string(c.name) + "-top", Dump(*device, top));
}

INSTANTIATE_TEST_SUITE_P(MiniDrv, ItemProperties,
                         ::testing::Values(DeviceCase{"flatbed", false, false, false, false},
                                           DeviceCase{"feeder-duplex", true, true, false, false},
                                           DeviceCase{"scroll-duplex", true, true, true, false},
                                           DeviceCase{"tma", false, false, false, true}),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in parameter
                           // names, so "feeder-duplex" becomes "feeder_duplex".
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// The extents and resolution rules on the flatbed: an 8.5-inch bed at 200 dpi.
TEST_F(MiniDrvItems, FlatbedExtentsAndResolutionsFollowTheDevice) {
  StartSim();
  OpenAndInitialize();
  CQXwiaMiniDrv::ScanExtents e{};
  // maxX scales with the requested resolution over the 8.5-inch bed: 8.5 × 1000 = 8500, and 8.5 ×
  // 300 = 2550.
  ASSERT_EQ(driver->GetExtents(false, false, 1000, 1000, &e), S_OK);
  EXPECT_EQ(e.maxX, 8500);
  ASSERT_EQ(driver->GetExtents(false, false, 300, 300, &e), S_OK);
  EXPECT_EQ(e.maxX, 2550);
  // Asking with both flags true, a zero X resolution or a null output is refused before any extent
  // is computed.
  EXPECT_EQ(driver->GetExtents(true, true, 300, 300, &e), E_INVALIDARG);
  EXPECT_EQ(driver->GetExtents(false, false, 0, 300, &e), E_INVALIDARG);
  EXPECT_EQ(driver->GetExtents(false, false, 300, 300, nullptr), E_POINTER);
  LONG def = 0, quality = 0;
  std::vector<LONG> x, y;
  ASSERT_EQ(driver->GetResolutions(false, false, &def, &quality, &x, &y), S_OK);
  EXPECT_EQ(def, 200);
  EXPECT_EQ(quality, 300);
  EXPECT_EQ(x, (std::vector<LONG>{75, 100, 200, 300, 600, 1200}));  // up to the larger maximum (Y 1200)
  EXPECT_EQ(x, y);
}

// ---------------------------------------------------------------------------------------------
// Tree, capabilities and commands through the host.

TEST_F(MiniDrvItems, CapabilitiesListEventsFirstAndAreAddedOnce) {
  StartSim();
  DeviceKey key = UsbDevice();
  key.events = {{"Scan", {{"", std::string("Scan button")}, {"Index", DWORD(0)},
                          {"GUID", std::string("{A6C5A715-8C6E-11D2-977A-0000F87A926F}")}}}};
  ASSERT_EQ(Open(u"0000", key), S_OK);
  ASSERT_EQ(device->InitializeWia(), S_OK);
  // The second round must give the same five entries. This shows that the event from the device
  // key is not appended again on a repeated query.
  for (int round = 0; round < 2; ++round) {
    std::vector<platform::testing::AcquisitionCapability> all;
    ASSERT_EQ(device->Capabilities(WIA_DEVICE_COMMANDS | WIA_DEVICE_EVENTS, &all), S_OK);
    std::vector<std::u16string> names;
    for (const auto& c : all) names.push_back(c.name);
    // The events come first: the two connection events, then the key's own "Scan button". The two
    // commands follow.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Device connected", u"Device disconnected", u"Scan button",
                                                  u"Synchronize", u"Build device tree"}));
    ASSERT_EQ(all.size(), 5u);
    // The key's event takes its name from the key's default value (the empty name) and its GUID
    // from the "GUID" value.
    EXPECT_EQ(all[2].flags, ULONG(WIA_NOTIFICATION_EVENT | WIA_ACTION_EVENT));
    EXPECT_EQ(GuidText(all[2].guid), "{A6C5A715-8C6E-11D2-977A-0000F87A926F}");
    EXPECT_EQ(all[3].icon, u"sti.dll,-2000");
    EXPECT_TRUE(IsEqualGUID(all[0].guid, WIA_EVENT_DEVICE_CONNECTED));
  }
  std::vector<platform::testing::AcquisitionCapability> part;
  // Each flag filters the list on its own: commands alone give 2 entries, events alone give 3.
  ASSERT_EQ(device->Capabilities(WIA_DEVICE_COMMANDS, &part), S_OK);
  EXPECT_EQ(part.size(), 2u);
  ASSERT_EQ(device->Capabilities(WIA_DEVICE_EVENTS, &part), S_OK);
  EXPECT_EQ(part.size(), 3u);
  EXPECT_EQ(device->Capabilities(4, &part), E_INVALIDARG);
}

TEST_F(MiniDrvItems, SynchronizeRebuildsTheTreeAndTheTreeCommandIsNotImplemented) {
  StartSim();
  OpenAndInitialize();
  IWiaDrvItem* before = driver->RootItem();
  // The tree command is refused and leaves the driver's root as it was. Synchronize then replaces
  // it with a new root.
  EXPECT_EQ(device->Command(WIA_CMD_BUILD_DEVICE_TREE), E_NOTIMPL);
  EXPECT_EQ(driver->RootItem(), before);
  EXPECT_EQ(device->Command(WIA_CMD_SYNCHRONIZE), S_OK);
  IWiaDrvItem* after = driver->RootItem();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  // The old root the host holds is disconnected; the new tree has its top item again.
  LONG flags = 0;
  IWiaDrvItem* old = nullptr;
  // root is the host's handle from before Synchronize. It still maps to the old driver item, which
  // now carries the disconnected flag.
  ASSERT_EQ(wiasGetDrvItem(root, &old), S_OK);
  ASSERT_EQ(old->GetItemFlags(&flags), S_OK);
  EXPECT_TRUE(flags & WiaItemTypeDisconnected);
  IWiaDrvItem* child = nullptr;
  ASSERT_EQ(after->GetFirstChildItem(&child), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(child->GetFullItemName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"0000\\Root\\Top");
  SysFreeString(name);
}

TEST_F(MiniDrvItems, FormatInfoIsMemoryBitmapByCallbackAndBitmapFile) {
  StartSim();
  OpenAndInitialize();
  LONG count = 0, error = 7;
  WIA_FORMAT_INFO* info = nullptr;
  IWiaMiniDrv* wia = device->MiniDriver();
  // The top item offers two formats: a memory bitmap by callback, then a bitmap file.
  ASSERT_EQ(wia->drvGetWiaFormatInfo(top, 0, &count, &info, &error), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(IsEqualGUID(info[0].guidFormatID, WiaImgFmt_MEMORYBMP));
  EXPECT_EQ(info[0].lTymed, TYMED_CALLBACK);
  EXPECT_TRUE(IsEqualGUID(info[1].guidFormatID, WiaImgFmt_BMP));
  EXPECT_EQ(info[1].lTymed, TYMED_FILE);
  WIA_FORMAT_INFO* again = nullptr;
  ASSERT_EQ(wia->drvGetWiaFormatInfo(top, 0, &count, &again, &error), S_OK);
  // A second call hands out the very same array rather than a new one.
  EXPECT_EQ(again, info);
  EXPECT_EQ(wia->drvGetWiaFormatInfo(top, 0, nullptr, &again, &error), E_INVALIDARG);
}

// Reading refreshes the connection, the feeder state and the sizes of the chosen line.
TEST_F(MiniDrvItems, ReadingRefreshesConnectionFeederAndSizes) {
  qxsim::Identity id;
  id.hasFeeder = true;
  id.feederPages = 2;
  StartSim(id);
  OpenAndInitialize();
  LONG value = -1;
  // The 1700 pixels are 8.5 inch × 200 dpi, at 3 bytes each for 24 bits.
  ASSERT_EQ(device->ReadLong(top, WIA_IPA_BYTES_PER_LINE, &value), S_OK);
  EXPECT_EQ(value, 1700 * 3);  // 8.5 inch at 200 dpi, 24 bits
  ASSERT_EQ(device->ReadLong(top, WIA_IPA_MIN_BUFFER_SIZE, &value), S_OK);
  // 262144 is 256 × 1024, the least buffer kept while a line is this short.
  EXPECT_EQ(value, 262144);
  ASSERT_EQ(device->ReadLong(top, WIA_IPA_ITEM_SIZE, &value), S_OK);
  // 3508 device lines scaled to 200 dpi give 3508 × 200 / 300 = 2338.67, taken as 2338. The extra
  // 40 bytes are the info header; 24 bits need no palette.
  EXPECT_EQ(value, 1700 * 3 * 2338 + 40);  // A4 (3508 device lines) at 200 dpi, and the info header
  ASSERT_EQ(device->ReadLong(root, WIA_DPS_DOCUMENT_HANDLING_STATUS, &value), S_OK);
  EXPECT_EQ(value, FEED_READY);
  EXPECT_EQ(driver->FeederCapacity(), 50u);
}

}  // namespace
}  // namespace minidrvtest
