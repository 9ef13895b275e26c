// The attribute store under memory pressure: an update that runs out of memory changes nothing,
// neither the store nor any other file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "../AttributeStore.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/testing/AllocationFailure.h"

namespace {

namespace fs = std::filesystem;
using platform::files::AttributeStore;
using platform::testing::FailAllocationsAfter;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A machine whose host path is long while its parent folder's path is short, so that a file name
// cut to a string's built-in capacity would land in a folder the test owns and can list.
class AttributeStoreMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxXXXXXX";
    if (!::mkdtemp(pattern)) GTEST_SKIP() << "no folder in /tmp";
    m_parent = pattern;
    m_machine = platform::Machine::Open(m_parent / "machine-with-a-long-host-path");
  }
  void TearDown() override {
    m_machine.reset();
    std::error_code ec;
    if (!m_parent.empty()) fs::remove_all(m_parent, ec);
  }

  fs::path m_parent;
  std::shared_ptr<platform::Machine> m_machine;
};

TEST_F(AttributeStoreMemoryTest, FailedUpdateWritesNothingAndKeepsTheStore) {
  AttributeStore store(*m_machine);
  const fs::path kept = m_machine->DriveRoot('C') / "kept.txt";
  const fs::path changed = m_machine->DriveRoot('C') / "a folder with a long name" / "changed.txt";
  store.SetAttributes(kept, false, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  struct stat st {};
  st.st_mode = S_IFREG;

  bool succeeded = false;
  for (size_t allowed = 0; allowed < 2000 && !succeeded; ++allowed) {
    try {
      FailAllocationsAfter fail(allowed);
      store.SetAttributes(changed, false, FILE_ATTRIBUTE_HIDDEN);
      succeeded = true;
    } catch (const std::bad_alloc&) {
    }
    ASSERT_EQ(Names(m_parent), std::vector<std::string>{"machine-with-a-long-host-path"})
        << "a file appeared beside the machine after " << allowed << " allocations";
    ASSERT_EQ(store.AttributesOf(kept, st), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE))
        << "after " << allowed << " allocations";
    if (!succeeded) {
      EXPECT_EQ(store.AttributesOf(changed, st), DWORD(FILE_ATTRIBUTE_ARCHIVE)) << "after " << allowed << " allocations";
    }
  }
  ASSERT_TRUE(succeeded);
  EXPECT_EQ(store.AttributesOf(changed, st), DWORD(FILE_ATTRIBUTE_HIDDEN));
}

}  // namespace
