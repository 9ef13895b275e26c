// The session object: initDriver and closeDriver against scanlib over the simulated scanner (USB
// and network), the optional interfaces answered and refused through the peer, the profile from
// the device, failures without a toolkit code, and the mapping of toolkit codes.
#include <gtest/gtest.h>

#include <cstring>

#include "CScanAttrib.h"
#include "ControlTestSupport.h"

namespace controltest {
namespace {

using Names = std::vector<std::string>;

// The interface names Init must query first, in this order. Only this prefix of peer->Queried() is
// compared, so later queries do not fail the test.
const Names kQueryOrder = {"IADF2", "IXPA",    "INVRAMWrapper", "ICompression", "ILampTimer",
                           "IControlPanel", "IHWProperty", "IADF3", "IRGBMatrix", "IReserve",
                           "IXPA2", "IXPA3", "ISPF", "IResCCD"};

// SessionTest adds nothing to ControlTest. Each test starts its own simulated device with StartUsb
// or StartNetwork before calling Init.
class SessionTest : public ControlTest {};

TEST_F(SessionTest, InitDriverOverUsbAsksInOrderAndReadsTheDevice) {
  // Feeder(true) gives the device a duplex feeder, which is why both adfAvailable and
  // duplexAvailable report true below.
  StartUsb(Feeder(true));
  ASSERT_EQ(S_OK, Init());
  Names asked = peer->Queried();
  ASSERT_GE(asked.size(), kQueryOrder.size());
  // With 14 expected names, asked[0] to asked[13] must match exactly. The ASSERT_GE above stops
  // the iterator from running past a shorter list.
  EXPECT_EQ(kQueryOrder, Names(asked.begin(), asked.begin() + long(kQueryOrder.size())));
  // byModelNumber is read as a C string, so this check relies on the simulated model number being
  // NUL-terminated inside the array.
  EXPECT_STREQ("SIMSCAN 1000", reinterpret_cast<const char*>(session->ScannerCaps().byModelNumber));
  // Interfaces scanlib does not answer stay unused: no adapter, no first-use date, no matrix.
  bool b = true;
  EXPECT_EQ(S_OK, session->tmaAvailable(&b));
  EXPECT_FALSE(b);
  DWORD date = 0;
  EXPECT_EQ(E_FAIL, session->getFirstUseDate(&date));
  EXPECT_EQ(S_OK, session->adfAvailable(&b));
  EXPECT_TRUE(b);
  EXPECT_EQ(S_OK, session->duplexAvailable(&b));
  EXPECT_TRUE(b);
  // The tone maps exist and the gamma table follows the device's geometry.
  DWORD n = 0, w = 0;
  session->getGammaEntriesPerChannel(&n);
  session->getGammaBytesPerEntry(&w);
  // The table size is the product of the two values read back. For example, 256 entries of 2 bytes
  // would need 512 bytes.
  EXPECT_EQ(n * w, session->GammaTableSize());
  // Init resets the scanner and reads its capabilities exactly once each.
  EXPECT_EQ(1, peer->Calls("ResetScanner"));
  EXPECT_EQ(1, peer->Calls("GetScannerCapabilities"));
}

TEST_F(SessionTest, InitDriverOverTheNetworkAndCloseKeepsOrClosesTheSession) {
  StartNetwork();
  ASSERT_EQ(S_OK, Init());
  DWORD state = 0;
  // The state is ready or waiting depending on the peer's user-ready state, which this test leaves
  // at its default.
  ASSERT_EQ(S_OK, session->getNetworkState(&state));  // reserves the device
  EXPECT_TRUE(state == NETWORK_SCAN_READY || state == NETWORK_SCAN_WAITING) << state;
  // Close 0 releases the reservation and leaves the session open.
  EXPECT_EQ(S_OK, session->closeDriver(false));
  EXPECT_EQ(1, peer->Calls("JobReleaseHW"));
  EXPECT_EQ(0, peer->Calls("CloseScannerSession"));
  bool locked = false;
  // Only the call's success is checked. The locked value itself is not asserted.
  EXPECT_EQ(S_OK, session->isScannerLocked(&locked));
  EXPECT_EQ(S_OK, session->closeDriver(true));
  EXPECT_EQ(1, peer->Calls("CloseScannerSession"));
  // JobReleaseHW stays at 1, so the full close after a partial close does not release the
  // reservation a second time.
  EXPECT_EQ(1, peer->Calls("JobReleaseHW"));
  // Queries that need the initialised object refuse now.
  ScanGeometry g{};
  // Once the session is closed, getGeometry returns E_FAIL.
  EXPECT_EQ(E_FAIL, session->getGeometry(&g));
}

// A USB device holds no network reservation, so closing never calls JobReleaseHW.
TEST_F(SessionTest, CloseOnUsbClosesTheSessionOnly) {
  StartUsb();
  ASSERT_EQ(S_OK, Init());
  EXPECT_EQ(S_OK, session->closeDriver(true));
  EXPECT_EQ(0, peer->Calls("JobReleaseHW"));
  EXPECT_EQ(1, peer->Calls("CloseScannerSession"));
}

TEST_F(SessionTest, ProfileFromTheDeviceIsReadToItsLastByte) {
  qxsim::Identity id;
  id.model21 = "QX-70";
  id.spf = "VERSION\n3\nFB\n1.2 0 0 0 1.3 0 0 0 1.4\n";  // the last section on the last line
  StartUsb(id);
  ASSERT_EQ(S_OK, Init());
  EXPECT_EQ(1, peer->Calls("GetSPFData"));
  SpfMatrix3x3 fb{};
  ASSERT_EQ(S_OK, session->getFBMatrixAttrib(&fb));
  // s[0], s[4] and s[8] are the diagonal of the row-major 3x3 matrix, so they must match 1.2, 1.3
  // and 1.4 from the FB line.
  EXPECT_DOUBLE_EQ(1.2, fb.s[0]);
  EXPECT_DOUBLE_EQ(1.3, fb.s[4]);
  EXPECT_DOUBLE_EQ(1.4, fb.s[8]);
}

// When the size is zero, GetSPFData is never called. The diagonal of 2 in spfText must therefore
// not show up in the loaded profile.
TEST_F(SessionTest, ProfileByNameWhenTheDeviceHasNoneOrSizeZero) {
  StartUsb();
  peer->spfText = "FB\n2 0 0 0 2 0 0 0 2";
  peer->spfSize = 0;
  ASSERT_EQ(S_OK, Init());
  EXPECT_EQ(0, peer->Calls("GetSPFData"));
  SpfMatrix3x3 fb{};
  ASSERT_EQ(S_OK, session->getFBMatrixAttrib(&fb));
  EXPECT_NE(2.0, fb.s[0]);  // not the device's text
}

TEST_F(SessionTest, AHugeDeviceProfileSizeIsCutAsTheLoaderCutsIt) {
  StartUsb();
  peer->spfText = "FB\n1.1 0 0 0 1.1 0 0 0 1.1\n" + std::string(20000, ' ');
  // A size of 0xFFFFFFFF is not fatal. The profile is still fetched once, and the FB section at
  // the head of the text parses to 1.1.
  peer->spfSize = 0xFFFFFFFF;
  ASSERT_EQ(S_OK, Init());
  EXPECT_EQ(1, peer->Calls("GetSPFData"));
  SpfMatrix3x3 fb{};
  ASSERT_EQ(S_OK, session->getFBMatrixAttrib(&fb));
  EXPECT_DOUBLE_EQ(1.1, fb.s[0]);
}

TEST_F(SessionTest, NothingOptionalAnswered) {
  StartUsb(Feeder(true));
  // OnlyScanner leaves every optional interface unanswered. The profile capabilities are then
  // never asked for, the feeder counts as absent even though the device has one, and compression
  // is limited to type 1.
  peer->OnlyScanner();
  ASSERT_EQ(S_OK, Init());
  EXPECT_EQ(1, peer->Calls("GetScannerCapabilities"));
  EXPECT_EQ(1, peer->Calls("ResetScanner"));
  EXPECT_EQ(0, peer->Calls("GetSPFCapabilities"));
  bool b = true;
  session->adfAvailable(&b);
  EXPECT_FALSE(b);
  DWORD v = 0;
  session->getCompressionTypesSupported(&v);
  EXPECT_EQ(1u, v);
  EXPECT_EQ(S_OK, session->setCompressionType(1));
  EXPECT_EQ(E_INVALIDARG, session->setCompressionType(4));
  // The scan attributes object is created even without a profile interface.
  ASSERT_NE(nullptr, session->ScanAttrib());
}

TEST_F(SessionTest, FeederReportedAbsentIsReleased) {
  StartUsb(Feeder(false));
  ADF2_CAPABILITIES none{};
  // A zeroed ADF2 capability record makes the feeder count as absent. adfReady then succeeds with
  // false, while getADFType is refused as a programming error.
  peer->adf2Caps = none;
  ASSERT_EQ(S_OK, Init());
  bool b = true;
  session->adfAvailable(&b);
  EXPECT_FALSE(b);
  bool ready = true;
  EXPECT_EQ(S_OK, session->adfReady(&ready));
  EXPECT_FALSE(ready);
  DWORD type = 0;
  EXPECT_EQ(KESTA_E_PROGRAMMER, session->getADFType(&type));
}

TEST_F(SessionTest, ToolkitInterfacesAnsweredByThePeer) {
  StartUsb();
  XPA_CAPABILITIES xpa{};
  xpa.byHasXPA = 1;
  xpa.wLampWarmupTime = 2;
  peer->xpaCaps = xpa;
  peer->xpaLamp = 0;
  std::vector<XPA_TEMPLATE> templates(3);
  for (DWORD i = 0; i < 3; ++i) {
    templates[i].dwType = 10 + i;
    templates[i].dwMaximumWidth = 100 * (i + 1);
  }
  peer->templates = templates;
  NVRAM_CAPABILITIES nv{};
  nv.dwFlags = NVRAM_HAS_SCAN_COUNT;
  peer->nvramCaps = nv;
  peer->nvram[NVRAM_SCAN_COUNT] = 0xFFFFFFFF;
  RGB_MATRIX_CAPABILITIES matrix{};
  matrix.byMatrixSupported = 1;
  peer->matrixCaps = matrix;
  peer->lampTimer = true;
  std::array<RESCCD_TABLE, 3> tables{};
  tables[0].wRows = 3;
  tables[0].rows[0] = {300, 300, 2, 0};
  tables[0].rows[1] = {600, 600, 4, 0};
  tables[0].rows[2] = {600, 1200, 4, 0};
  peer->resCCD = tables;
  ASSERT_EQ(S_OK, Init());

  // The templates are read from the highest index down to 0.
  EXPECT_EQ((std::vector<unsigned short>{2, 1, 0}), peer->templateReads);
  DWORD v = 0;
  EXPECT_EQ(S_OK, session->getXPATemplateType(1, &v));
  // Index 1 holds dwType 10 + 1 = 11. Index 3 is past the three templates, so it is refused.
  EXPECT_EQ(11u, v);
  EXPECT_EQ(E_INVALIDARG, session->getXPATemplateType(3, &v));
  // Template 2 was given a maximum width of 100 * (2 + 1) = 300.
  EXPECT_EQ(S_OK, session->getMaxWidth(true, 2, false, &v));
  EXPECT_EQ(300u, v);
  // The scan count stored as 0xFFFFFFFF reads back as 0.
  EXPECT_EQ(S_OK, session->getNVRAMValue(&v));
  EXPECT_EQ(0u, v);
  bool b = false;
  session->tmaAvailable(&b);
  EXPECT_TRUE(b);
  // The matrix goes out only once it was set.
  session->rgbMatrixAvailable(&b);
  EXPECT_FALSE(b);
  const double m[9] = {1, 0.1, 0, 0, 1, 0, 0, 0, 0.9};
  session->setRGBMatrix(m);
  EXPECT_EQ(S_OK, session->applyRGBMatrix());
  EXPECT_EQ(std::vector<double>(m, m + 9), peer->matrixSent);
  // Lamp timer values by mode.
  EXPECT_EQ(S_OK, session->setLampTimer(0));
  EXPECT_EQ(S_OK, session->setLampTimer(2));
  EXPECT_EQ(E_INVALIDARG, session->setLampTimer(3));
  EXPECT_EQ((std::vector<unsigned char>{1, 60}), peer->lampTimerValues);
  // The row count of table 0 is the 3 set above.
  EXPECT_EQ(3u, session->ResCCDRows(0));
}

TEST_F(SessionTest, FailureWithoutToolkitCodeIsNotSuccess) {
  StartUsb();
  // Code 0 still means failure. Init returns KESTA_E_UNKNOWN rather than S_OK and never reaches
  // ResetScanner.
  peer->Fail("GetScannerCapabilities", 0);
  EXPECT_EQ(KESTA_E_UNKNOWN, Init());
  EXPECT_EQ(0, peer->Calls("ResetScanner"));
  // The profile and the tone maps are still made; the object is not initialised.
  EXPECT_NE(nullptr, session->ScanAttrib());
  ScanGeometry g{};
  EXPECT_EQ(E_FAIL, session->getGeometry(&g));
}

TEST_F(SessionTest, OpenFailureTakesNoLock) {
  StartUsb();
  // Open code 3 maps to KESTA_E_SCANNER_NOT_FOUND, and no lock is attempted after the open fails.
  peer->Fail("OpenScannerSession", 3);
  EXPECT_EQ(KESTA_E_SCANNER_NOT_FOUND, Init());
  EXPECT_EQ(0, peer->Calls("LockScanner"));
}

TEST_F(SessionTest, LockFailureLeavesTheSessionOpen) {
  StartUsb();
  // Lock code 5 maps to KESTA_E_SCANNER_IN_USE, and the capabilities are never read.
  peer->Fail("LockScanner", 5);
  EXPECT_EQ(KESTA_E_SCANNER_IN_USE, Init());
  EXPECT_EQ(0, peer->Calls("GetScannerCapabilities"));
}

TEST_F(SessionTest, SensorTableRowCountIsBoundedByTheRecord) {
  StartUsb();
  std::array<RESCCD_TABLE, 3> tables{};
  // The table claims 0xFFFF rows but holds only kResCCDMaxRows. Row i has resolution 100 + 10 * i,
  // and only the last row carries the value 4.
  tables[0].wRows = 0xFFFF;
  for (unsigned i = 0; i < kResCCDMaxRows; ++i)
    tables[0].rows[i] = {WORD(100 + 10 * i), WORD(100 + 10 * i), BYTE(i == kResCCDMaxRows - 1 ? 4 : 0), 0};
  peer->resCCD = tables;
  ASSERT_EQ(S_OK, Init());
  ASSERT_EQ(S_OK, session->firstScanInit(Props()));
  // The last row the record holds is found; nothing beyond it is read.
  ScanGeometry g = Geometry(300, 0, 0, 100, 100);
  g.maxXResolution = g.maxYResolution = 2000;
  // The last row's resolution gives kind 2. 2000 matches no row, so the second call gives kind 0.
  g.xResolution = g.yResolution = 100 + 10 * (kResCCDMaxRows - 1);
  bool a = false;
  DWORD kind = 9;
  ASSERT_EQ(S_OK, session->initGeom2(&g, 0, &a, &kind));
  EXPECT_EQ(2u, kind);
  g.xResolution = g.yResolution = 2000;
  ASSERT_EQ(S_OK, session->initGeom2(&g, 0, &a, &kind));
  EXPECT_EQ(0u, kind);
  ScanGeomControl k{};
  ASSERT_EQ(S_OK, session->CQXScan::getGeomControl(&k));
  // Each geometry list holds 25 resolutions, from 100 up to 100 + 10 * 24 = 340.
  EXPECT_EQ(25, k.entries[kGeomXListCount]);
  EXPECT_EQ(25, k.entries[kGeomYListCount]);
  EXPECT_EQ(100, k.entries[kGeomXList]);
  EXPECT_EQ(340, k.entries[kGeomXList + 24]);
}

// mapScanError as one table.
struct MapCase {
  const char* name;
  unsigned long code;
  bool scroll;
  bool useXPA;
  HRESULT expected;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MapScanErrorTest : public ControlTest, public ::testing::WithParamInterface<MapCase> {};

// Every device here has an adapter so that putTMASelect can select it. A scroll case also sets
// paper path 1, which changes the meaning of code 101.
TEST_P(MapScanErrorTest, Maps) {
  const MapCase& c = GetParam();
  StartUsb();
  XPA_CAPABILITIES xpa{};
  xpa.byHasXPA = 1;
  peer->xpaCaps = xpa;
  if (c.scroll) {
    SCANNER_CAPABILITIES caps{};
    std::memcpy(caps.byModelNumber, "SCROLL", 7);
    caps.wPaperPath = 1;
    peer->scannerCaps = caps;
  }
  // Init's result is not checked, because only mapScanError is under test.
  Init();
  if (c.useXPA) session->putTMASelect(true);
  EXPECT_EQ(c.expected, session->mapScanError(c.code));
}

// The page-end codes 15 and 102 map to KESTA_E_UNKNOWN when mapped directly. The same code maps
// differently by device: 7 depends on whether the adapter is selected, and 101 depends on scroll
// versus sheet feeder.
INSTANTIATE_TEST_SUITE_P(
    Codes, MapScanErrorTest,
    ::testing::Values(MapCase{"none", 0, false, false, S_OK},
                      MapCase{"session", 1, false, false, KESTA_E_PROGRAMMER},
                      MapCase{"property", 14, false, false, KESTA_E_PROGRAMMER},
                      MapCase{"not_found", 3, false, false, KESTA_E_SCANNER_NOT_FOUND},
                      MapCase{"lock", 5, false, false, KESTA_E_SCANNER_IN_USE},
                      MapCase{"lamp_flatbed", 7, false, false, KESTA_E_FLATBED_LAMP_FAILED},
                      MapCase{"lamp_adapter", 7, false, true, KESTA_E_TMA_CALIBRATION_FAILED},
                      MapCase{"memory", 8, false, false, E_OUTOFMEMORY},
                      MapCase{"comm", 12, false, false, KESTA_E_SCANNER_COMMUNICATION_FAILED},
                      MapCase{"comm_net", 401, false, false, KESTA_E_SCANNER_COMMUNICATION_FAILED},
                      MapCase{"end_of_page", 15, false, false, KESTA_E_UNKNOWN},
                      MapCase{"cancel", 16, false, false, KESTA_E_CANCEL_PRESSED},
                      MapCase{"busy", 18, false, false, KESTA_E_NETWORK_SCANNER_IN_USE},
                      MapCase{"jam", 100, false, false, KESTA_E_ADF_JAMMED},
                      MapCase{"empty_sheetfed", 101, false, false, KESTA_E_ADF_EMPTY},
                      MapCase{"empty_scroll", 101, true, false, KESTA_E_NEEDS_PAPER},
                      MapCase{"adf_end", 102, false, false, KESTA_E_UNKNOWN},
                      MapCase{"pick", 108, false, false, KESTA_E_ADF_PICK_FAILED},
                      MapCase{"tma", 300, false, false, KESTA_E_TMA_CALIBRATION_FAILED},
                      MapCase{"spf", 500, false, false, KESTA_E_UNKNOWN}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace controltest
