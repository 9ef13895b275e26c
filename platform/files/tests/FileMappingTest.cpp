// File mappings: views read and write the file, a writable mapping grows it, and the errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/FileMapping.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

class FileMappingTest : public ::testing::Test {
 protected:
  // Share mode 0 refuses other opens of the file while this handle lives, so each test closes one
  // handle before it opens the next.
  HANDLE OpenMapped(DWORD access, DWORD disposition = OPEN_ALWAYS) {
    return CreateFileW(u"C:\\mapped.bin", access, 0, nullptr, disposition, 0, nullptr);
  }
  void WriteBytes(const char* text) {
    // CREATE_ALWAYS empties the file first, and strlen leaves out the terminating NUL, so the file
    // holds exactly the given characters.
    HANDLE f = OpenMapped(GENERIC_WRITE, CREATE_ALWAYS);
    DWORD written = 0;
    WriteFile(f, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(f);
  }
  platform::testing::TempMachine machine_;
};

TEST_F(FileMappingTest, AReadOnlyViewSeesTheFileAndOutlivesItsHandles) {
  WriteBytes("mapped bytes");
  HANDLE f = OpenMapped(GENERIC_READ, OPEN_EXISTING);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr) << GetLastError();
  auto* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr) << GetLastError();
  // Both handles are closed while the view stays mapped; the test expects the view to still read
  // the file's bytes afterwards.
  CloseHandle(m);
  CloseHandle(f);
  EXPECT_EQ(std::string(view, 12), "mapped bytes");
  EXPECT_TRUE(UnmapViewOfFile(view));
  // Unmapping the same address a second time must fail.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
}

TEST_F(FileMappingTest, AWritableMappingLargerThanItsFileGrowsItAndWritesReachIt) {
  WriteBytes("abc");
  HANDLE f = OpenMapped(GENERIC_READ | GENERIC_WRITE);
  // A size of 100000 with a high half of 0 asks for a mapping larger than the 3-byte file; with a
  // writable handle and page protection, the file grows to that size.
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 100000, nullptr);
  ASSERT_NE(m, nullptr) << GetLastError();
  EXPECT_EQ(GetFileSize(f, nullptr), 100000u);
  auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr) << GetLastError();
  EXPECT_EQ(std::string(view, 4), std::string("abc\0", 4)) << "the grown part is zero";
  // Bytes 99990 to 99992 lie inside the 100000 mapped bytes; ReadFile then finds them in the file
  // after the view is unmapped.
  std::memcpy(view + 99990, "end", 3);
  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(m);
  char tail[3] = {};
  SetFilePointer(f, 99990, nullptr, FILE_BEGIN);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(f, tail, 3, &read, nullptr));
  EXPECT_EQ(std::string(tail, 3), "end");
  CloseHandle(f);
}

TEST_F(FileMappingTest, RefusedMappingsAndViews) {
  WriteBytes("");
  HANDLE f = OpenMapped(GENERIC_READ, OPEN_EXISTING);
  // Size 0 means the file's own size, which is 0 for this empty file.
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "an empty file without a size";
  // A read-only mapping cannot grow the file, so 10 bytes past its end are refused.
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY)) << "read-only beyond the file";
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "a handle that cannot write";
  CloseHandle(f);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  WriteBytes("some bytes");
  f = OpenMapped(GENERIC_READ, OPEN_EXISTING);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // The third and fourth arguments are the high and low halves of the offset, so this view would
  // start at byte 4.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 4, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The mapping takes the file's size, 10 bytes for "some bytes", so 11 bytes reach past it.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 11), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "beyond the mapping";
  CloseHandle(m);
  CloseHandle(f);
}

}  // namespace
