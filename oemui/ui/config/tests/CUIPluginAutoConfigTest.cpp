// The automatic configuration of the large-format printer: the device values of the user's store
// (QXBIDIInfo) set the printer's installable options through the core driver's helper, as the
// printer event runs it and on a plug-in object of the test; the host keeping those options; the
// AutoConfiguration feature and the fallback roll values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CTabData.h"
#include "CUIPlugin.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/SpoolerDrivers.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::CoreDriverTree;
using platform::testing::CoreOptionsCall;
using AutoCfgPairs = std::vector<std::pair<std::string, std::string>>;

// A device value as the query session stores it: a number (REG_DWORD), a text (REG_SZ) or bytes.
struct AutoCfgValue {
  DWORD number = 0;
  std::u16string text;
  std::vector<BYTE> bytes;
  DWORD type = REG_DWORD;
};
AutoCfgValue AutoCfgNumber(DWORD n) { return {n, u"", {}, REG_DWORD}; }
AutoCfgValue AutoCfgText(std::u16string t) { return {0, std::move(t), {}, REG_SZ}; }
AutoCfgValue AutoCfgBytes(std::vector<BYTE> b) { return {0, u"", std::move(b), REG_BINARY}; }
using AutoCfgValues = std::map<std::u16string, AutoCfgValue>;

// The large-format printer "Wide" with a store GUID for the user, and what the tests read back.
class AutoConfigFixture : public ::testing::Test {
 protected:
  static bool InstallWide(HANDLE* printer, std::string* why) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!qxtest::InstallPrinter(u"Wide", qxtest::PrinterModel::LargeFormat, why)) return false;
    if (!OpenPrinterW(const_cast<LPWSTR>(u"Wide"), printer, &all)) return false;
    CTabData store;
    store.EnsureUserStoreGuid(u"Wide");
    platform::testing::ClearCoreOptionsCalls();
    return true;
  }
  void Store(const AutoCfgValues& values) {
    CTabData store;
    for (const auto& [name, value] : values) {
      const BYTE* data = reinterpret_cast<const BYTE*>(&value.number);
      DWORD size = 4;
      if (value.type == REG_SZ) {
        data = reinterpret_cast<const BYTE*>(value.text.c_str());
        size = static_cast<DWORD>((value.text.size() + 1) * 2);
      } else if (value.type == REG_BINARY) {
        data = value.bytes.data();
        size = static_cast<DWORD>(value.bytes.size());
      }
      ASSERT_TRUE(store.WriteUserSetting(printer_, TRUE, u"QXBIDIInfo", name.c_str(), data, size, value.type));
    }
  }
  // A device value back from the user's store; "<none>" when it is not there.
  std::u16string StoredText(const char16_t* name) {
    CTabData store;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!store.ReadUserSetting(printer_, u"QXBIDIInfo", name, &data, &size)) return u"<none>";
    std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
    LocalFree(data);
    return text.substr(0, text.find(u'\0'));
  }
  DWORD StoredNumber(const char16_t* name) {
    DWORD value = 0xDEAD;
    CUIPlugin plugin;
    plugin.ReadDeviceQueryValue(printer_, name, &value);
    return value;
  }
  std::u16string PrinterText(const char16_t* name) { return qxtest::PrinterDataText(printer_, name); }
  // The printer's own options of features, read through the core helper from its stored devmode.
  std::vector<std::string> PrinterOptions(const std::vector<std::string>& features) {
    std::vector<std::string> options(features.size(), "<no devmode>");
    DWORD needed = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer_, 8, info.data(), needed, &needed)) return options;
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
    CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
    IPrintCoreHelper* helper = nullptr;
    if (!dm || !tree.DriverServices() ||
        tree.DriverServices()->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&helper)) != S_OK) {
      return options;
    }
    for (size_t i = 0; i < features.size(); ++i) {
      PCSTR option = nullptr;
      HRESULT hr = helper->GetOption(dm, dm->dmSize + dm->dmDriverExtra, features[i].c_str(), &option);
      options[i] = hr == S_OK && option ? option : "<none>";
    }
    helper->Release();
    return options;
  }
  std::string PrinterOption(const char* feature) { return PrinterOptions({feature})[0]; }
  // The pairs of the SetOptions calls that set the printer itself.
  static AutoCfgPairs PrinterPairs() {
    AutoCfgPairs pairs;
    for (const CoreOptionsCall& call : platform::testing::CoreOptionsCalls()) {
      EXPECT_FALSE(call.devmode);
      EXPECT_TRUE(call.resolve);
      EXPECT_EQ(call.printer, u"Wide");
      pairs.insert(pairs.end(), call.pairs.begin(), call.pairs.end());
    }
    return pairs;
  }
  // RunAutoConfiguration on a plug-in object given the core driver's services, as the host gives
  // them.
  void RunOnPlugin() {
    CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
    ASSERT_TRUE(tree.Ok());
    CUIPlugin plugin;
    plugin.PublishDriverInterface(tree.DriverServices());
    plugin.PublishDriverInterface(tree.DriverServices());
    ASSERT_NE(plugin.CoreHelper(), nullptr);
    plugin.RunAutoConfiguration(printer_);
  }

  HANDLE printer_ = nullptr;
};

// A printer of its own for each test.
class AutoConfigTest : public AutoConfigFixture {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(InstallWide(&printer_, &why)) << why;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }

  platform::testing::TempMachine machine_;
};

// One printer for the rows of a table (installing it is most of a test's time): each row starts
// with no device values, the printer's default options and no recorded calls.
class AutoConfigTable : public AutoConfigFixture {
 protected:
  static void SetUpTestSuite() {
    suiteMachine_ = new platform::testing::TempMachine;
    ready_ = InstallWide(&suitePrinter_, &setupError_);
    if (!ready_ && setupError_.empty()) setupError_ = "the printer could not be opened";
  }
  static void TearDownTestSuite() {
    if (suitePrinter_) ClosePrinter(suitePrinter_);
    suitePrinter_ = nullptr;
    delete suiteMachine_;
    suiteMachine_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << setupError_;
    printer_ = suitePrinter_;
    WCHAR guid[64] = {};
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type,
                                reinterpret_cast<LPBYTE>(guid), sizeof(guid) - 2, &needed),
              DWORD(ERROR_SUCCESS));
    RegDeleteTreeW(HKEY_CURRENT_USER, (u"Software\\Corvane\\" + std::u16string(guid) + u"\\QXBIDIInfo").c_str());
    PRINTER_INFO_8W none{nullptr};
    ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&none), 0));
    platform::testing::ClearCoreOptionsCalls();
  }

  static inline platform::testing::TempMachine* suiteMachine_ = nullptr;
  static inline HANDLE suitePrinter_ = nullptr;
  static inline bool ready_ = false;
  static inline std::string setupError_;
};

// The printer event of a version-6 system runs the automatic configuration after its device query:
// every installable option the answers decide is set on the printer itself, in the order of the
// mapping, and DevSetUpdate goes back to 0.
TEST_F(AutoConfigTest, PrinterEventSetsThePrintersInstallableOptions) {
  platform::MachineProfile profile = machine_->Profile();
  profile.dwMajorVersion = 6;
  profile.dwMinorVersion = 1;
  machine_.SetProfile(profile);
  Store({{u"DevSetUpdate", AutoCfgNumber(1)},
         {u"hrMemorySize", AutoCfgNumber(65536)},
         {u"prtMediaPathType2", AutoCfgNumber(2)},
         {u"hrDiskStorageMedia3", AutoCfgNumber(3)},
         {u"PHD1-MODEL", AutoCfgText(u"QX STK9 Stacker")},
         {u"PHD1-DEVICE-MEMORY", AutoCfgBytes({1, 3})},
         {u"PHD2-NUMBER-OF-OPTIONS", AutoCfgNumber(2)},
         {u"PHD2-OPTIONS-MODEL-1", AutoCfgText(u"qx pu4h punch")},
         {u"PHD2-OPTIONS-MODEL-2", AutoCfgText(u" ")},
         {u"prtInputMaxCapacity3", AutoCfgNumber(500)}});
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Wide"), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0));

  const AutoCfgPairs expected = {{"Memory", "64MB"},
                                 {"DuplexUnit", "INSTALLED"},
                                 {"PrinterHardDisk", "INSTALLED"},
                                 {"AccessoryOutputBins", "OutputStacker"},
                                 {"MailboxModes", "MailboxModeCollator"},
                                 {"QXPunchUnitType", "PUNCH4"},
                                 {"QXPostInsertionKit", "NOTINSTALLED"},
                                 {"LowerTray", "INSTALLED"},
                                 {"SideTray", "NOT_INSTALLED"},
                                 {"FeederUnit", "NOT_INSTALLED"},
                                 {"ExtraTrays", "NONE"}};
  EXPECT_EQ(PrinterPairs(), expected);
  for (const CoreOptionsCall& call : platform::testing::CoreOptionsCalls()) EXPECT_EQ(call.result, S_OK);
  std::vector<std::string> features, options;
  for (const auto& [feature, option] : expected) {
    features.push_back(feature);
    options.push_back(option);
  }
  EXPECT_EQ(PrinterOptions(features), options);
  EXPECT_EQ(StoredNumber(u"DevSetUpdate"), 0u);
}

// A punch unit reported by one paper-handling device and an inserter by the next: the second
// device's pass keeps the punch unit the first one found.
TEST_F(AutoConfigTest, FinishingUnitsOfTwoDevicesAreBothKept) {
  Store({{u"DevSetUpdate", AutoCfgNumber(1)},
         {u"PHD2-NUMBER-OF-OPTIONS", AutoCfgNumber(1)},
         {u"PHD2-OPTIONS-MODEL-1", AutoCfgText(u"qx pu4h punch")},
         {u"PHD3-NUMBER-OF-OPTIONS", AutoCfgNumber(1)},
         {u"PHD3-OPTIONS-MODEL-1", AutoCfgText(u"qx ik1 inserter")}});
  RunOnPlugin();
  EXPECT_EQ(PrinterOptions({"QXPunchUnitType", "QXPostInsertionKit"}), (std::vector<std::string>{"PUNCH4", "INSERTER"}));
}

// Only DevSetUpdate 1 starts a run; a missing value, 0 or 2 set nothing and leave the value.
TEST_F(AutoConfigTest, OnlyNewDeviceValuesAreApplied) {
  Store({{u"hrMemorySize", AutoCfgNumber(65536)}, {u"prtMediaPathType2", AutoCfgNumber(2)}});
  RunOnPlugin();
  for (DWORD update : {0u, 2u}) {
    Store({{u"DevSetUpdate", AutoCfgNumber(update)}});
    RunOnPlugin();
    EXPECT_EQ(StoredNumber(u"DevSetUpdate"), update);
  }
  EXPECT_TRUE(platform::testing::CoreOptionsCalls().empty());
  EXPECT_EQ(PrinterOptions({"Memory", "DuplexUnit"}), (std::vector<std::string>{"128MB", "NOT_INSTALLED"}));
}

// The memory the device reported selects its option; a value that still holds its placeholder
// (the device did not answer) leaves the memory as it is instead of selecting the smallest.
struct AutoCfgMemoryRow {
  const char* name;
  AutoCfgValues values;
  const char* option;  // the printer's Memory afterwards
  bool set;            // a Memory pair was sent
};

class AutoConfigMemoryTest : public AutoConfigTable, public ::testing::WithParamInterface<AutoCfgMemoryRow> {};

TEST_P(AutoConfigMemoryTest, MemoryOption) {
  AutoCfgValues values = GetParam().values;
  values[u"DevSetUpdate"] = AutoCfgNumber(1);
  Store(values);
  RunOnPlugin();
  bool sent = false;
  for (const auto& pair : PrinterPairs()) sent = sent || pair.first == "Memory";
  EXPECT_EQ(sent, GetParam().set);
  EXPECT_EQ(PrinterOption("Memory"), GetParam().option);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AutoConfigMemoryTest,
    ::testing::Values(AutoCfgMemoryRow{"Unanswered", {{u"hrMemorySize", AutoCfgNumber(6400)}}, "128MB", false},
                      AutoCfgMemoryRow{"BlankPlaceholder", {{u"hrMemorySize", AutoCfgNumber(32)}}, "128MB", false},
                      AutoCfgMemoryRow{"SixtyFourMB", {{u"hrMemorySize", AutoCfgNumber(65536)}}, "64MB", true},
                      AutoCfgMemoryRow{
                          "FiveHundredTwelveMB", {{u"hrMemorySize", AutoCfgNumber(524288)}}, "128MB", true}),
    [](const ::testing::TestParamInfo<AutoCfgMemoryRow>& info) { return std::string(info.param.name); });

// The output accessory: an AccessoryOutputBins option matches when a QXInstallableHCO option that
// contains it anywhere names a token of a paper-handling device's model; an "MBM" accessory also
// needs the model to be a mailbox.
struct AutoCfgAccessoryRow {
  const char* name;
  AutoCfgValues values;
  const char* accessory;
};

class AutoConfigAccessoryTest : public AutoConfigTable, public ::testing::WithParamInterface<AutoCfgAccessoryRow> {};

TEST_P(AutoConfigAccessoryTest, AccessoryOutputBins) {
  AutoCfgValues values = GetParam().values;
  values[u"DevSetUpdate"] = AutoCfgNumber(1);
  Store(values);
  RunOnPlugin();
  EXPECT_EQ(PrinterOption("AccessoryOutputBins"), GetParam().accessory);
}

INSTANTIATE_TEST_SUITE_P(
    Models, AutoConfigAccessoryTest,
    ::testing::Values(
        AutoCfgAccessoryRow{
            "InsideTheHelperOption", {{u"PHD3-MODEL", AutoCfgText(u"QX STK9 Stacker")}}, "OutputStacker"},
        AutoCfgAccessoryRow{"MbmWithoutMailbox", {{u"PHD1-MODEL", AutoCfgText(u"QX MBX4 Unit")}}, "NONE"},
        AutoCfgAccessoryRow{"MbmMailbox", {{u"PHD1-MODEL", AutoCfgText(u"QX MBX4 Mailbox")}}, "MBMMailbox"}),
    [](const ::testing::TestParamInfo<AutoCfgAccessoryRow>& info) { return std::string(info.param.name); });

// The installable trays: features QXInstallableTrayFeatureName lists, set from the records of
// QXInstallableTraySize ("name-capacity-type": installed when the input of that type reports the
// same capacity) and QXInstallableTrayName ("name-model": installed when a device or input model
// contains the token); a feature without a record of its own name takes its first installed
// option, else "NONE".
struct AutoCfgTrayRow {
  const char* name;
  AutoCfgValues values;
  const char* lowerTray;
  const char* feederUnit;
  const char* extraTrays;
};

class AutoConfigTrayTest : public AutoConfigTable, public ::testing::WithParamInterface<AutoCfgTrayRow> {};

TEST_P(AutoConfigTrayTest, InstallableTrays) {
  AutoCfgValues values = GetParam().values;
  values[u"DevSetUpdate"] = AutoCfgNumber(1);
  Store(values);
  RunOnPlugin();
  // The tray of an unknown type word (SideTray, 100 sheets) is never installed, whatever the inputs
  // hold.
  EXPECT_EQ(
      PrinterOptions({"LowerTray", "FeederUnit", "ExtraTrays", "SideTray"}),
      (std::vector<std::string>{GetParam().lowerTray, GetParam().feederUnit, GetParam().extraTrays, "NOT_INSTALLED"}));
}

INSTANTIATE_TEST_SUITE_P(Devices, AutoConfigTrayTest,
                         ::testing::Values(AutoCfgTrayRow{"LowerCassetteOf500",
                                                          {{u"prtInputMaxCapacity3", AutoCfgNumber(500)}},
                                                          "INSTALLED",
                                                          "NOT_INSTALLED",
                                                          "NONE"},
                                           AutoCfgTrayRow{"LowerCassetteOf250",
                                                          {{u"prtInputMaxCapacity3", AutoCfgNumber(250)}},
                                                          "NOT_INSTALLED",
                                                          "NOT_INSTALLED",
                                                          "NONE"},
                                           AutoCfgTrayRow{"LowerCassetteUnanswered",
                                                          {{u"prtInputMaxCapacity3", AutoCfgNumber(6400)}},
                                                          "NOT_INSTALLED",
                                                          "NOT_INSTALLED",
                                                          "NONE"},
                                           AutoCfgTrayRow{"HighCapacityInput",
                                                          {{u"prtInputMaxCapacity5", AutoCfgNumber(2000)},
                                                           {u"prtInputMaxCapacity1", AutoCfgNumber(100)},
                                                           {u"prtInputMaxCapacity6", AutoCfgNumber(100)}},
                                                          "NOT_INSTALLED",
                                                          "NOT_INSTALLED",
                                                          "BigTray"},
                                           AutoCfgTrayRow{"FeederInAnInputModel",
                                                          {{u"prtInputModel4", AutoCfgText(u"QX EnvFeed 80")}},
                                                          "NOT_INSTALLED",
                                                          "INSTALLED",
                                                          "NONE"},
                                           AutoCfgTrayRow{"FeederInADeviceModel",
                                                          {{u"PHD6-MODEL", AutoCfgText(u"qx envfeed")}},
                                                          "NOT_INSTALLED",
                                                          "INSTALLED",
                                                          "NONE"}),
                         [](const ::testing::TestParamInfo<AutoCfgTrayRow>& info) {
                           return std::string(info.param.name);
                         });

// The host keeps installable options set without a devmode in the printer's own devmode, whatever
// the handle may change; a document feature cannot be set that way, and the call is recorded.
TEST_F(AutoConfigTest, HostSetsThePrintersOwnInstallableOptions) {
  CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
  IPrintCoreHelper* helper = nullptr;
  ASSERT_EQ(tree.DriverServices()->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&helper)), S_OK);
  PRINT_FEATURE_OPTION pairs[] = {{"LowerTray", "NOT_INSTALLED"}, {"Memory", "32MB"}};
  DWORD written = 0, conflicts = 99;
  EXPECT_EQ(helper->SetOptions(nullptr, 0, TRUE, pairs, 2, &written, &conflicts), S_OK);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(conflicts, DWORD(SETOPTIONS_RESULT_NO_CONFLICT));
  PRINT_FEATURE_OPTION document{"Orientation", "LANDSCAPE_CC90"};
  EXPECT_EQ(helper->SetOptions(nullptr, 0, TRUE, &document, 1, &written, &conflicts), E_INVALIDARG);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(helper->SetOptions(nullptr, 4, TRUE, pairs, 1, &written, &conflicts), E_INVALIDARG);
  PCSTR* options = nullptr;
  DWORD count = 0;
  ASSERT_EQ(helper->EnumOptions("ExtraTrays", &options, &count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(options[2], "BigTray");
  helper->Release();

  EXPECT_EQ(PrinterOptions({"LowerTray", "Memory", "Orientation"}),
            (std::vector<std::string>{"NOT_INSTALLED", "32MB", "PORTRAIT"}));
  auto calls = platform::testing::CoreOptionsCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].pairs, (AutoCfgPairs{{"LowerTray", "NOT_INSTALLED"}, {"Memory", "32MB"}}));
  EXPECT_EQ(calls[1].result, E_INVALIDARG);
  EXPECT_EQ(calls[2].result, E_INVALIDARG);
}

// Options that conflict with the ones set move to their first allowed option when the caller asks
// for it, and stay (reported) when it does not.
TEST_F(AutoConfigTest, HostResolvesConflictsWhenAsked) {
  ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_,
                                          "*Feature: TestFinisher\n{\n    *FeatureType: PRINTER_PROPERTY\n"
                                          "    *DefaultOption: Fitted\n    *Option: Absent\n    {\n    }\n"
                                          "    *Option: Fitted\n    {\n    }\n}\n"
                                          "*Feature: TestStapler\n{\n    *FeatureType: PRINTER_PROPERTY\n"
                                          "    *DefaultOption: Off\n    *Option: Off\n    {\n    }\n"
                                          "    *Option: On\n    {\n        *Constraints: TestFinisher.Fitted\n"
                                          "    }\n}\n"));
  CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
  IPrintCoreHelper* helper = nullptr;
  ASSERT_EQ(tree.DriverServices()->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&helper)), S_OK);
  PRINT_FEATURE_OPTION stapler{"TestStapler", "On"};
  DWORD written = 0, conflicts = 0;
  EXPECT_EQ(helper->SetOptions(nullptr, 0, FALSE, &stapler, 1, &written, &conflicts), S_OK);
  EXPECT_EQ(conflicts, DWORD(SETOPTIONS_RESULT_CONFLICT_REMAINED));
  EXPECT_EQ(PrinterOption("TestFinisher"), "Fitted");
  EXPECT_EQ(helper->SetOptions(nullptr, 0, TRUE, &stapler, 1, &written, &conflicts), S_OK);
  EXPECT_EQ(conflicts, DWORD(SETOPTIONS_RESULT_CONFLICT_RESOLVED));
  helper->Release();
  EXPECT_EQ(PrinterOptions({"TestStapler", "TestFinisher"}), (std::vector<std::string>{"On", "Absent"}));
}

// ---- The AutoConfiguration feature ----

class AutoConfigFeatureTest : public AutoConfigTest {
 protected:
  // ApplyAutoConfigurationFeature on a plug-in object over the Device Settings tree, with the
  // AutoConfiguration and InstalledRolls options given and the status texts of the driver.
  void Apply(const char* autoConfiguration, const char* rolls) {
    CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
    ASSERT_TRUE(tree.Ok());
    ASSERT_TRUE(tree.Select("AutoConfiguration", autoConfiguration));
    ASSERT_TRUE(tree.Select("InstalledRolls", rolls));
    CUIPlugin plugin;
    WCHAR* path = nullptr;
    ASSERT_TRUE(plugin.FeatureModel().GetDriverFilePath(printer_, &path, u"statres.dll"));
    HMODULE strings = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    LocalFree(path);
    ASSERT_NE(strings, nullptr);
    plugin.FeatureModel().SetStringModule(strings);
    plugin.FeatureModel().m_param = tree.Param();
    plugin.ApplyAutoConfigurationFeature();
    plugin.FeatureModel().SetStringModule(nullptr);
    FreeLibrary(strings);
  }
};

TEST_F(AutoConfigFeatureTest, OffRunsNoSessionAndWritesNothing) {
  Apply("Off", "BOTH");
  DWORD values = 0, subKeys = 0;
  HKEY key = nullptr;
  WCHAR guid[64] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                              sizeof(guid), &needed),
            DWORD(ERROR_SUCCESS));
  std::u16string path = u"Software\\Corvane\\" + std::u16string(guid) + u"\\QXBIDIInfo";
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
  }
  EXPECT_EQ(values, 0u) << "no device value written";
  EXPECT_EQ(PrinterText(u"Roll1Name"), u"<none>");
}

// "On" with a session that cannot reach the device (no status components): the rolls' values are
// written as not known, in the device values and the printer data, for two rolls with "2Rolls" and
// three otherwise.
struct AutoCfgRollRow {
  const char* name;
  const char* rolls;
  int count;
};

class AutoConfigRollTest : public AutoConfigFeatureTest, public ::testing::WithParamInterface<AutoCfgRollRow> {};

TEST_P(AutoConfigRollTest, FallbackRollValues) {
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*DefaultOption: BOTH\n    *Option: ROLL1\n",
                                      "*DefaultOption: BOTH\n    *Option: 2Rolls\n"));
  Apply("On", GetParam().rolls);
  for (int roll = 1; roll <= 4; ++roll) {
    const bool written = roll <= GetParam().count;
    const std::u16string n(1, static_cast<char16_t>(u'0' + roll));
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"Roll" + n + u"Name", u"Unknown"},
        {u"Roll" + n + u"Type", u"Unknown"},
        {u"Roll" + n + u"Width", u"Not Reported"},
        {u"Roll" + n + u"CustomWidth", u"Unknown"}};
    for (const auto& [name, text] : expected) {
      EXPECT_EQ(StoredText(name.c_str()), written ? text : u"<none>") << roll;
      EXPECT_EQ(PrinterText(name.c_str()), written ? text : u"<none>") << roll;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InstalledRolls, AutoConfigRollTest,
                         ::testing::Values(AutoCfgRollRow{"TwoRolls", "2Rolls", 2},
                                           AutoCfgRollRow{"BothRolls", "BOTH", 3}),
                         [](const ::testing::TestParamInfo<AutoCfgRollRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
