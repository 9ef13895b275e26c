// Runs every file of the colour and imaging dialogs' fuzzing corpus, and prefixes of it, through
// the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "AdvColorFuzzEntry.h"

namespace {

TEST(AdvColorFuzzCorpus, EveryFileRunsWithinTheBounds) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_ADVCOLOR_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AdvColorFuzzOne(data.data(), data.size());
    for (size_t n = 1; n < data.size(); n += data.size() / 7 + 1) AdvColorFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 14u);
}

}  // namespace
