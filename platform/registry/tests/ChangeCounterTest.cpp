// Tests of the registry's shared change counter: counting, and a mark left by a dead writer.
#include "../ChangeCounter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/testing/TempMachine.h"

namespace {

using platform::registry::ChangeCounter;
using platform::testing::RunInChild;
using platform::testing::StartChild;
using platform::testing::TempMachine;
using platform::testing::WaitChild;

TEST(ChangeCounterTest, WritesAreCountedAcrossProcesses) {
  TempMachine machine;
  auto file = machine->StateDir() / "counter";
  ChangeCounter counter;
  ASSERT_TRUE(counter.Open(file));
  uint64_t before = counter.Load();
  ASSERT_EQ(RunInChild([&] {
              ChangeCounter other;
              if (!other.Open(file) || !other.Lock()) return 1;
              other.MarkPending();
              bool pending = (other.Load() & ChangeCounter::kPending) != 0;
              other.CountWrite();
              other.Unlock();
              return pending ? 0 : 2;
            }),
            0);
  uint64_t after = counter.Load();
  EXPECT_EQ(after & ChangeCounter::kPending, 0u);
  EXPECT_NE(after, before);
}

TEST(ChangeCounterTest, AMarkIsClearedOnlyWhenItsWriterIsGone) {
  TempMachine machine;
  auto file = machine->StateDir() / "counter";
  ChangeCounter counter;
  ASSERT_TRUE(counter.Open(file));

  // A live writer in the middle of its write: the mark stays.
  int hold[2], ready[2];
  ASSERT_EQ(::pipe(hold), 0);
  ASSERT_EQ(::pipe(ready), 0);
  int writer = StartChild([&] {
    ChangeCounter other;
    if (!other.Open(file) || !other.Lock()) return 1;
    other.MarkPending();
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1 || ::read(hold[0], &c, 1) != 1) return 2;
    ::_exit(0);  // dies without counting the write: the kernel drops its lock
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_FALSE(counter.ClearAbandonedMark());
  EXPECT_NE(counter.Load() & ChangeCounter::kPending, 0u);

  // Once it is gone, a reader clears the mark it left.
  ASSERT_EQ(::write(hold[1], "x", 1), 1);
  EXPECT_EQ(WaitChild(writer), 0);
  uint64_t marked = counter.Load();
  EXPECT_TRUE(counter.ClearAbandonedMark());
  EXPECT_EQ(counter.Load() & ChangeCounter::kPending, 0u);
  EXPECT_NE(counter.Load(), marked & ~ChangeCounter::kPending);  // counted as a write
  EXPECT_FALSE(counter.ClearAbandonedMark());
  for (int fd : {hold[0], hold[1], ready[0], ready[1]}) ::close(fd);
}

}  // namespace
