// Texts from the string module in the user's language, with the language fallback.
#include <gtest/gtest.h>

#include "../../../../testing/printing/resource_ids.h"
#include "CDriverHelper.h"
#include "DrvpanelTestSupport.h"

namespace {

class CDriverHelperTextTest : public DrvpanelFixture {
 protected:
  // EXPECT rather than ASSERT: a failed load is reported and a null module is returned.
  HMODULE LoadData(const char16_t* name) {
    platform::testing::InstallBuiltModule(name, u"C:\\texts");
    std::u16string path = std::u16string(u"C:\\texts\\") + name;
    HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(m, nullptr);
    return m;
  }
};

// Each case sets the user's UI language, loads the printer's status module and reads one tab
// title. It then checks the language that lookups keep afterwards: a regional variant falls back
// to its main language, and a language without texts falls back to 0x0409.
TEST_F(CDriverHelperTextTest, StatusModuleFromTheDriverIniInTheUsersLanguage) {
  struct Case {
    LANGID ui;
    const char16_t* expected;
    LANGID after;
  };
  const Case cases[] = {
      {0x0409, u"Paper/Quality", 0x0409},
      {0x0407, u"Papier/Qualität", 0x0407},
      {0x0C0C, u"Papier/Qualité", 0x040C},  // French (Canada): French (France), kept for later lookups
      {0x0411, u"Paper/Quality", 0x0409},   // Japanese: English (United States)
  };
  for (const Case& c : cases) {
    SetProfile(true, c.ui);
    CDriverHelper helper;
    helper.LoadStatusResourceModule(printer_);
    ASSERT_NE(helper.StringModule(), nullptr);
    WCHAR text[256] = u"untouched";
    // 1 means found; the title is copied into the buffer.
    EXPECT_EQ(helper.LoadStringById(IDS_PAPER_QUALITY_TAB, text), 1) << c.ui;
    EXPECT_EQ(std::u16string(text), c.expected) << c.ui;
    EXPECT_EQ(g_uiLanguage, c.after) << c.ui;
    // Each helper loads its own module, so it is freed on every pass.
    FreeLibrary(helper.StringModule());
  }
}

TEST_F(CDriverHelperTextTest, LookupRulesAndLimits) {
  HMODULE statres = LoadData(u"statres.dll");
  CDriverHelper helper;
  helper.SetStringModule(statres);
  WCHAR text[512] = u"untouched";
  // An empty entry answers 0 and leaves the buffer as it was.
  EXPECT_EQ(helper.LoadStringById(2, text), 0) << "an empty entry of an existing block";
  EXPECT_EQ(std::u16string(text), u"untouched");
  EXPECT_EQ(helper.LoadStringById(IDS_PRODUCT, text), 1);
  EXPECT_EQ(std::u16string(text), u"QX Printing");
  WCHAR small[256];
  // The return value is the full length (300), although only 255 characters and a terminator fit
  // in 256.
  EXPECT_EQ(CDriverHelper::FindStringResource(statres, IDS_LONG_TEXT, small, 256), 300);
  EXPECT_EQ(std::char_traits<char16_t>::length(small), 255u);
  // The long variant returns all 300 characters in the 512-character buffer.
  EXPECT_EQ(helper.LoadLongStringById(IDS_LONG_TEXT, text), 1);
  EXPECT_EQ(std::char_traits<char16_t>::length(text), 300u);
  CDriverHelper none;
  EXPECT_EQ(none.LoadStringById(IDS_PRODUCT, text), 0) << "no string module";
  FreeLibrary(statres);

  // A module in German only answers nothing to a Japanese user.
  SetProfile(true, 0x0411);
  HMODULE german = LoadData(u"qxtexts_de.dll");
  CDriverHelper japanese;
  japanese.SetStringModule(german);
  // The module has only German texts, so a Japanese user gets 0 rather than a fallback.
  EXPECT_EQ(japanese.LoadStringById(1, text), 0);
  FreeLibrary(german);
}

TEST_F(CDriverHelperTextTest, ConversionsAndComponentNames) {
  CHAR* narrow = nullptr;
  // Both conversions allocate their result, which is freed with LocalFree. é round-trips through
  // CP_ACP as the byte 0xE9.
  ASSERT_EQ(CDriverHelper::WideToNarrow(u"Caf\u00e9", &narrow, CP_ACP), 1);
  EXPECT_STREQ(narrow, "Caf\xe9");
  WCHAR* wide = nullptr;
  ASSERT_EQ(CDriverHelper::NarrowToWide(&wide, narrow, CP_ACP), 1);
  EXPECT_EQ(std::u16string(wide), u"Caf\u00e9");
  LocalFree(narrow);
  LocalFree(wide);
  // Paths built from outside names stay inside the driver directory.
  CDriverHelper helper;
  WCHAR* path = nullptr;
  // Names that climb out of the directory, or that are absolute, give 0. An empty name gives the
  // directory itself with its trailing backslash.
  EXPECT_EQ(helper.GetDriverFilePath(printer_, &path, u"..\\..\\evil.dll"), 0);
  EXPECT_EQ(helper.GetDriverFilePath(printer_, &path, u"C:\\evil.dll"), 0);
  ASSERT_EQ(helper.GetDriverFilePath(printer_, &path, u""), 1);
  EXPECT_EQ(std::u16string(path), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\");
  LocalFree(path);
}

}  // namespace
