// The texts of the Services page from outside the library: service entries, help tokens, the
// plain-host check, percent-encoding and the address rewrites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ServiceAddress.h"

namespace {

// ParseServiceEntryText reads the numbers of the second, fourth and sixth underscore-separated
// fields. The "a__b" row gives the same result as "a_b", so a doubled underscore does not add a
// field. An output for a missing field stays -1.
TEST(ServiceEntryText, NumbersOfFieldsTwoFourAndSix) {
  struct Row {
    const char16_t* text;
    int first, second, third;
  };
  for (Row row : {Row{u"a_b_236_c_270_d_7", 236, 270, 7}, Row{u"a__b_236_c_270_d_7", 236, 270, 7},
                  Row{u"PrnStat", -1, -1, -1}, Row{u"PrnStat_SID_301", 301, -1, -1},
                  Row{u"Inet_SID_264_BID_514_HID_266", 264, 514, 266}}) {
    SCOPED_TRACE(std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text)));
    int a = -1, b = -1, c = -1;
    ParseServiceEntryText(row.text, &a, &b, &c);
    EXPECT_EQ(a, row.first);
    EXPECT_EQ(b, row.second);
    EXPECT_EQ(c, row.third);
  }
  std::u16string longText(256, u'1');
  int a = -1;
  // Only the first output is wanted here; the others are passed as nullptr.
  ParseServiceEntryText((u"a_b_5_" + longText).c_str(), &a, nullptr, nullptr);
  EXPECT_EQ(a, -1) << "a text of 256 characters or more gives nothing";
  // ServiceEntryField reads field 1 counting from 0: "Clean_275" gives 275, and "Clean" has no
  // such field, so the default 9 comes back.
  EXPECT_EQ(ServiceEntryField(u"Clean_275", 1, 0), 275);
  EXPECT_EQ(ServiceEntryField(u"Clean", 1, 9), 9);
}

TEST(PlainHost, OnlyANameOrAddressWithAPort) {
  struct Row {
    const char16_t* text;
    bool plain;
  };
  // A port is accepted up to 65535; an empty port, 65536 or six digits fail. A bracketed address
  // must be closed, hold hex digits and be followed by nothing or a port. Two colons outside
  // brackets fail.
  for (Row row : {Row{u"192.168.0.20", true}, Row{u"printer", true}, Row{u"printer.example.com:8080", true},
                  Row{u"[fe80::1]", true}, Row{u"[fe80::1]:631", true}, Row{u"host:65535", true},
                  Row{u"", false}, Row{u"host:65536", false}, Row{u"host:", false}, Row{u"host:123456", false},
                  Row{u"a..b", false}, Row{u".a", false}, Row{u"a b", false}, Row{u"a/b", false},
                  Row{u"http://a", false}, Row{u"a\"b", false}, Row{u"user@host", false}, Row{u"[fe80::1", false},
                  Row{u"[g::1]", false}, Row{u"[]", false}, Row{u"[::1]x", false}, Row{u"a:1:2", false}}) {
    SCOPED_TRACE(std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text)));
    EXPECT_EQ(IsPlainHostAddress(row.text), row.plain ? TRUE : FALSE);
  }
}

TEST(PercentEncoding, KeepsOnlyUnreservedBytes) {
  WCHAR out[64];
  // Space, slash, ampersand and quote become escapes, while ~ _ . - stay as they are.
  PercentEncode(u"QX InkJet/5200 & \"more\"~_.-", out, 64);
  EXPECT_EQ(std::u16string(out), u"QX%20InkJet%2F5200%20%26%20%22more%22~_.-");
  // A non-ASCII character is encoded as its UTF-8 bytes, two escapes for this one.
  PercentEncode(u"\u00e9", out, 64);
  EXPECT_EQ(std::u16string(out), u"%C3%A9");
  // An escape is never cut.
  PercentEncode(u"ab c", out, 5);
  EXPECT_EQ(std::u16string(out), u"ab");
}

TEST(AddressRewrites, LettersAndToken) {
  WCHAR t[260];
  lstrcpyW(t, u"x?h_lang=xx&h_cc=yy");
  // The letters after the name, up to the next '&', are replaced, and the rest of the address is
  // kept.
  EXPECT_TRUE(ReplaceParameterLetters(t, 260, u"h_lang=", u"de"));
  EXPECT_EQ(std::u16string(t), u"x?h_lang=de&h_cc=yy");
  lstrcpyW(t, u"x?h_lang=");
  EXPECT_TRUE(ReplaceParameterLetters(t, 260, u"h_lang=", u"de"));
  EXPECT_EQ(std::u16string(t), u"x?h_lang=de") << "appended where the address ends";
  // The old value's length does not matter: one letter is replaced by two.
  lstrcpyW(t, u"x?h_lang=e");
  ReplaceParameterLetters(t, 260, u"h_lang=", u"de");
  EXPECT_EQ(std::u16string(t), u"x?h_lang=de");
  lstrcpyW(t, u"x");
  // A name that is not in the address gives FALSE and leaves the text unchanged.
  EXPECT_FALSE(ReplaceParameterLetters(t, 260, u"h_cc=", u"at"));
  // An address that fills its buffer and ends with the name: nothing fits, and nothing past the
  // buffer is read or written.
  struct {
    WCHAR address[260];
    WCHAR after[2];
  } full;
  // 252 'a's plus the 7 characters of "h_lang=" make 259 characters and the terminator fills all
  // 260.
  std::u16string longAddress = std::u16string(259 - 7, u'a') + u"h_lang=";
  lstrcpyW(full.address, longAddress.c_str());
  // after[0] follows the buffer in memory; finding 'z' there after the call shows nothing was
  // written past the buffer.
  full.after[0] = u'z';
  full.after[1] = 0;
  EXPECT_TRUE(ReplaceParameterLetters(full.address, 260, u"h_lang=", u"de"));
  EXPECT_EQ(std::u16string(full.address), longAddress);
  EXPECT_EQ(full.after[0], u'z');
  lstrcpyW(t, u"a/PRODUCT_NAME/b");
  EXPECT_TRUE(ReplaceToken(t, 260, u"PRODUCT_NAME", u"QX%205200"));
  EXPECT_EQ(std::u16string(t), u"a/QX%205200/b");
  lstrcpyW(t, u"PRODUCT_NAME");
  // A buffer of 8 keeps 7 characters and the terminator.
  ReplaceToken(t, 8, u"PRODUCT_NAME", u"0123456789");
  EXPECT_EQ(std::u16string(t), u"0123456") << "cut to the buffer";
}

// Each text comes back whole as one argument when the platform's run-time splits the line.
TEST(ArgumentQuoting, GivesEachTextBackAsOneArgument) {
  // The texts cover embedded quotes, trailing and doubled backslashes, a tab and the empty text,
  // all cases where a wrongly quoted argument would split or merge.
  const std::u16string texts[] = {u"Services Printer",
                                  u"Q\" --open=C:/WINDOWS/win.ini --x=\"",
                                  u"C:\\My Files\\",
                                  u"a\\\\\"b c\\",
                                  u"\\\"",
                                  u"\"\"",
                                  u"tab\there",
                                  u""};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    std::u16string line = u"prog " + QuotedArgument(text.c_str()) + u" next";
    EXPECT_EQ(platform::shell::SplitArguments(line), (std::vector<std::u16string>{u"prog", text, u"next"}));
  }
  // A null text is quoted as an empty argument, so the argument still counts.
  EXPECT_EQ(QuotedArgument(nullptr), u"\"\"");
}

TEST(HelpTokens, PagesFilesAndCabinets) {
  std::vector<std::u16string> asked;
  // Every path that is checked is recorded; a path exists unless it contains "missing".
  auto exists = [&](LPCWSTR path) {
    asked.push_back(path);
    return std::u16string(path).find(u"missing") == std::u16string::npos;
  };
  bool extracts = false;
  auto extract = [&](LPCWSTR cabinet, LPCWSTR file, WCHAR* out) {
    lstrcpyW(out, (std::u16string(u"T:\\") + cabinet + u"\\" + file).c_str());
    return extracts;
  };
  WCHAR target[260];
  EXPECT_TRUE(ResolveHelpTarget(u"guide.htm,lights.chm,lights.cab", u"B\\", true, exists, extract, target));
  EXPECT_EQ(std::u16string(target), u"B\\guide.htm");
  // Without pages the .htm token is skipped, and the help file cannot be extracted yet, so the
  // call still answers TRUE and the target is empty.
  EXPECT_TRUE(ResolveHelpTarget(u"guide.htm,lights.chm,lights.cab", u"B\\", false, exists, extract, target));
  EXPECT_EQ(std::u16string(target), u"") << "without pages the target stays empty";
  extracts = true;
  EXPECT_TRUE(ResolveHelpTarget(u"guide.htm,lights.chm,lights.cab", u"B\\", true, exists, extract, target));
  // Once extraction succeeds, the help file taken from its cabinet becomes the target.
  EXPECT_EQ(std::u16string(target), u"T:\\lights.cab\\lights.chm");
  // When no token resolves, the answer is FALSE.
  EXPECT_FALSE(ResolveHelpTarget(u"missing.htm", u"B\\", true, exists, extract, target));
  // A ".chm" token followed by no cabinet consumes the next token.
  asked.clear();
  EXPECT_TRUE(ResolveHelpTarget(u"a.chm,skipped.txt,b.htm", u"B\\", true, exists, extract, target));
  // Only B\b.htm was checked for existence: neither "a.chm" nor "skipped.txt" reached the exists
  // check.
  EXPECT_EQ(asked, std::vector<std::u16string>{u"B\\b.htm"});
}

}  // namespace
