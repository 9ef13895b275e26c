// Runs every file of the preview's fuzzing corpus through the fuzzing entry, whole and cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "PreviewFuzzEntry.h"

namespace {

TEST(PreviewFuzzCorpus, EveryInputBuildsPaintsAndDeletes) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_PREVIEW_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(PreviewFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 0; n < data.size(); n += 37) PreviewFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 6u);
}

}  // namespace
