// Runs the seed corpus of the licence files (and prefixes of each file) through its fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "WizardFuzzEntry.h"

namespace {

TEST(LicenseFuzzCorpus, AgreementFilesStreamWithinTheirBytes) {
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(QX_LICENSE_FUZZ_CORPUS)) {
    if (!file.is_regular_file()) continue;
    SCOPED_TRACE(file.path().filename().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LicenseFileFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 0; n < data.size(); n += 37) LicenseFileFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
