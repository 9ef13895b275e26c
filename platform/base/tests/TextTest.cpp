// Tests of the stand-in's own case tables and character classes.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/Text.h"

TEST(TextTest, CaseMappingOfTheSupportedScripts) {
  struct Case {
    char16_t lower, upper;
  } pairs[] = {
      {u'a', u'A'}, {u'z', u'Z'}, {u'à', u'À'}, {u'þ', u'Þ'}, {u'ÿ', u'Ÿ'}, {u'ā', u'Ā'}, {u'ł', u'Ł'},
      {u'ň', u'Ň'}, {u'ž', u'Ž'}, {u'ő', u'Ő'}, {u'ș', u'Ș'}, {u'ǆ', u'Ǆ'}, {u'ơ', u'Ơ'}, {u'ạ', u'Ạ'},
      {u'α', u'Α'}, {u'ω', u'Ω'}, {u'ά', u'Ά'}, {u'ώ', u'Ώ'}, {u'а', u'А'}, {u'я', u'Я'}, {u'ё', u'Ё'},
      {u'џ', u'Џ'}, {u'ѣ', u'Ѣ'}, {u'ґ', u'Ґ'}, {u'ӂ', u'Ӂ'}, {u'ӏ', u'Ӏ'}, {u'ա', u'Ա'}, {u'ｚ', u'Ｚ'},
  };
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
    if (up != ch && ch != u'ς' && ch != u'ı' && ch != u'ſ' && ch != 0x1C5 && ch != 0x1C8 && ch != 0x1CB &&
        ch != 0x1F2) {
      EXPECT_EQ(platform::LowerChar(up), ch) << std::hex << c;
    }
  }
}

TEST(TextTest, IndependentOfTheProcessLocale) {
  // A Turkish process locale must not change how names compare.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  EXPECT_EQ(platform::UpperChar(u'i'), u'I');
  EXPECT_EQ(platform::CompareNoCase(u"printer", u"PRINTER"), 0);
  EXPECT_EQ(platform::ToUpper(u"spool\\drivers"), u"SPOOL\\DRIVERS");
  EXPECT_EQ(platform::ToLower(u"ÄÖÜ"), u"äöü");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_LT(platform::CompareNoCase(u"abc", u"ABD"), 0);
  EXPECT_GT(platform::CompareNoCase(u"abcd", u"ABC"), 0);
}
