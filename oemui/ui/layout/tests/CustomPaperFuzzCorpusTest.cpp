// Runs the seed corpus of the custom paper size fuzzer as a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CustomPaperFuzzEntry.h"

namespace {

TEST(CustomPaperFuzzCorpusTest, EverySeedPasses) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_CUSTOM_PAPER_FUZZ_CORPUS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    CustomPaperFuzzOne(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
