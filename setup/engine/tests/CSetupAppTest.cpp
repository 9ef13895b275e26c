// Tests of the application object's links to the wizard: posted and immediate commands, the
// message box, and the rebuild of items and pages after a language change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupTestSupport.h"
#include "platform/Windowing.h"
#include "platform/testing/UiScript.h"

using platform::testing::TempMachine;
using setuptest::RecordedMessage;

namespace {

// A wizard that records what the engine asks of it.
class FakeWizard : public CWizardLink {
 public:
  HWND GetWindow() override { return window; }
  BOOL RunCommand(const COMMAND_INFO& command) override {
    commands.push_back(std::string(command.szCmdType) + "|" + command.szParam1 + "|" + command.szParam2 + "|" +
                       command.szParam5);
    return result;
  }
  BOOL RunEndCommand() override { return calls.push_back("end"), TRUE; }
  BOOL RunInstallingCommand() override { return calls.push_back("installing"), TRUE; }
  BOOL SaveInstallInfo() override { return calls.push_back("save"), TRUE; }
  BOOL RefreshAllDialogs(HWND progress) override {
    calls.push_back(progress == startup ? "refresh with progress" : "refresh");
    return TRUE;
  }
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
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_app = std::make_unique<CSetupApp>();
    BindSetupApp(m_app.get());
    m_wizard.window = setuptest::CreateRecordingWindow(&m_messages, WM_USER_COMMAND);
    m_app->m_hMainWnd = m_wizard.window;
  }
  void TearDown() override {
    platform::testing::ResetUiScript();
    BindSetupApp(nullptr);
    m_app.reset();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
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
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_EQ(m_messages[0].message, WM_USER_COMMAND);
  EXPECT_EQ(m_messages[0].wParam, 0u);
  EXPECT_NE(m_messages[0].lParam, m_messages[1].lParam);
  auto taken = std::make_unique<COMMAND_INFO>();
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
  PostCommandInfo(taken.get(), 2040);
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

  m_app->m_bSilent = true;
  EXPECT_EQ(GetWizardWnd(), nullptr);
  PostUserCommand("CT_CANCEL");
  setuptest::PumpMessages();
  EXPECT_EQ(m_messages.size(), 8u);
}

TEST_F(SetupAppTest, ImmediateCommandsRunThroughTheWizard) {
  EXPECT_FALSE(RunWizardCommand("CT_SET_SETUP_TYPE", "UNINST"));  // no wizard yet
  EXPECT_FALSE(RunEndCommand());
  m_app->m_pWizard = &m_wizard;
  EXPECT_EQ(GetWizardWnd(), m_wizard.window);
  EXPECT_TRUE(RunWizardCommand("CT_SET_SETUP_TYPE", "UNINST", nullptr, nullptr, nullptr, "five"));
  m_wizard.result = FALSE;
  EXPECT_FALSE(RunWizardCommand("CT_REFRESH", nullptr));
  EXPECT_FALSE(RunWizardCommand("", "x"));  // an empty type runs nothing
  EXPECT_EQ(m_wizard.commands, (std::vector<std::string>{"CT_SET_SETUP_TYPE|UNINST||five", "CT_REFRESH|||"}));
  EXPECT_TRUE(RunEndCommand());
  EXPECT_TRUE(RunInstallingCommand());
  EXPECT_TRUE(SaveInstallInfo());
  EXPECT_EQ(m_wizard.calls, (std::vector<std::string>{"end", "installing", "save"}));
}

TEST_F(SetupAppTest, MessageBoxGivesTheAnswer) {
  platform::testing::ScriptAnswer("MessageBox", IDNO);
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
  EXPECT_EQ(calls[1].flags, UINT(MB_OK | MB_RTLREADING));
}

TEST_F(SetupAppTest, ChangingTheLanguageRebuildsItemsAndPagesBehindTheProgressWindow) {
  setuptest::CopyMediaTo(*m_machine, "Media");
  ASSERT_TRUE(m_app->m_InstallEnv.Init());
  m_app->m_pWizard = &m_wizard;
  m_app->m_ItemList.Init("");
  ASSERT_EQ(m_app->m_ItemList.GetItem(0).m_cstrDisplayName, "ZX-410 PCL 6 printer driver (XP)");
  SetWindowLongW(m_wizard.window, GWL_EXSTYLE, WS_EX_LAYOUTRTL);
  ShowWindow(m_wizard.window, SW_SHOW);

  ASSERT_TRUE(m_app->m_InstallEnv.SetLanguage(0x0407, true));
  EXPECT_EQ(m_wizard.calls, (std::vector<std::string>{"startup CHANGE_LANG_WIN", "refresh with progress"}));
  EXPECT_NE(m_app->m_ItemList.GetItem(0).m_cstrDisplayName, "ZX-410 PCL 6 printer driver (XP)");
  EXPECT_FALSE(IsWindow(m_wizard.startup));  // the progress window is gone
  // The progress window learnt the number of entries (10 steps each with PRECREATE_DLG) and each step.
  ASSERT_GE(m_wizard.startupMessages.size(), 7u);
  EXPECT_EQ(m_wizard.startupMessages[0].message, WM_USER_PROGRESS);
  EXPECT_EQ(m_wizard.startupMessages[0].wParam, 10u);
  EXPECT_EQ(m_wizard.startupMessages[0].lParam, 6);
  EXPECT_EQ(m_wizard.startupMessages[1].wParam, 0u);
  EXPECT_EQ(GetWindowLongW(m_wizard.window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);  // RIGHT_ALIGN is off
  EXPECT_TRUE(IsWindowVisible(m_wizard.window));
  setuptest::PumpMessages();
  ASSERT_FALSE(m_messages.empty());
  EXPECT_EQ(m_messages.back().message, WM_USER_OPEN_DLG);
  EXPECT_EQ(GetInstallEnv().m_LangInfo.m_cstrLangAbbr, "GR");

  // The language in use again (German as the installation lists it): nothing is rebuilt.
  ASSERT_TRUE(m_app->m_InstallEnv.SetLanguage(0x0007, true));
  EXPECT_EQ(m_wizard.calls.size(), 2u);
}

}  // namespace
