// Profile blob unpacking: round trips through the test-side packer, and damaged blobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpfPacker.h"
#include "SpfUnpack.h"
#include "platform/Base.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/testing/TempMachine.h"

namespace {

// Pairs the unpacker's result code with the text it produced, so the stream and file paths can be
// compared row by row.
struct Unpacked {
  int32_t result;
  std::string text;
};

// Puts the blob in a memory block and unpacks it as a stream into a text area of `area` bytes,
// followed by eight guard bytes.
Unpacked FromStream(const std::vector<uint8_t>& blob, uint32_t area = 10000) {
  // The block is given at least one byte so the lock works for an empty blob. SetSize below then
  // trims the stream back to the blob's true length, zero for an empty blob.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, blob.size() ? blob.size() : 1);
  std::memcpy(GlobalLock(block), blob.data(), blob.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // With TRUE, the stream frees the block when it is released, so the block needs no GlobalFree
  // here.
  CreateStreamOnHGlobal(block, TRUE, &stream);
  ULARGE_INTEGER size{};
  size.QuadPart = blob.size();
  stream->SetSize(size);
  std::vector<SpfNode> table(kSpfNodeTableSize);
  // Every byte starts as 'x', so any byte the unpacker writes at or past the end of the area shows
  // at out[area].
  std::vector<char> out(area + 8, 'x');
  Unpacked u{UnpackSPFStream(table.data(), stream, out.data(), area), {}};
  stream->Release();
  EXPECT_EQ(out[area], 'x');  // nothing written past the area
  // strnlen keeps the read inside the area even when a damaged blob leaves the text without a
  // terminator.
  u.text = std::string(out.data(), strnlen(out.data(), area));
  return u;
}

Unpacked FromFile(const std::vector<uint8_t>& blob) {
  // The blob is written and closed, then reopened for reading with share mode 0, so the unpacker
  // gets the only handle to it.
  HANDLE file = CreateFileW(u"C:\\blob.spf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, blob.data(), static_cast<DWORD>(blob.size()), &written, nullptr);
  CloseHandle(file);
  file = CreateFileW(u"C:\\blob.spf", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<SpfNode> table(kSpfNodeTableSize);
  std::vector<char> out(10000, 'x');
  Unpacked u{UnpackSPFFile(table.data(), file, out.data(), 10000), std::string(out.data())};
  // The unpacker closed the file: it can be opened exclusively again.
  HANDLE again = CreateFileW(u"C:\\blob.spf", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  return u;
}

class SpfUnpack : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine;
};

TEST_F(SpfUnpack, ArbitraryTextsRoundTripFromStreamAndFile) {
  std::string everyByte;
  // Only bytes 1 to 255 are used, because the result is read up to its first zero byte and a zero
  // would cut it. Doubling gives 510 bytes.
  for (int i = 1; i < 256; ++i) everyByte += static_cast<char>(i);
  everyByte += everyByte;
  std::string longText;
  // A 16-character pattern with every seventh character raised by one, which gives more distinct
  // symbols. At 9000 bytes it stays under the 10000-byte area.
  for (int i = 0; i < 9000; ++i) longText += static_cast<char>("FB 1.2 0 0\n//x,\t"[i % 16] + (i % 7 == 0));
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"every_byte_value", everyByte}, {"one_symbol", std::string(333, 'A')}, {"single_byte", "Z"},
      {"long", longText}, {"profile", "VERSION\n3\nFB\n1 0 0 0 1 0 0 0 1\n"}, {"empty", ""}};
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> blob = PackSpf(text);
    Unpacked s = FromStream(blob);
    EXPECT_EQ(s.result, SPF_UNPACK_OK);
    EXPECT_EQ(s.text, text);
    Unpacked f = FromFile(blob);
    EXPECT_EQ(f.result, SPF_UNPACK_OK);
    EXPECT_EQ(f.text, text);
  }
}

TEST_F(SpfUnpack, TrailingBytesAreIgnoredAndZeroLengthReadsNoBits) {
  std::vector<uint8_t> blob = PackSpf("ABBA");
  blob.push_back(0xFF);
  EXPECT_EQ(FromStream(blob).text, "ABBA");
  std::vector<uint8_t> empty = PackSpf("AB");
  // Byte 14 is the low byte of the length word. For "AB" this drops the length from 2 to 0, and
  // pop_back removes the single byte holding its two code bits, so a zero length must succeed
  // without reading any bits.
  empty[14] = 0;  // decoded length 0
  empty.pop_back();
  Unpacked u = FromStream(empty);
  EXPECT_EQ(u.result, SPF_UNPACK_OK);
  EXPECT_EQ(u.text, "");
}

// Damaged blobs give their code and at most the text decoded so far, never an overrun.
struct DamageCase {
  const char* name;
  int32_t code;
  void (*damage)(std::vector<uint8_t>&);
  const char* textPrefix;  // the text before the damage that may survive
};
class Damaged : public SpfUnpack, public ::testing::WithParamInterface<DamageCase> {};
TEST_P(Damaged, GivesItsCode) {
  std::vector<uint8_t> blob = PackSpf("HELLO PROFILE TEXT");
  GetParam().damage(blob);
  Unpacked s = FromStream(blob);
  EXPECT_EQ(s.result, GetParam().code);
  // rfind(prefix, 0) == 0 tests that the text starts with the prefix; an empty prefix accepts any
  // text.
  EXPECT_EQ(s.text.rfind(GetParam().textPrefix, 0), 0u) << s.text;
  // A file that simply ends among its node records is no read error: decoding then finds no bits.
  Unpacked f = FromFile(blob);
  EXPECT_EQ(f.result, GetParam().code == SPF_UNPACK_BAD_NODES ? SPF_UNPACK_TRUNCATED : GetParam().code);
}
// Writes a little-endian word the way PackSpf does. The header keeps the root id at offset 6, the
// leaf count at 10 and the text length at 14, and the 12-byte node records start at 18, after the
// six magic bytes.
void SetWord(std::vector<uint8_t>& b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Offsets traced: shorter_than_header keeps 17 bytes, one short of the 18-byte header.
// node_records_cut keeps 18 + 36 + 5 = 59 bytes, that is three whole records and five bytes of a
// fourth. record_count_overflows sets a root and a leaf count whose record total leaves 32 bits.
// length_beyond_text_area asks for 10000 bytes, the whole default area.
INSTANTIATE_TEST_SUITE_P(
    Blobs, Damaged,
    ::testing::Values(
        DamageCase{"wrong_magic", 1, [](std::vector<uint8_t>& b) { b[2] = '?'; }, ""},
        DamageCase{"sixth_byte_is_not_checked", 0, [](std::vector<uint8_t>& b) { b[5] = 'q'; }, "HELLO PROFILE TEXT"},
        DamageCase{"shorter_than_header", 1, [](std::vector<uint8_t>& b) { b.erase(b.begin() + 17, b.end()); }, ""},
        DamageCase{"bit_stream_cut", 3, [](std::vector<uint8_t>& b) { b.erase(b.end() - 4, b.end()); }, "HELLO"},
        DamageCase{"node_records_cut", 2, [](std::vector<uint8_t>& b) { b.erase(b.begin() + 18 + 12 * 3 + 5, b.end()); }, ""},
        DamageCase{"record_count_overflows", 4, [](std::vector<uint8_t>& b) { SetWord(b, 6, 0xFFFFFF00u); SetWord(b, 10, 0x7FFFFFFF); }, ""},
        DamageCase{"record_count_huge", 4, [](std::vector<uint8_t>& b) { SetWord(b, 10, 100000); }, ""},
        DamageCase{"record_id_outside_table", 4, [](std::vector<uint8_t>& b) { SetWord(b, 18, 600); }, ""},
        DamageCase{"negative_record_id", 4, [](std::vector<uint8_t>& b) { SetWord(b, 18, 0xFFFFFFFFu); }, ""},
        DamageCase{"root_outside_table", 4, [](std::vector<uint8_t>& b) { SetWord(b, 6, 5000); SetWord(b, 10, 0); }, ""},
        DamageCase{"child_outside_table", 4,
                   [](std::vector<uint8_t>& b) {
                     // The root record is the last one: point its left child far away.
                     uint32_t root = b[6] | b[7] << 8;
                     // Reads only the low bytes: the root and leaf count both fit there for this
                     // text.
                     uint32_t leaves = b[10];
                     // "HELLO PROFILE TEXT" has 11 distinct bytes, so 11 leaf records are followed
                     // by internal nodes 256 to 265. Root 265 gives record index 11 + 265 − 255 −
                     // 1 = 20, at offset 18 + 240 = 258, whose left-child word is at 262.
                     size_t last = 18 + 12 * (root + leaves - 255 - 1);
                     SetWord(b, last + 4, 9999);
                   },
                   ""},
        DamageCase{"length_beyond_text_area", 4, [](std::vector<uint8_t>& b) { SetWord(b, 14, 10000); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpfUnpack, TextThatFillsTheAreaExactlyIsRefusedAndResultsHaveTexts) {
  std::vector<uint8_t> blob = PackSpf(std::string(99, 'q'));
  // 99 bytes fit an area of 100 with room for the terminator. A 100-byte text would leave none, so
  // it is refused.
  EXPECT_EQ(FromStream(blob, 100).result, SPF_UNPACK_OK);
  EXPECT_EQ(FromStream(PackSpf(std::string(100, 'q')), 100).result, SPF_UNPACK_BAD_TREE);
  EXPECT_STREQ(SpfUnpackResultText(SPF_UNPACK_TRUNCATED), "the input ended inside the bit stream");
}

}  // namespace
