// Printer, path and stored-value utilities: component names from the driver INI, help names,
// memory texts, regions, job storage, dates, bin names and the driver data published for tools.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "CDriverHelper.h"
#include "CDriverIniFile.h"
#include "CQueryMemo.h"
#include "CTabData.h"
#include "DrvpanelTestSupport.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/Devices.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Spooler.h"

namespace {

// The fixture driver's INI file. Tests rewrite its ComponentFiles section directly through
// WritePrivateProfileStringW.
const char16_t kIni[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\qxdriver.ini";

class PrinterUtilitiesTest : public DrvpanelFixture {};

TEST_F(PrinterUtilitiesTest, ComponentNamesFromTheDriverIni) {
  CDriverIniFile ini;
  // The path comes back in upper case even though the fixture's file is lower case.
  ASSERT_EQ(ini.FindDriverIniFile(printer_), 1);
  EXPECT_EQ(std::u16string(ini.Path()), u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\QXDRIVER.INI");
  WCHAR name[30];
  // Into a 30-unit buffer, a 28-character name is returned with result 1. A 29-character one gives
  // 0 and the default name instead, and an empty value gives 1 with an empty name.
  ASSERT_EQ(ini.GetComponentFileName(name, u"statres.DLL", u"Component_R_B"), 1);
  EXPECT_EQ(std::u16string(name), u"statres.dll");
  WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"abcdefghijklmnopqrstuvwx.dll", kIni);  // 28
  ASSERT_EQ(ini.GetComponentFileName(name, u"statres.DLL", u"Component_R_B"), 1);
  EXPECT_EQ(std::u16string(name), u"abcdefghijklmnopqrstuvwx.dll");
  WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"abcdefghijklmnopqrstuvwxy.dll", kIni);  // 29
  EXPECT_EQ(ini.GetComponentFileName(name, u"statres.DLL", u"Component_R_B"), 0);
  EXPECT_EQ(std::u16string(name), u"statres.DLL");
  // A default that is itself longer than the buffer also yields 0.
  EXPECT_EQ(ini.GetComponentFileName(name, u"a-default-name-longer-than-30-chars.dll", u"X"), 0);
  WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"", kIni);
  ASSERT_EQ(ini.GetComponentFileName(name, u"statres.DLL", u"Component_R_B"), 1);
  EXPECT_EQ(std::u16string(name), u"");
  // A status module that names a path outside the driver directory is not loaded.
  WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"..\\..\\x.dll", kIni);
  CDriverHelper helper;
  // Loading reads Component_R_B, which now names a relative path that climbs out of the directory,
  // and no module is kept.
  helper.LoadStatusResourceModule(printer_);
  EXPECT_EQ(helper.StringModule(), nullptr);
}

// Within one handler call the driver's record and its component names are read once: a change of
// the INI file meanwhile shows with the next call. The record handed out again is a block of its
// own, usable after the first one is gone.
TEST_F(PrinterUtilitiesTest, DriverRecordAndComponentNamesAreReadOncePerCall) {
  CLocalHelper helper;
  WCHAR name[30];
  {
    // While this memo lives, each INI key is answered once. A rewrite shows only after the scope
    // ends, and a different key is still read fresh.
    CQueryMemo memo;
    ReadComponentFileName(printer_, u"Component_R_B", u"statres.DLL", name);
    EXPECT_EQ(std::u16string(name), u"statres.dll");
    WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_B", u"other.dll", kIni);
    ReadComponentFileName(printer_, u"Component_R_B", u"statres.DLL", name);
    EXPECT_EQ(std::u16string(name), u"statres.dll");
    ReadComponentFileName(printer_, u"Component_R_A", u"uitexts.DLL", name);
    EXPECT_EQ(std::u16string(name), u"uitexts.dll") << "another key is its own question";
    DRIVER_INFO_3W* first = nullptr;
    DRIVER_INFO_3W* again = nullptr;
    ASSERT_TRUE(helper.GetDriverInfo3(printer_, &first));
    ASSERT_TRUE(helper.GetDriverInfo3(printer_, &again));
    ASSERT_NE(first, again);
    std::u16string driver = first->pName, data = first->pDataFile;
    std::vector<std::u16string> files;
    // The dependent files are a multi-string, walked entry by entry (length + 1) up to the empty
    // string that ends it.
    for (const WCHAR* f = first->pDependentFiles; f && *f; f += lstrlenW(f) + 1) files.emplace_back(f);
    // `first` is freed before `again` is read, which shows the second block does not point into
    // the first.
    LocalFree(first);
    EXPECT_EQ(std::u16string(again->pName), driver);
    EXPECT_EQ(std::u16string(again->pDataFile), data);
    std::vector<std::u16string> againFiles;
    for (const WCHAR* f = again->pDependentFiles; f && *f; f += lstrlenW(f) + 1) againFiles.emplace_back(f);
    EXPECT_EQ(againFiles, files);
    LocalFree(again);
  }
  // The memo's scope has ended, so the rewritten "other.dll" is read now.
  ReadComponentFileName(printer_, u"Component_R_B", u"statres.DLL", name);
  EXPECT_EQ(std::u16string(name), u"other.dll");
}

TEST_F(PrinterUtilitiesTest, SmallTestsAndTexts) {
  WCHAR code[3];
  const std::pair<LANGID, const char16_t*> languages[] = {{0x0404, u"HT"}, {0x0C04, u"HC"}, {0x042A, u"EN"},
                                                          {0x0407, u"DE"}, {0x0411, u"JA"}};
  for (const auto& l : languages) {
    // Fills a two-character code into a 3-unit buffer, for example 0x0407 giving "DE" and 0x042A
    // giving "EN".
    CDriverHelper::LanguageToHelpCode(l.first, code);
    EXPECT_EQ(std::u16string(code), l.second) << l.first;
  }
  int low = 0, high = 0;
  // A range fills both bounds, and a single value sets both to it. ParseMemoryOption returns the
  // upper bound of "32-128M", which is 128.
  CDriverHelper::ParseMemoryRange(3, "32-128M", &low, &high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(32, 128));
  CDriverHelper::ParseMemoryRange(3, "48M", &low, &high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(48, 48));
  CDriverHelper::ParseMemoryRange(1, "MB64", &low, &high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(64, 64));
  EXPECT_EQ(CDriverHelper::ParseMemoryOption("32-128M"), 128);

  EXPECT_EQ(CDriverHelper::IsA4Region(), 0) << "United States";
  platform::MachineProfile p = machine_->Profile();
  p.userLocale = 0x0407;
  // The default profile is not an A4 region. Switching the user locale to 0x0407 makes it one.
  machine_.SetProfile(p);
  EXPECT_EQ(CDriverHelper::IsA4Region(), 1) << "Germany";
  // SYSTEMTIME is ordered year, month, day of week, day, so day 5 of month 3 comes out day first
  // as "05/03" under the locale set just above.
  SYSTEMTIME date{2024, 3, 2, 5, 0, 0, 0, 0};
  WCHAR* text = nullptr;
  ASSERT_EQ(CDriverHelper::FormatDate(&date, &text), 1);
  EXPECT_EQ(std::u16string(text), u"05/03/2024");
  LocalFree(text);

  // A zero-filled private devmode. With 2960 at 0 the result is inactive, and with 2960 at 2, 3016
  // at 16 and 3028 at 64 it becomes active.
  std::vector<BYTE> pdm(6224, 0);
  auto set = [&](size_t off, DWORD v) { std::memcpy(&pdm[off], &v, 4); };
  set(1912, 1), set(2960, 0), set(3020, 0);
  EXPECT_EQ(CDriverHelper::IsJobStorageActive(pdm.data()), 0) << "full disk constraint without a disk";
  set(2960, 2), set(3016, 16), set(3028, 64);
  EXPECT_EQ(CDriverHelper::IsJobStorageActive(pdm.data()), 1) << "no disk needed and enough memory";

  CDriverHelper helper;
  DWORD count = 0;
  WCHAR* names = nullptr;
  ASSERT_EQ(helper.GetBinNames(u"Inkjet", u"LPT1:", nullptr, &count, &names), 1);
  EXPECT_EQ(count, 5u);
  // Names are fixed 24-unit slots, so names + 24 is the second of the five bins.
  EXPECT_EQ(std::u16string(names + 24), u"Tray 1");
  LocalFree(names);
}

TEST_F(PrinterUtilitiesTest, DriverDataForTheMakersTools) {
  // The document-properties tree of the fixture's printer. The first publish uses the current
  // selection, which is SerialNumber.
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  // A feature without an item lists its current option only: SerialNumber first.
  CDriverHelper helper;
  ASSERT_EQ(helper.PublishDriverData(tree.Param()), 1);
  // A port of the parallel kind gets the empty job, then the serial number placeholder.
  DWORD needed = 0, jobs = 0;
  // Queries the size with no buffer, then enumerates up to 10 jobs from position 0 at level 1.
  EnumJobsW(printer_, 0, 10, 1, nullptr, 0, &needed, &jobs);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumJobsW(printer_, 0, 10, 1, buf.data(), needed, &needed, &jobs));
  ASSERT_EQ(jobs, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<JOB_INFO_1W*>(buf.data())->pDocument), u"SerialNumberJob");
  WCHAR serial[32] = {};
  DWORD type = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"SerialNumber"), &type, reinterpret_cast<LPBYTE>(serial),
                            sizeof(serial), &needed),
            DWORD(ERROR_SUCCESS));
  // For a parallel port the serial number is not read from the device. The placeholder is stored
  // instead.
  EXPECT_EQ(std::u16string(serial), u"<unavailable>");
  // DriverData: the version of the status module for the maker's tools.
  ASSERT_TRUE(tree.Select("QXDriverData", "DriverData"));
  ASSERT_EQ(helper.PublishDriverData(tree.Param()), 1);
  WCHAR version[64] = {};
  DWORD size = sizeof(version);
  // After selecting DriverData, the status module's version is published under HKLM for the
  // printer's name.
  ASSERT_EQ(CDriverHelper::ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\QXPX Printing System Config\\Inkjet",
                                             u"DriverVersion", nullptr, &type, reinterpret_cast<LPBYTE>(version), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(version), u"6.2.118.7");

  // The user's byte value is created as 0x01 in a new key.
  CTabData tab;
  // Creates the user's store first, and ReadUserByteSetting then returns a new 1-byte value of 1
  // that the caller frees.
  ASSERT_EQ(tab.EnsureUserStoreGuid(u"Inkjet"), 1);
  BYTE* data = nullptr;
  ASSERT_EQ(helper.ReadUserByteSetting(printer_, u"Flags", u"FirstRun", &data, &size), 1);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(data[0], 1);
  LocalFree(data);
}

TEST_F(PrinterUtilitiesTest, NetworkAddressFromThePort) {
  CDriverHelper helper;
  WCHAR address[256] = {};
  // Parallel and USB ports yield 0, and so does a port that no monitor lists.
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"LPT1:", address), 0);
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"USB001", address), 0);
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"LPT4:", address), 0) << "looked up among the monitors: none";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\QX_5200",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // An empty IPAddress (just its 2-byte terminator) makes the lookup fall back to HostName.
  // "qx5200.local" is 12 units, so it takes (12 + 1) * 2 = 26 bytes.
  RegSetValueExW(key, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2);
  RegSetValueExW(key, u"HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"qx5200.local"), 26);
  RegCloseKey(key);
  ASSERT_EQ(helper.GetPrinterNetworkAddress(u"QX_5200", address), 1);
  EXPECT_EQ(std::u16string(address), u"qx5200.local");
  // IEEE 1394 ports: the device interface whose base name and port number match.
  auto device = [](const char16_t* id, DWORD port, const char16_t* link) {
    std::u16string root = std::u16string(
        u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\") + id + u"\\#";
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, (root + u"\\Device Parameters").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &k, nullptr);
    RegSetValueExW(k, u"Base Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"1394_"), 12);
    RegSetValueExW(k, u"Port Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    RegCloseKey(k);
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExW(k, u"SymbolicLink", 0, REG_SZ, reinterpret_cast<const BYTE*>(link),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(link) + 1) * 2));
    RegCloseKey(k);
  };
  device(u"##?#1394#A", 2, u"\\\\?\\1394#DISK#A");
  // Result 0 means no matching SBP-2 device. Result 7 means one matched but gave no address,
  // whether it cannot be opened, is silent, or answers all zeros. Result 1 means success.
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"1394_2", address), 0) << "the link does not name an SBP-2 device";
  device(u"##?#1394#B", 2, u"\\\\?\\SBP2#PRINTER#B");
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"1394_2", address), 7) << "the device cannot be opened";
  int device1394 = platform::testing::ListenDevice(u"\\\\?\\SBP2#PRINTER#B");
  ASSERT_GE(device1394, 0);
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"1394_2", address), 7) << "the device does not answer the INQUIRY";
  close(device1394);
  // A device that answers the INQUIRY with its address, one whose address is all zeros, and one
  // that stays silent.
  ASSERT_TRUE(platform::testing::SetSbp2Device(u"\\\\?\\SBP2#PRINTER#B", std::array<unsigned char, 4>{0, 0, 0, 0}));
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"1394_2", address), 7) << "an all-zero address";
  ASSERT_TRUE(platform::testing::SetSbp2Device(u"\\\\?\\SBP2#PRINTER#B", std::nullopt));
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"1394_2", address), 7) << "no answer";
  ASSERT_TRUE(platform::testing::SetSbp2Device(u"\\\\?\\SBP2#PRINTER#B", std::array<unsigned char, 4>{192, 168, 7, 21}));
  ASSERT_EQ(helper.GetPrinterNetworkAddress(u"1394_2", address), 1);
  EXPECT_EQ(std::u16string(address), u"192.168.7.21");
  EXPECT_EQ(helper.GetPrinterNetworkAddress(u"1394_3", address), 0) << "no device behind that port";
  // Published with its flag, and offered.
  PRINTER_INFO_2W change{};
  change.pPortName = const_cast<LPWSTR>(u"QX_5200");
  change.Priority = 1;
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&change), 0));
  OEMCUIPPARAM param{};
  param.hPrinter = printer_;
  param.pPrinterName = const_cast<LPWSTR>(u"Inkjet");
  ASSERT_EQ(helper.PublishEwsAddress(&param), 1);
  WCHAR stored[64] = {};
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXEWSIPAddress"), &type, reinterpret_cast<LPBYTE>(stored), sizeof(stored),
                  &needed);
  // The published value is the host name followed by ",0", and the address may then be offered.
  EXPECT_EQ(std::u16string(stored), u"qx5200.local,0");
  EXPECT_EQ(helper.CanOfferEwsAddress(printer_), 1);
  // The IEEE 1394 port: the device's address is published; a silent device leaves it in place.
  HKEY port1394 = nullptr;
  // The port is created under a monitor's Ports key before the printer is moved to it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\USB Monitor\\Ports\\1394_2", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &port1394, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(port1394);
  change.pPortName = const_cast<LPWSTR>(u"1394_2");
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&change), 0)) << GetLastError();
  ASSERT_EQ(helper.PublishEwsAddress(&param), 1);
  GetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXEWSIPAddress"), &type, reinterpret_cast<LPBYTE>(stored), sizeof(stored),
                  &needed);
  EXPECT_EQ(std::u16string(stored), u"192.168.7.21,0");
  ASSERT_TRUE(platform::testing::SetSbp2Device(u"\\\\?\\SBP2#PRINTER#B", std::nullopt));
  // A silent device makes publishing return 0 and leaves the earlier value as it was.
  EXPECT_EQ(helper.PublishEwsAddress(&param), 0);
  std::memset(stored, 0, sizeof(stored));
  GetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXEWSIPAddress"), &type, reinterpret_cast<LPBYTE>(stored), sizeof(stored),
                  &needed);
  EXPECT_EQ(std::u16string(stored), u"192.168.7.21,0") << "kept while the device does not answer";
}

}  // namespace

namespace {

TEST_F(PrinterUtilitiesTest, ProductHelpRegisteredForTheDriversTopics) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  CDriverHelper helper;
  WCHAR path[256] = {};
  // The help registry path is built from the printer's name. Listing it leaves the
  // QXDisplayPrintingHelp selection as it was.
  ASSERT_EQ(helper.GetProductHelpRegPath(tree.Param(), path), 1);
  EXPECT_EQ(std::u16string(path), u"SOFTWARE\\Corvane\\QX Printing\\Help\\Inkjet");
  EXPECT_EQ(tree.Setting("QXDisplayPrintingHelp"), "RegPath") << "the listing restores the selection";
  EXPECT_EQ(helper.IsProductHelpAvailable(tree.Param(), 9), 0) << "no program registered yet";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t program[] = u"C:\\Program Files\\QX\\help.exe";
  // sizeof includes the terminator.
  RegSetValueExW(key, u"ProductHelp", 0, REG_SZ, reinterpret_cast<const BYTE*>(program), sizeof(program));
  RegCloseKey(key);
  EXPECT_EQ(helper.IsProductHelpAvailable(tree.Param(), 9), 1);
  EXPECT_EQ(helper.IsProductHelpAvailable(tree.Param(), 7), 1);
  // Topics 9 and 7 are known, 5 is not, and a null parameter gives 0.
  EXPECT_EQ(helper.IsProductHelpAvailable(tree.Param(), 5), 0) << "no such topic";
  EXPECT_EQ(helper.IsProductHelpAvailable(nullptr, 9), 0);
  // A user who may not change the machine's settings is offered the program too.
  SetProfile(false);
  EXPECT_EQ(helper.IsProductHelpAvailable(tree.Param(), 9), 1);
}

}  // namespace

namespace {

// The shell peer is installed here as help.exe and records its command line beside itself in
// started.txt.
const std::u16string kHelpFolder = u"C:\\Program Files\\QX";

// The lines the test program recorded beside itself once it has run, waiting a bounded time for
// it to write them ("line=..." for the command line); empty when it did not run.
std::vector<std::string> StartedLines(bool expectRun) {
  std::string text;
  // When no run is expected the deadline is now, so the do-while reads the file exactly once.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(expectRun ? 20 : 0);
  do {
    HANDLE f = CreateFileW((kHelpFolder + u"\\started.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    text.clear();
    if (f != INVALID_HANDLE_VALUE) {
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
      CloseHandle(f);
    }
    // "end\n" marks that the program finished writing. Until it appears, reading is retried every
    // 2 ms up to the 20-second limit.
    if (text.find("end\n") != std::string::npos || !expectRun) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct ProductHelpCase {
  const char* name;
  int topic;
  std::u16string value;    // the registered ProductHelp command (none when empty)
  bool withTerminator;
  std::u16string started;  // the command line the program saw; empty: nothing starts
};

class ProductHelpLaunch : public DrvpanelFixture, public ::testing::WithParamInterface<ProductHelpCase> {};

TEST_P(ProductHelpLaunch, StartsTheRegisteredProgramWithTheTopic) {
  const ProductHelpCase& c = GetParam();
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"qxshellpeer.exe", kHelpFolder));
  // Renamed so the registered command's path resolves to the peer.
  ASSERT_TRUE(MoveFileExW((kHelpFolder + u"\\qxshellpeer.exe").c_str(), (kHelpFolder + u"\\help.exe").c_str(), 0));
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  CDriverHelper helper;
  if (!c.value.empty()) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\QX Printing\\Help\\Inkjet", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // kQuoted is 30 units, so it takes 62 bytes with the terminator and 60 without. The
    // ValueWithoutTerminator case shows the unterminated value is still read whole.
    DWORD bytes = static_cast<DWORD>((c.value.size() + (c.withTerminator ? 1 : 0)) * 2);
    RegSetValueExW(key, u"ProductHelp", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value.c_str()), bytes);
    RegCloseKey(key);
  }
  // The program is read from the machine's settings, which a user who may not change them reads too.
  SetProfile(false);
  // Returns 1 only when a program was started with a command for a known topic.
  EXPECT_EQ(helper.LaunchProductHelp(tree.Param(), c.topic), c.started.empty() ? 0 : 1);
  auto lines = StartedLines(!c.started.empty());
  if (c.started.empty()) {
    EXPECT_TRUE(lines.empty()) << "nothing may start";
    return;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "line=" + platform::Utf16ToUtf8(c.started));
  // The started command never exceeds 259 units.
  EXPECT_LE(c.started.size(), 259u);
  EXPECT_EQ(tree.Setting("QXDisplayPrintingHelp"), "RegPath") << "the listing restores the selection";
}

const std::u16string kQuoted = u"\"C:\\Program Files\\QX\\help.exe\"";
// This is 30 + 4 + 300 = 334 units, so LongValueIsCut expects its first 259.
const std::u16string kLong = kQuoted + u" /x=" + std::u16string(300, u'a');

// In TopicCutToFit the value is 30 + 1 + 220 = 251 units, and adding " /topic=" (8) reaches
// exactly 259. The topic word itself does not fit and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Drvpanel, ProductHelpLaunch,
    ::testing::Values(
        ProductHelpCase{"DocumentTopic", 9, kQuoted, true, kQuoted + u" /topic=document"},
        ProductHelpCase{"PaperQualityTopic", 7, kQuoted, true, kQuoted + u" /topic=paper"},
        ProductHelpCase{"UnknownTopic", 5, kQuoted, true, u""},
        ProductHelpCase{"NoProgramRegistered", 9, u"", true, u""},
        ProductHelpCase{"ValueWithoutTerminator", 9, kQuoted, false, kQuoted + u" /topic=document"},
        // The command is cut at 259 characters: the value's head, then as much of the topic as fits.
        ProductHelpCase{"LongValueIsCut", 9, kLong, true, kLong.substr(0, 259)},
        ProductHelpCase{"TopicCutToFit", 9, kQuoted + u" " + std::u16string(250 - kQuoted.size(), u'b'), true,
                        kQuoted + u" " + std::u16string(250 - kQuoted.size(), u'b') + u" /topic="}),
    [](const ::testing::TestParamInfo<ProductHelpCase>& info) { return std::string(info.param.name); });

TEST_F(PrinterUtilitiesTest, ContextHelpShowsThePopupTopicOfTheControl) {
  // Clears recorded UI calls so that exactly the two ShowContextHelp calls below are counted.
  platform::testing::ResetUiScript();
  CDriverHelper helper;
  WCHAR* help = nullptr;
  ASSERT_EQ(helper.GetHtmlHelpPath(printer_, &help), 1);
  std::u16string path(help);
  LocalFree(help);
  // The help path carries a "::" part after the file name. Only the part before it is a file on
  // disk.
  std::u16string file = path.substr(0, path.find(u"::"));
  HWND page = CreateWindowExW(0, u"Static", u"Paper/Quality", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  HWND control = CreateWindowExW(0, u"Button", u"Print on both sides", WS_CHILD | WS_VISIBLE, 10, 10, 160, 24, page,
                                 reinterpret_cast<HMENU>(1207), nullptr, nullptr);
  // With no file on disk the call returns 0 and records ERROR_FILE_NOT_FOUND. An empty file
  // created at that path is enough for the second call.
  EXPECT_EQ(CDriverHelper::ShowContextHelp(control, 1207, 70012, path.c_str()), 0) << "the help file is not there";
  HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  ASSERT_EQ(CDriverHelper::ShowContextHelp(control, 1207, 70012, path.c_str()), 1);

  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].error, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(calls[1].kind, "HtmlHelp");
  EXPECT_EQ(calls[1].flags, UINT(HH_TP_HELP_WM_HELP));
  EXPECT_EQ(calls[1].text, path);
  // The detail pairs the control id with its topic as "1207=70012".
  EXPECT_EQ(calls[1].detail, u"1207=70012");
  EXPECT_EQ(calls[1].error, 0u);
  HWND popup = FindWindowW(u"QxHelpPopup", nullptr);
  ASSERT_NE(popup, nullptr);
  WCHAR text[128] = {};
  GetWindowTextW(popup, text, 128);
  EXPECT_NE(std::u16string(text).find(u"Help topic 70012 for control 1207"), std::u16string::npos);
  EXPECT_TRUE(platform::testing::SnapshotWindow(popup, platform::testing::PictureFolder() + "/drvpanel_context_help.png"));
  // Closes the help windows before the page that owns the control is destroyed.
  HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  DestroyWindow(page);
}

}  // namespace
