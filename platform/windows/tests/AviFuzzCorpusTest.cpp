// Runs every file of the clip reader's fuzzing corpus through the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "AviFuzzEntry.h"

namespace {

TEST(AviFuzzCorpus, EveryFileReadsWithinTheContract) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_AVI_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The entry aborts the process on a broken contract; every prefix is a cut-short file too.
    EXPECT_EQ(AviFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 0; n < data.size(); n += 5) AviFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
