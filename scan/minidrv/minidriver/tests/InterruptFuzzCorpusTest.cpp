// Runs every file of the interrupt packets' fuzzing corpus through the fuzzing entry, whole and
// cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "InterruptFuzzEntry.h"

namespace {

TEST(InterruptFuzzCorpus, EveryFileRunsWithinTheContract) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_WIA_INTERRUPT_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t cut = 0; cut <= data.size(); ++cut) EXPECT_EQ(InterruptFuzzOne(data.data(), cut), 0);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
