// Runs every file of the descriptor-text fuzzing corpus, and every prefix of it, through the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SddlFuzzEntry.h"

namespace {

TEST(SddlFuzzCorpus, EveryTextConvertsWithinTheContract) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_SDDL_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The entry aborts the process on a broken contract; every prefix is a cut-short text too.
    for (size_t n = 0; n <= data.size(); ++n) EXPECT_EQ(SddlFuzzOne(data.data(), n), 0);
    ++files;
  }
  EXPECT_GE(files, 10u);
}

}  // namespace
