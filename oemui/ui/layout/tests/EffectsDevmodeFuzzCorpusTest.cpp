// Runs the seed corpus of the Effects tab's devmode fuzzer as a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "EffectsDevmodeFuzzEntry.h"

namespace {

TEST(EffectsDevmodeFuzzCorpusTest, EverySeedPasses) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_EFFECTS_DEVMODE_CORPUS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EffectsDevmodeFuzzOne(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
