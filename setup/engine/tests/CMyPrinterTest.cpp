// Tests of the local printer manager: the table of printers to finish and the finishing itself on
// the spooler (default printer, share, port, final names, the INF in the system's store).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CLog.h"
#include "CMyPrinter.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "platform/Base.h"
#include "platform/Registry.h"
#include "platform/Files.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Windowing.h"

using platform::testing::TempMachine;

namespace {

// ClearPrinterSetting runs first, so every field the caller does not set starts from its cleared
// state. snprintf cuts the names to kPrinterText and always ends them with a terminator.
std::unique_ptr<PRINTER_SETTING> Setting(const char* driver, const char* printer, bool isDefault, bool installed) {
  auto s = std::make_unique<PRINTER_SETTING>();
  ClearPrinterSetting(s.get());
  std::snprintf(s->szDriverName, kPrinterText, "%s", driver);
  std::snprintf(s->szPrinterName, kPrinterText, "%s", printer);
  s->bDefault = isDefault;
  s->bInstalled = installed;
  return s;
}

// Holds the fields of PRINTER_INFO_2W that the checks need, as ANSI text. attributes stays 0 until
// ReadPrinter fills it.
struct SpoolerView {
  std::string port, share, driver;
  DWORD attributes = 0;
};

// What the spooler says of a printer; false when there is no printer of that name.
bool ReadPrinter(const char* name, SpoolerView* view) {
  std::u16string wide = platform::AnsiToUtf16(name);
  HANDLE h = nullptr;
  if (!OpenPrinterW(wide.data(), &h, nullptr)) return false;
  DWORD needed = 0;
  // This first call only asks for the size. It fails and leaves the byte count in needed, which
  // then sizes the buffer for the real read.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  bool ok = GetPrinterW(h, 2, buffer.data(), needed, &needed);
  // The handle is closed before ok is checked, so a failed read does not leave it open.
  ClosePrinter(h);
  if (!ok) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // The string pointers point into buffer, so they are converted here, while buffer lives. A null
  // pointer becomes an empty string.
  view->port = info->pPortName ? platform::Utf16ToAnsi(info->pPortName) : "";
  view->share = info->pShareName ? platform::Utf16ToAnsi(info->pShareName) : "";
  view->driver = info->pDriverName ? platform::Utf16ToAnsi(info->pDriverName) : "";
  view->attributes = info->Attributes;
  return true;
}

// Gives an empty string when GetDefaultPrinterA fails, which is what the failing family case in
// DefaultPrinterFamilies expects.
std::string DefaultPrinter() {
  char name[260] = {};
  DWORD size = sizeof name;
  return GetDefaultPrinterA(name, &size) ? name : "";
}

// Each test gets a new log, bound before anything runs. TearDown destroys the printer manager
// before it unbinds that log, so anything the manager writes on the way out still has a log.
class MyPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
  }
  void TearDown() override {
    m_printers.reset();
    BindLog(nullptr);
  }
  // The manager is built on first use, so a test can change the machine before it exists;
  // DefaultPrinterFamilies relies on this.
  CMyPrinter& Printers() {
    if (!m_printers) m_printers = std::make_unique<CMyPrinter>();
    return *m_printers;
  }
  std::string Log() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CMyPrinter> m_printers;
};

// Runs the end-of-installation steps in this order, then checks the spooler's state and that the
// log shows the steps in the same order.
TEST_F(MyPrinterTest, FinishesThePrintersInOrderDefaultShareOemInfPortAndFinalNames) {
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"Velmora PCL6", u"Velmora PCL6"));
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"Velmora PS", u"Velmora PS"));
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"Velmora Fax", u"Velmora Fax"));
  // Printer data written under the driver name follows the printer to its final name.
  {
    std::u16string name = u"Velmora PCL6";
    HANDLE h = nullptr;
    // SetPrinterDataW needs administer access. A null PRINTER_DEFAULTSW would open the printer for
    // use only.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
    DWORD value = 7;
    char16_t valueName[] = u"QxKept";
    ASSERT_EQ(SetPrinterDataW(h, valueName, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value), 0u);
    ClosePrinter(h);
  }
  // A minimal Version section is enough for CopyOEMInf to place the file in the store, where it is
  // expected as oem0.inf.
  setuptest::WriteFile(setuptest::HostPath(*m_machine, "C:\\Drivers\\vzx410.inf"),
                       "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n");
  std::vector<setuptest::RecordedMessage> messages;
  // The window records each WM_WININICHANGE, so default changes can be counted once messages are
  // pumped.
  HWND window = setuptest::CreateRecordingWindow(&messages, WM_WININICHANGE);

  // Only this record sets bShare and a share name, so SharePrinters is expected to share this
  // printer alone.
  auto pcl = Setting("Velmora PCL6", "ZX-410 PCL6", true, true);
  std::snprintf(pcl->szShareName, kPrinterText, "ZX410");
  std::snprintf(pcl->szInfPath, kPrinterText, "C:\\Drivers\\vzx410.inf");
  pcl->bShare = 1;
  auto ps = Setting("Velmora PS", "ZX-410 PS", true, true);  // the last default-marked record wins
  std::snprintf(ps->szInfPath, kPrinterText, "C:\\Drivers\\vzx410.inf");
  // The Fax record is also marked default and added last, yet the default set at 121 is the PS
  // printer. An uninstalled record is therefore passed over when the default is chosen.
  auto fax = Setting("Velmora Fax", "ZX-410 Fax", true, false);  // not installed in this run
  ASSERT_TRUE(Printers().AddPrinterSetting(pcl.get()));
  ASSERT_TRUE(Printers().AddPrinterSetting(ps.get()));
  ASSERT_TRUE(Printers().AddPrinterSetting(fax.get()));
  // Marks every record for the FILE: port. The uninstalled Fax record gets it too, as checked at
  // 147.
  ASSERT_TRUE(Printers().SetAllPrinterPort("FILE:", true));

  // The order of the end of an installation.
  EXPECT_TRUE(Printers().ApplyDefaultPrinter(false));
  // With false, the default is set by driver name, because the printers have not been renamed yet.
  EXPECT_EQ(DefaultPrinter(), "Velmora PS");
  EXPECT_TRUE(Printers().SharePrinters());
  EXPECT_TRUE(Printers().SetPrinterPorts());
  // The expected log shows sharing and the port change naming the printer by its driver name, so
  // both must run before this rename.
  EXPECT_TRUE(Printers().RenamePrinters());
  // With true, the default goes to the PS record's final name, which 148 checks.
  EXPECT_TRUE(Printers().ApplyDefaultPrinter(true));

  SpoolerView view;
  // The old name no longer opens a printer, so the rename replaced it rather than adding a second
  // printer.
  EXPECT_FALSE(ReadPrinter("Velmora PCL6", &view)) << "the driver name is gone after the rename";
  ASSERT_TRUE(ReadPrinter("ZX-410 PCL6", &view));
  EXPECT_EQ(view.share, "ZX410");
  EXPECT_TRUE(view.attributes & PRINTER_ATTRIBUTE_SHARED);
  EXPECT_EQ(view.port, "FILE:");
  EXPECT_EQ(view.driver, "Velmora PCL6");
  {
    std::u16string name = u"ZX-410 PCL6";
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DWORD value = 0, type = 0, needed = 0;
    char16_t valueName[] = u"QxKept";
    // The value written under the driver name is read back under the final name, so the rename
    // keeps the printer's own data.
    EXPECT_EQ(GetPrinterDataW(h, valueName, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed), 0u);
    EXPECT_EQ(value, 7u);
    ClosePrinter(h);
  }
  ASSERT_TRUE(ReadPrinter("ZX-410 PS", &view));
  EXPECT_FALSE(view.attributes & PRINTER_ATTRIBUTE_SHARED);
  ASSERT_TRUE(ReadPrinter("Velmora Fax", &view)) << "a record not installed now keeps its printer as it was";
  EXPECT_EQ(view.port, "FILE:") << "the port goes to every record marked for it";
  EXPECT_EQ(DefaultPrinter(), "ZX-410 PS");

  // The INF went into the store once; the second default step met it there and counted that.
  EXPECT_TRUE(FileExists("C:\\WINDOWS\\inf\\oem0.inf"));
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\inf\\oem1.inf"));
  // A second copy of the same INF still returns true and adds no oem1.inf.
  EXPECT_TRUE(Printers().CopyOEMInf("C:\\Drivers\\vzx410.inf"));
  EXPECT_FALSE(FileExists("C:\\WINDOWS\\inf\\oem1.inf"));

  std::string log = Log();
  std::vector<std::string> order = {"Set Default Printer (Velmora PS) Success",
                                    "Share Velmora PCL6 Printer with ZX410 share name successfully!",
                                    "Set Velmora PCL6 Printer port as FILE: successfully!",
                                    "Set Velmora PCL6 Printer name as ZX-410 PCL6 successfully!",
                                    "Set Default Printer (ZX-410 PS) Success"};
  // at moves to each line's position, so each line must appear at or after the one before it. A
  // missing line leaves at where it was, so the lines after it are still searched.
  size_t at = 0;
  for (const std::string& line : order) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
  // Pumping delivers the queued messages to the recording window before they are counted.
  setuptest::PumpMessages();
  int broadcasts = 0;
  for (const auto& m : messages) broadcasts += m.message == WM_WININICHANGE;
  // Two default steps ran, so at least two broadcasts are expected.
  EXPECT_GE(broadcasts, 2) << "each default change is broadcast";
  DestroyWindow(window);
}

// Fills all kMaxPrinterSettings slots. nIndex comes back as the slot number, and nItemIndex is
// 20+i, so GetItemPort(24) at 217 finds record 4. Records with an even i are installed: 0, 2, 4, 6
// and 8, five in all.
TEST_F(MyPrinterTest, TheTableKeepsTenRecordsAndAnswersFromThem) {
  for (int i = 0; i < kMaxPrinterSettings; ++i) {
    std::string driver = "Driver " + std::to_string(i), printer = "Printer " + std::to_string(i);
    auto s = Setting(driver.c_str(), printer.c_str(), false, i % 2 == 0);
    s->nItemIndex = 20 + i;
    ASSERT_TRUE(Printers().AddPrinterSetting(s.get()));
    EXPECT_EQ(s->nIndex, i);
  }
  auto eleventh = Setting("Driver 10", "Printer 10", true, true);
  // A full table refuses the eleventh record and keeps its count at 10. A null record is refused
  // as well.
  EXPECT_FALSE(Printers().AddPrinterSetting(eleventh.get()));
  EXPECT_EQ(Printers().GetCount(), 10);
  EXPECT_FALSE(Printers().AddPrinterSetting(nullptr));

  auto out = std::make_unique<PRINTER_SETTING>();
  EXPECT_TRUE(Printers().GetPrinterSetting(9, out.get()));
  EXPECT_STREQ(out->szPrinterName, "Printer 9");
  // Filling the output with 0x55 shows that a failed GetPrinterSetting still clears it: the driver
  // name and nIndex read back as zero.
  std::memset(out.get(), 0x55, sizeof *out);
  EXPECT_FALSE(Printers().GetPrinterSetting(10, out.get()));
  EXPECT_EQ(out->szDriverName[0], 0);
  EXPECT_EQ(out->nIndex, 0);
  // SetPrinterSetting picks its slot by nIndex, so slot 12 is refused.
  out->nIndex = 12;  // a slot outside the table
  EXPECT_FALSE(Printers().SetPrinterSetting(out.get()));

  // No default-marked record: record 0's final name; with one, its driver name.
  char name[64] = {};
  Printers().GetDefaultPrinterName(name, sizeof name);
  EXPECT_STREQ(name, "Printer 0");
  // With no marked record, the marked text is empty and ApplyDefaultPrinter(true) has nothing to
  // apply.
  EXPECT_STREQ(Printers().GetMarkedSettingText(), "");
  EXPECT_FALSE(Printers().ApplyDefaultPrinter(true));
  // Marking record 3 through a get and set round trip changes both answers: its driver name, and
  // its final name as the marked text.
  ASSERT_TRUE(Printers().GetPrinterSetting(3, out.get()));
  out->bDefault = 1;
  ASSERT_TRUE(Printers().SetPrinterSetting(out.get()));
  Printers().GetDefaultPrinterName(name, sizeof name);
  EXPECT_STREQ(name, "Driver 3");
  EXPECT_STREQ(Printers().GetMarkedSettingText(), "Printer 3");

  std::vector<char> list(16384);
  // Names are packed one after another's terminator. "Printer 0" takes 9 bytes plus its
  // terminator, so "Printer 2" starts at offset 10.
  EXPECT_EQ(Printers().MyGetInstalledPrinter(list.data()), 5);
  EXPECT_STREQ(list.data(), "Printer 0");
  EXPECT_STREQ(list.data() + 10, "Printer 2");
  EXPECT_TRUE(Printers().ComparePrinterName("printer 4", "Office"));
  // The same call returns true and then false, so the first call changes what the table holds.
  EXPECT_FALSE(Printers().ComparePrinterName("printer 4", "Office"));
  EXPECT_TRUE(Printers().GetItemPort(24, name, sizeof name));
  EXPECT_FALSE(Printers().GetItemPort(-1, name, sizeof name));
  // The upper-case "DRIVER 1" still finds record 1's driver, while "Driver 10", which was refused
  // at 184, does not.
  EXPECT_TRUE(Printers().MarkPrinterInstalled("DRIVER 1"));
  EXPECT_FALSE(Printers().MarkPrinterInstalled("Driver 10"));
}

TEST_F(MyPrinterTest, SpoolerListsAndNamesInUse) {
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"Office", u"Velmora PCL6"));
  std::vector<char> list(16384);
  int count = 0;
  // Port names come as a terminator-separated list that ends with an empty name. The loop counts
  // it against count, checks that no COM port is listed and that LPT1: is.
  ASSERT_TRUE(Printers().EnumPortNames(list.data(), &count));
  std::vector<std::string> ports;
  for (const char* p = list.data(); *p; p += std::strlen(p) + 1) ports.push_back(p);
  EXPECT_EQ(static_cast<int>(ports.size()), count);
  for (const std::string& port : ports) EXPECT_EQ(port.find("COM"), std::string::npos) << port;
  EXPECT_NE(std::find(ports.begin(), ports.end(), "LPT1:"), ports.end());
  EXPECT_EQ(Printers().MyGetPrinterInPC(list.data()), 1);
  EXPECT_STREQ(list.data(), "Office");
  // The check matches names in any letter case and ignores the printer's own name, also in any
  // case.
  EXPECT_TRUE(Printers().FindPrinterInPC("office", "Other"));
  EXPECT_FALSE(Printers().FindPrinterInPC("Office", "OFFICE")) << "a printer's own name never counts as taken";
  // Renaming to the same name in another case leaves the spooler alone.
  EXPECT_TRUE(Printers().RenamePrinter("Office", "OFFICE"));
  SpoolerView view;
  EXPECT_TRUE(ReadPrinter("Office", &view));
  // A rename of an unknown printer fails, and so does sharing under an empty share name.
  EXPECT_FALSE(Printers().RenamePrinter("Missing", "Other"));
  EXPECT_FALSE(Printers().SharePrinter("Office", ""));
}

// The default printer by the system family the machine reports.
struct DefaultCase {
  const char* name;
  // platformId, major and minor replace the machine profile's version fields. succeeds is the
  // expected result and also picks the log line that must appear.
  DWORD platformId, major, minor;
  bool succeeds;
};

class DefaultPrinterFamilies : public MyPrinterTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultPrinterFamilies, SetsTheDefaultByTheFamilysWay) {
  const DefaultCase& c = GetParam();
  // The profile is changed before the first Printers() call at 269, so the manager is only built
  // on the changed machine.
  platform::MachineProfile profile = m_machine->Profile();
  profile.dwPlatformId = c.platformId;
  profile.dwMajorVersion = c.major;
  profile.dwMinorVersion = c.minor;
  m_machine.SetProfile(profile);
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"Office", u"Velmora PCL6"));
  // The NT 4.0 way reads the printer's entry of the user's Devices key.
  HKEY devices = nullptr;
  // The Devices entry is written in every case, so each family runs with it present.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices", 0, nullptr,
                            0, KEY_WRITE, nullptr, &devices, nullptr),
            ERROR_SUCCESS);
  // 15 bytes are the 14 characters of "winspool,LPT1:" plus the terminator.
  RegSetValueExA(devices, "Office", 0, REG_SZ, reinterpret_cast<const BYTE*>("winspool,LPT1:"), 15);
  RegCloseKey(devices);
  EXPECT_EQ(Printers().SetDefaultPrinter("Office"), c.succeeds);
  // A failed attempt leaves no default at all, so DefaultPrinter reads empty.
  EXPECT_EQ(DefaultPrinter(), c.succeeds ? "Office" : "");
  EXPECT_NE(Log().find(c.succeeds ? "Set Default Printer (Office) Success" : "Set Default Printer (Office) fail"),
            std::string::npos);
}

// Only the Win32s case expects failure. The lambda names each instance by its name field.
INSTANTIATE_TEST_SUITE_P(Families, DefaultPrinterFamilies,
                         ::testing::Values(DefaultCase{"Xp", VER_PLATFORM_WIN32_NT, 5, 1, true},
                                           DefaultCase{"Nt4", VER_PLATFORM_WIN32_NT, 4, 0, true},
                                           DefaultCase{"Win98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, true},
                                           DefaultCase{"Win32s", VER_PLATFORM_WIN32s, 3, 10, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
