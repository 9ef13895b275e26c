// The CommonUIProp handler through the core driver's trees: item counts, the print-processor
// fields, the fields of the private devmode it fills, the core driver's items it changes, and what
// it does while the driver is being installed.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CUIPlugin.h"
#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"
#include "platform/testing/PrintDriver.h"

namespace {

using platform::testing::CoreDriverTree;

// Copies sizeof(T) bytes starting at byte `offset` of the plug-in's private devmode, using memcpy
// so that offsets not aligned for T can still be read. Nothing checks that pOEMDM is set or that
// offset plus sizeof(T) stays inside it; the caller must make sure of both.
template <typename T>
T Oem(CoreDriverTree& tree, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const BYTE*>(tree.Param()->pOEMDM) + offset, sizeof(T));
  return v;
}

// Builds a feature-file block that is concealed from the UI and whose default is the first option,
// so `options` must not be empty. For example, Concealed("QXHideManualFeed", {"TRUE"}) produces
// the feature header, the conceal and default lines, one empty "*Option: TRUE" block, and the
// closing brace.
std::string Concealed(const std::string& name, const std::vector<std::string>& options) {
  std::string text = "*Feature: " + name + "\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: " + options[0] + "\n";
  for (const std::string& o : options) text += "    *Option: " + o + "\n    {\n    }\n";
  return text + "}\n";
}

// The DeviceCapabilities id whose name is `name` (0 when none).
template <typename Id>
DWORD IdOfName(LPCWSTR printer, WORD idsCap, WORD namesCap, int nameChars, LPCWSTR name) {
  // The first call passes no buffer, so it only returns the count. Zero or a negative result
  // (nothing listed, or a failure) ends early with 0, the same value as "no name matched".
  int count = DeviceCapabilitiesW(printer, nullptr, idsCap, nullptr, nullptr);
  if (count <= 0) return 0;
  std::vector<Id> ids(static_cast<size_t>(count));
  // Names come back as fixed-width slots of nameChars WCHARs each. The callers below use 24 for
  // bin names and 64 for media-type names.
  std::vector<WCHAR> names(static_cast<size_t>(count * nameChars));
  DeviceCapabilitiesW(printer, nullptr, idsCap, reinterpret_cast<LPWSTR>(ids.data()), nullptr);
  DeviceCapabilitiesW(printer, nullptr, namesCap, names.data(), nullptr);
  for (int i = 0; i < count; ++i) {
    // The whole slot is copied and then cut at its first zero. A name that fills the slot with no
    // terminator is therefore still compared whole. The Id type must match the element width of
    // the ids: WORD for DC_BINS, DWORD for DC_MEDIATYPES.
    std::u16string n(names.data() + i * nameChars, names.data() + i * nameChars + nameChars);
    n = n.substr(0, n.find(u'\0'));
    // The first matching slot wins, so if a name appears twice, the earlier id is returned.
    if (n == name) return static_cast<DWORD>(ids[static_cast<size_t>(i)]);
  }
  return 0;
}

class CommonUIProp : public DrvpanelFixture {
 protected:
  // Reads the level-2 printer info in two steps: first the size, then the fill. It replaces the
  // processor and port only when given, and ORs `attributes` in, so bits already set are never
  // cleared. The replacement pointers point at the caller's strings, which stay alive until
  // SetPrinterW returns.
  void SetPrinter2(LPCWSTR processor, DWORD attributes, LPCWSTR port) {
    DWORD size = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), size, &size));
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    if (processor) p2->pPrintProcessor = const_cast<LPWSTR>(processor);
    p2->Attributes |= attributes;
    if (port) p2->pPortName = const_cast<LPWSTR>(port);
    ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
  }
  // Writes a 16-byte binary PrintProcCaps_EMF value with only byte 8 set. Only the rows whose
  // `emf` is true write it.
  void SetEmfCaps() {
    BYTE caps[16] = {};
    caps[8] = 1;
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, caps, sizeof(caps));
  }
};

TEST_F(CommonUIProp, ItemCountsOfTheTrees) {
  CoreDriverTree document(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(document.CallCommonUIProp(), S_OK);
  EXPECT_EQ(document.Param()->cOEMOptItems, 3u);
  CoreDriverTree device(printer_, OEMCUIP_PRNPROP);
  ASSERT_EQ(device.CallCommonUIProp(), S_OK);
  EXPECT_EQ(device.Param()->cOEMOptItems, 0u);

  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Wide", qxtest::PrinterModel::LargeFormat, &why)) << why;
  HANDLE wide = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Wide"), &wide, &defaults));
  {
    // The inner block destroys the tree before ClosePrinter releases the handle the tree was built
    // on.
    CoreDriverTree rolls(wide, OEMCUIP_PRNPROP);
    ASSERT_EQ(rolls.CallCommonUIProp(), S_OK);
    EXPECT_EQ(rolls.Param()->cOEMOptItems, 10u) << "InstalledRolls reserves the ten roll items";
  }
  ClosePrinter(wide);
}

// The PostScript laser takes its mirror setting (offset 1868) from its Mirror Image item: off on a
// fresh printer, on when the item's first option is chosen.
TEST_F(CommonUIProp, PostScriptMirrorFollowsTheMirrorImageItem) {
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Laser", qxtest::PrinterModel::Laser, &why)) << why;
  HANDLE laser = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Laser"), &laser, &defaults));
  // Each option gets a fresh tree, and SCOPED_TRACE tags any failure with the option being tried.
  for (const char* option : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(option);
    CoreDriverTree tree(laser, OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree.Select("QXMirrorPrint", option));
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
    EXPECT_EQ(Oem<DWORD>(tree, 20), DWORD(PrivateDevmode::PDL_PS));
    // "TRUE" expects 1 at this offset and "FALSE" expects 0.
    EXPECT_EQ(Oem<DWORD>(tree, 1868), std::string(option) == "TRUE" ? 1u : 0u);
  }
  ClosePrinter(laser);
}

struct ProcessorRow {
  const char* name;
  const char16_t* processor;  // null: the printer's own (WinPrint)
  DWORD attributes;
  const char16_t* port;
  // When true, the test calls SetEmfCaps before building the tree.
  bool emf;
  // `kind` and `mode` are the values the two fields must hold after the call.
  DWORD kind;  // offset 24
  DWORD mode;  // offset 36
};

// Makes gtest print only the row's name in failure messages, instead of dumping its bytes.
void PrintTo(const ProcessorRow& row, std::ostream* os) { *os << row.name; }

class PrintProcessor : public CommonUIProp, public ::testing::WithParamInterface<ProcessorRow> {};

TEST_P(PrintProcessor, DecidesKindAndAdvancedPrintingMode) {
  const ProcessorRow& row = GetParam();
  // The printer info and the EMF value are written before the tree is built and CommonUIProp is
  // called.
  SetPrinter2(row.processor, row.attributes, row.port);
  if (row.emf) SetEmfCaps();
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_EQ(Oem<DWORD>(tree, PrivateDevmode::kOffPrintProcessorKind), row.kind);
  EXPECT_EQ(Oem<DWORD>(tree, PrivateDevmode::kOffAdvancedMode), row.mode);
}

// Traced from the rows: WinPrint gives kind 2, with mode 2 only when EMF caps are present. jobproc
// with EMF gives kind 1 and mode 3, but a FILE: port, the direct attribute, or raw-only each bring
// the mode back to 1. lpprint gives kind 3 and mode 1. The name generator turns each row's name
// into the test name, so names must be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrintProcessor,
    ::testing::Values(ProcessorRow{"winprint_without_emf", nullptr, 0, nullptr, false, 2, 1},
                      ProcessorRow{"winprint_with_emf", nullptr, 0, nullptr, true, 2, 2},
                      ProcessorRow{"driver_processor", u"jobproc", 0, nullptr, true, 1, 3},
                      ProcessorRow{"other_processor", u"lpprint", 0, nullptr, true, 3, 1},
                      ProcessorRow{"file_port", u"jobproc", 0, u"FILE:", true, 1, 1},
                      ProcessorRow{"direct", u"jobproc", PRINTER_ATTRIBUTE_DIRECT, nullptr, true, 1, 1},
                      ProcessorRow{"raw_only", u"jobproc", PRINTER_ATTRIBUTE_RAW_ONLY, nullptr, true, 1, 1}),
    [](const ::testing::TestParamInfo<ProcessorRow>& info) { return std::string(info.param.name); });

TEST_F(CommonUIProp, FieldsOfTheDocumentTree) {
  SetPrinterDword(u"InstallationComplete", 0);
  // The concealed feature is appended before the tree is built, with TRUE as its default.
  ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, Concealed("QXDisplayDocUITab", {"TRUE", "FALSE"})));
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  // The positions of bins and media types among the printer's lists.
  EXPECT_EQ(Oem<DWORD>(tree, 1896), IdOfName<WORD>(u"Inkjet", DC_BINS, DC_BINNAMES, 24, u"Tray 1"));
  // IdOfName returns 0 for a missing name. If both media names were missing, both checks would
  // still pass with 0, so the inequality check that follows catches that case.
  EXPECT_EQ(Oem<DWORD>(tree, 3656), IdOfName<DWORD>(u"Inkjet", DC_MEDIATYPES, DC_MEDIATYPENAMES, 64, u"Preprinted"));
  EXPECT_EQ(Oem<DWORD>(tree, 3660), IdOfName<DWORD>(u"Inkjet", DC_MEDIATYPES, DC_MEDIATYPENAMES, 64, u"Letterhead"));
  EXPECT_NE(Oem<DWORD>(tree, 3656), Oem<DWORD>(tree, 3660));
  // The helper XML has a document-settings list and the driver shows the Printing Shortcuts tab.
  EXPECT_EQ(Oem<DWORD>(tree, PrivateDevmode::kOffShortcutShown), 1u);
  // No EnhancedPCL5Enable: the pair is 0 and 0.
  EXPECT_EQ(Oem<DWORD>(tree, PrivateDevmode::kOffEnhancedPcl5), 0u);
  EXPECT_EQ(Oem<DWORD>(tree, PrivateDevmode::kOffEnhancedPcl5Tab), 0u);
  // An empty job name reads "<Automatic>".
  const auto* job = reinterpret_cast<const char16_t*>(static_cast<const BYTE*>(tree.Param()->pOEMDM) +
                                                      PrivateDevmode::kOffJobName);
  // Reads a zero-terminated UTF-16 string in place, which requires its terminator to lie inside
  // the devmode.
  EXPECT_EQ(std::u16string(job), u"<Automatic>");
  // The core driver's orientation, duplex, page order and form items give way to the plug-in's.
  for (BYTE pubId : {BYTE(DMPUB_ORIENTATION), BYTE(DMPUB_DUPLEX), BYTE(DMPUB_PAGEORDER), BYTE(DMPUB_FORMNAME)}) {
    // The test scans every item of the core driver. A public id with no item produces no
    // expectation at all.
    for (DWORD i = 0; i < tree.Param()->cDrvOptItems; ++i) {
      const OPTITEM& item = tree.Param()->pDrvOptItems[i];
      if (item.DMPubID == pubId) {
        // The cast makes a failure print the id as a number rather than as a byte character.
        EXPECT_TRUE(item.Flags & OPTIF_HIDE) << int(pubId);
      }
    }
  }
}

TEST_F(CommonUIProp, UserNameOfTheWorkingCopyIsUpperCase) {
  SetPrinterDword(u"InstallationComplete", 0);
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  auto* plugin = static_cast<CUIPlugin*>(tree.Plugin());
  const auto* name =
      reinterpret_cast<const char16_t*>(plugin->FeatureModel().m_workingDevmode + PrivateDevmode::kOffJobUserName);
  // The buffer and `length` both count characters: 257 WCHARs.
  WCHAR user[257] = {};
  DWORD length = 257;
  ASSERT_TRUE(GetUserNameW(user, &length));
  // The expected name is cut to its first 16 characters before it is upper-cased. For example, a
  // 20-character user name is compared only by its first 16.
  user[16] = 0;
  CharUpperW(user);
  EXPECT_EQ(std::u16string(name), std::u16string(user));
  // The sheet settings name the printer's port and print processor.
  EXPECT_EQ(std::u16string(plugin->Sheet().portName), u"LPT1:");
  EXPECT_EQ(std::u16string(plugin->Sheet().printProcessor), u"WinPrint.dll");
}

struct Pcl5Row {
  const char* name;
  const char16_t* model;  // printer data named after the port (null: none)
  // The value the colour-page field must hold. In every row the enable field is expected to be 1.
  DWORD tab;
};

void PrintTo(const Pcl5Row& row, std::ostream* os) { *os << row.name; }

class EnhancedPcl5 : public CommonUIProp, public ::testing::WithParamInterface<Pcl5Row> {};

TEST_P(EnhancedPcl5, ModelNameDecidesTheColorPage) {
  const Pcl5Row& row = GetParam();
  // The appended EnhancedPCL5Enable feature defaults to FALSE, yet every row expects the enable
  // field to be 1.
  ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, "*Feature: EnhancedPCL5Enable\n{\n    *DefaultOption: FALSE\n"
                                                    "    *Option: FALSE\n    {\n    }\n    *Option: TRUE\n    {\n    }\n}\n"));
  if (row.model) {
    // The value is named after the printer's port. Its size in bytes includes the terminator: "QX
    // ColorJet 9000" has 16 characters, giving (16 + 1) * 2 = 34 bytes.
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"LPT1:"), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(row.model)),
                    static_cast<DWORD>((std::char_traits<char16_t>::length(row.model) + 1) * 2));
  }
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_EQ(Oem<DWORD>(tree, PrivateDevmode::kOffEnhancedPcl5), 1u);
  EXPECT_EQ(Oem<DWORD>(tree, PrivateDevmode::kOffEnhancedPcl5Tab), row.tab);
}

// Only "QX ColorJet 9000" gives 1. The other rows, including a listed model written in lower case,
// give 2.
INSTANTIATE_TEST_SUITE_P(Rows, EnhancedPcl5,
                         ::testing::Values(Pcl5Row{"no_model_name", nullptr, 2},
                                           Pcl5Row{"listed_model", u"qx LaserPro 4650 dn", 2},
                                           Pcl5Row{"listed_family", u"QX ColorJet 9000", 1},
                                           Pcl5Row{"unlisted", u"QX InkJet 5200 MFP", 2}),
                         [](const ::testing::TestParamInfo<Pcl5Row>& info) { return std::string(info.param.name); });

TEST_F(CommonUIProp, TalvUpdateNowPutsThePaperSourceBackToItsFirstOption) {
  SetPrinterDword(u"InstallationComplete", 0);
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  // TRAY2 is chosen before the flag is set, so returning to option 0 can only come from the call.
  ASSERT_TRUE(tree.Select("InputBin", "TRAY2"));
  // The flag is written after the tree is built but before CommonUIProp runs.
  SetPrinterDword(u"TalvUpdateNow", 1);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  POPTITEM source = tree.Item("InputBin");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Sel, 0);
  EXPECT_EQ(tree.Setting("InputBin"), "AUTO");
  EXPECT_EQ(static_cast<CUIPlugin*>(tree.Plugin())->FeatureModel().m_startOnStandardPage, 1u);
}

TEST_F(CommonUIProp, ResourceModulesAreLoadedOncePerPluginObject) {
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  auto* plugin = static_cast<CUIPlugin*>(tree.Plugin());
  HMODULE status = plugin->StatusModule();
  HMODULE ui = plugin->UiModule();
  ASSERT_NE(status, nullptr);
  ASSERT_NE(ui, nullptr);
  // The second call goes to the same plug-in object. Equal handles afterwards show that the
  // modules were not loaded again.
  EXPECT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_EQ(plugin->StatusModule(), status);
  EXPECT_EQ(plugin->UiModule(), ui);
  // The status text module's version went into the sheet settings.
  EXPECT_NE(plugin->Sheet().statusVersionMS | plugin->Sheet().statusVersionLS, 0u);
}

// While the installer drives the plug-in: the conversion module's path is published and the
// printer tree's device query brackets its session with the mini-installer's two calls. The
// large-format printer's tree has the roll items, so the core driver fills it in a second call.
TEST_F(CommonUIProp, InstallationWritesTheConversionModuleAndCallsTheMiniInstallerInOrder) {
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Wide", qxtest::PrinterModel::LargeFormat, &why)) << why;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE wide = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Wide"), &wide, &defaults));
  // The status components and the mini-installer among the driver's files (the driver is added
  // again, its feature file copied anew: the feature comes after).
  ASSERT_TRUE(qxtest::AddDependentFiles(wide, {u"statsrv.exe", u"statsrv.dll", u"mibagent.exe", u"mibagent.dll",
                                               u"miniinst.dll"}));
  ClosePrinter(wide);
  // A handle opened after the driver was added again sees the driver as it is now.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Wide"), &wide, &defaults));
  ASSERT_TRUE(qxtest::AppendToFeatureFile(wide, Concealed("CALVETSupported", {"TRUE"})));
  DWORD one = 1;
  // Setting InstallationComplete to 1 marks the printer as being installed. The value is 4 bytes,
  // the size of a DWORD.
  SetPrinterDataW(wide, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4);
  {
    CoreDriverTree document(wide, OEMCUIP_DOCPROP);
    // The document tree's call is expected to publish ConvertTicketModule; the value is read only
    // after this block ends.
    ASSERT_EQ(document.CallCommonUIProp(), S_OK);
  }
  WCHAR path[300] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(wide, const_cast<LPWSTR>(u"ConvertTicketModule"), &type, reinterpret_cast<LPBYTE>(path),
                            sizeof(path), &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_SZ));
  // Only the module's file name is checked, so the directory part may be anything.
  EXPECT_NE(std::u16string(path).find(u"\\drvpanel.dll"), std::u16string::npos);
  {
    CoreDriverTree device(wide, OEMCUIP_PRNPROP);
    ASSERT_EQ(device.CallCommonUIProp(), S_OK);
    // While InstallationComplete is 1 the roll items stay as the core driver made them.
    for (DWORD i = 0; i < device.Param()->cOEMOptItems; ++i) {
      EXPECT_EQ(device.Param()->pOEMOptItems[i].pName, nullptr);
    }
  }
  ClosePrinter(wide);
  HKEY key = nullptr;
  WCHAR calls[2048] = {};
  // Passing two bytes less than the buffer leaves its last WCHAR zero, so the string built from
  // `calls` always ends even if the value has no terminator.
  DWORD size = sizeof(calls) - 2;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\TestPeers\\miniinst", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegQueryValueExW(key, u"Calls", nullptr, &type, reinterpret_cast<LPBYTE>(calls), &size);
  RegCloseKey(key);
  // The expected text requires exactly one Initialize followed by one Kill, in that order, with
  // nothing before or after.
  EXPECT_EQ(std::u16string(calls), u"InitializeMiniInstaller(printer,0,1);KillMiniInstaller(printer,0,1);");
}

TEST_F(CommonUIProp, PostScriptHidesOnlyATrailingCustomPageSize) {
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Laser", qxtest::PrinterModel::Laser, &why)) << why;
  HANDLE laser = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Laser"), &laser, &defaults));
  // The "*CloseUI: *PageSize" line is replaced, which adds CustomPageSize as the last PageSize
  // option and opens a separate PostScriptCustomPageSize feature after it.
  ASSERT_TRUE(qxtest::EditFeatureFile(
      laser, "*CloseUI: *PageSize",
      "*PageSize CustomPageSize/Custom: \"\"\n*CloseUI: *PageSize\n\n*OpenUI *PostScriptCustomPageSize/Custom Size: "
      "PickOne\n*DefaultPostScriptCustomPageSize: Off\n*PostScriptCustomPageSize Off/Off: \"\"\n"
      "*PostScriptCustomPageSize On/On: \"\"\n*CloseUI: *PostScriptCustomPageSize"));
  {
    CoreDriverTree tree(laser, OEMCUIP_DOCPROP);
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
    POPTITEM size = tree.Item("PageSize");
    ASSERT_NE(size, nullptr);
    // At least two options are needed so that both a shown option and the hidden last one are
    // checked.
    ASSERT_GE(size->pOptType->Count, 2);
    for (WORD i = 0; i < size->pOptType->Count; ++i) {
      // Only index Count - 1 is expected to be hidden. With 5 options, for example, index 4 is
      // hidden and indices 0 to 3 are shown.
      bool last = i + 1 == size->pOptType->Count;
      EXPECT_EQ((size->pOptType->pOptParam[i].Flags & OPTPF_HIDE) != 0, last) << i;
    }
  }
  ClosePrinter(laser);
}

TEST_F(CommonUIProp, HideManualFeedHidesTheManualFeedOption) {
  // The manual feed of this driver under the keyword the rule looks for.
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: MANUAL\n", "*Option: ManualFeed\n"));
  // The device reported every slot, so that none is hidden for want of it.
  const char16_t slots[] = u"AUTO\0TRAY1\0TRAY2\0ManualFeed\0";
  // The array literal adds its own zero after the last explicit one, which gives the multi-string
  // its closing terminator. That makes 5 + 6 + 6 + 11 + 1 = 29 characters, or 58 bytes.
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"InputSlot"), REG_MULTI_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(slots)), sizeof(slots)),
            DWORD(ERROR_SUCCESS));
  // Each call builds a fresh tree, so a feature appended between calls is seen. If the item is
  // missing, the lambda returns false through the short-circuit, and the EXPECT inside it records
  // the failure.
  auto manualFeedHidden = [&]() {
    CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
    EXPECT_EQ(tree.CallCommonUIProp(), S_OK);
    POPTITEM bins = tree.Item("InputBin");
    EXPECT_NE(bins, nullptr);
    // Options: AUTO, TRAY1, TRAY2, ManualFeed.
    return bins && bins->pOptType->Count > 3 && (bins->pOptType->pOptParam[3].Flags & OPTPF_HIDE) != 0;
  };
  EXPECT_FALSE(manualFeedHidden()) << "without QXHideManualFeed the option stays";
  // The concealed QXHideManualFeed feature, defaulting to TRUE, is added only between the two
  // checks.
  ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, Concealed("QXHideManualFeed", {"TRUE"})));
  EXPECT_TRUE(manualFeedHidden());
}

}  // namespace
