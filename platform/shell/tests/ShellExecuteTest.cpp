// ShellExecuteW: documents, folders and addresses recorded and answered from the UI script; what
// cannot be opened fails with the shell's answer and the platform's error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "platform/Shell.h"
#include "platform/internal/Paths.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "ShellTestSupport.h"

namespace {

using platform::testing::UiCall;

class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::ResetUiScript();
    // CreateDirectoryW fails when C:\Docs already exists, and the ASSERT then ends SetUp, so each
    // test relies on starting without that folder.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Docs", nullptr));
    for (const char16_t* file : {u"C:\\Docs\\Manual.pdf", u"C:\\Docs\\setup.exe"}) {
      // CREATE_ALWAYS leaves both files empty; the empty setup.exe is what the NotAProgram case
      // expects to be refused with ERROR_BAD_FORMAT.
      HANDLE f = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(f, INVALID_HANDLE_VALUE);
      CloseHandle(f);
    }
  }

  // Constructed with the fixture, before SetUp runs.
  platform::testing::TempMachine machine_;
};

// Marks a case that queues no scripted answer, so the call takes its own path.
constexpr int kNone = -1;
// All bits set: never compared exactly, only as "greater than 32"; a scripted 33 is given as 33
// and compared exactly.
constexpr UINT_PTR kAnySuccess = ~UINT_PTR(0);

struct Case {
  const char* name;
  const char16_t* file;
  const char16_t* directory;
  int scripted;     // the answer queued for the call, kNone for none
  UINT_PTR result;  // kAnySuccess: any value above 32
  // Expected both from GetLastError after the call and in the recorded call.
  DWORD error;
};

// Lets gtest print a failing parameter by its name rather than by its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ShellExecuteCases : public ShellExecuteTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ShellExecuteCases, AnswersAndRecordsTheCall) {
  const Case& c = GetParam();
  if (c.scripted != kNone) platform::testing::ScriptAnswer("ShellExecute", c.scripted);
  // A nonzero last error before the call means a success case only passes when the call itself
  // sets ERROR_SUCCESS.
  SetLastError(0xDEAD);
  auto result = reinterpret_cast<UINT_PTR>(ShellExecuteW(nullptr, u"open", c.file, u"/x", c.directory, SW_SHOWNORMAL));
  // Read straight after the call, before any check can change the last error.
  DWORD error = GetLastError();
  if (c.result == kAnySuccess) {
    EXPECT_GT(result, 32u);
  } else {
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(error, c.error);
  std::vector<UiCall> calls = platform::testing::UiCalls();
  // Failing calls are recorded as well, so every case, including the empty file name, leaves
  // exactly one record.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "ShellExecute");
  EXPECT_EQ(calls[0].text, c.file);
  EXPECT_EQ(calls[0].error, c.error);
}

// The generator names each test by Case::name, so the names must be unique identifiers; the
// scripted cases show a queued answer replacing the real one, e.g. 0 with ERROR_NOT_ENOUGH_MEMORY.
INSTANTIATE_TEST_SUITE_P(
    Targets, ShellExecuteCases,
    ::testing::Values(
        Case{"Document", u"C:\\Docs\\Manual.pdf", nullptr, kNone, kAnySuccess, ERROR_SUCCESS},
        Case{"DocumentCaseIgnored", u"c:\\docs\\MANUAL.PDF", nullptr, kNone, kAnySuccess, ERROR_SUCCESS},
        Case{"DocumentInTheGivenFolder", u"Manual.pdf", u"C:\\Docs", kNone, kAnySuccess, ERROR_SUCCESS},
        Case{"Folder", u"C:\\Docs\\", nullptr, kNone, kAnySuccess, ERROR_SUCCESS},
        Case{"WebAddress", u"http://192.168.0.20/status.htm", nullptr, kNone, kAnySuccess, ERROR_SUCCESS},
        Case{"MailAddress", u"mailto:service@example.com", nullptr, kNone, kAnySuccess, ERROR_SUCCESS},
        Case{"MissingFile", u"C:\\Docs\\Missing.pdf", nullptr, kNone, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        Case{"MissingBareProgram", u"IEXPLORE.EXE", nullptr, kNone, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        Case{"MissingFolder", u"C:\\Nowhere\\Manual.pdf", nullptr, kNone, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        Case{"NoFile", u"", nullptr, kNone, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        Case{"NotAProgram", u"C:\\Docs\\setup.exe", nullptr, kNone, ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT},
        Case{"ScriptedSuccess", u"C:\\Docs\\Manual.pdf", nullptr, 33, 33, ERROR_SUCCESS},
        Case{"ScriptedNoAssociation", u"C:\\Docs\\Manual.pdf", nullptr, SE_ERR_NOASSOC, SE_ERR_NOASSOC,
             ERROR_NO_ASSOCIATION},
        Case{"ScriptedOutOfResources", u"https://example.com/", nullptr, 0, 0, ERROR_NOT_ENOUGH_MEMORY}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(ShellExecuteTest, RecordHoldsVerbFileParametersAndShowCommand) {
  // The owner is only compared back from the record.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  ASSERT_GT(reinterpret_cast<UINT_PTR>(
                ShellExecuteW(owner, nullptr, u"C:\\Docs\\Manual.pdf", u"/page 3", nullptr, SW_SHOWMAXIMIZED)),
            32u);
  // Null parameters are recorded as an empty detail, as the second record shows.
  ASSERT_GT(reinterpret_cast<UINT_PTR>(ShellExecuteW(nullptr, u"explore", u"C:\\Docs", nullptr, nullptr, SW_SHOW)),
            32u);
  std::vector<UiCall> calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, owner);
  EXPECT_EQ(calls[0].title, u"");  // the default verb
  EXPECT_EQ(calls[0].text, u"C:\\Docs\\Manual.pdf");
  EXPECT_EQ(calls[0].detail, u"/page 3");
  EXPECT_EQ(calls[0].flags, UINT(SW_SHOWMAXIMIZED));
  EXPECT_EQ(calls[1].title, u"explore");
  EXPECT_EQ(calls[1].detail, u"");
  EXPECT_EQ(calls[1].flags, UINT(SW_SHOW));
}

// A program of the machine starts as CreateProcessW would start it; the extended form keeps its
// process handle when asked. Scripted answers stay for documents.
TEST_F(ShellExecuteTest, ProgramsStartAndTheExtendedFormKeepsTheirProcess) {
  ASSERT_TRUE(shelltest::InstallPeer(u"C:\\Tools\\peer.exe"));
  // Queued before the programs start; program starts leave it unused, and it is the first document
  // call below that receives it.
  platform::testing::ScriptAnswer("ShellExecute", SE_ERR_NOASSOC);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS is what makes ShellExecuteExW hand back hProcess.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
  info.lpVerb = u"open";
  info.lpFile = u"C:\\Tools\\peer.exe";
  info.lpParameters = u"/a \"b c\"";
  info.lpDirectory = u"C:\\Tools";
  info.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
  EXPECT_GT(reinterpret_cast<UINT_PTR>(info.hInstApp), 32u);
  ASSERT_NE(info.hProcess, nullptr);
  // Waiting for the peer to end ensures its record is written before started.txt is read.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  // The command line keeps the program path quoted, while the arguments arrive split with "b c" as
  // one.
  EXPECT_EQ(shelltest::Recorded(u"C:\\Tools", "line"),
            std::vector<std::string>{"\"C:\\Tools\\peer.exe\" /a \"b c\""});
  EXPECT_EQ(shelltest::Recorded(u"C:\\Tools", "arg"), (std::vector<std::string>{"C:\\Tools\\peer.exe", "/a", "b c"}));

  // The plain forms start it without a handle; the scripted answer is still there for a document.
  EXPECT_GT(reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, "open", "C:\\Tools\\peer.exe", "/exit=3", nullptr, 1)),
            32u);
  // ShellExecuteA gives no handle, so the test polls up to 200 times 50 ms for the second "app"
  // record.
  for (int i = 0; i < 200 && shelltest::Recorded(u"C:\\Tools", "app").size() < 2; ++i) Sleep(50);
  EXPECT_EQ(shelltest::Recorded(u"C:\\Tools", "app").size(), 2u);
  Sleep(100);  // the program ends right after its record
  SHELLEXECUTEINFOA document{};
  document.cbSize = sizeof document;
  document.fMask = SEE_MASK_NOCLOSEPROCESS;
  document.lpFile = "C:\\Docs\\Manual.pdf";
  // This first document call takes the scripted SE_ERR_NOASSOC, failing with ERROR_NO_ASSOCIATION.
  EXPECT_FALSE(ShellExecuteExA(&document));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_ASSOCIATION));
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(document.hInstApp), UINT_PTR(SE_ERR_NOASSOC));
  EXPECT_EQ(document.hProcess, nullptr);
  // The answer is used up, so the same record now succeeds, still without a process handle for a
  // document.
  ASSERT_TRUE(ShellExecuteExA(&document));
  EXPECT_EQ(document.hProcess, nullptr);

  std::vector<UiCall> calls = platform::testing::UiCalls();
  // Two program starts and both document attempts, the failed one included.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, u"C:\\Tools\\peer.exe");
  EXPECT_EQ(calls[0].detail, u"/a \"b c\"");
  EXPECT_EQ(calls[1].detail, u"/exit=3");
  EXPECT_EQ(calls[2].error, DWORD(ERROR_NO_ASSOCIATION));

  // A missing program, a wrong record.
  info.lpFile = u"C:\\Tools\\none.exe";
  // A nonzero handle beforehand shows that the failure clears hProcess.
  info.hProcess = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(info.hProcess, nullptr);
  // Any cbSize other than sizeof(SHELLEXECUTEINFOW) is refused with ERROR_INVALID_PARAMETER.
  info.cbSize = 12;
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ShellExecuteExW(nullptr));
}

TEST_F(ShellExecuteTest, LinkInThePathIsNotFollowed) {
  std::filesystem::path docs;
  ASSERT_TRUE(platform::HostPathFromPlatform(u"C:\\Docs", docs, nullptr));
  // A host symlink inside C:\Docs pointing to host /etc.
  std::filesystem::create_directory_symlink("/etc", docs / "Outside");
  auto result = reinterpret_cast<UINT_PTR>(
      ShellExecuteW(nullptr, u"open", u"C:\\Docs\\Outside\\hostname", nullptr, nullptr, SW_SHOWNORMAL));
  // Opening through the link is answered with access denied rather than reaching the host folder.
  EXPECT_EQ(result, UINT_PTR(SE_ERR_ACCESSDENIED));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
