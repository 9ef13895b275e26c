// Processes appending to one log never interleave within a line; a stuck holder of the log's
// semaphore costs a bounded wait and the dropped line, not a hang.
#include <gtest/gtest.h>

#include "CLogSemaphore.h"
#include "CTraceLog.h"
#include "TraceTestSupport.h"
#include "platform/Threads.h"
#include "platform/testing/TempMachine.h"

namespace {

// Two child processes each write 200 lines of 200 identical characters to one file; any mixing
// would show as a line of the wrong length or with mixed characters.
TEST(CLogSemaphoreTest, TwoProcessesNeverInterleaveWithinALine) {
  platform::testing::TempMachine machine;
  const DWORD all = 0xFFFFFFFF;
  // The all-bits mask lets every line through, so both writers' lines reach the file.
  tracetest::WriteSettings(GUID_NULL, 1, TRACE_DEST_FILE, &all, "C:\\shared.log");
  auto writer = [](char tag) {
    return [tag]() {
      CTraceLog log;
      std::string text(200, tag);
      for (int i = 0; i < 200; ++i) log.TraceText("%s", text.c_str());
      return 0;
    };
  };
  int a = platform::testing::StartChild(writer('a'));
  int b = platform::testing::StartChild(writer('b'));
  ASSERT_EQ(0, platform::testing::WaitChild(a));
  ASSERT_EQ(0, platform::testing::WaitChild(b));
  std::string log = tracetest::ReadLog("C:\\shared.log");
  int lines[2] = {0, 0};
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    ASSERT_NE(std::string::npos, end);
    std::string line = log.substr(pos, end - pos);
    pos = end + 2;
    // Empty lines and banner lines, which start with '*', are skipped so that only the writers'
    // lines are counted.
    if (line.empty() || line[0] == '*') continue;  // banners
    ASSERT_EQ(200u, line.size()) << line;
    ASSERT_TRUE(line == std::string(200, 'a') || line == std::string(200, 'b')) << line;
    // The first character picks the counter: 'a' gives 0 and 'b' gives 1.
    ++lines[line[0] - 'a'];
  }
  EXPECT_EQ(200, lines[0]);
  EXPECT_EQ(200, lines[1]);
}

TEST(CLogSemaphoreTest, StuckHolderDropsTheLineAfterTheBoundedWait) {
  platform::testing::TempMachine machine;
  const DWORD all = 0xFFFFFFFF;
  tracetest::WriteSettings(GUID_NULL, 1, TRACE_DEST_FILE, &all, "C:\\stuck.log", 30);
  CLogSemaphore holder("C:\\stuck.log");
  // Takes the file's semaphore without waiting and keeps it, so the log's own attempt to write can
  // only time out.
  ASSERT_TRUE(holder.Acquire(0));
  // The counter is shared by the whole process, so the test compares against this snapshot rather
  // than against zero.
  LONG dropped = TraceDroppedLines();
  {
    CTraceLog log;
    log.TraceText("lost line");
  }
  EXPECT_EQ(dropped + 1, TraceDroppedLines());
  // Once the semaphore is free again, the next line reaches the file.
  holder.Release();
  {
    CTraceLog log;
    log.TraceText("kept line");
  }
  std::string text = tracetest::ReadLog("C:\\stuck.log");
  EXPECT_EQ(std::string::npos, text.find("lost line"));
  EXPECT_NE(std::string::npos, text.find("kept line"));
}

}  // namespace
