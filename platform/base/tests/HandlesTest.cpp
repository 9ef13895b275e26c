// Tests of the process's handle table: handles across fork while other threads use the table.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/Base.h"
#include "platform/Threads.h"
#include "platform/testing/TempMachine.h"

namespace {

// Opens and closes handles without pause, so that the table's lock is often held.
void ChurnHandles(const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (h) {
      SetEvent(h);
      CloseHandle(h);
    }
  }
}

}  // namespace

TEST(HandlesTest, ChildForkedWhileThreadsUseTheTableCanUseIt) {
  platform::testing::TempMachine machine;
  HANDLE before = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(before, nullptr);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(ChurnHandles, std::cref(stop));
  int stuck = 0;
  for (int round = 0; round < 60; ++round) {
    // The child allocates nothing: the sanitizers' allocator has locks of its own that a fork
    // does not take, and this test is about the table's.
    int status = platform::testing::RunInChild([before] {
      ::alarm(10);  // a child that waits for a lock no thread of it will release dies here
      bool ok = SetEvent(before) && !CloseHandle(reinterpret_cast<HANDLE>(uintptr_t(0x7FFFFFF0))) &&
                GetLastError() == ERROR_INVALID_HANDLE;
      return ok ? 0 : 1;
    });
    if (status != 0) ++stuck;
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(stuck, 0);
  CloseHandle(before);
}
