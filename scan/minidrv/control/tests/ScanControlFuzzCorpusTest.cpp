// Runs every file of the session object's fuzzing corpus through the fuzzing entry, whole and cut
// short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ScanControlFuzzEntry.h"

namespace {

TEST(ScanControlFuzzCorpus, EveryFileRunsWithinTheContract) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_SCAN_CONTROL_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ScanControlFuzzOne(data.data(), data.size()), 0);
    EXPECT_EQ(ScanControlFuzzOne(data.data(), data.size() / 2), 0);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
