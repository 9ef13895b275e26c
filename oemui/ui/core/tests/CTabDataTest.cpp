// The per-user store (for an administrator and a restricted user) and the value helpers of CTabData.
#include "CTabData.h"
#include "DrvpanelTestSupport.h"

namespace {

class CTabDataTest : public DrvpanelFixture {};

bool UserKeyExists(const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST_F(CTabDataTest, PerUserStoreNeedsTheGuidAndFallsBackToPrinterData) {
  CTabData tab;
  DWORD one = 1;
  EXPECT_EQ(tab.WriteUserSetting(printer_, TRUE, u"QXBIDIInfo", u"DevSetUpdate", reinterpret_cast<BYTE*>(&one), 4,
                                 REG_DWORD),
            0);
  EXPECT_FALSE(UserKeyExists(u"Software\\Corvane"));
  BYTE* data = reinterpret_cast<BYTE*>(1);
  DWORD size = 0;
  EXPECT_EQ(tab.ReadUserSetting(printer_, u"QXBIDIInfo", u"DevSetUpdate", &data, &size), 0);
  EXPECT_EQ(data, reinterpret_cast<BYTE*>(1)) << "without the GUID the output is not touched";

  ASSERT_EQ(tab.EnsureUserStoreGuid(u"Inkjet"), 1);
  EXPECT_EQ(tab.EnsureUserStoreGuid(u"Inkjet"), 0) << "the GUID exists";
  WCHAR guid[260] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                              sizeof(guid), &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(needed, (std::char_traits<char16_t>::length(guid) + 2) * 2);

  // No user key yet: the printer's PrinterDriverData value of that name (the sub key is not used).
  SetPrinterDword(u"DevSetUpdate", 7);
  ASSERT_EQ(tab.ReadUserSetting(printer_, u"QXBIDIInfo", u"DevSetUpdate", &data, &size), 1);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(*reinterpret_cast<DWORD*>(data), 7u);
  LocalFree(data);

  ASSERT_EQ(tab.WriteUserSetting(printer_, TRUE, u"QXBIDIInfo", u"DevSetUpdate", reinterpret_cast<BYTE*>(&one), 4,
                                 REG_DWORD),
            1);
  std::u16string key = std::u16string(u"Software\\Corvane\\") + guid + u"\\QXBIDIInfo";
  EXPECT_TRUE(UserKeyExists(key.c_str()));
  ASSERT_EQ(tab.ReadUserSetting(printer_, u"QXBIDIInfo", u"DevSetUpdate", &data, &size), 1);
  EXPECT_EQ(*reinterpret_cast<DWORD*>(data), 1u);
  LocalFree(data);

  // A restricted user keeps values of their own; the printer's data stays closed to them.
  SetProfile(false);
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Inkjet"), &user, nullptr));
  DWORD two = 2;
  EXPECT_EQ(tab.WriteUserSetting(user, TRUE, u"QXPresetRoot\\WatermarkPoolData", u"WatermarkPool:1",
                                 reinterpret_cast<BYTE*>(&two), 4, REG_BINARY),
            1);
  EXPECT_EQ(tab.WriteUserSetting(user, FALSE, nullptr, u"DevSetUpdate", reinterpret_cast<BYTE*>(&two), 4, REG_DWORD), 0);
  ClosePrinter(user);

  std::u16string root = std::u16string(u"Software\\Corvane\\") + guid;
  EXPECT_EQ(CTabData::DeleteUserKeyTree(root.c_str()), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(UserKeyExists(root.c_str()));
}

TEST_F(CTabDataTest, ValueHelpers) {
  EXPECT_EQ(CTabData::GetDuplexDirection(3, 2, 1, 1), DMDUP_HORIZONTAL);
  EXPECT_EQ(CTabData::GetDuplexDirection(1, 1, 0, 0), DMDUP_VERTICAL);
  EXPECT_EQ(CTabData::GetDuplexDirection(2, 1, 0, 0), DMDUP_HORIZONTAL);
  EXPECT_EQ(CTabData::GetDuplexDirection(2, 2, 0, 0), DMDUP_VERTICAL);
  struct Number {
    double value;
    const char16_t* text;
  };
  for (const Number& n : {Number{2.0, u"2"}, Number{0.25, u"0.25"}, Number{10.5, u"10.5"}}) {
    WCHAR* text = nullptr;
    ASSERT_EQ(CTabData::FormatLocaleNumber(n.value, &text), 1);
    EXPECT_EQ(std::u16string(text), n.text);
    LocalFree(text);
  }
  EXPECT_EQ(CTabData::IsAllDigits(u"0123"), 1);
  EXPECT_EQ(CTabData::IsAllDigits(u"12a"), 0);
  WCHAR name[277];
  ASSERT_EQ(CTabData::MakeExportName(name), 1);
  EXPECT_EQ(std::u16string(name).substr(0, 2), u"QX");
  EXPECT_EQ(std::char_traits<char16_t>::length(name), 8u);
  // The none text in any language, without regard to case.
  CTabData tab;
  ASSERT_EQ(tab.LoadStatusResourceDll(u"Inkjet"), 1);
  EXPECT_EQ(CTabData::IsNoneText(u" [KEIN]", tab.StringModule()), 1);
  EXPECT_EQ(CTabData::IsNoneText(u" [nothing]", tab.StringModule()), 0);
  FreeLibrary(tab.StringModule());
}

// One language's text left empty is still that language's text: the others are compared as usual.
// Only a language whose string block cannot be found leaves the set incomplete (no text is then
// taken for the none text).
TEST_F(CTabDataTest, AnEmptyNoneTextInOneLanguageDoesNotStopTheOthers) {
  const char16_t* folder = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"nonetexts.dll", folder));
  HMODULE module = LoadLibraryExW((std::u16string(folder) + u"\\nonetexts.dll").c_str(), nullptr,
                                  DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr);
  WCHAR** all = nullptr;
  ASSERT_EQ(CTabData::LoadStringAllLanguages(module, 874, &all), 1);
  EXPECT_EQ(std::u16string(all[10]), u"") << "Italian";
  EXPECT_EQ(std::u16string(all[8]), u" [aucun]");
  CDriverHelper::FreeStringArray(all, 25);
  EXPECT_EQ(CTabData::IsNoneText(u" [AUCUN]", module), 1);
  EXPECT_EQ(CTabData::IsNoneText(u" [keins]", module), 1);
  EXPECT_EQ(CTabData::IsNoneText(u" [nothing]", module), 0);
  // A string whose block no language has: nothing is the none text, not even an empty text.
  ASSERT_EQ(CTabData::LoadStringAllLanguages(module, 1000, &all), 0);
  CDriverHelper::FreeStringArray(all, 25);
  FreeLibrary(module);
}

}  // namespace
