// SetupIterateCabinetW over cabinets of the test writer: stored and MSZIP folders, the handler's
// notifications and answers, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Cabinets.h"
#include "platform/Platform.h"
#include "platform/testing/Cabinet.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::CabinetCompression;
using platform::testing::CabinetEntry;

// Fills n bytes from seed: the generator state advances on every byte, but only every seventh byte
// (indexes 0, 7, 14, ...) takes bits of it, while the others cycle through 'a' to 'm' by index mod
// 13. Different seeds therefore give different contents.
std::vector<BYTE> PatternBytes(size_t n, unsigned seed) {
  std::vector<BYTE> bytes(n);
  unsigned v = seed;
  for (size_t i = 0; i < n; ++i) {
    v = v * 1103515245u + 12345u;
    bytes[i] = static_cast<BYTE>((i % 7 == 0) ? (v >> 16) : 'a' + (i % 13));
  }
  return bytes;
}

// Reads a whole file through the platform's file API rather than the host's. A file that can't be
// opened gives an empty vector, so a comparison with expected bytes fails instead of crashing.
std::vector<BYTE> ReadPlatformFile(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::vector<BYTE> bytes(GetFileSize(f, nullptr));
  DWORD read = 0;
  ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(f);
  // Trims to the count ReadFile reported, so a short read shows up as a size mismatch in the
  // comparison.
  bytes.resize(read);
  return bytes;
}

// The handler's record of one walk: the notifications, and the names to extract (to C:\out).
struct CabinetWalk {
  // Every notification code, in the order the iterator sends them.
  std::vector<UINT> notifications;
  // Filled only on SPFILENOTIFY_FILEINCABINET, in step with sizes, so index i of both describes
  // the i-th offered file.
  std::vector<std::u16string> names;
  std::vector<DWORD> sizes;
  // The Win32Error of each SPFILENOTIFY_FILEEXTRACTED, one per file the handler answered with
  // FILEOP_DOIT.
  std::vector<UINT> extractErrors;
  std::u16string take;     // extracted; any other file is skipped
  // Checked before take, so the first offered file is answered with FILEOP_ABORT whatever its
  // name.
  bool abortAtFirst = false;
  // Prefixed to the name in the cabinet to form the target path, so it must end with a backslash.
  std::u16string targetFolder = u"C:\\out\\";
};

// On each offered file the handler compares the name case-insensitively with take: "large.BIN"
// matches "Large.bin", which gets target C:\out\Large.bin and FILEOP_DOIT, and every other file
// gets FILEOP_SKIP. Notifications it doesn't handle, such as SPFILENOTIFY_CABINETINFO, are
// answered with 0.
UINT CALLBACK RecordCabinetWalk(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
  auto* walk = static_cast<CabinetWalk*>(context);
  walk->notifications.push_back(notification);
  if (notification == SPFILENOTIFY_FILEINCABINET) {
    auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(param1);
    walk->names.push_back(info->NameInCabinet);
    walk->sizes.push_back(info->FileSize);
    if (walk->abortAtFirst) {
      SetLastError(ERROR_DISK_FULL);
      return FILEOP_ABORT;
    }
    if (_wcsicmp(info->NameInCabinet, walk->take.c_str()) != 0) return FILEOP_SKIP;
    // The iterator reads the target path from the info's FullTargetName buffer, so the joined path
    // is copied there before answering.
    lstrcpyW(info->FullTargetName, (walk->targetFolder + info->NameInCabinet).c_str());
    return FILEOP_DOIT;
  }
  if (notification == SPFILENOTIFY_FILEEXTRACTED) {
    walk->extractErrors.push_back(reinterpret_cast<FILEPATHS_W*>(param1)->Win32Error);
    return NO_ERROR;
  }
  return 0;
}

class CabinetTest : public ::testing::TestWithParam<CabinetCompression> {
 protected:
  // machine_ is constructed with the fixture, before SetUp runs, so C:\out is made on the fresh
  // machine each test uses.
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr)); }
  platform::testing::TempMachine machine_;
};

TEST_P(CabinetTest, OffersEveryFileAndExtractsTheOnesTaken) {
  // The second file spans several data blocks and starts inside the first one.
  std::vector<CabinetEntry> entries{{"small.txt", PatternBytes(1000, 1)},
                                    {"Large.bin", PatternBytes(80000, 2)},
                                    {"last.chm", PatternBytes(5, 3)}};
  ASSERT_TRUE(platform::testing::WriteCabinet(u"C:\\res.cab", entries, GetParam()));
  CabinetWalk walk;
  walk.take = u"large.BIN";
  ASSERT_TRUE(SetupIterateCabinetW(u"C:\\res.cab", 0, RecordCabinetWalk, &walk)) << GetLastError();
  // CABINETINFO comes once, then one FILEINCABINET per file, and the single FILEEXTRACTED follows
  // the offer of the taken file before the next file is offered.
  EXPECT_EQ(walk.notifications,
            (std::vector<UINT>{SPFILENOTIFY_CABINETINFO, SPFILENOTIFY_FILEINCABINET, SPFILENOTIFY_FILEINCABINET,
                               SPFILENOTIFY_FILEEXTRACTED, SPFILENOTIFY_FILEINCABINET}));
  EXPECT_EQ(walk.names, (std::vector<std::u16string>{u"small.txt", u"Large.bin", u"last.chm"}));
  EXPECT_EQ(walk.sizes, (std::vector<DWORD>{1000, 80000, 5}));
  EXPECT_EQ(walk.extractErrors, std::vector<UINT>{ERROR_SUCCESS});
  EXPECT_EQ(ReadPlatformFile(u"C:\\out\\Large.bin"), entries[1].data);
  // The skipped file must not appear in the target folder at all.
  EXPECT_EQ(GetFileAttributesW(u"C:\\out\\small.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_P(CabinetTest, AnAbortEndsTheWalkWithTheHandlersError) {
  ASSERT_TRUE(platform::testing::WriteCabinet(u"C:\\res.cab", {{"a.txt", PatternBytes(10, 4)}}, GetParam()));
  CabinetWalk walk;
  walk.abortAtFirst = true;
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\res.cab", 0, RecordCabinetWalk, &walk));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
  // Two notifications: CABINETINFO and the one offer that aborted. The error the handler set is
  // the one the failed call leaves behind.
  EXPECT_EQ(walk.notifications.size(), 2u);
}

TEST_P(CabinetTest, ATargetInAMissingFolderIsReportedToTheHandler) {
  ASSERT_TRUE(platform::testing::WriteCabinet(u"C:\\res.cab", {{"a.txt", PatternBytes(10, 5)}}, GetParam()));
  CabinetWalk walk;
  walk.take = u"a.txt";
  walk.targetFolder = u"C:\\missing\\";
  EXPECT_TRUE(SetupIterateCabinetW(u"C:\\res.cab", 0, RecordCabinetWalk, &walk));
  // The walk as a whole still succeeds; the failed write reaches the handler only through
  // FILEEXTRACTED's Win32Error.
  EXPECT_EQ(walk.extractErrors, std::vector<UINT>{ERROR_PATH_NOT_FOUND});
}

// Runs each TEST_P once per folder kind; the name lambda gives the test names the suffixes Stored
// and MsZip.
INSTANTIATE_TEST_SUITE_P(Folders, CabinetTest,
                         ::testing::Values(CabinetCompression::Stored, CabinetCompression::MsZip),
                         [](const ::testing::TestParamInfo<CabinetCompression>& info) {
                           return std::string(info.param == CabinetCompression::Stored ? "Stored" : "MsZip");
                         });

TEST(CabinetErrorsTest, MissingCabinetsAndFilesThatAreNotCabinets) {
  platform::testing::TempMachine machine;
  CabinetWalk walk;
  // A missing file and a missing folder give different errors, and none of the three failing calls
  // reaches the handler, which the shared walk's empty record checks at the end.
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\none.cab", 0, RecordCabinetWalk, &walk));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\nofolder\\none.cab", 0, RecordCabinetWalk, &walk));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  HANDLE f = CreateFileW(u"C:\\text.cab", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  // 37 is the length of the text without its terminating zero.
  WriteFile(f, "not a cabinet at all, just some words", 37, &written, nullptr);
  CloseHandle(f);
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\text.cab", 0, RecordCabinetWalk, &walk));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_TRUE(walk.notifications.empty());
}

}  // namespace
