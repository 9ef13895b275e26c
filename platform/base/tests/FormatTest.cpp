// Tests of wsprintfW/A and wvsprintfW/A: the platform's directives and the 1024-character limit.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Base.h"
#include "platform/Text.h"

namespace {

// Says which variadic type a row passes, since the formatter reads each argument at the size its
// directive implies.
enum class Arg { None, Int, Int64, Narrow, Wide, Pointer };

struct Row {
  const char* name;
  const char16_t* format;
  Arg kind;
  // Holds the value for Int, Int64 and Pointer rows. Int rows narrow it to int before passing it.
  long long number;
  const char* narrow;
  const char16_t* wide;
  const char16_t* expected;
};

std::u16string FormatW(const Row& r) {
  // The buffer is larger than the 1024-character output limit, so no row can overrun it.
  WCHAR out[1100];
  int n = 0;
  switch (r.kind) {
    case Arg::None: n = wsprintfW(out, r.format); break;
    case Arg::Int: n = wsprintfW(out, r.format, int(r.number)); break;
    case Arg::Int64: n = wsprintfW(out, r.format, r.number); break;
    case Arg::Narrow: n = wsprintfW(out, r.format, r.narrow); break;
    case Arg::Wide: n = wsprintfW(out, r.format, r.wide); break;
    case Arg::Pointer: n = wsprintfW(out, r.format, reinterpret_cast<void*>(r.number)); break;
  }
  // The returned count must equal the length up to the terminator the formatter writes.
  EXPECT_EQ(size_t(n), platform::WideLength(out)) << r.name;
  return std::u16string(out, size_t(n));
}

// Lets gtest print a row by its name.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class WsprintfDirectives : public ::testing::TestWithParam<Row> {};

TEST_P(WsprintfDirectives, Formats) { EXPECT_EQ(FormatW(GetParam()), GetParam().expected); }

// Some worked rows. %hd keeps the low 16 bits, so 70000 - 65536 = 4464. %u of -1 gives 4294967295
// from 32 bits. %p pads to 16 hex digits, a null %s prints (null), an unsupported %f prints its
// letter, and a trailing % is dropped.
const Row kRows[] = {
    {"plain", u"no directives", Arg::None, 0, nullptr, nullptr, u"no directives"},
    {"percent", u"100%%", Arg::None, 0, nullptr, nullptr, u"100%"},
    {"decimal", u"%d", Arg::Int, -42, nullptr, nullptr, u"-42"},
    {"integer", u"%i", Arg::Int, 42, nullptr, nullptr, u"42"},
    {"width", u"%5d", Arg::Int, 42, nullptr, nullptr, u"   42"},
    {"left", u"%-5d|", Arg::Int, 42, nullptr, nullptr, u"42   |"},
    {"zeroPad", u"%05d", Arg::Int, 42, nullptr, nullptr, u"00042"},
    {"unsigned", u"%u", Arg::Int, -1, nullptr, nullptr, u"4294967295"},
    {"long", u"%ld", Arg::Int, -7, nullptr, nullptr, u"-7"},
    {"longUnsigned", u"%lu", Arg::Int, 7, nullptr, nullptr, u"7"},
    {"hex", u"%x", Arg::Int, 0xBEEF, nullptr, nullptr, u"beef"},
    {"hexUpper", u"%X", Arg::Int, 0xBEEF, nullptr, nullptr, u"BEEF"},
    {"hexLong", u"%lx", Arg::Int, -1, nullptr, nullptr, u"ffffffff"},
    {"hexPadded", u"%08X", Arg::Int, 0x1A2B, nullptr, nullptr, u"00001A2B"},
    {"hexPrefix", u"%#x", Arg::Int, 255, nullptr, nullptr, u"0xff"},
    {"hexPrefixPadded", u"%#06X", Arg::Int, 255, nullptr, nullptr, u"0X00FF"},
    {"precisionNumber", u"%.4d", Arg::Int, 7, nullptr, nullptr, u"0007"},
    {"zeroNegative", u"%06d", Arg::Int, -42, nullptr, nullptr, u"-00042"},
    {"short", u"%hd", Arg::Int, 70000, nullptr, nullptr, u"4464"},
    {"int64", u"%I64d", Arg::Int64, -12345678901234LL, nullptr, nullptr, u"-12345678901234"},
    {"int64Hex", u"%I64X", Arg::Int64, 0x123456789ALL, nullptr, nullptr, u"123456789A"},
    {"char", u"[%c]", Arg::Int, u'Ω', nullptr, nullptr, u"[Ω]"},
    {"charNarrow", u"[%C]", Arg::Int, 0xE9, nullptr, nullptr, u"[é]"},
    {"wideString", u"<%s>", Arg::Wide, 0, nullptr, u"Grüße", u"<Grüße>"},
    {"wideStringLs", u"<%ls>", Arg::Wide, 0, nullptr, u"ls", u"<ls>"},
    {"wideStringWs", u"<%ws>", Arg::Wide, 0, nullptr, u"ws", u"<ws>"},
    {"narrowString", u"<%S>", Arg::Narrow, 0, "caf\xE9", nullptr, u"<café>"},
    {"narrowStringHs", u"<%hs>", Arg::Narrow, 0, "hs", nullptr, u"<hs>"},
    {"stringWidth", u"<%8s>", Arg::Wide, 0, nullptr, u"abc", u"<     abc>"},
    {"stringLeft", u"<%-8s>", Arg::Wide, 0, nullptr, u"abc", u"<abc     >"},
    {"stringPrecision", u"<%.2s>", Arg::Wide, 0, nullptr, u"abcdef", u"<ab>"},
    {"stringPrecisionNarrow", u"<%-6.3hs>", Arg::Narrow, 0, "abcdef", nullptr, u"<abc   >"},
    {"nullString", u"<%s>", Arg::Wide, 0, nullptr, nullptr, u"<(null)>"},
    {"pointer", u"%p", Arg::Pointer, 0xABCDEF, nullptr, nullptr, u"0000000000ABCDEF"},
    {"noFloat", u"%f|", Arg::None, 0, nullptr, nullptr, u"f|"},
    {"trailingPercent", u"end%", Arg::None, 0, nullptr, nullptr, u"end"},
};

// Test names come from the rows, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Table, WsprintfDirectives, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// wvsprintf, as the trace library calls it.
int TraceLine(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The va_list is started before and ended after the single wvsprintfA call that consumes it.
  int n = wvsprintfA(out, format, args);
  va_end(args);
  return n;
}

}  // namespace

TEST(FormatTest, SeveralArgumentsInOrder) {
  WCHAR out[256];
  // Arguments are consumed strictly in directive order, with width, left alignment and zero
  // padding applied per directive.
  int n = wsprintfW(out, u"%i|%5d|%-5d|%05d|%ld %lu|%s=%d", 42, 42, 42, 42, -7L, 7UL, u"x", 3);
  EXPECT_EQ(std::u16string(out, size_t(n)), u"42|   42|42   |00042|-7 7|x=3");
  n = wsprintfW(out, u"%02d/%02d/%04d:%02d:%02d:%02d", 3, 7, 2024, 9, 5, 0);
  EXPECT_EQ(std::u16string(out, size_t(n)), u"03/07/2024:09:05:00");
}

TEST(FormatTest, NarrowFamilySwapsTheStringDirectives) {
  char out[256];
  // In the narrow family, %s and %c take narrow arguments and %S and %C take wide ones. %hs and
  // %ls keep their fixed widths.
  int n = wsprintfA(out, "%s|%S|%c|%C|%hs|%ls", "narrow", u"wïde", 'n', int(u'ü'), "h", u"l");
  // Wide arguments arrive in the ANSI code page (Windows-1252).
  EXPECT_EQ(std::string(out, size_t(n)), "narrow|w\xEF" "de|n|\xFC|h|l");
  n = wsprintfA(out, "%S", u"€ and ☃");
  // A character with no byte in the ANSI page becomes ?.
  EXPECT_EQ(std::string(out, size_t(n)), "\x80 and ?");
  // %5d pads 12 to five columns.
  n = TraceLine(out, "SCL-->SendToScanner  %5d, Buf: %hs", 12, "E*s");
  EXPECT_EQ(std::string(out, size_t(n)), "SCL-->SendToScanner     12, Buf: E*s");
}

TEST(FormatTest, OutputStopsAt1024Characters) {
  std::u16string longText(2000, u'x');
  std::vector<WCHAR> out(3000, u'#');
  int n = wsprintfW(out.data(), u"%s tail", longText.c_str());
  // 1023 characters plus the terminator make the 1024 limit. The unit after the terminator keeps
  // its fill, so nothing more is written.
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1024], u'#');

  std::string narrow(1500, 'y');
  std::vector<char> outA(3000, '#');
  n = wsprintfA(outA.data(), "ab%s", narrow.c_str());
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(outA[1023], 0);
  EXPECT_EQ(std::string(outA.data(), 3), "aby");
}

// The bounded forms write no further than the buffer they are given, whatever the argument.
TEST(FormatTest, BoundedFormsStopAtTheirBuffer) {
  std::vector<WCHAR> out(40, u'#');
  std::u16string name(300, u'n');
  // A buffer of 8 holds 7 characters and the terminator. The count excludes the terminator, and
  // the rest of the argument and the number are dropped.
  EXPECT_EQ(wnsprintfW(out.data(), 8, u"%s-%d", name.c_str(), 7), 7);
  EXPECT_EQ(std::u16string(out.data()), u"nnnnnnn");
  EXPECT_EQ(out[8], u'#');
  EXPECT_EQ(wnsprintfW(out.data(), 20, u"%s=%d", u"id", 42), 5);
  EXPECT_EQ(std::u16string(out.data()), u"id=42");
  EXPECT_EQ(wnsprintfW(out.data(), 1, u"%s", u"x"), 0);
  EXPECT_EQ(out[0], 0);
  // A zero-sized buffer gets nothing written and a result of -1.
  EXPECT_EQ(wnsprintfW(out.data(), 0, u"%s", u"x"), -1);
  // A cut inside a surrogate pair leaves neither half.
  EXPECT_EQ(wnsprintfW(out.data(), 4, u"%s!", u"ab\U0001F5A8"), 2);
  // With 4 units, a, b and the high surrogate would fit, so the high half is dropped too and 2 is
  // returned.
  EXPECT_EQ(std::u16string(out.data()), u"ab");

  // Longer than wsprintf's 1024 characters when the buffer allows it.
  std::vector<WCHAR> big(2100, u'#');
  std::u16string longText(2000, u'x');
  // 2000 x's and the ! give 2001, past wsprintf's limit, because the buffer allows 2050.
  EXPECT_EQ(wnsprintfW(big.data(), 2050, u"%s!", longText.c_str()), 2001);
  EXPECT_EQ(big[2001], 0);

  char narrow[6];
  std::memset(narrow, '#', sizeof narrow);
  // A buffer of 4 holds abc and the terminator, so the number is lost, and the byte past the
  // buffer stays #.
  EXPECT_EQ(wnsprintfA(narrow, 4, "%S%d", u"abc", 12), 3);
  EXPECT_EQ(std::string(narrow), "abc");
  EXPECT_EQ(narrow[4], '#');
}

TEST(FormatTest, StrCatBuffAppendsWhatFits) {
  WCHAR buffer[8] = u"ab";
  buffer[7] = u'#';
  // The last argument is the buffer's whole size, with the existing text counted, and the buffer
  // itself is returned.
  EXPECT_EQ(StrCatBuffW(buffer, u"cd", 7), buffer);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  // A size of 7 leaves room for six characters and the terminator, so only ef of the appended text
  // fits.
  StrCatBuffW(buffer, u"efghij", 7);
  EXPECT_EQ(std::u16string(buffer), u"abcdef");
  EXPECT_EQ(buffer[7], u'#');
  WCHAR pair[5] = u"ab";
  // abc plus the pair would need 6 units with the terminator in a buffer of 5, so the pair is
  // dropped whole instead of being split.
  StrCatBuffW(pair, u"c\U0001F5A8", 5);
  EXPECT_EQ(std::u16string(pair), u"abc");
  char narrow[4] = "xy";
  // A size of 4 leaves room for one more byte, so only one z is added.
  StrCatBuffA(narrow, "zzz", 4);
  EXPECT_EQ(std::string(narrow), "xyz");
}
