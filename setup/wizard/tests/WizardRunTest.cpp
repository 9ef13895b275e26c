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
#include "WizardPerson.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

using platform::testing::TempMachine;

namespace {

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
    m_person.reset();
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
  WizardPerson& Person() {
    if (!m_person) m_person = std::make_unique<WizardPerson>(*m_app);
    return *m_person;
  }
  CWizardFrame* Wizard() { return m_app->GetWizard(); }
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
  std::unique_ptr<WizardPerson> m_person;
  bool m_bExited = false;
};

TEST_F(WizardRunTest, InstallRoadFromWelcomeToFinish) {
  ASSERT_TRUE(Start());
  ASSERT_NE(m_setup->m_hBackgroundWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(m_setup->m_hBackgroundWnd));
  // All DIALOGS pages exist before the first is shown; the start section names no command, so the
  // first page listed opens.
  EXPECT_EQ(Wizard()->GetPageCount(), 5);
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  Snapshot(Wizard()->GetWindow(), "NORMAL.WELCOME");
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  Snapshot(Wizard()->GetWindow(), "CUSTOM.COMPONENTS");
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("FINISH.END")) << Person().CurrentSection();
  Snapshot(Wizard()->GetWindow(), "FINISH.END");
  EXPECT_FALSE(Installed("Dest_Dir").empty());
  ASSERT_TRUE(Person().Press(u"Finish"));
  EXPECT_TRUE(Person().RunUntil([&]() { return Person().Quit(); }));
}

}  // namespace
