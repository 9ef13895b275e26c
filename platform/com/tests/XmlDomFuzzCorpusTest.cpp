// Runs every file of the XML DOM's fuzzing corpus, and prefixes of it, through the fuzzing entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "XmlDomFuzzEntry.h"

namespace {

TEST(XmlDomFuzzCorpus, EveryFileKeepsTheBounds) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_XMLDOM_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(XmlDomFuzzOne(data.data(), data.size()), 0);
    for (size_t n = 1; n < data.size(); n += 29) XmlDomFuzzOne(data.data(), n);
    ++files;
  }
  EXPECT_GE(files, 5u);
}

}  // namespace
