// Tests of moves and deletions delayed until the machine restarts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kSessionManager[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The pending list as stored: the value's type and its strings (split at every NUL).
LONG ReadList(DWORD* type, std::u16string* text) {
  HKEY key = nullptr;
  LONG err = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key);
  if (err != ERROR_SUCCESS) return err;
  DWORD size = 0;
  err = RegQueryValueExW(key, u"PendingFileRenameOperations", nullptr, type, nullptr, &size);
  text->assign(size / 2, u'\0');
  if (err == ERROR_SUCCESS)
    err = RegQueryValueExW(key, u"PendingFileRenameOperations", nullptr, type, reinterpret_cast<BYTE*>(text->data()),
                           &size);
  RegCloseKey(key);
  return err;
}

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

TEST_F(PendingOperationsTest, ListIsTheSessionManagersValue) {
  Put("WINDOWS/new.dll", "new");
  Put("WINDOWS/system32/old.dll", "old");
  ASSERT_TRUE(MoveFileExW(u"C:\\WINDOWS\\new.dll", u"C:\\WINDOWS\\system32\\old.dll",
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExW(u"C:\\WINDOWS\\gone.tmp", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  DWORD type = 0;
  std::u16string list;
  ASSERT_EQ(ReadList(&type, &list), LONG(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
  const char16_t expected[] =
      u"\\??\\C:\\WINDOWS\\new.dll\0!\\??\\C:\\WINDOWS\\system32\\old.dll\0"
      u"\\??\\C:\\WINDOWS\\gone.tmp\0\0";
  // Each string ends with a NUL (the empty target of the deletion too); the literal's own NUL ends the list.
  EXPECT_EQ(list, std::u16string(expected, std::size(expected)));

  // What another program writes into the value is carried out as well, in order (here with a
  // spare NUL at the end of the list, which ends it as the empty source it reads as).
  Put("tool.exe", "tool");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key), LONG(ERROR_SUCCESS));
  const char16_t written[] = u"\\??\\C:\\tool.exe\0\\??\\C:\\WINDOWS\\tool.exe\0\0";
  std::u16string more = list.substr(0, list.size() - 1) + std::u16string(written, std::size(written));
  ASSERT_EQ(RegSetValueExW(key, u"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(more.c_str()), DWORD(more.size() * 2)),
            LONG(ERROR_SUCCESS));
  RegCloseKey(key);

  std::vector<platform::PendingFileOperation> report;
  EXPECT_EQ(platform::SimulateRestart(&report), 1);  // gone.tmp does not exist
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0].source, u"C:\\WINDOWS\\new.dll");
  EXPECT_EQ(report[0].target, u"C:\\WINDOWS\\system32\\old.dll");
  EXPECT_TRUE(report[0].replace);
  EXPECT_EQ(report[0].result, DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(report[1].target.empty());
  EXPECT_EQ(report[1].result, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(report[2].result, DWORD(ERROR_SUCCESS));
  EXPECT_EQ(Get("WINDOWS/system32/old.dll"), "new");
  EXPECT_EQ(Get("WINDOWS/tool.exe"), "tool");
  // The start takes the value away.
  EXPECT_EQ(ReadList(&type, &list), LONG(ERROR_FILE_NOT_FOUND));
}

TEST_F(PendingOperationsTest, ProcessesRecordingAtOnceLoseNothing) {
  constexpr int kPerProcess = 40;
  auto record = [](char which) {
    return [which] {
      for (int i = 0; i < kPerProcess; ++i) {
        std::string name = std::string("C:\\") + which + std::to_string(i) + ".tmp";
        if (!MoveFileExA(name.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return 1;
      }
      return 0;
    };
  };
  int a = platform::testing::StartChild(record('a'));
  int b = platform::testing::StartChild(record('b'));
  ASSERT_EQ(platform::testing::WaitChild(a), 0);
  ASSERT_EQ(platform::testing::WaitChild(b), 0);
  for (char which : {'a', 'b'})
    for (int i = 0; i < kPerProcess; ++i) Put(std::string(1, which) + std::to_string(i) + ".tmp", "x");
  std::vector<platform::PendingFileOperation> report;
  EXPECT_EQ(platform::SimulateRestart(&report), 0);
  EXPECT_EQ(report.size(), size_t(2 * kPerProcess));
  for (char which : {'a', 'b'})
    for (int i = 0; i < kPerProcess; ++i)
      EXPECT_FALSE(fs::exists(Host(std::string(1, which) + std::to_string(i) + ".tmp"))) << which << i;
}
