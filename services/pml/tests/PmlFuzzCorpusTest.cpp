// Runs every file of the PML encoder's fuzzing corpus, and prefixes of it, through the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "PmlFuzzEntry.h"

namespace {

TEST(PmlFuzzCorpus, FramesReadBackAsEncoded) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_PML_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t n = 0; n <= data.size(); ++n) EXPECT_EQ(PmlFuzzOne(data.data(), n), 0);
    ++files;
  }
  EXPECT_GE(files, 8u);
}

}  // namespace
