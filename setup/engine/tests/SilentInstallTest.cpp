// Tests of the silent roads on a machine with the installation media, as setup.exe runs them from
// its start: /S, /R /S and /U /S, and the script installation the setting file asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupTestSupport.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/testing/Snapshot.h"

using platform::testing::TempMachine;

namespace {

constexpr const char* kProduct = "Software\\Velmora\\Velmora ZX-410 Installer";
constexpr const char* kOsEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora ZX-410";
constexpr const char* kPrinter = "Velmora ZX-410 Series PCL 6";

// The local printers, one "<name> on <port>" a line.
std::string Printers() {
  DWORD needed = 0, count = 0;
  // This first call only measures: it fails and sets `needed` to the byte size of the level-2
  // records and their strings.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  // The extra byte keeps the buffer non-empty when there is no printer and `needed` is 0.
  std::vector<BYTE> buffer(needed + 1);
  std::string out;
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return out;
  for (DWORD i = 0; i < count; ++i) {
    // The records sit at the start of the buffer, and the strings they point to follow within the
    // same buffer.
    const PRINTER_INFO_2W& p = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())[i];
    out += platform::Utf16ToAnsi(p.pPrinterName) + " on " + platform::Utf16ToAnsi(p.pPortName) + "\n";
  }
  return out;
}

std::string DefaultPrinter() {
  char name[260] = {};
  DWORD size = sizeof name;
  // Any failure, including having no default printer, gives an empty string.
  return GetDefaultPrinterA(name, &size) ? name : "";
}

// The entries of a dumped history key without their numbers, sorted: "File = C:\\..." a line.
std::string HistoryTexts(const std::string& dump) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    at = end + 1;
    // Count lines beginning "NumOf" are left out, so only the entries themselves are compared.
    if (line.rfind("NumOf", 0) == 0) continue;
    size_t digits = line.find_first_of("0123456789"), blank = line.find(' ');
    // Removes the digits that come before the first blank: "File12 = C:\x" becomes "File = C:\x",
    // while a "[...]" line with no blank is kept as it is.
    if (digits != std::string::npos && blank != std::string::npos && digits < blank) line.erase(digits, blank - digits);
    lines.push_back(line);
  }
  // Sorting lets two dumps with the same entries under different numbers compare equal.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

class SilentInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts with the media at C:\Media, its helper libraries in the data folder and
    // the program peer in place.
    setuptest::CopyMediaTo(*m_machine, "Media");
    setuptest::InstallHelperPeers("C:\\Media");
    ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\data\\Vortasse.exe"));
  }
  void TearDown() override {
    // Unbinds the globals even when a test ended early inside Run.
    BindSetupApp(nullptr);
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }

  // One start of setup.exe with these arguments, to its end; the log's text.
  std::string Run(const char* arguments) {
    // The log is bound before the application is made and outlives it, so its file name can still
    // be read after ExitInstance.
    auto log = std::make_unique<CLog>();
    BindLog(log.get());
    {
      auto app = std::make_unique<CSetupApp>();
      BindSetupApp(app.get());
      EXPECT_FALSE(app->InitInstance(arguments)) << "a silent run ends in its start";
      // Called after the false answer too, so the run's closing steps happen before the log file
      // is read.
      app->ExitInstance();
      BindSetupApp(nullptr);
    }
    // The log names its file by platform path; that path is mapped to the host and read after the
    // log is unbound.
    std::string name = log->FileName().c_str();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
    return setuptest::ReadFile(setuptest::HostPath(*m_machine, name));
  }
  std::filesystem::path Host(const char* path) { return setuptest::HostPath(*m_machine, path); }
  void WriteSettings(const std::string& install) {
    // The lines passed in end in CR LF, matching the section header written here.
    setuptest::WriteFile(Host("C:\\Media\\Config.ini"), "[INSTALL]\r\n" + install);
  }
  std::string InfStore() { return setuptest::ListFiles(Host("C:\\WINDOWS\\inf")); }
  // The temporary files (*.tmp) in the user's temporary folder.
  std::string TempFiles() {
    std::string out;
    // The temporary folder is a UTF-16 platform path; it is converted and then mapped to its host
    // folder.
    std::string all = setuptest::ListFiles(setuptest::HostPath(*m_machine, platform::Utf16ToUtf8(m_machine->TempDirectory())));
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      // ListFiles ends every line with '\n', so `end` is never npos here.
      std::string name = all.substr(at, end - at);
      at = end + 1;
      // The match ignores case, so "A.TMP" counts too; a name that is exactly ".tmp" does not.
      if (name.size() > 4 && EqualNoCaseAnsi(name.substr(name.size() - 4), ".tmp")) out += name + "\n";
    }
    return out;
  }

  // Every helper above uses it as a platform::Machine through * and ->.
  TempMachine m_machine;
};

// The registry an installation leaves: the product's keys and the system's uninstall entry.
std::string RecordedRegistry() {
  // Each part is headed by "== <key>", so a missing key shows as a heading with nothing under it.
  return "== " + std::string(kProduct) + "\n" + setuptest::DumpKey(kProduct) + "== " + kOsEntry + "\n" +
         setuptest::DumpKey(kOsEntry);
}

// Compares with the golden file of the source tree; a difference leaves the new text beside the
// test output for a look (and for taking it over when the change is meant).
void ExpectGolden(const std::string& actual, const char* name) {
  // The media sits at <source>/testing/media, so going two parents up reaches the source root.
  std::filesystem::path golden = setuptest::MediaSource().parent_path().parent_path() / "setup" / "engine" /
                                 "tests" / "data" / name;
  std::string expected = setuptest::ReadFile(golden);
  if (actual != expected) {
    // The golden file itself is never written; only the copy beside the test output changes.
    std::filesystem::path out = std::filesystem::path(platform::testing::PictureFolder()) / name;
    setuptest::WriteFile(out, actual);
    ADD_FAILURE() << name << " differs from " << golden << "; the text of this run is in " << out;
  }
}

TEST_F(SilentInstallTest, InstallsRepairsAndRemovesTheMedia) {
  // The toolbox's own installer is a program peer too, so its command line gets recorded.
  ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\Apps\\Toolbox\\tbsetup.exe"));
  std::string log = Run("/S");
  ExpectGolden(RecordedRegistry(), "silent_install.txt");

  // The selected items through the installer library, each once: the printer driver and the
  // toolbox, not the unchecked PostScript driver, the scanner without its device or the core files.
  std::string calls = setuptest::HelperCalls();
  // A trailing ",0)" marks these calls in the first run; the repair below expects ",1)" for the
  // same items.
  for (const char* item : {"PRINTER_PCL6,0)", "TOOLBOX,0)"}) EXPECT_NE(calls.find(item), std::string::npos) << item;
  for (const char* item : {"PRINTER_PS", "SCANNER", "CORE_DRIVER"}) {
    EXPECT_EQ(calls.find(std::string("Items\\") + item), std::string::npos) << item;
  }
  EXPECT_NE(setuptest::ProgramCalls().find(
                "tbsetup.exe|\"C:\\Media\\Apps\\Toolbox\\tbsetup.exe\" /S /LANG=EN "
                "/DIR=\"C:\\Program Files\\Velmora\\ZX-410\\Toolbox\""),
            std::string::npos);
  EXPECT_EQ(Printers(), std::string(kPrinter) + " on LPT1:\n");
  EXPECT_EQ(DefaultPrinter(), kPrinter);
  EXPECT_EQ(InfStore(), "oem0.inf\n") << "the printer's INF is in the system's store";
  EXPECT_EQ(setuptest::ListFiles(Host("C:\\Program Files\\Velmora")),
            "ZX-410/Install/Drivers/Printer/Vista64/English/vzx410.inf\n"
            "ZX-410/Install/Drivers/Printer/WinXP/English/vzx410.inf\n"
            "ZX-410/Install/Drivers/Printer/WinXP/German/vzx410.inf\n"
            "ZX-410/Manual/zx410.pdf\n");
  std::filesystem::path desktop = Host("C:\\Documents and Settings\\User\\Desktop\\Velmora Toolbox.lnk");
  std::filesystem::path manual =
      Host("C:\\Documents and Settings\\User\\Start Menu\\Programs\\Velmora\\ZX-410\\ZX-410 User Guide.lnk");
  EXPECT_TRUE(std::filesystem::exists(desktop));
  EXPECT_TRUE(std::filesystem::exists(manual));
  // The log's fixed lines, in the order of the road.
  size_t at = 0;
  for (const char* line :
       {"Parameter : /S", "Call Pre-Installer : Command ==> /P C:\\Media\\setup.dat /S C:\\Media",
        " ZX-410 PCL 6 printer driver (XP) Installation/ReInstallation/Uninstallation ==> Success",
        " Velmora Toolbox Installation/ReInstallation/Uninstallation ==> Success",
        "Create Shorcut [Software\\Velmora\\Velmora ZX-410 Installer\\Installing\\Shortcut\\SHORTCUT_TOOLBOX]",
        "Save Installed Registry Key", "Set Default Printer (Velmora ZX-410 Series PCL 6) Success",
        "SetupCopyOEMInf (C:\\Program Files\\Velmora\\ZX-410\\Install\\Drivers\\Printer\\WinXP\\English\\vzx410.inf)"
        " => Success",
        "End of installation"}) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }

  // A repair installs the installed items again over what is there; the first run's history stays.
  std::string before = setuptest::DumpKey(std::string(kProduct) + "\\Installed\\InstHistory");
  // Empties the helpers' record so the repair's calls are read on their own.
  setuptest::SetHelperAnswer("Calls", "");
  log = Run("/R /S");
  calls = setuptest::HelperCalls();
  EXPECT_NE(calls.find("Items\\PRINTER_PCL6,1)"), std::string::npos) << "an installed item is repaired: " << calls;
  EXPECT_NE(calls.find("Items\\TOOLBOX,1)"), std::string::npos);
  DWORD setupType = 0;
  // GetValue answers 0 when the value is found.
  EXPECT_EQ(CRegistry::GetValue((std::string(kProduct) + "\\Installing").c_str(), "Setup_Type", &setupType), 0u);
  EXPECT_EQ(setupType, 3u);
  EXPECT_EQ(Printers(), std::string(kPrinter) + " on LPT1:\n");
  std::string after = setuptest::DumpKey(std::string(kProduct) + "\\Installed\\InstHistory");
  for (const char* entry : {"File0 = C:\\Program Files\\Velmora\\ZX-410\\Manual\\zx410.pdf\n",
                            "Dir0 = C:\\Program Files\\Velmora\\\n",
                            "DestDir0 = C:\\Program Files\\Velmora\\ZX-410\\Install\n"}) {
    EXPECT_NE(before.find(entry), std::string::npos) << entry;
    EXPECT_NE(after.find(entry), std::string::npos) << "the first installation's history is carried over: " << entry;
  }
  // Numbers are stripped before comparing, so entries renumbered by the repair still match, while
  // a duplicated entry shows up as an extra line.
  EXPECT_EQ(HistoryTexts(after), HistoryTexts(before)) << "a repair records what it did again only once:\n" << after;
  EXPECT_NE(log.find(" ZX-410 PCL 6 printer driver (XP) Installation/ReInstallation/Uninstallation ==> Success"),
            std::string::npos);

  // The removal runs on the state the repair left behind.
  log = Run("/U /S");
  EXPECT_NE(log.find(" ZX-410 PCL 6 printer driver (XP) Installation/ReInstallation/Uninstallation ==> Success"),
            std::string::npos);
  EXPECT_EQ(setuptest::DumpKey("Software\\Velmora"), "") << "no key of the product is left";
  EXPECT_EQ(setuptest::DumpKey(kOsEntry), "");
  EXPECT_EQ(Printers(), "");
  EXPECT_EQ(InfStore(), "");
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\Program Files\\Velmora")));
  EXPECT_FALSE(std::filesystem::exists(desktop));
  EXPECT_TRUE(std::filesystem::exists(manual)) << "a shortcut whose record says Delete 0 stays";
  EXPECT_EQ(TempFiles(), "") << "no temporary file is left by the installation, the repair or the removal";
  char16_t device[260] = {};
  GetProfileStringW(u"windows", u"device", u"<none>", device, 260);
  EXPECT_EQ(platform::Utf16ToUtf8(device), "<none>") << "win.ini names no removed printer as the default";
  EXPECT_EQ(setuptest::ListFiles(Host("C:\\WINDOWS\\system32\\spool\\drivers")), "")
      << "the removed driver's files are gone";
  EXPECT_NE(setuptest::ProgramCalls().find(
                "tbsetup.exe|\"C:\\Media\\Apps\\Toolbox\\tbsetup.exe\" /S /REMOVE"),
            std::string::npos);
  char pid[32];
  // The process id in lowercase hex, as the expected /I0x argument carries it.
  std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(GetCurrentProcessId()));
  // The uninstaller's copy runs on its own; it is given a while to record its start.
  EXPECT_NE(setuptest::WaitForProgramCall("Vortasse.exe|").find(
                std::string("Vortasse.exe|\"C:\\Documents and Settings\\User\\Local Settings\\Temp\\Vortasse.exe\" "
                            "/P\"C:\\Program Files\\Velmora\\ZX-410\\Install\" /I0x") + pid),
            std::string::npos)
      << setuptest::ProgramCalls();
}

// The script installation: the setting file's port and its "DEFAULT " key.
struct ScriptCase {
  const char* name;
  const char* defaultLine;  // the INSTALL line of "DEFAULT ", or none
  bool otherPrinter;        // the computer has a printer already
  // Whether the new printer is the default after the run.
  bool becomesDefault;
};

// Shares the fixture, so every case starts with the media copied and the peers installed.
class ScriptInstall : public SilentInstallTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptInstall, InstallsWithTheSettingFilesPortAndDefault) {
  const ScriptCase& c = GetParam();
  if (c.otherPrinter) {
    // Made the default before the run, so a case can tell whether the installer replaced an
    // existing default.
    ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"Office", u"Office Driver"));
    ASSERT_TRUE(SetDefaultPrinterA("Office"));
  }
  // Values the helper peers give back when the installer calls them during the run.
  setuptest::SetHelperAnswer("Address", "192.0.2.10");
  setuptest::SetHelperAnswer("Description", "MFG:Velmora;MDL:ZX-410N ZX410;");
  WriteSettings(std::string("SILENT=1\r\nPORT=192.0.2.10\r\n") + (c.defaultLine ? c.defaultLine : ""));
  // No arguments: the silent script run comes from SILENT=1 in the setting file.
  std::string log = Run("");
  EXPECT_NE(setuptest::HelperCalls().find("MySetNetworkPortAdv(IP_192.0.2.10,192.0.2.10,"), std::string::npos)
      << "the port is made by the network library";
  EXPECT_NE(log.find("Set Printer Port : IP_192.0.2.10"), std::string::npos);
  EXPECT_NE(Printers().find(std::string(kPrinter) + " on IP_192.0.2.10\n"), std::string::npos) << Printers();
  // The expected default is the new printer when becomesDefault is set, otherwise "Office" if it
  // was added, otherwise none; "NotBesideAnotherPrinter" therefore keeps "Office" even with
  // DEFAULT =2.
  EXPECT_EQ(DefaultPrinter(), c.becomesDefault ? kPrinter : (c.otherPrinter ? "Office" : ""));
  char port[4097] = {};
  // The recorded port name is the setting file's address with an IP_ prefix.
  EXPECT_EQ(CRegistry::GetValue((std::string(kProduct) + "\\Installed\\Port").c_str(), "NetPort_0", port), 0u);
  EXPECT_STREQ(port, "IP_192.0.2.10");
  char text[4097] = {};
  // A non-zero answer means the value was not found.
  EXPECT_NE(CRegistry::GetValue((std::string(kProduct) + "\\Installing").c_str(), "Dest_Dir", text), 0u)
      << "a script installation leaves no Installing key";
}

// The lambda names each case after its `name` field, so results read as .../Never,
// .../AlwaysWithoutTheKey and so on.
INSTANTIATE_TEST_SUITE_P(
    Settings, ScriptInstall,
    ::testing::Values(ScriptCase{"Never", "DEFAULT =0\r\n", true, false},
                      ScriptCase{"OnlyPrinterOfAnEmptyComputer", "DEFAULT =2\r\n", false, true},
                      ScriptCase{"NotBesideAnotherPrinter", "DEFAULT =2\r\n", true, false},
                      ScriptCase{"AlwaysWithoutTheKey", nullptr, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
