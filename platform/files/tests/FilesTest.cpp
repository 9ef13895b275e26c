// Tests of files through their handles and names: dispositions, transfers, the file pointer, share
// modes, read-only files, copies, moves, folders and times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the file tests: gtest builds a new fixture for each test, so each test gets its own
// TempMachine m. The helpers read and write the host files under drive C directly, so a test can
// set things up or check results without going through the API being tested.
class FilesTest : public ::testing::Test {
 protected:
  // Host turns a path relative to drive C into a host path under m->DriveRoot('C'), using host
  // separators; for example, Host("WINDOWS/dest.txt") is the file the tests reach as
  // C:\WINDOWS\dest.txt.
  fs::path Host(const std::string& rel) const { return m->DriveRoot('C') / rel; }
  // Writes in binary mode, so no newline translation happens. Any existing content is truncated.
  // The temporary ofstream is destroyed at the end of the statement, which closes the file before
  // the next API call.
  void Put(const std::string& rel, const std::string& text) const {
    std::ofstream(Host(rel), std::ios::binary) << text;
  }
  // Reads the whole host file in binary mode, bypassing the API under test, so results are
  // compared byte for byte.
  std::string Get(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Passes no security attributes and no template handle, so cases vary only the access, share
  // mode, disposition and flags.
  static HANDLE Open(const char16_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
  }

  platform::testing::TempMachine m;
};

}  // namespace

TEST_F(FilesTest, CreationDispositions) {
  // Each row gives the setup (content and attributes of an existing file), the call (disposition,
  // access, flags) and the expected result. Note the hidden-file rows: CREATE_ALWAYS over a hidden
  // file is refused with ERROR_ACCESS_DENIED unless the flags also ask for FILE_ATTRIBUTE_HIDDEN.
  struct Case {
    const char* name;
    DWORD disposition;
    DWORD access;
    DWORD flags;
    const char* before;      // null: the file does not exist
    DWORD attributesBefore;  // set on the existing file
    bool opens;
    DWORD lastError;
    const char* after;  // content afterwards (null: no file)
  } cases[] = {
      {"CREATE_NEW on a new name", CREATE_NEW, GENERIC_WRITE, 0, nullptr, 0, true, ERROR_SUCCESS, ""},
      {"CREATE_NEW on an existing file", CREATE_NEW, GENERIC_WRITE, 0, "old", 0, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_ALWAYS on a new name", CREATE_ALWAYS, GENERIC_WRITE, 0, nullptr, 0, true, ERROR_SUCCESS, ""},
      {"CREATE_ALWAYS replaces", CREATE_ALWAYS, GENERIC_WRITE, 0, "old", 0, true, ERROR_ALREADY_EXISTS, ""},
      {"OPEN_EXISTING on a new name", OPEN_EXISTING, GENERIC_READ, 0, nullptr, 0, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"OPEN_EXISTING keeps", OPEN_EXISTING, GENERIC_READ, 0, "old", 0, true, ERROR_SUCCESS, "old"},
      {"OPEN_ALWAYS on a new name", OPEN_ALWAYS, GENERIC_WRITE, 0, nullptr, 0, true, ERROR_SUCCESS, ""},
      {"OPEN_ALWAYS keeps", OPEN_ALWAYS, GENERIC_WRITE, 0, "old", 0, true, ERROR_ALREADY_EXISTS, "old"},
      {"TRUNCATE_EXISTING on a new name", TRUNCATE_EXISTING, GENERIC_WRITE, 0, nullptr, 0, false, ERROR_FILE_NOT_FOUND,
       nullptr},
      {"TRUNCATE_EXISTING empties", TRUNCATE_EXISTING, GENERIC_WRITE, 0, "old", 0, true, ERROR_SUCCESS, ""},
      {"TRUNCATE_EXISTING needs write access", TRUNCATE_EXISTING, GENERIC_READ, 0, "old", 0, false,
       ERROR_INVALID_PARAMETER, "old"},
      {"disposition 0", 0, GENERIC_READ, 0, "old", 0, false, ERROR_INVALID_PARAMETER, "old"},
      {"CREATE_ALWAYS on a read-only file", CREATE_ALWAYS, GENERIC_WRITE, 0, "old", FILE_ATTRIBUTE_READONLY, false,
       ERROR_ACCESS_DENIED, "old"},
      {"writing a read-only file", OPEN_EXISTING, GENERIC_WRITE, 0, "old", FILE_ATTRIBUTE_READONLY, false,
       ERROR_ACCESS_DENIED, "old"},
      {"reading a read-only file", OPEN_EXISTING, GENERIC_READ, 0, "old", FILE_ATTRIBUTE_READONLY, true, ERROR_SUCCESS,
       "old"},
      {"CREATE_ALWAYS on a hidden file without the attribute", CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL,
       "old", FILE_ATTRIBUTE_HIDDEN, false, ERROR_ACCESS_DENIED, "old"},
      {"CREATE_ALWAYS on a hidden file with the attribute", CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_HIDDEN, "old",
       FILE_ATTRIBUTE_HIDDEN, true, ERROR_ALREADY_EXISTS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no file. It is removed on the host side rather than through
    // DeleteFileW, whose own behaviour is tested elsewhere.
    fs::remove(Host("case.txt"));
    SetFileAttributesW(u"C:\\case.txt", FILE_ATTRIBUTE_NORMAL);
    if (c.before) {
      Put("case.txt", c.before);
      if (c.attributesBefore) {
        // The attributes are applied through the API after the content is written. This is an
        // ASSERT because every expectation of the case depends on them.
        ASSERT_TRUE(SetFileAttributesW(u"C:\\case.txt", c.attributesBefore));
      }
    }
    // Plants a value that no call would set, so the comparison below proves that CreateFileW wrote
    // the last error even on success. For example, it must be ERROR_SUCCESS for OPEN_EXISTING and
    // ERROR_ALREADY_EXISTS when CREATE_ALWAYS replaces a file.
    SetLastError(12345);
    // An existing file is found whatever the case of the name.
    HANDLE h = Open(c.before ? u"c:\\CASE.TXT" : u"C:\\case.txt", c.access, 0, c.disposition, c.flags);
    // The error is read at once, before CloseHandle can overwrite it.
    DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(error, c.lastError);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // A null after means no file may remain; for example, a failed OPEN_EXISTING on a new name
    // must not create one. Otherwise the content is compared, and it is "" after a create or a
    // truncate.
    if (c.after) {
      EXPECT_EQ(Get("case.txt"), c.after);
    } else {
      EXPECT_FALSE(fs::exists(Host("case.txt")));
    }
    // Clears the attributes again so that no read-only or hidden file is left for the next case.
    SetFileAttributesW(u"C:\\case.txt", FILE_ATTRIBUTE_NORMAL);
  }
  // Folders need FILE_FLAG_BACKUP_SEMANTICS.
  EXPECT_EQ(Open(u"C:\\nowhere\\x.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // A missing parent folder gives ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Open(u"C:\\WINDOWS", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  HANDLE folder = Open(u"C:\\WINDOWS", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  // A nonzero high part shows only that a write time was filled in for the folder, not which time
  // it is.
  FILETIME written{};
  EXPECT_TRUE(GetFileTime(folder, nullptr, nullptr, &written));
  EXPECT_NE(written.dwHighDateTime, 0u);
  CloseHandle(folder);
}

TEST_F(FilesTest, ReadWriteAndTheFilePointer) {
  HANDLE h = Open(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  // Ten bytes were written, so the pointer is at 10. Moving by -4 from the current position gives
  // 6, and SetFilePointer returns 6 as the low part.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), 6u);
  char buffer[16] = {};
  // The read asks for 16 bytes, but only 4 remain after position 6, so n is 4 and the text is
  // "6789".
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "6789");
  // At the end a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 0u);

  // Before the start: refused and the position stays.
  EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  // A position whose low part looks like the failure value is told apart by the last error.
  LONG high = 0;
  // With &high given, the move is 64-bit: LONG(0xFFFFFFFF) is taken as the low part with high 0,
  // giving position 0x00000000FFFFFFFF. Its low part equals INVALID_SET_FILE_POINTER, so only
  // ERROR_SUCCESS shows that the move worked.
  EXPECT_EQ(SetFilePointer(h, LONG(0xFFFFFFFF), &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // High 1 and low 16 give 0x100000010, far past the 10-byte end. The move is allowed: the low
  // part 16 is returned and high stays 1.
  high = 1;
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER position;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // Moving by zero from the current position reports the full 64-bit position reached by the
  // previous move.
  ASSERT_TRUE(SetFilePointerEx(h, zero, &position, FILE_CURRENT));
  EXPECT_EQ(position.QuadPart, 0x100000010LL);
  zero.QuadPart = -1;
  EXPECT_FALSE(SetFilePointerEx(h, zero, &position, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));

  // Cut the file at the position; positioned transfers with an OVERLAPPED.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // SetEndOfFile cuts the file at the pointer, 4, so the 10 bytes shrink to "0123".
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 4);
  // A positioned read on a synchronous handle still moves the file pointer: Offset 1 plus the 2
  // bytes read leaves it at 3, not at the earlier 4.
  OVERLAPPED at{};
  at.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buffer, 2, &n, &at));
  EXPECT_EQ(std::string(buffer, n), "12");
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 3u);
  // Offset 8 is past the 4-byte end. Unlike the plain read at the end, which succeeded with n 0, a
  // positioned read there fails with ERROR_HANDLE_EOF.
  at.Offset = 8;
  EXPECT_FALSE(ReadFile(h, buffer, 2, &n, &at));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
  EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_DISK));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Get("data.bin"), "0123");

  // Each handle transfers only what its access allows; closed handles are gone.
  HANDLE readOnly = Open(u"C:\\data.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(readOnly, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // SetEndOfFile also needs write access.
  EXPECT_FALSE(SetEndOfFile(readOnly));
  CloseHandle(readOnly);
  HANDLE writeOnly = Open(u"C:\\data.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_FALSE(ReadFile(writeOnly, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(writeOnly);
  // With FILE_APPEND_DATA alone, writes land at the end even though the pointer starts at 0. The
  // result is "0123AB", not "AB23".
  HANDLE append = Open(u"C:\\data.bin", FILE_APPEND_DATA, 0, OPEN_EXISTING);
  ASSERT_TRUE(WriteFile(append, "AB", 2, &n, nullptr));
  CloseHandle(append);
  EXPECT_EQ(Get("data.bin"), "0123AB");
  // The append handle is already closed, so both a read and a second close fail.
  EXPECT_FALSE(ReadFile(append, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(append));
}

TEST_F(FilesTest, OverlappedHandleCompletesAtOnceAndSignalsItsEvent) {
  HANDLE h = Open(u"C:\\ov.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_OVERLAPPED);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A manual-reset event that starts unsignalled, so a signalled state can only come from the
  // write.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // Offset 3 on a new, empty file leaves bytes 0 to 2 as zeros, as the final content check shows.
  OVERLAPPED ov{};
  ov.Offset = 3;
  ov.hEvent = event;
  DWORD n = 0;
  // The write completes inside WriteFile, which returns TRUE. InternalHigh holds the byte count
  // and the event is already set, so a zero-timeout wait succeeds.
  ASSERT_TRUE(WriteFile(h, "abc", 3, &n, &ov));
  EXPECT_EQ(ov.InternalHigh, 3u);
  EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
  // Without an OVERLAPPED such a handle refuses transfers.
  EXPECT_FALSE(WriteFile(h, "abc", 3, &n, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  CloseHandle(event);
  CloseHandle(h);
  // The length 6 is given because the literal starts with null bytes, which would otherwise end
  // the string at length 0.
  EXPECT_EQ(Get("ov.bin"), std::string("\0\0\0abc", 6));
}

TEST_F(FilesTest, ShareModes) {
  Put("shared.txt", "x");
  // The first handle is kept open while the second is tried. The second open must be allowed by
  // the first's share mode, and the first's access must be allowed by the second's share mode. For
  // example, a reader that does not share writing cannot join an open writer.
  struct Case {
    const char* name;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  } cases[] = {
      {"two readers sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {"reader that does not share", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {"writer after a reader sharing only reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"writer after a reader sharing writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
       FILE_SHARE_READ, true},
      {"reader refusing to share with an open writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ,
       FILE_SHARE_READ, false},
      {"attribute-only opens take no part", FILE_READ_ATTRIBUTES, 0, GENERIC_READ, 0, true},
      {"delete access needs FILE_SHARE_DELETE", GENERIC_READ, FILE_SHARE_READ, DELETE, FILE_SHARE_READ, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two opens spell the name in different cases, so both must reach the same file for the
    // share check to apply.
    HANDLE first = Open(u"C:\\shared.txt", c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(u"C:\\SHARED.TXT", c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    // Every refused second open must report ERROR_SHARING_VIOLATION, not another error.
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
  }

  // Another process of the machine meets the same share modes.
  HANDLE exclusive = Open(u"C:\\shared.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  // The child returns 0 only when its open fails with ERROR_SHARING_VIOLATION. It returns 1 if the
  // open succeeded and 2 for any other error.
  int rc = platform::testing::RunInChild([] {
    HANDLE h = CreateFileW(u"C:\\shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h != INVALID_HANDLE_VALUE) return 1;
    return GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 2;
  });
  EXPECT_EQ(rc, 0);
  // Deleting or renaming an open file needs the openers to share deletion.
  EXPECT_FALSE(DeleteFileW(u"C:\\shared.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // A rename through MoveFileW is blocked in the same way as a delete.
  EXPECT_FALSE(MoveFileW(u"C:\\shared.txt", u"C:\\moved.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(exclusive);
  // Because this opener shares deletion, DeleteFileW succeeds while the handle is open. The host
  // file is checked only after the close.
  HANDLE sharing = Open(u"C:\\shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(u"C:\\shared.txt"));
  CloseHandle(sharing);
  EXPECT_FALSE(fs::exists(Host("shared.txt")));
}

TEST_F(FilesTest, ReadOnlyAttributeIsHonoured) {
  Put("locked.txt", "keep");
  Put("other.txt", "other");
  // The upper-case name reaches the same file. SetFileAttributesW replaces the whole set, so the
  // archive bit that a new file carries is gone and exactly these two bits are read back.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\LOCKED.TXT", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"C:\\locked.txt"), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Another process sees the attributes, and is refused as well.
  EXPECT_EQ(platform::testing::RunInChild([] {
              if (GetFileAttributesA("c:\\locked.txt") != (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) return 1;
              return DeleteFileA("c:\\locked.txt") || GetLastError() != ERROR_ACCESS_DENIED ? 2 : 0;
            }),
            0);

  // Each row makes its call while the braced list is being initialised, in order from top to
  // bottom, and keeps only whether the call succeeded.
  struct Refusal {
    const char* name;
    bool ok;
  } refusals[] = {
      {"DeleteFile", DeleteFileW(u"C:\\locked.txt") != FALSE},
      {"CopyFile onto it", CopyFileW(u"C:\\other.txt", u"C:\\locked.txt", FALSE) != FALSE},
      {"MoveFileEx replacing it",
       MoveFileExW(u"C:\\other.txt", u"C:\\locked.txt", MOVEFILE_REPLACE_EXISTING) != FALSE},
      {"WritePrivateProfileString", WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\locked.txt") != FALSE},
      {"open for writing", Open(u"C:\\locked.txt", GENERIC_WRITE, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE},
      {"open for deletion", Open(u"C:\\locked.txt", DELETE, FILE_SHARE_DELETE, OPEN_EXISTING) != INVALID_HANDLE_VALUE},
  };
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(r.ok) << r.name;
  }
  // None of the refused calls changed the content.
  EXPECT_EQ(Get("locked.txt"), "keep");

  // A read-only file can still be read, renamed and copied; the copy carries the attribute.
  HANDLE h = Open(u"C:\\locked.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // A rename is allowed on a read-only file, and the attributes stay with the file under its new
  // name.
  ASSERT_TRUE(MoveFileW(u"C:\\locked.txt", u"C:\\renamed.txt"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\renamed.txt"), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // The copy gets the source's bits plus FILE_ATTRIBUTE_ARCHIVE.
  ASSERT_TRUE(CopyFileW(u"C:\\renamed.txt", u"C:\\copy.txt", TRUE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\copy.txt"),
            DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

  // Clearing the attribute (as installers do before deleting) lets the delete through.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\renamed.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\renamed.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\renamed.txt"));
  // A new file of the same name starts with the default attributes again.
  Put("renamed.txt", "new");
  EXPECT_EQ(GetFileAttributesW(u"C:\\renamed.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE));

  // A read-only folder cannot be removed.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\ro", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro", FILE_ATTRIBUTE_READONLY));
  // A folder reports FILE_ATTRIBUTE_DIRECTORY together with the bits that were set.
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\ro"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(FilesTest, DeleteOnCloseAndDeleteErrors) {
  // The sharing includes FILE_SHARE_DELETE. The file exists while the handle is open and is gone
  // once it is closed. FILE_ATTRIBUTE_TEMPORARY is stored and reported alongside the archive bit.
  HANDLE h = Open(u"C:\\scratch.tmp", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(Host("scratch.tmp")));
  EXPECT_EQ(GetFileAttributesW(u"C:\\scratch.tmp"), DWORD(FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ARCHIVE));
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(Host("scratch.tmp")));

  // Delete errors depend on what is missing or wrong: a missing file gives ERROR_FILE_NOT_FOUND, a
  // missing folder gives ERROR_PATH_NOT_FOUND, and a folder name gives ERROR_ACCESS_DENIED.
  EXPECT_FALSE(DeleteFileW(u"C:\\scratch.tmp"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"C:\\nowhere\\scratch.tmp"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"C:\\WINDOWS"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(FilesTest, CopyAndMove) {
  Put("src.txt", "payload");
  // The source is named in a different case from the host file. TRUE means fail if the target
  // exists.
  ASSERT_TRUE(CopyFileW(u"C:\\SRC.txt", u"C:\\WINDOWS\\dest.txt", TRUE));
  EXPECT_EQ(Get("WINDOWS/dest.txt"), "payload");
  // The copy keeps the source's last-write time.
  EXPECT_EQ(fs::last_write_time(Host("src.txt")), fs::last_write_time(Host("WINDOWS/dest.txt")));
  // The target spelled in another case is the existing file, so the copy is refused.
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\windows\\DEST.TXT", TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  // Put overwrites the source. With FALSE, CopyFileA replaces the existing target.
  Put("src.txt", "second");
  EXPECT_TRUE(CopyFileA("C:\\src.txt", "C:\\windows\\DEST.TXT", FALSE));
  EXPECT_EQ(Get("WINDOWS/dest.txt"), "second");
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\missing\\dest.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(u"C:\\none.txt", u"C:\\dest.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // Moves: an existing target needs the replace flag; a change of case renames.
  Put("a.txt", "A");
  Put("b.txt", "B");
  // With flags 0, MoveFileExW onto an existing target reports ERROR_ALREADY_EXISTS, whereas
  // CopyFileW reports ERROR_FILE_EXISTS.
  EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\b.txt", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // B.TXT names the existing b.txt, which now holds "A", and the source is gone.
  ASSERT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\B.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get("b.txt"), "A");
  EXPECT_FALSE(fs::exists(Host("a.txt")));
  // The second move names the file in a different case and changes only the case. The host then
  // holds BEE.TXT and no Bee.Txt.
  ASSERT_TRUE(MoveFileW(u"C:\\b.txt", u"C:\\Bee.Txt"));
  ASSERT_TRUE(MoveFileW(u"C:\\bee.txt", u"C:\\BEE.TXT"));
  EXPECT_TRUE(fs::exists(Host("BEE.TXT")));
  EXPECT_FALSE(fs::exists(Host("Bee.Txt")));
  EXPECT_FALSE(MoveFileExW(u"C:\\BEE.TXT", nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // A folder moves with its contents and their attributes.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\tree", nullptr));
  // A trailing backslash on the folder name is accepted.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\tree\\sub\\", nullptr));
  Put("tree/sub/f.txt", "f");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\tree\\sub\\f.txt", FILE_ATTRIBUTE_SYSTEM));
  // The nested file is then looked up by a path in a different case, and it still reports
  // FILE_ATTRIBUTE_SYSTEM.
  ASSERT_TRUE(MoveFileW(u"C:\\tree", u"C:\\Program Files\\Tree2"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\program files\\tree2\\SUB\\F.TXT"), DWORD(FILE_ATTRIBUTE_SYSTEM));
  // Moving a folder into its own subfolder is refused.
  EXPECT_FALSE(MoveFileW(u"C:\\Program Files\\Tree2", u"C:\\Program Files\\Tree2\\sub\\inner"));

  // Another drive needs MOVEFILE_COPY_ALLOWED.
  fs::create_directories(m->DriveRoot('D'));
  EXPECT_FALSE(MoveFileExW(u"C:\\BEE.TXT", u"D:\\bee.txt", 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SAME_DEVICE));
  EXPECT_TRUE(MoveFileExW(u"C:\\BEE.TXT", u"D:\\bee.txt", MOVEFILE_COPY_ALLOWED));
  EXPECT_TRUE(fs::exists(m->DriveRoot('D') / "bee.txt"));
}

TEST_F(FilesTest, Folders) {
  // Forward slashes, lower case and a trailing slash are all accepted. The new folder is stored
  // under the existing WINDOWS folder in the case given.
  ASSERT_TRUE(CreateDirectoryW(u"c:/windows/NewFolder/", nullptr));
  EXPECT_TRUE(fs::is_directory(Host("WINDOWS/NewFolder")));
  // The same name in another case already exists.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\WINDOWS\\newfolder", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Only one level is created, so the missing C:\a gives ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b\\c", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));

  Put("WINDOWS/NewFolder/f.txt", "x");
  // Each path must fail to be removed with its own error: a non-empty folder, a file, a missing
  // last part, a missing parent and the root.
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"C:\\WINDOWS\\NewFolder", ERROR_DIR_NOT_EMPTY},
      {u"C:\\WINDOWS\\NewFolder\\f.txt", ERROR_DIRECTORY},
      {u"C:\\WINDOWS\\Missing", ERROR_FILE_NOT_FOUND},
      {u"C:\\Missing\\Deeper", ERROR_PATH_NOT_FOUND},
      {u"C:\\", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(RemoveDirectoryW(c.path)) << platform::Utf16ToUtf8(c.path);
    EXPECT_EQ(GetLastError(), c.error) << platform::Utf16ToUtf8(c.path);
  }
  // The process's current directory is in use.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\WINDOWS\\NewFolder"));
  EXPECT_TRUE(DeleteFileW(u"f.txt"));
  // The folder is empty now but is the current directory, so it cannot be removed.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\WINDOWS\\NewFolder"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // After moving up to C:\WINDOWS, the relative name in another case removes the folder.
  ASSERT_TRUE(SetCurrentDirectoryW(u".."));
  EXPECT_TRUE(RemoveDirectoryA("NEWFOLDER"));
  EXPECT_FALSE(fs::exists(Host("WINDOWS/NewFolder")));
  // The root reports only the directory bit.
  EXPECT_EQ(GetFileAttributesW(u"C:\\"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\WINDOWS\\Missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, FileTimesAreSetAndReadBack) {
  HANDLE h = Open(u"C:\\times.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 2001-02-03 and later instants, in 100 ns units since 1601.
  FILETIME creation{0x3C4D5E00u, 0x01C08E1Fu}, access{0x12345600u, 0x01C1A000u}, write{0x00000000u, 0x01C2B000u};
  // The three times are set through the handle and must read back unchanged in both halves.
  ASSERT_TRUE(SetFileTime(h, &creation, &access, &write));
  FILETIME c{}, a{}, w{};
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  EXPECT_EQ(c.dwHighDateTime, creation.dwHighDateTime);
  EXPECT_EQ(c.dwLowDateTime, creation.dwLowDateTime);
  EXPECT_EQ(a.dwHighDateTime, access.dwHighDateTime);
  EXPECT_EQ(a.dwLowDateTime, access.dwLowDateTime);
  EXPECT_EQ(w.dwHighDateTime, write.dwHighDateTime);
  EXPECT_EQ(w.dwLowDateTime, write.dwLowDateTime);
  CloseHandle(h);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A name in another case gives the times that were set through the handle. The size is 0 because
  // nothing was written.
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\TIMES.TXT", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftCreationTime.dwLowDateTime, creation.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, write.dwHighDateTime);
  EXPECT_EQ(data.nFileSizeLow, 0u);

  // A handle without write access cannot set times.
  h = Open(u"C:\\times.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &write));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

// The A functions convert through the machine's ANSI code page, whichever it is: here 1251. Each
// UTF-16 unit the page cannot hold becomes one '?' (a character outside the BMP becomes two).
TEST(FilesAnsiTest, AFunctionsFollowTheMachineCodePage) {
  // The profile must be filled in before the TempMachine is built from it.
  platform::MachineProfile profile;
  profile.ansiCodePage = 1251;
  profile.userName = u"Иван";
  platform::testing::TempMachine m(profile);
  const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in code page 1251

  // The A name is converted from page 1251 to UTF-16 before the file is created.
  HANDLE h = CreateFileA(("C:\\" + privet + ".txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(m->DriveRoot('C') / "Привет.txt"));  // host names are UTF-8
  // Lower-case Cyrillic in the W name still finds the file, so name matching ignores case beyond
  // ASCII.
  EXPECT_NE(GetFileAttributesW(u"C:\\привет.TXT"), INVALID_FILE_ATTRIBUTES);
  h = CreateFileW(u"C:\\a😀é.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA("C:\\*.txt", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::string> names{found.cFileName};
  while (FindNextFileA(find, &found)) names.push_back(found.cFileName);
  FindClose(find);
  EXPECT_EQ(names, (std::vector<std::string>{"a???.txt", privet + ".txt"}));

  // The A form of the temp path is returned as 1251 bytes and ends with a backslash.
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  EXPECT_EQ(std::string(temp), "C:\\Documents and Settings\\\xC8\xE2\xE0\xED\\Local Settings\\Temp\\");

  // ANSI profile files are read and written in the same page.
  ASSERT_TRUE(WritePrivateProfileStringA("Names", "Greeting", privet.c_str(), "ansi.ini"));
  std::ifstream in(m->DriveRoot('C') / "WINDOWS" / "ansi.ini", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "[Names]\r\nGreeting=" + privet + "\r\n");
  WCHAR wide[16];
  // The W read converts back to six characters, and the count excludes the terminator.
  EXPECT_EQ(GetPrivateProfileStringW(u"Names", u"Greeting", u"", wide, 16, u"ansi.ini"), 6u);
  EXPECT_EQ(std::u16string(wide), u"Привет");
  // The W value holds ü and ß, which the A read returns as '?', giving 5 characters.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Names", u"Other", u"Grüße", u"ansi.ini"));
  char narrow[16];
  EXPECT_EQ(GetPrivateProfileStringA("Names", "Other", "", narrow, 16, "ansi.ini"), 5u);
  EXPECT_STREQ(narrow, "Gr??e");
}

TEST_F(FilesTest, DeviceNamesNameNoFiles) {
  // Device names are refused whatever follows them: an extension, a space before the extension, or
  // a trailing dot. Used as a folder, they give ERROR_PATH_NOT_FOUND. Names that only resemble
  // them, such as COM0, LPT10 or xcon, are ordinary files.
  struct Case {
    const char16_t* name;
    DWORD error;  // 0: an ordinary file
  } cases[] = {
      {u"C:\\CON", ERROR_FILE_NOT_FOUND},
      {u"C:\\nul", ERROR_FILE_NOT_FOUND},
      {u"C:\\WINDOWS\\Aux.txt", ERROR_FILE_NOT_FOUND},
      {u"C:\\prn", ERROR_FILE_NOT_FOUND},
      {u"C:\\COM1", ERROR_FILE_NOT_FOUND},
      {u"C:\\lpt9.log", ERROR_FILE_NOT_FOUND},
      {u"C:\\NUL .txt", ERROR_FILE_NOT_FOUND},
      {u"C:\\CON.", ERROR_FILE_NOT_FOUND},
      {u"C:\\CONIN$", ERROR_FILE_NOT_FOUND},
      {u"C:\\conout$", ERROR_FILE_NOT_FOUND},
      {u"C:\\NUL\\x.txt", ERROR_PATH_NOT_FOUND},
      {u"C:\\COM0", 0},
      {u"C:\\LPT10", 0},
      {u"C:\\CONSOLE", 0},
      {u"C:\\NUL2.txt", 0},
      {u"C:\\xcon", 0},
      {u"\\\\?\\C:\\AUX", 0},  // the verbatim form knows no device names
  };
  Put("source.txt", "x");
  for (const Case& c : cases) {
    std::string label = platform::Utf16ToUtf8(c.name);
    // Clears the last error so that a value left by an earlier call cannot satisfy the
    // expectation.
    SetLastError(0);
    HANDLE h = Open(c.name, GENERIC_WRITE, 0, CREATE_ALWAYS);
    // A refused name is refused by every API that creates files, so none of them may make one.
    if (c.error) {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << label;
      EXPECT_EQ(GetLastError(), c.error) << label;
      EXPECT_FALSE(CreateDirectoryW(c.name, nullptr)) << label;
      EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", c.name)) << label;
      EXPECT_FALSE(CopyFileW(u"C:\\source.txt", c.name, FALSE)) << label;
      EXPECT_FALSE(MoveFileW(u"C:\\source.txt", c.name)) << label;
    } else {
      EXPECT_NE(h, INVALID_HANDLE_VALUE) << label;
      CloseHandle(h);
      // Each ordinary file is deleted again so that it takes no part in the host scan below.
      EXPECT_TRUE(DeleteFileW(c.name)) << label;
    }
  }
  // Nothing of the refused names reached the disk.
  for (const auto& entry : fs::recursive_directory_iterator(m->DriveRoot('C'))) {
    std::string name = entry.path().filename().string();
    for (const char* device : {"CON", "nul", "Aux.txt", "prn", "COM1", "lpt9.log", "NUL .txt", "CONIN$", "conout$"})
      EXPECT_NE(name, device);
  }
}
