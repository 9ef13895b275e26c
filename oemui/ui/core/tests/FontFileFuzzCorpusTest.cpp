// Runs the seed corpus of the font file fuzzer as a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FontFileFuzzEntry.h"

TEST(FontFileFuzzCorpusTest, EverySeedPasses) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_FONT_FUZZ_CORPUS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    FontFileFuzzOne(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++count;
  }
  EXPECT_GE(count, 10u);
}
