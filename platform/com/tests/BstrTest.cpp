// Tests of BSTR allocation and length rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Com.h"

namespace {

// The DWORD just before the characters holds the byte length; memcpy reads it without an unaligned
// access.
DWORD Prefix(BSTR s) {
  DWORD bytes;
  std::memcpy(&bytes, reinterpret_cast<const BYTE*>(s) - sizeof(DWORD), sizeof bytes);
  return bytes;
}

}  // namespace

TEST(BstrTest, LengthPrefixCharactersAndTerminator) {
  // The cases with a byte length come out as follows: "xyz" is 3 bytes, so SysStringLen rounds
  // down to one character, 'x' in the low byte and 'y' in the high byte.
  struct Case {
    const char* name;
    BSTR value;
    UINT chars;
    UINT bytes;
    std::u16string text;
  } cases[] = {
      {"string", SysAllocString(u"Gr\u00fc\u00dfe"), 5, 10, u"Gr\u00fc\u00dfe"},
      {"empty string", SysAllocString(u""), 0, 0, u""},
      {"embedded zero", SysAllocStringLen(u"ab\0cd", 5), 5, 10, std::u16string(u"ab\0cd", 5)},
      {"part of a string", SysAllocStringLen(u"abcdef", 3), 3, 6, u"abc"},
      {"no source: zeroed", SysAllocStringLen(nullptr, 4), 4, 8, std::u16string(4, u'\0')},
      {"odd byte length", SysAllocStringByteLen("xyz", 3), 1, 3, std::u16string(1, static_cast<char16_t>('x' | ('y' << 8)))},
      {"bytes without source", SysAllocStringByteLen(nullptr, 2), 1, 2, std::u16string(1, u'\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.value, nullptr);
    EXPECT_EQ(SysStringLen(c.value), c.chars);
    EXPECT_EQ(SysStringByteLen(c.value), c.bytes);
    // The prefix holds bytes, not characters: 10 for the five characters of "Grüße".
    EXPECT_EQ(Prefix(c.value), c.bytes);
    EXPECT_EQ(std::u16string(c.value, c.chars), c.text);
    // Two zero bytes follow the counted bytes, so the BSTR is also a terminated string.
    const BYTE* after = reinterpret_cast<const BYTE*>(c.value) + c.bytes;
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1], 0);
    SysFreeString(c.value);
  }
}

TEST(BstrTest, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  // 0x80000000 characters would need 2^32 bytes, more than the DWORD prefix holds, so nothing is
  // allocated.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x80000000u), nullptr);  // larger than any BSTR
}

TEST(BstrTest, ReAllocReplacesEvenFromItsOwnCharacters) {
  BSTR s = SysAllocString(u"hello world");
  // s + 6 is "world", five characters read from the very buffer being replaced.
  ASSERT_TRUE(SysReAllocString(&s, s + 6));  // the source lies inside the string being replaced
  EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"world");
  ASSERT_TRUE(SysReAllocString(&s, u"a longer replacement"));
  EXPECT_EQ(SysStringLen(s), 20u);
  // A null source leaves s null and still reports success.
  ASSERT_TRUE(SysReAllocString(&s, nullptr));
  EXPECT_EQ(s, nullptr);
  // A null pointer to the BSTR itself fails.
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}
