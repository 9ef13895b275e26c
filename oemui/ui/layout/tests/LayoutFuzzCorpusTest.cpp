// Runs the seed corpora of the watermark-pool and page-picture fuzzers as tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CPagePreview.h"
#include "LayoutFuzzEntry.h"

namespace {

int RunCorpus(const char* folder, void (*one)(const uint8_t*, size_t)) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    one(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++seeds;
  }
  return seeds;
}

TEST(LayoutFuzzCorpusTest, EveryPoolSeedPasses) { EXPECT_GT(RunCorpus(QX_POOL_FUZZ_CORPUS, &WatermarkPoolFuzzOne), 0); }

TEST(LayoutFuzzCorpusTest, EveryPreviewSeedPasses) {
  // The seeds were written for this record's layout.
  static_assert(sizeof(PreviewState) == 2392, "the preview seeds follow the record's layout");
  EXPECT_GT(RunCorpus(QX_PREVIEW_FUZZ_CORPUS, &PreviewStateFuzzOne), 0);
}

}  // namespace
