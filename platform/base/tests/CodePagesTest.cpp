// Tests of MultiByteToWideChar/WideCharToMultiByte: round trips, unmappable characters, protocols.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Base.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace {

// The text tests compare with when a call fails: "<error N>" with the last error.
std::u16string LastErrorText() {
  std::u16string text(u"<error ");
  text += platform::Utf8ToUtf16(std::to_string(GetLastError()));
  text += u'>';
  return text;
}

// Works in two passes: a size query with no buffer, then a fill that must return the same count. A
// failed query returns the error text, so a test compares it like any other result.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), nullptr, 0);
  if (n == 0) return LastErrorText();
  std::u16string out(size_t(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), out.data(), n), n);
  return out;
}

std::string ToBytes(UINT cp, const std::u16string& text, DWORD flags = 0, const char* defaultChar = nullptr,
                    BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, flags, text.data(), int(text.size()), nullptr, 0, defaultChar, usedDefault);
  // The error text is carried as UTF-8 because this helper returns bytes.
  if (n == 0) return platform::Utf16ToUtf8(LastErrorText());
  std::string out(size_t(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), int(text.size()), out.data(), n, defaultChar, usedDefault), n);
  return out;
}

// Mixes scripts whose UTF-8 forms take one to three bytes with two characters that need surrogate
// pairs.
const char16_t kMixed[] = u"ASCII, Grüße, Ελληνικά, Русский, 日本語, 한국어, עברית, 😀 and 𝄞 outside the BMP";

}  // namespace

TEST(CodePagesTest, Utf8RoundTripsEveryPlane) {
  std::u16string text = kMixed;
  std::string utf8 = ToBytes(CP_UTF8, text);
  EXPECT_EQ(utf8, platform::Utf16ToUtf8(text));
  EXPECT_NE(utf8.find("\xF0\x9F\x98\x80"), std::string::npos);  // U+1F600 as four bytes
  EXPECT_EQ(ToWide(CP_UTF8, utf8), text);

  // -1 converts the terminator as well and counts it.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  // With -1, both directions count the terminator, so each result is one more than the text's
  // length.
  EXPECT_EQ(size_t(n), text.size() + 1);
  n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(size_t(n), utf8.size() + 1);

  // Every code point of every plane survives UTF-16 -> UTF-8 -> UTF-16.
  std::u16string all;
  // Takes every code point below 0x30000, then every 97th up to U+10FFFF, which keeps the string
  // short while still reaching the last planes. The surrogate range is skipped because those
  // values cannot stand alone.
  for (char32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x30000 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all.push_back(char16_t(cp));
    } else {
      // Builds a surrogate pair. For U+1F600, 0x1F600 - 0x10000 = 0xF600. Its top ten bits, 0x3D,
      // give 0xD83D, and its low ten bits, 0x200, give 0xDE00.
      all.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  // MB_ERR_INVALID_CHARS on the way back makes any malformed byte fail the round trip instead of
  // hiding as U+FFFD.
  EXPECT_EQ(ToWide(CP_UTF8, ToBytes(CP_UTF8, all), MB_ERR_INVALID_CHARS), all);
}

TEST(CodePagesTest, Utf8InvalidSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    // Holds the number of U+FFFD each malformed form yields under lenient decoding. Overlong,
    // surrogate and out-of-range forms give one per byte, while a truncated sequence or one with a
    // bad second byte gives one for its lead.
    std::u16string lenient;
  } cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated three-byte", "a\xE2\x82", u"a\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"bad second byte", "\xE2(x", u"\uFFFD(x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.lenient) << c.name;
    // Strict mode fails already at the size query, before any buffer is given.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), int(c.bytes.size()), nullptr, 0), 0)
        << c.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION)) << c.name;
  }
  // An unpaired surrogate becomes U+FFFD, or fails with WC_ERR_INVALID_CHARS.
  std::u16string lone = u"a";
  lone.push_back(char16_t(0xD800));
  lone.push_back(u'b');
  EXPECT_EQ(ToBytes(CP_UTF8, lone), "a\xEF\xBF\xBD" "b");
  // With WC_ERR_INVALID_CHARS the call returns 0, so ToBytes yields the error text instead of
  // bytes.
  EXPECT_EQ(ToBytes(CP_UTF8, lone, WC_ERR_INVALID_CHARS), "<error 1113>");
}

TEST(CodePagesTest, SingleBytePagesRoundTripEveryDefinedByte) {
  struct Page {
    UINT cp;
    unsigned char byte;
    char16_t character;
  } pages[] = {
      {1250, 0x8A, u'Š'}, {1251, 0xC0, u'А'}, {1252, 0x80, u'€'}, {1253, 0xC1, u'Α'}, {1254, 0xD0, u'Ğ'},
      {1255, 0xE0, u'א'}, {1256, 0xC7, u'ا'}, {1257, 0xC0, u'Ą'}, {437, 0x81, u'ü'},  {850, 0x9B, u'ø'},
  };
  for (const Page& p : pages) {
    // One known byte is spot-checked per page, then every byte from 1 to 255 is converted in one
    // call.
    EXPECT_EQ(ToWide(p.cp, std::string(1, char(p.byte))), std::u16string(1, p.character)) << p.cp;
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(char(b));
    std::u16string wide = ToWide(p.cp, all);
    // A single-byte page gives one UTF-16 unit per byte, so index i pairs each byte with its
    // character.
    ASSERT_EQ(wide.size(), all.size()) << p.cp;
    for (size_t i = 0; i < all.size(); ++i) {
      if (wide[i] == 0xFFFD) {
        // An undefined byte: refused with MB_ERR_INVALID_CHARS.
        EXPECT_EQ(MultiByteToWideChar(p.cp, MB_ERR_INVALID_CHARS, &all[i], 1, nullptr, 0), 0) << p.cp << " " << i;
        continue;
      }
      // used starts as TRUE, so the later check proves the call cleared it.
      BOOL used = TRUE;
      EXPECT_EQ(ToBytes(p.cp, std::u16string(1, wide[i]), 0, nullptr, &used), std::string(1, all[i]))
          << p.cp << " byte " << int(static_cast<unsigned char>(all[i]));
      EXPECT_FALSE(used);
    }
  }
  // Windows-1252 defines every byte (its gaps are the C1 controls).
  EXPECT_EQ(ToWide(1252, "\x81\x8D", MB_ERR_INVALID_CHARS), u"\u0081\u008D");
}

TEST(CodePagesTest, UnmappableCharactersTakeTheDefaultCharacter) {
  std::u16string text = u"a☃b😀ü";
  BOOL used = FALSE;
  // Each unmappable UTF-16 unit takes the default character: the one-unit symbol gives one ?, and
  // the emoji's surrogate pair gives two.
  EXPECT_EQ(ToBytes(CP_ACP, text, 0, nullptr, &used), "a?b??\xFC");
  EXPECT_TRUE(used);
  // A caller's default character replaces ?, and ü still maps to its own byte under
  // WC_NO_BEST_FIT_CHARS.
  EXPECT_EQ(ToBytes(CP_ACP, text, WC_NO_BEST_FIT_CHARS, "*", &used), "a*b**\xFC");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(CP_ACP, u"plain ü", 0, nullptr, &used), "plain \xFC");
  EXPECT_FALSE(used);
  // Back to UTF-16: the mappable characters round-trip, the others stay default characters.
  EXPECT_EQ(ToWide(CP_ACP, "a?b??\xFC"), u"a?b??ü");
  // The OEM page of the machine is 437.
  EXPECT_EQ(ToBytes(CP_OEMCP, u"ü─"), "\x81\xC4");
}

TEST(CodePagesTest, AnsiPageFollowsTheProfile) {
  platform::MachineProfile profile;
  profile.ansiCodePage = 1251;
  profile.oemCodePage = 850;
  // TempMachine installs the profile for its lifetime, so CP_ACP and CP_OEMCP resolve to 1251 and
  // 850 here.
  platform::testing::TempMachine machine(profile);
  EXPECT_EQ(ToBytes(CP_ACP, u"Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(ToWide(CP_ACP, "\xCF\xF0\xE8\xE2\xE5\xF2"), u"Привет");
  // A character outside the page becomes ? by default.
  EXPECT_EQ(ToBytes(CP_ACP, u"é"), "?");
  EXPECT_EQ(ToBytes(CP_OEMCP, u"ø"), "\x9B");
  EXPECT_EQ(platform::Utf16ToMultiByte(u"Жук"), "\xC6\xF3\xEA");
  EXPECT_EQ(platform::MultiByteToUtf16("\xC6\xF3\xEA"), u"Жук");

  // A page the stand-in cannot convert.
  profile.ansiCodePage = 932;
  // SetProfile changes the live machine, so the following calls see the new ANSI page.
  machine.SetProfile(profile);
  EXPECT_EQ(ToBytes(CP_ACP, u"x"), "<error 87>");
  bool ok = true;
  // The helper reports failure through its flag, not through its result.
  platform::MultiByteToUtf16("x", CP_ACP, &ok);
  EXPECT_FALSE(ok);
}

TEST(CodePagesTest, BufferProtocolAndArgumentChecks) {
  const char16_t* text = u"Grüße";
  // Size query, a short buffer and an exact one.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 8);
  char small[7];
  // Grüße needs 7 bytes in UTF-8 (ü and ß take two each) plus the terminator, so a 7-byte buffer
  // is one short.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, small, 7, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char exact[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, exact, 8, nullptr, nullptr), 8);
  EXPECT_STREQ(exact, "Gr\xC3\xBC\xC3\x9F" "e");
  WCHAR wide[6];
  // In UTF-16 the text needs 6 units with the terminator, so 5 is short.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, exact, -1, wide, 5), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, exact, -1, wide, 6), 6);
  EXPECT_EQ(std::u16string(wide), text);

  struct Case {
    const char* name;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"utf8 precomposed", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 6); },
       ERROR_INVALID_FLAGS},
      {"sbcs composite", [&] { return MultiByteToWideChar(1252, MB_COMPOSITE, "a", 1, wide, 6); }, ERROR_INVALID_FLAGS},
      {"empty input", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 6); }, ERROR_INVALID_PARAMETER},
      {"null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 6); }, ERROR_INVALID_PARAMETER},
      {"unknown page", [&] { return MultiByteToWideChar(65000, 0, "a", 1, wide, 6); }, ERROR_INVALID_PARAMETER},
      {"utf8 default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, exact, 8, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"sbcs invalid-chars flag",
       [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, exact, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"negative size", [&] { return WideCharToMultiByte(1252, 0, u"a", 1, exact, -2, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // The last error is cleared before each call, so a stale value cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // MB_PRECOMPOSED is refused for UTF-8 but accepted for the ANSI page.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "caf\xE9", 4, wide, 6), 4);
  EXPECT_EQ(std::u16string(wide, 4), u"café");
}
