// The device query from end to end on the large-format printer whose driver ships the status
// components (the peers): the printer event of a version-6 system registers them, asks the device
// in batches, unregisters them and sets the printer's installable options from the answers; with
// AutoConfiguration "On" opening printer properties runs one session and takes the rolls from it,
// or writes the fallback roll values when the session fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CDeviceQuery.h"
#include "DeviceQueryPeerScript.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/SpoolerDrivers.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxpeerscript::PeerCalls;
using qxpeerscript::PeerRow;

std::u16string EndToEndOid(const char16_t* name) {
  for (const OidTableEntry& row : kDeviceOidTable) {
    if (std::u16string(row.name) == name) return CDeviceQuery::OidText(row);
  }
  ADD_FAILURE() << "no table row for a value";
  return u"";
}

const std::u16string kConsoleOid = u"1.3.6.1.2.1.43.5.1.1.10.1";

std::vector<BYTE> EndToEndNumber(DWORD value) { return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)}; }

class DeviceQueryEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineProfile profile = machine_->Profile();
    profile.dwMajorVersion = 6;
    profile.dwMinorVersion = 1;
    machine_.SetProfile(profile);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Wide", qxtest::PrinterModel::LargeFormat, &why)) << why;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Wide"), &printer_, &all));
    ASSERT_TRUE(qxtest::AddDependentFiles(printer_, {u"statsrvps.dll", u"statsrv.dll", u"devquery.dll",
                                                     u"mibagentps.dll", u"mibagent.dll"}));
    ClosePrinter(printer_);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Wide"), &printer_, &all));
    // A device with 64 MB, a duplex unit, a disk and a second tray of 500 sheets, whose three rolls
    // are installed and empty.
    PeerRow(EndToEndOid(u"MODEL_NAME"), 4, {'Q', 'X', ' ', 'W', '7', '1', '0', '0'});
    PeerRow(EndToEndOid(u"hrMemorySize"), 2, EndToEndNumber(65536));
    PeerRow(EndToEndOid(u"prtMediaPathType2"), 2, EndToEndNumber(2));
    PeerRow(EndToEndOid(u"hrDiskStorageMedia3"), 2, EndToEndNumber(3));
    PeerRow(EndToEndOid(u"prtInputMaxCapacity3"), 2, EndToEndNumber(500));
    for (const char16_t* roll : {u"1", u"2", u"3"}) {
      PeerRow(EndToEndOid((u"TRAY" + std::u16string(roll) + u"-INSTALLED").c_str()), 2, EndToEndNumber(2));
      PeerRow(EndToEndOid((u"TRAY" + std::u16string(roll) + u"-MEDIA-SIZE-LOADED").c_str()), 2, EndToEndNumber(0));
    }
    platform::testing::ClearCoreOptionsCalls();
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  bool ComponentsRegistered() {
    CDeviceQuery query;
    lstrcpynW(query.m_printerName, u"Wide", 256);
    return query.AreComClassesAvailable();
  }
  // The session classes as the mini-installer registers them while the printer is installed (the
  // printer event's query counts on them); none is left registered afterwards.
  void RegisterAsInstalled(bool registered) {
    CDeviceQuery query;
    lstrcpynW(query.m_printerName, u"Wide", 256);
    for (const char16_t* module : {u"devquery.dll", u"statsrv.dll"}) {
      WCHAR path[256] = {};
      ASSERT_TRUE(query.IsDependentFile(path, module));
      EXPECT_TRUE(registered ? query.RegisterDll(path) : query.UnregisterDll(path));
    }
  }
  // Each session asks the status server once whether it serves the printer.
  static size_t IsPrinterServedCalls() {
    size_t sessions = 0;
    for (const std::u16string& call : PeerCalls()) sessions += call.rfind(u"IsPrinterServed ", 0) == 0 ? 1 : 0;
    return sessions;
  }
  std::u16string PrinterText(const char16_t* name) { return qxtest::PrinterDataText(printer_, name); }
  IPrintCoreHelper* Helper(platform::testing::CoreDriverTree& tree) {
    IPrintCoreHelper* helper = nullptr;
    if (!tree.DriverServices() ||
        tree.DriverServices()->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&helper)) != S_OK) {
      return nullptr;
    }
    return helper;
  }
  // The printer's own options of features, from its stored devmode.
  std::vector<std::string> PrinterOptions(const std::vector<std::string>& features) {
    std::vector<std::string> options(features.size(), "<no devmode>");
    DWORD needed = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!needed || !GetPrinterW(printer_, 8, info.data(), needed, &needed)) return options;
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
    platform::testing::CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
    IPrintCoreHelper* helper = Helper(tree);
    if (!dm || !helper) return options;
    for (size_t i = 0; i < features.size(); ++i) {
      PCSTR option = nullptr;
      HRESULT hr = helper->GetOption(dm, dm->dmSize + dm->dmDriverExtra, features[i].c_str(), &option);
      options[i] = hr == S_OK && option ? option : "<none>";
    }
    helper->Release();
    return options;
  }
  void RunPrinterEvent() {
    ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Wide"), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0));
  }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

TEST_F(DeviceQueryEndToEndTest, PrinterEventQueriesTheDeviceAndSetsItsOptions) {
  RegisterAsInstalled(true);
  RunPrinterEvent();
  RegisterAsInstalled(false);

  // One session: the option counts asked first on an open of their own, then the console
  // localization on its own and the values holding a placeholder in table order, at most twenty to a
  // Get, before the close.
  const std::vector<std::u16string> calls = PeerCalls();
  EXPECT_EQ(IsPrinterServedCalls(), 1u);
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].rfind(u"IsPrinterServed Wide ", 0), 0u);
  EXPECT_EQ(calls[1], u"OpenByName Wide");
  EXPECT_EQ(calls.back(), u"Close");
  auto console = std::find(calls.begin(), calls.end(), u"Get " + kConsoleOid);
  ASSERT_NE(console, calls.end());
  std::vector<std::u16string> asked;
  size_t gets = 0;
  for (auto call = console + 1; call != calls.end() && call->rfind(u"Get ", 0) == 0; ++call) {
    ++gets;
    size_t inBatch = 0;
    for (size_t at = 4; at <= call->size();) {
      size_t comma = std::min(call->find(u',', at), call->size());
      asked.push_back(call->substr(at, comma - at));
      ++inBatch;
      at = comma + 1;
    }
    EXPECT_LE(inBatch, 20u);
  }
  EXPECT_EQ(gets, (asked.size() + 19) / 20) << "a batch was not full";
  size_t row = 0;
  for (const std::u16string& oid : asked) {
    while (row < std::size(kDeviceOidTable) && CDeviceQuery::OidText(kDeviceOidTable[row]) != oid) ++row;
    EXPECT_LT(row++, std::size(kDeviceOidTable)) << "out of table order or asked twice";
  }
  for (const char16_t* name : {u"MODEL_NAME", u"hrMemorySize", u"prtMediaPathType2", u"hrDiskStorageMedia3",
                               u"prtInputMaxCapacity3"}) {
    EXPECT_NE(std::find(asked.begin(), asked.end(), EndToEndOid(name)), asked.end());
  }

  // The answers set the printer's installable options through the host, the printer itself.
  std::vector<std::pair<std::string, std::string>> sent;
  for (const platform::testing::CoreOptionsCall& call : platform::testing::CoreOptionsCalls()) {
    EXPECT_FALSE(call.devmode);
    EXPECT_EQ(call.result, S_OK);
    sent.insert(sent.end(), call.pairs.begin(), call.pairs.end());
  }
  const std::vector<std::pair<std::string, std::string>> reported = {
      {"Memory", "64MB"}, {"DuplexUnit", "INSTALLED"}, {"PrinterHardDisk", "INSTALLED"}, {"LowerTray", "INSTALLED"}};
  std::vector<std::string> features, options;
  for (const auto& pair : reported) {
    EXPECT_NE(std::find(sent.begin(), sent.end(), pair), sent.end()) << pair.first;
    features.push_back(pair.first);
    options.push_back(pair.second);
  }
  EXPECT_EQ(PrinterOptions(features), options);
}

// AutoConfiguration "On": opening printer properties asks the device once and takes the rolls from
// the answers (empty rolls read "Unknown" throughout); when the device cannot be opened the rolls get
// the fallback values ("Not Reported" as the width).
struct PropertiesSessionRow {
  const char* name;
  bool refuseOpen;
  const char16_t* rollWidth;
};

class PropertiesSessionTest : public DeviceQueryEndToEndTest,
                              public ::testing::WithParamInterface<PropertiesSessionRow> {};

TEST_P(PropertiesSessionTest, OpeningPrinterPropertiesRunsOneSession) {
  RegisterAsInstalled(true);
  RunPrinterEvent();
  RegisterAsInstalled(false);
  {
    platform::testing::CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
    IPrintCoreHelper* helper = Helper(tree);
    ASSERT_NE(helper, nullptr);
    PRINT_FEATURE_OPTION on{"AutoConfiguration", "On"};
    DWORD written = 0, conflicts = 0;
    EXPECT_EQ(helper->SetOptions(nullptr, 0, TRUE, &on, 1, &written, &conflicts), S_OK);
    helper->Release();
  }
  qxpeerscript::ClearPeerCalls();
  ASSERT_FALSE(ComponentsRegistered());
  qxpeerscript::PeerSettingNumber(u"RefuseOpen", GetParam().refuseOpen ? 1 : 0);

  bool pictured = false;
  platform::testing::SetModalHook([&](HWND sheet) {
    if (!PropSheet_GetTabControl(sheet)) return;
    if (qxtest::ShowPage(sheet, u"Device Settings") && !GetParam().refuseOpen) {
      pictured = platform::testing::SnapshotWindow(
          sheet, platform::testing::PictureFolder() + "/device_settings_after_query.png");
    }
    qxtest::Press(sheet, IDCANCEL);
  });
  PrinterPropertiesW(nullptr, printer_);
  platform::testing::SetModalHook(nullptr);

  EXPECT_EQ(IsPrinterServedCalls(), 1u);
  EXPECT_FALSE(ComponentsRegistered()) << "a registration outlived the session";
  for (const char16_t* roll : {u"Roll1", u"Roll2", u"Roll3"}) {
    EXPECT_EQ(PrinterText((std::u16string(roll) + u"Name").c_str()), u"Unknown");
    EXPECT_EQ(PrinterText((std::u16string(roll) + u"Width").c_str()), GetParam().rollWidth);
  }
  EXPECT_EQ(pictured, !GetParam().refuseOpen);
}

INSTANTIATE_TEST_SUITE_P(Sessions, PropertiesSessionTest,
                         ::testing::Values(PropertiesSessionRow{"Answered", false, u"Unknown"},
                                           PropertiesSessionRow{"OpenRefused", true, u"Not Reported"}),
                         [](const ::testing::TestParamInfo<PropertiesSessionRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
