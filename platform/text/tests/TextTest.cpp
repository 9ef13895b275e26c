// Tests of the stand-in's text code: UTF-8 decoding, case tables and character classes.
#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>

#include "platform/Base.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace {

// One parameter of the test below: a name used in test names and failure output, the input bytes,
// and the UTF-16 text that both conversions must produce.
struct BrokenUtf8 {
  const char* name;
  std::string bytes;
  std::u16string decoded;  // one U+FFFD per maximal invalid part
};

// GoogleTest prints a parameter through this overload, so a failing case shows its name rather
// than raw bytes.
void PrintTo(const BrokenUtf8& c, std::ostream* os) { *os << c.name; }

class Utf8Decoding : public ::testing::TestWithParam<BrokenUtf8> {};

// The platform's own conversion and the one its code uses agree byte for byte on broken input.
TEST_P(Utf8Decoding, Utf8ToUtf16AndMultiByteToWideCharAgree) {
  platform::testing::TempMachine machine;
  const BrokenUtf8& c = GetParam();
  EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), c.decoded);
  // With a null buffer and size 0 the call returns the number of UTF-16 units needed, and the
  // second call must then write exactly that many.
  int n = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), int(c.bytes.size()), nullptr, 0);
  ASSERT_GT(n, 0);
  std::u16string wide(size_t(n), u'\0');
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), int(c.bytes.size()), wide.data(), n), n);
  EXPECT_EQ(wide, c.decoded);
}

// In overlong_three_bytes, E0 accepts only A0..BF as its next byte, so E0 alone gives one U+FFFD,
// and 80 and AF, which cannot start a sequence, give one each. In truncated_then_valid, the
// cut-short E2 82 gives one U+FFFD before U+20AC.
INSTANTIATE_TEST_SUITE_P(
    Text, Utf8Decoding,
    ::testing::Values(
        BrokenUtf8{"valid_four_bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        BrokenUtf8{"lone_continuation", "a\x80z", u"a\uFFFDz"},
        BrokenUtf8{"truncated_three_bytes_at_end", "a\xE2\x82", u"a\uFFFD"},
        BrokenUtf8{"truncated_four_bytes_before_ascii", "\xF0\x9F\x98" "A", u"\uFFFDA"},
        BrokenUtf8{"truncated_then_valid", "\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC"},
        BrokenUtf8{"overlong_two_bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        BrokenUtf8{"overlong_three_bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        BrokenUtf8{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        BrokenUtf8{"beyond_10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        BrokenUtf8{"never_a_lead_byte", "\xF5\xFF" "b", u"\uFFFD\uFFFDb"},
        BrokenUtf8{"bad_second_byte", "\xE2(x", u"\uFFFD(x"}),
    [](const ::testing::TestParamInfo<BrokenUtf8>& info) { return std::string(info.param.name); });

}  // namespace

TEST(TextTest, CaseMappingOfTheSupportedScripts) {
  struct Case {
    char16_t lower, upper;
  } pairs[] = {
      {u'a', u'A'}, {u'z', u'Z'}, {u'à', u'À'}, {u'þ', u'Þ'}, {u'ÿ', u'Ÿ'}, {u'ā', u'Ā'}, {u'ł', u'Ł'},
      {u'ň', u'Ň'}, {u'ž', u'Ž'}, {u'ő', u'Ő'}, {u'ș', u'Ș'}, {u'ǆ', u'Ǆ'}, {u'ơ', u'Ơ'}, {u'ạ', u'Ạ'},
      {u'α', u'Α'}, {u'ω', u'Ω'}, {u'ά', u'Ά'}, {u'ώ', u'Ώ'}, {u'а', u'А'}, {u'я', u'Я'}, {u'ё', u'Ё'},
      {u'џ', u'Џ'}, {u'ѣ', u'Ѣ'}, {u'ґ', u'Ґ'}, {u'ӂ', u'Ӂ'}, {u'ӏ', u'Ӏ'}, {u'ա', u'Ա'}, {u'ｚ', u'Ｚ'},
  };
  // Each pair must map both ways, and mapping a letter that is already in the target case must
  // leave it unchanged.
  for (const Case& c : pairs) {
    EXPECT_EQ(platform::UpperChar(c.lower), c.upper) << int(c.lower);
    EXPECT_EQ(platform::LowerChar(c.upper), c.lower) << int(c.upper);
    EXPECT_EQ(platform::UpperChar(c.upper), c.upper) << int(c.upper);
    EXPECT_EQ(platform::LowerChar(c.lower), c.lower) << int(c.lower);
  }
  // One-way mappings and characters without a case partner.
  EXPECT_EQ(platform::UpperChar(u'ς'), u'Σ');
  EXPECT_EQ(platform::UpperChar(u'ı'), u'I');
  EXPECT_EQ(platform::LowerChar(u'İ'), u'i');
  EXPECT_EQ(platform::UpperChar(u'ß'), u'ß');
  EXPECT_EQ(platform::UpperChar(u'×'), u'×');
  EXPECT_EQ(platform::UpperChar(u'÷'), u'÷');
  EXPECT_EQ(platform::UpperChar(u'中'), u'中');
  EXPECT_EQ(platform::UpperChar(char16_t(0xD83D)), char16_t(0xD83D));

  // Every mapping that changes a character is undone by the opposite mapping, apart from the
  // characters that fold onto another one's partner.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    char16_t ch = char16_t(c);
    char16_t up = platform::UpperChar(ch);
    // The excluded units uppercase to a letter whose lowercase is another unit, so their round
    // trip cannot return them. For example, ς goes to Σ, and Σ lowers to σ.
    if (up != ch && ch != u'ς' && ch != u'ı' && ch != u'ſ' && ch != 0x1C5 && ch != 0x1C8 && ch != 0x1CB &&
        ch != 0x1F2) {
      EXPECT_EQ(platform::LowerChar(up), ch) << std::hex << c;
    }
  }
}

TEST(TextTest, IndependentOfTheProcessLocale) {
  // A Turkish process locale must not change how names compare.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the returned string, so it is copied first; a null result
  // falls back to "C".
  std::string saved = old ? old : "C";
  // If the host lacks this locale, the call fails and the old locale stays, so the checks then
  // prove less.
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  EXPECT_EQ(platform::UpperChar(u'i'), u'I');
  EXPECT_EQ(platform::CompareNoCase(u"printer", u"PRINTER"), 0);
  EXPECT_EQ(platform::ToUpper(u"spool\\drivers"), u"SPOOL\\DRIVERS");
  EXPECT_EQ(platform::ToLower(u"ÄÖÜ"), u"äöü");
  std::setlocale(LC_ALL, saved.c_str());
  // The result is negative when the first difference after folding is smaller (c before d), and
  // positive when the other string is a proper prefix.
  EXPECT_LT(platform::CompareNoCase(u"abc", u"ABD"), 0);
  EXPECT_GT(platform::CompareNoCase(u"abcd", u"ABC"), 0);
}
