// CDeviceQuery: COM and the printer around a query on threads of either apartment, the status
// components among the driver's files, the automatic-configuration status, the change stamps and
// the communication-error message.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CDeviceQuery.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"

namespace {

// Every test gets a fresh fixture. SetUp installs the ink-jet printer "Printer", and the component
// tests call InstallWithFiles to add a second printer, "Status", whose driver lists the given
// files.
class CDeviceQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // An ASSERT inside SetUp stops the test before its body runs, and the stream prints the reason
    // InstallPrinter wrote into why.
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", qxtest::PrinterModel::InkJet, &why)) << why;
  }
  // A printer "Status" whose driver ships these dependent files (stub files).
  void InstallWithFiles(const std::vector<std::u16string>& files) {
    // deps is built as a multi-string, the form pDependentFiles is read in: each path ends with a
    // zero, and one extra zero ends the list. For example, two files give "a\0b\0\0".
    std::u16string deps;
    for (const auto& f : files) {
      std::u16string path = u"C:\\qxdriver\\" + f;
      // CREATE_ALWAYS creates each listed file empty, or empties it if it exists, so every
      // dependent path names a real file; only its existence is needed, so the handle is closed at
      // once.
      HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, h);
      CloseHandle(h);
      deps += path + u'\0';
    }
    deps += u'\0';
    // These strings must outlive the AddPrinterDriverW and AddPrinterW calls, because the structs
    // only hold pointers taken from data().
    std::u16string name = u"Status Driver", driver = u"C:\\qxdriver\\rastercore.dll",
                   data = u"C:\\qxdriver\\qxinkjet.gpd", config = u"C:\\qxdriver\\coreui.dll";
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = name.data();
    d.pDriverPath = driver.data();
    d.pDataFile = data.data();
    d.pConfigFile = config.data();
    d.pDependentFiles = deps.data();
    // Level 3 matches the DRIVER_INFO_3W layout; the null first argument means the local machine.
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    std::u16string printer = u"Status", port = u"LPT1:";
    PRINTER_INFO_2W p{};
    p.pPrinterName = printer.data();
    p.pDriverName = name.data();
    p.pPortName = port.data();
    // Only the installation matters, so the printer handle is closed straight away.
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(nullptr, h);
    ClosePrinter(h);
  }
  platform::testing::TempMachine machine;
};

// Open and Close leave the thread's COM as they found it: a sheet thread keeps its single-threaded
// apartment, a thread without COM has none afterwards, a failed Open changes nothing.
TEST_F(CDeviceQueryTest, OpenAndCloseKeepTheThreadsApartment) {
  // The thread enters a single-threaded apartment first, as a property-sheet thread would already
  // have done.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  {
    CDeviceQuery query;
    lstrcpynW(query.m_printerName, u"Printer", 256);
    ASSERT_TRUE(query.Open());
    EXPECT_NE(nullptr, query.m_hPrinter);
    query.Close();
    EXPECT_EQ(nullptr, query.m_hPrinter);
    CDeviceQuery missing;
    lstrcpynW(missing.m_printerName, u"No Such Printer", 256);
    EXPECT_FALSE(missing.Open());
    missing.Close();
  }
  // S_FALSE means COM is already initialized in the same apartment, so the query left the sheet's
  // apartment in place. Both CoInitializeEx calls succeeded (S_OK and S_FALSE), so two
  // CoUninitialize calls are needed to balance them.
  EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) << "the sheet's apartment was left";
  CoUninitialize();
  CoUninitialize();

  // A new thread starts with no COM, so this lambda checks that Open brings its own apartment and
  // Close removes it.
  std::thread([] {
    CDeviceQuery query;
    lstrcpynW(query.m_printerName, u"Printer", 256);
    ASSERT_TRUE(query.Open());
    // In the multithreaded apartment while the query is open.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    query.Close();
    // S_OK proves no apartment is left after Close; any other answer would show Close kept COM
    // initialized.
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) << "the query's apartment was not left";
    CoUninitialize();
    CDeviceQuery missing;
    lstrcpynW(missing.m_printerName, u"No Such Printer", 256);
    EXPECT_FALSE(missing.Open());
    missing.Close();
    // A failed Open on this thread leaves it without COM as well.
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
  }).join();
}

struct ComponentCase {
  const char* name;
  std::vector<std::u16string> files;
  bool found;
};

class CDeviceQueryComponentTest : public CDeviceQueryTest, public ::testing::WithParamInterface<ComponentCase> {};

TEST_P(CDeviceQueryComponentTest, FindStatusComponents) {
  const ComponentCase& c = GetParam();
  InstallWithFiles(c.files);
  CDeviceQuery query;
  lstrcpynW(query.m_printerName, u"Status", 256);
  // Seven zeroed slots, so an entry the call did not fill still has an empty first character and
  // is skipped below.
  WCHAR paths[7][256] = {};
  EXPECT_EQ(c.found, bool(query.FindStatusComponents(paths)));
  // A null array must give the same found result, so the lookup does not depend on having
  // somewhere to write the paths.
  EXPECT_EQ(c.found, bool(query.FindStatusComponents(nullptr)));
  if (c.found) {
    // Each found entry is the upper-cased path of the file in the driver folder.
    bool anyPath = false;
    for (auto& path : paths) {
      if (!path[0]) continue;
      anyPath = true;
      std::u16string p = path;
      // CharUpperW upper-cases the buffer in place and returns it. Comparing that result with the
      // copy p taken beforehand therefore shows the entry was already upper-case.
      EXPECT_EQ(p, std::u16string(CharUpperW(path)));
      EXPECT_NE(std::u16string::npos, p.find(u"\\SPOOL\\DRIVERS\\"));
    }
    EXPECT_TRUE(anyPath);
  }
}

// The name generator turns each case's name into the test-name suffix, so the names must stay
// unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Drivers, CDeviceQueryComponentTest,
    ::testing::Values(
        ComponentCase{"AllSeven",
                      {u"statsrvps.dll", u"statsrv.exe", u"mibagent.exe", u"statsrv.dll", u"devquery.dll",
                       u"mibagentps.dll", u"mibagent.dll"},
                      true},
        ComponentCase{"LibrariesOnly", {u"statsrv.dll", u"mibagent.dll"}, true},
        ComponentCase{"ProgramsInCapitals", {u"STATSRV.EXE", u"MIBAGENT.EXE"}, true},
        ComponentCase{"NoDeviceObjectServer", {u"statsrv.exe", u"devquery.dll"}, false},
        ComponentCase{"NoStatusServer", {u"statsrvps.dll", u"mibagent.exe", u"mibagent.dll"}, false},
        ComponentCase{"None", {u"other.dll"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CDeviceQueryTest, DependentFileAndComClasses) {
  CDeviceQuery query;
  lstrcpynW(query.m_printerName, u"Printer", 256);
  WCHAR path[256] = {};
  // The match ignores case: the file is asked for as "StatRes.DLL", and the path written back
  // holds "\STATRES.DLL".
  EXPECT_TRUE(query.IsDependentFile(path, u"StatRes.DLL"));
  EXPECT_NE(std::u16string::npos, std::u16string(path).find(u"\\STATRES.DLL"));
  EXPECT_FALSE(query.IsDependentFile(path, u"devquery.dll"));
  // The status components are outside servers that this machine does not have.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // The check runs inside a multithreaded apartment entered just for it and left right after.
  EXPECT_FALSE(query.AreComClassesAvailable());
  CoUninitialize();
  // Without a status server the printer is not served: the session stops before the device.
  EXPECT_FALSE(query.RunQuerySession(1));
  EXPECT_EQ(1, query.m_queryState);
}

TEST_F(CDeviceQueryTest, WriteEacStatusInTheUsersStore) {
  CDeviceQuery query;
  lstrcpynW(query.m_printerName, u"Printer", 256);
  ASSERT_TRUE(query.Open());
  // Without the printer's user store nothing is written.
  EXPECT_FALSE(query.WriteEacStatus(3, query.m_hPrinter));
  // Once the user store exists, the same write succeeds.
  query.EnsureUserStoreGuid(u"Printer");
  EXPECT_TRUE(query.WriteEacStatus(3, query.m_hPrinter));
  BYTE* data = nullptr;
  DWORD size = 0;
  // A result of 1 means the value was found. The buffer is allocated by the call and freed with
  // LocalFree; a 4-byte value is read as a DWORD.
  ASSERT_EQ(1, query.ReadUserSetting(query.m_hPrinter, u"QXBIDIInfo", u"EACStatus", &data, &size));
  ASSERT_EQ(4u, size);
  DWORD value = 0;
  std::memcpy(&value, data, 4);
  EXPECT_EQ(3u, value);
  LocalFree(data);
  query.Close();
}

struct StampCase {
  const char* name;
  std::u16string oldList, newList;  // multi-strings without the final empty entry
  DWORD oldCount, newCount;
  bool stamped;
};

class CDeviceQueryStampTest : public CDeviceQueryTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(CDeviceQueryStampTest, NotifyDateOnlyAfterAChange) {
  const StampCase& c = GetParam();
  // Each case runs twice, once for media (0) and once for output bins (1), with a fresh query each
  // time.
  for (int outputBins = 0; outputBins < 2; ++outputBins) {
    CDeviceQuery query;
    lstrcpynW(query.m_printerName, u"Printer", 256);
    ASSERT_TRUE(query.Open());
    // The old stamp is removed first, so any NotifyDate read afterwards comes from this call.
    DeletePrinterDataW(query.m_hPrinter, const_cast<LPWSTR>(u"NotifyDate"));
    // The appended zero ends the last name, and c_str adds one more. For example, "Glossy\0Matte"
    // becomes "Glossy\0Matte\0\0", a complete multi-string.
    std::u16string a = c.oldList + u'\0', b = c.newList + u'\0';
    if (outputBins) {
      query.StampOutputBinNotifyDate(a.c_str(), b.c_str(), c.oldCount, c.newCount);
    } else {
      query.StampMediaNotifyDate(a.c_str(), b.c_str(), c.oldCount, c.newCount);
    }
    std::u16string stamp = qxtest::PrinterDataText(query.m_hPrinter, u"NotifyDate");
    if (c.stamped) {
      // "MM/DD/YYYY:hh:mm:ss"
      ASSERT_EQ(19u, stamp.size()) << std::string(stamp.begin(), stamp.end());
      EXPECT_EQ(u'/', stamp[2]);
      EXPECT_EQ(u'/', stamp[5]);
      EXPECT_EQ(u':', stamp[10]);
      EXPECT_EQ(u':', stamp[13]);
    } else {
      EXPECT_EQ(u"<none>", stamp);
    }
    query.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CDeviceQueryStampTest,
    ::testing::Values(StampCase{"SameNamesOtherCase", std::u16string(u"Glossy\0Matte", 12), std::u16string(u"GLOSSY\0matte", 12), 2, 2, false},
                      StampCase{"OneNameChanged", std::u16string(u"Glossy\0Matte", 12), std::u16string(u"Glossy\0Card", 11), 2, 2, true},
                      StampCase{"CountChanged", u"Glossy", std::u16string(u"Glossy\0Matte", 12), 1, 2, true},
                      StampCase{"BothEmpty", u"", u"", 0, 0, false},
                      StampCase{"ListEndsBeforeItsCount", u"Glossy", std::u16string(u"Glossy\0Matte", 12), 2, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CDeviceQueryTest, CommunicationError) {
  platform::testing::ResetUiScript();
  // The scripted IDOK answers the single message box without a person.
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  CDeviceQuery query;
  lstrcpynW(query.m_printerName, u"Printer", 256);
  EXPECT_TRUE(query.ShowCommunicationError());
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("MessageBox", calls[0].kind);
  // A null owner means the box is shown without a parent window.
  EXPECT_EQ(nullptr, calls[0].owner);
  EXPECT_EQ(u"This command could not be completed because a printer communication error occurred.", calls[0].text);
  EXPECT_EQ(u"For Your Information", calls[0].title);
  EXPECT_EQ(UINT(MB_ICONERROR), calls[0].flags);
  EXPECT_EQ(nullptr, query.StringModule());

  // Without the status text module nothing is shown.
  platform::testing::ResetUiScript();
  CDeviceQuery missing;
  lstrcpynW(missing.m_printerName, u"No Such Printer", 256);
  // Without the text module no box is built, so the call fails and records no UI calls at all.
  EXPECT_FALSE(missing.ShowCommunicationError());
  EXPECT_TRUE(platform::testing::UiCalls().empty());
}

}  // namespace
