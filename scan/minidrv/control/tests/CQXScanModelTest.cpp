// Queries, image type, geometry, tone map and the model rules of the session object over the
// simulated scanner, with records changed through the peer.
#include <gtest/gtest.h>

#include <cstring>

#include "ControlTestSupport.h"
#include "SpfPacker.h"
#include "platform/Files.h"

namespace controltest {
namespace {

// The session runs over a simulated USB scanner. Edits to its records must be installed after
// StartUsb and before Init, which is when the session reads them.
class ModelTest : public ControlTest {
 protected:
  // The session over a USB device whose capability record the peer edits.
  void StartWith(std::function<void(SCANNER_CAPABILITIES&)> edit, qxsim::Identity id = {}) {
    StartUsb(id);
    peer->editScannerCaps = std::move(edit);
    ASSERT_EQ(S_OK, Init());
  }
};

// initImtyp: data type and depth fitted to the flatbed's lists and modes.
struct TypeCase {
  const char* name;
  std::vector<uint8_t> colour, grey;
  DWORD modes;
  bool deep;
  // In and out records hold data type, bit depth and dither. The rows treat type 0 as colour and 1
  // as grey.
  ImageTypeRecord in, out;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ImageTypeTest : public ModelTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ImageTypeTest, Fits) {
  const TypeCase& c = GetParam();
  StartWith([&c](SCANNER_CAPABILITIES& s) {
    // All eight entries are cleared first, so a list shorter than eight ends in zeros.
    std::memset(s.byColorBitsPerChannel, 0, 8);
    std::memset(s.byGreyBitsPerChannel, 0, 8);
    std::copy(c.colour.begin(), c.colour.end(), s.byColorBitsPerChannel);
    std::copy(c.grey.begin(), c.grey.end(), s.byGreyBitsPerChannel);
    s.dwScanModesSupported = c.modes;
    s.wGreyChannelsSupported = 8;
  });
  // The fourth Props argument is the deep flag that `deep` selects per row.
  ASSERT_EQ(S_OK, session->firstScanInit(Props(false, false, false, c.deep)));
  ImageTypeRecord r = c.in;
  ASSERT_EQ(S_OK, session->initImtyp(&r));
  EXPECT_EQ(c.out.dataType, r.dataType);
  EXPECT_EQ(c.out.bitDepth, r.bitDepth);
  EXPECT_EQ(c.out.dither, r.dither);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ImageTypeTest,
    ::testing::Values(TypeCase{"deep_grey_becomes_deep_colour", {8, 16}, {8}, 7, true, {1, 16, 0}, {0, 16, 0}},
                      TypeCase{"grey_drops_dither", {8, 16}, {8}, 7, false, {1, 8, 1}, {1, 8, 0}},
                      TypeCase{"one_bit_without_line_art", {8}, {8}, 3, false, {1, 1, 0}, {1, 8, 0}},
                      TypeCase{"one_bit_keeps_dither", {8}, {1, 8}, 7, false, {1, 1, 1}, {1, 1, 1}},
                      TypeCase{"grey_without_grey_mode", {8}, {8}, 5, false, {1, 8, 0}, {0, 8, 0}},
                      TypeCase{"colour_above_the_list", {8, 12}, {8}, 7, false, {0, 16, 0}, {0, 12, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, GeometryCutsTheWindowAndClampsResolutions) {
  StartUsb();
  ASSERT_EQ(S_OK, Init());
  ASSERT_EQ(S_OK, session->firstScanInit(Props()));
  ScanGeometry g = Geometry(300, 100, 0, 2550, 300);
  g.maxWidth = 2550;
  bool a = true;
  DWORD kind = 7;
  ASSERT_EQ(S_OK, session->initGeom2(&g, 0, &a, &kind));
  // The window is cut at maxWidth: left 100 plus width 2450 gives 2550.
  EXPECT_EQ(100, g.left);
  EXPECT_EQ(2450, g.windowWidth);
  EXPECT_EQ(0u, kind);  // no sensor table
  g = Geometry(50, 0, 0, 100, 100);
  ASSERT_EQ(S_OK, session->initGeom2(&g, 0, &a, &kind));
  // A request of 50 dpi comes back as 75, the lowest entry of the model's resolution list.
  EXPECT_EQ(75, g.scanXResolution);
  EXPECT_EQ(75, g.scanYResolution);
  EXPECT_EQ(600, g.windowWidth);
  ScanGeometry copy{};
  ASSERT_EQ(S_OK, session->getGeometry(&copy));
  // getGeometry returns exactly the record the last initGeom2 left.
  EXPECT_EQ(0, std::memcmp(&copy, &g, sizeof g));
}

TEST_F(ModelTest, GammaTableOfOneByteEntriesIsTheIdentity) {
  StartWith([](SCANNER_CAPABILITIES& s) {
    s.dwGammaEntriesPerChannel = 256;
    s.dwGammaMaxEntryValue = 255;
    s.dwGammaBytesPerEntry = 1;
  });
  // 256 entries of one byte each give a 256-byte table per channel.
  ASSERT_EQ(256u, session->GammaTableSize());
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(i, session->GammaTable(c)[i]) << i;
}

TEST_F(ModelTest, GammaTableOfTwoByteEntries) {
  StartWith([](SCANNER_CAPABILITIES& s) {
    s.dwGammaEntriesPerChannel = 4096;
    s.dwGammaMaxEntryValue = 4095;
    s.dwGammaBytesPerEntry = 2;
  });
  // 4096 entries of two bytes give 8192 bytes.
  ASSERT_EQ(8192u, session->GammaTableSize());
  for (int i = 0; i < 4096; ++i) {
    const BYTE* t = session->GammaTable(1);
    // Entries are little-endian: the low byte comes first.
    ASSERT_EQ(i, t[2 * i] | t[2 * i + 1] << 8) << i;  // identity entry 16 i, shifted right by 4
  }
  // A deep flatbed scan applies the gamma curve: the table rises faster than the identity.
  ASSERT_EQ(S_OK, session->firstScanInit(Props(false, false, false, true)));
  // The deep scan must be set up before createScannerTonemap, because that call builds the table
  // from the scan settings.
  ASSERT_EQ(S_OK, session->createScannerTonemap());
  const BYTE* t = session->GammaTable(0);
  // Entry 1024 of the curve lies above 1024, the value of the identity table at that index.
  EXPECT_GT(t[2 * 1024] | t[2 * 1024 + 1] << 8, 1024);
}

struct GammaCase {
  const char* name;
  DWORD entries, maxValue, bytes;
};
void PrintTo(const GammaCase& c, std::ostream* os) { *os << c.name; }

class GammaGeometryTest : public ModelTest, public ::testing::WithParamInterface<GammaCase> {};

TEST_P(GammaGeometryTest, UnusableGeometryMakesNoTable) {
  const GammaCase& c = GetParam();
  StartWith([&c](SCANNER_CAPABILITIES& s) {
    s.dwGammaEntriesPerChannel = c.entries;
    s.dwGammaMaxEntryValue = c.maxValue;
    s.dwGammaBytesPerEntry = WORD(c.bytes);
  });
  // Each row breaks one part of the gamma geometry. The table then has size zero,
  // createScannerTonemap still succeeds, and no table pointer is given.
  EXPECT_EQ(0u, session->GammaTableSize());
  EXPECT_EQ(S_OK, session->createScannerTonemap());
  EXPECT_EQ(nullptr, session->GammaTable(0));
}

INSTANTIATE_TEST_SUITE_P(Rows, GammaGeometryTest,
                         ::testing::Values(GammaCase{"entries_not_a_power_of_two", 1000, 255, 1},
                                           GammaCase{"entries_above_65536", 131072, 255, 2},
                                           GammaCase{"no_entries", 0, 255, 1},
                                           GammaCase{"maximum_wraps", 256, 0xFFFFFFFF, 1},
                                           GammaCase{"maximum_not_a_power_of_two_less_one", 256, 1000, 2},
                                           GammaCase{"three_byte_entries", 256, 255, 3},
                                           GammaCase{"huge_count", 0x40000000, 255, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The model's fixed resolution list against the device's largest resolution.
struct ListCase {
  const char* name;
  WORD maxX, maxY;
  std::vector<int32_t> list;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ResolutionListTest : public ModelTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ResolutionListTest, CutAtTheLimit) {
  const ListCase& c = GetParam();
  StartWith([&c](SCANNER_CAPABILITIES& s) {
    s.wMaximumXResolution = c.maxX;
    s.wMaximumYResolution = c.maxY;
  });
  ScanGeomControl k{};
  // getGeomControl fails until firstScanInit has run.
  EXPECT_EQ(E_FAIL, session->getGeomControl(&k));  // before firstScanInit
  ASSERT_EQ(S_OK, session->firstScanInit(Props()));
  ASSERT_EQ(S_OK, session->getGeomControl(&k));
  const int n = int(c.list.size());
  // Both the X and Y lists are cut at the larger of the two device maxima. In up_to_250, 250 keeps
  // 200 but drops 300. In up_to_1200, the Y maximum of 1200 sets the cut. A maximum of 12000 keeps
  // the whole list, which ends at 9600.
  EXPECT_EQ(n, k.entries[kGeomXListCount]);
  EXPECT_EQ(n, k.entries[kGeomYListCount]);
  EXPECT_EQ(c.list, std::vector<int32_t>(k.entries + kGeomXList, k.entries + kGeomXList + n));
  EXPECT_EQ(c.list, std::vector<int32_t>(k.entries + kGeomYList, k.entries + kGeomYList + n));
  EXPECT_EQ(100, k.entries[14]);
  EXPECT_EQ(int32_t(c.maxX), k.entries[19]);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ResolutionListTest,
    ::testing::Values(ListCase{"up_to_1200", 600, 1200, {75, 100, 200, 300, 600, 1200}},
                      ListCase{"up_to_250", 250, 200, {75, 100, 200}},
                      ListCase{"above_9600", 12000, 600, {75, 100, 200, 300, 600, 1200, 2400, 4800, 9600}}),
    [](const auto& info) { return std::string(info.param.name); });

// Deep scans snap their resolution up on models with more than 8 bits a channel.
struct SnapCase {
  const char* name;
  const char* model;
  int32_t wanted, snapped;
  bool high;
};
void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class SnapTest : public ModelTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapTest, Snaps) {
  const SnapCase& c = GetParam();
  StartWith([&c](SCANNER_CAPABILITIES& s) {
    std::memset(s.byModelNumber, 0, 16);
    std::strncpy(reinterpret_cast<char*>(s.byModelNumber), c.model, 15);
    // A colour list of 8 and 16 makes the model deeper than 8 bits a channel, which the snapping
    // needs.
    s.byColorBitsPerChannel[0] = 8;
    s.byColorBitsPerChannel[1] = 16;
  });
  ASSERT_EQ(S_OK, session->firstScanInit(Props(false, false, false, true)));
  ScanGeometry g = Geometry(c.wanted, 0, 0, 100, 100);
  // The geometry allows 9600, so any cap in the rows comes from the model: SIMSCAN 1000 stops at
  // 1200, QX8400 goes to 4800 and sets the high flag, and QX-70 snaps 2000 to 2400 without it.
  g.maxXResolution = g.maxYResolution = 9600;
  bool raised = true, high = false;
  ASSERT_EQ(S_OK, session->initGeom(&g, 0, &raised, &high));
  // A deep snap never reports the raise flag, even when it raises the resolution.
  EXPECT_FALSE(raised);
  EXPECT_EQ(c.snapped, g.scanXResolution);
  EXPECT_EQ(c.snapped, g.scanYResolution);
  EXPECT_EQ(c.high, high);
}

INSTANTIATE_TEST_SUITE_P(Models, SnapTest,
                         ::testing::Values(SnapCase{"narrow_400", "SIMSCAN 1000", 400, 600, false},
                                           SnapCase{"narrow_700", "SIMSCAN 1000", 700, 1200, false},
                                           SnapCase{"narrow_3000", "SIMSCAN 1000", 3000, 1200, false},
                                           SnapCase{"wide_700", "QX8400", 700, 1200, true},
                                           SnapCase{"wide_3000", "QX8400", 3000, 4800, true},
                                           SnapCase{"wide_sim_2000", "QX-70", 2000, 2400, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, RaiseAndDefaultsAndModelRows) {
  StartUsb();
  ASSERT_EQ(S_OK, Init());
  ASSERT_EQ(S_OK, session->firstScanInit(Props()));
  ScanGeometry g = Geometry(400, 0, 0, 100, 100);
  bool raised = false, high = false;
  // Unlike the deep snaps, this call reports the raise: 400 comes back as 600 with the flag set.
  ASSERT_EQ(S_OK, session->initGeom(&g, 1, &raised, &high));
  EXPECT_TRUE(raised);
  EXPECT_EQ(600, g.scanXResolution);
  EXPECT_EQ(600, g.scanYResolution);
  DWORD v = 0;
  // Of the four combinations, only (true, true) is refused. The rest give 600, 300 and 200.
  EXPECT_EQ(E_INVALIDARG, session->getDefaultResolution(true, true, &v));
  EXPECT_EQ(S_OK, session->getDefaultResolution(true, false, &v));
  EXPECT_EQ(600u, v);
  EXPECT_EQ(S_OK, session->getDefaultResolution(false, true, &v));
  EXPECT_EQ(300u, v);
  EXPECT_EQ(S_OK, session->getDefaultResolution(false, false, &v));
  EXPECT_EQ(200u, v);
  bool b = false;
  EXPECT_EQ(S_OK, session->hasModelGeometry(&b));
  EXPECT_TRUE(b);
  // Gamma tables only for line art on the model.
  EXPECT_EQ(S_OK, session->isGammaTableSupported(&b));
  EXPECT_FALSE(b);
  const char* profile = nullptr;
  bool forceT = false;
  int group = 0;
  // SIMSCAN 1000 is mapped but names no profile, only forcing the "t" suffix. QX-70 names QX9100.
  // The unlisted QX-71 returns false.
  EXPECT_TRUE(CQXScanModel::ProfileMapping("SIMSCAN 1000", &profile, &forceT, &group));
  EXPECT_EQ(nullptr, profile);
  EXPECT_TRUE(forceT);
  EXPECT_TRUE(CQXScanModel::ProfileMapping("QX-70", &profile, &forceT, &group));
  EXPECT_STREQ("QX9100", profile);
  EXPECT_FALSE(CQXScanModel::ProfileMapping("QX-71", &profile, &forceT, &group));
}

// The profile a model loads: the mapped model name (or its own) followed by the device's sensor
// type, or "t" where the mapping forces it. Each row plants a profile file under the name it
// expects; a session that loads any other name gets the built-in matrix instead.
struct ProfileNameCase {
  const char* name;
  const char* model;
  bool sensorAnswered;  // the device names its sensor type ("t" from the simulated scanner)
  const char16_t* file;
};
void PrintTo(const ProfileNameCase& c, std::ostream* os) { *os << c.name; }

class ProfileNameTest : public ModelTest, public ::testing::WithParamInterface<ProfileNameCase> {};

TEST_P(ProfileNameTest, LoadsTheMappedNameWithTheSensorSuffix) {
  const ProfileNameCase& c = GetParam();
  const std::u16string folder = u"C:\\Program Files\\Common Files\\Corvane";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + u"\\Lumivex").c_str(), nullptr);
  // The FB matrix has 1.7 on its diagonal, so the test can tell this file apart from the built-in
  // matrix.
  const std::vector<uint8_t> blob = PackSpf("VERSION\n1\nFB\n1.7 0 0 0 1.7 0 0 0 1.7\n");
  HANDLE f = CreateFileW((folder + u"\\Lumivex\\" + c.file + u".spf").c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, blob.data(), DWORD(blob.size()), &written, nullptr));
  CloseHandle(f);
  StartUsb();
  const std::string model = c.model;
  peer->editScannerCaps = [model](SCANNER_CAPABILITIES& caps) {
    std::memset(caps.byModelNumber, 0, sizeof caps.byModelNumber);
    // The model name is cut to the field's size, and the memset leaves shorter names zero-filled.
    std::memcpy(caps.byModelNumber, model.data(), std::min(model.size(), sizeof caps.byModelNumber));
  };
  // The sensor-type string query fails, so the device names no sensor type and only a forced "t"
  // adds the suffix.
  if (!c.sensorAnswered) peer->Fail("GetHWPropString", 0x15);
  ASSERT_EQ(S_OK, Init());
  SpfMatrix3x3 fb{};
  ASSERT_EQ(S_OK, session->getFBMatrixAttrib(&fb));
  EXPECT_DOUBLE_EQ(1.7, fb.s[0]) << "the profile under another name was loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Models, ProfileNameTest,
    ::testing::Values(ProfileNameCase{"unmapped_with_sensor", "QX-71", true, u"qxQX-71t"},
                      ProfileNameCase{"unmapped_without_sensor", "QX-71", false, u"qxQX-71"},
                      ProfileNameCase{"mapped_keeps_the_sensor", "QX3975", false, u"qxQX3970"},
                      ProfileNameCase{"mapped_forces_t", "QX4050", false, u"qxQX4010t"},
                      ProfileNameCase{"own_name_forces_t", "QX5530", false, u"qxQX5530t"}),
    [](const auto& info) { return std::string(info.param.name); });

// Queries over the simulated identities.
struct QueryCase {
  const char* name;
  qxsim::Identity identity;
  bool network;
  std::function<void(qxsim::ScannerPeer&)> arrange;
  bool adf, duplex, preview;
  DWORD capacity, scannerType;
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class QueryTest : public ModelTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, Answers) {
  const QueryCase& c = GetParam();
  // Network rows start a network session; the others run over USB.
  if (c.network) StartNetwork(c.identity);
  else StartUsb(c.identity);
  // Row edits run after the start and before Init, so the session sees them when it reads the
  // records.
  if (c.arrange) c.arrange(*peer);
  ASSERT_EQ(S_OK, Init());
  bool b = false;
  DWORD v = 0;
  EXPECT_EQ(S_OK, session->adfAvailable(&b));
  EXPECT_EQ(c.adf, b);
  EXPECT_EQ(S_OK, session->duplexAvailable(&b));
  EXPECT_EQ(c.duplex, b);
  EXPECT_EQ(S_OK, session->isPreviewAllowed(&b, c.adf));
  EXPECT_EQ(c.preview, b);
  EXPECT_EQ(S_OK, session->getADFCapacity(&v));
  EXPECT_EQ(c.capacity, v);
  EXPECT_EQ(S_OK, session->getScannerType(&v));
  EXPECT_EQ(c.scannerType, v);
  EXPECT_EQ(S_OK, session->getCompressionTypesSupported(&v));
  EXPECT_EQ(5u, v);
  // The lamp: scanlib does not answer "CurrentLampOn", so the status decides.
  EXPECT_EQ(S_OK, session->isLampOn(&b, false));
  EXPECT_TRUE(b);
  LPWSTR firmware = nullptr;
  ASSERT_EQ(S_OK, session->getFirmwareVersion(&firmware));
  // The firmware and model strings belong to the caller, which frees them with CoTaskMemFree.
  EXPECT_EQ(std::u16string(u"1.0.na"), std::u16string(firmware));
  CoTaskMemFree(firmware);
  LPWSTR model = nullptr;
  ASSERT_EQ(S_OK, session->getModelNumber(&model));
  EXPECT_EQ(std::u16string(u"SIMSCAN 1000"), std::u16string(model));
  CoTaskMemFree(model);
  // None of these identities is given a first-use date, so this query fails for every row.
  EXPECT_EQ(E_FAIL, session->getFirstUseDate(&v));
  EXPECT_EQ(S_OK, session->setControlPanelString(u"Scanning"));
}

TEST_F(ModelTest, PanelTextGoesOutWithItsByteCount) {
  StartUsb();
  CONTROL_PANEL_CAPABILITIES panel{};
  panel.dwSupportedStrings = 1;
  peer->panelCaps = panel;
  ASSERT_EQ(S_OK, Init());
  // scanlib, whose device reports no panel strings, refuses the text; the session passes its code on.
  session->setControlPanelString(u"Scanning");
  EXPECT_EQ(1, peer->Calls("SetControlPanelString"));
  EXPECT_EQ(std::u16string(u"Scanning"), peer->panelText);
  // Eight UTF-16 characters plus the terminator give 9 × 2 = 18 bytes.
  EXPECT_EQ(18u, peer->panelBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Identities, QueryTest,
    ::testing::Values(
        QueryCase{"flatbed", {}, false, nullptr, false, false, true, 0, 0},
        // scanlib reports its feeders as scroll fed (type 1): no preview from them.
        QueryCase{"feeder", Feeder(false), false, nullptr, true, false, false, 50, 0},
        QueryCase{"feeder_duplex", Feeder(true), false, nullptr, true, true, false, 50, 0},
        QueryCase{"feeder_without_adf3", Feeder(false), false, [](auto& p) { p.Hide(IID_IADF3); }, true, false, false,
                  50, 0},
        QueryCase{"sheet_feeder_capacity", Feeder(false), false,
                  [](auto& p) {
                    // With the ADF3 capacity set to 35 and ADF type 0, the feeder reports 35
                    // sheets and allows preview.
                    p.editAdf3Caps = [](ADF3_CAPABILITIES& c) { c.wMaxFeederCapacity = 35; };
                    p.editAdf2Caps = [](ADF2_CAPABILITIES& c) { c.wADFType = 0; };
                  },
                  true, false, true, 35, 0},
        QueryCase{"scroll_fed", Feeder(false), false,
                  [](auto& p) {
                    // Paper path 1 together with ADF type 1 makes the scanner type 1.
                    p.editScannerCaps = [](SCANNER_CAPABILITIES& c) { c.wPaperPath = 1; };
                    p.editAdf2Caps = [](ADF2_CAPABILITIES& c) { c.wADFType = 1; };
                  },
                  true, false, false, 50, 1},
        QueryCase{"network", {}, true, nullptr, false, false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, JpegQFactorFromTheProfileLists) {
  StartUsb();
  // Each list gives its row count, then rows of resolution, a compress flag and a quality factor.
  // The 24 list serves colour and the 8 list serves grey.
  peer->spfText = "VERSION\n3\nJPEG_QFACTOR_24\n2\n300 1 3\n600 0 4\nJPEG_QFACTOR_8\n1\n1200 1 2\n";
  ASSERT_EQ(S_OK, Init());
  // Each query runs the full setup: scan init, image type, geometry, then setJpegQFactor. Only the
  // last call's result is checked.
  auto q = [&](ScanProps p, DWORD type, DWORD bits, int dpi) {
    session->firstScanInit(p);
    ImageTypeRecord r{type, bits, 0};
    session->initImtyp(&r);
    ScanGeometry g = Geometry(dpi, 0, 0, 100, 100);
    bool a = false;
    DWORD kind = 0;
    session->initGeom2(&g, 0, &a, &kind);
    EXPECT_EQ(S_OK, session->setJpegQFactor());
    return session->JpegQFactor();
  };
  // A 300 dpi colour scan takes the 300 row's factor, 3.
  EXPECT_EQ(3u, q(Props(), 0, 8, 300));
  EXPECT_EQ(0u, q(Props(), 0, 8, 600));      // the row does not compress
  EXPECT_EQ(1u, q(Props(true), 0, 8, 600));  // preview
  // A grey scan at 600 dpi is served by the grey list's only row, 1200, which gives 2.
  EXPECT_EQ(2u, q(Props(), 1, 8, 600));      // grey list
  EXPECT_EQ(S_OK, session->setCompressionType(1));
  // After the compression type is changed to 1, setJpegQFactor is refused.
  EXPECT_EQ(E_INVALIDARG, session->setJpegQFactor());
  EXPECT_EQ(E_INVALIDARG, session->setCompressionType(2));
}

}  // namespace
}  // namespace controltest
