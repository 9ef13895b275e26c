// Tests of threads, pseudo handles, handle duplication, priorities, critical sections and
// thread-local storage.
#include "platform/Threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Base.h"

namespace {

// The routine of a started thread: reports its id and parameter, then waits for its go event.
struct Probe {
  // Manual-reset event the routine blocks on before returning; when it stays nullptr the routine
  // returns as soon as it has recorded its id.
  HANDLE go = nullptr;
  // Atomic because the started thread writes it while the test thread reads it after the wait.
  std::atomic<DWORD> seenId{0};
  std::atomic<bool> ran{false};
};

// The fixed result 42 is what the tests expect back from GetExitCodeThread once the thread has
// ended.
DWORD WINAPI ProbeRoutine(LPVOID parameter) {
  auto* probe = static_cast<Probe*>(parameter);
  probe->seenId = GetCurrentThreadId();
  probe->ran = true;
  if (probe->go) WaitForSingleObject(probe->go, INFINITE);
  return 42;
}

// The go event starts unsignalled, so the thread is held inside ProbeRoutine until SetEvent, and
// both the STILL_ACTIVE exit code and the timed-out 20 ms wait can be checked while it is provably
// still running.
TEST(ThreadsTest, ThreadRunsReportsItsIdAndEndsWithItsExitCode) {
  Probe probe;
  probe.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &ProbeRoutine, &probe, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

  ASSERT_TRUE(SetEvent(probe.go));
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  // The id the thread read for itself must equal the one CreateThread returned through its out
  // parameter.
  EXPECT_EQ(probe.seenId.load(), id);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // An ended thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(probe.go));
}

// Its destructor sets the flag, so the flag shows whether any frame holding one was unwound.
struct Unwound {
  bool* flag;
  ~Unwound() { *flag = true; }
};

bool g_afterExit = false;
bool g_frameDestroyed = false;
volatile bool g_exitAtBottom = true;

// Deep(3) builds four nested frames, each holding an Unwound, and only the innermost call (depth
// 0) calls ExitThread(7); if ExitThread ever returned, g_afterExit would be set on the way back
// up.
void Deep(int depth) {
  Unwound u{&g_frameDestroyed};
  if (depth > 0)
    Deep(depth - 1);
  else if (g_exitAtBottom)
    ExitThread(7);
  g_afterExit = true;
}

DWORD WINAPI ExitingRoutine(LPVOID) {
  Deep(3);
  g_afterExit = true;
  return 1;
}

// The exit code must be 7 from ExitThread, not the 1 that ExitingRoutine would return, and neither
// flag may be set.
TEST(ThreadsTest, ExitThreadEndsTheThreadFromDeepInsideWithoutUnwindingItsFrames) {
  HANDLE thread = CreateThread(nullptr, 0, &ExitingRoutine, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(g_afterExit);
  EXPECT_FALSE(g_frameDestroyed);  // as on the platform: ExitThread does not run destructors
  CloseHandle(thread);
}

TEST(ThreadsTest, FreeLibraryAndExitThreadEndsTheThreadWithItsCode) {
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        // The lambda has no return statement, so the exit code 5 can only come from this call
        // ending the thread.
        FreeLibraryAndExitThread(nullptr, 5);
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(thread);
}

// With CREATE_SUSPENDED the routine must not run at all: the 30 ms wait times out and ran stays
// false. ResumeThread returns the previous suspend count, 1 here, and 0 once the count is already
// zero. Probe.go is null, so the routine returns at once after resuming.
TEST(ThreadsTest, SuspendedThreadWaitsForResume) {
  Probe probe;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &ProbeRoutine, &probe, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(probe.ran.load());
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran.load());
  EXPECT_EQ(probe.seenId.load(), id);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

// Asks for a 16 MiB stack and uses a 12 MiB local array inside it, touching both its first and
// last byte; the exit code 1 + 2 = 3 shows both writes succeeded.
TEST(ThreadsTest, LargeStackSizeIsGranted) {
  static constexpr SIZE_T kStack = 16 * 1024 * 1024;
  HANDLE thread = CreateThread(
      nullptr, kStack,
      [](LPVOID) -> DWORD {
        volatile char big[12 * 1024 * 1024];  // more than the host's default stack
        big[0] = 1;
        big[sizeof big - 1] = 2;
        return DWORD(big[0] + big[sizeof big - 1]);
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(thread);
}

// The process and thread pseudo handles are the fixed values -1 and -2. Waiting on the
// current-thread pseudo handle times out because the calling thread is, by definition, still
// running.
TEST(ThreadsTest, PseudoHandlesAndIds) {
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(intptr_t(-1)));
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(intptr_t(-2)));
  EXPECT_EQ(GetCurrentProcessId(), DWORD(::getpid()));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);

  DWORD otherId = 0;
  std::thread([&] { otherId = GetCurrentThreadId(); }).join();
  EXPECT_NE(otherId, GetCurrentThreadId());
}

TEST(ThreadsTest, DuplicatedPseudoHandleOfAHostThreadIsSignalledWhenItEnds) {
  // A thread the platform did not start (as a host's own thread) hands out a real handle to
  // itself; another thread waits on it, as a module's watch thread waits for its loading thread.
  HANDLE self = nullptr;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // GetCurrentThread names whichever thread calls it, so the duplication has to run on the host
  // thread itself to get a handle that refers to that thread.
  std::thread host([&] {
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    SetEvent(ready);
    WaitForSingleObject(finish, INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(WaitForSingleObject(self, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(self, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(finish);
  EXPECT_EQ(WaitForSingleObject(self, 5000), WAIT_OBJECT_0);
  host.join();
  ASSERT_TRUE(GetExitCodeThread(self, &code));
  // A host thread that returns normally reports exit code 0 through the duplicated handle.
  EXPECT_EQ(code, 0u);
  CloseHandle(self);
  CloseHandle(ready);
  CloseHandle(finish);
}

// The duplicate is a different handle value but the same event, so setting it through one handle
// is seen through the other.
TEST(ThreadsTest, DuplicateHandleSharesTheObjectAndCanCloseTheSource) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  ASSERT_NE(copy, event);
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);

  HANDLE moved = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  // DUPLICATE_CLOSE_SOURCE already closed copy, so closing it a second time fails.
  EXPECT_FALSE(CloseHandle(copy));  // closed by the duplication
  EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);

  HANDLE none = nullptr;
  SetLastError(0);
  // A handle value no call in this test returned cannot be duplicated and reports
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(0x7ff0), GetCurrentProcess(), &none, 0,
                               FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(moved);
  CloseHandle(event);
}

// The thread stays suspended while its priority changes, so it cannot end in the middle of the
// checks. A new thread starts at NORMAL. Setting the level 7, which is not one of the accepted
// levels, fails and leaves the last valid level in place. This test leaves the test thread itself
// at BELOW_NORMAL.
TEST(ThreadsTest, PriorityIsRecordedAndValidated) {
  Probe probe;
  HANDLE thread = CreateThread(nullptr, 0, &ProbeRoutine, &probe, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  for (int p : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_ABOVE_NORMAL,
                THREAD_PRIORITY_TIME_CRITICAL}) {
    ASSERT_TRUE(SetThreadPriority(thread, p));
    EXPECT_EQ(GetThreadPriority(thread), p);
  }
  SetLastError(0);
  EXPECT_FALSE(SetThreadPriority(thread, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x7ff0)), THREAD_PRIORITY_ERROR_RETURN);
  // Resumed only at the end; its go event is null, so the routine returns at once and the wait can
  // finish before the handle is closed.
  ResumeThread(thread);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
}

TEST(ThreadsTest, CreateThreadWithoutRoutineFails) {
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ThreadsTest, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  // The spin count is only stored and read back here; the test does not check any spinning.
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EXPECT_EQ(cs.SpinCount, 4000u);
  EnterCriticalSection(&cs);
  // A second entry by the owner succeeds and raises RecursionCount to 2; other threads fail until
  // both entries have been left.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(cs.RecursionCount, 2);
  EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());

  bool otherGotIt = true;
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGotIt);
  LeaveCriticalSection(&cs);
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGotIt);  // still entered once
  LeaveCriticalSection(&cs);
  // After the last Leave, OwningThread goes back to 0 and another thread's TryEnter succeeds; that
  // thread leaves again so the section is free for the workers.
  EXPECT_EQ(cs.OwningThread, 0u);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&cs);
    if (otherGotIt) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGotIt);

  // Several threads incrementing under the section never overlap.
  int inside = 0;
  int overlaps = 0;
  long total = 0;
  std::vector<std::thread> workers;
  // Four workers run 2000 rounds each, so total must be 4 × 2000 = 8000. inside is a plain int; if
  // two workers were ever inside together, some increment would see a value other than 1.
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        EnterCriticalSection(&cs);
        if (++inside != 1) ++overlaps;
        ++total;
        --inside;
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(total, 8000);
  DeleteCriticalSection(&cs);
}

// A freshly allocated index reads as nullptr on every thread. Each thread keeps its own value: the
// other thread first sees nullptr and then its own pointer, while this thread still sees &mine.
TEST(ThreadsTest, TlsValuesArePerThreadAndAFreedIndexStartsEmpty) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // a successful read clears the last error

  int mine = 1;
  int theirs = 2;
  ASSERT_TRUE(TlsSetValue(index, &mine));
  void* seenBefore = &mine;
  void* seenAfter = nullptr;
  std::thread([&] {
    seenBefore = TlsGetValue(index);
    TlsSetValue(index, &theirs);
    seenAfter = TlsGetValue(index);
  }).join();
  EXPECT_EQ(seenBefore, nullptr);
  EXPECT_EQ(seenAfter, &theirs);
  EXPECT_EQ(TlsGetValue(index), &mine);

  // After TlsFree, a second free, a set or a get on that index each fail with
  // ERROR_INVALID_PARAMETER; the get also returns nullptr.
  ASSERT_TRUE(TlsFree(index));
  SetLastError(0);
  EXPECT_FALSE(TlsFree(index));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsSetValue(index, &mine));
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The index comes back empty even for the thread that had stored a value.
  DWORD again = TlsAlloc();
  // The test expects the freed index to be handed out again on the next TlsAlloc.
  ASSERT_EQ(again, index);
  EXPECT_EQ(TlsGetValue(again), nullptr);
  EXPECT_TRUE(TlsFree(again));
  // 5000 is out of range, so the read returns nullptr and sets ERROR_INVALID_PARAMETER.
  EXPECT_EQ(TlsGetValue(5000), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ThreadsTest, TlsRunsOutOfIndexes) {
  std::vector<DWORD> taken;
  // Allocates until TLS_OUT_OF_INDEXES comes back; the 5000 cap ends the loop if that never
  // happens. At least 64 indexes must be available, and every taken index is freed afterwards so
  // later tests can allocate again.
  for (;;) {
    DWORD i = TlsAlloc();
    if (i == TLS_OUT_OF_INDEXES) break;
    taken.push_back(i);
    ASSERT_LT(taken.size(), 5000u);
  }
  EXPECT_GE(taken.size(), 64u);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  for (DWORD i : taken) TlsFree(i);
}

}  // namespace
