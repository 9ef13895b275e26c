// A wizard started on the installation media for the tests of single page kinds: the page is
// opened by name as a command would open it, driven as a person and drawn as PNG.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CAPIFunction.h"
#include "CBaseDlg.h"
#include "CDestDirCtrl.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "WizardPerson.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

class PageRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::UseTestClock();
    SetSleepScale(0);
    setuptest::CopyMediaTo(*m_machine, "Media");
    setuptest::InstallHelperPeers("C:\\Media");
    // Without the Plug and Play helper threads, which would only poll.
    SetOption("DEVICE_INSTALL", "0");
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
  // Changes a key of the media's data profile (setup.dat) on this machine or `machine`.
  void SetOption(const std::string& key, const std::string& value, platform::Machine* machine = nullptr) {
    auto path = (machine ? *machine : *m_machine).DriveRoot('C') / "Media" / "setup.dat";
    std::string text = setuptest::ReadFile(path);
    // The key itself, not a longer key it begins (NETWORK, NETWORKMAN_DLL).
    size_t at = text.find("\n" + key + " ");
    ASSERT_NE(at, std::string::npos) << key;
    size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + " = " + value + "\r");
    setuptest::WriteFile(path, text);
  }
  // Starts the wizard and waits for its first page.
  void StartWizard() {
    m_app = std::make_unique<CSetupWinApp>(*m_setup, "");
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  }
  // Opens the page of `section` as CT_OPEN_DLG does and answers it as a `Page`.
  template <class Page>
  Page* Open(const char* section) {
    RunWizardCommand("CT_OPEN_DLG", section);
    Person().RunUntil([]() { return true; });
    return dynamic_cast<Page*>(Wizard()->GetCurrentDlg());
  }
  WizardPerson& Person() {
    if (!m_person) m_person = std::make_unique<WizardPerson>(*m_app);
    return *m_person;
  }
  CWizardFrame* Wizard() { return m_app->GetWizard(); }
  void Snapshot(HWND window, const std::string& name) {
    ASSERT_TRUE(platform::testing::SnapshotWindow(window, platform::testing::PictureFolder() + "/" + name + ".png"));
  }
  // The colour at (x, y) of a window's client area as last painted (a Snapshot paints everything).
  static COLORREF PixelAt(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
  }
  // A window's rectangle in `parent`'s client coordinates.
  static RECT ChildRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  std::string Log() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }
  bool Logged(const std::string& line) { return Log().find(line) != std::string::npos; }
  // Clicks the page's control `id` as a person does and lets the wizard handle it.
  void PressId(CBaseDlg* page, int id) {
    ASSERT_NE(::GetDlgItem(page->m_hWnd, id), nullptr) << id;
    Person().PressControl(::GetDlgItem(page->m_hWnd, id));
    Person().RunUntil([]() { return true; });
  }

  platform::testing::TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  CAPIFunction m_functions;
  std::unique_ptr<CSetupApp> m_setup;
  std::unique_ptr<CSetupWinApp> m_app;
  std::unique_ptr<WizardPerson> m_person;
  bool m_bExited = false;
};
