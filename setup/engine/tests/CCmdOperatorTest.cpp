// Tests of the command engine: dispatch by type, command-section lines, command sections, section
// conditions and the handlers that steer the wizard, on the media fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CCmdOperator.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupGlobals.h"
#include "SetupTestSupport.h"
#include "platform/Windowing.h"
#include "platform/testing/UiScript.h"

using platform::testing::TempMachine;

namespace {

// What the wizard window was asked to open: "open:<page>" or "back:<page>".
std::vector<std::string> g_pages;

// A page name arrives through lp as text, and wp of -1 marks a request to go back; every other
// message goes to the default handler.
LRESULT CALLBACK WizardProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER_OPEN_DLG) {
    g_pages.push_back(std::string(static_cast<int>(wp) == -1 ? "back:" : "open:") +
                      (lp ? reinterpret_cast<const char*>(lp) : ""));
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// SEC_BOTH also appears in the configure text with a different page, so the opened page shows
// which profile won. The COND_ sections give OS and language lists, including a list with odd
// spacing and case and one left empty.
constexpr const char* kCommandSections =
    "\r\n[SEC_ONLY_IN_COMMANDS]\r\nCT_OPEN_DLG = DLG_FROM_COMMANDS\r\nCT_ADDREG = NOT_HERE\r\nCT_DLG_BACK\r\n"
    "\r\n[SEC_BOTH]\r\nCT_OPEN_DLG = DLG_FROM_COMMANDS\r\n"
    "\r\n[SEC_FOUND]\r\nCT_OPEN_DLG = DLG_FOUND\r\n"
    "\r\n[COND_NONE]\r\nX = 1\r\n"
    "\r\n[COND_XP]\r\nSUPPORTED_OS = VISTA, xp \r\n"
    "\r\n[COND_NOT_XP]\r\nUNSUPPORTED_OS = XP\r\n"
    "\r\n[COND_FR]\r\nSUPPORTED_LANG = FR,DE\r\n"
    "\r\n[COND_NOT_FR]\r\nUNSUPPORTED_LANG = FR\r\n"
    "\r\n[COND_EMPTY_LIST]\r\nSUPPORTED_OS =\r\n";
constexpr const char* kConfigureSections =
    "\r\n[SEC_BOTH]\r\nCT_OPEN_DLG = DLG_FROM_CONFIGURE\r\n";

class CmdOperatorTest : public ::testing::Test {
 protected:
  // Builds a machine with the media under C:\Media and the extra sections appended, binds a fresh
  // log and app, and makes a small popup of the class handled by WizardProc the main window, so
  // page requests land in g_pages.
  void SetUp() override {
    g_pages.clear();
    setuptest::CopyMediaTo(*m_machine, "Media");
    std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "data";
    setuptest::WriteFile(data / "plinth.cmd", setuptest::ReadFile(data / "plinth.cmd") + kCommandSections);
    setuptest::WriteFile(data / "plinth.plq", setuptest::ReadFile(data / "plinth.plq") + kConfigureSections);
    setuptest::InstallHelperPeers("C:\\Media");
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_app = std::make_unique<CSetupApp>();
    BindSetupApp(m_app.get());
    ASSERT_TRUE(m_app->m_InstallEnv.Init());
    WNDCLASSW wc{};
    wc.lpfnWndProc = WizardProc;
    wc.lpszClassName = u"QxCmdWizard";
    RegisterClassW(&wc);
    m_app->m_hMainWnd =
        CreateWindowExW(0, u"QxCmdWizard", u"wizard", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  // The window is destroyed while the app still exists, and the registry owner is cleared so that
  // no owner carries over into the next test.
  void TearDown() override {
    if (m_app) DestroyWindow(m_app->m_hMainWnd);
    platform::testing::ResetUiScript();
    BindSetupApp(nullptr);
    m_app.reset();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // The text must match a whole log line after the bracketed prefix, since the search includes "]
  // " before it and CRLF after it.
  bool Logged(const std::string& line) {
    return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())).find("]  " + line + "\r\n") !=
           std::string::npos;
  }
  // Fills a record directly and calls CallCommand, bypassing the line splitting; each field is cut
  // to kCommandText by snprintf.
  bool Run(const char* type, const char* p1 = "", const char* p2 = "") {
    auto record = std::make_unique<COMMAND_INFO>();
    std::snprintf(record->szCmdType, kCommandText, "%s", type);
    std::snprintf(record->szParam1, kCommandText, "%s", p1);
    std::snprintf(record->szParam2, kCommandText, "%s", p2);
    return m_engine.CallCommand(record.get());
  }
  DWORD Installing(const char* name) {
    // 99 stays when the value cannot be read as a DWORD.
    DWORD value = 99;
    CRegistry::GetValue(GetInstallingKeyPath(), name, &value);
    return value;
  }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CSetupApp> m_app;
  CCmdOperator m_engine;
};

TEST_F(CmdOperatorTest, DispatchIgnoresCaseAndPassesUnknownTypes) {
  EXPECT_TRUE(m_engine.ParseCommandLine("ct_open_dlg = DLG_LICENSE"));
  EXPECT_TRUE(m_engine.ParseCommandLine("CT_DLG_BACK"));
  // The logged type keeps the case it was given, while dispatch ignores case.
  EXPECT_TRUE(Logged("Call Command : Type = ct_open_dlg, Param1=DLG_LICENSE,Param2=,Param3=,Param4=,Param5="));
  EXPECT_TRUE(m_engine.ParseCommandLine("CT_NO_SUCH_COMMAND = x"));
  EXPECT_TRUE(m_engine.ParseCommandLine(""));
  // Both this type and the misspelled one below are accepted as done and open no page.
  EXPECT_TRUE(Run("CT_RUNDLL"));
  EXPECT_TRUE(Run("ct_view_licesne", "x"));
  EXPECT_FALSE(m_engine.CallCommand(nullptr));
  EXPECT_EQ(g_pages, (std::vector<std::string>{"open:DLG_LICENSE", "back:"}));
  // A command this engine cannot run yet says so instead of passing as done.
  EXPECT_FALSE(Run("CT_SHOW_TOGGLE", "x"));
  EXPECT_TRUE(Logged("Command CT_SHOW_TOGGLE is not available"));
  // Silent mode: no window gets the page.
  m_app->m_bSilent = true;
  EXPECT_TRUE(Run("CT_OPEN_DLG", "DLG_X"));
  // Still two: silent mode sends no page to the window.
  EXPECT_EQ(g_pages.size(), 2u);
}

struct LineCase {
  const char* name;
  const char* line;
  const char* type;
  const char* p1;
  const char* p2;
  const char* p3;
};

class SplitLineTest : public ::testing::TestWithParam<LineCase> {};

// The text before the first '=' is the type; the rest splits at commas into trimmed fields. A
// field empty between two commas takes no slot, a field of only spaces or tabs keeps an empty slot
// (the BlankField case), and fields after the third are dropped.
TEST_P(SplitLineTest, GivesTypeAndUpToThreeParameters) {
  const LineCase& c = GetParam();
  auto record = std::make_unique<COMMAND_INFO>();
  CCmdOperator::SplitCommandLine(c.line, *record);
  EXPECT_STREQ(record->szCmdType, c.type);
  EXPECT_STREQ(record->szParam1, c.p1);
  EXPECT_STREQ(record->szParam2, c.p2);
  EXPECT_STREQ(record->szParam3, c.p3);
  EXPECT_STREQ(record->szParam4, "");
  EXPECT_STREQ(record->szParam5, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitLineTest,
    ::testing::Values(LineCase{"KeyOnly", "  CT_DLG_BACK\t", "CT_DLG_BACK", "", "", ""},
                      LineCase{"OneParameter", "CT_OPEN_DLG = DLG_LICENSE ", "CT_OPEN_DLG", "DLG_LICENSE", "", ""},
                      LineCase{"EmptyFieldDoesNotCount", "CT_EXE_FILE_NOWAIT = tool.exe,, /s", "CT_EXE_FILE_NOWAIT",
                               "tool.exe", "/s", ""},
                      LineCase{"FourthFieldIgnored", "T=a, b ,c,d,e", "T", "a", "b", "c"},
                      LineCase{"OnlyFirstEqualsSeparates", "CT_FIND_LOCAL_PRINTER=CT_COMMAND=SEC_FOUND,DLG_NO",
                               "CT_FIND_LOCAL_PRINTER", "CT_COMMAND=SEC_FOUND", "DLG_NO", ""},
                      LineCase{"LeadingCommas", "T=,,a", "T", "a", "", ""},
                      LineCase{"EmptyValue", "T =", "T", "", "", ""},
                      LineCase{"BlankField", "T= a , \t ,b", "T", "a", "", "b"}),
    [](const auto& info) { return std::string(info.param.name); });

// SEC_BOTH opens DLG_FROM_CONFIGURE, so the configure profile is searched first. A missing or
// empty section name fails the command.
TEST_F(CmdOperatorTest, CommandSectionsComeFromTheConfigureProfileFirst) {
  EXPECT_TRUE(Run("CT_COMMAND", "SEC_BOTH"));
  // Only in the command profile; a failing line does not stop the section.
  EXPECT_TRUE(Run("CT_COMMAND", "SEC_ONLY_IN_COMMANDS"));
  EXPECT_FALSE(Run("CT_COMMAND", "SEC_NOWHERE"));
  EXPECT_FALSE(Run("CT_COMMAND", ""));
  EXPECT_EQ(g_pages, (std::vector<std::string>{"open:DLG_FROM_CONFIGURE", "open:DLG_FROM_COMMANDS", "back:"}));
}

// With no helper answers the second parameter's page opens. After Port and Count=1 are set, the
// first parameter runs as a command line, and a lower-case ct_command naming a missing section
// fails.
TEST_F(CmdOperatorTest, FindLocalPrinterRunsACommandOrOpensAPage) {
  const char* found = "CT_COMMAND=SEC_FOUND";
  EXPECT_TRUE(Run("CT_FIND_LOCAL_PRINTER", found, "DLG_NOT_FOUND"));
  setuptest::SetHelperAnswer("Port", "USB001");
  setuptest::SetHelperAnswer("Count", static_cast<DWORD>(1));
  EXPECT_TRUE(Run("CT_FIND_LOCAL_PRINTER", found, "DLG_NOT_FOUND"));
  EXPECT_FALSE(Run("CT_FIND_LOCAL_PRINTER", "ct_command=SEC_NOWHERE", "DLG_NOT_FOUND"));
  EXPECT_EQ(g_pages, (std::vector<std::string>{"open:DLG_NOT_FOUND", "open:DLG_FOUND"}));
}

// All items are made invalid first, and the message box is answered OK by script. With no valid
// item the warning appears and DLG_MANY still opens; one valid item opens DLG_ONE, and two open
// DLG_MANY.
TEST_F(CmdOperatorTest, CheckItemChoosesByTheNumberOfValidItems) {
  CItem& items = m_app->m_ItemList;
  ASSERT_TRUE(items.Init(""));
  for (int i = 0; i < items.GetCount(); ++i) {
    CItemInfo& item = items.GetItem(i);
    item.m_bInstValid = item.m_bUninstValid = item.m_bReinstValid = false;
  }
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  EXPECT_TRUE(Run("CT_CHECK_ITEM", "DLG_ONE", "DLG_MANY"));
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"There is no item to be installed!!!!");
  EXPECT_EQ(calls[0].flags & 0xF, static_cast<UINT>(MB_OK));
  ASSERT_GE(items.GetCount(), 2);
  items.GetItem(0).m_bInstValid = true;
  EXPECT_TRUE(Run("CT_CHECK_ITEM", "DLG_ONE", "DLG_MANY"));
  items.GetItem(1).m_bReinstValid = true;
  EXPECT_TRUE(Run("CT_CHECK_ITEM", "DLG_ONE", "DLG_MANY"));
  EXPECT_EQ(g_pages, (std::vector<std::string>{"open:DLG_MANY", "open:DLG_ONE", "open:DLG_MANY"}));
}

struct SetupTypeCase {
  const char* name;
  const char* word;
  DWORD stored;
};

class SetupTypeTest : public CmdOperatorTest, public ::testing::WithParamInterface<SetupTypeCase> {};

TEST_P(SetupTypeTest, StoresTheNumberOfTheWord) {
  // The word is matched ignoring case: install 1, uninst 2, reinst 3, anything else (including
  // empty) 0, stored as the DWORD Setup_Type under the installing key.
  EXPECT_TRUE(Run("CT_SET_SETUP_TYPE", GetParam().word));
  EXPECT_EQ(Installing("Setup_Type"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Table, SetupTypeTest,
                         ::testing::Values(SetupTypeCase{"Install", "INSTALL", 1}, SetupTypeCase{"Uninst", "Uninst", 2},
                                           SetupTypeCase{"ReinstLowerCase", "reinst", 3},
                                           SetupTypeCase{"OtherWord", "repair", 0}, SetupTypeCase{"Empty", "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmdOperatorTest, InstallTypeRemoteFlagAndCancelType) {
  EXPECT_TRUE(Run("CT_SET_INST_TYPE", "Custom"));
  char text[64] = {};
  ASSERT_EQ(CRegistry::GetValue(GetInstallingKeyPath(), "Install_Type", text), 0u);
  EXPECT_STREQ(text, "Custom");

  // Spaces around the digit are trimmed. The result for "2" is not checked, and an empty value
  // afterwards leaves the flag false.
  EXPECT_TRUE(Run("CT_SET_REMOTE_INSTALL", " 1 "));
  EXPECT_TRUE(GetOptionInfo().m_bRemoteInstall);
  EXPECT_TRUE(Run("CT_SET_REMOTE_INSTALL", "0"));
  EXPECT_FALSE(GetOptionInfo().m_bRemoteInstall);
  Run("CT_SET_REMOTE_INSTALL", "2");
  EXPECT_TRUE(Run("CT_SET_REMOTE_INSTALL", ""));
  EXPECT_FALSE(GetOptionInfo().m_bRemoteInstall);

  // With no CANCEL_TYPE line the type is CANCEL_RESUME_EXIT; an unknown word such as "Maybe" gives
  // CANCEL_OK_CANCEL.
  EXPECT_TRUE(m_engine.GetCancelType());
  EXPECT_EQ(m_engine.m_nCancelType, CANCEL_RESUME_EXIT);
  std::filesystem::path configure = m_machine->DriveRoot('C') / "Media" / "data" / "plinth.plq";
  for (auto [word, type] : {std::pair{"ok_cancel", CANCEL_OK_CANCEL}, std::pair{"Maybe", CANCEL_OK_CANCEL},
                            std::pair{"NULL", CANCEL_NULL}}) {
    std::string text = setuptest::ReadFile(configure);
    // Each pass inserts its line right under the 12-character header, above the lines of earlier
    // passes, and the expected type is that of this newest, first line.
    text.replace(text.find("[DLG_COMMON]"), 12, std::string("[DLG_COMMON]\r\nCANCEL_TYPE = ") + word);
    setuptest::WriteFile(configure, text);
    ASSERT_TRUE(GetConfigureProfile().ReloadMain("C:\\Media\\data\\plinth.plq"));
    EXPECT_TRUE(m_engine.GetCancelType());
    EXPECT_EQ(m_engine.m_nCancelType, type) << word;
  }
}

struct ConditionCase {
  const char* name;
  const char* section;
  bool holds;
};

class SectionConditionTest : public CmdOperatorTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(SectionConditionTest, OsAndLanguageLists) {
  // The conditions below are judged for this machine's OS name, XP.
  ASSERT_EQ(GetInstallInfo().GetOSName(), "XP");
  EXPECT_EQ(m_engine.CheckSectionCondition(GetParam().section), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(Table, SectionConditionTest,
                         ::testing::Values(ConditionCase{"NoCondition", "COND_NONE", true},
                                           ConditionCase{"SupportedOsTrimmedAnyCase", "COND_XP", true},
                                           ConditionCase{"UnsupportedOs", "COND_NOT_XP", false},
                                           ConditionCase{"SupportedLanguageMissing", "COND_FR", false},
                                           ConditionCase{"UnsupportedLanguageOther", "COND_NOT_FR", true},
                                           ConditionCase{"EmptyListHoldsNoOs", "COND_EMPTY_LIST", false},
                                           ConditionCase{"MissingSection", "COND_NOWHERE", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Decimal stops at the first non-digit, a 0x or 0X prefix reads hex with non-digits counting 0,
// and only the last eight hex digits are kept. List lookups trim and ignore case, and an empty
// side never matches. TokenizeCommandLine skips runs of separators, fails past the last piece, and
// cuts a piece to the buffer size less one: "abcdefghijk" into 8 bytes gives "abcdefg".
TEST(SetupGlobalsTest, NumbersListsAndPieces) {
  EXPECT_EQ(StringToNumber("1033"), 1033u);
  EXPECT_EQ(StringToNumber("12ab"), 12u);
  EXPECT_EQ(StringToNumber("0x0409"), 0x409u);
  EXPECT_EQ(StringToNumber("0X1g"), 0x10u);  // a character that is no digit counts as 0
  EXPECT_EQ(StringToNumber("0x123456789"), 0x23456789u);
  EXPECT_EQ(StringToNumber(""), 0u);
  EXPECT_TRUE(IsInList(" xp ,VISTA", "Vista", ","));
  EXPECT_FALSE(IsInList("xp", "", ","));
  EXPECT_FALSE(IsInList("", "xp", ","));
  char piece[8] = {};
  EXPECT_TRUE(TokenizeCommandLine("  /S  /U\t/A", " \t", 1, piece, sizeof piece));
  EXPECT_STREQ(piece, "/U");
  EXPECT_FALSE(TokenizeCommandLine("/S", " ", 1, piece, sizeof piece));
  EXPECT_TRUE(TokenizeCommandLine("abcdefghijk", " ", 0, piece, sizeof piece));
  EXPECT_STREQ(piece, "abcdefg");
}

}  // namespace
