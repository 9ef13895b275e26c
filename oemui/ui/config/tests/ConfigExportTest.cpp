// The administrator-configuration export at apply time, as the configuration library's peer records
// it: the host and printer-data gate, the document and device values sent, empty values held back,
// refused accessories retried with the next matching row, and Stale "False" after the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CUIPlugin.h"
#include "CfgBrokerPeer.h"
#include "DevmodeFields.h"
#include "PrinterFixture.h"
#include "platform/Modules.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::CoreDriverTree;

constexpr char kExportConfig[] =
    "Printing/InputBin=Tray1\n"
    "Printing/Watermarks=Draft\n"
    "Printing/StaplerChoice=TRUE\n"
    "Printing/NoSuchSetting=Anything\n"
    "Physical/AccessoryOutputBins=QX-MB500A\n";

class ConfigExport : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = 6;
    machine_.SetProfile(p);
    hostBefore_ = platform::ApplicationPath();
    platform::SetApplicationPath(u"C:\\WINDOWS\\explorer.exe");
  }
  void TearDown() override {
    platform::SetApplicationPath(hostBefore_);
    if (printer_) ClosePrinter(printer_);
    // The thread leaves the flow as it came, in no apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "the thread stayed in an apartment";
    CoUninitialize();
  }
  // Printer "Cfg" whose driver ships the peer with `configFile` (a ".cfg" or an ".exp").
  void Install(const std::u16string& configName = u"admin.cfg", const std::string& config = kExportConfig) {
    std::string why;
    std::u16string file = qxtest::WriteDriverSourceFile(configName, config);
    ASSERT_TRUE(qxtest::InstallPrinter(u"Cfg", qxtest::PrinterModel::InkJet, &why, {u"cfgbroker.dll", file})) << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Cfg"), &printer_, &defaults));
  }
  void SetText(const char16_t* name, const char16_t* text) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text)),
                              static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  void SetDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
  }
  std::u16string Text(const char16_t* name) {
    WCHAR text[300] = {};
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(text),
                           sizeof(text) - 2, &needed) == ERROR_SUCCESS
               ? std::u16string(text)
               : u"<none>";
  }
  // Builds the tree of `mode`, lets `prepare` change it, and applies it as the sheet's Apply does.
  template <typename Prepare>
  void Apply(DWORD mode, Prepare&& prepare) {
    cfgpeer::Reset();
    CoreDriverTree tree(printer_, mode);
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
    prepare(tree);
    tree.SendCallback(CPSUICB_REASON_APPLYNOW, nullptr);
  }
  void ApplyDocument() {
    Apply(OEMCUIP_DOCPROP, [](CoreDriverTree&) {});
  }
  static bool Sent(const std::u16string& call) {
    return cfgpeer::Calls().find(u"DMCSetExport(" + call + u")\n") != std::u16string::npos;
  }
  static bool Exported() { return cfgpeer::Calls().find(u"DMCStartExport(") != std::u16string::npos; }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  std::u16string hostBefore_;
};

void SetWatermarkName(CoreDriverTree& tree, const char16_t* name) {
  auto* pdm = static_cast<BYTE*>(tree.Param()->pOEMDM);
  std::memset(pdm + 236, 0, 512);
  std::memcpy(pdm + 236, name, std::char_traits<char16_t>::length(name) * 2);
}

TEST_F(ConfigExport, DocumentApplySendsTheSettingsOfTheConfiguredItems) {
  Install();
  SetText(u"DMCExist", u"True");
  SetText(u"Stale", u"True");
  Apply(OEMCUIP_DOCPROP, [](CoreDriverTree& tree) {
    SetField<DWORD>(static_cast<BYTE*>(tree.Param()->pOEMDM), 3104, 15);  // the form-source bin
    SetWatermarkName(tree, u" [none]");
  });
  EXPECT_EQ(cfgpeer::Calls(),
            u"DllUnregisterServer()\n"
            u"DllRegisterServer()\n"
            u"DMCStartExport(Cfg,DMC_DRIVER,1)\n"
            u"DMCSetContextPRV(factory/Printing/)\n"
            u"DMCEnumFeatures()\n"
            u"DMCSetContextPRV(current/Printing/)\n"
            u"DMCEnumListToken()\n"
            u"DMCSetExport(InputBin,AutomaticallySelect)\n"
            u"DMCEnumFeatures(InputBin)\n"
            u"DMCEnumListToken()\n"
            u"DMCSetExport(Watermarks,None)\n"
            u"DMCEnumFeatures(Watermarks)\n"
            u"DMCEnumListToken()\n"
            u"DMCSetExport(StaplerChoice,FALSE)\n"
            u"DMCEnumFeatures(StaplerChoice)\n"
            u"DMCEnumListToken()\n"
            u"DMCEnumFeatures(NoSuchSetting)\n"  // its value is empty: never sent
            u"DMCEnumListToken()\n"
            u"DMCEndExport()\n");
  EXPECT_EQ(Text(u"Stale"), u"False");
}

// An item name of the library's full text length (255 characters) with sub-items: the way back to
// the item after each sub-item cannot be written as one path, so the walk goes back by the tree and
// the item's name and still reaches the next sub-item.
TEST_F(ConfigExport, AnItemOfTheLongestNameIsWalkedBackToForEachSubItem) {
  const std::string item(255, 'L');
  Install(u"admin.cfg", "Printing/" + item + "/First/Leaf=1\nPrinting/" + item + "/Second/Leaf=2\n");
  SetText(u"DMCExist", u"True");
  ApplyDocument();
  const std::u16string calls = cfgpeer::Calls();
  const std::u16string name(255, u'L');
  EXPECT_NE(calls.find(u"DMCSetContext(Printing/)\nDMCSetContextRelative(" + name + u")\nDMCEnumListToken()\n" +
                       u"DMCEnumFeatures(Second)\nDMCSetContextRelative(Second)\n"),
            std::u16string::npos)
      << std::string(calls.begin(), calls.end());
}

struct StaplerRow {
  const char* name;
  const char* option;
  const char16_t* sent;
};

void PrintTo(const StaplerRow& row, std::ostream* os) { *os << row.name; }

class StaplerExport : public ConfigExport, public ::testing::WithParamInterface<StaplerRow> {};

TEST_P(StaplerExport, SendsWhetherAStapleIsChosen) {
  Install();
  SetText(u"DMCExist", u"True");
  const StaplerRow& row = GetParam();
  Apply(OEMCUIP_DOCPROP, [&](CoreDriverTree& tree) { ASSERT_TRUE(tree.Select("Stapling", row.option)); });
  EXPECT_TRUE(Sent(std::u16string(u"StaplerChoice,") + row.sent)) << platform::Utf16ToUtf8(cfgpeer::Calls());
}

INSTANTIATE_TEST_SUITE_P(Rows, StaplerExport,
                         ::testing::Values(StaplerRow{"None", "None", u"FALSE"}, StaplerRow{"TwoLeft", "2left", u"TRUE"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Who may export: the shell always, another host only with AlwaysExport; a printer needs an
// imported or an export-only configuration.
struct GateRow {
  const char* name;
  const char16_t* host;
  DWORD alwaysExport;  // 0xFFFFFFFF: not set
  const char16_t* mark;
  bool exports;
};

void PrintTo(const GateRow& row, std::ostream* os) { *os << row.name; }

class ExportGate : public ConfigExport, public ::testing::WithParamInterface<GateRow> {};

TEST_P(ExportGate, DecidesWhetherASessionRuns) {
  const GateRow& row = GetParam();
  Install();
  platform::SetApplicationPath(row.host);
  if (row.mark) SetText(row.mark, u"True");
  if (row.alwaysExport != 0xFFFFFFFF) SetDword(u"AlwaysExport", row.alwaysExport);
  ApplyDocument();
  EXPECT_EQ(Exported(), row.exports);
  EXPECT_EQ(Text(u"Stale"), row.exports ? u"False" : u"<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExportGate,
    ::testing::Values(GateRow{"ShellWithoutAlwaysExport", u"C:\\WINDOWS\\EXPLORER.EXE", 0xFFFFFFFF, u"DMCExist", true},
                      GateRow{"OtherHostWithout", u"C:\\Program Files\\App\\writer.exe", 0xFFFFFFFF, u"DMCExist", false},
                      GateRow{"OtherHostWithZero", u"C:\\Program Files\\App\\writer.exe", 0, u"DMCExist", false},
                      GateRow{"OtherHostWithAlwaysExport", u"C:\\Program Files\\App\\writer.exe", 1, u"DMCExist", true},
                      GateRow{"ShellNameAfterComma", u"C:\\tools\\run.exe,explorer.exe", 0xFFFFFFFF, u"DMCExist", true},
                      GateRow{"ExportOnlyPrinter", u"C:\\WINDOWS\\explorer.exe", 0xFFFFFFFF, u"DMCExportOnly", true},
                      GateRow{"NeverImported", u"C:\\WINDOWS\\explorer.exe", 1, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigExport, AnExportOnlyPrinterExportsThroughItsExportFile) {
  Install(u"admin.exp");
  SetText(u"DMCExportOnly", u"True");
  ApplyDocument();
  EXPECT_TRUE(Sent(u"StaplerChoice,FALSE")) << platform::Utf16ToUtf8(cfgpeer::Calls());
  EXPECT_EQ(Text(u"Stale"), u"False");
}

TEST_F(ConfigExport, ARefusedSessionWritesNoStale) {
  Install();
  SetText(u"DMCExist", u"True");
  cfgpeer::SetNumber(u"RegisterFails", 1);
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  tree.SendCallback(CPSUICB_REASON_APPLYNOW, nullptr);
  EXPECT_FALSE(Exported());
  EXPECT_EQ(Text(u"Stale"), u"<none>");
}

// The id of a bin or media name in the printer's capability lists (names of `width` characters).
template <typename Id>
DWORD CapabilityId(WORD namesCapability, WORD idsCapability, size_t width, const std::u16string& name) {
  const LPCWSTR printer = u"Cfg";
  int count = DeviceCapabilitiesW(printer, u"LPT1:", namesCapability, nullptr, nullptr);
  if (count <= 0) return 0xFFFF;
  std::vector<WCHAR> names(static_cast<size_t>(count) * width + 1);
  std::vector<Id> ids(static_cast<size_t>(count));
  DeviceCapabilitiesW(printer, u"LPT1:", namesCapability, names.data(), nullptr);
  DeviceCapabilitiesW(printer, u"LPT1:", idsCapability, reinterpret_cast<LPWSTR>(ids.data()), nullptr);
  for (int i = 0; i < count; ++i) {
    if (std::u16string(names.data() + i * width, std::min(width, name.size() + 1)) == name + u'\0') return ids[i];
  }
  return 0xFFFF;
}

constexpr char kIdConfig[] =
    "Printing/InputBinRest=Tray1\n"
    "Printing/BackCoverTrayChoice=Tray1\n"
    "Printing/MediaType=PLAIN\n"
    "Printing/BackCoverMediaTypeSetting=PLAIN\n"
    "Printing/TargetSizeChoice=LETTER\n";

// Bins, media and the target paper are kept by id in the private devmode and go out as keywords.
TEST_F(ConfigExport, IdsOfThePrivateDevmodeGoOutAsKeywords) {
  Install(u"admin.cfg", kIdConfig);
  SetText(u"DMCExist", u"True");
  const DWORD roll = CapabilityId<WORD>(DC_BINNAMES, DC_BINS, 24, u"Roll 1");
  const DWORD transparency = CapabilityId<DWORD>(DC_MEDIATYPENAMES, DC_MEDIATYPES, 64, u"Transparency");
  ASSERT_NE(roll, 0xFFFFu);
  ASSERT_NE(transparency, 0xFFFFu);
  Apply(OEMCUIP_DOCPROP, [&](CoreDriverTree& tree) {
    auto* pdm = static_cast<BYTE*>(tree.Param()->pOEMDM);
    SetField<DWORD>(pdm, 3104, roll);
    SetField<DWORD>(pdm, 3096, roll);
    SetField<DWORD>(pdm, 3100, transparency);
    // The remaining pages' media follows the tree's media type; the target paper follows the
    // document's paper (Letter) while fitting is off.
    ASSERT_TRUE(tree.Select("MediaType", "TRANSPARENCY"));
  });
  for (const char16_t* call : {u"InputBinRest,ROLL1", u"BackCoverTrayChoice,ROLL1", u"MediaType,TRANSPARENCY",
                               u"BackCoverMediaTypeSetting,TRANSPARENCY", u"TargetSizeChoice,LETTER"}) {
    EXPECT_TRUE(Sent(call)) << platform::Utf16ToUtf8(call) << "\n" << platform::Utf16ToUtf8(cfgpeer::Calls());
  }
}

// The bin names are paired with the option keyword one position further on; when every option has
// a text, the last bin's name points past the keywords and names no option: nothing is sent.
TEST_F(ConfigExport, ABinNamePastTheKeywordsSendsNothing) {
  Install(u"admin.cfg", kIdConfig);
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: AUTO\n    {\n        *rcNameID: 10020",
                                      "*Option: AUTO\n    {\n        *Name: \"Automatic\""));
  SetText(u"DMCExist", u"True");
  const DWORD roll = CapabilityId<WORD>(DC_BINNAMES, DC_BINS, 24, u"Roll 1");
  ASSERT_NE(roll, 0xFFFFu);
  Apply(OEMCUIP_DOCPROP, [&](CoreDriverTree& tree) {
    SetField<DWORD>(static_cast<BYTE*>(tree.Param()->pOEMDM), 3104, roll);
  });
  EXPECT_EQ(cfgpeer::Calls().find(u"DMCSetExport(InputBinRest,"), std::u16string::npos)
      << platform::Utf16ToUtf8(cfgpeer::Calls());
  EXPECT_TRUE(Sent(u"MediaType,PLAIN")) << "the other items still go out";
}

// The rules turn the current quality group back into the administrator's quality text.
TEST_F(ConfigExport, PrintQualityGoesOutAsTheRulesNameOfTheQualityGroup) {
  Install(u"admin.cfg", "Printing/PrintQuality=Best\n");
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: Group3", "*Option: PQGroup_3"));
  SetText(u"DMCExist", u"True");
  Apply(OEMCUIP_DOCPROP, [](CoreDriverTree& tree) { ASSERT_TRUE(tree.Select("PrintQualityGroup", "PQGroup_3")); });
  EXPECT_TRUE(Sent(u"PrintQuality,Best")) << platform::Utf16ToUtf8(cfgpeer::Calls());
}

// The stapler unit is known by three part numbers and names; the library refuses the first two.
TEST_F(ConfigExport, ARefusedAccessoryIsRetriedWithTheNextMatchingRow) {
  Install();
  SetText(u"DMCExist", u"True");
  Apply(OEMCUIP_PRNPROP, [](CoreDriverTree& tree) {
    cfgpeer::SetText(u"RefuseExport", u"AccessoryOutputBins=QX-ST300A;AccessoryOutputBins=QX-ST300B");
    ASSERT_TRUE(tree.Select("AccessoryOutputBins", "StaplerUnitA"));
  });
  const std::u16string calls = cfgpeer::Calls();
  EXPECT_NE(calls.find(u"DMCSetContextPRV(factory/physical/)\nDMCEnumFeatures()\nDMCSetContextPRV(current/physical/)\n"
                       u"DMCEnumListToken()\n"
                       u"DMCSetExport(AccessoryOutputBins,QX-ST300A)\n"
                       u"DMCSetExport(AccessoryOutputBins,QX-ST300B)\n"
                       u"DMCSetExport(AccessoryOutputBins,Stapler Stacker)\n"
                       u"DMCEnumListToken()\n"
                       u"DMCEndExport()\n"),
            std::u16string::npos)
      << platform::Utf16ToUtf8(calls);
  EXPECT_EQ(Text(u"Stale"), u"False");
}

}  // namespace
