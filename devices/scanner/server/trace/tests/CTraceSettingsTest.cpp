// The level filter of the trace settings.
#include <gtest/gtest.h>

#include "CTraceSettings.h"
#include "TraceTestSupport.h"
#include "platform/testing/TempMachine.h"

namespace {

// One filter case: the mask stored as LogLevel, the level to test and whether it should pass.
struct FilterCase {
  const char* name;
  DWORD mask;
  DWORD level;
  bool passes;
};

// Lets the test framework show the case name instead of raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class LevelFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LevelFilterTest, Filters) {
  platform::testing::TempMachine machine;
  const FilterCase& c = GetParam();
  // Logging is on, destination 1 is the file bit and the case's mask is stored; no log file is
  // written.
  tracetest::WriteSettings(CLSID_scanner, 1, 1, &c.mask, nullptr);
  // Constructed directly rather than through AcquireTraceSettings, so each case reads its own
  // registry values.
  CTraceSettings settings(CLSID_scanner);
  EXPECT_EQ(c.passes, settings.IsLevelEnabled(c.level));
}

// Bare 0x40 becomes 0x10000040 and matches the mask exactly; bare 0x10000000 becomes 0x10000008
// and fits its mask; 0x10000042 has bit 1, which the mask 0x10000040 lacks.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelFilterTest,
    ::testing::Values(FilterCase{"DefaultMaskPassesErrors", 0x80000040, 0x80000002, true},
                      FilterCase{"DefaultMaskDropsEntryLines", 0x80000040, 0x10000002, false},
                      FilterCase{"DefaultMaskDropsTextLines", 0x80000040, 0x10000040, false},
                      FilterCase{"PlainClassAddedToBareArea", 0x10000040, 0x40, true},
                      FilterCase{"AreaEightAddedToBareClass", 0x10000008, 0x10000000, true},
                      FilterCase{"EveryBitMustBeInTheMask", 0x10000040, 0x10000042, false},
                      FilterCase{"ErrorBitNeverPassesTheSubsetTest", 0x7FFFFFFF, 0x80000002, false},
                      FilterCase{"ZeroMaskPassesNothing", 0, 0x80000002, false}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// Even an all-bits mask passes nothing while LogEnabled or LogDestination is zero.
TEST(CTraceSettingsTest, DisabledOrWithoutDestinationPassesNothing) {
  platform::testing::TempMachine machine;
  const DWORD all = 0xFFFFFFFF;
  tracetest::WriteSettings(CLSID_scanner, 0, 1, &all, nullptr);
  EXPECT_FALSE(CTraceSettings(CLSID_scanner).IsLevelEnabled(0x80000002));
  tracetest::WriteSettings(CLSID_scanner, 1, 0, &all, nullptr);
  EXPECT_FALSE(CTraceSettings(CLSID_scanner).IsLevelEnabled(0x80000002));
}

}  // namespace
