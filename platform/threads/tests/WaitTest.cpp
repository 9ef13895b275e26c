// Tests of the wait functions on events, mutexes, semaphores and threads of one process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Base.h"
#include "platform/Threads.h"
#include "platform/internal/MessageWait.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds elapsed since start, truncated toward zero.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Closes the handles a test made.
struct Handles {
  // operator() records each handle and returns it, so creation can be wrapped inline; the
  // destructor closes every recorded handle when the test leaves scope, including on an early
  // ASSERT return.
  std::vector<HANDLE> all;
  HANDLE operator()(HANDLE h) {
    all.push_back(h);
    return h;
  }
  ~Handles() {
    for (HANDLE h : all) CloseHandle(h);
  }
};

// Timed waits are checked only against a lower bound, because scheduling can make them return late
// but never early. The event is unsignalled and the semaphore count is 0, so both wait-any and
// wait-all time out.
TEST(WaitTest, TimeOutsReturnWaitTimeoutAfterTheirTime) {
  Handles h;
  HANDLE event = h(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_LT(MsSince(start), 200);  // no waiting; generous for loaded machines
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 40), WAIT_TIMEOUT);
  EXPECT_GE(MsSince(start), 40);
  HANDLE both[] = {event, h(CreateSemaphoreW(nullptr, 0, 1, nullptr))};
  start = Clock::now();
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30), WAIT_TIMEOUT);
  EXPECT_GE(MsSince(start), 30);
  start = Clock::now();
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 30), WAIT_TIMEOUT);
  EXPECT_GE(MsSince(start), 30);
}

// Manual-reset events are used so that the successful checks do not consume them; with indexes 1
// and 2 both set, the lowest one, 1, is reported.
TEST(WaitTest, WaitAnyReturnsTheLowestSignalledIndex) {
  Handles h;
  HANDLE events[3];
  for (HANDLE& e : events) e = h(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_TIMEOUT);
  SetEvent(events[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);

  // A waiter blocked on all three wakes for the one that is set.
  ResetEvent(events[1]);
  ResetEvent(events[2]);
  // The 20 ms sleep gives the main thread time to block in the wait before the event is set.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(events[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 5000), WAIT_OBJECT_0 + 1);
  setter.join();
}

TEST(WaitTest, WaitAllWaitsForEveryObjectAndTakesNothingUntilThen) {
  Handles h;
  HANDLE autoEvent = h(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  HANDLE semaphore = h(CreateSemaphoreW(nullptr, 1, 5, nullptr));
  HANDLE manual = h(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE set[] = {autoEvent, semaphore, manual};

  // The manual event is unset, so the three-object wait-all times out. The next two-object
  // wait-all then succeeds, which shows the auto-reset event and the semaphore count were still
  // there, and that wait consumes both.
  EXPECT_EQ(WaitForMultipleObjects(3, set, TRUE, 20), WAIT_TIMEOUT);
  // Nothing was consumed by the failed wait: the auto-reset event and the count are still there.
  EXPECT_EQ(WaitForMultipleObjects(2, set, TRUE, 0), WAIT_OBJECT_0);
  // ... and now they are gone.
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);

  SetEvent(autoEvent);
  ReleaseSemaphore(semaphore, 1, nullptr);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(manual);
  });
  // Wait-all completes only once the setter has set the manual event; it then consumes the
  // auto-reset event and the semaphore count, while the manual event stays set.
  EXPECT_EQ(WaitForMultipleObjects(3, set, TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // manual reset stays set
}

TEST(WaitTest, AutoResetEventWakesExactlyOneWaiterManualResetWakesAll) {
  for (BOOL manual : {FALSE, TRUE}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    Handles h;
    HANDLE event = h(CreateEventW(nullptr, manual, FALSE, nullptr));
    std::atomic<int> woken{0};
    std::atomic<int> waiting{0};
    std::vector<std::thread> waiters;
    // Four waiters each wait up to 300 ms. The timeout bounds the waiters that are never woken in
    // the auto-reset case.
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&] {
        ++waiting;
        if (WaitForSingleObject(event, 300) == WAIT_OBJECT_0) ++woken;
      });
    }
    while (waiting < 4) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event);
    for (auto& t : waiters) t.join();
    // Auto reset: exactly one waiter wakes and the event is consumed. Manual reset: all four wake
    // and the event stays set.
    EXPECT_EQ(woken.load(), manual ? 4 : 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  }
}

TEST(WaitTest, MutexIsRecursiveAndOnlyItsOwnerReleasesIt) {
  Handles h;
  // The mutex is created already owned (count 1), and the zero-timeout wait by the same owner
  // raises the count to 2.
  HANDLE mutex = h(CreateMutexW(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owned twice now

  DWORD otherWait = 0, otherRelease = 0, otherError = 0;
  // From another thread, ReleaseMutex must fail with ERROR_NOT_OWNER, and a 10 ms wait succeeds
  // only once this thread has released every hold; on success that thread releases again so
  // ownership does not linger.
  auto tryFromOther = [&] {
    std::thread([&] {
      otherRelease = ReleaseMutex(mutex);
      otherError = GetLastError();
      otherWait = WaitForSingleObject(mutex, 10);
      if (otherWait == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }).join();
  };
  tryFromOther();
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherError, ERROR_NOT_OWNER);
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);

  EXPECT_TRUE(ReleaseMutex(mutex));
  tryFromOther();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(ReleaseMutex(mutex));
  SetLastError(0);
  // A third release after two holds fails with ERROR_NOT_OWNER, just as a release from a non-owner
  // does.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  tryFromOther();
  EXPECT_EQ(otherWait, WAIT_OBJECT_0);
}

TEST(WaitTest, MutexOfAnEndedThreadIsAbandonedOnce) {
  Handles h;
  HANDLE mutex = h(CreateMutexW(nullptr, FALSE, nullptr));
  HANDLE event = h(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The thread acquires the free mutex with a zero wait, returns that result as its exit code, and
  // ends while still owning the mutex.
  HANDLE thread = h(CreateThread(
      nullptr, 0,
      [](LPVOID m) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(m), 0); }, mutex, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  ASSERT_EQ(code, WAIT_OBJECT_0);

  HANDLE set[] = {event, mutex};
  // The event is unset and the mutex was abandoned, so the wait-any reports WAIT_ABANDONED_0 plus
  // the mutex's index 1 and hands ownership to this thread, which must release it.
  EXPECT_EQ(WaitForMultipleObjects(2, set, FALSE, 1000), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // abandonment is reported once
  EXPECT_TRUE(ReleaseMutex(mutex));

  // A host thread (not started by CreateThread) abandons its mutexes too.
  std::thread([&] { WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  ReleaseMutex(mutex);
}

TEST(WaitTest, SemaphoreCountsUpToItsMaximum) {
  Handles h;
  // Starts with a count of 2 and a maximum of 3, so two zero-timeout waits succeed and a third
  // times out.
  HANDLE semaphore = h(CreateSemaphoreW(nullptr, 2, 3, nullptr));
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 10), WAIT_TIMEOUT);

  LONG previous = -1;
  // 0 + 2 = 2 succeeds. Another 2 would make 4 > 3 and fails with ERROR_TOO_MANY_POSTS, leaving
  // the count unchanged. Adding 1 then reaches 3 and reports previous 2. At 3, adding 1 fails
  // again, and a release count of 0 is always invalid.
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 2);  // the failed release changed nothing
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A release wakes a blocked waiter.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReleaseSemaphore(semaphore, 1, nullptr);
  });
  EXPECT_EQ(WaitForSingleObject(semaphore, 5000), WAIT_OBJECT_0);
  releaser.join();
}

struct BadSemaphore {
  const char* name;
  LONG initial;
  LONG maximum;
};

// Makes gtest print a row by its name instead of raw bytes; the generator below also uses that
// name as the test-name suffix.
void PrintTo(const BadSemaphore& row, std::ostream* os) { *os << row.name; }

class SemaphoreArgumentsTest : public ::testing::TestWithParam<BadSemaphore> {};

TEST_P(SemaphoreArgumentsTest, AreRefused) {
  SetLastError(0);
  EXPECT_EQ(CreateSemaphoreW(nullptr, GetParam().initial, GetParam().maximum, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Rows cover a zero maximum, a negative initial count, an initial count above the maximum and a
// negative maximum; each must fail with ERROR_INVALID_PARAMETER.
INSTANTIATE_TEST_SUITE_P(WaitTest, SemaphoreArgumentsTest,
                         ::testing::Values(BadSemaphore{"ZeroMaximum", 0, 0}, BadSemaphore{"NegativeInitial", -1, 2},
                                           BadSemaphore{"InitialAboveMaximum", 3, 2},
                                           BadSemaphore{"NegativeMaximum", 0, -4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaitTest, EventsSetAndReset) {
  Handles h;
  // A manual event created set survives repeated successful waits until ResetEvent; an auto-reset
  // event created set is consumed by the first wait.
  HANDLE manual = h(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  HANDLE autoEvent = h(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  // Kinds do not mix.
  HANDLE mutex = h(CreateMutexW(nullptr, FALSE, nullptr));
  // An operation on a handle of another object kind fails with ERROR_INVALID_HANDLE.
  SetLastError(0);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReleaseSemaphore(manual, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReleaseMutex(manual));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(WaitTest, BadArgumentsFailWithTheirErrors) {
  Handles h;
  HANDLE event = h(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);

  SetLastError(0);
  // A closed handle fails the wait. A single closed handle in a multiple wait fails the whole call
  // with WAIT_FAILED, even though the other object is set.
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE withClosed[] = {event, closed};
  EXPECT_EQ(WaitForMultipleObjects(2, withClosed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The current-process pseudo handle is not accepted as a wait object here; only the WAIT_FAILED
  // result is checked.
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_FAILED);

  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
  SetLastError(0);
  // Counts of 0 and of MAXIMUM_WAIT_OBJECTS + 1 (65) are refused. The same event repeated 64 times
  // is fine for wait-any and reports index 0.
  EXPECT_EQ(WaitForMultipleObjects(0, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
  // Wait-all must name each object once.
  EXPECT_EQ(WaitForMultipleObjects(2, many.data(), TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WaitTest, SixtyFourObjectsOfAllKindsInOneWaitAll) {
  Handles h;
  std::vector<HANDLE> set;
  // Builds 63 signalled objects, with i % 3 choosing auto event, mutex or semaphore of count 1, so
  // index 0 is an event, index 1 a mutex and index 2 a semaphore. The sleeping thread fills the
  // 64th slot, so wait-all returns only after it ends.
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS - 1; ++i) {
    switch (i % 3) {
      case 0: set.push_back(h(CreateEventW(nullptr, FALSE, TRUE, nullptr))); break;
      case 1: set.push_back(h(CreateMutexW(nullptr, FALSE, nullptr))); break;
      default: set.push_back(h(CreateSemaphoreW(nullptr, 1, 1, nullptr))); break;
    }
  }
  HANDLE thread = h(CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
      },
      nullptr, 0, nullptr));
  set.push_back(thread);
  EXPECT_EQ(WaitForMultipleObjects(DWORD(set.size()), set.data(), TRUE, 5000), WAIT_OBJECT_0);
  // After the wait-all, event 0 and semaphore 2 are consumed, but the mutex at index 1 is now
  // owned by this thread, and an owner's second acquire succeeds; index 1 is therefore the lowest
  // signalled index.
  EXPECT_EQ(WaitForMultipleObjects(DWORD(set.size()) - 1, set.data(), FALSE, 0), WAIT_OBJECT_0 + 1);  // the mutex
}

// Message input as the windows area will report it, driven by the test.
std::atomic<bool> g_input{false};
// Records the wake mask most recently passed to the hook, so a test can check what the wait asked
// for.
std::atomic<DWORD> g_askedMask{0};

// The second argument is ignored; the result is whatever the test last stored in g_input.
bool FakeHasInput(DWORD wakeMask, DWORD) {
  g_askedMask = wakeMask;
  return g_input.load();
}

const platform::MessageQueueHooks kFakeQueue{&FakeHasInput};

TEST(WaitTest, MessageWaitWithoutQueuesWaitsForItsObjects) {
  Handles h;
  HANDLE event = h(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // With no objects and a timeout, the message wait simply times out.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_OBJECT_0);
  std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS, event);
  SetLastError(0);
  // The message wait refuses MAXIMUM_WAIT_OBJECTS handles with ERROR_INVALID_PARAMETER, one fewer
  // than WaitForMultipleObjects accepts.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(MAXIMUM_WAIT_OBJECTS, tooMany.data(), 0, QS_ALLINPUT, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WaitTest, MessageWaitReturnsWhenTheQueueWakesIt) {
  Handles h;
  HANDLE event = h(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  g_input = false;
  // Installs the fake hooks; the test restores nullptr at its end so later tests see no queue.
  platform::SetMessageQueueHooks(&kFakeQueue);
  DWORD waiterId = GetCurrentThreadId();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_input = true;
    // Setting g_input alone is not enough for a blocked waiter; WakeMessageWait on the waiter's id
    // wakes it so that it asks the hook again.
    platform::WakeMessageWait(waiterId);
  });
  // Input is reported as WAIT_OBJECT_0 + nCount, which is 1 here, since the single event is never
  // set.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  poster.join();
  EXPECT_EQ(g_askedMask.load(), QS_POSTMESSAGE);

  // Objects come first; with MWMO_WAITALL the objects and the input are needed together.
  SetEvent(event);
  // With the event set and g_input still true, the object is reported rather than the input,
  // because objects are checked first.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  g_input = false;
  SetEvent(event);
  // With MWMO_WAITALL, the set event alone is not enough, and the timed-out wait leaves it set.
  // The next call, with input present, succeeds, which consumes the auto-reset event.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 20, QS_ALLINPUT, MWMO_WAITALL), WAIT_TIMEOUT);
  g_input = true;
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_ALLINPUT, MWMO_WAITALL), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  // With no objects, pending input is reported as WAIT_OBJECT_0 + 0.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  platform::SetMessageQueueHooks(nullptr);
}

}  // namespace
