// Runs the seed corpus of the stored quick-set fuzzer as a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "QuickSetFuzzEntry.h"

TEST(QuickSetFuzzCorpusTest, EverySeedPasses) {
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(QX_QUICKSET_FUZZ_CORPUS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    QuickSetFuzzOne(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    any = true;
  }
  EXPECT_TRUE(any) << "the corpus folder is empty";
}
