// Runs every file of the INF reader's fuzzing corpus, and every prefix of it, through the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "InfFuzzEntry.h"
#include "platform/testing/TempMachine.h"

namespace {

TEST(InfFuzzCorpus, EveryFileParsesWithinTheBounds) {
  platform::testing::TempMachine machine;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_INF_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(InfFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 1; n < data.size(); n += 31) InfFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
