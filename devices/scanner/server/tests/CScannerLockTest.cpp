// The device lock: recursion by process and by thread, waiting, shared names, two processes and a
// holder that ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CScannerLock.h"
#include "platform/Registry.h"
#include "platform/Threads.h"
#include "platform/testing/TempMachine.h"

namespace {

// Each test gets its own TempMachine, made before the test body runs and destroyed after it.
class CScannerLockTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine;
};

// Kind 0 is the process lock. A second thread of the same process gets it at once, and each Lock
// call adds one to the count, so the count is 2.
TEST_F(CScannerLockTest, ProcessLockIsSharedByTheThreadsOfTheProcess) {
  CScannerLock lock("\\\\?\\usb#vid_1#scanner-a");
  ASSERT_TRUE(lock.Lock(0, 1000));
  std::thread other([&] { EXPECT_TRUE(lock.Lock(0, 1000)); });
  other.join();
  EXPECT_EQ(2, lock.GetLockCount());
  // A THREAD lock while a PROCESS lock is held fails at once, without waiting.
  DWORD start = GetTickCount();
  // The time check shows the THREAD request was refused at once, not after its 5000 ms wait ran
  // out.
  EXPECT_FALSE(lock.Lock(1, 5000));
  EXPECT_LT(GetTickCount() - start, 1000u);
  EXPECT_TRUE(lock.Unlock());
  EXPECT_TRUE(lock.Unlock());
  // Two Lock calls need two Unlock calls. A third Unlock finds the count at zero and returns
  // false.
  EXPECT_FALSE(lock.Unlock());
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_EQ(0, lock.GetLockCount());
}

// Kind 1 is the thread lock. Only the owning thread can nest it. Another thread can neither unlock
// it nor get it until every nested hold is given back.
TEST_F(CScannerLockTest, ThreadLockMakesOtherThreadsWait) {
  CScannerLock lock("scanner-b");
  ASSERT_TRUE(lock.Lock(1, 1000));
  ASSERT_TRUE(lock.Lock(1, 1000));  // the owner nests
  std::atomic<bool> got{false};
  HANDLE waiting = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    EXPECT_FALSE(lock.IsLockedByCaller());
    EXPECT_FALSE(lock.Unlock());  // not the owner
    SetEvent(waiting);
    // This blocks until the main thread's second Unlock. The count then starts again at 1 for this
    // thread.
    got = lock.Lock(1, 5000) != FALSE;
    EXPECT_EQ(1, lock.GetLockCount());
    EXPECT_TRUE(lock.Unlock());
  });
  WaitForSingleObject(waiting, 5000);
  // The owner still holds both levels, so the other thread cannot have the lock yet.
  EXPECT_FALSE(got);
  EXPECT_TRUE(lock.Unlock());
  // Only this second Unlock frees the lock, which lets the waiting thread's Lock return.
  EXPECT_TRUE(lock.Unlock());
  other.join();
  EXPECT_TRUE(got);
  CloseHandle(waiting);
}

// The two device names differ only before the last backslash and get the same semaphore name, so a
// holder of one blocks the other.
TEST_F(CScannerLockTest, NamesEndingAlikeShareOneSemaphore) {
  CScannerLock a("first\\port:0");
  CScannerLock b("second\\port:0");
  EXPECT_EQ(a.Name(), b.Name());
  ASSERT_TRUE(a.Lock(0, 1000));
  EXPECT_FALSE(b.Lock(0, 30));
  a.Unlock();
  EXPECT_TRUE(b.Lock(0, 1000));
  b.Unlock();
}

TEST_F(CScannerLockTest, TwoProcessesAndAHolderThatEnds) {
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, "lock-test-held");
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "lock-test-release");
  // The child takes the lock, sets the held event and keeps the lock until the release event. It
  // exits with 1 when Lock fails and 2 when Unlock fails.
  int child = platform::testing::StartChild([] {
    HANDLE heldEvent = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, "lock-test-held");
    HANDLE releaseEvent = OpenEventA(SYNCHRONIZE, FALSE, "lock-test-release");
    CScannerLock lock("two-processes");
    if (!lock.Lock(0, 1000)) return 1;
    SetEvent(heldEvent);
    WaitForSingleObject(releaseEvent, 10000);
    return lock.Unlock() ? 0 : 2;
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 10000));
  {
    CScannerLock mine("two-processes");
    // While the child holds the lock, a 50 ms wait fails. After the release event, the 10 s wait
    // succeeds once the child unlocks.
    EXPECT_FALSE(mine.Lock(0, 50));
    SetEvent(release);
    EXPECT_TRUE(mine.Lock(0, 10000));
    EXPECT_TRUE(mine.Unlock());
  }
  EXPECT_EQ(0, platform::testing::WaitChild(child));

  // A holder that ends without giving the lock back does not keep the device from later users.
  int ended = platform::testing::StartChild([] {
    // The object is never deleted, so no destructor gives the lock back before the child exits.
    auto* lock = new CScannerLock("holder-ends");
    return lock->Lock(0, 1000) ? 0 : 1;  // left held on purpose
  });
  EXPECT_EQ(0, platform::testing::WaitChild(ended));
  CScannerLock after("holder-ends");
  EXPECT_TRUE(after.Lock(0, 1000));
  after.Unlock();
  CloseHandle(held);
  CloseHandle(release);
}

TEST_F(CScannerLockTest, EndlessWaitIsCutToTheLimitSetting) {
  HKEY key = nullptr;
  // The LockWaitLimit of 100 written here shows up below as a wait of about 100 ms.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Lumivex\\Ardel", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  DWORD limit = 100;
  RegSetValueExA(key, "LockWaitLimit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&limit), sizeof limit);
  RegCloseKey(key);
  CScannerLock holder("scanner-e"), waiter("scanner-e");
  ASSERT_TRUE(holder.Lock(1, 1000));
  std::thread other([&] {
    DWORD start = GetTickCount();
    // INFINITE is cut to about the 100 ms limit. The 20 ms slack allows for the coarse resolution
    // of GetTickCount.
    EXPECT_FALSE(waiter.Lock(1, INFINITE));  // a holder that never lets go
    DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited + 20, 100u);
    EXPECT_LT(waited, 5000u);
  });
  other.join();
  EXPECT_TRUE(holder.Unlock());
  // With the holder gone, even an INFINITE wait returns at once.
  EXPECT_TRUE(waiter.Lock(1, INFINITE));
  EXPECT_TRUE(waiter.Unlock());
}

}  // namespace
