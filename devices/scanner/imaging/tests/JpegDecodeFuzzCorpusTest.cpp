// Runs every file of the JPEG decoder's fuzzing corpus through the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "JpegDecodeFuzzEntry.h"

namespace {

TEST(JpegDecodeFuzzCorpus, EveryFileDecodesWithinTheContract) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_JPEG_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The entry aborts the process on a broken contract; every prefix is a truncated stream too.
    EXPECT_EQ(JpegDecodeFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 1; n < data.size(); n += 97) JpegDecodeFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 10u);
}

}  // namespace
