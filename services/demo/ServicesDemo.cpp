// servicesdemo: the Services page of the devtools printer on the current machine. Installs the
// inkjet with devtools among its driver files and a full service list, and a test browser as the
// machine's default browser; opens printing preferences on the Services page as a person does,
// chooses an Internet service, and presses the web-server, support-site, Go! and toolbox buttons.
// The page is written as PNG into the machine's C:\Services; the command lines the browser and
// the toolbox were started with, the shell's openings and the messages are printed.
//   QX_MACHINE_ROOT=<sandbox> QX_MODULE_DIR=<build>/modules QX_SOURCE_DIR=<source tree> servicesdemo
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DevToolsPrinter.h"
#include "ServicesIds.h"
#include "SheetDriving.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr char16_t kPrinter[] = u"QX InkJet Services";

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

void Click(HWND page, int id, const char* what) {
  std::printf("-- %s\n", what);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

}  // namespace

int main() {
  auto machine = platform::CurrentMachine();
  if (!machine) {
    std::fprintf(stderr, "no machine (QX_MACHINE_ROOT)\n");
    return 1;
  }
  std::filesystem::path folder = machine->DriveRoot('C') / "Services";
  std::filesystem::create_directories(folder);
  bool browser = qxtest::InstallTestBrowser();
  if (!browser) std::printf("(the test browser was not built: launches show the error message)\n");
  DeleteFileW((std::u16string(qxtest::kBrowserFolder) + u"\\started.txt").c_str());
  HANDLE printer = nullptr;
  std::string why;
  qxtest::DevToolsPrinterSetup setup;
  // The page provides for 13 service buttons; the test model that offers every service the page
  // knows would place 14, so the demo's model offers every one but the supplies information and
  // the colour usage log.
  std::erase_if(setup.services, [](const qxtest::ServiceOption& o) {
    return o.first == "SuppInfo" || o.first == "QXColorUsageLogFile";
  });
  HANDLE old = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(kPrinter), &old, nullptr)) {
    DeletePrinter(old);
    ClosePrinter(old);
  }
  if (!qxtest::InstallDevToolsPrinter(kPrinter, setup, &printer, &why)) {
    std::fprintf(stderr, "cannot install the printer: %s\n", why.c_str());
    return 1;
  }
  platform::testing::ResetUiScript();
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  std::vector<BYTE> in(static_cast<size_t>(size > 0 ? size : 0)), out(in.size());
  DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(in.data()), nullptr, DM_OUT_BUFFER);
  bool shown = false;
  bool first = true;
  platform::testing::SetModalHook([&](HWND sheet) {
    if (!first) return;
    first = false;
    HWND page = qxtest::ShowPage(sheet, u"Services");
    shown = page != nullptr;
    if (page) {
      platform::testing::SnapshotWindow(sheet, (folder / "services_page.png").string());
      SendDlgItemMessageW(page, IDC_INET_LIST, CB_SETCURSEL, 1, 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_LIST, CBN_SELCHANGE), 0);
      platform::testing::SnapshotWindow(sheet, (folder / "services_internet.png").string());
      Click(page, IDC_EWS_STATUS, "Status of my Printer");
      Click(page, IDC_EWS, "Launch Embedded Web Server");
      Click(page, IDC_SUPPORT_SITE, "Launch Product Support Website");
      Click(page, IDC_INET_GO, "Go! (Online diagnostics)");
      Click(page, IDC_TOOLBOX, "Service this device");
    }
    qxtest::Press(sheet, IDCANCEL);
  });
  DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                      reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  platform::testing::SetModalHook(nullptr);
  if (!shown) {
    std::fprintf(stderr, "no Services page\n");
    return 1;
  }
  std::vector<std::u16string> started;
  for (int i = 0; i < 200 && started.size() < 3; ++i, Sleep(25)) started = qxtest::StartedCommandLines();
  std::printf("Started by the launchers:\n");
  for (const auto& line : started) std::printf("  %s\n", Utf8(line).c_str());
  for (const auto& call : platform::testing::UiCalls()) {
    if (call.kind == "ShellExecute") std::printf("Opened by the shell: %s\n", Utf8(call.text).c_str());
    if (call.kind == "MessageBox") std::printf("Message: %s\n", Utf8(call.text).c_str());
    if (call.kind == "InternetAttemptConnect") std::printf("Connection check: %lu\n", (unsigned long)call.error);
  }
  std::printf("(the maintenance wizards of this page are shown by maintdemo)\n");
  std::printf("Pictures: C:\\Services\\services_page.png, C:\\Services\\services_internet.png\n");
  ClosePrinter(printer);
  return 0;
}
