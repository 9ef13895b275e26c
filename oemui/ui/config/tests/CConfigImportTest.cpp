// The administrator-configuration import through the printer events, with the configuration
// library peer among the driver's files: its transcript, the driver-data and lock stores, the
// status values of each failure, the export-only file's installation, the short names, the
// dependent-file scan, and the ticket manager of a ticket-converting process.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CUIPlugin.h"
#include "CfgBrokerPeer.h"
#include "DependentFileScan.h"
#include "DmcEntryPoints.h"
#include "DmcStoreNames.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// The text spreads features over two trees, Printing and Physical, with Finishing holding Stapling
// and Stapling holding StapleCount. Stapling@Lock sits below the first level, and the lock
// expectations show it is never stored. DuplexUnit's lowercase "true" still yields a lock entry.
constexpr char kAdminConfig[] =
    "# administrator settings\n"
    "Printing/PrintQuality=FastDraft\n"
    "Printing/PrintQuality@Lock=True\n"
    "Printing/QXTintwise=On\n"
    "Printing/PrintQualityGroup=Best\n"
    "Printing/Finishing=On\n"
    "Printing/Finishing/Stapling=TopLeft\n"
    "Printing/Finishing/Stapling@Lock=True\n"
    "Printing/Finishing/Stapling/StapleCount=2\n"
    "Physical/DuplexUnit=Installed\n"
    "Physical/DuplexUnit@Lock=true\n";

// Each test runs on a fresh TempMachine. printer_ is opened by Install, or directly by the tests
// that install without the initialisation event, and is closed in TearDown.
class ConfigImport : public ::testing::Test {
 protected:
  // Every test of this fixture and of TicketManagerSettings, whose SetUp calls this first, runs
  // with the machine profile reporting version 6.0.
  void SetUp() override {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = 6;
    p.dwMinorVersion = 0;
    machine_.SetProfile(p);
  }
  // A failed ASSERT inside Install returns from the helper before it switches the initialisation
  // event off again, so the event is reset here to keep it from carrying into the next test.
  void TearDown() override {
    qxtest::SetInitializeOnInstall(false);
    if (printer_) ClosePrinter(printer_);
  }
  // Installs printer "Cfg" with `files` among its driver's dependent files; the spooler's
  // initialisation event reaches the plug-in.
  void Install(const std::vector<std::u16string>& files) {
    // The spooler's initialisation event is on only for this installation, so later dependent-file
    // changes reach the plug-in only when a test turns it on again, as the upgrade lambda does.
    qxtest::SetInitializeOnInstall(true);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Cfg", qxtest::PrinterModel::InkJet, &why, files)) << why;
    qxtest::SetInitializeOnInstall(false);
    // Full access lets the tests write printer data such as Stale and ExportTicketLocation through
    // this handle.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Cfg"), &printer_, &defaults));
  }
  // Writes the text as admin.cfg among the driver's source files and returns its path for
  // Install's file list; the failure cases pass other texts.
  static std::u16string AdminConfig(const std::string& text = kAdminConfig) {
    return qxtest::WriteDriverSourceFile(u"admin.cfg", text);
  }
  std::u16string Text(LPCWSTR name) {
    WCHAR text[300] = {};
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(text),
                           sizeof(text) - 2, &needed) == ERROR_SUCCESS
               ? std::u16string(text)
               : u"<none>";
  }
  // 0xDEAD marks a missing or unreadable value, which the failure cases expect for DMCStatus when
  // no status is written.
  DWORD Dword(LPCWSTR name) {
    DWORD value = 0, type = 0, needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value), 4,
                           &needed) == ERROR_SUCCESS
               ? value
               : 0xDEAD;
  }
  // Every value of a printer-data key, as name=value.
  std::map<std::u16string, std::u16string> Store(LPCWSTR key) {
    // The first call with a zero-sized buffer only reports the byte count needed. A missing or
    // empty key gives 0 and an empty map.
    DWORD needed = 0, count = 0;
    EnumPrinterDataExW(printer_, key, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::map<std::u16string, std::u16string> values;
    if (!needed || EnumPrinterDataExW(printer_, key, buffer.data(), needed, &needed, &count) != ERROR_SUCCESS) {
      return values;
    }
    auto* entries = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      // Each value is read as a wide string, which relies on the stored REG_SZ data carrying its
      // terminator.
      EXPECT_EQ(entries[i].dwType, DWORD(REG_SZ));
      values[entries[i].pValueName] = reinterpret_cast<LPCWSTR>(entries[i].pData);
    }
    return values;
  }
  // The full path of a dependent file of the printer's driver whose name ends in `suffix`.
  std::u16string DependentFile(const std::u16string& suffix) {
    // pDependentFiles is a list of NUL-terminated names ending in an empty name. The loop steps
    // past each name and its terminator and returns the first name whose tail matches `suffix`,
    // with case counting. For example, suffix "admin.exp" compares the last 9 characters of each
    // path. A failed query or no match gives "".
    DWORD needed = 0;
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!needed || !GetPrinterDriverW(printer_, nullptr, 3, info.data(), needed, &needed)) return u"";
    for (LPCWSTR at = reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pDependentFiles; at && *at;
         at += lstrlenW(at) + 1) {
      std::u16string file = at;
      if (file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return file;
      }
    }
    return u"";
  }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

using StoreMap = std::map<std::u16string, std::u16string>;

// The transcript shows the walk. The library is unregistered and registered, the session starts
// with mode 0, and each tree begins with an absolute context and a feature enumeration. Each
// feature is read with DMCGet and enumerated for sub-features. Features with children are entered
// relatively and left by resetting the absolute context to their parent's path. The Lock attribute
// is asked only of features directly under a tree.
TEST_F(ConfigImport, AtInitialisationWalksBothTreesIntoTheStores) {
  Install({u"cfgbroker.dll", AdminConfig()});
  EXPECT_EQ(cfgpeer::Calls(),
            u"DllUnregisterServer()\n"
            u"DllRegisterServer()\n"
            u"DMCStartConfig(Cfg,0,255,0)\n"
            u"DMCSetContext(Printing)\n"
            u"DMCEnumFeatures()\n"
            u"DMCEnumListToken()\n"
            u"DMCGet(PrintQuality)\n"
            u"DMCGetNamedFeatureAttribute(PrintQuality,Lock)\n"
            u"DMCEnumFeatures(PrintQuality)\n"
            u"DMCEnumListToken()\n"
            u"DMCGet(QXTintwise)\n"
            u"DMCGetNamedFeatureAttribute(QXTintwise,Lock)\n"
            u"DMCEnumFeatures(QXTintwise)\n"
            u"DMCEnumListToken()\n"
            u"DMCGet(PrintQualityGroup)\n"
            u"DMCGetNamedFeatureAttribute(PrintQualityGroup,Lock)\n"
            u"DMCEnumFeatures(PrintQualityGroup)\n"
            u"DMCEnumListToken()\n"
            u"DMCGet(Finishing)\n"
            u"DMCGetNamedFeatureAttribute(Finishing,Lock)\n"
            u"DMCEnumFeatures(Finishing)\n"
            u"DMCSetContextRelative(Finishing)\n"
            u"DMCEnumListToken()\n"
            u"DMCGet(Stapling)\n"
            u"DMCEnumFeatures(Stapling)\n"
            u"DMCSetContextRelative(Stapling)\n"
            u"DMCEnumListToken()\n"
            u"DMCGet(StapleCount)\n"
            u"DMCEnumListToken()\n"
            u"DMCSetContext(Printing/Finishing)\n"
            u"DMCEnumListToken()\n"
            u"DMCSetContext(Printing)\n"
            u"DMCEnumListToken()\n"
            u"DMCSetContext(Physical)\n"
            u"DMCEnumFeatures()\n"
            u"DMCEnumListToken()\n"
            u"DMCGet(DuplexUnit)\n"
            u"DMCGetNamedFeatureAttribute(DuplexUnit,Lock)\n"
            u"DMCEnumFeatures(DuplexUnit)\n"
            u"DMCEnumListToken()\n"
            u"DMCEndConfig()\n");
  // In the Printing tree PrintQuality and QXTintwise go to the devmode store, and the other
  // features go to the optional store keyed by their own name, not their path, nested ones
  // included.
  EXPECT_EQ(Store(kDmcDevModeItemsKey), (StoreMap{{u"PrintQuality", u"FastDraft"}, {u"QXTintwise", u"On"}}));
  EXPECT_EQ(Store(kDmcOptItemsKey), (StoreMap{{u"PrintQualityGroup", u"Best"},
                                           {u"Finishing", u"On"},
                                           {u"Stapling", u"TopLeft"},
                                           {u"StapleCount", u"2"}}));
  EXPECT_EQ(Store(kDmcPhysicalItemsKey), (StoreMap{{u"DuplexUnit", u"Installed"}}));
  // Locks only at the first level: Stapling's is never asked for.
  EXPECT_EQ(Store(kDmcPrintingLocksKey), (StoreMap{{u"PrintQuality", u"Lock"}}));
  // The stored lock value is the attribute's name.
  EXPECT_EQ(Store(kDmcPhysicalLocksKey), (StoreMap{{u"DuplexUnit", u"Lock"}}));
  // A completed read marks the file as read (Stale True), which the upgrade test relies on to skip
  // a second read.
  EXPECT_EQ(Text(u"Stale"), u"True");
  EXPECT_EQ(Text(u"DMCExist"), u"True");
  EXPECT_EQ(Dword(u"DMCStatus"), 0xDEADu);  // the application writes it, not a working import
}

TEST_F(ConfigImport, AtUpgradeRunsWithMode3OnlyAfterAnExportMarkedTheFileFresh) {
  Install({u"cfgbroker.dll", AdminConfig()});
  // Each upgrade first empties the peer's transcript, so only that upgrade's calls are compared.
  // Adding a dependent file while the initialisation event is on delivers the upgrade to the
  // plug-in. The 12 bytes written below are "False" and its terminator, 6 WCHARs.
  auto upgrade = [&] {
    cfgpeer::SetText(u"Calls", u"");
    qxtest::SetInitializeOnInstall(true);
    ASSERT_TRUE(qxtest::AddDependentFiles(printer_, {u"extra.txt"}));
    qxtest::SetInitializeOnInstall(false);
  };
  // Already read: the library is bound and freed, no session starts.
  upgrade();
  EXPECT_EQ(cfgpeer::Calls(), u"");
  // An export wrote the file since: read again, with the upgrade's mode.
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Stale"), REG_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(u"False")), 12),
            DWORD(ERROR_SUCCESS));
  upgrade();
  // Only the transcript's head, up to the first DMCSetContext, is compared. Mode 3 in
  // DMCStartConfig marks the upgrade, where initialisation passes 0.
  std::u16string calls = cfgpeer::Calls();
  EXPECT_EQ(calls.substr(0, calls.find(u"DMCSetContext")),
            u"DllUnregisterServer()\nDllRegisterServer()\nDMCStartConfig(Cfg,3,255,0)\n");
  // The new read marks the file read again, so a further upgrade would skip it.
  EXPECT_EQ(Text(u"Stale"), u"True");
}

// What each failure leaves in the printer's data.
struct ImportFailureCase {
  const char* name;
  bool library;              // the peer among the dependent files
  const char16_t* built;     // the module installed as the library (null: the full peer; "text": no module)
  bool config;               // a ".cfg" file among them
  const char* configText;
  // Both are written to the peer before installing, because the import runs during the
  // installation itself. A nonzero registerFails makes registration fail, and a startAnswer of 0
  // makes the session start refuse (StartRefused).
  DWORD registerFails, startAnswer;
  DWORD status;              // DMCStatus (0xDEAD: none)
  const char16_t* stale;
  const char16_t* exist;
  const char16_t* calls;     // the peer's transcript up to its first DMCSetContext
};

class ImportFailureTest : public ConfigImport, public ::testing::WithParamInterface<ImportFailureCase> {};

TEST_P(ImportFailureTest, RecordsItsStatus) {
  const ImportFailureCase& c = GetParam();
  // Set before Install because the import runs inside the installation's initialisation event.
  cfgpeer::SetNumber(u"RegisterFails", c.registerFails);
  cfgpeer::SetNumber(u"StartAnswer", c.startAnswer);
  std::vector<std::u16string> files;
  if (c.library) {
    // "text": a file of the library's name that is no module.
    files.push_back(!c.built                            ? u"cfgbroker.dll"
                    : std::u16string(c.built) == u"text" ? qxtest::WriteDriverSourceFile(u"cfgbroker.DLL", "text")
                                                          : qxtest::InstallBuiltModuleAs(c.built, u"cfgbroker.DLL"));
    // InstallBuiltModuleAs and WriteDriverSourceFile give an empty path when they fail.
    ASSERT_FALSE(files.back().empty());
  }
  if (c.config) files.push_back(AdminConfig(c.configText));
  Install(files);
  EXPECT_EQ(Dword(u"DMCStatus"), c.status);
  EXPECT_EQ(Text(u"Stale"), c.stale);
  EXPECT_EQ(Text(u"DMCExist"), c.exist);
  std::u16string calls = cfgpeer::Calls();
  EXPECT_EQ(calls.substr(0, calls.find(u"DMCSetContext")), c.calls);
  // No failure, not even BothTreesEmpty, stores any optional item.
  EXPECT_TRUE(Store(kDmcOptItemsKey).empty());
}

// Read across the cases: a missing library or .cfg file leaves no printer data and no transcript,
// yet status 0. A file that is not a module gives status 1, and a missing entry point or failing
// registration write no status at all. A refused start gives status 2, after the three calls that
// reach it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFailureTest,
    ::testing::Values(
        ImportFailureCase{"NoLibrary", false, nullptr, true, kAdminConfig, 0, 1, 0, u"<none>", u"<none>", u""},
        ImportFailureCase{"NoConfigFile", true, nullptr, false, "", 0, 1, 0, u"<none>", u"<none>", u""},
        ImportFailureCase{"LibraryDoesNotLoad", true, u"text", true, kAdminConfig, 0, 1, 1, u"<none>",
                          u"<none>", u""},
        ImportFailureCase{"EntryPointMissing", true, u"cfgbroker-short.dll", true, kAdminConfig, 0, 1, 0xDEAD,
                          u"<none>", u"<none>", u""},
        ImportFailureCase{"RegistrationFails", true, nullptr, true, kAdminConfig, 1, 1, 0xDEAD, u"<none>", u"<none>",
                          u"DllUnregisterServer()\nDllRegisterServer()\n"},
        ImportFailureCase{"StartRefused", true, nullptr, true, kAdminConfig, 0, 0, 2, u"<none>", u"<none>",
                          u"DllUnregisterServer()\nDllRegisterServer()\nDMCStartConfig(Cfg,0,255,0)\n"},
        // Both trees empty: status 1, and DMCExist all the same, since the library was bound.
        ImportFailureCase{"BothTreesEmpty", true, nullptr, true, "# nothing\n", 0, 1, 1, u"True", u"True",
                          u"DllUnregisterServer()\nDllRegisterServer()\nDMCStartConfig(Cfg,0,255,0)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts that fill the library's buffers without a terminator are skipped; the rest is stored.
TEST_F(ConfigImport, SkipsTextsThatFillTheirBuffer) {
  // QXTintwise's token, Finishing's value and Stapling's sub-list fill their buffers.
  cfgpeer::SetText(u"Unterminated", u"token:QXTintwise;Finishing;list:Stapling");
  Install({u"cfgbroker.dll", AdminConfig()});
  // QXTintwise's token fills its buffer, so that feature is skipped while PrintQuality is kept.
  EXPECT_EQ(Store(kDmcDevModeItemsKey), (StoreMap{{u"PrintQuality", u"FastDraft"}}));
  // Finishing's value fills its buffer, so Finishing itself is not stored, yet its children are
  // still walked and Stapling is kept. Stapling's sub-list fills its buffer, so StapleCount is
  // never reached.
  EXPECT_EQ(Store(kDmcOptItemsKey), (StoreMap{{u"PrintQualityGroup", u"Best"}, {u"Stapling", u"TopLeft"}}));
  EXPECT_EQ(Store(kDmcPhysicalItemsKey), (StoreMap{{u"DuplexUnit", u"Installed"}}));
}

// An .exp file without a .cfg file writes status 0 and DMCExportOnly True, and the library is
// never called.
TEST_F(ConfigImport, InstallsAnExportOnlyFileBesideItself) {
  std::string exported = "Printing/Duplex=None\n";
  Install({u"cfgbroker.dll", qxtest::WriteDriverSourceFile(u"admin.exp", exported)});
  EXPECT_EQ(Dword(u"DMCStatus"), 0u);
  EXPECT_EQ(Text(u"DMCExportOnly"), u"True");
  EXPECT_EQ(cfgpeer::Calls(), u"");
  // ConfigFile in the printer's machine record: the copy's ANSI path without a terminator.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Cfg", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  BYTE bytes[300] = {};
  DWORD size = sizeof(bytes), type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"ConfigFile", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // The value's length comes from the size RegQueryValueExW reports, so a missing terminator shows
  // up as no NUL in the string.
  std::string path(reinterpret_cast<char*>(bytes), size);
  ASSERT_EQ(path.find('\0'), std::string::npos);
  std::u16string expPath = DependentFile(u"admin.exp");
  // The folder is the installed export file's path up to and including its last backslash,
  // converted to ANSI to match the stored bytes.
  std::string folder = platform::Utf16ToAnsi(expPath.substr(0, expPath.rfind(u'\\') + 1));
  EXPECT_EQ(path.substr(0, folder.size()), folder);
  std::string name = path.substr(folder.size());
  EXPECT_EQ(name.substr(0, 2), "QX");
  EXPECT_EQ(name.substr(name.size() - 4), ".cfg");
  // The copy holds the export file's bytes.
  HANDLE f = CreateFileW(platform::AnsiToUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // 64 bytes are more than the 21 of the export text, so one read gets all of it.
  std::string copied(64, '\0');
  DWORD read = 0;
  ReadFile(f, copied.data(), static_cast<DWORD>(copied.size()), &read, nullptr);
  CloseHandle(f);
  EXPECT_EQ(copied.substr(0, read), exported);
}

// The library bound through the plug-in's table (all 18 entry points or none), and the export side
// as the peer serves it: accepted pairs go to the file ExportTicketLocation names.
TEST_F(ConfigImport, BindsAllEntryPointsAndThePeerWritesAcceptedExports) {
  // Installed without the initialisation event, so no import runs and the peer's transcript stays
  // clear of one.
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Cfg", qxtest::PrinterModel::InkJet, &why,
                                     std::vector<std::u16string>{u"cfgbroker.dll"}))
      << why;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Cfg"), &printer_, &defaults));
  // Its result is not checked; the folder may already exist.
  CreateDirectoryW(u"C:\\tickets", nullptr);
  std::u16string location = u"C:\\tickets\\out.cfg";
  // As a devmode conversion writes it: ANSI bytes without a terminator.
  std::string ansiLocation = "C:\\tickets\\out.cfg";
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExportTicketLocation"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(ansiLocation.data()), static_cast<DWORD>(ansiLocation.size())),
            DWORD(ERROR_SUCCESS));
  // The peer rejects this exact pair, so its DMCSetExport below answers 0 and the pair is missing
  // from the file.
  cfgpeer::SetText(u"RefuseExport", u"Duplex=None");
  HMODULE module = LoadLibraryW(DependentFile(u"cfgbroker.dll").c_str());
  ASSERT_NE(module, nullptr);
  DmcEntryPoints dmc{};
  ASSERT_TRUE(BindConfigLibrary(&dmc, module));
  // The entry points take non-const WCHAR pointers, so the texts are writable arrays.
  WCHAR printer[] = u"Cfg", kind[] = u"DMC_DRIVER", current[] = u"current/Printing/", factory[] = u"factory/physical/";
  WCHAR duplex[] = u"Duplex", none[] = u"None", longEdge[] = u"LongEdge", unit[] = u"DuplexUnit",
        installed[] = u"Installed";
  EXPECT_EQ(dmc.pDMCStartExport(printer, kind, 1), 1);
  dmc.pDMCSetContextPRV(current);
  EXPECT_EQ(dmc.pDMCSetExport(duplex, none), 0);
  EXPECT_EQ(dmc.pDMCSetExport(duplex, longEdge), 1);
  // Pairs set under the factory context are written to the file behind a "#factory" prefix with a
  // Physical path, as the expected text shows.
  dmc.pDMCSetContextPRV(factory);
  EXPECT_EQ(dmc.pDMCSetExport(unit, installed), 1);
  dmc.pDMCEndExport();
  FreeLibrary(module);
  HANDLE f = CreateFileW(location.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  std::string written(256, '\0');
  DWORD read = 0;
  ReadFile(f, written.data(), static_cast<DWORD>(written.size()), &read, nullptr);
  CloseHandle(f);
  EXPECT_EQ(written.substr(0, read), "Printing/Duplex=LongEdge\n#factory Physical/DuplexUnit=Installed\n");
  // A library without DMCGetLastCOMError binds nothing.
  std::u16string shortPath = qxtest::InstallBuiltModuleAs(u"cfgbroker-short.dll", u"short.dll");
  module = LoadLibraryW(shortPath.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_FALSE(BindConfigLibrary(&dmc, module));
  // dmc was filled by the earlier successful bind. A failed bind leaves these pointers null, so a
  // partial table is never left behind.
  EXPECT_EQ(dmc.pDMCStartConfig, nullptr);
  EXPECT_EQ(dmc.pDMCEndConfig, nullptr);
  FreeLibrary(module);
}

// The short name the library's start call gets.
struct ShortNameCase {
  const char* name;
  std::u16string full, expected;
};

class ShortNameTest : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNameTest, Names) {
  WCHAR* name = nullptr;
  // The name comes back in memory owned by the caller, sized and freed with the Local heap
  // functions.
  ASSERT_TRUE(CDriverHelper::GetPrinterShortName(GetParam().full.c_str(), &name));
  EXPECT_EQ(std::u16string(name), GetParam().expected);
  // The allocation may exceed the full name's size, terminator included, by at most 16 bytes.
  EXPECT_LE(LocalSize(name), (GetParam().full.size() + 1) * sizeof(WCHAR) + 16);
  LocalFree(name);
}

// The machine part is cut only up to the first backslash after the host, so "\\HOST\\SRV\Share"
// keeps "\SRV\Share". The name ends at the first comma. The leading pair of backslashes is
// optional, and names without a machine part come back whole up to any comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortNameTest,
    ::testing::Values(ShortNameCase{"MachineAndPrinter", u"\\\\HOST\\Office Laser", u"Office Laser"},
                      ShortNameCase{"WithCommaPart", u"\\\\HOST\\Office,winspool,LPT1:", u"Office"},
                      ShortNameCase{"ConnectionBehindTheMachine", u"\\\\HOST\\\\SRV\\Share", u"\\SRV\\Share"},
                      ShortNameCase{"MachineWithoutLeadingPair", u"HOST\\Laser", u"Laser"},
                      ShortNameCase{"NoMachinePart", u"Front Desk", u"Front Desk"},
                      ShortNameCase{"NoMachinePartWithComma", u"Front Desk,LPT1:", u"Front Desk"},
                      ShortNameCase{"Empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// The dependent-file scan: names and extensions without case, paths that do not fit refused.
struct ScanCase {
  const char* name;
  std::vector<std::u16string> files;
  bool found, config, exported;
  std::u16string path, exportPath;
};

class DependentFileScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(DependentFileScanTest, Scans) {
  const ScanCase& c = GetParam();
  std::u16string list;
  // Builds the list the spooler's form uses: each name with its NUL and a final empty name. The
  // size passed counts both terminators in characters.
  for (const auto& file : c.files) list += file + u'\0';
  list += u'\0';
  DependentFileScan scan;
  // The library's name is matched without case, as "CFGBROKER.dll" shows, but only as a whole file
  // name, as "mycfgbroker.DLL" shows.
  ScanDependentFiles(list.c_str(), list.size(), u"cfgbroker.DLL", &scan);
  EXPECT_EQ(scan.found != FALSE, c.found);
  EXPECT_EQ(scan.configFile != FALSE, c.config);
  EXPECT_EQ(scan.exportFile != FALSE, c.exported);
  EXPECT_EQ(std::u16string(scan.path), c.path);
  EXPECT_EQ(std::u16string(scan.exportPath), c.exportPath);
}

// "C:\" plus 240 characters is 243 in all.
const std::u16string kLongFolder = u"C:\\" + std::u16string(240, u'd');

// A 241-character prefix plus "\cfgbroker.DLL" (14 characters) is a 255-character path and is
// found. One more character gives 256 and nothing is kept. The export path is 243 plus 19, or 262:
// it is flagged as found, but its path is left empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DependentFileScanTest,
    ::testing::Values(
        ScanCase{"LibraryAndConfig", {u"C:\\d\\CFGBROKER.dll", u"C:\\d\\a.CFG"}, true, true, false,
                 u"C:\\d\\CFGBROKER.dll", u""},
        ScanCase{"ExportOnly", {u"C:\\d\\cfgbroker.DLL", u"C:\\d\\a.exp"}, true, false, true, u"C:\\d\\cfgbroker.DLL",
                 u"C:\\d\\a.exp"},
        ScanCase{"NameInsideAnother", {u"C:\\d\\mycfgbroker.DLL", u"C:\\d\\a.cfg"}, false, true, false, u"", u""},
        ScanCase{"BareName", {u"cfgbroker.DLL"}, true, false, false, u"cfgbroker.DLL", u""},
        // 255 characters fit with the terminator; 256 do not and are not loaded cut.
        ScanCase{"LibraryPathOf255", {kLongFolder.substr(0, 241) + u"\\cfgbroker.DLL"}, true, false, false,
                 kLongFolder.substr(0, 241) + u"\\cfgbroker.DLL", u""},
        ScanCase{"LibraryPathOf256", {kLongFolder.substr(0, 242) + u"\\cfgbroker.DLL"}, false, false, false, u"",
                 u""},
        ScanCase{"ExportPathTooLong", {kLongFolder + u"\\admin-settings.exp"}, false, false, true, u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// The ticket manager named in the per-process key.
class TicketManagerSettings : public ConfigImport {
 protected:
  // Calls the base SetUp first for its machine profile, then installs without the initialisation
  // event.
  void SetUp() override {
    ConfigImport::SetUp();
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Cfg", qxtest::PrinterModel::InkJet, &why,
                                       std::vector<std::u16string>{u"cfgbroker.dll"}))
        << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Cfg"), &printer_, &defaults));
    // The peer library's installed path becomes the ticket manager the process key names.
    manager_ = DependentFile(u"cfgbroker.dll");
    ASSERT_FALSE(manager_.empty());
  }
  void SetProcessValue(LPCWSTR name, const std::u16string& text) {
    WCHAR path[64];
    // The key carries the current process ID, so each test process reads only its own settings.
    wsprintfW(path, u"Software\\Corvane\\QXProcID%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count includes the terminator, two bytes per character.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
  }
  void NameTicketManager(const std::u16string& type) {
    SetProcessValue(u"TicketType", type);
    SetProcessValue(u"TicketManager", manager_);
    SetProcessValue(u"PrinterName", u"Cfg");
    SetProcessValue(u"TicketPath", u"C:\\tickets\\job.cfg");
  }

  std::u16string manager_;
};

TEST_F(TicketManagerSettings, ModesCallTheTicketManager) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
  auto* plugin = static_cast<CUIPlugin*>(tree.Plugin());
  ASSERT_NE(plugin, nullptr);
  // Without the process values, and with type "1", no settings are read (FALSE); type "2" reads
  // them.
  EXPECT_FALSE(plugin->ReadProcessTicketSettings(0));
  NameTicketManager(u"1");
  EXPECT_FALSE(plugin->ReadProcessTicketSettings(0));
  NameTicketManager(u"2");
  EXPECT_TRUE(plugin->ReadProcessTicketSettings(0));
  // Cleared after the first reading, so the transcript holds only the calls of modes 1 to 3 and
  // the annotation.
  cfgpeer::SetText(u"Calls", u"");
  EXPECT_TRUE(plugin->ReadProcessTicketSettings(1));
  EXPECT_TRUE(plugin->ReadProcessTicketSettings(2));
  CUIPlugin::AnnotateEntry annotate = nullptr;
  HMODULE module = nullptr;
  // Mode 3 hands out the annotation entry and the loaded module, and the caller frees the module.
  EXPECT_TRUE(plugin->ReadProcessTicketSettings(3, &annotate, &module));
  ASSERT_NE(annotate, nullptr);
  ASSERT_NE(module, nullptr);
  annotate(u"Duplex", u"None", -1);
  FreeLibrary(module);
  EXPECT_EQ(cfgpeer::Calls(),
            u"StartAnnotation(C:\\tickets\\job.cfg,Cfg)\nEndAnnotation(C:\\tickets\\job.cfg)\nAnnotate(Duplex,None,-1)\n");
  // Without a loadable ticket manager every mode still answers TRUE.
  SetProcessValue(u"TicketManager", u"C:\\missing\\none.dll");
  EXPECT_TRUE(plugin->ReadProcessTicketSettings(1));
  EXPECT_TRUE(plugin->ReadProcessTicketSettings(3, &annotate, &module));
  // When the manager does not load, mode 3 still answers TRUE but leaves both outputs null.
  EXPECT_EQ(annotate, nullptr);
  EXPECT_EQ(module, nullptr);
}

TEST_F(TicketManagerSettings, TheDocumentTreeOfATicketConversionAnnotatesAroundTheTicket) {
  NameTicketManager(u"2");
  // With type "2" and this value set, the document-properties call starts and ends an annotation
  // around the ticket.
  SetProcessValue(u"ProcessingCalvet", u"TRUE");
  cfgpeer::SetText(u"Calls", u"");
  {
    // The inner scopes destroy each tree before the transcript is read.
    platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  }
  EXPECT_EQ(cfgpeer::Calls(), u"StartAnnotation(C:\\tickets\\job.cfg,Cfg)\nEndAnnotation(C:\\tickets\\job.cfg)\n");
  // Another ticket type: no ticket manager is called.
  NameTicketManager(u"1");
  cfgpeer::SetText(u"Calls", u"");
  {
    platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  }
  EXPECT_EQ(cfgpeer::Calls(), u"");
}

}  // namespace
