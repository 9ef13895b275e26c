// Tests of the application object's links to the wizard: posted and immediate commands, the
// message box, and the rebuild of items and pages after a language change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupGlobals.h"
#include "SetupTestSupport.h"
#include "platform/Windowing.h"
#include "platform/testing/UiScript.h"

using platform::testing::TempMachine;
using setuptest::RecordedMessage;

namespace {

// A wizard that records what the engine asks of it.
class FakeWizard : public CWizardLink {
 public:
  // Once the fake is attached as m_pWizard, GetWizardWnd returns this recording window.
  HWND GetWindow() override { return window; }
  // Records the type and parameters 1, 2 and 5 joined by bars, so an absent parameter shows as an
  // empty field, e.g. "CT_REFRESH|||". It returns whatever result holds, which lets a test make
  // the wizard fail a command.
  BOOL RunCommand(const COMMAND_INFO& command) override {
    commands.push_back(std::string(command.szCmdType) + "|" + command.szParam1 + "|" + command.szParam2 + "|" +
                       command.szParam5);
    return result;
  }
  // The comma operator records the call's name, then returns TRUE.
  BOOL RunEndCommand() override { return calls.push_back("end"), TRUE; }
  BOOL RunInstallingCommand() override { return calls.push_back("installing"), TRUE; }
  BOOL SaveInstallInfo() override { return calls.push_back("save"), TRUE; }
  // Separates a refresh handed the progress window this fake created from one without it, so a
  // test can tell that the rebuild ran behind that window.
  BOOL RefreshAllDialogs(HWND progress) override {
    calls.push_back(progress == startup ? "refresh with progress" : "refresh");
    return TRUE;
  }
  // Records the section name and creates a recording window to stand as the progress window.
  // Messages sent to it collect in startupMessages.
  HWND CreateStartupWindow(const char* section) override {
    calls.push_back(std::string("startup ") + section);
    startup = setuptest::CreateRecordingWindow(&startupMessages, WM_USER_COMMAND);
    return startup;
  }

  HWND window = nullptr;
  HWND startup = nullptr;
  BOOL result = TRUE;
  std::vector<std::string> commands;
  std::vector<std::string> calls;
  std::vector<RecordedMessage> startupMessages;
};

// A profile with major version 5, minor version 1 and all three locales set to 0x0409. The tests
// that expect LangAbbr EN, LangCode 0x409, Win_Dir C:\WINDOWS and OS_Ver 4 run on it.
platform::MachineProfile Xp() {
  platform::MachineProfile p;
  p.dwMajorVersion = 5;
  p.dwMinorVersion = 1;
  p.systemLocale = p.userLocale = p.uiLanguage = 0x0409;
  return p;
}

class SetupAppTest : public ::testing::Test {
 protected:
  SetupAppTest() : m_machine(Xp()) {}
  void SetUp() override {
    // The log and the application are bound globally so the free functions under test, such as
    // PostUserCommand and RunWizardCommand, find them. TearDown unbinds them before destroying the
    // objects.
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_app = std::make_unique<CSetupApp>();
    BindSetupApp(m_app.get());
    // The main window is a recording window, so posted commands are captured in m_messages rather
    // than handled.
    m_wizard.window = setuptest::CreateRecordingWindow(&m_messages, WM_USER_COMMAND);
    m_app->m_hMainWnd = m_wizard.window;
  }
  void TearDown() override {
    // Clears scripted answers and recorded UI calls so they don't carry into the next test.
    platform::testing::ResetUiScript();
    BindSetupApp(nullptr);
    m_app.reset();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // A log line matches only whole: the text after the "]  " that ends its prefix, up to the CRLF.
  bool Logged(const std::string& line) {
    return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())).find("]  " + line + "\r\n") !=
           std::string::npos;
  }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CSetupApp> m_app;
  FakeWizard m_wizard;
  std::vector<RecordedMessage> m_messages;
};

TEST_F(SetupAppTest, EachPostedCommandCarriesItsOwnRecordAndNoneInSilentMode) {
  // Two posts before the wizard handles either: neither replaces the other.
  PostUserCommand("CT_OPEN_DLG", "DLG_LICENSE", nullptr, "third");
  PostUserCommand("CT_DLG_BACK");
  setuptest::PumpMessages();
  // Each post is its own WM_USER_COMMAND with wParam 0 and a distinct lParam, so two posts made
  // before one pump don't share one record.
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_EQ(m_messages[0].message, WM_USER_COMMAND);
  EXPECT_EQ(m_messages[0].wParam, 0u);
  EXPECT_NE(m_messages[0].lParam, m_messages[1].lParam);
  auto taken = std::make_unique<COMMAND_INFO>();
  // TakePostedCommand copies the record that lParam names into the given COMMAND_INFO. An absent
  // parameter comes out as an empty string, and the fourth argument of PostUserCommand lands in
  // szParam3.
  TakePostedCommand(m_messages[0].lParam, *taken);
  EXPECT_STREQ(taken->szCmdType, "CT_OPEN_DLG");
  EXPECT_STREQ(taken->szParam1, "DLG_LICENSE");
  EXPECT_STREQ(taken->szParam2, "");
  EXPECT_STREQ(taken->szParam3, "third");
  TakePostedCommand(m_messages[1].lParam, *taken);
  EXPECT_STREQ(taken->szCmdType, "CT_DLG_BACK");
  EXPECT_STREQ(taken->szParam1, "");

  // A whole record with another message; a record without terminators is cut inside its fields.
  std::memset(taken.get(), 'x', sizeof *taken);
  // The record is filled with 'x' over its whole size, with no terminator anywhere. Posting it
  // must cut each field, so szParam5 reads back as kCommandText - 1 characters. The second
  // argument is the message number used.
  PostCommandInfo(taken.get(), 2040);
  // A null record is posted as well and reads back with empty fields.
  PostCommandInfo(nullptr, 2041);
  setuptest::PumpMessages();
  ASSERT_EQ(m_messages.size(), 4u);
  EXPECT_EQ(m_messages[2].message, 2040u);
  EXPECT_EQ(m_messages[3].message, 2041u);
  TakePostedCommand(m_messages[2].lParam, *taken);
  EXPECT_EQ(std::strlen(taken->szParam5), kCommandText - 1);
  TakePostedCommand(m_messages[3].lParam, *taken);
  EXPECT_STREQ(taken->szCmdType, "");

  // Posts from worker threads each arrive whole.
  std::vector<std::thread> workers;
  // Four threads post at once. Sorting the page names received checks that each post arrived whole
  // and exactly once, in whatever order.
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([i] { PostUserCommand("CT_OPEN_DLG", std::to_string(i).c_str()); });
  }
  for (std::thread& worker : workers) worker.join();
  setuptest::PumpMessages();
  ASSERT_EQ(m_messages.size(), 8u);
  std::string pages;
  for (size_t i = 4; i < 8; ++i) {
    TakePostedCommand(m_messages[i].lParam, *taken);
    pages += taken->szParam1;
  }
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, "0123");

  // In silent mode GetWizardWnd returns null and a post sends nothing, so the count stays at 8.
  m_app->m_bSilent = true;
  EXPECT_EQ(GetWizardWnd(), nullptr);
  PostUserCommand("CT_CANCEL");
  setuptest::PumpMessages();
  EXPECT_EQ(m_messages.size(), 8u);
}

TEST_F(SetupAppTest, ImmediateCommandsRunThroughTheWizard) {
  // Before m_pWizard is set, these calls return FALSE because no wizard runs them.
  EXPECT_FALSE(RunWizardCommand("CT_SET_SETUP_TYPE", "UNINST"));  // no wizard yet
  EXPECT_FALSE(RunEndCommand());
  m_app->m_pWizard = &m_wizard;
  EXPECT_EQ(GetWizardWnd(), m_wizard.window);
  // Arguments map to fields in order, so the sixth becomes szParam5, the "five" in the recorded
  // line. A TRUE result from the wizard comes back as true.
  EXPECT_TRUE(RunWizardCommand("CT_SET_SETUP_TYPE", "UNINST", nullptr, nullptr, nullptr, "five"));
  m_wizard.result = FALSE;
  EXPECT_FALSE(RunWizardCommand("CT_REFRESH", nullptr));
  // An empty command type is refused before it reaches the wizard, so it is not among the recorded
  // commands.
  EXPECT_FALSE(RunWizardCommand("", "x"));  // an empty type runs nothing
  EXPECT_EQ(m_wizard.commands, (std::vector<std::string>{"CT_SET_SETUP_TYPE|UNINST||five", "CT_REFRESH|||"}));
  EXPECT_TRUE(RunEndCommand());
  EXPECT_TRUE(RunInstallingCommand());
  EXPECT_TRUE(SaveInstallInfo());
  EXPECT_EQ(m_wizard.calls, (std::vector<std::string>{"end", "installing", "save"}));
}

TEST_F(SetupAppTest, MessageBoxGivesTheAnswer) {
  platform::testing::ScriptAnswer("MessageBox", IDNO);
  // The scripted IDNO is what the first box returns.
  EXPECT_EQ(SetupMessageBox(m_wizard.window, "Remove the ZX-410 software?", "Velmora", MB_YESNO), IDNO);
  GetOptionInfo().m_bRightAlign = true;
  // Unscripted, the default button answers.
  EXPECT_EQ(SetupMessageBox(nullptr, "Done", nullptr, MB_OK), IDOK);
  GetOptionInfo().m_bRightAlign = false;

  // Right-to-left reading is asked for only while the option is on.
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, m_wizard.window);
  EXPECT_EQ(calls[0].title, u"Velmora");
  EXPECT_EQ(calls[0].text, u"Remove the ZX-410 software?");
  EXPECT_EQ(calls[0].flags, UINT(MB_YESNO));
  // The second box carries MB_RTLREADING because m_bRightAlign was on when it opened. The first
  // opened with the option off and keeps MB_YESNO alone.
  EXPECT_EQ(calls[1].flags, UINT(MB_OK | MB_RTLREADING));
}

TEST_F(SetupAppTest, ChangingTheLanguageRebuildsItemsAndPagesBehindTheProgressWindow) {
  setuptest::CopyMediaTo(*m_machine, "Media");
  // Init reads the media copied to C:\Media. The item list is then built, so item 0 shows its
  // English name before the change.
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  m_app->m_pWizard = &m_wizard;
  m_app->m_ItemList.Init("");
  ASSERT_EQ(m_app->m_ItemList.GetItem(0).m_cstrDisplayName, "ZX-410 PCL 6 printer driver (XP)");
  // The main window gets right-to-left layout and is shown, so the test can see SetLanguage clear
  // the layout and leave the window visible.
  SetWindowLongW(m_wizard.window, GWL_EXSTYLE, WS_EX_LAYOUTRTL);
  ShowWindow(m_wizard.window, SW_SHOW);

  ASSERT_TRUE(m_app->m_InstallEnv.SetLanguage(0x0407, true));
  // The switch opens the progress window for section CHANGE_LANG_WIN and then runs a refresh that
  // is handed that window. Item 0's name changes with the rebuilt list.
  EXPECT_EQ(m_wizard.calls, (std::vector<std::string>{"startup CHANGE_LANG_WIN", "refresh with progress"}));
  EXPECT_NE(m_app->m_ItemList.GetItem(0).m_cstrDisplayName, "ZX-410 PCL 6 printer driver (XP)");
  EXPECT_FALSE(IsWindow(m_wizard.startup));  // the progress window is gone
  // The progress window learnt the number of entries (10 steps each with PRECREATE_DLG) and each step.
  ASSERT_GE(m_wizard.startupMessages.size(), 7u);
  EXPECT_EQ(m_wizard.startupMessages[0].message, WM_USER_PROGRESS);
  EXPECT_EQ(m_wizard.startupMessages[0].wParam, 10u);
  EXPECT_EQ(m_wizard.startupMessages[0].lParam, 6);
  // The step messages after the count start at 0.
  EXPECT_EQ(m_wizard.startupMessages[1].wParam, 0u);
  // The layout flag is cleared because the new language's RIGHT_ALIGN option is off.
  EXPECT_EQ(GetWindowLongW(m_wizard.window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);  // RIGHT_ALIGN is off
  EXPECT_TRUE(IsWindowVisible(m_wizard.window));
  setuptest::PumpMessages();
  ASSERT_FALSE(m_messages.empty());
  // Once pumped, the last message on the main window is WM_USER_OPEN_DLG, and the global
  // environment reports the abbreviation GR.
  EXPECT_EQ(m_messages.back().message, WM_USER_OPEN_DLG);
  EXPECT_EQ(GetInstallEnv().m_LangInfo.m_cstrLangAbbr, "GR");

  // The language in use again (German as the installation lists it): nothing is rebuilt.
  ASSERT_TRUE(m_app->m_InstallEnv.SetLanguage(0x0007, true));
  EXPECT_EQ(m_wizard.calls.size(), 2u);
}

}  // namespace

namespace {

// The application object on a machine with the media, its environment initialised.
class SetupAppStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The media is copied afresh before each test, so edits that Init makes to plinth.plq do not
    // carry over.
    setuptest::CopyMediaTo(*m_machine, "Media");
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_app = std::make_unique<CSetupApp>();
    BindSetupApp(m_app.get());
  }
  void TearDown() override {
    BindSetupApp(nullptr);
    m_app.reset();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // Appends extraConfigure to plinth.plq and renames dropSection's header so that section is no
  // longer found, then initialises the environment from the edited file. For example,
  // "INSTALL_START_INFO" turns "[INSTALL_START_INFO]" into "[DROPPED_INSTALL_START_INFO]"; the
  // replaced length is the name plus its two brackets.
  bool Init(const std::string& extraConfigure = "", const std::string& dropSection = "") {
    std::filesystem::path plq = m_machine->DriveRoot('C') / "Media" / "data" / "plinth.plq";
    std::string text = setuptest::ReadFile(plq) + extraConfigure;
    if (!dropSection.empty()) {
      size_t at = text.find("[" + dropSection + "]");
      if (at != std::string::npos) text.replace(at, dropSection.size() + 2, "[DROPPED_" + dropSection + "]");
    }
    setuptest::WriteFile(plq, text);
    return m_app->m_InstallEnv.Init();
  }
  bool Logged(const std::string& line) {
    return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())).find("]  " + line + "\r\n") !=
           std::string::npos;
  }
  std::string Installing(const char* name) {
    char value[4097] = {};
    // Gives "<missing>" whenever GetValue returns nonzero, whatever the reason.
    return CRegistry::GetValue(GetInstallingKeyPath(), name, value) == 0 ? std::string(value) : "<missing>";
  }
  DWORD InstallingNumber(const char* name) {
    // Starting at 99 makes a missing value read back as 99 rather than 0.
    DWORD value = 99;
    CRegistry::GetValue(GetInstallingKeyPath(), name, &value);
    return value;
  }

  TempMachine m_machine{Xp()};
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CSetupApp> m_app;
};

struct CommandLineCase {
  const char* name;
  const char* arguments;
  int mode;
  bool silent;
  const char* destDir;  // nullptr: the default stays
  const char* port;     // nullptr: no port given
};

class CommandLineTest : public SetupAppStartTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, OptionsGiveModeSilenceFolderAndPort) {
  const CommandLineCase& c = GetParam();
  ASSERT_TRUE(Init());
  CString defaultDir = GetInstallInfo().GetDestDir();
  // ParseCommandLine both returns the mode and stores it in m_nMode. Options may be run together
  // as in /s/u, may start with a dash, and may be in either case. Of /U and /R, the later one
  // wins.
  EXPECT_EQ(m_app->ParseCommandLine(c.arguments), c.mode);
  EXPECT_EQ(m_app->m_nMode, c.mode);
  EXPECT_EQ(m_app->m_bSilent, c.silent);
  // Without /A, the destination read before parsing stays.
  EXPECT_EQ(std::string(GetInstallInfo().GetDestDir()), c.destDir ? c.destDir : std::string(defaultDir));
  EXPECT_EQ(m_app->m_InstallEnv.m_bPortGiven, c.port != nullptr);
  if (c.port) {
    EXPECT_EQ(std::string(GetInstallInfo().GetPort()), c.port);
  }
  // The raw argument text is logged, even when it is empty.
  EXPECT_TRUE(Logged(std::string("Parameter : ") + c.arguments));
}

// In these rows a value runs until a blank followed by - or /. A dash inside a folder name stays
// part of the value, and a quoted value is taken whole without its quotes. Unknown letters such as
// /X and /Qfoo leave the mode at 1 and silence off.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(CommandLineCase{"Nothing", "", 1, false, nullptr, nullptr},
                      CommandLineCase{"SilentUninstallRunTogether", "/s/u", 2, true, nullptr, nullptr},
                      CommandLineCase{"DashOptions", "-S -u", 2, true, nullptr, nullptr},
                      CommandLineCase{"FolderWithDashStaysWhole", "/A C:\\Velmora\\ZX-410 /S", 1, true,
                                      "C:\\Velmora\\ZX-410", nullptr},
                      CommandLineCase{"DashAfterBlankStartsAnOption", "/A C:\\My -R", 3, false, "C:\\My", nullptr},
                      CommandLineCase{"QuotedValueNeverSplit", "/A\"C:\\Tools -R/x\" /D", 6, false, "C:\\Tools -R/x",
                                      nullptr},
                      CommandLineCase{"LaterModeWins", "/U /R", 3, false, nullptr, nullptr},
                      CommandLineCase{"PortGiven", "/P USB002 /s", 1, true, nullptr, "USB002"},
                      CommandLineCase{"OtherLettersIgnored", "/X /Qfoo", 1, false, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments a host program is given, joined into the command line: each reaches the option it
// was given to whole, blanks, dashes and slashes included.
struct ArgumentsCase {
  const char* name;
  std::vector<const char*> argv;  // without the program
  const char* line;
  const char* destDir;
  int mode;
};

class HostArgumentsTest : public SetupAppStartTest, public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(HostArgumentsTest, EachArgumentReachesItsOptionWhole) {
  const ArgumentsCase& c = GetParam();
  ASSERT_TRUE(Init());
  std::vector<const char*> argv{"setup.exe"};
  argv.insert(argv.end(), c.argv.begin(), c.argv.end());
  // Per the table, an argument is quoted only when it holds a blank, so C:\Apps stays bare. An
  // option glued to its value, as in /AC:\My Apps/R, becomes /A followed by the quoted rest.
  // Quotes inside an argument are dropped.
  std::string line = JoinArguments(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line, c.line);
  EXPECT_EQ(m_app->ParseCommandLine(line.c_str()), c.mode);
  // Every row includes /S or -s, so silence is expected in all of them.
  EXPECT_TRUE(m_app->m_bSilent);
  EXPECT_EQ(std::string(GetInstallInfo().GetDestDir()), c.destDir);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"FolderWithBlankAndDash", {"/S", "/A", "C:\\Apps\\My -Printer"}, "/S /A \"C:\\Apps\\My -Printer\"",
                      "C:\\Apps\\My -Printer", 1},
        ArgumentsCase{"ValueJoinedToItsOption", {"/AC:\\My Apps/R", "-s"}, "/A\"C:\\My Apps/R\" -s", "C:\\My Apps/R", 1},
        ArgumentsCase{"PlainArgumentsStayPlain", {"/U", "/S", "/A", "C:\\Apps"}, "/U /S /A C:\\Apps", "C:\\Apps", 2},
        ArgumentsCase{"QuotesInsideDropped", {"/S", "/A", "C:\\\"Q\" -R"}, "/S /A \"C:\\Q -R\"", "C:\\Q -R", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// setup.exe on the host: without a machine or without the path it runs as, a line on standard
// error and exit code 2.
TEST_F(SetupAppStartTest, HostProgramRefusesToRunWithoutMachineOrApplicationPath) {
  // Each case runs the host program with variables removed by env. The expected stderr line names
  // the variable still missing.
  struct Case {
    const char* name;
    std::string environment;
    const char* line;
  } cases[] = {
      {"no machine", "env -u QX_MACHINE_ROOT -u QX_APPLICATION_PATH", "setup.exe: no machine: set QX_MACHINE_ROOT"},
      {"no application path", "env -u QX_APPLICATION_PATH QX_MACHINE_ROOT='" + m_machine->Root().string() + "'",
       "setup.exe: no application path: set QX_APPLICATION_PATH"},
  };
  for (const Case& c : cases) {
    // The redirection order sends stderr to the pipe, then stdout alone to /dev/null. The echo
    // adds the exit code to the captured text.
    std::string command = c.environment + " '" + QX_SETUP_EXE + "' /S 2>&1 >/dev/null; echo \"exit=$?\"";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << c.name;
    std::string output;
    char chunk[256];
    // Reads in 256-byte chunks until fread returns 0.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    pclose(pipe);
    EXPECT_NE(output.find(c.line), std::string::npos) << c.name << ": " << output;
    EXPECT_NE(output.find("exit=2\n"), std::string::npos) << c.name << ": " << output;
  }
}

TEST_F(SetupAppStartTest, SecondInstanceEndsOnTheMutex) {
  ASSERT_TRUE(Init());
  // The first instance takes the mutex. The second, given the same program name, is refused.
  ASSERT_TRUE(m_app->CheckSingleInstance());
  CSetupApp second;
  second.m_InstallEnv.m_ProgramInfo.m_cstrProgramName = m_app->m_InstallEnv.m_ProgramInfo.m_cstrProgramName;
  EXPECT_FALSE(second.CheckSingleInstance());
  // With the first instance's window the second is let through, and the window is told.
  static int told = 0;
  told = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == 2050) ++told;
    return DefWindowProcW(h, msg, wp, lp);
  };
  // The class name is the program name, "Velmora ZX-410 Installer", followed by " Installer
  // Program". The second instance is expected to find the first one's window by this class.
  wc.lpszClassName = u"Velmora ZX-410 Installer Installer Program";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND first = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  // With that window present, the second instance returns TRUE without taking a mutex and sends
  // message 2050 to the window exactly once.
  EXPECT_TRUE(second.CheckSingleInstance());
  EXPECT_EQ(second.m_hMutex, nullptr);
  EXPECT_EQ(told, 1);
  DestroyWindow(first);
  UnregisterClassW(wc.lpszClassName, nullptr);
  m_app->ReleaseInstanceMutex();
  // Once the first instance releases the mutex, the second takes it itself.
  EXPECT_TRUE(second.CheckSingleInstance());
  EXPECT_NE(second.m_hMutex, nullptr);
}

struct StartCase {
  const char* name;
  const char* extra;
  const char* drop;
  int mode;
  int start;
  const char* section;
  // A product installed before (its language recorded), with the media's maintenance and network
  // options as given (-1: as the media has them).
  bool installedBefore = false;
  int maintenance = -1;
  int network = -1;
};

class StartSectionTest : public SetupAppStartTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartSectionTest, ModeChoosesTheSectionAndSetupType) {
  const StartCase& c = GetParam();
  ASSERT_TRUE(Init(c.extra, c.drop));
  if (c.installedBefore) {
    // A recorded LangCode under the installed key marks the product as installed before.
    CRegistry::SetValue(GetRegRootInfo().GetInstalledKey().c_str(), "LangCode", static_cast<DWORD>(0x0409));
  }
  COptionInfo& options = m_app->m_InstallEnv.m_OptionInfo;
  if (c.maintenance >= 0) options.m_bMaintenanceOn = c.maintenance != 0;
  if (c.network >= 0) options.m_bNetwork = c.network != 0;
  // The returned setup type is stored as Setup_Type in the Installing key. A result of 0 means no
  // start section was found, and then nothing is checked in the registry.
  EXPECT_EQ(m_app->SetStartSection(c.mode), c.start);
  EXPECT_STREQ(m_app->m_szStartSection, c.section);
  if (c.start) {
    EXPECT_EQ(InstallingNumber("Setup_Type"), static_cast<DWORD>(c.start));
  }
  EXPECT_TRUE(Logged(std::string("Start Section is [") + c.section + "]"));
}

// Appended to plinth.plq to add a local reinstall start section.
constexpr const char* kReinstLocal = "\r\n[REINST_START_INFO_LOCAL]\r\nSTART_DLG = DLG_REPAIR\r\n";

// Without the local section, modes 3 and 6 fall back to the uninstall section with type 2. With
// it, mode 3 stores 5, and mode 2 with its own section dropped uses it and stores 4. Dropping the
// install section makes mode 1 return 0 with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, StartSectionTest,
    ::testing::Values(StartCase{"Install", "", "", 1, 1, "INSTALL_START_INFO"},
                      StartCase{"Uninstall", "", "", 2, 2, "UNINST_START_INFO"},
                      StartCase{"ReinstallFallsToUninstall", "", "", 3, 2, "UNINST_START_INFO"},
                      StartCase{"DeleteAllFallsToUninstall", "", "", 6, 2, "UNINST_START_INFO"},
                      StartCase{"ReinstallLocalStoresFive", kReinstLocal, "", 3, 5, "REINST_START_INFO_LOCAL"},
                      StartCase{"UninstallChoosingLocalStoresFour", kReinstLocal, "UNINST_START_INFO", 2, 4,
                                "REINST_START_INFO_LOCAL"},
                      StartCase{"NoStartSection", "", "INSTALL_START_INFO", 1, 0, ""},
                      // A repair of an installed product is a maintenance run only where the media
                      // offers maintenance and is no network installation; otherwise it installs.
                      StartCase{"InstalledWithMaintenanceRepairs", "", "", 3, 2, "UNINST_START_INFO", true, 1, 0},
                      StartCase{"InstalledWithoutMaintenanceInstalls", "", "", 3, 1, "INSTALL_START_INFO", true, 0, 0},
                      StartCase{"InstalledNetworkMediaInstalls", "", "", 3, 1, "INSTALL_START_INFO.NETWORK", true, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupAppStartTest, PreInstallerGetsTheRunsFoldersAndLanguage) {
  // Puts the helper peers under C:\Media, so HelperCalls records the pre-installer call and
  // SetHelperAnswer can script it.
  setuptest::InstallHelperPeers("C:\\Media");
  ASSERT_TRUE(Init());
  m_app->ParseCommandLine("/A C:\\Velmora\\ZX-410");
  EXPECT_EQ(PreInstallerThread(nullptr), 1u);
  // The expected command joins setup.dat's path, the media folder, the /A destination, the
  // installing history key, the language folder and the abbreviation, each after its option
  // letter.
  std::string line = "/P C:\\Media\\setup.dat /S C:\\Media /D C:\\Velmora\\ZX-410 /R " +
                     std::string(GetRegRootInfo().m_cstrInstallingHistory) + " /L " +
                     std::string(GetLangInfo().m_cstrLangDir) + " /A EN";
  EXPECT_EQ(setuptest::HelperCalls(), "Preinstall(" + line + ")\n");
  EXPECT_TRUE(Logged("Call Pre-Installer : Command ==> " + line));
  // A faulting pre-installer does not change the thread's answer.
  setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(1));
  // With the helper scripted to fault, the thread still returns 1 and logs the failed call.
  EXPECT_EQ(PreInstallerThread(nullptr), 1u);
  EXPECT_TRUE(Logged("Call Preinstall() ==> GPF!!!!"));
}

TEST_F(SetupAppStartTest, InstallingInfoHoldsTheRunsValues) {
  ASSERT_TRUE(Init());
  m_app->ParseCommandLine("/A C:\\Velmora\\ZX-410");
  // With false, MFG is not written. With true, it and the other values appear.
  EXPECT_TRUE(m_app->WriteInstallingInfo(false));
  EXPECT_EQ(Installing("MFG"), "<missing>");
  EXPECT_TRUE(m_app->WriteInstallingInfo(true));
  EXPECT_EQ(Installing("MFG"), "Velmora");
  EXPECT_EQ(Installing("MDL"), "ZX-410");
  EXPECT_EQ(Installing("VIDPID"), "VID_1F3A&PID_0410");
  // On this run Printer_Port holds the same text as VIDPID.
  EXPECT_EQ(Installing("Printer_Port"), "VID_1F3A&PID_0410");
  EXPECT_EQ(Installing("Program_Name"), "Velmora ZX-410 Installer");
  EXPECT_EQ(Installing("Dest_Dir"), "C:\\Velmora\\ZX-410");
  EXPECT_EQ(Installing("LangAbbr"), "EN");
  EXPECT_EQ(InstallingNumber("LangCode"), 0x409u);
  EXPECT_EQ(Installing("Win_Dir"), "C:\\WINDOWS");
  // These values come from the XP profile machine: C:\WINDOWS as the Windows folder, and 4 as the
  // stored OS_Ver.
  EXPECT_EQ(InstallingNumber("OS_Ver"), 4u);
}

}  // namespace
