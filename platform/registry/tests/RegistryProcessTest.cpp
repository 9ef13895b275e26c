// Tests of the registry shared by processes: visibility, concurrent writers, a writer killed mid-run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "platform/internal/RegistryEdit.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::RunInChild;
using platform::testing::StartChild;
using platform::testing::TempMachine;
using platform::testing::WaitChild;

constexpr LONG kOk = ERROR_SUCCESS;

HKEY OpenShared(REGSAM sam = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  LONG err = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, sam, nullptr, &key, nullptr);
  return err == kOk ? key : nullptr;
}

LONG SetDword(HKEY key, const std::u16string& name, DWORD value) {
  return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The DWORD value `name`, or the error code as a negative number.
long long GetDword(HKEY key, const std::u16string& name) {
  DWORD value = 0, size = sizeof value, type = 0;
  LONG err = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (err != kOk) return -err;
  return type == REG_DWORD && size == 4 ? (long long)value : -1;
}

std::u16string Name(const char* prefix, int n) {
  std::string s = prefix + std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Reads one int from `fd`, waiting at most `ms`; -1 when none came in time.
int ReadIntWithin(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int n = -1;
  if (::poll(&p, 1, ms) != 1 || ::read(fd, &n, sizeof n) != sizeof n) return -1;
  return n;
}

// Waits at most `ms` for child `pid`; a child still running then is killed. Returns its status.
int WaitChildWithin(int pid, int ms) {
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  pollfd p{pidfd, POLLIN, 0};
  if (pidfd < 0 || ::poll(&p, 1, ms) != 1) ::kill(pid, SIGKILL);
  if (pidfd >= 0) ::close(pidfd);
  return WaitChild(pid);
}

DWORD ValueCount(HKEY key) {
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            kOk);
  return values;
}

TEST(RegistryProcessTest, WritesOfOneProcessAreReadByAnother) {
  TempMachine machine;
  HKEY key = OpenShared();
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(SetDword(key, u"Value", 1), kOk);
  ASSERT_EQ(GetDword(key, u"Value"), 1);  // now in this process's cache

  int rc = RunInChild([] {
    HKEY k = OpenShared();
    if (!k || GetDword(k, u"Value") != 1) return 1;
    if (SetDword(k, u"Value", 2) != kOk || SetDword(k, u"FromChild", 3) != kOk) return 2;
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(GetDword(key, u"Value"), 2);
  EXPECT_EQ(GetDword(key, u"FromChild"), 3);

  // Deletions are seen too: of a value, and of the key behind an open handle.
  rc = RunInChild([] {
    HKEY k = OpenShared();
    if (!k || RegDeleteValueW(k, u"FromChild") != kOk) return 1;
    RegCloseKey(k);
    return RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Shared") == kOk ? 0 : 2;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(GetDword(key, u"FromChild"), -LONG(ERROR_KEY_DELETED));
  EXPECT_EQ(SetDword(key, u"Value", 4), LONG(ERROR_KEY_DELETED));
  RegCloseKey(key);
}

// A process's own writes keep the rest of its cache; another process's write in between must
// still be seen, in the key it wrote and in the listings.
TEST(RegistryProcessTest, AnotherProcessesWriteIsSeenAfterThisProcessWrote) {
  TempMachine machine;
  HKEY key = OpenShared();
  ASSERT_NE(key, nullptr);
  HKEY other = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other,
                            nullptr),
            kOk);
  ASSERT_EQ(SetDword(key, u"Mine", 1), kOk);
  ASSERT_EQ(SetDword(other, u"Theirs", 1), kOk);
  for (int round = 2; round < 5; ++round) {
    // Both keys are in this process's cache now.
    ASSERT_EQ(GetDword(key, u"Mine"), round - 1);
    ASSERT_EQ(GetDword(other, u"Theirs"), round - 1);
    int rc = RunInChild([round] {
      HKEY k = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, KEY_ALL_ACCESS, &k) != kOk) return 1;
      if (SetDword(k, u"Theirs", DWORD(round)) != kOk) return 2;
      HKEY sub = nullptr;
      if (RegCreateKeyExW(k, Name("Sub", round).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) != kOk)
        return 3;
      RegCloseKey(sub);
      RegCloseKey(k);
      return 0;
    });
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(SetDword(key, u"Mine", DWORD(round)), kOk);  // this process's own write comes after theirs
    EXPECT_EQ(GetDword(key, u"Mine"), round);
    EXPECT_EQ(GetDword(other, u"Theirs"), round) << "round " << round;
    DWORD subkeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(other, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              kOk);
    EXPECT_EQ(subkeys, DWORD(round - 1));
  }
  RegCloseKey(other);
  RegCloseKey(key);
}

TEST(RegistryProcessTest, ProcessesOpeningANewMachineAtOnceAllSucceed) {
  // The first open of a machine creates its database; processes racing to do it take turns.
  for (int round = 0; round < 5; ++round) {
    TempMachine machine;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<int> children;
    for (int i = 0; i < 8; ++i) {
      children.push_back(StartChild([i, &start] {
        ::close(start[1]);
        char go = 0;
        if (::read(start[0], &go, 1) != 1) return 3;  // all begin together
        HKEY k = OpenShared();
        return k && SetDword(k, Name("p", i), DWORD(i)) == kOk ? 0 : 1;
      }));
    }
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "gggggggg", 8), 8);
    ::close(start[1]);
    for (int pid : children) EXPECT_EQ(WaitChild(pid), 0) << "round " << round;
    HKEY key = OpenShared(KEY_READ);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(ValueCount(key), 8u);
    RegCloseKey(key);
  }
}

TEST(RegistryProcessTest, TwoProcessesWritingAtOnceLoseNothing) {
  TempMachine machine;
  HKEY key = OpenShared();
  ASSERT_NE(key, nullptr);
  constexpr int kPerProcess = 1000;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  auto writer = [&](const char* prefix) {
    return [&, prefix] {
      ::close(start[1]);
      char go = 0;
      if (::read(start[0], &go, 1) != 1) return 3;  // both begin together
      HKEY k = OpenShared();
      if (!k) return 1;
      for (int n = 0; n < kPerProcess; ++n)
        if (SetDword(k, Name(prefix, n), DWORD(n)) != kOk) return 2;
      return 0;
    };
  };
  int a = StartChild(writer("a"));
  int b = StartChild(writer("b"));
  ::close(start[0]);
  ASSERT_EQ(::write(start[1], "gg", 2), 2);
  ::close(start[1]);
  EXPECT_EQ(WaitChild(a), 0);
  EXPECT_EQ(WaitChild(b), 0);

  EXPECT_EQ(ValueCount(key), DWORD(2 * kPerProcess));
  int wrong = 0;
  for (const char* prefix : {"a", "b"})
    for (int n = 0; n < kPerProcess; ++n) wrong += GetDword(key, Name(prefix, n)) != n;
  EXPECT_EQ(wrong, 0);
  RegCloseKey(key);
}

TEST(RegistryProcessTest, WriterKilledMidRunLeavesEveryReturnedWrite) {
  TempMachine machine;
  HKEY key = OpenShared();
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(SetDword(key, u"Before", 1), kOk);
  ASSERT_EQ(ValueCount(key), 1u);  // cached in this process

  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  int pid = StartChild([&] {
    ::close(reports[0]);
    HKEY k = OpenShared();
    if (!k) return 1;
    std::string payload(512, 'p');  // bigger transactions: more time inside them
    for (int n = 0;; ++n) {
      std::u16string name = Name("v", n);
      if (RegSetValueExW(k, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(payload.data()),
                         DWORD(payload.size())) != kOk ||
          SetDword(k, Name("d", n), DWORD(n)) != kOk)
        return 2;
      if (::write(reports[1], &n, sizeof n) != sizeof n) return 3;  // reported only once both returned
    }
  });
  ::close(reports[1]);
  std::set<int> returned;
  int n = 0;
  while (returned.size() < 300 && ::read(reports[0], &n, sizeof n) == sizeof n) returned.insert(n);
  ::kill(pid, SIGKILL);
  while (::read(reports[0], &n, sizeof n) == sizeof n) returned.insert(n);
  ::close(reports[0]);
  EXPECT_EQ(WaitChild(pid), 128 + SIGKILL);
  ASSERT_GE(returned.size(), 300u);

  // The database is intact.
  sqlite3* db = nullptr;
  std::string path = (machine->StateDir() / "registry.db").string();
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  sqlite3_close(db);

  // Every write that returned is there, seen through the handle whose cache predates them.
  int missing = 0;
  for (int r : returned) missing += GetDword(key, Name("d", r)) != r;
  EXPECT_EQ(missing, 0);
  EXPECT_GE(ValueCount(key), DWORD(1 + 2 * returned.size()));
  EXPECT_EQ(GetDword(key, u"Before"), 1);

  // The killed writer's lock is gone: the store takes writes again, and other processes see them.
  ASSERT_EQ(SetDword(key, u"After", 5), kOk);
  EXPECT_EQ(RunInChild([] {
              HKEY k = OpenShared(KEY_READ);
              return k && GetDword(k, u"After") == 5 ? 0 : 1;
            }),
            0);
  RegCloseKey(key);
}

TEST(RegistryProcessTest, WriterKilledWithAForkedChildLeavesTheRegistryWritable) {
  TempMachine machine;
  HKEY key = OpenShared();
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(SetDword(key, u"Before", 1), kOk);
  int reports[2], go[2];
  ASSERT_EQ(::pipe(reports), 0);
  ASSERT_EQ(::pipe(go), 0);
  // The writer starts a child that outlives it, then is killed while it holds the writer lock.
  int writer = StartChild([&] {
    HKEY k = OpenShared();
    if (!k || SetDword(k, u"FromWriter", 1) != kOk) return 1;
    int child = StartChild([&] {
      int n = 0;
      if (::read(go[0], &n, sizeof n) != sizeof n) return 1;
      // The child's own first write does not wait for the lock its parent held.
      HKEY c = OpenShared();
      int ok = c && SetDword(c, u"FromChild", 3) == kOk ? 1 : 0;
      return ::write(reports[1], &ok, sizeof ok) == sizeof ok ? 0 : 1;
    });
    if (::write(reports[1], &child, sizeof child) != sizeof child) return 2;
    platform::registry::EditValue(k, u"Edited", [](bool*, DWORD*, std::string*) -> LONG {
      ::kill(::getpid(), SIGKILL);
      return ERROR_SUCCESS;
    });
    return 3;
  });
  int child = ReadIntWithin(reports[0], 10000);
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitChild(writer), 128 + SIGKILL);

  // Another process writes at once (its first registry call included), while the child lives on.
  EXPECT_EQ(WaitChildWithin(StartChild([] {
                              HKEY k = OpenShared();
                              return k && SetDword(k, u"FromOther", 2) == kOk ? 0 : 1;
                            }),
                            10000),
            0);
  int n = 1;
  ASSERT_EQ(::write(go[1], &n, sizeof n), sizeof n);
  EXPECT_EQ(ReadIntWithin(reports[0], 10000), 1);
  ::kill(child, SIGKILL);  // not this process's child: it reported, and goes now at the latest
  EXPECT_EQ(SetDword(key, u"After", 4), kOk);
  EXPECT_EQ(GetDword(key, u"FromOther"), 2);
  EXPECT_EQ(GetDword(key, u"FromChild"), 3);
  EXPECT_EQ(GetDword(key, u"Edited"), -LONG(ERROR_FILE_NOT_FOUND));
  for (int fd : {reports[0], reports[1], go[0], go[1]}) ::close(fd);
  RegCloseKey(key);
}

TEST(RegistryProcessTest, ChildForkedDuringAnotherThreadsTransactionWritesAtOnce) {
  TempMachine machine;
  HKEY key = OpenShared();
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(SetDword(key, u"Before", 1), kOk);
  std::promise<void> inside, forked;
  std::thread editor([&] {
    platform::registry::EditValue(key, u"Edited", [&](bool* exists, DWORD* type, std::string* data) -> LONG {
      inside.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      *exists = true;
      *type = REG_DWORD;
      data->assign(4, '\x02');
      return ERROR_SUCCESS;
    });
    forked.get_future().wait();  // ends only once the fork is done
  });
  inside.get_future().wait();
  // The fork happens while the other thread is inside its transaction (or waits for its end): the
  // child's own writes go through at once, as they would without that thread.
  int child = StartChild([] {
    HKEY k = OpenShared();
    return k && SetDword(k, u"FromChild", 3) == kOk ? 0 : 1;
  });
  forked.set_value();
  editor.join();
  EXPECT_EQ(WaitChildWithin(child, 10000), 0);
  EXPECT_EQ(GetDword(key, u"FromChild"), 3);
  EXPECT_EQ(GetDword(key, u"Edited"), 0x02020202);
  RegCloseKey(key);
}

}  // namespace
