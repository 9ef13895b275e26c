// Runs every file of the BMP reader's fuzzing corpus through the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "BmpFuzzEntry.h"

namespace {

TEST(BmpFuzzCorpus, EveryFileReadsWithinTheContract) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_BMP_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The entry aborts the process on a broken contract; every prefix is a cut-short file too.
    EXPECT_EQ(BmpFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 0; n < data.size(); n += 7) BmpFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 10u);
}

}  // namespace
