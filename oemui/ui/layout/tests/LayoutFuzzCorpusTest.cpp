// Runs the seed corpora of the watermark-pool and page-picture fuzzers as tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CPagePreview.h"
#include "LayoutFuzzEntry.h"

namespace {

// Runs every seed of the folder; with a limit, a seed that takes longer than that many
// milliseconds fails the test.
int RunCorpus(const char* folder, void (*one)(const uint8_t*, size_t), long long limitMs = 0) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto start = std::chrono::steady_clock::now();
    one(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (limitMs > 0) {
      EXPECT_LT(ms, limitMs) << entry.path().filename();
    }
    ++seeds;
  }
  return seeds;
}

TEST(LayoutFuzzCorpusTest, EveryPoolSeedPasses) { EXPECT_GT(RunCorpus(QX_POOL_FUZZ_CORPUS, &WatermarkPoolFuzzOne), 0); }

// The preview is a thumbnail: no state, however large its paper, scale or roll limits, takes
// seconds to paint (the seeds include states that once took tens of seconds).
TEST(LayoutFuzzCorpusTest, EveryPreviewSeedPasses) {
  // The seeds were written for this record's layout.
  static_assert(sizeof(PreviewState) == 2392, "the preview seeds follow the record's layout");
  const uint8_t none = 0;
  PreviewStateFuzzOne(&none, 0);  // the machine and the printer are set up outside the timed paints
  EXPECT_GT(RunCorpus(QX_PREVIEW_FUZZ_CORPUS, &PreviewStateFuzzOne, 2000), 0);
}

}  // namespace
