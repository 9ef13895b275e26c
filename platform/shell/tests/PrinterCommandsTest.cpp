// PrintUIEntryW and SHInvokePrinterCommandA: the test page as a RAW job in the printer's queue, and
// the commands and printers they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Shell.h"
#include "platform/Spooler.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"

namespace {

// Each test installs one version-3 driver built from three empty files, and two printers using it.
// One printer's name, "Lab / 2", holds blanks and a slash.
class PrinterCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"C:\\src", nullptr);
    for (const char16_t* f : {u"C:\\src\\core.dll", u"C:\\src\\coreui.dll", u"C:\\src\\model.gpd"}) {
      // The driver files only need to exist, so each handle is closed at once.
      CloseHandle(CreateFileW(f, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"Test Driver");
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\core.dll");
    d.pDataFile = const_cast<LPWSTR>(u"C:\\src\\model.gpd");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\coreui.dll");
    // The driver must be added before AddPrinterW can name it in pDriverName.
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    for (const char16_t* name : {u"Office", u"Lab / 2"}) {
      PRINTER_INFO_2W p{};
      p.pPrinterName = const_cast<LPWSTR>(name);
      p.pDriverName = const_cast<LPWSTR>(u"Test Driver");
      p.pPortName = const_cast<LPWSTR>(u"LPT1:");
      // AddPrinterW returns an open printer handle. It is closed at once because only the queue is
      // needed later.
      HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
      ASSERT_NE(h, nullptr) << GetLastError();
      ClosePrinter(h);
    }
  }

  // The jobs of a printer: document name and id.
  static std::vector<JOB_INFO_1W> Jobs(const char16_t* printer, std::vector<BYTE>& storage) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return {};
    DWORD needed = 0, count = 0;
    // The first call, with no buffer, only fills needed. Jobs 0 to 99 are asked for at level 1.
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    storage.assign(needed, 0);
    std::vector<JOB_INFO_1W> jobs;
    // A needed of 0 means an empty queue, so the second call is skipped. The JOB_INFO_1W strings
    // point into storage, so the caller keeps storage alive while it reads pDocument and
    // pDatatype.
    if (needed && EnumJobsW(h, 0, 100, 1, storage.data(), needed, &needed, &count)) {
      auto* first = reinterpret_cast<JOB_INFO_1W*>(storage.data());
      jobs.assign(first, first + count);
    }
    ClosePrinter(h);
    return jobs;
  }

  platform::testing::TempMachine machine_;
};

TEST_F(PrinterCommandsTest, TestPageGoesIntoTheNamedPrintersQueue) {
  // /k asks for the test page and /n names the printer. The quotes keep "Lab / 2" whole, and the
  // Office line shows the switches may come in either order.
  EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/k /n\"Lab / 2\"", 1), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(SHInvokePrinterCommandA(nullptr, PRINTACTION_TESTPAGE, "Office", nullptr, TRUE));
  EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, u"/n Office /k", 1), DWORD(ERROR_SUCCESS));
  std::vector<BYTE> storage;
  std::vector<JOB_INFO_1W> lab = Jobs(u"Lab / 2", storage);
  ASSERT_EQ(lab.size(), 1u);
  EXPECT_EQ(std::u16string(lab[0].pDocument), u"Test Page");
  EXPECT_EQ(std::u16string(lab[0].pDatatype), u"RAW");
  // ReadSpoolFile gives the job's raw bytes. The page names its printer and ends with a form feed.
  std::string page = platform::testing::ReadSpoolFile(lab[0].JobId);
  EXPECT_NE(page.find("Printer: Lab / 2"), std::string::npos) << page;
  EXPECT_EQ(page.back(), '\f');
  // Office got one page from each of the two functions, while Lab / 2 got only its own.
  EXPECT_EQ(Jobs(u"Office", storage).size(), 2u);
}

struct Refusal {
  const char* name;
  const char16_t* line;  // PrintUIEntryW's command line
  DWORD error;
};

// Each refusal reuses the fixture, so it runs against the same two printers and an empty Office
// queue.
class PrinterCommandRefusals : public PrinterCommandsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PrinterCommandRefusals, NothingIsQueued) {
  const Refusal& r = GetParam();
  // PrintUIEntryW reports the error as its return value, not through the last error.
  EXPECT_EQ(PrintUIEntryW(nullptr, nullptr, r.line, 1), r.error);
  std::vector<BYTE> storage;
  EXPECT_TRUE(Jobs(u"Office", storage).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PrinterCommandRefusals,
    ::testing::Values(Refusal{"UnknownPrinter", u"/k /n\"Nowhere\"", ERROR_INVALID_PRINTER_NAME},
                      Refusal{"EmptyName", u"/k /n\"\"", ERROR_INVALID_PRINTER_NAME},
                      Refusal{"NoPrinterNamed", u"/k", ERROR_INVALID_PARAMETER},
                      Refusal{"NoLine", nullptr, ERROR_INVALID_PARAMETER},
                      Refusal{"OtherCommand", u"/dl /n\"Office\"", ERROR_NOT_SUPPORTED},
                      Refusal{"TestPageWithAnotherCommand", u"/k /p /n\"Office\"", ERROR_NOT_SUPPORTED}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(PrinterCommandsTest, ShellPrinterCommandRefusals) {
  EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, PRINTACTION_TESTPAGE, "Nowhere", nullptr, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, PRINTACTION_TESTPAGE, nullptr, nullptr, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // An action other than PRINTACTION_TESTPAGE fails with ERROR_NOT_SUPPORTED.
  EXPECT_FALSE(SHInvokePrinterCommandA(nullptr, 1, "Office", nullptr, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  // Both are found by name in their libraries.
  HMODULE printui = LoadLibraryA("printui.dll"), shell = LoadLibraryA("shell32.dll");
  EXPECT_NE(GetProcAddress(printui, "PrintUIEntryW"), nullptr);
  EXPECT_NE(GetProcAddress(shell, "SHInvokePrinterCommandA"), nullptr);
  std::vector<BYTE> storage;
  EXPECT_TRUE(Jobs(u"Office", storage).empty());
}

}  // namespace
