// The byte stream of stored records: exact bytes, round trips and the bounds of the reader.
#include <gtest/gtest.h>

#include <cstring>

#include "CDriverHelper.h"

namespace {

// The buffer starts as 0xEE so any byte the writers skip would show up in the comparisons. "AB"
// takes seven bytes: two 16-bit units, then three zero bytes.
TEST(ByteStreamTest, WritesTheStoredLayout) {
  BYTE buf[32];
  std::memset(buf, 0xEE, sizeof(buf));
  BYTE* pos = buf;
  CDriverHelper::WriteWideString(&pos, u"AB");
  EXPECT_EQ(pos - buf, 7);
  const BYTE ab[] = {0x41, 0, 0x42, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buf, ab, 7), 0);
  // A 16-bit value fills its 4-byte slot: the padding is written as zero, the high bits dropped.
  CDriverHelper::WriteWord(&pos, 0xABCD1234);
  // The word slot takes four bytes, so the stream is now at 7 + 4 = 11.
  EXPECT_EQ(pos - buf, 11);
  const BYTE word[] = {0x34, 0x12, 0, 0};
  EXPECT_EQ(std::memcmp(buf + 7, word, 4), 0);
  // Dword and byte bring the stream to 16, and the second string ends it at 23.
  CDriverHelper::WriteDword(&pos, 0x01020304);
  CDriverHelper::WriteByte(&pos, 9);
  CDriverHelper::WriteWideString(&pos, u"A\u0100");
  // U+0100 is stored little-endian as 0x00 0x01, so a zero byte sits inside a character that is
  // not the terminator.
  const BYTE wide[] = {0x41, 0, 0x00, 0x01, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buf + 16, wide, 7), 0);

  pos = buf;
  WCHAR text[8];
  ASSERT_EQ(CDriverHelper::ReadWideString(&pos, buf + sizeof(buf), text, 8), 1);
  EXPECT_EQ(std::u16string(text), u"AB");
  // No word reader is used here, so the four-byte word slot is skipped by hand.
  pos += 4;
  EXPECT_EQ(CDriverHelper::ReadDword(&pos), 0x01020304u);
  EXPECT_EQ(CDriverHelper::ReadByte(&pos), 9);
  ASSERT_EQ(CDriverHelper::ReadWideString(&pos, buf + sizeof(buf), text, 8), 1);
  EXPECT_EQ(std::u16string(text), u"A\u0100") << "the zero byte inside a unit does not end it";
  EXPECT_EQ(pos - buf, 23);
}

// The capacity counts WCHARs of the output buffer, not input bytes.
struct BadInput {
  const char* name;
  std::vector<BYTE> bytes;
  size_t capacity;
};

class ByteStreamReadTest : public ::testing::TestWithParam<BadInput> {};

// On every bad input the reader returns 0 and leaves the position where it started. PaddingCut has
// the zero unit but lacks the third zero byte of the written layout.
TEST_P(ByteStreamReadTest, RefusesWithoutReadingPastTheInput) {
  std::vector<BYTE> in = GetParam().bytes;
  BYTE* pos = in.data();
  WCHAR out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(CDriverHelper::ReadWideString(&pos, in.data() + in.size(), out, GetParam().capacity), 0);
  EXPECT_EQ(pos, in.data());
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteStreamReadTest,
                         ::testing::Values(BadInput{"NoTerminator", {0x41, 0, 0x42, 0}, 4},
                                           BadInput{"OddTail", {0x41, 0, 0x42}, 4},
                                           BadInput{"LongerThanTheOutput", {0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0, 0, 0, 0}, 4},
                                           BadInput{"PaddingCut", {0x41, 0, 0, 0}, 4}),
                         [](const ::testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

}  // namespace
