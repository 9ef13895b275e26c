// prefsdemo jobabout: the inkjet's Job Storage tab and the About tab of its printer properties.
// Installs the inkjet afresh as "QX Job Storage Demo", opens printing preferences as an application
// does, chooses Private Job with a PIN, a custom user name and job name on the Job Storage tab and
// presses OK; prints the job-storage fields of the devmode OK returned and the user's display
// switch. Then opens printer properties on the About tab and prints its title, driver files and
// configuration status as the page shows them. Both pages are written as PNG to C:\Preferences.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CTabData.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "PrivateDevmode.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr char16_t kJobAboutPrinter[] = u"QX Job Storage Demo";

int JobAboutFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo jobabout: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

std::string JobAboutUtf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

std::u16string JobAboutText(HWND page, int id) {
  WCHAR text[600] = {};
  GetWindowTextW(GetDlgItem(page, id), text, 600);
  return text;
}

std::vector<std::u16string> JobAboutLines(HWND page, int id) {
  std::vector<std::u16string> out;
  HWND list = GetDlgItem(page, id);
  int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[600] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// The edit's text as a person leaves it: typed, then the focus moves on.
void JobAboutType(HWND page, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(page, id);
  SetFocus(edit);
  SetWindowTextW(edit, text.c_str());
  SetFocus(GetDlgItem(page, 409));
}

void JobAboutClick(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }

// Tabs expand for the console: "NAME\t\tVERSION" shows as "NAME  VERSION".
std::string JobAboutLine(const std::u16string& line) {
  std::string text = JobAboutUtf8(line);
  for (size_t at; (at = text.find("\t\t")) != std::string::npos;) text.replace(at, 2, "  ");
  return text;
}

}  // namespace

int JobAboutDemo() {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(kJobAboutPrinter), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  // The plug-in initialises the printer as the spooler adds it (install date, the user's store).
  qxtest::SetInitializeOnInstall(true);
  const bool installed = qxtest::InstallPrinter(kJobAboutPrinter, qxtest::PrinterModel::InkJet, &why);
  qxtest::SetInitializeOnInstall(false);
  if (!installed) return JobAboutFail("cannot install: " + why);
  if (!OpenPrinterW(const_cast<LPWSTR>(kJobAboutPrinter), &printer, &all)) return JobAboutFail("OpenPrinterW");
  CTabData store;
  store.EnsureUserStoreGuid(kJobAboutPrinter);
  auto machine = platform::CurrentMachine();
  const std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::printf("installed %s (the inkjet; drvpanel.dll as its plug-in)\n", JobAboutUtf8(kJobAboutPrinter).c_str());

  // Printing preferences: the Job Storage tab as a person fills it.
  bool jobPicture = false;
  std::u16string shownUser;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Job Storage");
    if (!page) {
      qxtest::Press(sheet, IDCANCEL);
      return;
    }
    shownUser = JobAboutText(page, IDC_TXT_USER_NAME);
    JobAboutClick(page, IDC_RB_PRIVATE_JOB);
    JobAboutType(page, IDC_TXT_PIN, u"1234");
    JobAboutClick(page, IDC_RB_USER_CUSTOM);
    JobAboutType(page, IDC_TXT_USER_NAME, u"DEMO USER");
    JobAboutClick(page, IDC_RB_JOB_CUSTOM);
    JobAboutType(page, IDC_TXT_JOB_NAME, u"Budget 2027");
    jobPicture = platform::testing::SnapshotWindow(sheet, (folder / "jobabout-job-storage.png").string());
    qxtest::Press(sheet, IDOK);
  });
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kJobAboutPrinter), nullptr, nullptr, 0);
  std::vector<BYTE> devmode(static_cast<size_t>(size > 0 ? size : 0));
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  const LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kJobAboutPrinter), dm,
                                                     nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                               : -1;
  platform::testing::SetModalHook(nullptr);
  if (answer != IDOK) return JobAboutFail("printing preferences did not answer IDOK");
  if (!jobPicture) return JobAboutFail("no Job Storage tab, or its picture was not written");
  const BYTE* oem = devmode.data() + dm->dmSize + dm->dmDriverExtra - PrivateDevmode::kSize;
  auto field = [&](size_t offset) {
    DWORD v = 0;
    std::memcpy(&v, oem + offset, 4);
    return v;
  };
  auto name = [&](size_t offset) { return JobAboutUtf8(reinterpret_cast<const char16_t*>(oem + offset)); };
  static const char* const kModes[] = {"Off", "Proof and Hold", "Private Job", "Quick Copy", "Stored Job"};
  const DWORD mode = field(2956);
  std::printf("Job Storage tab: the Windows user name shown first: %s\n", JobAboutUtf8(shownUser).c_str());
  std::printf("the devmode OK returned: retention mode %lu (%s), PIN required %lu, PIN %04lu, user name '%s' (custom %lu), "
              "job name '%s' (custom %lu), display job ID %lu, if the job name exists %lu\n",
              static_cast<unsigned long>(mode), mode < 5 ? kModes[mode] : "?", static_cast<unsigned long>(field(1920)),
              static_cast<unsigned long>(field(1924)), name(1928).c_str(), static_cast<unsigned long>(field(3036)),
              name(2442).c_str(), static_cast<unsigned long>(field(3040)), static_cast<unsigned long>(field(3044)),
              static_cast<unsigned long>(field(3056)));
  WCHAR guid[260] = {};
  BYTE show = 0xFF;
  DWORD showSize = 1;
  if (CDriverHelper::ReadStoreGuid(printer, guid) &&
      RegGetValueW(HKEY_CURRENT_USER, (std::u16string(u"Software\\Corvane\\") + guid).c_str(), u"ShowJobStorageDlg",
                   RRF_RT_ANY, nullptr, &show, &showSize) == ERROR_SUCCESS) {
    std::printf("the user's ShowJobStorageDlg: %u\n", show);
  } else {
    std::printf("the user's ShowJobStorageDlg: (none)\n");
  }
  std::printf("picture: C:\\Preferences\\jobabout-job-storage.png\n");

  // Printer properties: the About tab as it shows.
  bool aboutPicture = false;
  std::u16string title;
  std::vector<std::u16string> files, status;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"About");
    if (page) {
      title = JobAboutText(page, IDS_PRINTER_NAME);
      files = JobAboutLines(page, IDC_LB_FILELIST);
      status = JobAboutLines(page, IDC_LB_NOTIFICATION);
      aboutPicture = platform::testing::SnapshotWindow(sheet, (folder / "jobabout-about.png").string());
    }
    qxtest::Press(sheet, IDCANCEL);
  });
  PrinterPropertiesW(nullptr, printer);
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  if (!aboutPicture) return JobAboutFail("no About tab, or its picture was not written");
  std::printf("About tab: %s\ndriver files:\n", JobAboutUtf8(title).c_str());
  for (const auto& line : files) std::printf("  %s\n", JobAboutLine(line).c_str());
  std::printf("configuration status:\n");
  for (const auto& line : status) std::printf("  %s\n", JobAboutUtf8(line).c_str());
  std::printf("picture: C:\\Preferences\\jobabout-about.png\n");
  return 0;
}
