// Runs every file of the QXCleaningFilesData texts' fuzzing corpus, and prefixes of it, through the
// fuzzing entry; and the texts the maintenance printer names, read as devtools reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "CleaningJobFuzzEntry.h"
#include "CleaningJobText.h"

namespace {

TEST(CleaningJobFuzzCorpus, TextsReadAsSplit) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_CLEANING_JOB_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t n = 0; n <= data.size(); ++n) EXPECT_EQ(CleaningJobFuzzOne(data.data(), n), 0);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

TEST(CleaningJobText, LabelSkippedNumbersCutTo16BitsAndCounted) {
  int n[3] = {};
  EXPECT_EQ(ReadCleaningJobText(u"Level1_1002_1003_1004_1005", n, 3, false), 3);
  EXPECT_EQ(n[2], 1004);
  EXPECT_EQ(ReadCleaningJobText(u"Test_7_1001", n, 1, true), 1);
  EXPECT_EQ(n[0], 1001);
  EXPECT_EQ(ReadCleaningJobText(u"Big_70000_-1", n, 3, false), 2);
  EXPECT_EQ(n[0], 70000 & 0xFFFF);
  EXPECT_EQ(n[1], 0xFFFF);
  EXPECT_EQ(ReadCleaningJobText(u"LabelOnly", n, 3, false), 0);
}

}  // namespace
