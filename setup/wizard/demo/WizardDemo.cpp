// wizarddemo: the installer's wizard on the installation media in C:\Media of the current machine,
// driven as a person drives it: the start-up with the background, the welcome page, the
// components page, the copy and install pages, the finish page and its Finish button. Every
// window is written as PNG into the machine's C:\Setup\Pictures, named after its section
// (INIT_WINDOW.png, NORMAL.WELCOME.png ...); the pages seen and the installed values are printed.
//   QX_MACHINE_ROOT=<sandbox> QX_APPLICATION_PATH='C:\Media\setup.exe' wizarddemo
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "CAPIFunction.h"
#include "CBackgroundDlg.h"
#include "CBaseDlg.h"
#include "CDestDirCtrl.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"
#include "WizardPerson.h"
#include "platform/Machine.h"
#include "platform/Modules.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

int Fail(const char* text) {
  std::fprintf(stderr, "wizarddemo: %s\n", text);
  return 1;
}

}  // namespace

int main() {
  auto machine = platform::CurrentMachine();
  if (!machine) return Fail("set QX_MACHINE_ROOT to a machine (see qxmachine)");
  platform::SetApplicationPath(u"C:\\Media\\setup.exe");
  std::filesystem::path folder = machine->DriveRoot('C') / "Setup" / "Pictures";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  platform::testing::UseTestClock();
  SetSleepScale(0);
  CLog log;
  BindLog(&log);
  CAPIFunction functions;
  functions.LoadFunctions();
  BindAPIFunction(&functions);
  int status = 0;
  {
    auto setup = std::make_unique<CSetupApp>();
    BindSetupApp(setup.get());
    CDestDirCtrl::Install();
    CSetupWinApp app(*setup, "");
    if (!app.InitInstance()) {
      status = Fail("the installer did not start (see its log)");
    } else {
      WizardPerson person(app);
      CWizardFrame* wizard = app.GetWizard();
      std::set<std::string> seen;
      auto picture = [&](HWND window, const std::string& name) {
        bool written = platform::testing::SnapshotWindow(window, (folder / (name + ".png")).string());
        std::printf("%-20s %s\n", name.c_str(), written ? "written" : "NOT WRITTEN");
      };
      if (app.GetBackground()) picture(app.GetBackground()->m_hWnd, "BACKGROUND_WIN");
      for (const char* section : {"INIT_WINDOW", "CHANGE_LANG_WIN"}) {
        if (HWND window = wizard->CreateStartupWindow(section)) {
          ShowWindow(window, SW_SHOW);
          picture(window, section);
          DestroyWindow(window);
        }
      }
      // Every page the first time it shows.
      auto capture = [&]() {
        std::string section = person.CurrentSection();
        if (!section.empty() && seen.insert(section).second) picture(wizard->GetWindow(), section);
        return false;
      };
      person.WaitForPage("NORMAL.WELCOME");
      capture();
      person.Press(u"Next >");
      person.WaitForPage("CUSTOM.COMPONENTS");
      capture();
      person.Press(u"Next >");
      person.RunUntil([&]() {
        capture();
        return seen.count("FINISH.END") > 0;
      });
      // The device connection, licence, type choice and test pages and the search window, opened
      // by name as commands open them; then back to the finish page.
      for (const char* section :
           {"DEVICE_CONNECT.USB", "LICENSE.AGREEMENT", "LICENSE.PLAIN", "SELECT_TYPE.ROAD", "TEST_PAGE.PRINT"}) {
        RunWizardCommand("CT_OPEN_DLG", section);
        person.RunUntil([]() { return true; });
        picture(wizard->GetWindow(), section);
      }
      RunWizardCommand("CT_OPEN_DLG", "SEARCH_AVI.SEARCH");
      person.RunUntil([]() { return true; });
      if (CBaseDlg* search = wizard->GetCurrentDlg()) picture(search->m_hWnd, "SEARCH_AVI.SEARCH");
      RunWizardCommand("CT_OPEN_DLG", "FINISH.END");
      person.WaitForPage("FINISH.END");
      person.Press(u"Finish");
      person.RunUntil([&]() { return person.Quit(); });
      char destination[4097] = {};
      CRegistry::GetValue(GetRegRootInfo().GetInstalledKey().c_str(), "Dest_Dir", destination);
      std::printf("installed into %s; the installer %s\n", destination, person.Quit() ? "ended" : "did NOT end");
      app.ExitInstance();
    }
    BindSetupApp(nullptr);
  }
  BindAPIFunction(nullptr);
  BindLog(nullptr);
  return status;
}
