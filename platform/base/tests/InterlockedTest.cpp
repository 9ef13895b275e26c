// Tests of the interlocked operations, alone and under contention.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Base.h"

TEST(InterlockedTest, ResultsAndContention) {
  volatile LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  // InterlockedExchangeAdd and InterlockedExchange return the value from before the change: 5,
  // then 15.
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(InterlockedExchange(&v, 1), 15);
  // Compare-exchange returns the current value whether or not it matched.
  EXPECT_EQ(InterlockedCompareExchange(&v, 7, 2), 1);  // no match: unchanged
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 7, 1), 1);
  EXPECT_EQ(v, 7);
  int a = 0, b = 0;
  PVOID volatile p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);

  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  for (auto& t : threads) t.join();
  // Each iteration nets +2 (1 + 2 - 1), so four threads of 20000 iterations give 160000 only if no
  // update is lost.
  EXPECT_EQ(counter, 4 * 20000 * 2);
}
