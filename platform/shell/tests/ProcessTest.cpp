// CreateProcessW: programs of the machine started for real, their command lines, the platform's
// rules for finding the program, process handles, exit codes and the errors.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ShellTestSupport.h"
#include "platform/ProcessTimes.h"
#include "platform/internal/Paths.h"
#include "platform/testing/SwapPoints.h"
#include "platform/testing/TempMachine.h"

namespace {

using shelltest::InstallPeer;
using shelltest::Recorded;
using shelltest::RunToEnd;

// The helper program is installed in this folder, and Recorded looks up by folder what the program
// wrote about its run: "line", "arg" and "app".
const std::u16string kFolder = u"C:\\Program Files\\QX Help";
// The folder path holds blanks, which the unquoted search cases depend on.
const std::u16string kHelp = kFolder + u"\\help.exe";

// Each test has its own machine, so installed programs and their records don't carry over.
class ProcessTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_F(ProcessTest, StartsTheProgramWithTheWholeCommandLine) {
  ASSERT_TRUE(InstallPeer(kHelp));
  // The arguments cover the split rules: a quoted pair of words, a backslash before a quote, and a
  // trailing backslash with no quote after it.
  std::u16string line = u"\"" + kHelp + u"\" /topic=document \"two words\" a\\\"b c:\\dir\\";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_EQ(pi.dwThreadId, pi.dwProcessId) << "the main thread's host id";
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(GetExitCodeThread(pi.hThread, &code));
  EXPECT_EQ(code, 0u);
  // Reaped by the stand-in: the host child is gone, not a zombie.
  EXPECT_EQ(::waitpid(pid_t(pi.dwProcessId), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  // After CloseHandle the same value is no longer a handle, so using it fails with
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  // The program sees the command line unchanged, its arguments split by the same rules as
  // SplitArguments, and its own full path.
  EXPECT_EQ(Recorded(kFolder, "line"), std::vector<std::string>{platform::Utf16ToUtf8(line)});
  EXPECT_EQ(Recorded(kFolder, "arg"), (std::vector<std::string>{"C:\\Program Files\\QX Help\\help.exe",
                                                                 "/topic=document", "two words", "a\"b", "c:\\dir\\"}));
  EXPECT_EQ(Recorded(kFolder, "app"), std::vector<std::string>{"C:\\Program Files\\QX Help\\help.exe"});
}

TEST_F(ProcessTest, RunningProgramIsStillActiveUntilItEnds) {
  ASSERT_TRUE(InstallPeer(kHelp));
  // The event is manual-reset and named, so the started program can open it by the name given in
  // /wait=. It waits for the event, then ends with the /exit= code.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"QxShellTestGo");
  ASSERT_NE(go, nullptr);
  std::u16string line = u"\"" + kHelp + u"\" /wait=QxShellTestGo /exit=7";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                             &pi));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // While the program runs, its exit code is STILL_ACTIVE, and a wait of 0 ms times out at once.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), DWORD(WAIT_TIMEOUT));
  SetEvent(go);
  HANDLE both[2] = {pi.hProcess, pi.hThread};
  // With TRUE, the wait returns only once both the process and its main thread are signaled.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  // Handles closed while it runs: the stand-in still reaps the program when it ends.
  ResetEvent(go);
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  SetEvent(go);
  // The /proc entry goes away only once the host child has been reaped. Polling it every 2 ms for
  // up to 20 s tells a reaped program from a zombie.
  std::string proc = "/proc/" + std::to_string(pi.dwProcessId);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(std::filesystem::exists(proc)) << "left a zombie";
  CloseHandle(go);
}

// A running program opened by its id: its creation time as its own handle tells it, still active
// until it ends; once it has ended its id opens nothing.
TEST_F(ProcessTest, OpenedByIdWithItsCreationTime) {
  ASSERT_TRUE(InstallPeer(kHelp));
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"QxShellTestOpen");
  ASSERT_NE(go, nullptr);
  std::u16string line = u"\"" + kHelp + u"\" /wait=QxShellTestOpen /exit=3";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
  ASSERT_NE(opened, nullptr);
  FILETIME started{}, again{}, mine{}, zero{};
  FILETIME exit{}, kernel{}, user{};
  ASSERT_TRUE(GetProcessTimes(pi.hProcess, &started, &exit, &kernel, &user));
  ASSERT_TRUE(GetProcessTimes(opened, &again, &exit, &kernel, &user));
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &mine, &exit, &kernel, &user));
  // Both handles report the same creation time, no earlier than this test's own process and later
  // than zero.
  EXPECT_EQ(CompareFileTime(&started, &again), 0);
  EXPECT_GE(CompareFileTime(&started, &mine), 0) << "started after this process";
  EXPECT_GT(CompareFileTime(&started, &zero), 0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(opened, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(opened, &code));
  EXPECT_EQ(code, 0u) << "ended";
  // Once the program has ended, its id opens nothing, with ERROR_INVALID_PARAMETER. Asking for an
  // inheritable handle to this very process also returns null.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, TRUE, GetCurrentProcessId()), nullptr);
  // An event is not a process, so GetProcessTimes fails on it.
  EXPECT_FALSE(GetProcessTimes(go, &again, &exit, &kernel, &user));
  CloseHandle(opened);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(go);
}

// How the program is found: the first token, quoted or not, with the platform's search.
struct FindCase {
  const char* name;
  std::vector<std::u16string> installed;  // where the test program lies
  std::u16string line;
  std::string started;  // the platform path that ran
};

class ProgramSearch : public ProcessTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ProgramSearch, RunsTheProgramThePlatformFinds) {
  const FindCase& c = GetParam();
  for (const auto& path : c.installed) ASSERT_TRUE(InstallPeer(path)) << platform::Utf16ToUtf8(path);
  // RunToEnd returns the program's exit code, which must be 0 here. The link test shows it returns
  // -1 when the start is refused.
  ASSERT_EQ(RunToEnd(c.line), 0) << GetLastError();
  std::string started = c.started;
  // The folder is everything before the last backslash. For "C:\Program.exe" that is "C:", two
  // characters, so a backslash is added to make the root "C:\".
  std::u16string folder = platform::Utf8ToUtf16(started.substr(0, started.rfind('\\')));
  if (folder.size() == 2) folder += u"\\";
  EXPECT_EQ(Recorded(folder, "app"), std::vector<std::string>{started});
}

// The case with "qxpeer" shows that a bare name is found in the system folder, with ".exe" added.
INSTANTIATE_TEST_SUITE_P(
    Shell, ProgramSearch,
    ::testing::Values(
        FindCase{"UnquotedPathWithBlanks", {kHelp}, kHelp + u" /topic=document", "C:\\Program Files\\QX Help\\help.exe"},
        // The platform's own rule: an unquoted path with blanks runs C:\Program.exe when one exists.
        FindCase{"UnquotedPathRunsAProgramPlantedAtTheFirstBlank",
                 {kHelp, u"C:\\Program.exe"},
                 kHelp + u" /topic=document",
                 "C:\\Program.exe"},
        FindCase{"QuotedPathIsTakenWhole", {kHelp, u"C:\\Program.exe"}, u"\"" + kHelp + u"\" /x",
                 "C:\\Program Files\\QX Help\\help.exe"},
        FindCase{"ExeAddedToANameWithoutExtension", {kHelp}, u"\"C:\\Program Files\\QX Help\\help\" /x",
                 "C:\\Program Files\\QX Help\\help.exe"},
        FindCase{"BareNameFromTheSystemFolder", {u"C:\\WINDOWS\\system32\\qxpeer.exe"}, u"qxpeer /x",
                 "C:\\WINDOWS\\system32\\qxpeer.exe"},
        FindCase{"CaseOfTheNameDoesNotMatter", {kHelp}, u"\"c:\\PROGRAM FILES\\qx help\\HELP.EXE\"",
                 "C:\\Program Files\\QX Help\\help.exe"}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  std::u16string line;
  BOOL inherit;
  DWORD flags;
  DWORD error;
};

class StartErrors : public ProcessTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StartErrors, FailWithThePlatformsError) {
  const ErrorCase& c = GetParam();
  ASSERT_TRUE(InstallPeer(kHelp));
  // A text file and a module under program names: neither is a host program.
  HANDLE f = CreateFileW(u"C:\\notes.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, "MZ not a program", 16, &written, nullptr);
  CloseHandle(f);
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"comserver.dll", u"C:\\lib"));
  ASSERT_TRUE(MoveFileExW(u"C:\\lib\\comserver.dll", u"C:\\lib\\server.exe", 0));

  std::u16string line = c.line;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, c.inherit, c.flags, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), c.error);
  // An empty record in the help folder shows that the program installed there never ran.
  EXPECT_TRUE(Recorded(kFolder, "line").empty()) << "nothing ran";
}

// A missing file in an existing folder gives ERROR_FILE_NOT_FOUND, and a missing folder gives
// ERROR_PATH_NOT_FOUND. A quoted argument after a missing name doesn't change that. The over-long
// line names a missing file too, yet it fails with ERROR_INVALID_PARAMETER.
INSTANTIATE_TEST_SUITE_P(
    Shell, StartErrors,
    ::testing::Values(ErrorCase{"MissingFile", u"C:\\Program Files\\QX Help\\gone.exe", FALSE, 0, ERROR_FILE_NOT_FOUND},
                      ErrorCase{"MissingFolder", u"\"C:\\Nowhere\\help.exe\"", FALSE, 0, ERROR_PATH_NOT_FOUND},
                      ErrorCase{"TextFile", u"C:\\notes.exe", FALSE, 0, ERROR_BAD_EXE_FORMAT},
                      ErrorCase{"Module", u"C:\\lib\\server.exe", FALSE, 0, ERROR_BAD_EXE_FORMAT},
                      ErrorCase{"InheritedHandles", kHelp, TRUE, 0, ERROR_INVALID_PARAMETER},
                      ErrorCase{"Suspended", kHelp, FALSE, CREATE_SUSPENDED, ERROR_INVALID_PARAMETER},
                      ErrorCase{"EmptyLine", u"   ", FALSE, 0, ERROR_PATH_NOT_FOUND},
                      ErrorCase{"MissingFileWithQuotedArgument", u"C:\\gone.exe \"a b\"", FALSE, 0, ERROR_FILE_NOT_FOUND},
                      ErrorCase{"LineOverTheLimit", u"C:\\gone.exe " + std::u16string(32767, u'a'), FALSE, 0,
                                ERROR_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(ProcessTest, StartsTheFileItCheckedWhenALinkIsSwappedIn) {
  ASSERT_TRUE(InstallPeer(kHelp));
  std::filesystem::path host;
  // host is the host file behind the platform path, and it is the file the hook replaces.
  ASSERT_TRUE(platform::HostPathFromPlatform(kHelp, host, nullptr));
  // Between the check of the program and its start, the file becomes a link to a host program
  // outside the machine (one that ends with 1 whatever it is given).
  bool swapped = false;
  // The hook runs before the next program start, after the program has been checked.
  platform::testing::BeforeNextProgramStart([&] {
    std::filesystem::remove(host);
    std::filesystem::create_symlink("/bin/false", host);
    swapped = true;
  });
  // Exit code 7 shows the checked machine program ran; /bin/false would have ended with 1.
  EXPECT_EQ(RunToEnd(u"\"" + kHelp + u"\" /exit=7"), 7);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(Recorded(kFolder, "app").size(), 1u) << "the machine's program ran";
  // The link itself is refused from then on.
  EXPECT_EQ(RunToEnd(u"\"" + kHelp + u"\" /exit=7"), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

}  // namespace
