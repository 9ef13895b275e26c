// Reading feature files: the fixtures of both styles, the limits, and the seed corpus of the fuzzer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FeatureFile.h"
#include "FeatureFileFuzzEntry.h"

using namespace platform::printdriver;

namespace {

// Reads a fixture below the directory named by QX_SOURCE_DIR in binary mode, so the parser sees
// the bytes unchanged, line endings included.
std::string ReadSource(const std::string& relative) {
  std::ifstream f(std::filesystem::path(std::getenv("QX_SOURCE_DIR")) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Looks a feature up by keyword. A miss is recorded with EXPECT rather than ASSERT, and the index
// is clamped to 0, so the caller gets the first feature and its remaining checks still run.
const FeatureDef& Feature(const FeatureSet& fs, const char* keyword) {
  int f = fs.FindFeature(keyword);
  EXPECT_GE(f, 0) << keyword;
  return fs.features[static_cast<size_t>(f < 0 ? 0 : f)];
}

TEST(FeatureFileTest, InkjetDescription) {
  FeatureSet fs;
  std::string why;
  ASSERT_TRUE(ParseFeatureFile(ReadSource("testing/printing/qxinkjet.gpd"), &fs, &why)) << why;
  EXPECT_FALSE(fs.postScript);
  EXPECT_EQ(fs.modelName, u"QX InkJet 5200 MFP");
  EXPECT_EQ(fs.resourceDll, u"uitexts.dll");
  const FeatureDef& paper = Feature(fs, "PaperSize");
  EXPECT_EQ(paper.dmPubId, 9);
  ASSERT_EQ(paper.options.size(), 7u);
  EXPECT_EQ(paper.nameId, 10000u);
  EXPECT_EQ(paper.options[2].paperId, 9);
  EXPECT_EQ(paper.options[2].width, 210000);
  EXPECT_EQ(Feature(fs, "Resolution").defaultIndex, 1u);
  EXPECT_TRUE(Feature(fs, "QXInputColorSpace").concealed);
  EXPECT_TRUE(Feature(fs, "DuplexUnit").printerProperty);
  EXPECT_EQ(Feature(fs, "DuplexUnit").defaultIndex, 1u);
  // Envelope #10 excludes both duplex options and borderless; rules naming unknown options are dropped.
  int env = fs.FindOption(fs.FindFeature("PaperSize"), "ENV_10");
  int duplex = fs.FindFeature("Duplex");
  bool found = false;
  // Each constraint is a pair of feature/option references; the test only needs the one from
  // ENV_10 to Duplex HORIZONTAL to be present, in that order.
  for (const auto& c : fs.constraints) {
    found = found || (c.first == FeatureOptionRef{fs.FindFeature("PaperSize"), env} &&
                      c.second == FeatureOptionRef{duplex, fs.FindOption(duplex, "HORIZONTAL")});
  }
  EXPECT_TRUE(found);
  // One invalid-combination rule is expected to survive, and it names three feature/option
  // references.
  ASSERT_EQ(fs.invalidCombinations.size(), 1u);
  EXPECT_EQ(fs.invalidCombinations[0].size(), 3u);
}

TEST(FeatureFileTest, PostScriptDescription) {
  FeatureSet fs;
  std::string why;
  ASSERT_TRUE(ParseFeatureFile(ReadSource("testing/printing/qxlaser.ppd"), &fs, &why)) << why;
  EXPECT_TRUE(fs.postScript);
  EXPECT_EQ(fs.modelName, u"QX LaserPro 4300 PS");
  const FeatureDef& page = Feature(fs, "PageSize");
  EXPECT_EQ(page.dmPubId, 9);
  ASSERT_EQ(page.options.size(), 4u) << "the quoted value over several lines is one option";
  EXPECT_EQ(page.options[3].name, u"Envelope #10");
  EXPECT_EQ(Feature(fs, "InputSlot").dmPubId, 4);
  // The first paper source is named by the driver's resources.
  EXPECT_EQ(fs.resourceDll, u"uitexts.dll");
  EXPECT_EQ(Feature(fs, "InputSlot").options[0].nameId, 10020u);
  // A non-zero nameId with an empty name means the text is looked up by id rather than read from
  // the file.
  EXPECT_TRUE(Feature(fs, "InputSlot").options[0].name.empty());
  EXPECT_EQ(Feature(fs, "JCLEconomode").options.size(), 2u);
  EXPECT_TRUE(Feature(fs, "QXOptionDuplexer").printerProperty);
  EXPECT_FALSE(Feature(fs, "Duplex").printerProperty);
  EXPECT_EQ(Feature(fs, "Resolution").defaultIndex, 0u);
  EXPECT_EQ(fs.constraints.size(), 5u);
}

struct BadFile {
  const char* name;
  std::string text;
};

class FeatureFileLimitsTest : public ::testing::TestWithParam<BadFile> {};

// A refused file must also give a reason and leave no features behind, so a failed parse never
// yields a partial set.
TEST_P(FeatureFileLimitsTest, IsRefused) {
  FeatureSet fs;
  std::string why;
  EXPECT_FALSE(ParseFeatureFile(GetParam().text, &fs, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(fs.features.empty());
}

// Lets gtest print a case by its name instead of dumping its whole text.
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

std::string RepeatLine(const char* line, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += std::string(line) + "\n";
  return t;
}

// The loop runs from 0 through kMaxFeatures inclusive, making kMaxFeatures + 1 well-formed
// features with one option each: one over the limit, with nothing else wrong.
std::string ManyFeatures() {
  std::string t;
  for (size_t i = 0; i <= kMaxFeatures; ++i) t += "*Feature: F" + std::to_string(i) + "\n{\n*Option: A\n{\n}\n}\n";
  return t;
}

// The limit cases sit just past their limits: the model name line holds kMaxLineLength characters
// plus its keyword and quotes, and TooLarge is kMaxFeatureFileBytes + 1 blank lines, so only its
// size can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureFileLimitsTest,
    ::testing::Values(BadFile{"UnbalancedBraces", "*Feature: A\n{\n*Option: B\n{\n}\n"},
                      BadFile{"ClosingBraceFirst", "}\n"},
                      BadFile{"OptionOutsideFeature", "*Option: B\n{\n}\n"},
                      BadFile{"FeatureWithoutBrace", "*Feature: A\n*Option: B\n"},
                      BadFile{"BadKeyword", "*Feature: A B\n{\n}\n"},
                      BadFile{"TooManyFeatures", ManyFeatures()},
                      BadFile{"LineTooLong", "*ModelName: \"" + std::string(kMaxLineLength, 'x') + "\"\n"},
                      BadFile{"TooDeep", RepeatLine("{", 20)},
                      BadFile{"TooLarge", std::string(kMaxFeatureFileBytes + 1, '\n')},
                      BadFile{"PpdUnterminatedString", "*PPD-Adobe: \"4.3\"\n*OpenUI *A/A: PickOne\n*A B/B: \"x\n"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Feeds every file of the fuzzer's seed corpus through the fuzz entry. Nothing is checked on the
// result, so the test passes as long as every input returns and the folder holds at least four
// files.
TEST(FeatureFileTest, FuzzSeedCorpusRuns) {
  std::filesystem::path corpus = std::filesystem::path(std::getenv("QX_SOURCE_DIR")) / "platform/printdriver/fuzz/corpus";
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    FeatureFileFuzzOne(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++count;
  }
  EXPECT_GT(count, 3u);
}

}  // namespace
