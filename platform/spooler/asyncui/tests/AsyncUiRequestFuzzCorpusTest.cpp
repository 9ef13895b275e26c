// Runs every file of the request-reading fuzzing corpus through the fuzzing entry, and their
// prefixes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "AsyncUiRequestFuzzEntry.h"

namespace {

TEST(AsyncUiRequestFuzzCorpus, EveryInputAndItsPrefixes) {
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(QX_ASYNC_UI_REQUEST_FUZZ_CORPUS)) {
    if (!file.is_regular_file()) continue;
    SCOPED_TRACE(file.path().filename().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, AsyncUiRequestFuzzOne(data.data(), data.size()));
    for (size_t n = 1; n < data.size(); n += 7) AsyncUiRequestFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
