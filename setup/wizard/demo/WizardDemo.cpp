// wizarddemo: the installer's wizard on the installation media in C:\Media of the current machine,
// driven as a person drives it: the start-up with the background, the welcome page, the
// components page, the copy and install pages, the finish page and its Finish button. Every
// window is written as PNG into the machine's C:\Setup\Pictures, named after its section
// (INIT_WINDOW.png, NORMAL.WELCOME.png ...); the pages seen and what was installed (folder and
// items, from the installed record) are printed, and a run that installed nothing fails.
// Before that, the network road (with the network helpers in C:\Media\data answering a discovery
// and a device waiting for its address): the printer port page, the set-IP page, a device chosen
// and its port made; then every page kind of the network and printer-name pages is opened and
// written as PNG the same way, and that run ends without installing.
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
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CSelectNetPrinterDlg.h"
#include "CSetIPDlg.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"
#include "WizardPerson.h"
#include "platform/Machine.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

int Fail(const char* text) {
  std::fprintf(stderr, "wizarddemo: %s\n", text);
  return 1;
}

// Switches the media's NETWORK option.
void SetNetworkOption(const std::filesystem::path& data, bool on) {
  std::string text;
  {
    std::FILE* f = std::fopen(data.string().c_str(), "rb");
    if (!f) return;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  size_t at = text.find("\nNETWORK ");
  if (at == std::string::npos) return;
  size_t end = text.find('\n', at + 1);
  text.replace(at + 1, end - at - 1, on ? "NETWORK = 1\r" : "NETWORK = 0\r");
  std::FILE* f = std::fopen(data.string().c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// What the network helpers answer: one device on the network and one waiting for its address.
void AnswerNetworkHelpers() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QxTest\\Helpers", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  auto text = [&](const char* name, const std::string& value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  };
  text("Discovery", "ZX-410N|MFG:Velmora;MDL:ZX-410N ZX410;|AA:BB:CC:00:11:22|192.0.2.5|");
  text("Address", "192.0.2.5");
  text("Description", "MFG:Velmora;MDL:ZX-410N ZX410;");
  std::string entry(65, '\0');
  entry.replace(7, 7, "ZX-410N");
  const unsigned char fields[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 192, 0, 2, 5, 255, 255, 255, 0, 192, 0, 2, 1};
  entry.replace(47, sizeof fields, reinterpret_cast<const char*>(fields), sizeof fields);
  RegSetValueExA(key, "Entries", 0, REG_BINARY, reinterpret_cast<const BYTE*>(entry.data()), DWORD(entry.size()));
  DWORD one = 1;
  RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
}

// The network road as a person takes it, then every network and printer-name page kind as PNG.
void RunNetworkRoad(const std::filesystem::path& folder) {
  auto setup = std::make_unique<CSetupApp>();
  BindSetupApp(setup.get());
  {
    CSetupWinApp app(*setup, "");
    if (!app.InitInstance()) {
      std::printf("the network road did not start (see the installer's log)\n");
    } else {
      WizardPerson person(app);
      CWizardFrame* wizard = app.GetWizard();
      auto picture = [&](HWND window, const std::string& name) {
        bool written = platform::testing::SnapshotWindow(window, (folder / (name + ".png")).string());
        std::printf("%-24s %s\n", name.c_str(), written ? "written" : "NOT WRITTEN");
      };
      auto settled = [&]() {
        person.RunUntil([&]() {
          CBaseDlg* page = wizard->GetCurrentDlg();
          return page && IsWindowEnabled(page->m_hWnd);
        });
        person.RunUntil([]() { return true; });
      };
      person.WaitForPage("SELECT_NET_PRINTER1.NET");
      settled();
      // The device waiting for an address first: Set IP, the row, Next with the address it has.
      person.Press(u"Set IP");
      person.WaitForPage("SET_IP.NET");
      settled();
      if (auto* setIp = dynamic_cast<CSetIPDlg*>(wizard->GetCurrentDlg()); setIp && setIp->m_List.GetItemCount() > 0) {
        setIp->m_List.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        person.RunUntil([]() { return true; });
        person.Press(u"Next >");
      }
      person.WaitForPage("SELECT_NET_PRINTER1.NET");
      settled();
      if (auto* select = dynamic_cast<CSelectNetPrinterDlg*>(wizard->GetCurrentDlg());
          select && select->m_List.GetItemCount() > 0) {
        select->m_List.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        person.RunUntil([]() { return true; });
        person.Press(u"Next >");
      }
      person.WaitForPage("CUSTOM.COMPONENTS");
      std::printf("network road: port %s, address %s\n", GetInstallInfo().GetPort().c_str(),
                  GetInstallInfo().GetIP().c_str());
      for (const char* section :
           {"SELECT_NET_PRINTER1.NET", "SET_IP.NET", "ADD_TCPIP_PORT.NET", "SET_PRINTER.NET", "SET_PRINTER1.NET"}) {
        RunWizardCommand("CT_OPEN_DLG", section);
        settled();
        picture(wizard->GetWindow(), section);
      }
      app.ExitInstance();
    }
  }
  BindSetupApp(nullptr);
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
  std::filesystem::path data = machine->DriveRoot('C') / "Media" / "setup.dat";
  AnswerNetworkHelpers();
  SetNetworkOption(data, true);
  RunNetworkRoad(folder);
  SetNetworkOption(data, false);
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
      // What the installation did, as the installed record has it: its folder and its items.
      char destination[4097] = {};
      CRegistry::GetValue(GetRegRootInfo().GetInstalledKey().c_str(), "Dest_Dir", destination);
      std::string items;
      for (int i = 0; i < setup->m_ItemList.GetCount(); ++i) {
        const CItemInfo& item = setup->m_ItemList.GetItem(i);
        DWORD installNow = 0;  // 2: installed
        std::string key = std::string(GetRegRootInfo().GetInstalledKey().c_str()) + "\\Items\\" + item.m_cstrName.c_str();
        if (CRegistry::GetValue(key.c_str(), "InstallNow", &installNow) == 0 && installNow == 2) {
          items += std::string(items.empty() ? "" : ", ") + item.m_cstrName.c_str();
        }
      }
      if (!*destination || items.empty()) {
        status = Fail("the wizard installed nothing (see the installer's log)");
      } else {
        std::printf("installed into %s: %s\n", destination, items.c_str());
      }
      std::printf("the installer %s\n", person.Quit() ? "ended" : "did NOT end");
      app.ExitInstance();
    }
    BindSetupApp(nullptr);
  }
  BindAPIFunction(nullptr);
  BindLog(nullptr);
  return status;
}
