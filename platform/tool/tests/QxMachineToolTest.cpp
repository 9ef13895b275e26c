// Tests of the machine tool: the built qxmachine program run as a user would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/RegistryText.h"
#include "platform/testing/TempMachine.h"

namespace {

namespace fs = std::filesystem;

// status stays -1 when fork or waitpid fails or the child does not exit normally, so it never
// matches a real exit code.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Returns the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs qxmachine from the build folder with `args`; stdout and stderr go to files in `scratch`.
Result RunTool(const fs::path& scratch, const std::vector<std::string>& args) {
  // Without QX_BUILD_DIR the tool is looked for under the current directory's bin folder.
  const char* build = std::getenv("QX_BUILD_DIR");
  std::string tool = std::string(build ? build : ".") + "/bin/qxmachine";
  fs::path out = scratch / "stdout", err = scratch / "stderr";
  pid_t pid = ::fork();
  // In the child, file descriptors 1 and 2 are sent to the files before execv. Exit 126 means the
  // redirection failed and 127 means execv failed, neither of which the tool itself returns. _exit
  // skips the parent's atexit handlers and stdio buffers copied by fork.
  if (pid == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
    // argv[0] is the tool path, and the list ends with a null pointer as execv requires; execv
    // does not write through the pointers.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  Result r;
  int status = 0;
  // The files are read only after waitpid, so all of the child's output is in them.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// Each test gets a fresh temporary machine, and the tool's machine is its "made" subfolder.
// scratch and root read scratchMachine, which works because members are initialized in declaration
// order.
class QxMachineToolTest : public ::testing::Test {
 protected:
  // The tool makes its machine inside the test's temporary machine folder, which goes away.
  platform::testing::TempMachine scratchMachine;
  fs::path scratch = scratchMachine->Root();
  std::string root = (scratch / "made").string();
};

// Goes through create, the default profile, a profile change, and a registry dump that shows the
// changed version.
TEST_F(QxMachineToolTest, CreatesShowsAndChangesAMachine) {
  Result r = RunTool(scratch, {"create", root});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("machine ready"), std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(root) / ".machine" / "registry.db"));

  r = RunTool(scratch, {"profile", root});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("MajorVersion=5\n"), std::string::npos) << r.out;

  r = RunTool(scratch, {"profile", root, "set", "MajorVersion=6", "MinorVersion=1", "UserName=Tester"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("MajorVersion=6\n"), std::string::npos) << r.out;
  r = RunTool(scratch, {"profile", root});
  EXPECT_NE(r.out.find("UserName=Tester\n"), std::string::npos) << r.out;

  // The registry's version values follow the profile.
  r = RunTool(scratch, {"reg-dump", root, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"});
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind(text, 0) == 0 is a starts-with check: the dump must begin with the header line and the
  // requested key.
  EXPECT_EQ(r.out.rfind("Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n",
                        0),
            0u)
      << r.out;
  // MajorVersion=6 and MinorVersion=1 appear in the registry as CurrentVersion "6.1".
  EXPECT_NE(r.out.find("\"CurrentVersion\"=\"6.1\"\n"), std::string::npos) << r.out;
}

// The input has CRLF line ends and non-ASCII text and is encoded by the library's own file
// encoder. The dump must match exactly with LF line ends; dword 00000010 is hexadecimal, so 16.
TEST_F(QxMachineToolTest, LoadsAndDumpsRegistryText) {
  ASSERT_EQ(RunTool(scratch, {"create", root}).status, 0);
  std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Tool]\r\n"
      u"\"Name\"=\"Grüße\"\r\n"
      u"\"Count\"=dword:00000010\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Tool\\Sub]\r\n"
      u"@=hex:01,02\r\n";
  fs::path file = scratch / "in.reg";
  std::ofstream(file, std::ios::binary) << platform::registry::EncodeRegistryFile(text);
  Result r = RunTool(scratch, {"reg-load", root, file.string()});
  ASSERT_EQ(r.status, 0) << r.err;

  r = RunTool(scratch, {"reg-dump", root, "HKEY_CURRENT_USER\\Software\\Tool"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Tool]\n"
            "\"Name\"=\"Grüße\"\n"
            "\"Count\"=dword:00000010\n\n"
            "[HKEY_CURRENT_USER\\Software\\Tool\\Sub]\n"
            "@=hex:01,02\n\n");

  // What the tool wrote is what the registry functions read on that machine.
  platform::SetCurrentMachine(platform::Machine::Open(root));
  // The test process reads the value through the registry API on the tool's machine, then switches
  // back to its own machine for the rest of the test.
  DWORD count = 0, size = sizeof count;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Tool", u"Count", RRF_RT_REG_DWORD, nullptr, &count, &size),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(count, 16u);
  platform::SetCurrentMachine(scratchMachine.Get());

  // A dump loads back: the terminal's UTF-8 text is accepted as well.
  fs::path dumped = scratch / "dumped.reg";
  // The dump, saved as the UTF-8 text printed to the terminal, must load back.
  std::ofstream(dumped, std::ios::binary) << r.out;
  r = RunTool(scratch, {"reg-load", root, dumped.string()});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(QxMachineToolTest, RestartCarriesOutThePendingFileOperations) {
  ASSERT_EQ(RunTool(scratch, {"create", root}).status, 0);
  // drive_c is the host folder behind the machine's C:. The operations are recorded in-process
  // with MOVEFILE_DELAY_UNTIL_REBOOT, and the missing source fails only when the restart runs.
  fs::path drive = fs::path(root) / "drive_c";
  std::ofstream(drive / "new.dll") << "new";
  std::ofstream(drive / "old.dll") << "old";
  std::ofstream(drive / "gone.tmp") << "x";
  platform::SetCurrentMachine(platform::Machine::Open(root));
  ASSERT_TRUE(MoveFileExW(u"C:\\new.dll", u"C:\\old.dll", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExW(u"C:\\gone.tmp", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(u"C:\\missing.dll", u"C:\\x.dll", MOVEFILE_DELAY_UNTIL_REBOOT));
  platform::SetCurrentMachine(scratchMachine.Get());

  Result r = RunTool(scratch, {"restart", root});
  ASSERT_EQ(r.status, 0) << r.err;
  // Lines follow the order in which the operations were recorded, and the failed move is still
  // listed.
  EXPECT_EQ(r.out,
            "replace C:\\new.dll -> C:\\old.dll\n"
            "delete C:\\gone.tmp\n"
            "move C:\\missing.dll -> C:\\x.dll: failed, The system cannot find the file specified. "
            "(ERROR_FILE_NOT_FOUND)\n"
            "restarted: 2 of 3 pending file operations carried out\n");
  EXPECT_EQ(ReadFile(drive / "old.dll"), "new");
  EXPECT_FALSE(fs::exists(drive / "new.dll"));
  EXPECT_FALSE(fs::exists(drive / "gone.tmp"));
  // The list is empty after the restart.
  r = RunTool(scratch, {"restart", root});
  // The second restart finds nothing, so a carried-out operation is not run again.
  EXPECT_EQ(r.out, "restarted: 0 of 0 pending file operations carried out\n");
}

TEST_F(QxMachineToolTest, ShowsADialogOfAModuleAsAPicture) {
  ASSERT_EQ(RunTool(scratch, {"create", root}).status, 0);
  // QX_MODULE_DIR must name the folder that holds resmod.dll.
  const char* modules = std::getenv("QX_MODULE_DIR");
  ASSERT_NE(modules, nullptr);
  fs::path picture = scratch / "small.png";
  Result r = RunTool(scratch, {"show-dialog", root, (fs::path(modules) / "resmod.dll").string(), "100", picture.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(picture, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  // Bytes 1 to 3 of the PNG file signature spell "PNG".
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  // A dialog id the module lacks must fail with exit 1.
  Result missing = RunTool(scratch, {"show-dialog", root, (fs::path(modules) / "resmod.dll").string(), "4242", picture.string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot create dialog 4242"), std::string::npos) << missing.err;
}

TEST_F(QxMachineToolTest, ReportsMisuseAndFailures) {
  ASSERT_EQ(RunTool(scratch, {"create", root}).status, 0);
  fs::path bad = scratch / "bad.reg";
  std::ofstream(bad) << "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\"=dword:zz\n";
  fs::path empty = scratch / "not-a-machine";
  fs::create_directories(empty);
  // Each case gives the exit status and a piece of stderr that must appear; label names the case
  // in failure output.
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
    const char* message;  // part of stderr
  } cases[] = {
      {"no command", {}, 2, "no command"},
      {"unknown command", {"frobnicate"}, 2, "unknown command"},
      {"create without folder", {"create"}, 2, "one argument"},
      {"profile set without pairs", {"profile", root, "set"}, 2, "Key=Value"},
      {"profile set without '='", {"profile", root, "set", "MajorVersion"}, 2, "expected Key=Value"},
      {"profile set unknown key", {"profile", root, "set", "Colour=blue"}, 2, "unknown key Colour"},
      {"profile set bad value", {"profile", root, "set", "MajorVersion=six"}, 2, "bad value"},
      {"profile of a folder without machine", {"profile", empty.string()}, 1, "no machine"},
      {"dump with unknown root", {"reg-dump", root, "HKEY_NOWHERE\\X"}, 2, "does not start with"},
      {"dump of a missing key", {"reg-dump", root, "HKEY_CURRENT_USER\\Software\\Missing"}, 1, "no such key"},
      {"load of a missing file", {"reg-load", root, (scratch / "none.reg").string()}, 1, "cannot read"},
      {"load of a malformed file", {"reg-load", root, bad.string()}, 1, "bad.reg:3: dword"},
      {"restart without folder", {"restart"}, 2, "one argument"},
      {"restart of a folder without machine", {"restart", empty.string()}, 1, "no machine"},
  };
  // Each case runs in its own process; a mismatch reports the label and the full stderr.
  for (const Case& c : cases) {
    Result r = RunTool(scratch, c.args);
    EXPECT_EQ(r.status, c.status) << c.label << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
  }
  Result help = RunTool(scratch, {"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qxmachine"), std::string::npos);
  // A refused profile change leaves the profile as it was.
  EXPECT_NE(RunTool(scratch, {"profile", root}).out.find("MajorVersion=5\n"), std::string::npos);
}

}  // namespace
