// Tests of FindFirstFile/FindNextFile: the platform's wildcard rules, listing order and find data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;

namespace {

// Names found for a pattern, in listing order; empty with the error when the search fails.
std::vector<std::string> Find(const std::u16string& pattern, DWORD* error = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  // On failure the vector is returned empty, and *error gets the last error only if a pointer was
  // given.
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  // The loop is a do-while because FindFirstFileW has already filled data with the first entry.
  do {
    names.push_back(platform::Utf16ToUtf8(data.cFileName));
  } while (FindNextFileW(h, &data));
  // The listing must end with ERROR_NO_MORE_FILES, not another error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

// SetUp writes nine files into C:\WINDOWS\inf, each holding its own name, so a file's size equals
// its name's length (6 for "readme"). It also adds the folder "sub".
class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path dir = m->DriveRoot('C') / "WINDOWS/inf";
    for (const char* name : {"a", "abc", "abc.txt", "ABD.TXT", "a.b.txt", "readme", "x.txt.bak", "setup.inf",
                             "Printer.INF"})
      std::ofstream(dir / name) << name;
    fs::create_directory(dir / "sub");
  }
  platform::testing::TempMachine m;
};

}  // namespace

TEST_F(FindTest, WildcardPatterns) {
  using Names = std::vector<std::string>;
  // The listing order is by name, ignoring case, with "." and ".." first: "a", "a.b.txt", "abc",
  // ..., "x.txt.bak".
  const Names all = {".", "..", "a", "a.b.txt", "abc", "abc.txt", "ABD.TXT", "Printer.INF", "readme", "setup.inf",
                     "sub", "x.txt.bak"};
  struct Case {
    const char16_t* pattern;
    Names expected;
  } cases[] = {
      {u"*", all},
      {u"*.*", all},
      {u"*.", {".", "..", "a", "abc", "readme", "sub"}},
      {u"*.txt", {"a.b.txt", "abc.txt", "ABD.TXT"}},
      {u"*.INF", {"Printer.INF", "setup.inf"}},
      {u"*.bak", {"x.txt.bak"}},
      {u"ab?", {"abc"}},
      {u"a??", {"a", "abc"}},
      {u"?", {"a"}},
      {u"ab?.txt", {"abc.txt", "ABD.TXT"}},
      {u"*.t?t", {"a.b.txt", "abc.txt", "ABD.TXT"}},
      {u"*x*", {"a.b.txt", "abc.txt", "ABD.TXT", "x.txt.bak"}},
      {u"ABC.TXT", {"abc.txt"}},
      {u"s*", {"setup.inf", "sub"}},
  };
  for (const Case& c : cases) {
    // The folder part is spelled in another case, so only the pattern varies.
    std::u16string pattern = u"C:\\windows\\INF\\" + std::u16string(c.pattern);
    EXPECT_EQ(Find(pattern), c.expected) << platform::Utf16ToUtf8(c.pattern);
  }
  // No match gives ERROR_FILE_NOT_FOUND, and a missing folder gives ERROR_PATH_NOT_FOUND.
  DWORD error = 0;
  EXPECT_TRUE(Find(u"C:\\WINDOWS\\inf\\nothing*", &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
  error = 0;
  EXPECT_TRUE(Find(u"C:\\WINDOWS\\missing\\*", &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(FindTest, FindDataAndRootListing) {
  fs::path dir = m->DriveRoot('C') / "WINDOWS/inf";
  // The find data must report the set bits, the size 6, no short name and a filled write time.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\WINDOWS\\inf\\readme", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"C:\\WINDOWS\\inf\\read*", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(data.nFileSizeLow, 6u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.cAlternateFileName[0], 0);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  // Only readme matches "read*".
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_TRUE(FindClose(h));
  // A closed find handle cannot be closed again.
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  WIN32_FIND_DATAA ansi;
  h = FindFirstFileA("C:\\WINDOWS\\inf\\s*", &ansi);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(ansi.cFileName, "setup.inf");
  // A new file reports only the archive bit, and a folder only the directory bit.
  EXPECT_EQ(ansi.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(FindNextFileA(h, &ansi));
  EXPECT_STREQ(ansi.cFileName, "sub");
  EXPECT_EQ(ansi.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(h);

  // A drive's root has no "." or ".." entries; a pattern naming a folder itself finds nothing.
  std::vector<std::string> root = Find(u"C:\\*");
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root.front(), ".");
  // Without a trailing backslash, the folder's name is the pattern and matches its own entry once.
  EXPECT_EQ(Find(u"C:\\WINDOWS\\inf"), std::vector<std::string>{"inf"});
  DWORD error = 0;
  // Ending in a backslash, the search finds nothing and fails with ERROR_FILE_NOT_FOUND.
  EXPECT_TRUE(Find(u"C:\\WINDOWS\\inf\\", &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
}
