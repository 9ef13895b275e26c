// The About tab of the inkjet's printer properties: the driver's title with the status module's
// version, the driver's files with versions or dates, the print processor's line, and the
// configuration-status list built from the printer's data and the users' stores.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CAboutPage.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::Press;
using qxtest::ShowPage;

constexpr char16_t kPrinter[] = u"Inkjet";

std::vector<std::u16string> Lines(HWND page, int id) {
  HWND list = GetDlgItem(page, id);
  std::vector<std::u16string> out;
  int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[600] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

std::u16string Text(HWND page, int id) {
  WCHAR text[600] = {};
  GetWindowTextW(GetDlgItem(page, id), text, 600);
  return text;
}

class AboutTab : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine();
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(kPrinter, qxtest::PrinterModel::InkJet, &why)) << why;
    CTabData store;
    ASSERT_EQ(store.EnsureUserStoreGuid(kPrinter), 1);
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }
  void SetUp() override {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, &defaults));
    WCHAR guid[260] = {};
    DWORD type = 0, size = 0;
    ASSERT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type,
                                reinterpret_cast<LPBYTE>(guid), sizeof guid - 2, &size),
              DWORD(ERROR_SUCCESS));
    guid_ = guid;
    ClearStatus();
    platform::testing::ResetUiScript();
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    ClearStatus();
    SetText(u"QXPresetRoot", u"QXRestrictedUserGuid", guid_);
    if (printer_) ClosePrinter(printer_);
  }
  void ClearStatus() {
    for (const char16_t* name : {u"InstallDate", u"NotifyDate", u"DMCStatus", u"PrnPropChng", u"EACStatus"}) {
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(name));
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, (u"Software\\Corvane\\" + guid_ + u"\\QXBIDIInfo").c_str());
    RegDeleteTreeW(HKEY_USERS, u".DEFAULT\\Software\\Corvane");
  }
  void SetDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
  }
  void SetText(const char16_t* key, const char16_t* name, const std::u16string& text) {
    SetPrinterDataExW(printer_, key, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                      static_cast<DWORD>((text.size() + 1) * 2));
  }
  void SetDate(const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                              static_cast<DWORD>((text.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  // EACStatus under QXBIDIInfo of a store below `root` (HKCU or HKU\.DEFAULT) named `store`.
  static void SetStoreStatus(HKEY root, const std::u16string& path, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, u"EACStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
  }
  std::u16string UserStore() const { return u"Software\\Corvane\\" + guid_ + u"\\QXBIDIInfo"; }
  std::u16string DefaultStore() const { return u".DEFAULT\\Software\\Corvane\\" + guid_ + u"\\QXBIDIInfo"; }
  // Opens printer properties on the About tab; `drive` runs on it.
  void OpenAbout(std::function<void(HWND sheet, HWND page)> drive) {
    platform::testing::SetModalHook([drive](HWND sheet) {
      HWND page = ShowPage(sheet, u"About");
      if (!page) {
        ADD_FAILURE() << "no About tab";
      } else {
        drive(sheet, page);
      }
      Press(sheet, IDCANCEL);
    });
    EXPECT_TRUE(PrinterPropertiesW(nullptr, printer_));
  }
  std::vector<std::u16string> StatusLines() {
    std::vector<std::u16string> lines;
    OpenAbout([&](HWND, HWND page) { lines = Lines(page, IDC_LB_NOTIFICATION); });
    return lines;
  }

  static inline platform::testing::TempMachine* machine_ = nullptr;
  HANDLE printer_ = nullptr;
  std::u16string guid_;
};

// A file's last-write time as the file system keeps it (UTC).
void SetWriteTime(const std::u16string& path, WORD year, WORD month, WORD day) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = 23;
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&t, &ft));
  EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &ft));
  CloseHandle(f);
}

TEST_F(AboutTab, ShowsTheDriverTitleAndFiles) {
  const std::u16string core = qxtest::PrinterDriverFile(kPrinter, u"rastercore.dll");
  ASSERT_FALSE(core.empty());
  SetWriteTime(core, 2025, 7, 4);
  // WinPrint's file is in the print-processor folder; the driver's own processor's file is not.
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed));
  EXPECT_EQ(std::u16string(folder), u"C:\\WINDOWS\\system32\\spool\\prtprocs\\w32x86");
  SetWriteTime(std::u16string(folder) + u"\\winprint.dll", 2024, 12, 31);
  std::vector<std::u16string> files;
  OpenAbout([&](HWND sheet, HWND page) {
    EXPECT_EQ(Text(page, IDS_PRINTER_NAME), u"QX InkJet 5200 MFP  (6.2.118.7)");
    files = Lines(page, IDC_LB_FILELIST);
    EXPECT_EQ(SendDlgItemMessageW(page, IDC_LB_FILELIST, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(page, IDC_STA_FILELIST), u"D&river Files:");
    EXPECT_EQ(Text(page, IDC_STA_NOTIFICATION), u"Con&figuration Status:");
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/about.png"));
  });
  ASSERT_GE(files.size(), 7u);
  // The data file first, then the driver, its configuration module and the dependent files; names
  // shorter than 12 characters are padded, longer ones written whole.
  EXPECT_EQ(files[0].substr(0, 14), u"QXINKJET.GPD\t\t");
  EXPECT_EQ(files[1], u"RASTERCORE.DLL\t\t7.4.2025");
  EXPECT_EQ(files[2].substr(0, 14), u"COREUI.DLL  \t\t");
  EXPECT_EQ(files[3].substr(0, 14), u"QXDRIVER.INI\t\t");
  EXPECT_EQ(files[4], u"STATRES.DLL \t\t6.2.118.7");
  EXPECT_EQ(files.back(), u"WINPRINT.DLL\t\t12.31.2024");

  // A print processor whose file is not in that folder has no line.
  DWORD size = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), size, &size));
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor = const_cast<LPWSTR>(u"jobproc");
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
  std::vector<std::u16string> without;
  OpenAbout([&](HWND, HWND page) { without = Lines(page, IDC_LB_FILELIST); });
  EXPECT_EQ(without.size(), files.size() - 1);
  EXPECT_EQ(without.back(), files[files.size() - 2]);
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
}

// A driver whose INI names a status module that is not among its dependent files: the title shows
// the last dependent file's version or date.
TEST_F(AboutTab, TitleWithoutTheStatusModule) {
  const std::u16string ini = qxtest::PrinterDriverFile(kPrinter, u"qxdriver.ini");
  ASSERT_FALSE(ini.empty());
  ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"nosuch.dll", ini.c_str()));
  std::u16string title;
  std::vector<std::u16string> files;
  OpenAbout([&](HWND, HWND page) {
    title = Text(page, IDS_PRINTER_NAME);
    files = Lines(page, IDC_LB_FILELIST);
  });
  ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"statres.dll", ini.c_str()));
  ASSERT_FALSE(files.empty());
  // The last dependent file's line precedes the print processor's.
  const std::u16string& last = files[files.size() - 2];
  EXPECT_EQ(title, u"QX InkJet 5200 MFP  (" + last.substr(last.find(u"\t\t") + 2) + u")");
  EXPECT_NE(title, u"QX InkJet 5200 MFP  (6.2.118.7)");
}

// The status list from the automatic configuration, the administrator preferences and the last
// change, with the stored UTC dates as the user's short dates.
TEST_F(AboutTab, ConfigurationStatusLines) {
  const std::u16string installed = u"07/04/2025:12:00:00", notified = u"12/24/2025:08:30:00";
  struct Row {
    const char* name;
    DWORD userEac, defaultEac, printerEac, dmc, propChange;  // 0: not stored
    bool install, notify;
    std::vector<std::u16string> lines;
  };
  const Row rows[] = {
      {"auto-configured with administrator preferences", 3, 0, 0, 3, 1, true, false,
       {u"Auto-Configured 07/04/2025", u"Administrator Preferences 07/04/2025", u"Last configured 07/04/2025",
        u"Auto-Configured"}},
      {"changed by the user", 0, 0, 0, 1, 0, true, true,
       {u"No Administrator Preferences", u"Last configured 12/24/2025", u"User-Configured"}},
      {"administrator preferences not applied to the device", 0, 0, 0, 3, 0, true, false,
       {u"Administrator Preferences 07/04/2025", u"Last configured 07/04/2025", u"Default Configuration"}},
      {"administrator device settings", 0, 0, 0, 3, 1, false, false,
       {u"Administrator Preferences", u"Last configured", u"Administrator-Configured"}},
      {"not attempted, preferences not applied", 1, 0, 0, 2, 0, false, false,
       {u"Auto-Configuration Not Attempted", u"Administrator Preferences Not Applied", u"Last configured",
        u"Default Configuration"}},
      {"the default user's answer", 0, 2, 0, 0, 0, false, false,
       {u"Not Auto-Configured", u"Last configured", u"Default Configuration"}},
      {"the user's answer before the default user's", 1, 2, 0, 0, 0, false, false,
       {u"Auto-Configuration Not Attempted", u"Last configured", u"Default Configuration"}},
      {"values outside the lists", 7, 0, 0, 9, 0, false, false, {u"Last configured", u"Default Configuration"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearStatus();
    if (r.userEac) SetStoreStatus(HKEY_CURRENT_USER, UserStore(), r.userEac);
    if (r.defaultEac) SetStoreStatus(HKEY_USERS, DefaultStore(), r.defaultEac);
    if (r.dmc) SetDword(u"DMCStatus", r.dmc);
    if (r.propChange) SetDword(u"PrnPropChng", r.propChange);
    if (r.install) SetDate(u"InstallDate", installed);
    if (r.notify) SetDate(u"NotifyDate", notified);
    EXPECT_EQ(StatusLines(), r.lines);
  }
}

// Help on the status list: its topic through the tab's table of 7 pairs; a right click on the page
// finds the control under the pointer.
TEST_F(AboutTab, HelpTable) {
  HWND list = nullptr;
  OpenAbout([&](HWND, HWND page) {
    list = GetDlgItem(page, IDC_LB_NOTIFICATION);
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = IDC_LB_NOTIFICATION;
    info.hItemHandle = list;
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    RECT r{};
    GetWindowRect(list, &r);
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page), MAKELPARAM(r.left + 5, r.top + 5));
  });
  std::vector<platform::testing::UiCall> calls;
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == "HtmlHelp") calls.push_back(c);
  }
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, list);
  EXPECT_EQ(calls[0].flags, UINT(HH_TP_HELP_WM_HELP));
  EXPECT_EQ(calls[1].owner, list);
  EXPECT_EQ(calls[1].flags, UINT(HH_TP_HELP_CONTEXTMENU));
  const std::u16string n = u"4294967295";
  EXPECT_EQ(calls[0].detail, u"168=" + n + u";174=" + n + u";176=" + n + u";166=" + n + u";170=15212;182=" + n +
                                 u";184=" + n);
}

// The list is built again each time the page is shown: a value written while the sheet is open
// appears on the next visit.
TEST_F(AboutTab, StatusIsReadAgainOnEachVisit) {
  SetDword(u"DMCStatus", 1);
  OpenAbout([&](HWND sheet, HWND page) {
    EXPECT_EQ(Lines(page, IDC_LB_NOTIFICATION)[0], u"No Administrator Preferences");
    SetDword(u"DMCStatus", 2);
    ShowPage(sheet, u"Device Settings");
    ShowPage(sheet, u"About");
    EXPECT_EQ(Lines(page, IDC_LB_NOTIFICATION)[0], u"Administrator Preferences Not Applied");
  });
}

// The default user's store is named by the printer's store GUID only when that names one key: a
// name with a separator reads the printer's own value instead of a key elsewhere in the user's
// hive, and an unterminated name is cut.
TEST_F(AboutTab, DefaultUserStoreNameIsChecked) {
  SetDword(u"EACStatus", 2);
  SetStoreStatus(HKEY_USERS, u".DEFAULT\\Software\\Corvane\\Elsewhere\\Deeper\\QXBIDIInfo", 1);
  SetText(u"QXPresetRoot", u"QXRestrictedUserGuid", u"Elsewhere\\Deeper");
  // No user store by that name either: the printer's value answers.
  std::vector<std::u16string> lines = StatusLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], u"Not Auto-Configured");

  // 520 bytes without a terminator: the name is cut where the store reader cuts it.
  std::u16string longName(260, u'A');
  ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_BINARY,
                              reinterpret_cast<LPBYTE>(longName.data()), 520),
            DWORD(ERROR_SUCCESS));
  lines = StatusLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], u"Not Auto-Configured");
}

// Stored dates: converted from UTC, shown with month, day and year; a time that cannot be
// converted leaves the date; a text that is no date is shown as stored.
TEST(AboutDates, StoredDatesAsShortDates) {
  platform::testing::TempMachine machine;
  struct Row {
    std::u16string stored, shown;
  } rows[] = {{u"07/04/2025:12:00:00", u"07/04/2025"},
              {u"1/2/2026", u"01/02/2026"},
              {u"07/04/2025:25:61:61", u"07/04/2025"},
              {u"13/45/2025:00:00:00", u"13/45/2025:00:00:00"},
              {u"", u""},
              {u"garbage", u"garbage"}};
  for (const Row& r : rows) {
    WCHAR out[256] = {};
    CAboutPage::FormatStoredDate(r.stored.c_str(), out);
    EXPECT_EQ(std::u16string(out), r.shown) << std::string(r.stored.begin(), r.stored.end());
  }
}

}  // namespace
