// Tests of the wizard's engine side and the application's start: the start section's commands
// with the Setup_Type fallback, the end-of-installation records, the port option of a run, and a
// second start while one runs.
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <memory>
#include <string>

#include "CLog.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CUninstInfo.h"
#include "CWizard.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "platform/Base.h"
#include "platform/Registry.h"
#include "platform/Files.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/Installer.h"
#include "platform/testing/UiScript.h"

using platform::testing::TempMachine;

namespace {

// Each section marks the registry with its name when it runs.
constexpr const char* kCommandSections =
    "\r\n[START_MARK]\r\nCT_SET_INST_TYPE = START_MARK\r\n"
    "\r\n[INST_INSTALLING_CMD]\r\nCT_SET_INST_TYPE = INST_INSTALLING_CMD\r\n"
    "\r\n[UNINST_INSTALLING_CMD]\r\nCT_SET_INST_TYPE = UNINST_INSTALLING_CMD\r\n"
    "\r\n[REINST_INSTALLING_CMD]\r\nCT_SET_INST_TYPE = REINST_INSTALLING_CMD\r\n"
    "\r\n[INST_END_CMD]\r\nCT_SET_INST_TYPE = INST_END_CMD\r\n"
    "\r\n[UNINST_END_CMD]\r\nCT_SET_INST_TYPE = UNINST_END_CMD\r\n"
    "\r\n[REINST_END_CMD]\r\nCT_SET_INST_TYPE = REINST_END_CMD\r\n"
    "\r\n[OWN_INSTALLING]\r\nCT_SET_INST_TYPE = OWN_INSTALLING\r\n";
// The start section WITH_KEYS_START_INFO names its own START_CMD and INSTALLING_CMD, each pointing
// at a marking section of kCommandSections. LoadDialogs on it should therefore mark START_MARK,
// and RunInstallingCommand should mark OWN_INSTALLING whatever Setup_Type holds.
constexpr const char* kConfigureSections =
    "\r\n[WITH_KEYS_START_INFO]\r\nSTART_CMD = START_MARK\r\nINSTALLING_CMD = OWN_INSTALLING\r\n";

// Declared ahead so the port tests can query the spooler; the definition follows the Plug and Play
// test near the end of the namespace.
bool SpoolerHasPort(const char* name);

// Each test gets a fresh TempMachine with its own copy of the media, extended by the marking
// sections, plus a log and an application bound as the globals the engine reaches.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The media is copied and edited before the helper peers are installed and before anything
    // reads it, so every later Init sees the appended sections.
    setuptest::CopyMediaTo(*m_machine, "Media");
    std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "data";
    // Appending keeps the media's own sections and adds the marking ones after them; each starts
    // on a fresh CRLF line so it parses as a new section.
    setuptest::WriteFile(data / "plinth.cmd", setuptest::ReadFile(data / "plinth.cmd") + kCommandSections);
    setuptest::WriteFile(data / "plinth.plq", setuptest::ReadFile(data / "plinth.plq") + kConfigureSections);
    setuptest::InstallHelperPeers("C:\\Media");
    m_log = std::make_unique<CLog>();
    // The log is bound before the application is created and bound; TearDown undoes the bindings
    // in the reverse order.
    BindLog(m_log.get());
    m_app = std::make_unique<CSetupApp>();
    BindSetupApp(m_app.get());
  }
  // The globals are unbound before the objects they point at are destroyed, the second instance
  // first, and the registry owner is cleared last.
  void TearDown() override {
    platform::testing::ResetUiScript();
    BindSetupApp(nullptr);
    m_second.reset();
    m_app.reset();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // Creates the wizard on first use and sets both the owning pointer and the raw m_pWizard to it,
  // so code reaching the wizard through either sees the same object; later calls return that same
  // wizard.
  CWizard& Wizard() {
    if (!m_app->m_Wizard) {
      m_app->m_Wizard = std::make_unique<CWizard>();
      m_app->m_pWizard = m_app->m_Wizard.get();
    }
    return *m_app->m_Wizard;
  }
  // Reads a string value of the Installing key; any nonzero GetValue answer gives "". The zeroed
  // buffer holds up to 4096 characters plus the terminator.
  std::string Installing(const char* name) {
    char value[4097] = {};
    return CRegistry::GetValue(GetInstallingKeyPath().c_str(), name, value) == 0 ? value : "";
  }
  // The log file's name is a path on the simulated machine, so it is mapped to the host path
  // before reading.
  std::string Log() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }

  // Declared first, so the machine is destroyed after the log and both applications that use it.
  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  // m_second holds the second instance of the mutex test only; other tests leave it empty.
  std::unique_ptr<CSetupApp> m_app, m_second;
};

// An interactive start (empty command line) holds the single-instance mutex. A second application
// started silently then fails InitInstance and logs that an instance already runs, while the first
// keeps running until its own ExitInstance releases the mutex.
TEST_F(WizardTest, ASecondStartEndsOnTheRunningInstancesMutex) {
  ASSERT_TRUE(m_app->InitInstance("")) << "an interactive run goes on to the wizard";
  ASSERT_NE(m_app->m_hMutex, nullptr);
  m_second = std::make_unique<CSetupApp>();
  // The second instance is bound as the global application so its start checks run as its own.
  BindSetupApp(m_second.get());
  EXPECT_FALSE(m_second->InitInstance("/S"));
  EXPECT_NE(Log().find("There is a previous running instance of this application, so it is terminated."),
            std::string::npos);
  // The binding is handed back to the first instance before it exits, since the second one is
  // still bound.
  BindSetupApp(m_app.get());
  m_app->ExitInstance();
  EXPECT_EQ(m_app->m_hMutex, nullptr);
  EXPECT_NE(Log().find("End of installation"), std::string::npos);
}

// Init of the install environment must come before LoadDialogs. An empty section name fails, and
// the named section's own keys run first: its START_CMD marks Install_Type at once.
TEST_F(WizardTest, TheStartSectionsKeysComeFirst) {
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  EXPECT_FALSE(Wizard().LoadDialogs(""));
  ASSERT_TRUE(Wizard().LoadDialogs("WITH_KEYS_START_INFO"));
  EXPECT_EQ(Installing("Install_Type"), "START_MARK");
  // Setup_Type 2 would choose the uninstall sections in the fallback table; the start section's
  // own INSTALLING_CMD must win over it.
  CRegistry::SetValue(GetInstallingKeyPath().c_str(), "Setup_Type", DWORD(2));
  EXPECT_TRUE(Wizard().RunInstallingCommand());
  EXPECT_EQ(Installing("Install_Type"), "OWN_INSTALLING");
  // RunCommand with an empty section name fails.
  EXPECT_FALSE(Wizard().RunCommand(""));
}

// The section Setup_Type chooses when the start section has no key of its own.
struct FallbackCase {
  // Also the test's name suffix, through the naming lambda of the instantiation.
  const char* name;
  DWORD setupType;  // 0: no value
  // The Install_Type mark expected after RunInstallingCommand; "none" means no section ran.
  const char* installing;
  // The mark expected after RunEndCommand; "none" means no section ran.
  const char* end;
  const char* installedItem = nullptr;  // an item that reports itself installed
};

// Joins the fixture's machine and bindings with one FallbackCase per instance.
class SetupTypeFallback : public WizardTest, public ::testing::WithParamInterface<FallbackCase> {};

// With a start section that names neither key, RunInstallingCommand and RunEndCommand choose their
// section from Setup_Type, and an installed item can veto the uninstall sections.
TEST_P(SetupTypeFallback, ChoosesTheSectionBySetupType) {
  const FallbackCase& c = GetParam();
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  Wizard().LoadDialogs("UNINST_START_INFO");  // it names neither key
  // InstallNow 2 under Installed\Items\<name> marks that item as installed; the item list is read
  // again afterwards so it sees the mark.
  if (c.installedItem) {
    CRegistry::SetValue((std::string(GetInstalledKeyPath().c_str()) + "\\Items\\" + c.installedItem).c_str(),
                        "InstallNow", DWORD(2));
    ASSERT_TRUE(m_app->m_ItemList.Init(""));
  }
  // Deleted first, so case 0 really runs with no value at all, whatever LoadDialogs may have
  // written.
  CRegistry::DeleteValue(GetInstallingKeyPath().c_str(), "Setup_Type");
  if (c.setupType) CRegistry::SetValue(GetInstallingKeyPath().c_str(), "Setup_Type", c.setupType);
  // "none" is a sentinel: a run that starts no section leaves it unchanged.
  CRegistry::SetValue(GetInstallingKeyPath().c_str(), "Install_Type", "none");
  Wizard().RunInstallingCommand();
  EXPECT_EQ(Installing("Install_Type"), c.installing);
  // Reset again so the end check is not confused by the mark left by the installing section.
  CRegistry::SetValue(GetInstallingKeyPath().c_str(), "Install_Type", "none");
  Wizard().RunEndCommand();
  EXPECT_EQ(Installing("Install_Type"), c.end);
}

// Setup_Type 1 runs the INST sections even with an item installed. Value 2 runs the UNINST
// sections only when nothing is installed. Values 3, 4 and 5 all run the REINST sections. Value 6
// and a missing value run nothing.
INSTANTIATE_TEST_SUITE_P(
    Types, SetupTypeFallback,
    ::testing::Values(FallbackCase{"Install", 1, "INST_INSTALLING_CMD", "INST_END_CMD"},
                      FallbackCase{"UninstallNothingInstalled", 2, "UNINST_INSTALLING_CMD", "UNINST_END_CMD"},
                      FallbackCase{"UninstallWhileAnItemIsInstalled", 2, "none", "none", "TOOLBOX"},
                      FallbackCase{"InstallWhileAnItemIsInstalled", 1, "INST_INSTALLING_CMD", "INST_END_CMD", "TOOLBOX"},
                      FallbackCase{"Reinstall", 3, "REINST_INSTALLING_CMD", "REINST_END_CMD"},
                      FallbackCase{"ReinstallLocal", 4, "REINST_INSTALLING_CMD", "REINST_END_CMD"},
                      FallbackCase{"ReinstallCd", 5, "REINST_INSTALLING_CMD", "REINST_END_CMD"},
                      FallbackCase{"DeleteAll", 6, "none", "none"}, FallbackCase{"NoValue", 0, "none", "none"}),
    [](const auto& info) { return std::string(info.param.name); });

// SaveInstallInfo copies this run's Installing key into the Installed key, except the
// remote-install password. It also appends this run's history after the history already kept.
TEST_F(WizardTest, EndRecordsKeepEarlierHistoryAndNeverTheRemoteRecord) {
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  ASSERT_TRUE(m_app->m_ItemList.Init(""));
  std::string installing = GetInstallingKeyPath().c_str(), installed = GetInstalledKeyPath().c_str();
  // The list needs at least two items; the first is marked for installation, the second not.
  const char* item = m_app->m_ItemList.GetItem(0).m_cstrName.c_str();
  const char* other = m_app->m_ItemList.GetItem(1).m_cstrName.c_str();
  CRegistry::SetValue(installing.c_str(), "Dest_Dir", "C:\\Program Files\\Velmora");
  // InstallNow 2 for the first item and 1 for the second; UninstCmd is what the Installed copy
  // must carry over.
  CRegistry::SetValue((installing + "\\Items\\" + item).c_str(), "InstallNow", DWORD(2));
  CRegistry::SetValue((installing + "\\Items\\" + item).c_str(), "UninstCmd", "remove.exe");
  CRegistry::SetValue((installing + "\\Items\\" + other).c_str(), "InstallNow", DWORD(1));
  CRegistry::SetValue((installing + "\\Remote_Info").c_str(), "Password", "s3cret");
  // An earlier run's history and this run's.
  CUninstInfo::Record("C:\\Old\\first.dll", HISTORY_FILE, GetRegRootInfo().m_cstrInstalledHistory.c_str());
  CUninstInfo::Record("C:\\New\\second.dll", HISTORY_FILE);
  CUninstInfo::Record("C:\\New\\third.dll", HISTORY_FILE);

  EXPECT_TRUE(Wizard().SaveInstallInfo());
  char text[4097] = {};
  // The same buffer is reused for every read, so each check reads the text of the call just made.
  EXPECT_EQ(CRegistry::GetValue(installed.c_str(), "Dest_Dir", text), 0u);
  EXPECT_EQ(CRegistry::GetValue((installed + "\\Items\\" + item).c_str(), "UninstCmd", text), 0u);
  EXPECT_STREQ(text, "remove.exe");
  // A nonzero answer means the value is absent under the Installed key.
  EXPECT_NE(CRegistry::GetValue((installed + "\\Remote_Info").c_str(), "Password", text), 0u)
      << "the remote-install password is never kept";
  std::string history = GetRegRootInfo().m_cstrInstalledHistory.c_str();
  DWORD files = 0;
  EXPECT_EQ(CRegistry::GetValue(history.c_str(), "NumOfFiles", &files), 0u);
  // One entry from the earlier run plus two from this run gives 3; File0 keeps the earlier path
  // and File2 holds the last one recorded.
  EXPECT_EQ(files, 3u) << "the earlier entry stays and this run's follow it once each";
  EXPECT_EQ(CRegistry::GetValue(history.c_str(), "File0", text), 0u);
  EXPECT_STREQ(text, "C:\\Old\\first.dll");
  EXPECT_EQ(CRegistry::GetValue(history.c_str(), "File2", text), 0u);
  EXPECT_STREQ(text, "C:\\New\\third.dll");
  // After the save the Installing history no longer has a file count, so its entries went over
  // only once.
  EXPECT_NE(CRegistry::GetValue(GetRegRootInfo().m_cstrInstallingHistory.c_str(), "NumOfFiles", &files), 0u);
}

// An address given as the port (/P) becomes a TCP/IP port for every printer unless the device
// gives no answer at all (4096, the library's own fault included); a device that answers for
// another address still gets its port.
struct AddressPortCase {
  const char* name;
  // The address the helper reports for the device; it may differ from the /P address.
  const char* answeringAddress;
  // Swaps in the basic network library and makes its description call fault.
  bool silent;
  // Whether an IP_ port is expected for the /P address.
  bool portMade;
};

class AddressPort : public WizardTest, public ::testing::WithParamInterface<AddressPortCase> {};

// ApplyPortOption turns the /P address into a port named IP_<address>, created in the spooler,
// logged, stored as NetPort_0 and set on every printer setting, unless the device description call
// gives no answer.
TEST_P(AddressPort, AnAddressGivenAsPortBecomesATcpIpPortForEveryPrinter) {
  const AddressPortCase& c = GetParam();
  // The library path in setup.dat is rewritten before Init reads it; the ASSERT stops the case if
  // the media no longer names that library.
  if (c.silent) {
    // The older network library, whose description call answers 4096 for no answer at all (its
    // own fault included); making the port would work.
    std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
    std::string text = setuptest::ReadFile(data);
    size_t at = text.find("\\data\\Pelvoran.dll");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("\\data\\Pelvoran.dll"), "\\data\\PelvoranBasic.dll");
    setuptest::WriteFile(data, text);
  }
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  setuptest::SetHelperAnswer("Address", c.answeringAddress);
  // A description that reads as the product's device, so only the silent case has no usable
  // answer.
  setuptest::SetHelperAnswer("Description", "MFG:Velmora;MDL:ZX-410N ZX410;");
  // Two settings with different drivers, added before the option is applied, so the port must
  // reach both.
  for (const char* driver : {"Velmora PCL6", "Velmora PS"}) {
    auto s = std::make_unique<PRINTER_SETTING>();
    // The setting is cleared before its driver is written, so no field is left over from
    // construction.
    ClearPrinterSetting(s.get());
    std::snprintf(s->szDriverName, kPrinterText, "%s", driver);
    ASSERT_TRUE(m_app->m_pMyPrinter->AddPrinterSetting(s.get()));
  }
  // /S runs silently; /P gives the address that becomes the port.
  m_app->ParseCommandLine("/S /P192.0.2.10");
  // Set after parsing, so only the description call inside ApplyPortOption faults.
  if (c.silent) setuptest::SetHelperAnswer("FaultIn", "MyGetPrinterDesc");
  m_app->ApplyPortOption();
  // A made port carries the IP_ prefix; otherwise the port stays the bare address and no network
  // port is flagged.
  EXPECT_EQ(m_app->m_InstallEnv.m_InstallInfo.GetPort(), CString(c.portMade ? "IP_192.0.2.10" : "192.0.2.10"));
  EXPECT_EQ(m_app->m_InstallEnv.m_InstallInfo.m_bNetworkPort, c.portMade);
  EXPECT_EQ(SpoolerHasPort("IP_192.0.2.10"), c.portMade);
  EXPECT_EQ(Log().find("Set Printer Port : IP_192.0.2.10") != std::string::npos, c.portMade);
  if (!c.portMade) return;
  EXPECT_EQ(m_app->m_InstallEnv.m_InstallInfo.GetIP(), CString("192.0.2.10"));
  char port[4097] = {};
  // NetPort_0 is the first network port of the Port subkey.
  EXPECT_EQ(CRegistry::GetValue((GetInstallingKeyPath() + "\\Port").c_str(), "NetPort_0", port), 0u);
  EXPECT_STREQ(port, "IP_192.0.2.10");
  auto out = std::make_unique<PRINTER_SETTING>();
  // Both settings, in the order they were added, now name the new port and have bSetPort set.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(m_app->m_pMyPrinter->GetPrinterSetting(i, out.get()));
    EXPECT_STREQ(out->szPortName, "IP_192.0.2.10");
    EXPECT_EQ(out->bSetPort, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AddressPort,
                         ::testing::Values(AddressPortCase{"DeviceAnswers", "192.0.2.10", false, true},
                                           AddressPortCase{"AnotherAddressAnswers", "192.0.2.99", false, true},
                                           AddressPortCase{"SilentDevice", "192.0.2.10", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// WaitForPnP answers false when nothing is pending. With a 3.5 s system installation queued it
// waits and keeps the new-hardware dialog in front. With two minutes queued it gives up after at
// most 60 s more, leaving that installation pending.
TEST_F(WizardTest, WaitsForPlugAndPlayWithoutSleeping) {
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  EXPECT_FALSE(WaitForPnP(false)) << "nothing pending";
  platform::testing::QueuePnPInstall(3500);
  EXPECT_TRUE(WaitForPnP(true));
  EXPECT_NE(setuptest::HelperCalls().find("MySetForegroundNHWdDialog()"), std::string::npos)
      << "the new-hardware dialog is kept in front after each step that timed out";
  platform::testing::QueuePnPInstall(120000);
  EXPECT_TRUE(WaitForPnP(false));
  EXPECT_EQ(platform::testing::PendingPnPInstalls(), 1u) << "at most 60 s more are waited";
  // The queued installation left behind is cleared so nothing waits on it afterwards.
  platform::testing::ClearPnPInstalls();
}

// Whether the spooler has a port of that name.
bool SpoolerHasPort(const char* name) {
  DWORD needed = 0, count = 0;
  // The first call only learns the buffer size for level-1 port records.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  // A failing second call counts as no such port.
  if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    // Names are compared after conversion to ANSI, exactly and case-sensitively.
    if (platform::Utf16ToAnsi(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName) == name) return true;
  }
  return false;
}

// A cancelled first installation: what it made goes, its ports too; a plain end keeps the ports.
struct TerminateCase {
  const char* name;
  // The command run on the half-finished installation.
  const char* command;
  // Whether the TCP/IP port made by the run is expected to be removed.
  bool portsGo;
};

class Termination : public WizardTest, public ::testing::WithParamInterface<TerminateCase> {};

// With a network option and no cancel type set, either command removes the files this run recorded
// and the Dest_Dir of both keys, and ends the program through a WM_QUIT. Only CT_DLG_CANCEL also
// removes the port the run made.
TEST_P(Termination, AnUnfinishedFirstInstallationLeavesNothing) {
  const TerminateCase& c = GetParam();
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  ASSERT_TRUE(m_app->m_ItemList.Init(""));
  GetOptionInfo().m_bNetwork = true;
  Wizard().m_CmdOperator.m_nCancelType = CANCEL_NULL;
  std::vector<setuptest::RecordedMessage> messages;
  m_app->m_hMainWnd = setuptest::CreateRecordingWindow(&messages, WM_USER_COMMAND);
  // The network printer information is loaded before the port is created through the same manager.
  m_app->m_pNetPrinterMgr->GetNetworkPrinterInfo("NETWORK_PRINTER_INFO");
  ASSERT_TRUE(m_app->m_pNetPrinterMgr->CreateTcpIpPort("IP_192.0.2.10", "192.0.2.10", ""));
  ASSERT_TRUE(SpoolerHasPort("IP_192.0.2.10"));
  // The folder is made on the simulated machine, then the file is written through its host path
  // and recorded so the run owns it.
  CreateDirectoryA("C:\\Program Files\\Velmora", nullptr);
  setuptest::WriteFile(setuptest::HostPath(*m_machine, "C:\\Program Files\\Velmora\\readme.txt"), "x");
  CUninstInfo::Record("C:\\Program Files\\Velmora\\readme.txt", HISTORY_FILE);
  CRegistry::SetValue(GetInstallingKeyPath().c_str(), "Dest_Dir", "C:\\Program Files\\Velmora");

  EXPECT_TRUE(Wizard().RunCommand(c.command));
  EXPECT_EQ(SpoolerHasPort("IP_192.0.2.10"), !c.portsGo);
  EXPECT_FALSE(FileExists("C:\\Program Files\\Velmora\\readme.txt"));
  char text[4097] = {};
  EXPECT_NE(CRegistry::GetValue(GetInstallingKeyPath().c_str(), "Dest_Dir", text), 0u);
  EXPECT_NE(CRegistry::GetValue(GetInstalledKeyPath().c_str(), "Dest_Dir", text), 0u);
  MSG m{};
  bool quit = false;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) quit = quit || m.message == WM_QUIT;
  EXPECT_TRUE(quit) << "the program ends through its message loop";
  // This fixture's TearDown does not destroy windows, so the recording window is destroyed here.
  DestroyWindow(m_app->m_hMainWnd);
  m_app->m_hMainWnd = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Commands, Termination,
                         ::testing::Values(TerminateCase{"Cancelled", "CT_DLG_CANCEL", true},
                                           TerminateCase{"Terminated", "CT_APP_TERMINATE", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The start stops before the wizard on what the data file's SYSTEM_REQUIREMENT asks: an
// administrator, a supported system, enough free space; a product installed before skips the
// system check.
struct StartStopCase {
  const char* name;
  // When false, the machine profile is changed to a user without administrator rights.
  bool administrator;
  const char* unsupported;  // the UNSUPPORTED_OS line
  DWORD freeMegabytes;      // what the utility library reports (0: no answer)
  // Writes Dest_Dir under the product's Installed key before the start.
  bool installedBefore;
  // The expected InitInstance result.
  bool starts;
  const char* logged;  // nullptr: nothing
};

class StartStop : public WizardTest, public ::testing::WithParamInterface<StartStopCase> {};

// The UNSUPPORTED_OS line is found with its exact spacing and replaced. Free space is scripted
// only when nonzero, and the profile is changed for the non-administrator case. A start that stops
// must show exactly that in a message box, and a start that succeeds is ended so its mutex is
// released.
TEST_P(StartStop, TheSystemRequirementStopsTheStart) {
  const StartStopCase& c = GetParam();
  std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
  std::string text = setuptest::ReadFile(data);
  size_t at = text.find("UNSUPPORTED_OS       = WIN98, WINME, NT4");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::strlen("UNSUPPORTED_OS       = WIN98, WINME, NT4"), std::string("UNSUPPORTED_OS = ") + c.unsupported);
  setuptest::WriteFile(data, text);
  if (c.freeMegabytes) setuptest::SetHelperAnswer("GetDiskFreeSpaceVL", c.freeMegabytes);
  if (c.installedBefore) {
    CRegistry::SetValue("Software\\Velmora\\Velmora ZX-410 Installer\\Installed", "Dest_Dir", "C:\\Velmora");
  }
  if (!c.administrator) {
    // The profile is copied, changed and set back, so the rest of the machine stays as it was.
    platform::MachineProfile profile = m_machine->Profile();
    profile.isAdministrator = false;
    m_machine.SetProfile(profile);
    EXPECT_FALSE(IsAdministrator());
  }
  // InitInstance returns a BOOL, so it is compared with FALSE.
  EXPECT_EQ(m_app->InitInstance("") != FALSE, c.starts);
  bool shown = false;
  for (const auto& call : platform::testing::UiCalls()) shown = shown || call.kind == "MessageBox";
  EXPECT_EQ(shown, !c.starts) << "a stop is told in a message box";
  if (c.logged) {
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged;
  }
  if (c.starts) m_app->ExitInstance();
}

// The UnsupportedSystem list has uneven spaces around its middle entry and still stops the start.
// 119 MB free stops the start and 120 MB lets it go on. A product installed before starts even
// though XP is listed.
INSTANTIATE_TEST_SUITE_P(
    Table, StartStop,
    ::testing::Values(
        StartStopCase{"NotAnAdministrator", false, "NT4", 0, false, false, nullptr},
        StartStopCase{"UnsupportedSystem", true, "WIN98, XP ,NT4", 0, false, false,
                      "This system could not satisfy the installer Minimum Requirement!"},
        StartStopCase{"TooLittleFreeSpace", true, "NT4", 119, false, false,
                      "This system could not satisfy the installer Minimum Requirement!"},
        StartStopCase{"EnoughFreeSpace", true, "NT4", 120, false, true, nullptr},
        StartStopCase{"InstalledBeforeSkipsTheCheck", true, "XP", 0, true, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
