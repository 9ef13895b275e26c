// Runs the seed corpus of the About tab's status fuzzer as a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AboutStatusFuzzEntry.h"

TEST(AboutStatusFuzzCorpusTest, EverySeedPasses) {
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(QX_ABOUT_STATUS_FUZZ_CORPUS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    AboutStatusFuzzOne(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    any = true;
  }
  EXPECT_TRUE(any) << "the corpus folder is empty";
}
