// The command-line rules: the program names tried and the arguments a program gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../CommandLine.h"
#include "platform/Text.h"

namespace {

using platform::shell::ProgramCandidates;
using platform::shell::SplitArguments;

// One row of the table: the test-name suffix, the raw command line, and the exact argument list
// SplitArguments must return for it.
struct SplitCase {
  const char* name;
  std::u16string line;
  std::vector<std::u16string> args;
};

class SplitArgumentsTest : public ::testing::TestWithParam<SplitCase> {};

// The whole vector is compared, so a stray empty argument, a lost one or two merged tokens all
// fail the row.
TEST_P(SplitArgumentsTest, FollowsTheRunTimesRules) { EXPECT_EQ(SplitArguments(GetParam().line), GetParam().args); }

// The row names become test names through the lambda at the end, so each must be unique.
// BackslashesBeforeAQuote traced: two backslashes then a quote give one backslash and open a group
// ("\b c"); one backslash then a quote gives a literal quote ("\"d"); three give one backslash and
// a literal quote.
INSTANTIATE_TEST_SUITE_P(
    Shell, SplitArgumentsTest,
    ::testing::Values(
        SplitCase{"Plain", u"a.exe b  c\td", {u"a.exe", u"b", u"c", u"d"}},
        SplitCase{"QuotedProgramKeepsBackslashes", u"\"C:\\x y\\a.exe\" z", {u"C:\\x y\\a.exe", u"z"}},
        SplitCase{"QuotesGroup", u"a \"b c\" d\"e f\"g", {u"a", u"b c", u"de fg"}},
        SplitCase{"BackslashesBeforeAQuote", u"a \\\\\"b c\" \\\"d \\\\\\\"e", {u"a", u"\\b c", u"\"d", u"\\\"e"}},
        SplitCase{"OtherBackslashesStand", u"a c:\\dir\\ x\\\\y", {u"a", u"c:\\dir\\", u"x\\\\y"}},
        SplitCase{"DoubledQuoteInsideQuotes", u"a \"b\"\"c\"", {u"a", u"b\"c"}},
        SplitCase{"EmptyQuotedArgument", u"a \"\" b", {u"a", u"", u"b"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", u"a \"b c", {u"a", u"b c"}},
        SplitCase{"OnlyBlanks", u"  \t ", {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Leading blanks are skipped, and each blank closes one candidate in order. ".exe" is added only
// where the piece has no extension. The two blanks after help.exe give one candidate, not two. The
// last candidate is the whole rest of the line plus ".exe".
TEST(ProgramCandidatesTest, UnquotedNamesAreTriedAtEachBlank) {
  auto c = ProgramCandidates(u"  C:\\Program Files\\Sub Dir\\help.exe  /topic=x");
  std::vector<std::u16string> names;
  for (const auto& one : c) names.push_back(one.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"C:\\Program.exe", u"C:\\Program Files\\Sub.exe",
                                                u"C:\\Program Files\\Sub Dir\\help.exe",
                                                u"C:\\Program Files\\Sub Dir\\help.exe  /topic=x.exe"}));
  // A quoted name is the only candidate. end is 13: one quote, the 11 characters C:\a b\prog, then
  // the closing quote. That is where the arguments start.
  auto quoted = ProgramCandidates(u"\"C:\\a b\\prog\" x");
  ASSERT_EQ(quoted.size(), 1u);
  EXPECT_EQ(quoted[0].name, u"C:\\a b\\prog.exe");
  EXPECT_EQ(quoted[0].end, 13u);
  EXPECT_TRUE(ProgramCandidates(u"   ").empty());
  // The dot in "dir.v2" is in a folder, so only the last path part decides whether ".exe" is
  // added.
  EXPECT_EQ(ProgramCandidates(u"C:\\dir.v2\\tool")[0].name, u"C:\\dir.v2\\tool.exe") << "a dot in a folder name";
}

}  // namespace
