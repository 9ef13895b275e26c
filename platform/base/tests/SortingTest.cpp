// Tests of CompareStringW/A and the lstrcmp family.
#include <gtest/gtest.h>

#include <string>

#include "platform/Base.h"
#include "platform/Text.h"

// Each case compares a with b under the invariant locale, passing -1 as both counts so that each
// length is taken from the string's terminator.
TEST(SortingTest, CompareStringOrders) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
    // Holds one of CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, not a sign.
    int expected;
  } cases[] = {
      {u"abc", u"abc", 0, CSTR_EQUAL},
      {u"abc", u"ABC", 0, CSTR_LESS_THAN},  // lower case first
      {u"abc", u"ABC", NORM_IGNORECASE, CSTR_EQUAL},
      {u"a", u"B", 0, CSTR_LESS_THAN},      // letters before case
      {u"B", u"a", 0, CSTR_GREATER_THAN},
      {u"Ab", u"aC", 0, CSTR_LESS_THAN},
      {u"_x", u"1x", 0, CSTR_LESS_THAN},    // symbols, then digits, then letters
      {u"9", u"a", 0, CSTR_LESS_THAN},
      {u"resume", u"résumé", 0, CSTR_LESS_THAN},
      {u"résumé", u"resumf", 0, CSTR_LESS_THAN},  // accents count after letters
      {u"résumé", u"RESUME", NORM_IGNORECASE | NORM_IGNORENONSPACE, CSTR_EQUAL},
      {u"co-op", u"coop", 0, CSTR_GREATER_THAN},  // hyphens count last
      {u"co-op", u"cook", 0, CSTR_GREATER_THAN},
      {u"co-op", u"coop", SORT_STRINGSORT, CSTR_LESS_THAN},
      {u"a b!", u"ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
      {u"ＡＢＣ", u"abc", NORM_IGNOREWIDTH | NORM_IGNORECASE, CSTR_EQUAL},
      {u"ab", u"abc", 0, CSTR_LESS_THAN},
      {u"", u"", 0, CSTR_EQUAL},
      {u"ΣΊΣΥΦΟΣ", u"σίσυφος", NORM_IGNORECASE, CSTR_EQUAL},
      {u"GetAll", u"getall", NORM_IGNORECASE, CSTR_EQUAL},
      {u"Get", u"GetAll", NORM_IGNORECASE, CSTR_LESS_THAN},
  };
  // The mirrored check relies on the CSTR_ values being 1, 2 and 3. So 4 - expected swaps less (4
  // - 1 = 3) with greater and leaves equal (4 - 2 = 2) unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, c.flags, c.a, -1, c.b, -1), c.expected)
        << platform::Utf16ToUtf8(c.a) << " / " << platform::Utf16ToUtf8(c.b) << " flags " << c.flags;
    // The order reverses with the arguments.
    EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, c.flags, c.b, -1, c.a, -1), 4 - c.expected);
  }
}

TEST(SortingTest, CountsFlagsAndNarrowTexts) {
  // A count of 3 limits both strings to "abc", so their differing tails are never compared.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcdef", 3, u"abcxyz", 3), CSTR_EQUAL);
  // A count of 2 shortens the first string to "ab", which is a prefix of "abc" and therefore sorts
  // first.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abc", 2, u"abc", -1), CSTR_LESS_THAN);
  // An unaccepted flag bit makes the call return 0, the failure value, and sets
  // ERROR_INVALID_FLAGS.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  // An unknown locale identifier fails with ERROR_INVALID_PARAMETER, as does the null string on
  // the next check.
  EXPECT_EQ(CompareStringW(0x0999, 0, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Windows-1252 bytes: e-acute against E.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNORENONSPACE, "\xE9t\xE9", -1, "ETE", -1),
            CSTR_EQUAL);

  // The lstrcmp family returns only a sign, so unequal results are checked with LT and GT.
  EXPECT_EQ(lstrcmpW(u"abc", u"abc"), 0);
  // Ordinally 'B' (0x42) is below 'a' (0x61), so a plain code-unit comparison would put "apple"
  // last. Expecting it first shows that the comparison is linguistic.
  EXPECT_LT(lstrcmpW(u"apple", u"Banana"), 0);
  EXPECT_GT(lstrcmpW(u"ABC", u"abc"), 0);
  EXPECT_EQ(lstrcmpiW(u"USB001", u"usb001"), 0);
  EXPECT_LT(lstrcmpiW(u"USB001", u"usb002"), 0);
  EXPECT_EQ(lstrcmpiA("Port", "PORT"), 0);
  // A null string sorts before any string, and two nulls compare equal.
  EXPECT_LT(lstrcmpiW(nullptr, u"a"), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
}
