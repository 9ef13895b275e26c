// Runs every file of the page bitmap stream corpus through the fuzzing entry, whole and cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "BmpStreamFuzzEntry.h"

namespace {

TEST(BmpStreamFuzzCorpus, EveryLineHandedOverArrivedInOrder) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_BMP_STREAM_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(BmpStreamFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 1; n < data.size(); n += 13) BmpStreamFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
