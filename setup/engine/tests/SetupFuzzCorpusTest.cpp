// Runs the seed corpora of the installer's readers (and every prefix of each file) through their fuzzing entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SetupFuzzEntries.h"

namespace {

// Feeds each regular file of `folder` to `entry`, first whole and then as prefixes, and returns
// how many files it fed; the tests require a minimum so that an empty or misplaced corpus folder
// fails.
size_t RunCorpus(const char* folder, int (*entry)(const uint8_t*, size_t)) {
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (!file.is_regular_file()) continue;
    SCOPED_TRACE(file.path().filename().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the whole file's answer is checked; the prefix runs below are there to surface crashes
    // or sanitizer reports.
    EXPECT_EQ(entry(data.data(), data.size()), 0);
    // Prefix lengths are 1, 62, 123 and so on, always below the full size: a 130-byte file gives
    // 1, 62 and 123 bytes, and an empty file gives none.
    for (size_t n = 1; n < data.size(); n += 61) entry(data.data(), n);
    ++files;
  }
  return files;
}

TEST(SetupFuzzCorpus, ProfilesReadWithinTheirBounds) { EXPECT_GE(RunCorpus(QX_PROFILE_FUZZ_CORPUS, ProfileFuzzOne), 4u); }

TEST(SetupFuzzCorpus, RegistryTextFilesStayInTheirTree) {
  EXPECT_GE(RunCorpus(QX_REGISTRY_FUZZ_CORPUS, RegistryTextFuzzOne), 3u);
}

TEST(SetupFuzzCorpus, CommandLinesSplitWithinTheirFields) {
  EXPECT_GE(RunCorpus(QX_COMMAND_FUZZ_CORPUS, CommandLineFuzzOne), 4u);
}

TEST(SetupFuzzCorpus, NetworkDeviceAnswersStayWithinTheirFields) {
  EXPECT_GE(RunCorpus(QX_NET_DEVICE_FUZZ_CORPUS, NetDeviceFuzzOne), 4u);
}

}  // namespace
