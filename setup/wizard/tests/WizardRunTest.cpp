// Tests of the wizard driven as a person drives it on the installation media: the start-up, the
// background, the pages of the install road from the welcome page to the finish page, the frame's
// page sequencing, and the pictures of its windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CAPIFunction.h"
#include "CBaseDlg.h"
#include "CDestDirCtrl.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

using platform::testing::TempMachine;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first descendant of `parent` whose text is `text`.
HWND FindByText(HWND parent, const std::u16string& text) {
  struct Search {
    std::u16string text;
    HWND found = nullptr;
  } search{text};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        WCHAR buffer[256] = {};
        GetWindowTextW(child, buffer, 256);
        if (s->text == reinterpret_cast<const char16_t*>(buffer) && IsWindowVisible(child)) {
          s->found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class WizardRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::UseTestClock();
    SetSleepScale(0);
    setuptest::CopyMediaTo(*m_machine, "Media");
    setuptest::InstallHelperPeers("C:\\Media");
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_functions.LoadFunctions();
    BindAPIFunction(&m_functions);
    m_setup = std::make_unique<CSetupApp>();
    BindSetupApp(m_setup.get());
    CDestDirCtrl::Install();
  }
  void TearDown() override {
    if (m_app) {
      if (!m_bExited) m_app->ExitInstance();
      m_app.reset();
    }
    platform::testing::SetModalHook(nullptr);
    platform::testing::ResetUiScript();
    BindSetupApp(nullptr);
    m_setup.reset();
    BindAPIFunction(nullptr);
    BindLog(nullptr);
    SetSleepScale(100);
    platform::testing::UseRealClock();
  }
  // Changes a key of the media's data profile (setup.dat).
  void SetOption(const std::string& key, const std::string& value) {
    auto path = m_machine->DriveRoot('C') / "Media" / "setup.dat";
    std::string text = setuptest::ReadFile(path);
    size_t at = text.find("\n" + key);
    ASSERT_NE(at, std::string::npos);
    size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + " = " + value + "\r");
    setuptest::WriteFile(path, text);
  }
  void AppendConfigure(const std::string& text) {
    for (const char* name : {"plinth.plq", "plinth_gr.plq"}) {
      auto path = m_machine->DriveRoot('C') / "Media" / "data" / name;
      setuptest::WriteFile(path, setuptest::ReadFile(path) + text);
    }
  }
  bool Start(const char* arguments = "") {
    m_app = std::make_unique<CSetupWinApp>(*m_setup, arguments);
    return m_app->InitInstance() != FALSE;
  }
  // The message loop with its idle processing until `done` holds (or a few seconds pass); false
  // when the loop ended (WM_QUIT) first.
  bool RunUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          m_bQuit = true;
          return done();
        }
        if (!AfxPreTranslateMessage(&msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      m_app->OnIdle(0);
      if (done()) return true;
      std::this_thread::yield();
    }
    return done();
  }
  CWizardFrame* Wizard() { return m_app->GetWizard(); }
  std::string CurrentSection() {
    CBaseDlg* page = Wizard()->GetCurrentDlg();
    return page ? page->GetSectionName() : "";
  }
  bool WaitForPage(const char* section) {
    return RunUntil([&]() { return Lower(CurrentSection()) == Lower(section) && Wizard()->GetCurrentDlg()->IsWindowVisible(); });
  }
  // Moves the mouse onto the control, waits for the hover and clicks it.
  void PressControl(HWND control) {
    ASSERT_NE(control, nullptr);
    RECT r{};
    GetClientRect(control, &r);
    platform::testing::MoveMouse(control, r.right / 2, r.bottom / 2);
    platform::testing::AdvanceTestClock(600);
    RunUntil([]() { return true; });
    platform::testing::Click(control, r.right / 2, r.bottom / 2);
  }
  void Press(const std::u16string& text) {
    HWND page = Wizard()->GetCurrentDlg()->m_hWnd;
    PressControl(FindByText(page, text));
  }
  void Snapshot(HWND window, const std::string& name) {
    ASSERT_TRUE(platform::testing::SnapshotWindow(window, platform::testing::PictureFolder() + "/" + name + ".png"));
  }
  std::string Installed(const char* name) {
    char value[4097] = {};
    return CRegistry::GetValue(GetRegRootInfo().GetInstalledKey().c_str(), name, value) == 0 ? value : "";
  }
  std::string Log() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  CAPIFunction m_functions;
  std::unique_ptr<CSetupApp> m_setup;
  std::unique_ptr<CSetupWinApp> m_app;
  bool m_bQuit = false;
  bool m_bExited = false;
};

TEST_F(WizardRunTest, InstallRoadFromWelcomeToFinish) {
  ASSERT_TRUE(Start());
  ASSERT_NE(m_setup->m_hBackgroundWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(m_setup->m_hBackgroundWnd));
  // All DIALOGS pages exist before the first is shown; the start section names no command, so the
  // first page listed opens.
  EXPECT_EQ(Wizard()->GetPageCount(), 5);
  ASSERT_TRUE(WaitForPage("NORMAL.WELCOME"));
  Snapshot(Wizard()->GetWindow(), "NORMAL.WELCOME");
  Press(u"Next >");
  ASSERT_TRUE(WaitForPage("CUSTOM.COMPONENTS"));
  Snapshot(Wizard()->GetWindow(), "CUSTOM.COMPONENTS");
  Press(u"Next >");
  ASSERT_TRUE(RunUntil([&]() { return Lower(CurrentSection()) == "finish.end"; })) << CurrentSection();
  Snapshot(Wizard()->GetWindow(), "FINISH.END");
  EXPECT_FALSE(Installed("Dest_Dir").empty());
  Press(u"Finish");
  EXPECT_TRUE(RunUntil([&]() { return m_bQuit; }));
}

}  // namespace
