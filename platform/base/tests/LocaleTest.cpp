// Tests of the locale functions: default languages from the profile, GetLocaleInfo fields and
// protocols, dates and numbers.
#include <gtest/gtest.h>

#include <string>

#include "platform/Base.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace {

// The text tests compare with when a call fails: "<error N>" with the last error.
std::u16string LocaleErrorText() {
  std::u16string text(u"<error ");
  text += platform::Utf8ToUtf16(std::to_string(GetLastError()));
  text += u'>';
  return text;
}

// Reads a field as text into a 128-unit buffer, or returns the error text when the call fails.
std::u16string Field(LCID lcid, LCTYPE type) {
  WCHAR buffer[128];
  int n = GetLocaleInfoW(lcid, type, buffer, 128);
  if (n == 0) return LocaleErrorText();
  // The returned count includes the terminator.
  EXPECT_EQ(size_t(n), platform::WideLength(buffer) + 1);
  return buffer;
}

struct LocaleRow {
  const char* name;
  LCID lcid;
  LCTYPE type;
  const char16_t* value;
};

void PrintTo(const LocaleRow& row, std::ostream* os) { *os << row.name; }

class LocaleFields : public ::testing::TestWithParam<LocaleRow> {};

TEST_P(LocaleFields, Value) { EXPECT_EQ(Field(GetParam().lcid, GetParam().type), GetParam().value); }

// Holds the expected value per locale and field. Neutral languages resolve to a country (German to
// DE, Portuguese to BR), and the last two rows expect error text for an unknown locale and an
// unknown field.
const LocaleRow kFields[] = {
    {"enUS_country", 0x0409, LOCALE_ICOUNTRY, u"1"},
    {"enUS_iso3166", 0x0409, LOCALE_SISO3166CTRYNAME, u"US"},
    {"enUS_iso639", 0x0409, LOCALE_SISO639LANGNAME, u"en"},
    {"enUS_language", 0x0409, LOCALE_SENGLANGUAGE, u"English"},
    {"enUS_ilanguage", 0x0409, LOCALE_ILANGUAGE, u"0409"},
    {"enUS_list", 0x0409, LOCALE_SLIST, u","},
    {"enUS_shortDate", 0x0409, LOCALE_SSHORTDATE, u"M/d/yyyy"},
    {"enUS_longDate", 0x0409, LOCALE_SLONGDATE, u"dddd, MMMM d, yyyy"},
    {"enUS_decimal", 0x0409, LOCALE_SDECIMAL, u"."},
    {"enUS_ansi", 0x0409, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
    {"enUS_measure", 0x0409, LOCALE_IMEASURE, u"1"},
    {"enUS_idate", 0x0409, LOCALE_IDATE, u"0"},
    {"enUS_time", 0x0409, LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
    {"enGB_country", 0x0809, LOCALE_ICOUNTRY, u"44"},
    {"enGB_idate", 0x0809, LOCALE_IDATE, u"1"},
    {"deAT_country", 0x0C07, LOCALE_ICOUNTRY, u"43"},
    {"deAT_iso3166", 0x0C07, LOCALE_SISO3166CTRYNAME, u"AT"},
    {"deAT_native", 0x0C07, LOCALE_SNATIVECTRYNAME, u"Österreich"},
    {"deAT_list", 0x0C07, LOCALE_SLIST, u";"},
    {"deAT_decimal", 0x0C07, LOCALE_SDECIMAL, u","},
    {"deAT_shortDate", 0x0C07, LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
    {"deAT_abbrev", 0x0C07, LOCALE_SABBREVLANGNAME, u"DEA"},
    {"deDE_display", 0x0407, LOCALE_SLANGUAGE, u"German (Germany)"},
    {"frFR_thousand", 0x040C, LOCALE_STHOUSAND, u"\u00A0"},
    {"jaJP_ansi", 0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
    {"jaJP_nativeLanguage", 0x0411, LOCALE_SNATIVELANGNAME, u"日本語"},
    {"jaJP_idate", 0x0411, LOCALE_IDATE, u"2"},
    {"zhTW_iso3166", 0x0404, LOCALE_SISO3166CTRYNAME, u"TW"},
    {"arSA_layout", 0x0401, LOCALE_IREADINGLAYOUT, u"1"},
    {"heIL_ansi", 0x040D, LOCALE_IDEFAULTANSICODEPAGE, u"1255"},
    {"ruRU_iso639_2", 0x0419, LOCALE_SISO639LANGNAME2, u"rus"},
    {"huHU_shortDate", 0x040E, LOCALE_SSHORTDATE, u"yyyy. MM. dd."},
    {"nbNO_iso639", 0x0414, LOCALE_SISO639LANGNAME, u"nb"},
    {"trTR_name", 0x041F, LOCALE_SNAME, u"tr-TR"},
    {"neutralGerman", MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL), LOCALE_SISO3166CTRYNAME, u"DE"},
    {"neutralPortuguese", MAKELANGID(LANG_PORTUGUESE, SUBLANG_NEUTRAL), LOCALE_SISO3166CTRYNAME, u"BR"},
    {"invariant", LOCALE_INVARIANT, LOCALE_SENGCOUNTRY, u"Invariant Country"},
    {"userDefault", LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, u"US"},
    {"unknownLocale", 0x0999, LOCALE_ICOUNTRY, u"<error 87>"},
    {"unknownField", 0x0409, 0x0FFF, u"<error 1004>"},
};

// Test names come from the rows, so they must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Table, LocaleFields, ::testing::ValuesIn(kFields),
                         [](const ::testing::TestParamInfo<LocaleRow>& info) { return std::string(info.param.name); });

}  // namespace

TEST(LocaleTest, DefaultsComeFromTheProfile) {
  platform::MachineProfile profile;
  profile.uiLanguage = 0x0401;
  profile.userLocale = 0x0C07;
  profile.systemLocale = 0x0407;
  profile.ansiCodePage = 1252;
  profile.oemCodePage = 850;
  // Each profile field feeds its own defaults. uiLanguage feeds both UI languages, userLocale the
  // user defaults, systemLocale the system ones, and the two code pages feed GetACP and GetOEMCP.
  platform::testing::TempMachine machine(profile);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0401);
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0401);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0C07);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0C07u);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0407);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0407u);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 850u);
  // The pseudo-locales resolve through the same fields. The user default gives 0x0C07 (country
  // 43), the system default gives 0x0407, and the custom UI default gives the UI language 0x0401.
  EXPECT_EQ(Field(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"43");
  EXPECT_EQ(Field(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY), u"49");
  EXPECT_EQ(Field(LOCALE_CUSTOM_UI_DEFAULT, LOCALE_SISO639LANGNAME), u"ar");

  // A locale the table does not hold.
  profile.userLocale = 0x0436;
  // After the change, the user default points at a locale outside the table, so the lookup fails.
  machine.SetProfile(profile);
  EXPECT_EQ(Field(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"<error 87>");
}

TEST(LocaleTest, BufferProtocols) {
  // cchData 0 asks for the size with the terminator; a short buffer fails.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGCOUNTRY, nullptr, 0), 14);
  WCHAR buffer[14];
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGCOUNTRY, buffer, 13), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGCOUNTRY, buffer, 14), 14);
  EXPECT_EQ(std::u16string(buffer), u"United States");
  // A negative size is refused as a parameter error.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGCOUNTRY, buffer, -1), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // Numbers as DWORDs.
  DWORD value = 0;
  // LOCALE_RETURN_NUMBER writes a DWORD into the buffer, whose size is given as 2 WCHARs, and
  // returns 2.
  EXPECT_EQ(GetLocaleInfoW(0x0C07, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2), 2);
  EXPECT_EQ(value, 43u);
  EXPECT_EQ(GetLocaleInfoW(0x0C07, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2), 2);
  EXPECT_EQ(value, 0x0C07u);
  // A text-only field cannot be returned as a number.
  EXPECT_EQ(GetLocaleInfoW(0x0C07, LOCALE_SLIST | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  EXPECT_GT(GetLocaleInfoW(0x0C07, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE, buffer, 14), 0);

  // The narrow form counts bytes and uses the locale's ANSI page.
  char narrow[32];
  // The narrow count is in bytes: the name's 10 characters plus the terminator give 11.
  EXPECT_EQ(GetLocaleInfoA(0x0C07, LOCALE_SNATIVECTRYNAME, nullptr, 0), 11);
  EXPECT_EQ(GetLocaleInfoA(0x0C07, LOCALE_SNATIVECTRYNAME, narrow, 32), 11);
  EXPECT_EQ(std::string(narrow), "\xD6sterreich");
  EXPECT_EQ(GetLocaleInfoA(0x0419, LOCALE_SNATIVECTRYNAME, narrow, 32), 7);
  EXPECT_EQ(std::string(narrow), "\xD0\xEE\xF1\xF1\xE8\xFF");  // Windows-1251
  // LOCALE_USE_CP_ACP converts through the machine's ANSI page instead of the locale's, so the
  // byte count stays 7 but each letter becomes ?.
  EXPECT_EQ(GetLocaleInfoA(0x0419, LOCALE_SNATIVECTRYNAME | LOCALE_USE_CP_ACP, narrow, 32), 7);
  EXPECT_EQ(std::string(narrow), "??????");  // not in the machine's Windows-1252
  // The country code 1 needs 2 bytes with the terminator, so a size of 1 fails.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_ICOUNTRY, narrow, 1), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(LocaleTest, DatesInTheLocalesShortFormat) {
  SYSTEMTIME date{};
  date.wYear = 2024;
  date.wMonth = 3;
  date.wDay = 7;
  struct Case {
    LCID lcid;
    const char16_t* text;
  } cases[] = {{0x0409, u"3/7/2024"},   {0x0809, u"07/03/2024"},   {0x0C07, u"07.03.2024"}, {0x0411, u"2024/03/07"},
               {0x0413, u"7-3-2024"},   {0x040E, u"2024. 03. 07."}, {0x0401, u"07/03/24"}};
  // Each locale writes the same date in its own short format, with different field orders,
  // separators and two- or four-digit years.
  for (const Case& c : cases) {
    WCHAR buffer[32];
    int n = GetDateFormatW(c.lcid, DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, &date, nullptr, buffer, 32);
    ASSERT_GT(n, 0) << c.lcid;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.lcid;
  }
  WCHAR buffer[32];
  // Quoted text is copied literally, '' inside quotes gives one quote mark, and a single y gives
  // the two-digit year.
  EXPECT_GT(GetDateFormatW(0x0409, 0, &date, u"yyyy'-'MM'-'dd 'd''s' y", buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"2024-03-07 d's 24");
  // 3/7/2024 is 8 characters plus the terminator, so the query gives 9 and a buffer of 8 is short.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &date, nullptr, nullptr, 0), 9);
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &date, nullptr, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  date.wDay = 30;
  date.wMonth = 2;
  // February 30 does not exist and is refused as a parameter error.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &date, nullptr, buffer, 32), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  date.wDay = 1;
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_LONGDATE, &date, nullptr, buffer, 32), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  // An explicit format combined with DATE_SHORTDATE is refused as a flag error.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &date, u"d", buffer, 32), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

TEST(LocaleTest, NumbersForTheLocale) {
  struct Case {
    LCID lcid;
    const char16_t* value;
    const char16_t* text;
  } cases[] = {
      {0x0409, u"1234567.891", u"1,234,567.89"}, {0x0407, u"1234567.891", u"1.234.567,89"},
      {0x040C, u"-1234.5", u"-1\u00A0234,50"},   {0x0409, u"0.005", u"0.01"},
      {0x0409, u"999.995", u"1,000.00"},         {0x0409, u"-0.001", u"0.00"},
      {0x0409, u"12", u"12.00"},                 {0x0409, u".5", u"0.50"},
  };
  // Values are rounded half up to the locale's two digits. 0.005 gives 0.01, 999.995 carries into
  // a new group as 1,000.00, and -0.001 rounds to 0.00 without a sign.
  for (const Case& c : cases) {
    WCHAR buffer[64];
    ASSERT_GT(GetNumberFormatW(c.lcid, LOCALE_NOUSEROVERRIDE, c.value, nullptr, buffer, 64), 0)
        << platform::Utf16ToUtf8(c.value);
    EXPECT_EQ(std::u16string(buffer), c.text) << platform::Utf16ToUtf8(c.value);
  }
  WCHAR dec[] = u",", thou[] = u"'";
  // The fields, in order, are one decimal digit, no leading zero, grouping 32, the two separators
  // and negative order 0. Grouping 32 gives a group of 3 and then repeated groups of 2, so
  // 123456789 becomes 12'34'56'789. The .25 rounds to ,3, and order 0 wraps the number in
  // parentheses.
  NUMBERFMTW fmt{1, 0, 32, dec, thou, 0};
  WCHAR buffer[64];
  ASSERT_GT(GetNumberFormatW(0x0409, 0, u"-123456789.25", &fmt, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"(12'34'56'789,3)");
  // A trailing 0 stops the repetition, so 320 groups 3 then 2 once and leaves 1234 whole. Order 3
  // puts the minus sign after the number.
  fmt.Grouping = 320;
  fmt.NegativeOrder = 3;
  ASSERT_GT(GetNumberFormatW(0x0409, 0, u"-123456789.25", &fmt, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"1234'56'789,3-");
  fmt.NumDigits = 2;
  ASSERT_GT(GetNumberFormatW(0x0409, 0, u"0.25", &fmt, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u",25");  // no leading zero
  // An explicit format may not be combined with LOCALE_NOUSEROVERRIDE.
  EXPECT_EQ(GetNumberFormatW(0x0409, LOCALE_NOUSEROVERRIDE, u"0.25", &fmt, buffer, 64), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
  // Input text that holds a comma is refused as a parameter error.
  EXPECT_EQ(GetNumberFormatW(0x0409, 0, u"1,5", nullptr, buffer, 64), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // 1,234.00 is 8 characters, so the size query gives 9 with the terminator.
  EXPECT_EQ(GetNumberFormatW(0x0409, 0, u"1234", nullptr, nullptr, 0), 9);
}
