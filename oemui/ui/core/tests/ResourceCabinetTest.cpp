// The per-model resource files of the driver's cabinet, taken into the user's temporary folder when
// CommonUIProp builds a tree: the language's file, the English fallback, refreshing by file time, and
// names that would leave the temporary folder.
#include <cstring>

#include "CDriverHelper.h"
#include "DrvpanelTestSupport.h"
#include "platform/testing/Cabinet.h"
#include "platform/testing/PrintDriver.h"

namespace {

using platform::testing::CabinetCompression;
using platform::testing::CabinetEntry;

// WriteDriverCabinet puts qxres.cab in this folder, the same one the *Name of the CAB option
// refers to by file name alone.
const char16_t kCabinetDriverDir[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

// Takes the characters without the terminating NUL, so each cabinet entry holds exactly the text
// that ReadText later returns.
std::vector<BYTE> CabinetText(const char* text) { return std::vector<BYTE>(text, text + std::strlen(text)); }

// Only the date and hour vary, while minutes and seconds stay fixed, so two results of this helper
// compare by date and hour alone; SystemTimeToFileTime ignores the day-of-week field, left at 0.
FILETIME FileTimeOf(WORD year, WORD month, WORD day, WORD hour) {
  SYSTEMTIME st{year, month, 0, day, hour, 51, 38, 0};
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

// Gives the file the same creation, access and write time; returns false when the file cannot be
// opened or the times cannot be set.
bool SetAllFileTimes(const std::u16string& path, const FILETIME& t) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  BOOL ok = SetFileTime(f, &t, &t, &t);
  CloseHandle(f);
  return ok;
}

// Returns "<missing>" for a file that cannot be opened, so a content check fails with a readable
// value instead of reading from an invalid handle.
std::string ReadText(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(GetFileSize(f, nullptr), '\0');
  DWORD read = 0;
  ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(f);
  return text;
}

// CREATE_ALWAYS replaces any earlier file; the text is written without a NUL, matching what
// ReadText returns.
void WriteText(const std::u16string& path, const char* text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(f);
}

// Parameterised by the cabinet's compression, so each test below runs once for a stored cabinet
// and once for an MsZip one.
class ResourceCabinetTest : public DrvpanelFixture, public ::testing::WithParamInterface<CabinetCompression> {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    // The installation flag is reset so that opening the tree goes through the extraction step.
    SetPrinterDword(u"InstallationComplete", 0);
    // Language 0x0407 gives the "DE" code in the names these tests expect, as the German row of
    // LanguageFileNameTest shows.
    SetProfile(true, 0x0407);
    WCHAR temp[MAX_PATH];
    // GetTempPathW returns the folder with a trailing backslash, so file names are appended to
    // temp_ directly.
    GetTempPathW(MAX_PATH, temp);
    temp_ = temp;
  }
  // The resource-data feature of the document sheet with the cabinet's name and two templates.
  void AddResourceFeature(const char* cabinet, const char* first, const char* second) {
    // The CAB option names the cabinet, and FIRST and SECOND carry the two file-name templates
    // whose _XX_ part takes the language code.
    std::string text = "*Feature: QXDocPropResourceData\n{\n    *DefaultOption: CAB\n";
    const char* keywords[] = {"CAB", "FIRST", "SECOND"};
    const char* names[] = {cabinet, first, second};
    for (int i = 0; i < 3; ++i) {
      text += std::string("    *Option: ") + keywords[i] + "\n    {\n        *Name: \"" + names[i] + "\"\n    }\n";
    }
    ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, text + "}\n"));
  }
  void WriteDriverCabinet(const std::vector<CabinetEntry>& entries) {
    cabinet_ = std::u16string(kCabinetDriverDir) + u"\\qxres.cab";
    ASSERT_TRUE(platform::testing::WriteCabinet(cabinet_, entries, GetParam()));
    // The cabinet gets a fixed time, so the tests can date a file in the temporary folder one day
    // before or after it.
    ASSERT_TRUE(SetAllFileTimes(cabinet_, FileTimeOf(2026, 12, 13, 15)));
  }
  void OpenDocumentTree() {
    platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree.Ok());
    // Building the document tree through CommonUIProp is what extracts the files into temp_.
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  }

  std::u16string temp_;
  std::u16string cabinet_;
};

TEST_P(ResourceCabinetTest, TheLanguagesFilesTakeTheCabinetsTimes) {
  AddResourceFeature("qxres.cab", "abc_XX_res.chm", "two_XX_.txt");
  WriteDriverCabinet({{"abcENres.chm", CabinetText("english help")},
                      {"abcDEres.chm", CabinetText("deutsche Hilfe")},
                      {"twoDE.txt", CabinetText("zwei")}});
  OpenDocumentTree();
  HANDLE f = CreateFileW((temp_ + u"abcDEres.chm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(f, &created, &accessed, &written));
  CloseHandle(f);
  // The cabinet's times as they are now (reading it for the extraction moved its access time).
  FILETIME cabinetTime = FileTimeOf(2026, 12, 13, 15), cabinetCreated, cabinetAccessed, cabinetWritten;
  f = CreateFileW(cabinet_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(GetFileTime(f, &cabinetCreated, &cabinetAccessed, &cabinetWritten));
  CloseHandle(f);
  // Creation and write times come from the cabinet's fixed time, while the access time is compared
  // with the cabinet's own access time as it stands after extraction.
  EXPECT_EQ(CompareFileTime(&created, &cabinetTime), 0);
  EXPECT_EQ(CompareFileTime(&written, &cabinetTime), 0);
  EXPECT_EQ(CompareFileTime(&accessed, &cabinetAccessed), 0);
  EXPECT_EQ(ReadText(temp_ + u"abcDEres.chm"), "deutsche Hilfe");
  EXPECT_EQ(ReadText(temp_ + u"twoDE.txt"), "zwei");
  // With the German file present, the English one is not extracted.
  EXPECT_EQ(GetFileAttributesW((temp_ + u"abcENres.chm").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_P(ResourceCabinetTest, WithoutTheLanguagesFileTheEnglishOneUnderTheLanguagesName) {
  // The second template "none" has no entry in the cabinet; only the first file is checked.
  AddResourceFeature("qxres.cab", "abc_XX_res.chm", "none");
  WriteDriverCabinet({{"abcENres.chm", CabinetText("english help")}});
  OpenDocumentTree();
  // The English entry is written under the German name that the template gives.
  EXPECT_EQ(ReadText(temp_ + u"abcDEres.chm"), "english help");
}

TEST_P(ResourceCabinetTest, AFileOlderThanTheCabinetIsReplacedANewerOneKept) {
  AddResourceFeature("qxres.cab", "abc_XX_res.chm", "two_XX_.txt");
  WriteDriverCabinet({{"abcDEres.chm", CabinetText("new help")}, {"twoDE.txt", CabinetText("new two")}});
  WriteText(temp_ + u"abcDEres.chm", "old help");
  // This copy is a day older than the cabinet, so it is replaced; the next one is a day newer and
  // keeps its text.
  ASSERT_TRUE(SetAllFileTimes(temp_ + u"abcDEres.chm", FileTimeOf(2026, 12, 12, 15)));
  WriteText(temp_ + u"twoDE.txt", "kept two");
  ASSERT_TRUE(SetAllFileTimes(temp_ + u"twoDE.txt", FileTimeOf(2026, 12, 14, 15)));
  OpenDocumentTree();
  EXPECT_EQ(ReadText(temp_ + u"abcDEres.chm"), "new help");
  EXPECT_EQ(ReadText(temp_ + u"twoDE.txt"), "kept two");
}

TEST_P(ResourceCabinetTest, NamesThatWouldLeaveTheTemporaryFolderAreNotExtracted) {
  // The cabinet holds files of exactly the names the templates give.
  AddResourceFeature("qxres.cab", "..\\escape_XX_.txt", "C:\\WINDOWS\\planted.txt");
  WriteDriverCabinet({{"..\\escapeDE.txt", CabinetText("out")}, {"C:\\WINDOWS\\planted.txt", CabinetText("out")}});
  OpenDocumentTree();
  // temp_ ends with a backslash, so the search starts before it and finds the separator in front
  // of the temporary folder's own name: "C:\\A\\Temp\\" gives "C:\\A\\".
  std::u16string parent = temp_.substr(0, temp_.rfind(u'\\', temp_.size() - 2) + 1);
  EXPECT_EQ(GetFileAttributesW((parent + u"escapeDE.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\WINDOWS\\planted.txt"), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(Folders, ResourceCabinetTest,
                         ::testing::Values(CabinetCompression::Stored, CabinetCompression::MsZip),
                         [](const ::testing::TestParamInfo<CabinetCompression>& info) {
                           return std::string(info.param == CabinetCompression::Stored ? "Stored" : "MsZip");
                         });

struct LanguageNameCase {
  const char* name;
  const char16_t* fileTemplate;
  LANGID language;
  const char16_t* expected;
};

// There is no printer fixture; the static builder is called directly.
class LanguageFileNameTest : public ::testing::TestWithParam<LanguageNameCase> {};

TEST_P(LanguageFileNameTest, TheLanguageCodeTakesThePlaceholdersPlace) {
  const LanguageNameCase& c = GetParam();
  WCHAR* name = nullptr;
  // Ownership of the built name passes to the caller, who must free it with LocalFree.
  CDriverHelper::BuildLanguageFileName(&name, c.fileTemplate, c.language);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), std::u16string(c.expected));
  LocalFree(name);
}

// The rows show the language code taking the place of the part between the first two underscores,
// text after a third underscore dropped ("a_XX_b_c.chm" gives "aFRb"), a template without
// underscores returned unchanged, and the result cut to the template's length ("a_" gives "aD").
INSTANTIATE_TEST_SUITE_P(
    Templates, LanguageFileNameTest,
    ::testing::Values(LanguageNameCase{"German", u"abc_XX_res.chm", 0x0407, u"abcDEres.chm"},
                      LanguageNameCase{"English", u"abc_XX_res.chm", 0x0409, u"abcENres.chm"},
                      LanguageNameCase{"NoUnderscore", u"plain.chm", 0x0407, u"plain.chm"},
                      LanguageNameCase{"PartsBeyondTheThirdIgnored", u"a_XX_b_c.chm", 0x040C, u"aFRb"},
                      LanguageNameCase{"TwoParts", u"help_XX", 0x0411, u"helpJA"},
                      LanguageNameCase{"NoLongerThanTheTemplate", u"a_", 0x0407, u"aD"}),
    [](const ::testing::TestParamInfo<LanguageNameCase>& info) { return std::string(info.param.name); });

}  // namespace
