// The seed corpus of devtools' fuzzing entry, each file whole and cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ServicesFuzzEntry.h"

namespace {

TEST(ServicesFuzzCorpus, EveryInputPasses) {
  size_t files = 0;
  // Every regular file in the corpus directory is fed in; other entries, such as subfolders, are
  // skipped.
  for (const auto& file : std::filesystem::directory_iterator(QX_SERVICES_FUZZ_CORPUS)) {
    if (!file.is_regular_file()) continue;
    SCOPED_TRACE(file.path().filename().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, ServicesFuzzOne(data.data(), data.size()));
    // Prefixes of length 1, 4, 7, … below the full size, so a 10-byte file is also run at 1, 4 and
    // 7 bytes; their results are not checked.
    for (size_t n = 1; n < data.size(); n += 3) ServicesFuzzOne(data.data(), n);
    ++files;
  }
  // At least ten files must have run, so an empty or wrong corpus directory fails.
  EXPECT_GE(files, 10u);
}

}  // namespace
