// Tests of OutputDebugStringW/A: the process's sink and the machine's debug log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/Base.h"
#include "platform/testing/DebugOutput.h"
#include "platform/testing/TempMachine.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(DebugOutputTest, SinkAndMachineLog) {
  platform::testing::TempMachine machine;
  platform::testing::ClearDebugOutput();
  SetLastError(ERROR_MORE_DATA);
  OutputDebugStringW(u"wide: Grüße\n");
  OutputDebugStringA("narrow: caf\xE9\n");  // Windows-1252
  OutputDebugStringA(nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(platform::testing::DebugOutput(), "wide: Grüße\nnarrow: café\n");

  // Another process of the machine writes to the same log but not to this process's sink.
  int rc = platform::testing::RunInChild([] {
    OutputDebugStringA("from the child\n");
    return platform::testing::DebugOutput().find("from the child") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(platform::testing::DebugOutput(), "wide: Grüße\nnarrow: café\n");
  EXPECT_EQ(ReadFile(machine->StateDir() / "debug.log"), "wide: Grüße\nnarrow: café\nfrom the child\n");

  platform::testing::ClearDebugOutput();
  EXPECT_EQ(platform::testing::DebugOutput(), "");
}
