// Tests of the command handlers that start programs and open files and addresses, change the
// registry, files and the system, and reach beyond the installation (remote install, test pages,
// diagnosis), on the media fixture with the helper and program peers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CCmdOperator.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CUninstInfo.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "platform/Shell.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"
#include "platform/testing/Installer.h"
#include "platform/testing/UiScript.h"

using platform::testing::TempMachine;
using platform::testing::UiCall;

namespace {

namespace fs = std::filesystem;

// The test sections are appended to the command file. They hold an uninstall key used in place of
// the media's own, registry sections for the error, condition and deletion cases, and COPY_CASES
// with its quoted, flagged, lower-case and unknown-key lines. DELETE_CASES uses arbitrary key
// names and a path with a trailing space.
constexpr const char* kCommands =
    "\n[ADD_REG.UNINSTKEY]\nKEYNAME = Software\\QxUninst\\ZX-410\nVALUE = REG_SZ, DisplayName, ZX-410\n"
    "VALUE = REG_DWORD, NoModify, 1\n"
    "\n[REG_ERRORS_NO_KEY]\nVALUE = REG_SZ, A, b\n"
    "\n[REG_NOT_HERE]\nUNSUPPORTED_OS = XP\nKEYNAME = Software\\QxCmd\\NotHere\nVALUE = REG_SZ, A, b\n"
    "\n[REG_DELETE]\nKEYNAME = Software\\QxCmd\\Del\\Inner\nVALUE = REG_SZ, Named\nVALUE = , Second\n"
    "VALUE = ,\nDELETE_KEY = 0\n"
    "\n[REG_DELETE_KEY]\nKEYNAME = Software\\QxCmd\\Del\\Inner\nDELETE_KEY = 1\n"
    "\n[COPY_CASES]\nFILE = \"$SRC_DIR$\\Tree\\top.txt\" , C:\\Out\\Files\\\nFILE = $SRC_DIR$\\Tree\\top.txt, "
    "C:\\Out\\Unrecorded.txt, 0\nDIRECTORY = $SRC_DIR$\\Tree, C:\\Out\\TopOnly, 0\n"
    "DIRECTORY = $SRC_DIR$\\Tree, C:\\Out\\All, 1, 0, ignored\nfile = $SRC_DIR$\\Tree\\top.txt, C:\\Out\\Lower.txt\n"
    "FOLDER = $SRC_DIR$\\Tree, C:\\Out\\Never\n"
    "\n[DELETE_CASES]\nTHE_FILE = C:\\Out\\Files\\top.txt \nA_DIRECTORY = C:\\Out\\All\nOTHER = C:\\Out\\TopOnly\n";

using setuptest::Machine;

// Start takes the place of SetUp, so each test can add sections or change the media before
// anything reads it. The Nt4 fixtures pass another machine profile through the constructor.
class CmdCommandsTest : public ::testing::Test {
 protected:
  // The default profile is version 5.1; Nt4CommandsTest passes 4.0.
  explicit CmdCommandsTest(platform::MachineProfile profile = Machine(5, 1)) : m_machine(profile) {}

  // The media with the test sections and the peers; `before` changes the media first.
  void Start(const std::string& extraCommands = "", const std::function<void()>& before = {}) {
    // The UI script is reset first, so Calls sees only what this test caused.
    platform::testing::ResetUiScript();
    setuptest::CopyMediaTo(*m_machine, "Media");
    fs::path commands = m_machine->DriveRoot('C') / "Media" / "data" / "plinth.cmd";
    // The media's own uninstall entry gives way to the test's.
    std::string media = setuptest::ReadFile(commands);
    // 19 is the length of "[ADD_REG.UNINSTKEY]". Renaming it leaves the test's section of that
    // name as the only one, and std::string::replace throws std::out_of_range if the media lacks
    // it.
    media.replace(media.find("[ADD_REG.UNINSTKEY]"), 19, "[MEDIA_UNINSTKEY]");
    setuptest::WriteFile(commands, media + kCommands + extraCommands);
    // A top file and one in a subfolder let the directory cases tell a top-level copy from a full
    // one.
    setuptest::WriteFile(Host("C:\\Media\\Tree\\top.txt"), "top");
    setuptest::WriteFile(Host("C:\\Media\\Tree\\Sub\\inner.txt"), "inner");
    setuptest::InstallHelperPeers("C:\\Media");
    // Runs before the log, the application and Init exist, so changes to setup.dat are read.
    if (before) before();
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_app = std::make_unique<CSetupApp>();
    BindSetupApp(m_app.get());
    // ASSERT in a void helper returns only from Start; the calling test goes on after a failure.
    ASSERT_TRUE(m_app->m_InstallEnv.Init());
    ASSERT_TRUE(m_app->m_ItemList.Init(""));
    // Recording windows stand in for the wizard and the background window, so tests can check
    // their enabled state and the messages they receive.
    m_app->m_hMainWnd = setuptest::CreateRecordingWindow(&m_messages, WM_USER_COMMAND);
    m_app->m_hBackgroundWnd = setuptest::CreateRecordingWindow(&m_background, WM_USER_COMMAND);
  }
  void TearDown() override {
    // Only set once Start has run; tests that never call Start have no windows to destroy.
    if (m_app) {
      DestroyWindow(m_app->m_hMainWnd);
      DestroyWindow(m_app->m_hBackgroundWnd);
    }
    platform::testing::ResetUiScript();
    BindSetupApp(nullptr);
    m_app.reset();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }

  fs::path Host(const std::string& path) { return setuptest::HostPath(*m_machine, path); }
  std::string LogText() { return setuptest::ReadFile(Host(m_log->FileName())); }
  // Matches a whole log line: the "]  " that ends the line's prefix, the text, and CRLF. A line
  // that merely contains the text does not match; LogText().find is used where a part of a line is
  // enough.
  bool Logged(const std::string& line) { return LogText().find("]  " + line + "\r\n") != std::string::npos; }
  // Builds one command record with each field copied within kCommandText and runs it on the
  // fixture's own CCmdOperator; empty parameters stay empty strings.
  bool Run(const char* type, const char* p1 = "", const char* p2 = "", const char* p3 = "", const char* p4 = "") {
    auto record = std::make_unique<COMMAND_INFO>();
    CopyBounded(record->szCmdType, kCommandText, type);
    CopyBounded(record->szParam1, kCommandText, p1);
    CopyBounded(record->szParam2, kCommandText, p2);
    CopyBounded(record->szParam3, kCommandText, p3);
    CopyBounded(record->szParam4, kCommandText, p4);
    return m_engine.CallCommand(record.get());
  }
  // "<missing>" marks a value that could not be read as a string, such as an absent name or a
  // DWORD; the root defaults to HKLM.
  static std::string Text(const char* key, const char* name, HKEY root = HKEY_LOCAL_MACHINE) {
    char value[4097] = {};
    return CRegistry::GetValue(key, name, value, root) == 0 ? std::string(value) : std::string("<missing>");
  }
  // -99 marks a value that could not be read as a DWORD.
  static long Number(const char* key, const char* name, HKEY root = HKEY_LOCAL_MACHINE) {
    DWORD value = 0;
    return CRegistry::GetValue(key, name, &value, root) == 0 ? static_cast<long>(value) : -99;
  }
  // A file of the temporary folder.
  static std::string TempFile(const char* name) {
    // A backslash is added only when missing; an empty temp folder yields the bare name.
    std::string temp(GetSystemDirInfo().GetTempDir());
    if (!temp.empty() && temp.back() != '\\') temp += '\\';
    return temp + name;
  }
  // The recorded UI calls of one kind, in the order they were made.
  std::vector<UiCall> Calls(const char* kind) {
    std::vector<UiCall> out;
    for (const UiCall& call : platform::testing::UiCalls()) {
      if (call.kind == kind) out.push_back(call);
    }
    return out;
  }
  // Pumps the wizard's messages until one of `message` arrived; false after a minute (a program
  // ending under the sanitizers on a busy machine).
  bool WaitForMessage(UINT message, const std::vector<setuptest::RecordedMessage>& log, size_t count = 1) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      setuptest::PumpMessages();
      size_t seen = 0;
      for (const auto& m : log) seen += m.message == message;
      if (seen >= count) return true;
      Sleep(10);
    }
    return false;
  }
  // The wParam of each matching message on the main window, in arrival order.
  std::vector<WPARAM> Received(UINT message) {
    std::vector<WPARAM> out;
    for (const auto& m : m_messages) {
      if (m.message == message) out.push_back(m.wParam);
    }
    return out;
  }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CSetupApp> m_app;
  std::vector<setuptest::RecordedMessage> m_messages, m_background;
  // The engine under test; the fixture's own CCmdOperator and not the wizard's.
  CCmdOperator m_engine;
};

// Programs, files and addresses --------------------------------------------------------------

TEST_F(CmdCommandsTest, ExeFileWaitKeepsTheWizardDisabledUntilTheProgramEnds) {
  // CT_EXE_FILE_WAIT disables both windows, starts the program with $SRC_DIR$ expanded and the
  // relative path made absolute and quoted, and posts WM_USER_END_WAIT only when the program ends.
  Start();
  ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\data\\Tool.exe"));
  // A manual-reset event, created unsignalled; the peer's /wait= argument names it, so the program
  // stays running until the test sets it.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"QxCmdGo");
  ASSERT_TRUE(Run("CT_EXE_FILE_WAIT", ".\\data\\Tool.exe", "/wait=QxCmdGo $SRC_DIR$"));
  EXPECT_FALSE(IsWindowEnabled(m_app->m_hMainWnd));
  EXPECT_FALSE(IsWindowEnabled(m_app->m_hBackgroundWnd));
  EXPECT_EQ(setuptest::WaitForProgramCall(), "Tool.exe|\"C:\\Media\\data\\Tool.exe\" /wait=QxCmdGo C:\\Media\n");
  // Pumping, waiting 200 ms and pumping again gives an early end message every chance to arrive
  // before the check that none did.
  setuptest::PumpMessages();
  Sleep(200);
  setuptest::PumpMessages();
  EXPECT_TRUE(Received(WM_USER_END_WAIT).empty());
  SetEvent(go);
  ASSERT_TRUE(WaitForMessage(WM_USER_END_WAIT, m_messages));
  // The wait command posts wParam 1; the active command below posts 0.
  EXPECT_EQ(Received(WM_USER_END_WAIT), std::vector<WPARAM>{1});

  // CT_EXE_FILE_ACTIVE does not ask for the front.
  ASSERT_TRUE(Run("CT_EXE_FILE_ACTIVE", "C:\\Media\\data\\Tool.exe", "/exit=0"));
  // A count of 2 includes the first end message still in the log.
  ASSERT_TRUE(WaitForMessage(WM_USER_END_WAIT, m_messages, 2));
  EXPECT_EQ(Received(WM_USER_END_WAIT), (std::vector<WPARAM>{1, 0}));
  CloseHandle(go);
}

struct StartFailure {
  // Also the test's name suffix.
  const char* name;
  const char* type;
  // CallCommand's result when the program is missing.
  bool answer;
};

class ProgramStartFailures : public CmdCommandsTest, public ::testing::WithParamInterface<StartFailure> {};

// Each start command with a missing program shows one message box titled with the expanded path
// and holding the system's error text. It leaves the wizard enabled, undoes nothing and posts no
// end message.
TEST_P(ProgramStartFailures, ShowTheSystemErrorAndLeaveTheWizardEnabled) {
  Start();
  CRegistry::SetValue(GetInstallingKeyPath(), "Marker", "kept");
  EXPECT_EQ(Run(GetParam().type, "$SRC_DIR$\\data\\Missing.exe", "/x"), GetParam().answer);
  std::vector<UiCall> boxes = Calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"C:\\Media\\data\\Missing.exe");
  EXPECT_NE(boxes[0].text.find(u"cannot find the file"), std::u16string::npos) << platform::Utf16ToUtf8(boxes[0].text);
  EXPECT_TRUE(IsWindowEnabled(m_app->m_hMainWnd));
  // The installer goes on: nothing was undone.
  EXPECT_EQ(Text(GetInstallingKeyPath(), "Marker"), "kept");
  setuptest::PumpMessages();
  EXPECT_TRUE(Received(WM_USER_END_WAIT).empty());
}

// Only the no-wait command answers false; the others report success although the start failed.
INSTANTIATE_TEST_SUITE_P(Commands, ProgramStartFailures,
                         ::testing::Values(StartFailure{"NoWait", "CT_EXE_FILE_NOWAIT", false},
                                           StartFailure{"Wait", "CT_EXE_FILE_WAIT", true},
                                           StartFailure{"Active", "CT_EXE_FILE_ACTIVE", true},
                                           StartFailure{"AndTerminate", "CT_EXE_AND_TERMINATE", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// CT_EXE_AND_TERMINATE treats the run as one that installed nothing: the files it recorded are
// removed, even one inside the media, and the Installing key goes. No Installed history is left,
// WM_QUIT is posted, and the program still starts.
TEST_F(CmdCommandsTest, ExeAndTerminateEndsTheInstallerAfterTheStart) {
  Start();
  ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\data\\Tool.exe"));
  CUninstInfo::Record("C:\\Media\\Tree\\top.txt", HISTORY_FILE);
  CRegistry::SetValue(GetInstallingKeyPath(), "Marker", "gone");
  ASSERT_TRUE(Run("CT_EXE_AND_TERMINATE", ".\\data\\Tool.exe", "/exit=0"));
  // Nothing was installed: what this run recorded is removed and the keys are gone.
  EXPECT_FALSE(fs::exists(Host("C:\\Media\\Tree\\top.txt")));
  EXPECT_EQ(Text(GetInstallingKeyPath(), "Marker"), "<missing>");
  EXPECT_EQ(Number(GetRegRootInfo().GetInstalledHistoryKey(), "NumOfFiles"), -99);
  MSG quit{};
  // Looks only for WM_QUIT, leaving other messages queued.
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The program call is awaited by its prefix, since the start may finish after the command
  // returned.
  EXPECT_NE(setuptest::WaitForProgramCall("Tool.exe|").find("Tool.exe|"), std::string::npos);
}

// A relative path opens from the media folder. A missing file still answers true but shows a box
// titled with its path. An empty browse opens the drive root, and a folder opens with a trailing
// backslash.
TEST_F(CmdCommandsTest, FilesAndFoldersOpenThroughTheShell) {
  Start();
  setuptest::WriteFile(Host("C:\\Media\\Manual\\zx410.pdf"), "pdf");
  EXPECT_TRUE(Run("CT_OPEN_FILE_WAIT", "Manual\\zx410.pdf"));
  EXPECT_TRUE(Run("CT_OPEN_FILE_NOWAIT", "C:\\Media\\Manual\\zx410.pdf"));
  EXPECT_FALSE(Run("CT_OPEN_FILE_NOWAIT", ""));
  EXPECT_TRUE(Run("CT_OPEN_FILE_WAIT", "C:\\Media\\Manual\\none.pdf"));
  EXPECT_TRUE(Run("CT_OPEN_BROWSE", ""));
  EXPECT_TRUE(Run("CT_OPEN_BROWSE", "$SRC_DIR$\\Manual"));
  std::vector<UiCall> opened = Calls("ShellExecute");
  // Six commands, five shell calls: the empty CT_OPEN_FILE_NOWAIT fails before reaching the shell.
  ASSERT_EQ(opened.size(), 5u);
  EXPECT_EQ(opened[0].text, u"C:\\Media\\Manual\\zx410.pdf");
  EXPECT_EQ(opened[0].title, u"open");
  EXPECT_EQ(opened[0].owner, m_app->m_hMainWnd);
  EXPECT_EQ(opened[1].text, u"C:\\Media\\Manual\\zx410.pdf");
  // The third call is the missing file, whose shell open failed with file not found.
  EXPECT_EQ(opened[2].error, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(opened[3].text, u"C:\\");
  EXPECT_EQ(opened[4].text, u"C:\\Media\\Manual\\");
  EXPECT_TRUE(Logged("Open Browse : C:\\"));
  std::vector<UiCall> boxes = Calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"C:\\Media\\Manual\\none.pdf");
  // Neither open waited or disabled anything.
  EXPECT_TRUE(IsWindowEnabled(m_app->m_hMainWnd));
}

struct UrlCase {
  // Also the test's name suffix.
  const char* name;
  bool browser;         // a browser program lies in the current folder (the installer's own)
  int addressAnswer;    // the scripted answer for the address, -1 none
  // CallCommand's expected result.
  bool answer;
  // The number of shell calls: one when the browser program opens the address, two when the
  // address is opened itself after that.
  size_t shellCalls;
  const char* firstLog;   // logged after the first try, or ""
  const char* secondLog;  // logged after the second try, or ""
};

class OpenUrlTries : public CmdCommandsTest, public ::testing::WithParamInterface<UrlCase> {};

// CT_OPEN_URL first asks the shell for the browser program with the address as its parameter, then
// opens the address itself when that fails. A failing second try logs the system's text for the
// error.
TEST_P(OpenUrlTries, BrowserFirstThenTheAddressItself) {
  const UrlCase& c = GetParam();
  Start();
  if (c.browser) {
    ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\IEXPLORE.EXE"));
  }
  // Scripts the shell's answer, as the case's field describes for the address.
  if (c.addressAnswer >= 0) platform::testing::ScriptAnswer("ShellExecute", c.addressAnswer);
  EXPECT_EQ(Run("CT_OPEN_URL", "http://192.0.2.10/status.htm"), c.answer);
  std::vector<UiCall> opened = Calls("ShellExecute");
  ASSERT_EQ(opened.size(), c.shellCalls);
  EXPECT_EQ(opened[0].text, u"IEXPLORE.EXE");
  EXPECT_EQ(opened[0].detail, u"http://192.0.2.10/status.htm");
  if (c.shellCalls > 1) {
    EXPECT_EQ(opened[1].text, u"http://192.0.2.10/status.htm");
  }
  // The first message must be a whole log line; the second only has to appear somewhere in the
  // log.
  if (*c.firstLog) {
    EXPECT_TRUE(Logged(c.firstLog)) << LogText();
  }
  if (*c.secondLog) {
    EXPECT_NE(LogText().find(c.secondLog), std::string::npos) << LogText();
  }
  if (c.browser) {
    EXPECT_EQ(setuptest::WaitForProgramCall(), "IEXPLORE.EXE|\"C:\\Media\\IEXPLORE.EXE\" http://192.0.2.10/status.htm\n");
  }
}

// Without the browser program, the address opens on its own. SE_ERR_NOASSOC and 0 both make the
// command fail with their system text logged.
INSTANTIATE_TEST_SUITE_P(
    Tries, OpenUrlTries,
    ::testing::Values(UrlCase{"Browser", true, -1, true, 1, "", ""},
                      UrlCase{"NoBrowserAddressOpens", false, -1, true, 2, "Open IEXPLORE.EXE", ""},
                      UrlCase{"NoAssociation", false, SE_ERR_NOASSOC, false, 2, "Open IEXPLORE.EXE",
                              "There is no association for the specified file type."},
                      UrlCase{"OutOfResources", false, 0, false, 2, "Open IEXPLORE.EXE",
                              "The system is out of memory or resources."}),
    [](const auto& info) { return std::string(info.param.name); });

// CT_OPEN_MANUAL without the opener program logs its error and opens the manual as a document
// without the extra parameters. With the opener it starts "/T <manual> <more>" and waits for it,
// posting end wParam 0.
TEST_F(CmdCommandsTest, ManualThroughTheOpenerOrDirectly) {
  Start();
  setuptest::WriteFile(Host("C:\\Media\\Manual\\zx410.pdf"), "pdf");
  // Without the opener program: its error is logged and the manual opens as a document.
  EXPECT_TRUE(Run("CT_OPEN_MANUAL", "Manual\\zx410.pdf", "/page=2"));
  EXPECT_TRUE(Logged("Open Manual"));
  std::vector<UiCall> opened = Calls("ShellExecute");
  // The first call is the failed start of the opener; the second opens the document, with
  // "/page=2" dropped.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].text, u"C:\\Media\\Manual\\zx410.pdf");
  EXPECT_EQ(opened[1].detail, u"");
  EXPECT_TRUE(IsWindowEnabled(m_app->m_hMainWnd));
  // An empty manual name still answers true.
  EXPECT_TRUE(Run("CT_OPEN_MANUAL", ""));

  // With the opener: "/T <manual> <more>", the wizard waits for it without coming to the front.
  ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\data\\Drimble.exe"));
  EXPECT_TRUE(Run("CT_OPEN_MANUAL", "Manual\\zx410.pdf", "/exit=0"));
  ASSERT_TRUE(WaitForMessage(WM_USER_END_WAIT, m_messages));
  EXPECT_EQ(Received(WM_USER_END_WAIT), std::vector<WPARAM>{0});
  // Exactly one program call, with the manual's absolute path after /T and the extra parameter
  // passed through.
  EXPECT_EQ(setuptest::ProgramCalls(),
            "Drimble.exe|\"C:\\Media\\data\\Drimble.exe\" /T C:\\Media\\Manual\\zx410.pdf /exit=0\n");
}

// Registry sections ------------------------------------------------------------------------------

struct ValueCase {
  // Also the test's name suffix.
  const char* name;
  // The one line placed under KEYNAME in REG_ONE.
  const char* line;
  // The value name read back after the section ran.
  const char* valueName;
  const char* text;  // the string stored, "<missing>" for none
  long number;       // the number stored, -99 for none
};

class RegistryValueLines : public CmdCommandsTest, public ::testing::WithParamInterface<ValueCase> {};

// Each line is run as the only line of a fresh section and read back both as text and as a number,
// so an unexpected type or a value that should not exist shows in one of the checks.
TEST_P(RegistryValueLines, WriteTheirValue) {
  const ValueCase& c = GetParam();
  Start(std::string("\n[REG_ONE]\nKEYNAME = Software\\QxCmd\\Values\n") + c.line + "\n");
  ASSERT_TRUE(Run("CT_ADDREG", "REG_ONE"));
  EXPECT_EQ(Text("Software\\QxCmd\\Values", c.valueName), c.text);
  EXPECT_EQ(Number("Software\\QxCmd\\Values", c.valueName), c.number);
}

// Everything after the second comma is the data, commas included. 0x10 is read as hex, giving 16.
// The type and the VALUE key ignore case and spaces are trimmed. Unknown types are stored as
// strings. An empty name or another key writes nothing, and a missing data field stores an empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegistryValueLines,
    ::testing::Values(ValueCase{"CommasBelongToTheData", "VALUE = REG_SZ, Path, C:\\A,B", "Path", "C:\\A,B", -99},
                      ValueCase{"HexadecimalNumber", "VALUE = REG_DWORD, Hex, 0x10", "Hex", "<missing>", 16},
                      ValueCase{"DecimalNumber", "VALUE = reg_dword , Dec , 10", "Dec", "<missing>", 10},
                      ValueCase{"OtherTypeIsAString", "VALUE = REG_EXPAND_SZ, Other, %x% ", "Other", "%x%", -99},
                      ValueCase{"KeyCaseIgnored", "value = REG_SZ, Lower, yes", "Lower", "yes", -99},
                      ValueCase{"EmptyNameSkipped", "VALUE = REG_SZ, , skipped", "", "<missing>", -99},
                      ValueCase{"OtherKeySkipped", "NAME = REG_SZ, Never, x", "Never", "<missing>", -99},
                      ValueCase{"NoDataIsEmpty", "VALUE = REG_SZ, Empty", "Empty", "", -99}),
    [](const auto& info) { return std::string(info.param.name); });

struct RootCase {
  // Also the test's name suffix.
  const char* name;
  // The ROOTKEY line, or nothing.
  const char* rootLine;
  // Whether the value is expected under HKCU rather than HKLM.
  bool currentUser;
};

class RegistryRoots : public CmdCommandsTest, public ::testing::WithParamInterface<RootCase> {};

// The value lands under HKCU only when the ROOTKEY text contains hkcu in any case: "HKEY_HKCU"
// does, "HKEY_CURRENT_USER" does not. Anything else, or no line, writes under HKLM. Both roots are
// read, so a value written twice would fail.
TEST_P(RegistryRoots, OnlyHkcuChoosesTheUsersRoot) {
  const RootCase& c = GetParam();
  Start(std::string("\n[REG_ROOT]\n") + c.rootLine + "\nKEYNAME = Software\\QxCmd\\Root\nVALUE = REG_SZ, Where, here\n");
  ASSERT_TRUE(Run("CT_ADDREG", "REG_ROOT"));
  EXPECT_EQ(Text("Software\\QxCmd\\Root", "Where", HKEY_CURRENT_USER), c.currentUser ? "here" : "<missing>");
  EXPECT_EQ(Text("Software\\QxCmd\\Root", "Where"), c.currentUser ? "<missing>" : "here");
}

INSTANTIATE_TEST_SUITE_P(Roots, RegistryRoots,
                         ::testing::Values(RootCase{"LowerCaseHkcu", "ROOTKEY = hkcu", true},
                                           RootCase{"HkcuInsideAText", "ROOTKEY = HKEY_HKCU", true},
                                           RootCase{"Hklm", "ROOTKEY = HKLM", false},
                                           RootCase{"OtherText", "ROOTKEY = HKEY_CURRENT_USER", false},
                                           RootCase{"Missing", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Missing section names and a missing KEYNAME each fail with their own log line. A section whose
// UNSUPPORTED_OS lists the running system (5.1 is XP) succeeds without writing.
TEST_F(CmdCommandsTest, RegistrySectionErrorsConditionsAndDeletion) {
  Start();
  EXPECT_FALSE(Run("CT_ADDREG", ""));
  EXPECT_TRUE(Logged("Get Add registry section error!"));
  EXPECT_FALSE(Run("CT_DELREG", ""));
  EXPECT_TRUE(Logged("Get Delete registry section error!"));
  EXPECT_FALSE(Run("CT_ADDREG", "REG_ERRORS_NO_KEY"));
  EXPECT_TRUE(Logged("Get Add registry Key Name error!"));
  EXPECT_FALSE(Run("CT_DELREG", "REG_ERRORS_NO_KEY"));
  EXPECT_TRUE(Logged("Get Delete registry Key Name error!"));
  // A section whose condition fails does nothing and is no failure.
  EXPECT_TRUE(Run("CT_ADDREG", "REG_NOT_HERE"));
  EXPECT_EQ(Text("Software\\QxCmd\\NotHere", "A"), "<missing>");

  const char* key = "Software\\QxCmd\\Del\\Inner";
  // Three values exist before the deletion, so each line's effect can be told apart.
  for (const char* name : {"Named", "Second", "Kept"}) CRegistry::SetValue(key, name, "v");
  // REG_DELETE has DELETE_KEY = 0: only the values it names go, the key and Kept stay, and no key
  // deletion is logged.
  EXPECT_TRUE(Run("CT_DELREG", "REG_DELETE"));
  EXPECT_EQ(Text(key, "Named"), "<missing>");   // a line that names only the value
  EXPECT_EQ(Text(key, "Second"), "<missing>");  // an empty type
  EXPECT_EQ(Text(key, "Kept"), "v");
  EXPECT_FALSE(Logged("Delete Key (Software\\QxCmd\\Del\\Inner) "));
  // REG_DELETE_KEY removes the key with every value left in it.
  EXPECT_TRUE(Run("CT_DELREG", "REG_DELETE_KEY"));
  EXPECT_TRUE(Logged("Delete Key (Software\\QxCmd\\Del\\Inner) "));
  EXPECT_EQ(Text(key, "Kept"), "<missing>");
  HKEY parent = nullptr;
  // The emptied parent key Del is removed too, so opening it fails.
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\QxCmd\\Del", 0, KEY_READ, &parent), ERROR_SUCCESS);
}

// Copy and delete sections -----------------------------------------------------------------------

TEST_F(CmdCommandsTest, CopyAndDeleteSections) {
  // An empty or unknown section fails. COPY_CASES copies a file into a folder given with a
  // trailing backslash, a file with its record flag off, and a directory with and without
  // subfolders. A lower-case key still copies, while FOLDER does nothing.
  Start();
  EXPECT_FALSE(Run("CT_COPY_FILE", ""));
  EXPECT_FALSE(Run("CT_COPY_FILE", "NO_SUCH_SECTION"));
  ASSERT_TRUE(Run("CT_COPY_FILE", "COPY_CASES"));
  EXPECT_TRUE(fs::exists(Host("C:\\Out\\Files\\top.txt")));
  EXPECT_TRUE(fs::exists(Host("C:\\Out\\Unrecorded.txt")));
  EXPECT_TRUE(fs::exists(Host("C:\\Out\\TopOnly\\top.txt")));
  EXPECT_FALSE(fs::exists(Host("C:\\Out\\TopOnly\\Sub")));
  EXPECT_TRUE(fs::exists(Host("C:\\Out\\All\\Sub\\inner.txt")));
  EXPECT_TRUE(fs::exists(Host("C:\\Out\\Lower.txt")));  // the type is upper-cased
  EXPECT_FALSE(fs::exists(Host("C:\\Out\\Never")));
  // What the flags leave out of the history.
  std::string history = GetRegRootInfo().GetInstallingHistoryKey();
  EXPECT_TRUE(CUninstInfo::HasEntry("C:\\Out\\Files\\top.txt", HISTORY_FILE, history.c_str()));
  EXPECT_TRUE(CUninstInfo::HasEntry("C:\\Out\\TopOnly\\top.txt", HISTORY_FILE, history.c_str()));
  EXPECT_FALSE(CUninstInfo::HasEntry("C:\\Out\\Unrecorded.txt", HISTORY_FILE, history.c_str()));
  // For files the first flag records the copy; for directories the first flag copies subfolders
  // and the second records, so "1, 0" copies everything without recording it.
  EXPECT_FALSE(CUninstInfo::HasEntry("C:\\Out\\All\\Sub\\inner.txt", HISTORY_FILE, history.c_str()));

  EXPECT_FALSE(Run("CT_DELETE_FILE", ""));
  // Keys of any name are deletion targets and trailing spaces are trimmed. The whole All tree
  // goes, while the file under TopOnly stays.
  ASSERT_TRUE(Run("CT_DELETE_FILE", "DELETE_CASES"));
  EXPECT_FALSE(fs::exists(Host("C:\\Out\\Files\\top.txt")));
  EXPECT_FALSE(fs::exists(Host("C:\\Out\\All")));
  EXPECT_TRUE(fs::exists(Host("C:\\Out\\TopOnly\\top.txt")));
}

// Quotes and surrounding spaces or tabs are stripped from each field. A flag is false only when it
// reads as zero ("0", "00", " 0 "), and a missing flag defaults to true. Fields after the fourth
// are ignored, and a missing destination is empty.
TEST(CopyFileValueSplit, FieldsAndFlags) {
  struct Row {
    const char* value;
    const char* source;
    const char* destination;
    bool flag1, flag2;
  };
  for (const Row& r : {Row{" \"C:\\a b\" , \t\"D:\\x\"\t", "C:\\a b", "D:\\x", true, true},
                       Row{"a,b,0", "a", "b", false, true},
                       Row{"a,b,00,0,5", "a", "b", false, false},
                       Row{"a,b,1,x", "a", "b", true, true},
                       Row{"a,b, 0 ,10", "a", "b", false, true},
                       Row{"a", "a", "", true, true},
                       Row{"", "", "", true, true}}) {
    CCmdOperator::CopyFileValue v = CCmdOperator::SplitCopyFileValue(r.value);
    EXPECT_EQ(v.source, r.source) << r.value;
    EXPECT_EQ(v.destination, r.destination) << r.value;
    EXPECT_EQ(v.flag1, r.flag1) << r.value;
    EXPECT_EQ(v.flag2, r.flag2) << r.value;
  }
}

// Completion and removal of an installation ------------------------------------------------------

TEST_F(CmdCommandsTest, DeleteAllWhileAnItemIsInstalledDoesNothing) {
  Start();
  // A printer with the product's driver counts as an installed item, which blocks the removal.
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"ZX-410", u"Velmora ZX-410 Series PCL 6"));
  ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\data\\Vortasse.exe"));
  CRegistry::SetValue(GetInstalledKeyPath(), "Dest_Dir", "C:\\X");
  EXPECT_FALSE(Run("CT_DELETE_ALL"));
  EXPECT_EQ(Text(GetInstalledKeyPath(), "Dest_Dir"), "C:\\X");
  // Gives a wrongly started uninstaller time to show up before the check that none ran.
  Sleep(100);
  EXPECT_EQ(setuptest::ProgramCalls(), "");
}

// CT_DELETE_ALL puts the system source path back from SourcePath_ORG and drops the backup. It
// removes the recorded files, the Installed key and the uninstall key, then starts a copy of the
// uninstaller from the temp folder with the destination and this process's ID.
TEST_F(CmdCommandsTest, DeleteAllRemovesTheProductAndStartsTheUninstallerCopy) {
  Start();
  ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\data\\Vortasse.exe"));
  setuptest::WriteFile(Host("C:\\Prod\\tool.dll"), "x");
  std::string installed = GetRegRootInfo().GetInstalledHistoryKey();
  CUninstInfo::Record("C:\\Prod\\tool.dll", HISTORY_FILE, installed.c_str());
  CRegistry::SetValue(GetInstalledKeyPath(), "Dest_Dir", "C:\\Prod");
  CRegistry::SetValue("Software\\QxUninst\\ZX-410", "DisplayName", "ZX-410");
  // The system's installation source path as the start of an installation changed it.
  const char* setup = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup";
  CRegistry::SetValue(setup, "SourcePath", "C:\\Media");
  CRegistry::SetValue(setup, "SourcePath_ORG", "D:\\I386");
  ASSERT_TRUE(Run("CT_DELETE_ALL"));
  EXPECT_EQ(Text(setup, "SourcePath"), "D:\\I386") << "the source path is put back";
  EXPECT_EQ(Text(setup, "SourcePath_ORG"), "<missing>");
  EXPECT_FALSE(fs::exists(Host("C:\\Prod\\tool.dll")));
  EXPECT_EQ(Text(GetInstalledKeyPath(), "Dest_Dir"), "<missing>");
  EXPECT_EQ(Text("Software\\QxUninst\\ZX-410", "DisplayName"), "<missing>");
  std::string copy = TempFile("Vortasse.exe");
  EXPECT_TRUE(fs::exists(Host(copy)));
  char expected[512];
  // The ID is written in hex after /I0x; a process ID of 4660, for example, gives /I0x1234.
  std::snprintf(expected, sizeof expected, "Vortasse.exe|\"%s\" /P\"%s\" /I0x%x\n", copy.c_str(),
                GetInstallInfo().GetDestInstDir().c_str(), static_cast<unsigned>(GetCurrentProcessId()));
  EXPECT_EQ(setuptest::WaitForProgramCall(), expected);
}

// Without the uninstaller program the failure is only logged, with no message box, and the
// product's key is still removed.
TEST_F(CmdCommandsTest, DeleteAllWithoutTheUninstallerProgramStillRemovesTheProduct) {
  Start();
  CRegistry::SetValue(GetInstalledKeyPath(), "Dest_Dir", "C:\\Prod");
  ASSERT_TRUE(Run("CT_DELETE_ALL"));
  EXPECT_TRUE(Logged("Copy uninstaller fail. create uninstall process fail!!"));
  EXPECT_TRUE(Calls("MessageBox").empty());
  EXPECT_EQ(Text(GetInstalledKeyPath(), "Dest_Dir"), "<missing>");
}

// Shortcuts come from the installer library; those whose record asks for it are recorded for
// removal.
TEST_F(CmdCommandsTest, ShortcutsCreatedThroughTheInstallerLibrary) {
  // Each shortcut record under the Installing key is passed to the library call with both key
  // paths. The library writes Shortcut_Path into the record, and only records that ask for
  // deletion are added to the shortcut history.
  Start();
  CItem& items = m_app->m_ItemList;
  // The item index must be built before shortcuts are created.
  ASSERT_TRUE(items.GetItemIndex());
  std::string toolbox = GetInstallingKeyPath() + "\\Shortcut\\SHORTCUT_TOOLBOX";
  std::string manual = GetInstallingKeyPath() + "\\Shortcut\\SHORTCUT_MANUAL";
  ASSERT_TRUE(m_engine.CreateShortcut());
  std::string calls = setuptest::HelperCalls();
  EXPECT_NE(calls.find("MyCreateShortCut(0," + GetInstallingKeyPath() + "," + toolbox + ")"), std::string::npos);
  EXPECT_NE(calls.find("MyCreateShortCut(0," + GetInstallingKeyPath() + "," + manual + ")"), std::string::npos);
  EXPECT_TRUE(Logged("Create Shorcut [" + toolbox + "]"));
  // The library made the files and named them in the records.
  std::string toolboxLink = Text(toolbox.c_str(), "Shortcut_Path");
  std::string manualLink = Text(manual.c_str(), "Shortcut_Path");
  EXPECT_EQ(toolboxLink, "C:\\Documents and Settings\\User\\Desktop\\Velmora Toolbox.lnk");
  EXPECT_TRUE(fs::exists(Host(toolboxLink)));
  EXPECT_TRUE(fs::exists(Host(manualLink)));
  EXPECT_TRUE(CUninstInfo::HasEntry(toolboxLink.c_str(), HISTORY_SHORTCUT));
  EXPECT_FALSE(CUninstInfo::HasEntry(manualLink.c_str(), HISTORY_SHORTCUT));  // DELETE = 0

  // The library made nothing: no log line, nothing recorded.
  CRegistry::DeleteKey(GetRegRootInfo().GetInstallingHistoryKey());
  // A library answer of 0 means nothing was made.
  setuptest::SetHelperAnswer("MyCreateShortCut", static_cast<DWORD>(0));
  ASSERT_TRUE(m_engine.CreateShortcut());
  EXPECT_FALSE(CUninstInfo::HasEntry(toolboxLink.c_str(), HISTORY_SHORTCUT));
}

struct FolderCase {
  const char* name;
  // The destination chosen (/A); the installation folder itself comes from GetDestInstDir.
  const char* destination;  // the destination chosen (/A)
  bool folderExisted;       // the installation folder held a user file before
};

class InstallUpdateFolders : public CmdCommandsTest, public ::testing::WithParamInterface<FolderCase> {};

// The installation folder is removed with all it holds only when this run created it; a user's
// files beside or inside the installation stay after removal.
TEST_P(InstallUpdateFolders, RemovalKeepsTheUsersFiles) {
  // After CT_INSTALL_UPDATE, the installation folder is recorded for removal only when it did not
  // exist before, and the uninstall key is written. Removing the run's history then deletes the
  // installed file but leaves the user's files, the media and a folder that existed before.
  const FolderCase& c = GetParam();
  Start();
  setuptest::WriteFile(Host("C:\\user.txt"), "user");
  m_app->m_InstallEnv.m_InstallInfo.SetDestDir(c.destination);
  std::string folder(GetInstallInfo().GetDestInstDir());
  // Written before any copy, so the folder exists before this run.
  if (c.folderExisted) setuptest::WriteFile(Host(folder + "\\user.doc"), "user");
  // The last argument records the copy in this run's history, so the removal below deletes it.
  ASSERT_TRUE(CopyOneFile("C:\\Media\\Tree\\top.txt", (folder + "\\top.txt").c_str(), true));
  ASSERT_TRUE(Run("CT_INSTALL_UPDATE"));
  EXPECT_TRUE(Logged("Save Installed Registry Key"));
  EXPECT_EQ(CUninstInfo::HasEntry(folder.c_str(), HISTORY_DEST_DIR), !c.folderExisted);
  EXPECT_EQ(Text("Software\\QxUninst\\ZX-410", "DisplayName"), "ZX-410");

  CRegRootInfo& roots = GetRegRootInfo();
  // Moves this run's history into the Installed history, which Uninstall then removes.
  CUninstInfo::RemoveAll(roots.GetInstallingHistoryKey(), roots.GetInstalledHistoryKey());
  CUninstInfo().Uninstall(roots.GetInstalledHistoryKey(), false);
  EXPECT_FALSE(fs::exists(Host(folder + "\\top.txt")));
  EXPECT_TRUE(fs::exists(Host("C:\\user.txt")));
  EXPECT_TRUE(fs::exists(Host("C:\\Media\\setup.dat")));
  EXPECT_EQ(fs::exists(Host(folder + "\\user.doc")), c.folderExisted);
  EXPECT_EQ(fs::exists(Host(folder)), c.folderExisted);
}

INSTANTIATE_TEST_SUITE_P(Destinations, InstallUpdateFolders,
                         ::testing::Values(FolderCase{"DriveRoot", "C:\\", false},
                                           FolderCase{"NewFolder", "C:\\Apps\\ZX", false},
                                           FolderCase{"ExistingFolderWithUserFile", "C:\\Apps\\ZX", true},
                                           FolderCase{"ExistingDriveRootFolder", "C:\\", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With Install_Type CUSTOM, CT_WRITE_ITEM_INFO selects exactly the items whose state is INST_ALL,
// INST_CHK or INST_GRAYCHK. It writes InstallNow 1 only for them, counts two shortcuts and hands
// the selected printer items alone to the printer manager.
TEST_F(CmdCommandsTest, WriteItemInfoSelectsByInstallState) {
  Start();
  CRegistry::SetValue(GetInstallingKeyPath(), "Install_Type", "CUSTOM");
  ASSERT_TRUE(Run("CT_WRITE_ITEM_INFO"));
  CItem& items = m_app->m_ItemList;
  int printers = 0;
  for (int i = 0; i < items.GetCount(); ++i) {
    CItemInfo& item = items.GetItem(i);
    int state = item.m_nInstallState;
    bool selected = state == INST_ALL || state == INST_CHK || state == INST_GRAYCHK;
    EXPECT_EQ(item.m_bSelected, selected) << item.m_cstrName;
    std::string key = GetInstallingKeyPath() + "\\Items\\" + item.m_cstrName;
    EXPECT_EQ(Number(key.c_str(), "InstallNow"), selected ? 1 : -99) << item.m_cstrName;
    if (selected && item.IsPrinter()) ++printers;
  }
  EXPECT_EQ(items.GetShortcutCount(), 2);
  // The selected printer items are handed to the local printer manager, and only they.
  EXPECT_GT(printers, 0);
  EXPECT_EQ(m_app->m_pMyPrinter->GetCount(), printers);
}

struct PnpCase {
  // Also the test's name suffix.
  const char* name;
  const char* type;
  // The helper call expected in the helper's call log, with its arguments.
  const char* call;
};

class PlugAndPlayCommands : public CmdCommandsTest, public ::testing::WithParamInterface<PnpCase> {};

// Each command answers true after the one utility call it makes, with the product's name and,
// where needed, its hardware ID.
TEST_P(PlugAndPlayCommands, CallTheUtilityLibrary) {
  Start();
  // The export name is the text before '('; "SystemRefresh(...)" scripts SystemRefresh to answer
  // 0.
  setuptest::SetHelperAnswer(std::string(GetParam().call).substr(0, std::string(GetParam().call).find('(')).c_str(),
                             static_cast<DWORD>(0));
  EXPECT_TRUE(Run(GetParam().type));
  // The newline makes the expected call match a whole entry of the call log.
  EXPECT_NE(setuptest::HelperCalls().find(std::string(GetParam().call) + "\n"), std::string::npos)
      << setuptest::HelperCalls();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlugAndPlayCommands,
    ::testing::Values(PnpCase{"Refresh", "CT_REFRESH_SYSTEM", "SystemRefresh(VelmoraZX-410,VID_1F3A&PID_0410)"},
                      PnpCase{"StartPrevent", "CT_START_PREVENT_PNP", "StartPreventPnP(VelmoraZX-410)"},
                      PnpCase{"EndPrevent", "CT_END_PREVENT_PNP", "EndPreventPnP(VelmoraZX-410)"},
                      PnpCase{"HardwareDialog", "CT_RMHW_DLG", "RemoveHardwareWizardDialog()"},
                      PnpCase{"RemoveDevice", "CT_REMOVE_DEV", "RemoveUnknownDev(VelmoraZX-410,VID_1F3A&PID_0410)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A version 4.0 profile for the commands that act differently before Windows 2000.
class Nt4CommandsTest : public CmdCommandsTest {
 protected:
  Nt4CommandsTest() : CmdCommandsTest(Machine(4, 0)) {}
};

// On 4.0 the refresh succeeds without calling the utility library.
TEST_F(Nt4CommandsTest, RefreshCallsNothing) {
  Start();
  EXPECT_TRUE(Run("CT_REFRESH_SYSTEM"));
  EXPECT_EQ(setuptest::HelperCalls().find("SystemRefresh"), std::string::npos);
}

// Test pages, remote install, diagnosis -----------------------------------------------------------

enum class Helper { Missing, Faulting, MinusOne, Zero };

struct TestPageCase {
  // Also the test's name suffix.
  const char* name;
  const char* type;
  // How the test-page helper behaves: missing (a bare library named in setup.dat), faulting,
  // answering -1 or answering 0.
  Helper helper;
  const char* printer;        // p1
  const char* shellPrinter;   // the printer that gets the system test page, or "" for none
};

class TestPageFallbacks : public CmdCommandsTest, public ::testing::WithParamInterface<TestPageCase> {};

// Depending on the helper's answer, a system test page is printed on the named printer, or on
// Default_Printer when no name is given, or nothing is printed. The check counts the spooler jobs
// on both printers.
TEST_P(TestPageFallbacks, SystemTestPageAsTheHelperAnswers) {
  const TestPageCase& c = GetParam();
  // For the missing helper, a TESTPAGE_DLL line naming the bare library is inserted before
  // UTILITY_DLL, before Init reads setup.dat.
  Start("", [&] {
    if (c.helper != Helper::Missing) return;
    fs::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
    std::string text = setuptest::ReadFile(data);
    text.insert(text.find("UTILITY_DLL"), "TESTPAGE_DLL = .\\data\\HelperBare.dll\n");
    setuptest::WriteFile(data, text);
  });
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"ZX-410 Office", u"Velmora ZX-410 Series PCL 6"));
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"ZX-410 Default", u"Velmora ZX-410 Series PCL 6"));
  CRegistry::SetValue(GetInstallingKeyPath(), "Default_Printer", "ZX-410 Default");
  // The export each command calls, whose answer the MinusOne case scripts.
  const char* answer = std::string(c.type) == "CT_PRINT_TEST_PAGE"        ? "PrintTestPage"
                       : std::string(c.type) == "CT_PRINT_META_TEST_PAGE" ? "MetaTestPage"
                                                                          : "PrintPrnFile";
  if (c.helper == Helper::Faulting) setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(1));
  if (c.helper == Helper::MinusOne) setuptest::SetHelperAnswer(answer, static_cast<DWORD>(-1));
  EXPECT_TRUE(Run(c.type, c.printer, "page", "192.0.2.10", "logo.bmp"));
  for (const char16_t* printer : {u"ZX-410 Office", u"ZX-410 Default"}) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr));
    DWORD needed = 0, count = 0;
    // The first call gets the buffer size for up to 10 level-1 jobs; one extra byte keeps the
    // buffer non-empty when there are none.
    EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> jobs(needed + 1);
    EnumJobsW(h, 0, 10, 1, jobs.data(), needed, &needed, &count);
    ClosePrinter(h);
    // Exactly one printer is expected to hold a single "Test Page" job, and the other none; with
    // no such printer, neither holds a job.
    bool expected = platform::Utf8ToUtf16(c.shellPrinter) == printer;
    ASSERT_EQ(count, expected ? 1u : 0u) << platform::Utf16ToUtf8(printer);
    if (expected) {
      EXPECT_EQ(std::u16string(reinterpret_cast<JOB_INFO_1W*>(jobs.data())->pDocument), u"Test Page");
    }
  }
  if (c.helper != Helper::Missing) {
    // A present helper is called whatever it then answers.
    EXPECT_NE(setuptest::HelperCalls().find(std::string(answer) + "("), std::string::npos);
  }
}

// For the plain and meta pages, a missing, faulting or -1 helper falls back to the system page.
// The PRN page falls back only on -1. An answer of 0 means the helper printed and no system page
// follows.
INSTANTIATE_TEST_SUITE_P(
    Helpers, TestPageFallbacks,
    ::testing::Values(
        TestPageCase{"PageHelperMissing", "CT_PRINT_TEST_PAGE", Helper::Missing, "ZX-410 Office", "ZX-410 Office"},
        TestPageCase{"PageHelperMissingDefault", "CT_PRINT_TEST_PAGE", Helper::Missing, "", "ZX-410 Default"},
        TestPageCase{"PageHelperFaults", "CT_PRINT_TEST_PAGE", Helper::Faulting, "ZX-410 Office", "ZX-410 Office"},
        TestPageCase{"PageHelperMinusOne", "CT_PRINT_TEST_PAGE", Helper::MinusOne, "ZX-410 Office", "ZX-410 Office"},
        TestPageCase{"PageHelperPrints", "CT_PRINT_TEST_PAGE", Helper::Zero, "ZX-410 Office", ""},
        TestPageCase{"MetaHelperMissing", "CT_PRINT_META_TEST_PAGE", Helper::Missing, "ZX-410 Office", "ZX-410 Office"},
        TestPageCase{"MetaHelperFaults", "CT_PRINT_META_TEST_PAGE", Helper::Faulting, "", "ZX-410 Default"},
        TestPageCase{"MetaHelperMinusOne", "CT_PRINT_META_TEST_PAGE", Helper::MinusOne, "ZX-410 Office",
                     "ZX-410 Office"},
        TestPageCase{"MetaHelperPrints", "CT_PRINT_META_TEST_PAGE", Helper::Zero, "ZX-410 Office", ""},
        TestPageCase{"PrnHelperMissing", "CT_PRINT_PRN_TEST_PAGE", Helper::Missing, "ZX-410 Office", ""},
        TestPageCase{"PrnHelperFaults", "CT_PRINT_PRN_TEST_PAGE", Helper::Faulting, "ZX-410 Office", ""},
        TestPageCase{"PrnHelperMinusOne", "CT_PRINT_PRN_TEST_PAGE", Helper::MinusOne, "ZX-410 Office",
                     "ZX-410 Office"},
        TestPageCase{"PrnHelperPrints", "CT_PRINT_PRN_TEST_PAGE", Helper::Zero, "ZX-410 Office", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class Nt4TestPage : public Nt4CommandsTest {};

// Before Windows 2000 the system test page comes from the shell's printer command.
TEST_F(Nt4TestPage, ShellPrinterCommandPrintsIt) {
  // On 4.0 a -1 helper answer prints through the shell's printer command. Calling it directly
  // answers 1 for an existing printer and 0 for an unknown one, so the printer ends with two jobs.
  Start();
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"ZX-410 Office", u"Velmora ZX-410 Series PCL 6"));
  setuptest::SetHelperAnswer("PrintTestPage", static_cast<DWORD>(-1));
  EXPECT_TRUE(Run("CT_PRINT_TEST_PAGE", "ZX-410 Office"));
  EXPECT_EQ(m_engine.PrintTestPageByShell("ZX-410 Office"), 1);
  EXPECT_EQ(m_engine.PrintTestPageByShell("Nowhere"), 0);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZX-410 Office"), &h, nullptr));
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> jobs(needed + 1);
  EnumJobsW(h, 0, 10, 1, jobs.data(), needed, &needed, &count);
  ClosePrinter(h);
  EXPECT_EQ(count, 2u);
}

struct RemoteCase {
  const char* name;
  DWORD computers;          // NumOfPCs
  bool password;            // Password is set
  DWORD answer;             // DoRemoteInstall's answer
  // The WM_USER_INSTALL_STATE wParams expected, in order.
  std::vector<WPARAM> messages;
  // The computers that must get a DoRemoteInstall call.
  std::vector<std::string> served;
};

class RemoteInstall : public CmdCommandsTest, public ::testing::WithParamInterface<RemoteCase> {};

// Only its length, 12, may show in the helper's call log; the test checks it appears nowhere else.
constexpr const char* kPassword = "Pa55-Secret!";

// CT_RUN_REMOTE_INSTALL saves the Installing key to RtReg.reg in the temp folder and answers at
// once; the install states follow as messages. Each computer named under NumOfPCs is served, and a
// missing PC_n is skipped. The password is masked in the call and removed afterwards.
TEST_P(RemoteInstall, ServesTheComputersAndKeepsNoPassword) {
  const RemoteCase& c = GetParam();
  Start();
  std::string settings = GetInstallingKeyPath() + "\\Remote_Info";
  CRegistry::SetValue(settings.c_str(), "User_Name", "admin");
  if (c.password) CRegistry::SetValue(settings.c_str(), "Password", kPassword);
  CRegistry::SetValue(settings.c_str(), "Domain", "OFFICE");
  CRegistry::SetValue(settings.c_str(), "NumOfPCs", c.computers);
  CRegistry::SetValue(settings.c_str(), "PC_0", "pc-zero");
  CRegistry::SetValue(settings.c_str(), "PC_2", "192.0.2.2");
  setuptest::SetHelperAnswer("DoRemoteInstall", c.answer);
  CRegistry::SetValue(GetInstallingKeyPath(), "Marker", "kept");
  CRegistry::SetValue(GetInstallingKeyPath(), "Setup_Type", DWORD(3));
  // Three computers with PC_1 missing serve two, each posting 2 then the helper's answer, and a
  // final 6: {2, 1, 2, 1, 6}.
  ASSERT_TRUE(Run("CT_RUN_REMOTE_INSTALL"));
  ASSERT_TRUE(WaitForMessage(WM_USER_INSTALL_STATE, m_messages, c.messages.size()));
  // A short wait and another pump let any extra state message arrive, so the equality below also
  // catches messages beyond the expected count.
  Sleep(50);
  setuptest::PumpMessages();
  EXPECT_EQ(Received(WM_USER_INSTALL_STATE), c.messages);

  std::string file = TempFile("RtReg.reg");
  std::string calls = setuptest::HelperCalls();
  EXPECT_NE(calls.find("SaveFile(" + file + "," + GetInstallingKeyPath() + ",0)"), std::string::npos) << calls;
  for (const std::string& computer : c.served) {
    EXPECT_NE(calls.find("DoRemoteInstall(" + computer + ",,admin,<12 characters>,OFFICE,C:\\Media," + file +
                         ",setup.exe /Remote)"),
              std::string::npos)
        << calls;
  }
  EXPECT_EQ(calls.find("DoRemoteInstall(pc-one"), std::string::npos);
  if (c.served.empty()) {
    EXPECT_EQ(calls.find("DoRemoteInstall("), std::string::npos);
  }
  // Only the Installing key itself was to go: with its settings below it, it stays; the settings
  // stay without the password.
  EXPECT_EQ(Text(GetInstallingKeyPath(), "Marker"), "kept");
  EXPECT_EQ(Text(settings.c_str(), "User_Name"), "admin");
  EXPECT_EQ(Text(settings.c_str(), "Password"), "<missing>");
  // No password anywhere: the whole machine registry, the log, the registry file.
  std::string dump = TempFile("all.reg");
  // Dumps all of HKLM\Software to a file, so the password search covers every machine value.
  ASSERT_EQ(CRegistry::SaveToFile("Software", dump.c_str()), 0u);
  EXPECT_EQ(setuptest::ReadFile(Host(dump)).find(kPassword), std::string::npos);
  EXPECT_EQ(LogText().find(kPassword), std::string::npos);
  EXPECT_EQ(setuptest::ReadFile(Host(file)).find(kPassword), std::string::npos);
  // The registry file brings the Installing key back on another computer, without the settings.
  CRegistry::DeleteKey(GetInstallingKeyPath());
  ASSERT_EQ(CRegistry::LoadFromFile(file.c_str()), 0u);
  EXPECT_EQ(Text(GetInstallingKeyPath(), "Marker"), "kept");
  DWORD number = 0;
  EXPECT_EQ(CRegistry::GetValue(GetInstallingKeyPath(), "Setup_Type", &number), 0u);
  EXPECT_EQ(number, 3u);
  EXPECT_EQ(Text(settings.c_str(), "User_Name"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RemoteInstall,
    ::testing::Values(RemoteCase{"ThreeWithoutTheSecond", 3, true, 1, {2, 1, 2, 1, 6}, {"pc-zero", "192.0.2.2"}},
                      RemoteCase{"EveryInstallFails", 3, true, 0, {2, 0, 2, 0, 6}, {"pc-zero", "192.0.2.2"}},
                      RemoteCase{"NoComputers", 0, true, 1, {6}, {}},
                      RemoteCase{"NoPassword", 3, false, 1, {6}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// When the registry file cannot be written the command fails at once, the Installing key stays and
// no install state is posted.
TEST_F(CmdCommandsTest, RemoteInstallStopsWhenTheRegistryFileCannotBeWritten) {
  Start();
  setuptest::SetHelperAnswer("SaveFile", static_cast<DWORD>(0));
  CRegistry::SetValue(GetInstallingKeyPath(), "Marker", "kept");
  EXPECT_FALSE(Run("CT_RUN_REMOTE_INSTALL"));
  EXPECT_EQ(Text(GetInstallingKeyPath(), "Marker"), "kept");
  Sleep(50);
  setuptest::PumpMessages();
  EXPECT_TRUE(Received(WM_USER_INSTALL_STATE).empty());
}

// Without a name the command fails and logs it. A named printer gets DiagnosisEx with a trailing
// 0; when DiagnosisEx answers 1, the plain Diagnosis is called after it.
TEST_F(CmdCommandsTest, DiagnosisOfANamedPrinter) {
  Start();
  EXPECT_FALSE(Run("CT_DIAGNOSIS", ""));
  EXPECT_TRUE(Logged("Diagnosis fail!! (Printer Name not found)"));
  EXPECT_TRUE(Run("CT_DIAGNOSIS", "ZX-410 Office"));
  EXPECT_TRUE(Logged("Diagnose [ZX-410 Office]"));
  std::string calls = setuptest::HelperCalls();
  EXPECT_NE(calls.find("DiagnosisEx(Velmora,ZX-410 Office,ZX-410,VID_1F3A&PID_0410,0)"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("Diagnosis(Velmora"), std::string::npos);
  // DiagnosisEx answering 1 (as its wrapper does for a missing export) falls back to Diagnosis.
  setuptest::SetHelperAnswer("DiagnosisEx", static_cast<DWORD>(1));
  EXPECT_TRUE(Run("CT_DIAGNOSIS", "ZX-410 Office"));
  EXPECT_NE(setuptest::HelperCalls().find("Diagnosis(Velmora,ZX-410 Office,ZX-410,VID_1F3A&PID_0410)"),
            std::string::npos);
}

// The printer CT_DIAGNOSIS diagnoses without a name, and which helper export it asks.
struct DiagnosisCase {
  const char* name;
  // Also the test's name suffix.
  const char* named;      // the command's parameter
  const char* marked;     // the printer setting marked as default ("" none)
  const char* installed;  // a printer this run installed, not marked ("" none)
  const char* call;       // the expected call
};

class DiagnosisPrinter : public CmdCommandsTest, public ::testing::WithParamInterface<DiagnosisCase> {};

// Printer settings are added for the marked default and for an installed printer. The test checks
// which printer is diagnosed and that only the expected export, plain or extended, is called.
TEST_P(DiagnosisPrinter, ComesFromTheParameterTheMarkedOrAnInstalledPrinter) {
  const DiagnosisCase& c = GetParam();
  Start();
  auto setting = std::make_unique<PRINTER_SETTING>();
  for (const char* name : {c.marked, c.installed}) {
    if (!*name) continue;
    ClearPrinterSetting(setting.get());
    std::snprintf(setting->szDriverName, kPrinterText, "%s driver", name);
    std::snprintf(setting->szPrinterName, kPrinterText, "%s", name);
    // Compares pointers: true only for the entry taken from the marked field.
    setting->bDefault = name == c.marked;
    setting->bInstalled = 1;
    ASSERT_TRUE(m_app->m_pMyPrinter->AddPrinterSetting(setting.get()));
  }
  EXPECT_TRUE(Run("CT_DIAGNOSIS", c.named));
  std::string calls = setuptest::HelperCalls();
  EXPECT_NE(calls.find(c.call), std::string::npos) << calls;
  // rfind at position 0 tests for the prefix, telling the extended call from the plain one.
  bool extended = std::string(c.call).rfind("DiagnosisEx(", 0) == 0;
  EXPECT_EQ(calls.find(extended ? "Diagnosis(" : "DiagnosisEx("), std::string::npos) << calls;
}

// A printer that matches the marked default, case-insensitively or by having no name given, gets
// the plain Diagnosis. Any other named printer, or the first installed one when none is marked,
// gets DiagnosisEx.
INSTANTIATE_TEST_SUITE_P(
    Printers, DiagnosisPrinter,
    ::testing::Values(
        DiagnosisCase{"NamedBesideTheMarked", "ZX-410 Office", "ZX-410 Home", "",
                      "DiagnosisEx(Velmora,ZX-410 Office,ZX-410,VID_1F3A&PID_0410,0)"},
        DiagnosisCase{"NamedIsTheMarked", "zx-410 home", "ZX-410 Home", "",
                      "Diagnosis(Velmora,zx-410 home,ZX-410,VID_1F3A&PID_0410)"},
        DiagnosisCase{"TheMarked", "", "ZX-410 Home", "ZX-410 Office",
                      "Diagnosis(Velmora,ZX-410 Home,ZX-410,VID_1F3A&PID_0410)"},
        DiagnosisCase{"TheFirstInstalled", "", "", "ZX-410 Office",
                      "DiagnosisEx(Velmora,ZX-410 Office,ZX-410,VID_1F3A&PID_0410,0)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The end of an installation with the device connected: default and share under the driver's
// name, the system refresh with the active Plug and Play thread in place of the compress thread,
// the wait for the system's own installations, the diagnosis, then port, final name and default.
TEST_F(CmdCommandsTest, InstallUpdateFinishesThePrintersInOrder) {
  Start();
  // Sleep scale 1 for this test, so the engine's sleeps are short; 100 is set back after the
  // checks that need it.
  SetSleepScale(1);
  const char16_t* driver = u"Velmora ZX-410 Series PCL 6";
  // The printer exists under its driver's name, as the system installs it, until the update
  // renames it.
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, driver, driver));
  auto setting = std::make_unique<PRINTER_SETTING>();
  ClearPrinterSetting(setting.get());
  std::snprintf(setting->szDriverName, kPrinterText, "Velmora ZX-410 Series PCL 6");
  std::snprintf(setting->szPrinterName, kPrinterText, "ZX-410 Office");
  std::snprintf(setting->szShareName, kPrinterText, "ZX410");
  std::snprintf(setting->szPortName, kPrinterText, "FILE:");
  // Default, share, port and installed are all set, so every finishing step runs.
  setting->bDefault = setting->bShare = setting->bSetPort = setting->bInstalled = 1;
  ASSERT_TRUE(m_app->m_pMyPrinter->AddPrinterSetting(setting.get()));
  GetInstallInfo().SetPrinterInstalled(true);
  setuptest::SetHelperAnswer("Count", static_cast<DWORD>(1));
  setuptest::SetHelperAnswer("Port", "USB001");
  // A 2.5 s system installation is queued for the update to wait for, and the compress thread is
  // running so the update has one to stop.
  platform::testing::QueuePnPInstall(2500);
  ASSERT_TRUE(m_app->StartCompressPnPThread());

  ASSERT_TRUE(Run("CT_INSTALL_UPDATE"));
  EXPECT_FALSE(m_app->m_CompressPnP.thread.joinable()) << "the compress thread was stopped";
  EXPECT_TRUE(m_app->m_ActivePnP.thread.joinable()) << "the active thread runs";
  EXPECT_EQ(platform::testing::PendingPnPInstalls(), 0u) << "the system's installations were waited for";
  // The active thread is stopped here so it does not outlive the test.
  m_app->StopActivePnPThread();
  SetSleepScale(100);
  std::string log = LogText();
  size_t at = 0;
  // Each search starts where the last line was found, so the lines must appear in this order; a
  // missing line is reported and the next is sought from the same place.
  for (const char* line : {"Set Default Printer (Velmora ZX-410 Series PCL 6) Success",
                           "Share Velmora ZX-410 Series PCL 6 Printer with ZX410 share name successfully!",
                           "Call SystemRefresh(VelmoraZX-410,VID_1F3A&PID_0410)",
                           "Call DiagnosisEx(Velmora,ZX-410 Office,ZX-410,VID_1F3A&PID_0410,0)",
                           "Set Velmora ZX-410 Series PCL 6 Printer port as FILE: successfully!",
                           "Set Velmora ZX-410 Series PCL 6 Printer name as ZX-410 Office successfully!",
                           "Set Default Printer (ZX-410 Office) Success"}) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "in order: " << line;
    if (found != std::string::npos) at = found;
  }
  char name[260] = {};
  DWORD size = sizeof name;
  // After the rename the system default names the printer's final name.
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  EXPECT_STREQ(name, "ZX-410 Office");
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZX-410 Office"), &printer, nullptr));
  DWORD needed = 0;
  // The first call gets the size of the level-2 record; the second reads the port and share set by
  // the update.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed + 1);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
  ClosePrinter(printer);
  const PRINTER_INFO_2W& p = *reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  EXPECT_EQ(platform::Utf16ToAnsi(p.pPortName), "FILE:");
  EXPECT_EQ(platform::Utf16ToAnsi(p.pShareName), "ZX410");
}

}  // namespace
