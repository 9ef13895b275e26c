// Runs every file of the scan engine corpus (settings and a page) through the fuzzing entry,
// whole and cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ScanEngineFuzzEntry.h"

namespace {

TEST(ScanEngineFuzzCorpus, EveryPageEndsWithTheRowsItAnnounced) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_SCAN_ENGINE_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ScanEngineFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 1; n < data.size(); n += 97) ScanEngineFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
