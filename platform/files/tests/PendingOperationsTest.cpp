// Tests of moves and deletions delayed until the machine restarts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;

namespace {

class PendingOperationsTest : public ::testing::Test {
 protected:
  fs::path Host(const std::string& rel) const { return m->DriveRoot('C') / rel; }
  void Put(const std::string& rel, const std::string& text) const { std::ofstream(Host(rel)) << text; }
  std::string Get(const std::string& rel) const {
    std::ifstream in(Host(rel));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  platform::testing::TempMachine m;
};

}  // namespace

TEST_F(PendingOperationsTest, DelayedMoveHappensOnlyAtRestart) {
  Put("WINDOWS/new.dll", "new");
  Put("WINDOWS/system32/old.dll", "old");
  Put("WINDOWS/gone.tmp", "x");
  ASSERT_TRUE(MoveFileExW(u"C:\\WINDOWS\\new.dll", u"C:\\WINDOWS\\system32\\OLD.dll",
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExA("C:\\windows\\gone.tmp", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  // Nothing changes until the restart, in this process or another one.
  EXPECT_EQ(Get("WINDOWS/new.dll"), "new");
  EXPECT_EQ(Get("WINDOWS/system32/old.dll"), "old");
  EXPECT_TRUE(fs::exists(Host("WINDOWS/gone.tmp")));
  EXPECT_EQ(platform::testing::RunInChild([] {
              return GetFileAttributesW(u"C:\\WINDOWS\\new.dll") != INVALID_FILE_ATTRIBUTES ? 0 : 1;
            }),
            0);

  EXPECT_EQ(platform::SimulateRestart(), 0);
  EXPECT_FALSE(fs::exists(Host("WINDOWS/new.dll")));
  EXPECT_EQ(Get("WINDOWS/system32/old.dll"), "new");
  EXPECT_FALSE(fs::exists(Host("WINDOWS/gone.tmp")));
  // The list is empty afterwards: a second restart changes nothing.
  Put("WINDOWS/new.dll", "again");
  EXPECT_EQ(platform::SimulateRestart(), 0);
  EXPECT_EQ(Get("WINDOWS/new.dll"), "again");
}

TEST_F(PendingOperationsTest, OrderReplaceRuleAndScheduleFromAnotherProcess) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  // Recorded by another process of the machine; applied in the order recorded.
  ASSERT_EQ(platform::testing::RunInChild([] {
              bool ok = MoveFileExW(u"C:\\a.txt", u"C:\\c.txt", MOVEFILE_DELAY_UNTIL_REBOOT) &&
                        MoveFileExW(u"C:\\c.txt", u"C:\\d.txt", MOVEFILE_DELAY_UNTIL_REBOOT) &&
                        MoveFileExW(u"C:\\d.txt", u"C:\\b.txt", MOVEFILE_DELAY_UNTIL_REBOOT);
              return ok ? 0 : 1;
            }),
            0);
  // The last move finds b.txt in place and has no replace flag: it fails and leaves both.
  EXPECT_EQ(platform::SimulateRestart(), 1);
  EXPECT_EQ(Get("d.txt"), "a");
  EXPECT_EQ(Get("b.txt"), "b");
  EXPECT_FALSE(fs::exists(Host("a.txt")));
}

TEST_F(PendingOperationsTest, InstallerStyleDeleteAfterRestartAndRefusals) {
  // A file in use is moved onto a fresh temporary name and that name is deleted at restart.
  Put("WINDOWS/busy.dll", "busy");
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(temp, "busy.dll", 0, name), 0u);
  ASSERT_TRUE(MoveFileExA("C:\\WINDOWS\\busy.dll", name, MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_NE(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
  platform::SimulateRestart();
  EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);

  EXPECT_FALSE(MoveFileExW(u"C:\\x", u"C:\\y", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The list is machine-wide state: a restricted user cannot add to it.
  platform::MachineProfile restricted = m->Profile();
  restricted.isRestricted = true;
  restricted.isAdministrator = false;
  m.SetProfile(restricted);
  Put("c.txt", "c");
  EXPECT_FALSE(MoveFileExW(u"C:\\c.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  platform::SimulateRestart();
  EXPECT_TRUE(fs::exists(Host("c.txt")));
}
