// Profile loading and tokenising: look-ups, the choice between resource, file and device texts,
// and the file path built from device and registry names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CScannerProfile.h"
#include "ProfileFolders.h"
#include "SpfPacker.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/testing/TempMachine.h"

namespace {

std::vector<double> Look(const char* text, const char* keyword, const char* suffix, uint16_t count, bool* found) {
  std::vector<double> values(count, -1);
  *found = CScannerProfile::GetValues(keyword, suffix, values.data(), count, text);
  return values;
}

TEST(ProfileTokeniser, ValuesFollowTheKeyLineAcrossLines) {
  bool found = false;
  auto v = Look("FB 9 9 9\n1.5, 2\t3\n  4\r\n", "fb", "", 4, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v, (std::vector<double>{1.5, 2, 3, 4}));
  Look("FB\n1 2\n", "FB", "", 3, &found);  // the text ends before the third value
  EXPECT_FALSE(found);
  v = Look("X\nFB\n1 2 3", "FB", "", 3, &found);  // the last line has no line feed
  EXPECT_TRUE(found);
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));
  Look("X\nFB", "FB", "", 0, &found);  // a key on the last line, without values
  EXPECT_TRUE(found);
  Look("X\nFB", "FB", "", 1, &found);
  EXPECT_FALSE(found);
  Look("", "FB", "", 0, &found);
  EXPECT_FALSE(found);
}

TEST(ProfileTokeniser, KeysFoldCaseTakeTheSuffixAndTheFirstOccurrence) {
  bool found = false;
  auto v = Look("FB\n7\nfb_ts\n8\nFB_TS\n9\n", "FB", "TS", 1, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v[0], 8);
  Look("FB\n7\n", "FB", "TS", 1, &found);  // no fall-back to the plain keyword
  EXPECT_FALSE(found);
  v = Look("\t  GRAY\n5\n", "GRAY", "", 1, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v[0], 5);
}

TEST(ProfileTokeniser, CommentsAreSkippedOnlyWhileSeekingAKey) {
  bool found = false;
  auto v = Look("// FB\n//FB\n  // GRAY\nFB\n1\n// 2\nx 3\n", "FB", "", 4, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v, (std::vector<double>{1, 0, 2, 0}));  // "//" and "x" read as 0
  Look("// comment\n  //\n", "//", "", 1, &found);
  EXPECT_FALSE(found);  // an indented comment is a line whose first token is "//", followed by nothing
}

TEST(ProfileTokeniser, LongLinesAreReadInPiecesOf512) {
  std::string text = "FB\n" + std::string(600, ' ') + "42\n";
  bool found = false;
  auto v = Look(text.c_str(), "FB", "", 1, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v[0], 42);
}

class ProfileSources : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine;
  void SetUp() override {
    SetProfileVendorFolder("Corvane");
    SetProfileCommonDataFolder("Lumivex");
  }
  void TearDown() override {
    SetProfileVendorFolder("Corvane");
    SetProfileCommonDataFolder("Lumivex");
  }
  static void WriteBytes(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Writes a packed profile file where the loader looks for it.
  static void WriteProfileFile(const std::u16string& name, const std::vector<uint8_t>& blob) {
    CreateDirectoryW(u"C:\\Program Files\\Common Files\\Corvane", nullptr);
    CreateDirectoryW(u"C:\\Program Files\\Common Files\\Corvane\\Lumivex", nullptr);
    WriteBytes(u"C:\\Program Files\\Common Files\\Corvane\\Lumivex\\" + name + u".spf", blob);
  }
  static double VersionOf(const CScannerProfile& profile) {
    double v = -99;
    return profile.GetValues("VERSION", "", &v, 1) ? v : -99;
  }
};

TEST_F(ProfileSources, ResourceFixtureMatchesItsText) {
  std::ifstream in(QX_PROFILE_TEST_DATA "/qxtestmodel.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CScannerProfile profile("qxtestmodel", nullptr, 0);
  EXPECT_EQ(std::string(profile.Text()), text);
  EXPECT_EQ(VersionOf(profile), 3);
}

TEST_F(ProfileSources, FileReplacesResourceAndDeviceTextReplacesBoth) {
  WriteProfileFile(u"qxtestmodel", PackSpf("VERSION\n1\nFB\n2 0 0 0 2 0 0 0 2\n"));
  CScannerProfile fromFile("qxtestmodel", nullptr, 0);
  EXPECT_EQ(VersionOf(fromFile), 1);
  const char device[] = "VERSION\n7\n";
  CScannerProfile fromDevice("qxtestmodel", device, sizeof device - 1);
  EXPECT_EQ(VersionOf(fromDevice), 7);
}

TEST_F(ProfileSources, NegativeVersionsArePassedOverAndAMissingVersionCountsAsZero) {
  WriteProfileFile(u"qxtestmodel", PackSpf("VERSION\n-1\n"));
  const char device[] = "FB\n1\n";
  CScannerProfile profile("qxtestmodel", device, sizeof device - 1);
  EXPECT_EQ(std::string(profile.Text()), device);  // the device text without VERSION is taken
  CScannerProfile noDevice("qxtestmodel", nullptr, 0);
  EXPECT_EQ(VersionOf(noDevice), 3);  // the resource, the file being negative
}

TEST_F(ProfileSources, DamagedFileDoesNotReplaceAGoodResource) {
  std::vector<uint8_t> blob = PackSpf("VERSION\n1\nFB\n2 0 0 0 2 0 0 0 2\n");
  blob.erase(blob.end() - 3, blob.end());  // bit stream cut short
  WriteProfileFile(u"qxtestmodel", blob);
  CScannerProfile profile("qxtestmodel", nullptr, 0);
  EXPECT_EQ(VersionOf(profile), 3);
  std::vector<uint8_t> wrongMagic = PackSpf("VERSION\n1\n");
  wrongMagic[0] = 'X';
  WriteProfileFile(u"qxtestmodel", wrongMagic);
  CScannerProfile again("qxtestmodel", nullptr, 0);
  EXPECT_EQ(VersionOf(again), 3);
}

TEST_F(ProfileSources, NamesThatCouldLeaveTheProfileFolderSkipTheFileSource) {
  // A profile file one folder up from the vendor folder, where ".." as the vendor name would lead.
  CreateDirectoryW(u"C:\\Program Files\\Lumivex", nullptr);
  WriteBytes(u"C:\\Program Files\\Lumivex\\qxtestmodel.spf", PackSpf("VERSION\n9\n"));
  SetProfileVendorFolder("..");
  CScannerProfile byVendor("qxtestmodel", nullptr, 0);
  EXPECT_EQ(VersionOf(byVendor), 3);  // the resource, not the planted file
  SetProfileVendorFolder("Corvane");
  // A model name that walks out of the file name and back into the folder.
  WriteProfileFile(u"planted", PackSpf("VERSION\n9\n"));
  CScannerProfile byModel("x\\..\\planted", nullptr, 0);
  EXPECT_EQ(VersionOf(byModel), -99);  // no source at all: the text stays empty
  CScannerProfile plain("planted", nullptr, 0);
  EXPECT_EQ(VersionOf(plain), 9);
  EXPECT_TRUE(CScannerProfile::IsSafePathPart("qxC7710a-2_b"));
  for (const char* bad : {"", "..", "a b", "a/b", "a\\b", "a.b", "x:"}) EXPECT_FALSE(CScannerProfile::IsSafePathPart(bad)) << bad;
}

TEST_F(ProfileSources, LongDeviceTextIsCutToTheTextArea) {
  std::string device = "VERSION\n5\n" + std::string(20000, ' ');
  CScannerProfile profile("nomodel", device.data(), static_cast<uint32_t>(device.size()));
  EXPECT_EQ(std::string(profile.Text()).size(), 9999u);
  EXPECT_EQ(VersionOf(profile), 5);
}

}  // namespace

namespace {

// Turns the scanner trace on for every level, into a log file, for the next trace log made.
void EnableTrace(const char* file) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                           u"Software\\Corvane\\Lumivex\\Ardel\\{00000000-0000-0000-0000-000000000000}", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const DWORD one = 1, all = 0xFFFFFFFF;
  RegSetValueExA(key, "LogEnabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegSetValueExA(key, "LogDestination", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegSetValueExA(key, "LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&all), sizeof all);
  RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), DWORD(strlen(file) + 1));
  RegCloseKey(key);
}

std::string ReadText(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) text.append(buf, n);
  CloseHandle(h);
  return text;
}

}  // namespace

// The loader's trace: which sources it found and which text it took, in order.
TEST_F(ProfileSources, LoadingIsTracedSourceBySource) {
  EnableTrace("C:\\profile.log");
  WriteProfileFile(u"qxtestmodel", PackSpf("VERSION\n1\n"));
  const char device[] = "VERSION\n-2\n";
  { CScannerProfile profile("qxtestmodel", device, sizeof device - 1); }
  { CScannerProfile missing("qxnosuchmodel", nullptr, 0); }
  const std::string log = ReadText("C:\\profile.log");
  size_t at = 0;
  for (const char* line :
       {"CScannerProfile::CScannerProfile Constructor entry",
        "szCommonFilesPath C:\\Program Files\\Common Files\\Corvane\\Lumivex\\qxtestmodel.spf",
        "CScannerProfile::CScannerProfile  hMod Exists", "CScannerProfile::CScannerProfile GotResSPF dwBytes ",
        "CScannerProfile::CScannerProfile bResSPF 1 bFileSPF 1 bHWSPF 1", "CScannerProfile::CScannerProfile bResSPF memcpy",
        "CScannerProfile::CScannerProfile bFileSPF memcpy", "CScannerProfile::CScannerProfile Constructor entry",
        "CScannerProfile::CScannerProfile !PathFileExists", "CScannerProfile::CScannerProfile bResSPF 0 bFileSPF 0 bHWSPF 0"}) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found + 1;
  }
  // The device text of a negative version is passed over: no line says it was taken.
  EXPECT_EQ(log.find("bHWSPF memcpy"), std::string::npos);
}
