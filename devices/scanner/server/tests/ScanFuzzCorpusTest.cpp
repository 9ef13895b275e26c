// Runs every file of the scan server's fuzzing corpora through the fuzzing entries, and their prefixes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ScanFuzzEntry.h"

namespace {

// Feeds each regular file in `folder` to `entry` and returns how many files it ran. The whole file
// must return 0. A folder with no regular files returns 0, which fails the count checks below.
size_t RunCorpus(const char* folder, int (*entry)(const uint8_t*, size_t)) {
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (!file.is_regular_file()) continue;
    SCOPED_TRACE(file.path().filename().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, entry(data.data(), data.size()));
    // Prefixes of length 1, 14, 27 and so on below the full size are also run, and their results
    // are not checked. For example, a 13-byte file gets only the 1-byte prefix, because the next
    // length, 14, is not below 13.
    for (size_t n = 1; n < data.size(); n += 13) entry(data.data(), n);
    ++files;
  }
  return files;
}

// Each corpus folder must hold at least five files, so an emptied corpus fails instead of passing
// with nothing run.
TEST(ScanFuzzCorpus, SclReplies) { EXPECT_GE(RunCorpus(QX_SCAN_FUZZ_CORPUS "/scl_reply", SclReplyFuzzOne), 5u); }
TEST(ScanFuzzCorpus, PacketizedData) { EXPECT_GE(RunCorpus(QX_SCAN_FUZZ_CORPUS "/packets", PacketFuzzOne), 5u); }

}  // namespace
