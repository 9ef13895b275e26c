// Tests of the string helpers: lstr* copies, case mapping and classes, the run-time's conversions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Base.h"
#include "platform/Text.h"

// The count includes the terminator: at most n - 1 characters are copied and then a zero is
// written. For example, n = 4 gives "abc" and n = 1 gives "". With n = 6 or 100 the copy stops at
// the end of the source.
TEST(StringsTest, LstrcpynAlwaysTerminates) {
  struct Case {
    int n;
    const char16_t* expected;
  } cases[] = {{1, u""}, {2, u"a"}, {4, u"abc"}, {5, u"abcd"}, {6, u"abcd"}, {100, u"abcd"}};
  for (const Case& c : cases) {
    WCHAR buffer[8];
    // The '#' fill means that no character the copy failed to write can pass for a terminator.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(lstrcpynW(buffer, u"abcd", c.n), buffer);
    EXPECT_EQ(std::u16string(buffer), c.expected) << c.n;
    char narrow[8];
    std::fill(std::begin(narrow), std::end(narrow), '#');
    lstrcpynA(narrow, "abcd", c.n);
    // The narrow result is widened byte by byte, so the same ASCII expectations serve both forms.
    EXPECT_EQ(std::u16string(narrow, narrow + std::strlen(narrow)), c.expected) << c.n;
  }
  WCHAR untouched[2] = {u'#', u'#'};
  // A count of zero writes nothing, not even a terminator.
  lstrcpynW(untouched, u"abc", 0);
  EXPECT_EQ(untouched[0], u'#');

  WCHAR s[16] = u"ab";
  // lstrcat returns its destination, like the copy functions.
  EXPECT_EQ(lstrcatW(s, u"cd"), s);
  EXPECT_EQ(lstrlenW(s), 4);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenA("xyz"), 3);
  lstrcpyW(s, u"new");
  EXPECT_EQ(std::u16string(s), u"new");
}

TEST(StringsTest, CharUpperStringAndCharacterForms) {
  // The text mixes Latin, Latin Extended, Greek with final sigma, and Cyrillic.
  WCHAR text[] = u"größe ÿ straße émile čřž ωσς яёў";
  EXPECT_EQ(CharUpperW(text), text);
  // ß has no single upper-case partner and stays as it is. Final ς becomes Σ, so lowering
  // afterwards yields σ rather than ς, and the round trip is not the identity.
  EXPECT_EQ(std::u16string(text), u"GRÖßE Ÿ STRAßE ÉMILE ČŘŽ ΩΣΣ ЯЁЎ");
  EXPECT_EQ(CharLowerW(text), text);
  EXPECT_EQ(std::u16string(text), u"größe ÿ straße émile čřž ωσσ яёў");

  // A pointer whose high word is zero carries one character.
  auto single = [](WCHAR c) { return reinterpret_cast<LPWSTR>(uintptr_t(c)); };
  // When the high word is zero, the result is the mapped character itself rather than a pointer. A
  // digit passes through unchanged.
  EXPECT_EQ(uintptr_t(CharUpperW(single(u'a'))), uintptr_t(u'A'));
  EXPECT_EQ(uintptr_t(CharUpperW(single(u'ä'))), uintptr_t(u'Ä'));
  EXPECT_EQ(uintptr_t(CharUpperW(single(u'1'))), uintptr_t(u'1'));
  EXPECT_EQ(uintptr_t(CharLowerW(single(u'Ж'))), uintptr_t(u'ж'));

  WCHAR buf[] = u"abcdef";
  // Only the first 3 characters are mapped, and the return value is the number processed.
  EXPECT_EQ(CharUpperBuffW(buf, 3), 3u);
  EXPECT_EQ(std::u16string(buf), u"ABCdef");
}

// Superscript two and Arabic-Indic three count as alphanumeric but not alphabetic. 中 is alphabetic
// but not upper case, and € and control characters belong to neither class.
TEST(StringsTest, CharacterClasses) {
  struct Case {
    WCHAR c;
    bool alpha, alnum, upper;
  } cases[] = {
      {u'a', true, true, false},  {u'Z', true, true, true},   {u'5', false, true, false},
      {u'_', false, false, false}, {u' ', false, false, false}, {u'é', true, true, false},
      {u'Ł', true, true, true},   {u'Ω', true, true, true},   {u'д', true, true, false},
      {u'中', true, true, false},  {u'²', false, true, false}, {u'٣', false, true, false},
      {u'€', false, false, false}, {u'\x01', false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCharAlphaW(c.c) != FALSE, c.alpha) << int(c.c);
    EXPECT_EQ(IsCharAlphaNumericW(c.c) != FALSE, c.alnum) << int(c.c);
    EXPECT_EQ(IsCharUpperW(c.c) != FALSE, c.upper) << int(c.c);
  }
  EXPECT_TRUE(IsCharUpperA('Q'));
  EXPECT_TRUE(IsCharUpperA(char(0xC4)));  // Windows-1252: A with diaeresis
  EXPECT_FALSE(IsCharUpperA('q'));
  EXPECT_FALSE(IsCharUpperA('1'));
}

// consumed is the expected end - text. For "  -42xyz" it is 5: two spaces, the sign and two
// digits. For "0xZ" in base 16 only the "0" parses, so it is 1. For "abc" it is 0.
TEST(StringsTest, NumberConversions) {
  struct Case {
    const char16_t* text;
    int base;
    LONG value;
    size_t consumed;
  } cases[] = {
      {u"123", 10, 123, 3},          {u"  -42xyz", 10, -42, 5},        {u"+7", 10, 7, 2},
      {u"0x1F", 16, 31, 4},          {u"0x1F", 0, 31, 4},              {u"017", 0, 15, 3},
      {u"0xZ", 16, 0, 1},            {u"zz", 36, 1295, 2},             {u"abc", 10, 0, 0},
      {u"2147483647", 10, 2147483647, 10}, {u"2147483648", 10, 2147483647, 10},
      {u"-2147483648", 10, INT32_MIN, 11}, {u"-99999999999", 10, INT32_MIN, 12},
  };
  for (const Case& c : cases) {
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol16(c.text, &end, c.base), c.value) << platform::Utf16ToUtf8(c.text);
    EXPECT_EQ(size_t(end - c.text), c.consumed) << platform::Utf16ToUtf8(c.text);
  }
  WCHAR* end = nullptr;
  EXPECT_EQ(wcstoul16(u"4294967295", &end, 10), 4294967295u);
  // The unsigned form clamps at 4294967295. A leading minus negates in unsigned arithmetic, so
  // "-1" also gives 4294967295.
  EXPECT_EQ(wcstoul16(u"4294967296", &end, 10), 4294967295u);
  EXPECT_EQ(wcstoul16(u"-1", &end, 10), 4294967295u);
  // _wtoi skips leading spaces and stops at the first non-digit. Text with no digits gives 0.
  EXPECT_EQ(_wtoi(u" 12abc"), 12);
  EXPECT_EQ(_wtoi(u"x"), 0);
  EXPECT_EQ(_wtol(u"-300"), -300);

  // "3.25e2" is 325, and end is left on the "mm" that follows it.
  EXPECT_DOUBLE_EQ(wcstod16(u" 3.25e2mm", &end), 325.0);
  EXPECT_EQ(std::u16string(end), u"mm");
  EXPECT_DOUBLE_EQ(wcstod16(u"-.5", &end), -0.5);
  // A null end pointer is accepted.
  EXPECT_DOUBLE_EQ(wcstod16(u"11", nullptr), 11.0);
  // Text that is not a number gives 0 and leaves end at the start.
  EXPECT_EQ(wcstod16(u"inch", &end), 0.0);
  EXPECT_EQ(std::u16string(end), u"inch");
  // errno is cleared first so that the ERANGE check sees only this call's result.
  errno = 0;
  EXPECT_EQ(wcstod16(u"1e999", &end), HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);

  WCHAR buffer[40];
  EXPECT_EQ(std::u16string(_ltow(-1234, buffer, 10)), u"-1234");
  // 1023 = 31 × 32 + 31, and digit 31 is 'v' in base 32.
  EXPECT_EQ(std::u16string(_ltow(1023, buffer, 32)), u"vv");
  // A negative value in base 16 is printed as its unsigned 32-bit pattern, whereas base 10 keeps
  // the sign.
  EXPECT_EQ(std::u16string(_ltow(-1, buffer, 16)), u"ffffffff");
  EXPECT_EQ(std::u16string(_ltow(INT32_MIN, buffer, 10)), u"-2147483648");
}

TEST(StringsTest, TokensAndRunTimeComparisons) {
  WCHAR text[] = u"__a_bb__c_";
  std::u16string fields;
  // Runs of delimiters are skipped, so leading, doubled and trailing underscores produce no empty
  // fields. With a null context, the calls that pass nullptr continue on the text from the first
  // call.
  for (WCHAR* t = wcstok16(text, u"_", nullptr); t; t = wcstok16(nullptr, u"_", nullptr)) fields += std::u16string(t) + u"|";
  EXPECT_EQ(fields, u"a|bb|c|");

  WCHAR other[] = u"x-y";
  // With a context, the position is kept in the caller's variable.
  WCHAR* context = nullptr;
  EXPECT_EQ(std::u16string(wcstok16(other, u"-", &context)), u"x");
  EXPECT_EQ(std::u16string(wcstok16(nullptr, u"-", &context)), u"y");
  EXPECT_EQ(wcstok16(nullptr, u"-", &context), nullptr);

  EXPECT_EQ(_wcsicmp(u"Hello", u"hELLO"), 0);
  EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
  EXPECT_GT(_wcsicmp(u"abcd", u"ABC"), 0);
  EXPECT_NE(_wcsicmp(u"Ä", u"ä"), 0);  // the run-time's "C" locale folds A-Z only
  // Only 7 characters are compared, so the differing eighth character is ignored.
  EXPECT_EQ(_wcsnicmp(u"PRINTER1", u"printer2", 7), 0);

  EXPECT_EQ(wcslen16(u"four"), 4u);
  // This function returns exactly -1 here, not just a negative value.
  EXPECT_EQ(wcscmp16(u"a", u"b"), -1);
  EXPECT_EQ(wcsncmp16(u"abc", u"abd", 2), 0);
  const char16_t* path = u"C:\\dir\\file.txt";
  // Index 2 is the backslash after "C:", index 6 the one after "\dir", and "file" starts at 7.
  EXPECT_EQ(wcschr16(path, u'\\'), path + 2);
  EXPECT_EQ(wcsrchr16(path, u'\\'), path + 6);
  EXPECT_EQ(wcsstr16(path, u"file"), path + 7);
  // A needle longer than the text is never found.
  EXPECT_EQ(wcsstr16(u"ab", u"abc"), nullptr);
  WCHAR buf[16];
  wcscpy16(buf, u"ab");
  wcscat16(buf, u"cd");
  EXPECT_EQ(std::u16string(buf), u"abcd");
  wcsncpy16(buf, u"xy", 4);
  // wcsncpy16 pads with zeros up to the count. The explicit length of 4 makes the comparison
  // include that padding.
  EXPECT_EQ(std::u16string(buf, 4), std::u16string(u"xy\0\0", 4));
}
