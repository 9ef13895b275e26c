// Tests of named events, mutexes and semaphores: one object per name for every process of the
// machine, shared by real processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Base.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::RunInChild;
using platform::testing::StartChild;
using platform::testing::TempMachine;
using platform::testing::WaitChild;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class NamedObjectsTest : public ::testing::Test {
 protected:
  TempMachine machine;
};

TEST_F(NamedObjectsTest, SecondCreateOpensTheSameObject) {
  SetLastError(ERROR_INVALID_HANDLE);
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"Ready");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"Ready");  // its arguments do not apply
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(second, first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(second);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // still manual reset

  HANDLE opened = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, u"Ready");
  ASSERT_NE(opened, nullptr);
  ResetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
}

TEST_F(NamedObjectsTest, TheObjectEndsWithItsLastHandle) {
  HANDLE a = CreateSemaphoreW(nullptr, 0, 3, u"Counter");
  HANDLE b = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, u"Counter");
  ASSERT_NE(b, nullptr);
  ReleaseSemaphore(a, 2, nullptr);
  CloseHandle(a);
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(b, 1, &previous));  // alive while b is open
  EXPECT_EQ(previous, 2);
  CloseHandle(b);
  SetLastError(0);
  EXPECT_EQ(OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, u"Counter"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE again = CreateSemaphoreW(nullptr, 1, 1, u"Counter");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // a new object
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  CloseHandle(again);
}

TEST_F(NamedObjectsTest, NamesFollowThePlatformRules) {
  HANDLE plain = CreateMutexW(nullptr, FALSE, u"Lock");
  ASSERT_NE(plain, nullptr);
  // One session per machine: the prefixes name the same object.
  for (const char16_t* name : {u"Global\\Lock", u"Local\\Lock"}) {
    HANDLE h = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(h);
  }
  // ANSI names reach the same objects.
  HANDLE ansi = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\Lock");
  ASSERT_NE(ansi, nullptr);
  CloseHandle(ansi);
  // ... in the machine's ANSI code page, here 1251.
  platform::MachineProfile cyrillic = machine->Profile();
  cyrillic.ansiCodePage = 1251;
  machine.SetProfile(cyrillic);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "\xD1\xEE\xE1\xFB\xF2\xE8\xE5");  // "Событие"
  ASSERT_NE(event, nullptr);
  HANDLE wide = OpenEventW(SYNCHRONIZE, FALSE, u"Событие");
  EXPECT_NE(wide, nullptr);
  CloseHandle(wide);
  CloseHandle(event);
  // Names are case-sensitive.
  HANDLE other = CreateMutexW(nullptr, FALSE, u"LOCK");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(other);

  struct Case {
    const char16_t* name;
    DWORD error;
  };
  std::u16string longName(MAX_PATH + 1, u'x');
  for (const Case& c : {Case{u"Lock", ERROR_INVALID_HANDLE},  // held by a mutex, asked as an event
                        Case{u"Missing", ERROR_FILE_NOT_FOUND}, Case{u"A\\B", ERROR_PATH_NOT_FOUND},
                        Case{longName.c_str(), ERROR_FILENAME_EXCED_RANGE}}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.name).substr(0, 12));
    SetLastError(0);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 1, 1, u"Global\\Lock"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(plain);
}

TEST_F(NamedObjectsTest, AccessOfAnOpenedHandleIsChecked) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Gate");
  HANDLE waitOnly = OpenEventA(SYNCHRONIZE, FALSE, "Gate");
  HANDLE setOnly = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Gate");
  ASSERT_TRUE(waitOnly && setOnly);
  SetLastError(0);
  EXPECT_FALSE(SetEvent(waitOnly));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(SetEvent(setOnly));
  EXPECT_EQ(WaitForSingleObject(setOnly, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
  CloseHandle(event);
  CloseHandle(waitOnly);
  CloseHandle(setOnly);
}

TEST_F(NamedObjectsTest, NamedObjectsNeedAMachine) {
  platform::SetCurrentMachine(nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"NoMachine"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  HANDLE unnamed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(unnamed, nullptr);
  CloseHandle(unnamed);
}

TEST_F(NamedObjectsTest, WaitAllAcrossNamedAndLocalObjects) {
  HANDLE namedEvent = CreateEventW(nullptr, FALSE, FALSE, u"Part1");
  HANDLE namedSemaphore = CreateSemaphoreW(nullptr, 1, 1, u"Part2");
  HANDLE localEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE set[] = {namedEvent, namedSemaphore, localEvent};
  EXPECT_EQ(WaitForMultipleObjects(3, set, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(3, set, FALSE, 0), WAIT_OBJECT_0 + 1);
  ReleaseSemaphore(namedSemaphore, 1, nullptr);

  // A local object set by a thread of this process wakes a wait that sleeps on the machine.
  std::thread setter([&] {
    SleepMs(20);
    SetEvent(localEvent);
    SleepMs(20);
    SetEvent(namedEvent);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForMultipleObjects(3, set, TRUE, 5000), WAIT_OBJECT_0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  setter.join();
  EXPECT_EQ(WaitForSingleObject(namedSemaphore, 0), WAIT_TIMEOUT);  // taken by the wait-all
  for (HANDLE h : set) CloseHandle(h);
}

// Two processes take turns under a named semaphore of count 1: each marks a shared file while
// it holds the semaphore and fails when it finds the other's mark.
int TakeTurns(const std::filesystem::path& marker, int rounds) {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, "TurnStile");
  if (!semaphore) return 10;
  for (int i = 0; i < rounds; ++i) {
    if (WaitForSingleObject(semaphore, 5000) != WAIT_OBJECT_0) return 11;
    int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0) return 12;  // the other process is inside as well
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    ::unlink(marker.c_str());
    if (!ReleaseSemaphore(semaphore, 1, nullptr)) return 13;
  }
  CloseHandle(semaphore);
  return 0;
}

TEST_F(NamedObjectsTest, NamedSemaphoreSerialisesTwoProcesses) {
  std::filesystem::path marker = machine->Root() / "inside";
  int first = StartChild([&] { return TakeTurns(marker, 40); });
  int second = StartChild([&] { return TakeTurns(marker, 40); });
  EXPECT_EQ(WaitChild(first), 0);
  EXPECT_EQ(WaitChild(second), 0);
}

TEST_F(NamedObjectsTest, MutexOfAnEndedProcessIsAcquiredAsAbandoned) {
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"Held");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Shared");
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    ResetEvent(held);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"Release");
    int child = StartChild([&] {
      HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"Shared");
      HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Held");
      HANDLE r = OpenEventW(SYNCHRONIZE, FALSE, u"Release");
      if (!m || !h || !r || WaitForSingleObject(m, 1000) != WAIT_OBJECT_0) return 1;
      SetEvent(h);
      WaitForSingleObject(r, 5000);
      return 0;  // ends without releasing the mutex
    });
    ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    if (killed)
      ::kill(child, SIGKILL);
    else
      SetEvent(release);
    // The child is not yet reaped: a zombie owns nothing.
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
    EXPECT_EQ(WaitChild(child), killed ? 128 + SIGKILL : 0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(release);
  }
  CloseHandle(mutex);
  CloseHandle(held);
}

TEST_F(NamedObjectsTest, MutexOwnedByOtherProcessRefusesReleaseAndTimesOut) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Owned");
  int rc = RunInChild([] {
    HANDLE m = CreateMutexW(nullptr, TRUE, u"Owned");  // exists: not owned by this process
    if (!m || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    if (ReleaseMutex(m) || GetLastError() != ERROR_NOT_OWNER) return 2;
    if (WaitForSingleObject(m, 30) != WAIT_TIMEOUT) return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  rc = RunInChild([] {
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"Owned");
    if (!m || WaitForSingleObject(m, 1000) != WAIT_OBJECT_0) return 1;
    return ReleaseMutex(m) ? 0 : 2;
  });
  EXPECT_EQ(rc, 0);
  CloseHandle(mutex);
}

TEST_F(NamedObjectsTest, EventSetInOneProcessReleasesAWaitInAnother) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Local\\Go");
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"Started");
  int child = StartChild([] {
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, u"Global\\Go");
    HANDLE s = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Started");
    if (!go || !s) return 1;
    if (WaitForSingleObject(go, 20) != WAIT_TIMEOUT) return 2;
    SetEvent(s);
    return WaitForSingleObject(go, 5000) == WAIT_OBJECT_0 ? 0 : 3;
  });
  ASSERT_EQ(WaitForSingleObject(started, 5000), WAIT_OBJECT_0);
  SleepMs(20);
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitChild(child), 0);
  // The child's wait consumed the auto-reset signal.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
  CloseHandle(started);
}

TEST_F(NamedObjectsTest, ObjectsOfAnEndedProcessGoAwayWithIt) {
  int rc = RunInChild([] {
    HANDLE h = CreateEventW(nullptr, TRUE, TRUE, u"Orphan");
    return h && GetLastError() == ERROR_SUCCESS ? 0 : 1;  // ends holding the handle
  });
  ASSERT_EQ(rc, 0);
  SetLastError(0);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Orphan"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedObjectsTest, HandlesCopiedIntoAForkedChildCountForIt) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Inherited");
  ASSERT_NE(event, nullptr);
  // The child works with its copy of the handle, closes it and ends; the parent's stays valid.
  int rc = RunInChild([event] {
    if (!SetEvent(event)) return 1;
    if (!CloseHandle(event)) return 2;
    HANDLE again = OpenEventW(SYNCHRONIZE, FALSE, u"Inherited");
    return again ? 0 : 3;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, u"Inherited");
  EXPECT_NE(opened, nullptr);
  CloseHandle(opened);
  CloseHandle(event);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Inherited"), nullptr);

  // The parent closes its handle while the child still holds its copy: the object lives on.
  HANDLE shared = CreateEventW(nullptr, TRUE, FALSE, u"Kept");
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, u"ParentClosed");
  int child = StartChild([shared, closed] {
    if (WaitForSingleObject(closed, 5000) != WAIT_OBJECT_0) return 1;
    HANDLE again = OpenEventW(SYNCHRONIZE, FALSE, u"Kept");
    return again && WaitForSingleObject(shared, 0) == WAIT_TIMEOUT ? 0 : 2;
  });
  SleepMs(10);
  CloseHandle(shared);
  SetEvent(closed);
  EXPECT_EQ(WaitChild(child), 0);
  CloseHandle(closed);
}

TEST_F(NamedObjectsTest, SixtyFiveThousandHandlesToOneObjectAllCount) {
  // As many handles as a 16-bit count can tell apart from none.
  constexpr int kHandles = 65536;
  std::vector<HANDLE> handles;
  handles.reserve(kHandles);
  handles.push_back(CreateEventW(nullptr, TRUE, TRUE, u"Crowded"));
  ASSERT_NE(handles[0], nullptr);
  int failed = 0;
  for (int i = 1; i < kHandles; ++i) {
    HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, u"Crowded");
    failed += h == nullptr;
    if (h) handles.push_back(h);
  }
  ASSERT_EQ(failed, 0);
  // Every handle but the last leaves the object alive; the last ends it.
  for (int i = 0; i + 1 < kHandles; ++i) CloseHandle(handles[size_t(i)]);
  HANDLE open = OpenEventW(SYNCHRONIZE, FALSE, u"Crowded");
  ASSERT_NE(open, nullptr);
  CloseHandle(open);
  CloseHandle(handles.back());
  SetLastError(0);
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"Crowded");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  CloseHandle(again);
}

TEST_F(NamedObjectsTest, CreatorKilledHalfwayLeavesNothingBehind) {
  int rc = RunInChild([] {
    platform::testing::KillDuringNextNamedObjectCreation();
    CreateEventW(nullptr, TRUE, TRUE, u"HalfMade");
    return 0;
  });
  ASSERT_EQ(rc, 128 + SIGKILL);
  SetLastError(0);
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, u"HalfMade");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(made, 0), WAIT_TIMEOUT);
  CloseHandle(made);
  // The table has all its room: no slot stayed taken by the half-made object.
  std::vector<HANDLE> handles;
  for (int i = 0; i < 1024; ++i) {
    std::string name = "Fill" + std::to_string(i);
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, std::u16string(name.begin(), name.end()).c_str());
    if (!h) break;
    handles.push_back(h);
  }
  EXPECT_EQ(handles.size(), 1024u);
  for (HANDLE h : handles) CloseHandle(h);
}

TEST_F(NamedObjectsTest, ChildrenKilledBeforeTheyRunLeaveNothingBehind) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"HeldAtTheFork");
  ASSERT_NE(event, nullptr);
  // More children than the table has process slots, each holding a copy of the handle and each
  // killed before it ran anything.
  for (int i = 0; i < 70; ++i) {
    platform::testing::KillNextForkedChildBeforeItRuns();
    ASSERT_EQ(RunInChild([] { return 0; }), 128 + SIGKILL);
  }
  // Other processes of the machine still get named objects.
  EXPECT_EQ(RunInChild([] {
              HANDLE h = CreateEventW(nullptr, TRUE, FALSE, u"AfterTheKills");
              return h && GetLastError() == ERROR_SUCCESS ? 0 : 1;
            }),
            0);
  // The object ends with the last handle of the processes that live.
  EXPECT_TRUE(CloseHandle(event));
  SetLastError(0);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"HeldAtTheFork"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
