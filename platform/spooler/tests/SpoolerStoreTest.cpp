// The spooler's stored state under stress: job records that no name can break, jobs changed while
// they spool, job ids that wrap, and printer changes made by several processes at once or cut
// short by a kill.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"

using platform::testing::TempMachine;

namespace {

void WriteTextFile(const std::u16string& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(f);
}

// Adds a printer on LPT1:; the error, ERROR_SUCCESS when it was added.
DWORD AddPrinter(const std::u16string& name, const char16_t* comment = u"", const char16_t* location = u"") {
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(name.c_str());
  p.pDriverName = const_cast<LPWSTR>(u"Test Driver");
  p.pPortName = const_cast<LPWSTR>(u"LPT1:");
  p.pComment = const_cast<LPWSTR>(comment);
  p.pLocation = const_cast<LPWSTR>(location);
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (!h) return GetLastError();
  ClosePrinter(h);
  return ERROR_SUCCESS;
}

HANDLE Open(const std::u16string& name, ACCESS_MASK access = PRINTER_ACCESS_USE) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE h = nullptr;
  return OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, &defaults) ? h : nullptr;
}

// Starts a document on the handle and writes `data`; the job id.
DWORD StartJob(HANDLE h, const std::u16string& document, const std::string& data = "data") {
  DOC_INFO_1W doc{const_cast<LPWSTR>(document.c_str()), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  DWORD written = 0;
  if (id) WritePrinter(h, const_cast<char*>(data.data()), DWORD(data.size()), &written);
  return id;
}

// A job as GetJobW level 2 reports it (id 0 when there is none).
struct Job {
  DWORD id = 0, status = 0;
  std::u16string document, user, printer;
};

Job GetJob(HANDLE h, DWORD id) {
  DWORD needed = 0;
  GetJobW(h, id, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed + 8);
  Job job;
  if (!GetJobW(h, id, 2, buffer.data(), DWORD(buffer.size()), &needed)) return job;
  auto* info = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
  job.id = info->JobId;
  job.status = info->Status;
  job.document = info->pDocument;
  job.user = info->pUserName;
  job.printer = info->pPrinterName;
  return job;
}

DWORD JobCount(HANDLE h) {
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 1000, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 8);
  return EnumJobsW(h, 0, 1000, 1, buffer.data(), DWORD(buffer.size()), &needed, &count) ? count : 0xFFFFFFFF;
}

// The printer as GetPrinterW level 2 reports it (empty name when it cannot be opened).
struct Printer {
  std::u16string name, port, driver, comment, location;
};

Printer GetPrinter(const std::u16string& name) {
  Printer p;
  HANDLE h = Open(name);
  if (!h) return p;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed + 8);
  if (GetPrinterW(h, 2, buffer.data(), DWORD(buffer.size()), &needed)) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    p = Printer{info->pPrinterName, info->pPortName, info->pDriverName, info->pComment, info->pLocation};
  }
  ClosePrinter(h);
  return p;
}

// A machine with one driver and the printer "Office" on LPT1:.
class SpoolerStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"C:\\src", nullptr);
    for (const char16_t* f : {u"C:\\src\\core.dll", u"C:\\src\\coreui.dll", u"C:\\src\\model.gpd"}) WriteTextFile(f, "x");
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"Test Driver");
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\core.dll");
    d.pDataFile = const_cast<LPWSTR>(u"C:\\src\\model.gpd");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\coreui.dll");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    ASSERT_EQ(AddPrinter(u"Office"), DWORD(ERROR_SUCCESS));
  }

  void BecomeUser(const char16_t* name, bool administrator) {
    platform::MachineProfile p = machine_->Profile();
    p.isAdministrator = administrator;
    p.userName = name;
    machine_.SetProfile(p);
  }

  TempMachine machine_;
};

// ---------------------------------------------------------------------------------------------
// Job records

struct NameCase {
  const char* name;
  std::u16string document;
};

class JobRecordNameTest : public SpoolerStoreTest, public ::testing::WithParamInterface<NameCase> {};

// Whatever a document is called, its record keeps the name whole and nothing else changes.
TEST_P(JobRecordNameTest, DocumentNameIsKeptWholeAndChangesNoOtherField) {
  HANDLE h = Open(u"Office");
  DWORD id = StartJob(h, GetParam().document);
  ASSERT_NE(id, 0u) << GetLastError();
  ASSERT_TRUE(EndDocPrinter(h));
  Job job = GetJob(h, id);
  EXPECT_EQ(job.id, id);
  EXPECT_TRUE(job.document == GetParam().document) << "document of " << job.document.size() << " units";
  EXPECT_EQ(job.user, machine_->Profile().userName);
  EXPECT_EQ(job.status, DWORD(JOB_STATUS_COMPLETE));
  EXPECT_EQ(JobCount(h), 1u);
  ClosePrinter(h);
}

INSTANTIATE_TEST_SUITE_P(
    Names, JobRecordNameTest,
    ::testing::Values(NameCase{"LineBreakWithAnotherId", u"Report\nJobId=1"},
                      NameCase{"LineBreakWithAnotherOwnerAndStatus", u"Report\nUser=Victim\nStatus=0\r\n"},
                      NameCase{"EscapesAndControls", u"a\\x0A\\\\b\t\x01\x7f=c"},
                      NameCase{"LoneSurrogatesAndAPair", std::u16string(u"x\xD800y\xDC00z") + u"\xD83D\xDE00"},
                      NameCase{"Long", std::u16string(20000, u'L') + u"\n" + std::u16string(5000, u'\x4e2d')}),
    [](const auto& info) { return std::string(info.param.name); });

// A user who names a document after another user's job gets neither that job's id nor its
// owner: deleting the victim's job stays refused.
TEST_F(SpoolerStoreTest, ForgedDocumentNameCannotTakeAnotherUsersJob) {
  BecomeUser(u"Alice", false);
  HANDLE alice = Open(u"Office");
  DWORD victim = StartJob(alice, u"Payroll");
  ASSERT_TRUE(EndDocPrinter(alice));
  ClosePrinter(alice);

  BecomeUser(u"Mallory", false);
  HANDLE mallory = Open(u"Office");
  std::u16string forged = u"x\nJobId=" + platform::Utf8ToUtf16(std::to_string(victim)) + u"\nUser=Mallory";
  DWORD own = StartJob(mallory, forged);
  ASSERT_NE(own, 0u);
  ASSERT_TRUE(EndDocPrinter(mallory));
  EXPECT_FALSE(SetJobW(mallory, victim, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  Job payroll = GetJob(mallory, victim);
  EXPECT_EQ(payroll.document, u"Payroll");
  EXPECT_EQ(payroll.user, u"Alice");
  EXPECT_EQ(GetJob(mallory, own).document, forged);
  EXPECT_EQ(JobCount(mallory), 2u);
  ClosePrinter(mallory);
}

// A printer whose name holds a line break keeps its jobs.
TEST_F(SpoolerStoreTest, PrinterNameWithLineBreakKeepsItsJobs) {
  ASSERT_EQ(AddPrinter(u"Annex\nDesk"), DWORD(ERROR_SUCCESS));
  HANDLE h = Open(u"Annex\nDesk");
  ASSERT_NE(h, nullptr);
  DWORD id = StartJob(h, u"Memo");
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(JobCount(h), 1u);
  EXPECT_EQ(GetJob(h, id).printer, u"Annex\nDesk");
  ClosePrinter(h);
}

// Names with a lone surrogate are kept as they are: two printers or users whose names differ only
// there are not taken for one another.
TEST_F(SpoolerStoreTest, NamesWithLoneSurrogatesStayApart) {
  const std::u16string lone = std::u16string(u"P") + char16_t(0xD800);
  const std::u16string replaced = u"P\xFFFD";
  ASSERT_EQ(AddPrinter(lone), DWORD(ERROR_SUCCESS));
  ASSERT_EQ(AddPrinter(replaced), DWORD(ERROR_SUCCESS));
  HANDLE first = Open(lone);
  HANDLE second = Open(replaced);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  BecomeUser((std::u16string(u"Al") + char16_t(0xDC00)).c_str(), false);
  DWORD id = StartJob(first, u"Memo");
  ASSERT_TRUE(EndDocPrinter(first));
  EXPECT_EQ(JobCount(first), 1u);
  EXPECT_EQ(JobCount(second), 0u) << "the job shows under its own printer only";
  EXPECT_EQ(GetJob(first, id).printer, lone);
  EXPECT_EQ(GetJob(first, id).user, std::u16string(u"Al") + char16_t(0xDC00));

  BecomeUser(u"Al\xFFFD", false);
  EXPECT_FALSE(SetJobW(first, id, 0, nullptr, JOB_CONTROL_DELETE)) << "another user's job";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(JobCount(first), 1u);
  ClosePrinter(first);
  ClosePrinter(second);
}

// ---------------------------------------------------------------------------------------------
// What SetJobW does while a job spools holds when the document ends.

struct WhileSpoolingCase {
  const char* name;
  DWORD command;            // level 0 command, 0 for a rename (level 1)
  bool listed;              // the job is still in the queue after EndDocPrinter
  DWORD status;             // its status then
  std::u16string document;  // its document name then
};

class ChangedWhileSpoolingTest : public SpoolerStoreTest, public ::testing::WithParamInterface<WhileSpoolingCase> {};

TEST_P(ChangedWhileSpoolingTest, EndDocPrinterHonoursTheStoredRecord) {
  const WhileSpoolingCase& c = GetParam();
  HANDLE writer = Open(u"Office");
  DWORD id = StartJob(writer, u"Draft");
  ASSERT_NE(id, 0u);
  HANDLE other = Open(u"Office");
  if (c.command) {
    ASSERT_TRUE(SetJobW(other, id, 0, nullptr, c.command));
  } else {
    JOB_INFO_1W info{};
    info.pDocument = const_cast<LPWSTR>(u"Final");
    info.Priority = 1;
    ASSERT_TRUE(SetJobW(other, id, 1, reinterpret_cast<LPBYTE>(&info), 0));
  }
  ASSERT_TRUE(EndDocPrinter(writer));
  Job job = GetJob(other, id);
  EXPECT_EQ(job.id != 0, c.listed);
  if (c.listed) {
    EXPECT_EQ(job.status, c.status);
    EXPECT_EQ(job.document, c.document);
  }
  if (c.command == JOB_CONTROL_PAUSE) {
    // The paused job waited whole; resumed, it is delivered.
    ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_RESUME));
    EXPECT_EQ(GetJob(other, id).status, DWORD(JOB_STATUS_COMPLETE));
  }
  EXPECT_EQ(platform::testing::ReadSpoolFile(id), "data");
  ClosePrinter(other);
  ClosePrinter(writer);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedWhileSpoolingTest,
    ::testing::Values(WhileSpoolingCase{"Deleted", JOB_CONTROL_DELETE, false, 0, u""},
                      WhileSpoolingCase{"Paused", JOB_CONTROL_PAUSE, true, JOB_STATUS_PAUSED, u"Draft"},
                      WhileSpoolingCase{"Renamed", 0, true, JOB_STATUS_COMPLETE, u"Final"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Job ids

// After 99999 the ids start at 1 again, passing over the ids of jobs still queued.
TEST_F(SpoolerStoreTest, WrappedJobIdPassesOverQueuedJobs) {
  HANDLE h = Open(u"Office");
  DWORD first = StartJob(h, u"Kept", "first job");
  ASSERT_EQ(first, 1u);
  ASSERT_TRUE(EndDocPrinter(h));
  HKEY print = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print", 0, KEY_ALL_ACCESS,
                          &print),
            ERROR_SUCCESS);
  DWORD next = 99999;
  ASSERT_EQ(RegSetValueExW(print, u"NextJobId", 0, REG_DWORD, reinterpret_cast<BYTE*>(&next), 4), ERROR_SUCCESS);
  RegCloseKey(print);
  DWORD last = StartJob(h, u"Last", "last");
  EXPECT_EQ(last, 99999u);
  ASSERT_TRUE(EndDocPrinter(h));
  DWORD wrapped = StartJob(h, u"Wrapped", "wrapped");
  EXPECT_EQ(wrapped, 2u);
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(GetJob(h, first).document, u"Kept");
  EXPECT_EQ(platform::testing::ReadSpoolFile(first), "first job");
  // A deleted job's id may be taken again.
  ASSERT_TRUE(SetJobW(h, first, 0, nullptr, JOB_CONTROL_DELETE));
  next = 1;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print", 0, KEY_ALL_ACCESS,
                          &print),
            ERROR_SUCCESS);
  RegSetValueExW(print, u"NextJobId", 0, REG_DWORD, reinterpret_cast<BYTE*>(&next), 4);
  RegCloseKey(print);
  EXPECT_EQ(StartJob(h, u"Reused"), 1u);
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
}

// ---------------------------------------------------------------------------------------------
// Empty lists and environments

TEST_F(SpoolerStoreTest, EmptyPrinterListNeedsNoBufferAndUnknownEnvironmentIsRefused) {
  HANDLE h = Open(u"Office", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  DWORD needed = 99, count = 99;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) << GetLastError();
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows NT R9000"), 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ENVIRONMENT));
  EXPECT_TRUE(EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows IA64"), 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------------------------------------
// Several processes

// Two processes adding the same printers at once: each printer is added once, and whole.
TEST_F(SpoolerStoreTest, TwoProcessesAddingOnePrinterAddItOnce) {
  constexpr int kPrinters = 20;
  auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  auto adder = [&] {
    std::this_thread::sleep_until(start);
    int added = 0;
    for (int i = 0; i < kPrinters; ++i) {
      if (AddPrinter(u"Race " + platform::Utf8ToUtf16(std::to_string(i)), u"Both", u"Here") == ERROR_SUCCESS) ++added;
    }
    return added;
  };
  int one = platform::testing::StartChild(adder), two = platform::testing::StartChild(adder);
  int added = platform::testing::WaitChild(one) + platform::testing::WaitChild(two);
  EXPECT_EQ(added, kPrinters);
  for (int i = 0; i < kPrinters; ++i) {
    Printer p = GetPrinter(u"Race " + platform::Utf8ToUtf16(std::to_string(i)));
    EXPECT_EQ(p.port, u"LPT1:") << i;
    EXPECT_EQ(p.driver, u"Test Driver") << i;
    EXPECT_EQ(p.location, u"Here") << i;
  }
}

// A printer deleted while another process keeps changing it stays deleted.
TEST_F(SpoolerStoreTest, PrinterDeletedWhileAnotherProcessChangesItStaysDeleted) {
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(AddPrinter(u"Busy"), DWORD(ERROR_SUCCESS));
    HANDLE admin = Open(u"Busy", PRINTER_ALL_ACCESS);
    int changer = platform::testing::StartChild([] {
      HANDLE h = Open(u"Busy", PRINTER_ALL_ACCESS);
      for (int i = 0; i < 3000; ++i) {
        PRINTER_INFO_2W info{};
        std::u16string comment = u"Change " + platform::Utf8ToUtf16(std::to_string(i));
        info.pComment = comment.data();
        info.Priority = 1;
        if (!SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0)) break;
      }
      return 0;
    });
    // Deleted while the other process is busy changing it.
    for (int wait = 0; wait < 1000 && GetPrinter(u"Busy").comment.size() < 9; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(DeletePrinter(admin)) << GetLastError();
    ClosePrinter(admin);
    EXPECT_EQ(platform::testing::WaitChild(changer), 0);
    HANDLE back = Open(u"Busy");
    EXPECT_EQ(back, nullptr) << "round " << round << ": the deleted printer came back";
    if (back) ClosePrinter(back);
    if (HANDLE h = Open(u"Busy", PRINTER_ALL_ACCESS)) {
      DeletePrinter(h);
      ClosePrinter(h);
    }
  }
}

// What a read of a printer gave is not given again once the printer changed: whether this process
// or another changed it, through the spooler or in the registry directly, and whatever spelling of
// the name the read uses.
TEST_F(SpoolerStoreTest, PrinterReadFollowsChangesOfEveryProcess) {
  // Each change gives the comment (or, in the registry, the location) a new text; 0 when done.
  auto throughSpooler = [](const std::u16string& text) {
    HANDLE h = Open(u"Office", PRINTER_ALL_ACCESS);
    PRINTER_INFO_2W info{};
    info.pComment = const_cast<LPWSTR>(text.c_str());
    info.Priority = 1;
    BOOL done = h && SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0);
    if (h) ClosePrinter(h);
    return done ? 0 : 1;
  };
  auto inRegistry = [](const std::u16string& text) {
    HKEY key = nullptr;
    LONG err = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                             KEY_SET_VALUE, &key);
    if (err == ERROR_SUCCESS) {
      err = RegSetValueExW(key, u"Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           DWORD((text.size() + 1) * 2));
      RegCloseKey(key);
    }
    return err == ERROR_SUCCESS ? 0 : 1;
  };
  for (bool otherProcess : {false, true}) {
    for (bool registry : {false, true}) {
      std::u16string text = std::u16string(otherProcess ? u"Theirs" : u"Mine") + (registry ? u" (registry)" : u"");
      SCOPED_TRACE(platform::Utf16ToUtf8(text));
      Printer before = GetPrinter(u"Office");
      ASSERT_EQ(before.name, u"Office");
      ASSERT_NE(registry ? before.location : before.comment, text);
      auto change = [&] { return registry ? inRegistry(text) : throughSpooler(text); };
      ASSERT_EQ(otherProcess ? platform::testing::RunInChild(change) : change(), 0);
      for (const char16_t* spelling : {u"Office", u"OFFICE", u"office"}) {
        Printer after = GetPrinter(spelling);
        EXPECT_EQ(registry ? after.location : after.comment, text) << platform::Utf16ToUtf8(spelling);
        EXPECT_EQ(after.port, u"LPT1:");
      }
    }
  }
}

// A process killed in the middle of a printer change leaves all of it: the next use of the
// spooler finishes it.
struct KilledChangeCase {
  const char* name;
  bool existsBefore;
  DWORD (*change)();
  Printer expected;  // empty name: the printer is gone
};

class KilledPrinterChangeTest : public SpoolerStoreTest, public ::testing::WithParamInterface<KilledChangeCase> {};

TEST_P(KilledPrinterChangeTest, LeavesAllOfTheChange) {
  const KilledChangeCase& c = GetParam();
  if (c.existsBefore) {
    ASSERT_EQ(AddPrinter(u"Fresh", u"Added", u"Hall"), DWORD(ERROR_SUCCESS));
  }
  int status = platform::testing::RunInChild([&c] {
    platform::testing::KillDuringNextPrinterChange();
    return int(c.change());
  });
  ASSERT_EQ(status, 128 + SIGKILL) << "the change was not cut short";
  Printer p = GetPrinter(u"Fresh");
  EXPECT_EQ(p.name, c.expected.name);
  EXPECT_EQ(p.port, c.expected.port);
  EXPECT_EQ(p.driver, c.expected.driver);
  EXPECT_EQ(p.comment, c.expected.comment);
  EXPECT_EQ(p.location, c.expected.location);
  // Added again: refused while it exists, added whole when it is gone.
  EXPECT_EQ(AddPrinter(u"Fresh", u"Again", u"Again"),
            c.expected.name.empty() ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_PRINTER_ALREADY_EXISTS));
}

DWORD AddFresh() { return AddPrinter(u"Fresh", u"Added", u"Hall"); }

DWORD ChangeFresh() {
  HANDLE h = Open(u"Fresh", PRINTER_ALL_ACCESS);
  PRINTER_INFO_2W info{};
  info.pPortName = const_cast<LPWSTR>(u"LPT2:");
  info.pComment = const_cast<LPWSTR>(u"Changed");
  info.pLocation = const_cast<LPWSTR>(u"Attic");
  info.Priority = 1;
  return SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0) ? ERROR_SUCCESS : GetLastError();
}

DWORD DeleteFresh() {
  HANDLE h = Open(u"Fresh", PRINTER_ALL_ACCESS);
  return DeletePrinter(h) ? ERROR_SUCCESS : GetLastError();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KilledPrinterChangeTest,
    ::testing::Values(
        KilledChangeCase{"Add", false, AddFresh, {u"Fresh", u"LPT1:", u"Test Driver", u"Added", u"Hall"}},
        KilledChangeCase{"Set", true, ChangeFresh, {u"Fresh", u"LPT2:", u"Test Driver", u"Changed", u"Attic"}},
        KilledChangeCase{"Delete", true, DeleteFresh, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A process killed while it spools a job, and a handle closed without ending its document, leave
// no job spooling for ever: the job ends deleted.
TEST_F(SpoolerStoreTest, JobWhoseWriterIsGoneDoesNotStaySpooling) {
  int status = platform::testing::RunInChild([] {
    HANDLE h = Open(u"Office");
    if (!StartJob(h, u"Cut short")) return 1;
    ::kill(::getpid(), SIGKILL);
    return 2;
  });
  ASSERT_EQ(status, 128 + SIGKILL);
  HANDLE h = Open(u"Office");
  EXPECT_EQ(JobCount(h), 0u);
  HANDLE closed = Open(u"Office");
  DWORD id = StartJob(closed, u"Closed early");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(GetJob(h, id).status, DWORD(JOB_STATUS_SPOOLING));
  ClosePrinter(closed);
  EXPECT_EQ(JobCount(h), 0u);
  ClosePrinter(h);
}

}  // namespace
