// Tests of the machine's folders: Windows, system and temporary folders, temporary file names,
// shell folders, free space and drive types.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;

TEST(FoldersTest, WindowsSystemAndTemporaryFolders) {
  platform::testing::TempMachine m;
  WCHAR buffer[MAX_PATH];
  // The result is the length without the terminator: "C:\WINDOWS" is 10 units.
  EXPECT_EQ(GetWindowsDirectoryW(buffer, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\WINDOWS");
  EXPECT_EQ(GetWindowsDirectoryW(buffer, 10), 11u);  // too small: the size needed with the terminator
  char ansi[MAX_PATH];
  // "C:\WINDOWS\system32" is 19 characters, returned without its terminator.
  EXPECT_EQ(GetSystemDirectoryA(ansi, MAX_PATH), 19u);
  EXPECT_STREQ(ansi, "C:\\WINDOWS\\system32");
  // n is the length of the temporary path, which ends in a backslash, so the string is built from
  // n rather than from the terminator.
  DWORD n = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\Documents and Settings\\User\\Local Settings\\Temp\\");
  // A 5-byte buffer is too small, so the ANSI call returns the size it needs: the wide length plus
  // one for the terminator. This holds because the path has only single-byte characters.
  EXPECT_EQ(GetTempPathA(5, ansi), n + 1);

  // The profile is copied, changed and put back with SetProfile; changing the copy alone would
  // leave the machine as it was.
  platform::MachineProfile vista = m->Profile();
  vista.dwMajorVersion = 6;
  vista.userName = u"Ana";
  m.SetProfile(vista);
  n = GetTempPathW(MAX_PATH, buffer);
  // With major version 6 and user "Ana", the temporary folder moves under
  // C:\Users\Ana\AppData\Local.
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\Users\\Ana\\AppData\\Local\\Temp\\");
  // The folder named by the call exists on the machine.
  EXPECT_NE(GetFileAttributesW(buffer), INVALID_FILE_ATTRIBUTES);
}

TEST(FoldersTest, TempFileNames) {
  platform::testing::TempMachine m;
  WCHAR temp[MAX_PATH];
  // The path ends in a backslash, so the names below are this path followed directly by the
  // prefix.
  GetTempPathW(MAX_PATH, temp);
  std::set<std::u16string> names;
  for (int i = 0; i < 20; ++i) {
    WCHAR name[MAX_PATH];
    // A unique number of 0 lets the call pick the number and create the file. A return of 0 would
    // mean failure, hence the assert.
    UINT number = GetTempFileNameW(temp, u"qxgpage", 0, name);
    ASSERT_NE(number, 0u);
    std::u16string text(name);
    char hex[8];
    // Only the first three characters of "qxgpage" are used, followed by the number in uppercase
    // hex without leading zeros. For example, 0x1A3 gives "qxg1A3.tmp".
    std::snprintf(hex, sizeof hex, "%X", number);
    EXPECT_EQ(text, std::u16string(temp) + u"qxg" + platform::Utf8ToUtf16(hex) + u".tmp");
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);  // created
    names.insert(text);
  }
  // Twenty distinct names in the set show that no call returned a name already handed out.
  EXPECT_EQ(names.size(), 20u);

  // A given number only forms the name; its low 16 bits count.
  WCHAR name[MAX_PATH];
  // A nonzero number is masked to its low 16 bits (0x12ABC & 0xFFFF = 0x2ABC). Only the name is
  // formed, and no file is created.
  EXPECT_EQ(GetTempFileNameW(u"C:\\WINDOWS", u"ab", 0x12ABC, name), 0x2ABCu);
  EXPECT_EQ(std::u16string(name), u"C:\\WINDOWS\\ab2ABC.tmp");
  EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
  char ansi[MAX_PATH];
  // A folder already ending in a backslash gets no second one, and an empty prefix leaves just the
  // number: "1.tmp".
  EXPECT_EQ(GetTempFileNameA("C:\\WINDOWS\\", "", 1, ansi), 1u);
  EXPECT_STREQ(ansi, "C:\\WINDOWS\\1.tmp");
  // A folder that does not exist gives 0 with ERROR_DIRECTORY.
  EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));

  // Two processes asking at once never get the same file.
  std::u16string folder(temp);
  // The folder is captured by value because the lambda runs in a child process. It stops with 1 at
  // the first failed call.
  auto ask = [folder] {
    for (int i = 0; i < 30; ++i) {
      WCHAR n[MAX_PATH];
      if (!GetTempFileNameW(folder.c_str(), u"par", 0, n)) return 1;
    }
    return 0;
  };
  // Both children run at once, each asking for 30 names.
  int a = platform::testing::StartChild(ask), b = platform::testing::StartChild(ask);
  EXPECT_EQ(platform::testing::WaitChild(a), 0);
  EXPECT_EQ(platform::testing::WaitChild(b), 0);
  int made = 0;
  WIN32_FIND_DATAW data;
  // FindFirstFileW already returns the first match, so the do-while counts it before FindNextFileW
  // moves on.
  HANDLE h = FindFirstFileW((folder + u"par*.tmp").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do ++made;
  while (FindNextFileW(h, &data));
  FindClose(h);
  // 60 = 2 × 30 files. If two calls had landed on the same name, fewer files would exist.
  EXPECT_EQ(made, 60);
}

TEST(FoldersTest, ShellFoldersFollowThePlatformVersion) {
  platform::testing::TempMachine m;
  struct Case {
    int csidl;
    DWORD major;
    const char16_t* path;
  } cases[] = {
      {CSIDL_LOCAL_APPDATA, 5, u"C:\\Documents and Settings\\User\\Local Settings\\Application Data"},
      {CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, 6, u"C:\\Users\\User\\AppData\\Local"},
      {CSIDL_APPDATA, 5, u"C:\\Documents and Settings\\User\\Application Data"},
      {CSIDL_APPDATA, 6, u"C:\\Users\\User\\AppData\\Roaming"},
      {CSIDL_COMMON_APPDATA, 6, u"C:\\ProgramData"},
      {CSIDL_WINDOWS, 5, u"C:\\WINDOWS"},
      {CSIDL_SYSTEM, 5, u"C:\\WINDOWS\\system32"},
      {CSIDL_PROGRAM_FILES, 6, u"C:\\Program Files"},
      {CSIDL_PROGRAM_FILES_COMMON, 5, u"C:\\Program Files\\Common Files"},
      {CSIDL_PROFILE, 6, u"C:\\Users\\User"},
      {CSIDL_PERSONAL, 5, u"C:\\Documents and Settings\\User\\My Documents"},
  };
  // Each case sets its own major version before the lookup, so the cases do not depend on their
  // order.
  for (const Case& c : cases) {
    platform::MachineProfile p = m->Profile();
    p.dwMajorVersion = c.major;
    m.SetProfile(p);
    WCHAR path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::u16string(path), c.path);
    // Each folder returned exists on the machine as a directory.
    EXPECT_EQ(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  }
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7E, nullptr, 0, path), E_INVALIDARG);
  char ansi[MAX_PATH];
  // The ANSI form returns the same Windows folder as the wide one.
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_WINDOWS, nullptr, 0, ansi), S_OK);
  EXPECT_STREQ(ansi, "C:\\WINDOWS");
}

TEST(FoldersTest, KnownFoldersAreTheShellFolders) {
  platform::testing::TempMachine m;
  struct Case {
    const char* label;
    const KNOWNFOLDERID* id;
    int csidl;
  } cases[] = {
      {"LocalAppData", &FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA},
      {"RoamingAppData", &FOLDERID_RoamingAppData, CSIDL_APPDATA},
      {"ProgramData", &FOLDERID_ProgramData, CSIDL_COMMON_APPDATA},
      {"Documents", &FOLDERID_Documents, CSIDL_PERSONAL},
      {"Fonts", &FOLDERID_Fonts, CSIDL_FONTS},
      {"Windows", &FOLDERID_Windows, CSIDL_WINDOWS},
      {"System", &FOLDERID_System, CSIDL_SYSTEM},
      {"ProgramFiles", &FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES},
      {"ProgramFilesCommon", &FOLDERID_ProgramFilesCommon, CSIDL_PROGRAM_FILES_COMMON},
      {"Profile", &FOLDERID_Profile, CSIDL_PROFILE},
  };
  // The same table is checked under both major versions. The known-folder path must equal the
  // shell-folder path in either layout.
  for (DWORD major : {5u, 6u}) {
    platform::MachineProfile p = m->Profile();
    p.dwMajorVersion = major;
    m.SetProfile(p);
    for (const Case& c : cases) {
      PWSTR path = nullptr;
      ASSERT_EQ(SHGetKnownFolderPath(*c.id, KF_FLAG_DEFAULT, nullptr, &path), S_OK) << c.label;
      WCHAR expected[MAX_PATH];
      ASSERT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, expected), S_OK) << c.label;
      EXPECT_EQ(std::u16string(path), std::u16string(expected)) << c.label << " " << major;
      // Each path was allocated by SHGetKnownFolderPath and is freed here before the next case.
      CoTaskMemFree(path);
    }
  }
  // The local application-data folder of a version 6 machine.
  PWSTR path = nullptr;
  // The loop ended with major version 6, so the version 6 layout applies. Flags of 0 are the same
  // as KF_FLAG_DEFAULT.
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\User\\AppData\\Local");
  // The folder also exists on the host, under the C drive's root.
  EXPECT_TRUE(fs::is_directory(m->DriveRoot('C') / "Users" / "User" / "AppData" / "Local"));
  CoTaskMemFree(path);

  const KNOWNFOLDERID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // path is preset to a non-null value so that the next checks can show the failing call sets it
  // to null.
  path = reinterpret_cast<PWSTR>(&path);
  EXPECT_EQ(SHGetKnownFolderPath(unknown, 0, nullptr, &path), E_INVALIDARG);
  EXPECT_EQ(path, nullptr);
  // A null output pointer is refused rather than written through.
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Windows, 0, nullptr, nullptr), E_INVALIDARG);
}

TEST(FoldersTest, FreeSpaceAndDriveTypes) {
  platform::testing::TempMachine m;
  ULARGE_INTEGER available, total, free;
  // Any existing folder on the drive is accepted, not only the drive's root.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\WINDOWS\\", &available, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  // The three figures are ordered: available ≤ free ≤ total.
  EXPECT_LE(available.QuadPart, free.QuadPart);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  // A null folder asks about the current drive, and unwanted outputs may be null.
  EXPECT_TRUE(GetDiskFreeSpaceExA(nullptr, &available, nullptr, nullptr));
  // A folder that does not exist fails with ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"C:\\missing", &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  EXPECT_EQ(GetDriveTypeW(u"C:\\"), UINT(DRIVE_FIXED));
  // A lowercase drive without a trailing backslash is still recognised as the root.
  EXPECT_EQ(GetDriveTypeA("c:"), UINT(DRIVE_FIXED));
  // A null root means the root of the current directory, which is on C.
  EXPECT_EQ(GetDriveTypeW(nullptr), UINT(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(u"E:\\"), UINT(DRIVE_NO_ROOT_DIR));
  // A folder that is not a drive root gives DRIVE_NO_ROOT_DIR, just as a drive that does not exist
  // does.
  EXPECT_EQ(GetDriveTypeW(u"C:\\WINDOWS\\"), UINT(DRIVE_NO_ROOT_DIR));
}
