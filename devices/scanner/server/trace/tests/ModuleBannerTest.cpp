// The module banner and plain lines: the text with and without a version resource, the
// indentation by open scopes and the level filter. Built twice: with the version resource
// (1.2.3.4) and without one (QX_BANNER_NO_VERSION).
#include <gtest/gtest.h>

#include "CTraceScope.h"
#include "ModuleBanner.h"
#include "TraceTestSupport.h"
#include "platform/Modules.h"
#include "platform/testing/TempMachine.h"

namespace {

#ifdef QX_BANNER_NO_VERSION
constexpr const char* kVersion = "";
#else
constexpr const char* kVersion = "1.2.3.4";
#endif

std::string ProgramPath() {
  char path[261] = {};
  GetModuleFileNameA(nullptr, path, 260);
  return path;
}

class ModuleBannerTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseTraceSettings(); }
  void Settings(DWORD level) {
    tracetest::WriteSettings(CLSID_scanner, 1, TRACE_DEST_FILE, &level, "C:\\banner.log");
    AcquireTraceSettings(CLSID_scanner);
  }
  platform::testing::TempMachine machine;
};

TEST_F(ModuleBannerTest, NamesTheModuleAndItsFileVersion) {
  Settings(0xFFFFFFFF);
  std::string text;
  FormatModuleBanner(nullptr, &text);
  EXPECT_EQ("Module: " + ProgramPath() + ", Version: " + kVersion, text);
}

TEST_F(ModuleBannerTest, LinesAreIndentedByOpenScopes) {
  Settings(0xFFFFFFFF);
  {
    CTraceLog log;
    CTraceScope outer("a", 0, nullptr, 0x100);
    CTraceScope inner("b", 0, nullptr, 0x100);
    TraceModuleBanner(&log, 0);
    TraceLine(&log, "plain");
  }
  std::string expected = "          Module: " + ProgramPath() + ", Version: " + kVersion + "\r\n" +
                         "          plain\r\n";
  std::string log = tracetest::ReadLog("C:\\banner.log");
  EXPECT_NE(std::string::npos, log.find("     +++b :")) << log;
  EXPECT_NE(std::string::npos, log.find("\r\n" + expected)) << log;
}

TEST_F(ModuleBannerTest, FilteredLevelWritesNothing) {
  Settings(0x80000040);  // detail lines only: level 0 and the plain lines do not pass
  {
    CTraceLog log;
    TraceModuleBanner(&log, 0);
    TraceLine(&log, "plain");
  }
  EXPECT_EQ("", tracetest::ReadLog("C:\\banner.log"));
}

}  // namespace
