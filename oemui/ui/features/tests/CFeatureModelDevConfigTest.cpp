// CFeatureModel's device-driven configuration on printers whose port reaches the simulated printer
// through portwatch: duplex unit and second tray from the status string (platform 5.0) or from the
// bidirectional answers, cartridges from the pen status, the device's media and output-bin names,
// the helper XML's device settings and the automatic-configuration item.
#include <string>
#include <vector>

#include "CHelperXmlRules.h"
#include "FeatureModelTestSupport.h"
#include "SimPrinter.h"
#include "platform/Machine.h"

namespace {

class DeviceConfigFixture : public FeatureModelFixture {
 protected:
  void TearDown() override {
    FeatureModelFixture::TearDown();
    if (heap_) HeapDestroy(heap_);
    device_.Stop();
  }
  // Changes only the major and minor numbers of the simulated machine's profile and keeps its
  // other fields. CFeatureModel::GetOsRelease reads them: OsReleaseTest shows 5.0 giving 1 and 6.x
  // giving 0.
  void SetVersion(DWORD major, DWORD minor) {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = major;
    p.dwMinorVersion = minor;
    machine_.SetProfile(p);
  }
  // The inkjet as "Printer" on the simulated printer answering this status value.
  void InstallOnDevice(const std::string& vstatus, bool withStatus = true) {
    // When withStatus is false, vstatus is never set. The device ID then has no status field at
    // all, rather than an empty one. The AutoCase rows with an empty vstatus rely on this.
    std::string why;
    qxtest::DeviceIdFields id;
    id.serial = "SIM5200";
    if (withStatus) id.vstatus = vstatus;
    // The failure reason InstallPrinter puts in why is streamed into the assertion message.
    // device_ is the simulated printer the installed port reaches.
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", qxtest::PrinterModel::InkJet, &why, &device_, qxtest::DeviceId(id)))
        << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // printer_ is opened with full access because WriteStoreList and the queries on QXSTSSTR go
    // through this handle.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer_, &defaults));
    // LOAD_LIBRARY_AS_DATAFILE maps the module for its resources only, so none of its code runs.
    strings_ = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings_, nullptr);
  }
  void OpenTree(DWORD mode) {
    Open(mode);
    // The host gives the plug-in an OEM heap for what it hands to the tree.
    heap_ = HeapCreate(0, 0, 0);
    tree_->Param()->hOEMHeap = heap_;
    // A zero wait keeps status refreshes from stalling the tests.
    model_->m_statusRefreshWaitMs = 0;
  }
  // -100 marks a missing item. An expectation of 0 then fails, rather than passes, when the item
  // does not exist.
  LONG Sel(const char* feature) {
    POPTITEM item = tree_->Item(feature);
    return item ? item->Sel : -100;
  }
  // Scans the updates the tree has recorded since the last ClearUpdates. Returns true if any of
  // them names this feature.
  bool Reported(const char* feature) {
    for (const auto& u : tree_->Updates()) {
      if (u.first == feature) return true;
    }
    return false;
  }
  // Writes a multi-string into the user's device-query store.
  void WriteStoreList(const char16_t* name, const std::vector<std::u16string>& entries) {
    // Each entry is followed by a NUL, and one more NUL closes the list (the REG_MULTI_SZ layout).
    // For example, {"Vellum", "Canvas"} becomes 15 characters, or 30 bytes. An empty vector gives
    // a single NUL.
    std::u16string list;
    for (const auto& e : entries) list += e + u'\0';
    list += u'\0';
    // The user store's GUID has to exist before WriteUserSetting can place the value under it.
    model_->EnsureUserStoreGuid(u"Printer");
    // The size is in bytes, so the character count is multiplied by sizeof(char16_t). A return of
    // 1 means the write succeeded.
    ASSERT_EQ(1, model_->WriteUserSetting(printer_, TRUE, u"QXBIDIInfo", name, reinterpret_cast<const BYTE*>(list.data()),
                                          DWORD(list.size() * sizeof(char16_t)), REG_MULTI_SZ));
  }
  // Reads the option's display text from its pData.
  static std::u16string OptionText(POPTITEM item, int option) { return Text(item->pOptType->pOptParam[option].pData); }

  qxsim::SimPrinter device_;
  HANDLE heap_ = nullptr;
};

// One automatic-configuration scenario: the platform version, the status value the device reports,
// which switches are turned off, and the expected outcome.
struct AutoCase {
  const char* name;
  DWORD major, minor;
  std::string vstatus;
  bool queryTray2Off;  // QXNQueryTray2 TRUE
  bool eacOff;         // QXEnableDeviceIDEAC FALSE
  // The value AutoConfigureFromDeviceId is expected to return.
  BOOL result;
  bool applied;        // the device's answer set the items (each reported)
  LONG duplex, tray2;  // selections afterwards (both start at 0)
};

class AutoConfigureTest : public DeviceConfigFixture, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoConfigureTest, DuplexUnitAndTray2FromTheDevice) {
  const AutoCase& c = GetParam();
  SetVersion(c.major, c.minor);
  InstallOnDevice(c.vstatus, !c.vstatus.empty());
  OpenTree(OEMCUIP_PRNPROP);
  // DuplexUnit is forced to NOT_INSTALLED so that any later change can only come from the device's
  // answer. ClearUpdates then discards the updates these Select calls made.
  ASSERT_TRUE(tree_->Select("DuplexUnit", "NOT_INSTALLED"));
  if (c.queryTray2Off) {
    ASSERT_TRUE(tree_->Select("QXNQueryTray2", "TRUE"));
  }
  if (c.eacOff) {
    ASSERT_TRUE(tree_->Select("QXEnableDeviceIDEAC", "FALSE"));
  }
  tree_->ClearUpdates();
  // Counted before the call so the test can tell whether the model sent a job to the device.
  size_t jobsBefore = device_.Jobs().size();

  EXPECT_EQ(c.result, model_->AutoConfigureFromDeviceId());
  EXPECT_EQ(c.duplex, Sel("DuplexUnit"));
  EXPECT_EQ(c.tray2, Sel("Tray2"));
  EXPECT_EQ(c.applied, Reported("DuplexUnit"));
  // Tray2 is reported only when the device's answer was applied and QXNQueryTray2 was not set to
  // TRUE.
  EXPECT_EQ(c.applied && !c.queryTray2Off, Reported("Tray2"));
  // When the device's answer installs the duplex unit, the item also carries OPTIF_CALLBACK.
  if (c.duplex == 1) {
    EXPECT_TRUE(tree_->Item("DuplexUnit")->Flags & OPTIF_CALLBACK);
  }
  if (c.queryTray2Off) {
    // With QXNQueryTray2 TRUE, the device's answer leaves Tray2 unmarked as changed.
    EXPECT_EQ(0u, tree_->Item("Tray2")->Flags & OPTIF_CHANGED);
  }
  // Only on 5.0 with device-ID configuration enabled does the model send an empty job. In every
  // other case the device's job count must not move.
  if (c.major == 5 && c.minor == 0 && !c.eacOff) {
    // The empty job reached the device, and the monitor wrote the device's status again.
    ASSERT_TRUE(device_.WaitJobs(jobsBefore + 1));
    EXPECT_EQ("", device_.Jobs().back());
    DWORD type = 0, size = 0;
    // With no buffer, GetPrinterDataW returns ERROR_MORE_DATA only for a value that exists and is
    // not empty. This shows that QXSTSSTR was written.
    EXPECT_EQ(DWORD(ERROR_MORE_DATA), GetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXSTSSTR"), &type, nullptr, 0, &size));
  } else {
    EXPECT_EQ(jobsBefore, device_.Jobs().size());
  }
}

// Rows: on 5.0 the status string "0A00800100000" gives duplex 1 and Tray2 1, and 5.1 to 6.1 reach
// the same result through bidi. "0A00700000000" gives 0 and 0. Without a status field, 5.0 still
// returns TRUE but applies nothing, while 6.0 returns FALSE. With device-ID configuration off, the
// call returns FALSE and applies nothing.
INSTANTIATE_TEST_SUITE_P(
    Platforms, AutoConfigureTest,
    ::testing::Values(AutoCase{"StatusStringOn50", 5, 0, "0A00800100000", false, false, TRUE, true, 1, 1},
                      AutoCase{"BidiOn51", 5, 1, "0A00800100000", false, false, TRUE, true, 1, 1},
                      AutoCase{"BidiOn60", 6, 0, "0A00800100000", false, false, TRUE, true, 1, 1},
                      AutoCase{"BidiOn61", 6, 1, "0A00800100000", false, false, TRUE, true, 1, 1},
                      AutoCase{"NeitherUnitOn50", 5, 0, "0A00700000000", false, false, TRUE, true, 0, 0},
                      AutoCase{"NeitherUnitOn60", 6, 0, "0A00700000000", false, false, TRUE, true, 0, 0},
                      AutoCase{"QueryTray2OffOn50", 5, 0, "0A00800100000", true, false, TRUE, true, 1, 0},
                      AutoCase{"QueryTray2OffOn60", 6, 0, "0A00800100000", true, false, TRUE, true, 1, 0},
                      AutoCase{"NoStatusFieldOn50", 5, 0, "", false, false, TRUE, false, 0, 0},
                      AutoCase{"NoStatusFieldOn60", 6, 0, "", false, false, FALSE, false, 0, 0},
                      AutoCase{"DeviceIdConfigurationOff", 6, 0, "0A00800100000", false, true, FALSE, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct CartridgeCase {
  const char* name;
  // Pen entries that qxtest::HexStatus encodes into the device's status value.
  std::vector<unsigned> pens;
  const char* configure;  // QXConfigureCartridge option
  bool reachable;         // the session opens for the printer name
  // The value ConfigureCartridges should return. The rows give {1,2} → 4, {2} → 2, {1} → 1, and 0
  // when no session opens.
  int result;
  LONG configureSel, optionSel;
  // Whether QXConfigureCartridgeOption ends up greyed out (OPTIF_DISABLED).
  bool disabled;
};

class ConfigureCartridgesTest : public DeviceConfigFixture, public ::testing::WithParamInterface<CartridgeCase> {};

TEST_P(ConfigureCartridgesTest, SelectsFromThePenStatus) {
  const CartridgeCase& c = GetParam();
  InstallOnDevice(qxtest::HexStatus("", 0, c.pens));
  OpenTree(OEMCUIP_PRNPROP);
  ASSERT_TRUE(tree_->Select("QXConfigureCartridge", c.configure));
  ASSERT_TRUE(tree_->Select("QXConfigureCartridgeOption", "PhotoBlack"));  // option 4
  // The sheet thread is in a single-threaded apartment, which outlives the session.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_EQ(c.result, model_->ConfigureCartridges(c.reachable ? u"Printer" : u"No Such Printer"));
  // A second CoInitializeEx returning S_FALSE proves the apartment is still initialized after
  // ConfigureCartridges. Both the S_OK and the S_FALSE call need a matching CoUninitialize, hence
  // the two calls.
  EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  CoUninitialize();
  CoUninitialize();
  // With configuration on and the printer reachable, the option is chosen from the pens (2, 0 or
  // 1) and disabled. Otherwise the option keeps PhotoBlack (4) and stays enabled.
  EXPECT_EQ(c.configureSel, Sel("QXConfigureCartridge"));
  EXPECT_EQ(c.optionSel, Sel("QXConfigureCartridgeOption"));
  EXPECT_EQ(c.disabled, (tree_->Item("QXConfigureCartridgeOption")->Flags & OPTIF_DISABLED) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pens, ConfigureCartridgesTest,
    ::testing::Values(CartridgeCase{"PenStatus4", {1, 2}, "TRUE", true, 4, 1, 2, true},
                      CartridgeCase{"PenStatus2", {2}, "TRUE", true, 2, 1, 0, true},
                      CartridgeCase{"PenStatus1", {1}, "TRUE", true, 1, 1, 1, true},
                      CartridgeCase{"ManualConfiguration", {1, 2}, "FALSE", true, 4, 0, 4, false},
                      CartridgeCase{"NoAnswer", {1, 2}, "TRUE", false, 0, 0, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceConfigFixture, UserDefinedMediaNamesFillBlankOptions) {
  InstallOnDevice("0A00800100000");
  OpenTree(OEMCUIP_DOCPROP);
  POPTITEM media = nullptr;
  // The media item is found by its DMPubID, not by its name. If several items matched, the last
  // one would win.
  for (DWORD i = 0; i < tree_->Param()->cDrvOptItems; ++i) {
    if (ItemAt(i).DMPubID == DMPUB_MEDIATYPE) media = &ItemAt(i);
  }
  ASSERT_NE(nullptr, media);
  ASSERT_EQ(5, media->pOptType->Count);
  // Five options without a name, one of them hidden; three names from the device.
  static WCHAR blank[] = u" ";
  // All five options point at the same writable blank buffer.
  for (int i = 0; i < 5; ++i) media->pOptType->pOptParam[i].pData = blank;
  media->pOptType->pOptParam[1].Flags |= OPTPF_HIDE;
  // The three names fill the visible blank options in order: 0, 2 and 3. Hidden option 1 is
  // skipped, and option 4 stays blank because no name is left for it.
  WriteStoreList(u"UserDefinedMedia", {u"Card 300g", u"Vellum", u"Canvas"});
  model_->ApplyUserDefinedMediaNames();
  EXPECT_EQ(u"Card 300g", OptionText(media, 0));
  EXPECT_EQ(u" ", OptionText(media, 1));
  EXPECT_EQ(u"Vellum", OptionText(media, 2));
  EXPECT_EQ(u"Canvas", OptionText(media, 3));
  EXPECT_EQ(u" ", OptionText(media, 4));
  EXPECT_TRUE(tree_->Updates().empty()) << "the tree is being built: nothing is reported";
}

struct BinCase {
  const char* name;
  std::vector<std::u16string> keywords, deviceNames;
  std::u16string upper, lower;
};

class RelabelOutputBinsTest : public DeviceConfigFixture, public ::testing::WithParamInterface<BinCase> {};

TEST_P(RelabelOutputBinsTest, OptionsTakeTheDevicesNames) {
  const BinCase& c = GetParam();
  InstallOnDevice("0A00800100000");
  OpenTree(OEMCUIP_DOCPROP);
  // The device's names go into the store first, because RelabelOutputBins reads them from there.
  WriteStoreList(u"OutputBinNames", c.deviceNames);
  std::u16string list;
  for (const auto& k : c.keywords) list += k + u'\0';
  list += u'\0';
  // The length counts characters, including both terminators. For example, {"Upper", "Lower"}
  // gives 13.
  model_->RelabelOutputBins(list.data(), DWORD(list.size()));
  POPTITEM bins = tree_->Item("OutputBin");
  ASSERT_NE(nullptr, bins);
  EXPECT_EQ(c.upper, OptionText(bins, 0));
  EXPECT_EQ(c.lower, OptionText(bins, 1));
}

// The device names are matched to options through the keyword list, position by position.
// OtherOrder shows that reversing both lists leaves the labels unchanged. An option whose position
// has no device name keeps its own label.
INSTANTIATE_TEST_SUITE_P(
    Lists, RelabelOutputBinsTest,
    ::testing::Values(BinCase{"BothPositions", {u"Upper", u"Lower"}, {u"Top Tray", u"Stacker"}, u"Top Tray", u"Stacker"},
                      BinCase{"OtherOrder", {u"Lower", u"Upper"}, {u"Stacker", u"Top Tray"}, u"Top Tray", u"Stacker"},
                      // The second position is looked up as OutputBin2, which no option is.
                      BinCase{"ShortKeywordList", {u"Upper"}, {u"Top Tray", u"Stacker"}, u"Top Tray", u"Face-down Bin"},
                      BinCase{"FewerDeviceNames", {u"Upper", u"Lower"}, {u"Top Tray"}, u"Top Tray", u"Face-down Bin"},
                      BinCase{"NoDeviceNames", {u"Upper", u"Lower"}, {}, u"Face-up Bin", u"Face-down Bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceConfigFixture, DeviceSettingsFromThreeNodes) {
  InstallOnDevice("0A00800100000");
  // Settings have the form Feature.Option and are spread over three englishsetting nodes. The test
  // checks only that the option is cut at its second dot ("BlackOnly.extra" → BlackOnly). The
  // entries without a feature or an option part must not stop the settings around them from
  // applying.
  const std::string xml =
      "<device><software><component><name>Tarvo</name><helper><features/><macros/><DeviceSettings>"
      "<englishsetting><setting>DuplexUnit.NOT_INSTALLED</setting><setting>Tray2.INSTALLED</setting></englishsetting>"
      "<englishsetting><setting>AutoConfiguration.UpdateNow</setting><setting>QXConfigureCartridge.FALSE</setting>"
      "</englishsetting>"
      "<englishsetting><setting>QXConfigureCartridgeOption.BlackOnly.extra</setting>"
      "<setting>QXNQueryTray2.TRUE</setting><setting>NoOptionPart</setting><setting>.TRUE</setting></englishsetting>"
      "</DeviceSettings></helper></component></software></device>";
  HANDLE f = CreateFileW(u"C:\\devsettings.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(f, xml.data(), DWORD(xml.size()), &written, nullptr);
  CloseHandle(f);
  CHelperXmlRules rules;
  // Load returns 1 once the file parses.
  ASSERT_EQ(1, rules.Load(u"C:\\devsettings.xml"));
  OpenTree(OEMCUIP_PRNPROP);
  // Only while the installer drives the sheet.
  SetPrinterDword(u"InstallationComplete", 0);
  // With InstallationComplete at 0, the XML's NOT_INSTALLED is not applied and DuplexUnit reads
  // INSTALLED. With it at 1, every listed setting from all three nodes takes effect.
  model_->ApplyDeviceSettingsXml(&rules);
  EXPECT_EQ("INSTALLED", tree_->Setting("DuplexUnit"));
  SetPrinterDword(u"InstallationComplete", 1);
  model_->ApplyDeviceSettingsXml(&rules);
  EXPECT_EQ("NOT_INSTALLED", tree_->Setting("DuplexUnit"));
  EXPECT_EQ("INSTALLED", tree_->Setting("Tray2"));
  EXPECT_EQ("UpdateNow", tree_->Setting("AutoConfiguration"));
  EXPECT_EQ("FALSE", tree_->Setting("QXConfigureCartridge"));
  EXPECT_EQ("BlackOnly", tree_->Setting("QXConfigureCartridgeOption"));
  EXPECT_EQ("TRUE", tree_->Setting("QXNQueryTray2"));
}

// The parameter says whether QXEnableDeviceIDEAC stays in the feature file.
class AutoConfigurationItemTest : public DeviceConfigFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // Takes a feature out of the printer's installed feature file.
  void RemoveFeature(const std::string& keyword) {
    // GetPrinterDriverW fails if the DRIVER_INFO_2W and its strings do not fit in 4096 bytes. The
    // assertion catches that.
    std::vector<BYTE> info(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, info.data(), DWORD(info.size()), &needed));
    // pDataFile is the path of the printer's installed feature file.
    std::u16string path = reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pDataFile;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    std::string text(GetFileSize(f, nullptr), '\0');
    DWORD n = 0;
    ReadFile(f, text.data(), DWORD(text.size()), &n, nullptr);
    CloseHandle(f);
    // The block runs from its "*Feature: " line to the first "\n}\n" after it. end + 3 includes
    // that closing brace line and its newline, so no stray brace is left behind.
    size_t at = text.find("*Feature: " + keyword + "\n");
    ASSERT_NE(std::string::npos, at);
    size_t end = text.find("\n}\n", at);
    ASSERT_NE(std::string::npos, end);
    text.erase(at, end + 3 - at);
    // CREATE_ALWAYS truncates the file before the shortened text is written back.
    f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    WriteFile(f, text.data(), DWORD(text.size()), &n, nullptr);
    CloseHandle(f);
  }
};

// The driver has no status components; the item stays only while QXEnableDeviceIDEAC is readable.
TEST_P(AutoConfigurationItemTest, HiddenWithoutAnyWayToConfigure) {
  bool deviceIdFeature = GetParam();
  InstallOnDevice("0A00800100000");
  if (!deviceIdFeature) RemoveFeature("QXEnableDeviceIDEAC");
  OpenTree(OEMCUIP_PRNPROP);
  tree_->ClearUpdates();
  model_->SetupAutoConfigurationItem();
  // The item is hidden, and reported, exactly when the feature was removed.
  EXPECT_EQ(!deviceIdFeature, (tree_->Item("AutoConfiguration")->Flags & OPTIF_HIDE) != 0);
  EXPECT_EQ(!deviceIdFeature, Reported("AutoConfiguration"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, AutoConfigurationItemTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithDeviceIdFeature" : "WithoutDeviceIdFeature"; });

// The status field is found within the value's size, whatever the value holds.
struct FieldCase {
  const char* name;
  std::string value;
  int digit3, digit6;
  bool found;
};

class StatusFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(StatusFieldTest, FindAndDecode) {
  const FieldCase& c = GetParam();
  // Exactly the value's bytes: no terminator beyond it.
  std::vector<BYTE> data(c.value.begin(), c.value.end());
  const char* field = nullptr;
  DWORD length = 0;
  int values[13];
  // On success, field points into data and length gives the field's size. The next two assertions
  // keep both inside the buffer.
  BOOL found = CFeatureModel::FindStatusField(data.data(), DWORD(data.size()), &field, &length);
  EXPECT_EQ(c.found, bool(found));
  if (!found) return;
  ASSERT_GE(field, reinterpret_cast<const char*>(data.data()));
  ASSERT_LE(field + length, reinterpret_cast<const char*>(data.data()) + data.size());
  ASSERT_TRUE(CFeatureModel::DecodeStatusDigits(field, length, values));
  EXPECT_EQ(c.digit3, values[3]);
  EXPECT_EQ(c.digit6, values[6]);
}

// Only VSTATUS and S count as status keys, so VSTATUSX and V do not. The last pair needs no
// semicolon, and a later pair replaces an earlier one. Missing or non-hex digits decode as 0. The
// explicit length 31 keeps the embedded zero byte, and the search stops there: the result is 8 and
// 1 from the first pair, not the later pair's 0 and 0.
INSTANTIATE_TEST_SUITE_P(
    Values, StatusFieldTest,
    ::testing::Values(FieldCase{"Vstatus", "MFG:Corvane;VSTATUS:0A00800100000;", 8, 1, true},
                      FieldCase{"LastPairWithoutSemicolon", "MFG:Corvane;S:0A00900100000", 9, 1, true},
                      FieldCase{"LaterPairWins", "VSTATUS:0A00800100000;S:0A00300000000;", 3, 0, true},
                      FieldCase{"LongerKeyIsNoStatus", "VSTATUSX:0A00800100000;V:0A00800100000;", 0, 0, false},
                      FieldCase{"ShortFieldMissingDigitsAreZero", "VSTATUS:0A008", 8, 0, true},
                      FieldCase{"NonHexDigitsCountZero", "S:zz00x00Q00000;", 0, 0, true},
                      FieldCase{"EndsAtZeroByte", std::string("S:0A00800100000\0S:0A00000000000;", 31), 8, 1, true},
                      FieldCase{"NoColon", "VSTATUS", 0, 0, false},
                      FieldCase{"Empty", "", 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusDigitsTest, DecodesTheFirstByteAndTwelveDigits) {
  int v[13];
  // Traced on "0A00800100000": the leading "0A" gives 10, and the digits after it give values 1
  // onward. So '8' at index 4 is value 3 and '1' at index 7 is value 6. Only eleven digits follow
  // the pair, so value 12 decodes as 0, like any missing digit.
  ASSERT_TRUE(CFeatureModel::DecodeStatusDigits("0A00800100000", 13, v));
  const int expected[13] = {10, 0, 0, 8, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(expected[i], v[i]) << "value " << i;
  // A null field or a zero length makes the decode fail.
  EXPECT_FALSE(CFeatureModel::DecodeStatusDigits(nullptr, 0, v));
  EXPECT_FALSE(CFeatureModel::DecodeStatusDigits("0A", 0, v));
}

TEST(OsReleaseTest, PlatformVersions) {
  platform::testing::TempMachine machine;
  struct {
    DWORD major, minor;
    int release;
  } rows[] = {{5, 0, 1}, {5, 1, 2}, {5, 2, 3}, {6, 0, 0}, {6, 1, 0}, {4, 0, 0}};
  for (const auto& r : rows) {
    platform::MachineProfile p = machine->Profile();
    p.dwMajorVersion = r.major;
    p.dwMinorVersion = r.minor;
    machine.SetProfile(p);
    EXPECT_EQ(r.release, CFeatureModel::GetOsRelease()) << r.major << "." << r.minor;
  }
}

}  // namespace
