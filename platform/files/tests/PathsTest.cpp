// Tests of platform path mapping: case-insensitive resolution, "..", relative paths and refusals.
#include "platform/internal/Paths.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;
using platform::HostPathFromPlatform;
using platform::PlatformPathFromHost;

namespace {

// The mapping must succeed. On failure the path and error code are printed, and host is returned
// as the call left it.
fs::path Host(std::u16string_view path) {
  fs::path host;
  DWORD error = 0;
  EXPECT_TRUE(HostPathFromPlatform(path, host, &error)) << platform::Utf16ToUtf8(path) << " error " << error;
  return host;
}

// Returns 0 when the path maps and the error code otherwise. None of the refused cases expects 0,
// so a 0 means the path was accepted.
DWORD Refusal(std::u16string_view path) {
  fs::path host;
  DWORD error = 0;
  if (HostPathFromPlatform(path, host, &error)) return 0;
  return error;
}

// Returns an empty string when the call fails. On success n is the length without the terminator.
std::u16string FullPath(const char16_t* path) {
  WCHAR buffer[MAX_PATH];
  DWORD n = GetFullPathNameW(path, MAX_PATH, buffer, nullptr);
  return n ? std::u16string(buffer, n) : std::u16string();
}

}  // namespace

TEST(PathsTest, SpellingsOfOneFolderReachTheSameHostFolder) {
  platform::testing::TempMachine m;
  // The host spelling of the existing folders is "WINDOWS/system32/spool/drivers". Each spelling
  // below must land on exactly this path.
  fs::path expected = m->DriveRoot('C') / "WINDOWS/system32/spool/drivers";
  EXPECT_EQ(Host(u"C:\\WINDOWS\\system32\\Spool\\DRIVERS"), expected);
  EXPECT_EQ(Host(u"c:/windows/System32/spool/drivers"), expected);
  // Doubled separators, "." segments and a trailing separator collapse away.
  EXPECT_EQ(Host(u"C:\\\\WINDOWS\\.\\system32//spool\\drivers\\"), expected);
  // The "\\?\" prefix is removed before the path is mapped.
  EXPECT_EQ(Host(u"\\\\?\\C:\\windows\\SYSTEM32\\spool\\drivers"), expected);
  // "inf\.." goes back to WINDOWS, and the final "w32x86\.." goes back to drivers.
  EXPECT_EQ(Host(u"C:\\WINDOWS\\inf\\..\\system32\\spool\\drivers\\w32x86\\.."), expected);
  // Existing names are found whatever their case; a new name keeps the spelling it was given.
  std::ofstream(expected / "Probe.TXT") << "x";
  // The lowercase "probe.txt" finds the host file under its own spelling, "Probe.TXT".
  EXPECT_EQ(Host(u"C:\\WINDOWS\\system32\\Spool\\DRIVERS\\probe.txt"), expected / "Probe.TXT");
}

TEST(PathsTest, MissingTailKeepsItsSpellingUnderTheExistingFolders) {
  platform::testing::TempMachine m;
  // "windows" finds the existing "WINDOWS". NewDir, Sub and File.Txt do not exist, so they keep
  // the spelling given.
  EXPECT_EQ(Host(u"c:\\windows\\NewDir\\Sub\\File.Txt"), m->DriveRoot('C') / "WINDOWS/NewDir/Sub/File.Txt");
  // Trailing dots and blanks of the last name are dropped, as the platform drops them.
  EXPECT_EQ(Host(u"C:\\WINDOWS\\notes. . "), m->DriveRoot('C') / "WINDOWS/notes");
}

TEST(PathsTest, DotDotNeverClimbsAboveTheDriveRoot) {
  platform::testing::TempMachine m;
  fs::path drive = m->DriveRoot('C');
  // ".." at the drive's root stays at the root, so the path ends up as drive/etc/passwd.
  EXPECT_EQ(Host(u"C:\\..\\..\\..\\etc\\passwd"), drive / "etc/passwd");
  // Four ".." from WINDOWS stop at the drive's root, so ".machine/profile" resolves inside the
  // drive and not under m->Root().
  EXPECT_EQ(Host(u"C:/WINDOWS/../../../../.machine/profile"), drive / ".machine/profile");
  // Two of the four ".." reach the root and the rest stay there. The result is the drive folder
  // itself.
  EXPECT_EQ(Host(u"C:\\WINDOWS\\system32\\..\\..\\..\\.."), drive);
  // Relative paths after this point start from C:\WINDOWS\system32.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\WINDOWS\\system32"));
  EXPECT_EQ(Host(u"..\\..\\..\\..\\..\\x"), drive / "x");
  // "C:.." is relative to the current directory of drive C and clamps at its root in the same way.
  EXPECT_EQ(Host(u"C:..\\..\\..\\x"), drive / "x");
  // A file made through such a path lands in the drive's root, not beside the machine.
  HANDLE h = CreateFileW(u"C:\\..\\..\\..\\escape.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The file exists only in the drive's folder: not in m->Root() and not in the folder that holds
  // it.
  EXPECT_TRUE(fs::exists(drive / "escape.txt"));
  EXPECT_FALSE(fs::exists(m->Root() / "escape.txt"));
  EXPECT_FALSE(fs::exists(m->Root().parent_path() / "escape.txt"));
  // Whatever the path, the result stays inside the drive's folder.
  for (const char16_t* p : {u"\\..\\..", u"..", u"C:..", u"/../../tmp", u"C:\\a\\..\\..\\b\\..\\..\\c"}) {
    fs::path host = Host(p);
    // If the result lies under drive, the relative path is non-empty and does not begin with "..".
    // The drive itself gives ".".
    auto rel = host.lexically_relative(drive);
    EXPECT_FALSE(rel.empty()) << platform::Utf16ToUtf8(p);
    EXPECT_NE(rel.begin()->string(), "..") << platform::Utf16ToUtf8(p);
  }
}

TEST(PathsTest, RefusedPaths) {
  platform::testing::TempMachine m;
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"", ERROR_PATH_NOT_FOUND},
      {u"\\\\server\\share\\file.txt", ERROR_BAD_NETPATH},
      {u"//server/share", ERROR_BAD_NETPATH},
      {u"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
      {u"\\\\.\\pipe\\QXLVLCDReader", ERROR_FILE_NOT_FOUND},
      {u"\\\\?\\usb#vid_5a51&pid_1234#5&1a2b#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", ERROR_FILE_NOT_FOUND},
      {u"C:\\WINDOWS\\a<b", ERROR_INVALID_NAME},
      {u"C:\\WINDOWS\\a|b", ERROR_INVALID_NAME},
      {u"C:\\WINDOWS\\\"x\"", ERROR_INVALID_NAME},
      {u"C:\\WINDOWS\\*.ini", ERROR_INVALID_NAME},
      {u"C:\\WINDOWS\\file?.txt", ERROR_INVALID_NAME},
      {u"C:\\WINDOWS\\stream:data", ERROR_INVALID_NAME},
      {u"C:\\WIN\tDOWS", ERROR_INVALID_NAME},
      {u"1:\\x", ERROR_INVALID_NAME},
      {u"Q:\\nothing", ERROR_PATH_NOT_FOUND},
  };
  // Each path must be refused with its own error. The printed path names the failing case.
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.path), c.error) << platform::Utf16ToUtf8(c.path);
  // With no current machine, any path is refused with ERROR_NOT_READY. The next line puts m back
  // so the rest of the test runs against it.
  platform::SetCurrentMachine(nullptr);
  EXPECT_EQ(Refusal(u"C:\\WINDOWS"), DWORD(ERROR_NOT_READY));
  platform::SetCurrentMachine(m.Get());
}

TEST(PathsTest, FullPathNamesAgainstTheCurrentDirectory) {
  platform::testing::TempMachine m;
  // On a new machine the current directory is the root of C.
  EXPECT_EQ(FullPath(u"x.txt"), u"C:\\x.txt");
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:/windows/system32"));
  WCHAR cur[MAX_PATH];
  // 19 is the length of "C:\windows\system32".
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, cur), 19u);
  // The current directory keeps the caller's spelling ("windows"), with slashes turned into
  // backslashes, and not the host's "WINDOWS".
  EXPECT_EQ(std::u16string(cur), u"C:\\windows\\system32");
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"x.txt", u"C:\\windows\\system32\\x.txt"},
      {u".\\spool\\..\\x.txt", u"C:\\windows\\system32\\x.txt"},
      {u"..\\inf", u"C:\\windows\\inf"},
      {u"\\Program Files", u"C:\\Program Files"},
      {u"C:drivers", u"C:\\windows\\system32\\drivers"},
      {u"D:data", u"D:\\data"},
      {u"c:/a/b/", u"C:\\a\\b\\"},
      {u"C:\\a\\b\\..\\..\\..", u"C:\\"},
      {u"C:\\a\\*.inf", u"C:\\a\\*.inf"},
  };
  // "C:drivers" uses the current directory of C, while "D:data" goes to the root of D, which has
  // no current directory. ".." past the root stops at "C:\". Wildcards pass unchanged here even
  // though the mapping refuses them.
  for (const Case& c : cases) EXPECT_EQ(FullPath(c.in), c.out) << platform::Utf16ToUtf8(c.in);

  // Size protocol: the needed size with the terminator, then the length; the file part.
  WCHAR small[4];
  // "C:\windows\system32\x.txt" is 25 units. A 4-unit buffer is too small, so the result is 26,
  // the size including the terminator.
  EXPECT_EQ(GetFullPathNameW(u"x.txt", 4, small, nullptr), 26u);
  WCHAR buffer[MAX_PATH];
  LPWSTR filePart = nullptr;
  // A buffer of exactly 26 fits, so the length (25) is returned and filePart points at the last
  // name.
  EXPECT_EQ(GetFullPathNameW(u"x.txt", 26, buffer, &filePart), 25u);
  EXPECT_EQ(std::u16string(filePart), u"x.txt");
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\", MAX_PATH, buffer, &filePart), 5u);
  // A path ending in a separator has no file part, so filePart is set to null.
  EXPECT_EQ(filePart, nullptr);

  // The current directory must be an existing folder.
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\nowhere"));
  // The last name is missing, so the error is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\nowhere\\deeper"));
  // A missing parent gives ERROR_PATH_NOT_FOUND instead.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  std::ofstream(m->DriveRoot('C') / "plain.txt") << "x";
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\plain.txt"));
  // An existing file that is not a folder gives ERROR_DIRECTORY.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

TEST(PathsTest, HostPathsMapBackToPlatformPaths) {
  platform::testing::TempMachine m;
  // Host paths under the drive's root map back with the drive letter and backslashes.
  EXPECT_EQ(PlatformPathFromHost(m->DriveRoot('C') / "WINDOWS/system32/qx.dll"), u"C:\\WINDOWS\\system32\\qx.dll");
  EXPECT_EQ(PlatformPathFromHost(m->DriveRoot('C')), u"C:\\");
  // ".." in the host path is resolved before mapping: WINDOWS/../Program Files becomes "C:\Program
  // Files".
  EXPECT_EQ(PlatformPathFromHost(m->DriveRoot('C') / "WINDOWS/../Program Files/x"), u"C:\\Program Files\\x");
  // Files of the machine that lie outside a drive's folder have no platform path, so the result is
  // empty.
  EXPECT_EQ(PlatformPathFromHost(m->Root() / ".machine/profile"), u"");
  // Host paths outside the machine also map to an empty string.
  EXPECT_EQ(PlatformPathFromHost("/usr/lib/x.so"), u"");
  // Round trip through the forward mapping.
  EXPECT_EQ(Host(PlatformPathFromHost(m->DriveRoot('C') / "WINDOWS/inf")), m->DriveRoot('C') / "WINDOWS/inf");
}

TEST(PathsTest, LongPathNameOfExistingPaths) {
  platform::testing::TempMachine m;
  WCHAR buffer[MAX_PATH] = u"C:\\windows\\INF";
  // The same buffer serves as input and output. 14 is the length of "C:\windows\INF", and the
  // caller's spelling is kept.
  EXPECT_EQ(GetLongPathNameW(buffer, buffer, MAX_PATH), 14u);  // in place
  EXPECT_EQ(std::u16string(buffer), u"C:\\windows\\INF");
  // A path that does not exist gives 0 with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLongPathNameW(u"C:\\windows\\missing.chm", buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

namespace {

// Collects only the names of the direct entries, without recursing, so two listings can be
// compared as sets.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Reads the whole file in binary, so "\r\n" stays as written.
std::string Content(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(PathsTest, LinksPlantedInADriveAreNeverFollowed) {
  platform::testing::TempMachine m;
  // The folder is made beside m->Root(), so it is part of neither the machine nor the drive.
  std::string pattern = (m->Root().parent_path() / "outside-XXXXXX").string();
  // mkdtemp replaces the Xs inside pattern's own buffer, so pattern afterwards names the folder it
  // made.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::path outside = pattern;
  std::ofstream(outside / "secret.txt") << "secret";
  std::ofstream(outside / "secret.ini") << "[s]\r\nk=v\r\n";
  fs::path c = m->DriveRoot('C');
  std::ofstream(c / "mine.txt") << "mine";
  fs::create_directory(c / "dir");
  fs::create_directory_symlink(outside, c / "out");
  fs::create_directory_symlink(outside, c / "dir/up");
  fs::create_symlink(outside / "secret.txt", c / "file.txt");
  // This link points into the machine's state, outside the drive's folder.
  fs::create_symlink(m->StateDir() / "attributes.lock", c / "state");  // inside the machine, outside the drive
  // Snapshot of the outside folder, compared at the end to show that nothing was added or removed
  // there.
  std::set<std::string> before = Listing(outside);

  // Reports only whether CreateFileW gave a handle, and closes it at once.
  auto open = [](const char16_t* name, DWORD access, DWORD disposition) {
    HANDLE h = CreateFileW(name, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  };
  struct Case {
    const char* label;
    std::function<bool()> call;
    // Each case is expected to fail with ERROR_ACCESS_DENIED unless it names another error.
    DWORD error = ERROR_ACCESS_DENIED;
  } cases[] = {
      {"read through a folder link", [&] { return open(u"C:\\out\\secret.txt", GENERIC_READ, OPEN_EXISTING); }},
      {"read through a deeper link", [&] { return open(u"C:\\dir\\up\\secret.txt", GENERIC_READ, OPEN_EXISTING); }},
      {"create through a link", [&] { return open(u"C:\\out\\new.txt", GENERIC_WRITE, CREATE_NEW); }},
      {"write a file link", [&] { return open(u"C:\\file.txt", GENERIC_WRITE, OPEN_EXISTING); }},
      {"write a machine file", [&] { return open(u"C:\\state", GENERIC_WRITE, OPEN_EXISTING); }},
      {"open a folder link", [&] { return open(u"C:\\out", GENERIC_READ, OPEN_EXISTING); }},
      {"delete through a link", [] { return DeleteFileW(u"C:\\out\\secret.txt") != FALSE; }},
      {"delete a file link", [] { return DeleteFileW(u"C:\\file.txt") != FALSE; }},
      {"move out through a link", [] { return MoveFileW(u"C:\\out\\secret.txt", u"C:\\stolen.txt") != FALSE; }},
      {"move in through a link", [] { return MoveFileW(u"C:\\mine.txt", u"C:\\out\\planted.txt") != FALSE; }},
      {"move a link", [] { return MoveFileW(u"C:\\out", u"C:\\moved") != FALSE; }},
      {"copy out through a link", [] { return CopyFileW(u"C:\\out\\secret.txt", u"C:\\copy.txt", FALSE) != FALSE; }},
      {"copy in through a link", [] { return CopyFileW(u"C:\\mine.txt", u"C:\\out\\copy.txt", FALSE) != FALSE; }},
      {"make a folder through a link", [] { return CreateDirectoryW(u"C:\\out\\made", nullptr) != FALSE; }},
      {"remove a folder link", [] { return RemoveDirectoryW(u"C:\\out") != FALSE; }},
      {"attributes through a link",
       [] { return GetFileAttributesW(u"C:\\out\\secret.txt") != INVALID_FILE_ATTRIBUTES; }},
      {"set attributes through a link",
       [] { return SetFileAttributesW(u"C:\\out\\secret.txt", FILE_ATTRIBUTE_HIDDEN) != FALSE; }},
      {"find through a link",
       [] {
         WIN32_FIND_DATAW data;
         HANDLE h = FindFirstFileW(u"C:\\out\\*", &data);
         if (h == INVALID_HANDLE_VALUE) return false;
         FindClose(h);
         return true;
       }},
      {"read a profile through a link",
       [] {
         WCHAR value[16];
         // If the file cannot be read, the default "none" is copied back. The lambda therefore
         // reports success only when the real value came through.
         GetPrivateProfileStringW(u"s", u"k", u"none", value, 16, u"C:\\out\\secret.ini");
         return std::u16string(value) != u"none";
       },
       ERROR_FILE_NOT_FOUND},  // as for a missing file: the default is read
      {"write a profile through a link",
       [] { return WritePrivateProfileStringW(u"s", u"k", u"w", u"C:\\out\\secret.ini") != FALSE; }},
      {"current folder through a link", [] { return SetCurrentDirectoryW(u"C:\\out") != FALSE; }},
      {"temporary file through a link",
       [] {
         WCHAR name[MAX_PATH];
         // A folder reached through a link is treated like a missing folder, hence
         // ERROR_DIRECTORY.
         return GetTempFileNameW(u"C:\\out", u"qx", 0, name) != 0;
       },
       ERROR_DIRECTORY},
  };
  for (const Case& k : cases) {
    // The error is cleared first so that the check below sees the code set by this call, not one
    // left by the previous case.
    SetLastError(0);
    EXPECT_FALSE(k.call()) << k.label;
    EXPECT_EQ(GetLastError(), k.error) << k.label;
  }
  // Nothing outside the drive changed: the same names and the same contents as before the cases
  // ran.
  EXPECT_EQ(Listing(outside), before);
  EXPECT_EQ(Content(outside / "secret.txt"), "secret");
  EXPECT_EQ(Content(outside / "secret.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(Content(c / "mine.txt"), "mine");
  // file.txt is still a link, so no case deleted it or replaced it with a file.
  EXPECT_TRUE(fs::is_symlink(c / "file.txt"));

  // A listing leaves the links out; what is really in the drive still works.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::set<std::u16string> listed;
  do listed.insert(data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  EXPECT_TRUE(listed.count(u"mine.txt"));
  EXPECT_TRUE(listed.count(u"dir"));
  // The three links are left out of the listing of C:\, while the real file and folder appear in
  // it.
  for (const char16_t* link : {u"out", u"file.txt", u"state"}) EXPECT_FALSE(listed.count(link)) << platform::Utf16ToUtf8(link);
  // Real files can still be moved and deleted after all the refusals.
  EXPECT_TRUE(MoveFileW(u"C:\\mine.txt", u"C:\\dir\\mine.txt"));
  EXPECT_TRUE(DeleteFileW(u"C:\\dir\\mine.txt"));
  // The outside folder is removed here because it lies outside m->Root().
  fs::remove_all(outside);
}

// Names are found whatever their case after the folder changed under the lookup's feet: by this
// process, by the host directly, and by another process.
TEST(PathsTest, CaseBlindLookupFollowsEveryChangeOfTheFolder) {
  platform::testing::TempMachine m;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Many", nullptr));
  fs::path host = m->DriveRoot('C') / "Many";
  auto exists = [](const char16_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; };
  // Creates File0.Txt through File199.Txt through the platform calls, each with CREATE_NEW.
  for (int i = 0; i < 200; ++i) {
    std::u16string name = u"C:\\Many\\File" + platform::Utf8ToUtf16(std::to_string(i)) + u".Txt";
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << i;
    CloseHandle(h);
  }
  EXPECT_TRUE(exists(u"C:\\MANY\\FILE7.TXT"));
  // The host file keeps the spelling it was created with, "File199.Txt".
  EXPECT_EQ(Host(u"c:\\many\\file199.txt"), host / "File199.Txt");
  // A new name in another case is the existing file, not a second one.
  HANDLE again = CreateFileW(u"C:\\many\\FILE3.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  // CREATE_NEW with another case matches the existing File3.Txt and fails with ERROR_FILE_EXISTS.
  EXPECT_EQ(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

  std::ofstream(host / "Planted.DAT") << "x";
  // A file made directly on the host is found at once, in another case.
  EXPECT_TRUE(exists(u"C:\\Many\\planted.dat")) << "made on the host";
  fs::rename(host / "Planted.DAT", host / "Moved.DAT");
  // After a rename on the host, the old name is gone and the new one is found.
  EXPECT_FALSE(exists(u"C:\\Many\\PLANTED.dat"));
  EXPECT_TRUE(exists(u"C:\\Many\\moved.dat"));
  fs::remove(host / "Moved.DAT");
  EXPECT_FALSE(exists(u"C:\\Many\\MOVED.DAT"));
  // Deletion through the platform is seen by the next lookup.
  ASSERT_TRUE(DeleteFileW(u"C:\\many\\file10.TXT"));
  EXPECT_FALSE(exists(u"C:\\Many\\File10.Txt"));

  // The child creates a host file and looks up FILE5. It returns 0 only if the name was found.
  EXPECT_EQ(platform::testing::RunInChild([&] {
              std::ofstream(host / "FromChild.Log") << "x";
              return GetFileAttributesW(u"C:\\MANY\\FILE5.TXT") != INVALID_FILE_ATTRIBUTES ? 0 : 1;
            }),
            0);
  // The file the child created is found by this process.
  EXPECT_TRUE(exists(u"C:\\Many\\FROMCHILD.LOG")) << "made by another process";

  // A folder removed and made again under the same name is read anew.
  fs::remove_all(host);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Many", nullptr));
  EXPECT_FALSE(exists(u"C:\\MANY\\FILE7.TXT"));
  std::ofstream(host / "Fresh.Txt") << "x";
  EXPECT_TRUE(exists(u"C:\\MANY\\FRESH.TXT"));
}
