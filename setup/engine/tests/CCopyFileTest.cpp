// Tests of file copying and deleting and of the copy records, on a machine with the media: what
// lands on disk and what the installation history records.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CAPIFunction.h"
#include "CCopyFile.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "SetupFiles.h"
#include "SetupTestSupport.h"
#include "platform/Files.h"

using platform::testing::TempMachine;

namespace {

class CopyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setuptest::CopyMediaTo(*m_machine, "Media");
    m_functions.LoadFunctions();
    BindAPIFunction(&m_functions);
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_env = std::make_unique<CInstallEnv>();
    BindInstallEnv(m_env.get());
    ASSERT_TRUE(m_env->Init());
    // Start-up made the destination folder: the tests look only at their own entries.
    CRegistry::DeleteKey(m_env->m_RegRootInfo.m_cstrInstallingHistory, true);
  }
  void TearDown() override {
    BindInstallEnv(nullptr);
    BindLog(nullptr);
    BindAPIFunction(nullptr);
    SetRegistryOwner(nullptr);
  }
  std::filesystem::path Host(const std::string& path) { return setuptest::HostPath(*m_machine, path); }
  void Put(const std::string& path, const std::string& bytes = "data") {
    std::filesystem::create_directories(Host(path).parent_path());
    setuptest::WriteFile(Host(path), bytes);
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(Host(path)); }
  // The history entries of a kind ("Dir", "File") in order, joined by "|".
  std::string History(const char* prefix) {
    std::string out;
    for (int n = 0;; ++n) {
      char value[4097] = {};
      if (CRegistry::GetValue(m_env->m_RegRootInfo.m_cstrInstallingHistory, (prefix + std::to_string(n)).c_str(),
                              value) != 0) {
        break;
      }
      out += (out.empty() ? "" : "|") + std::string(value);
    }
    return out;
  }

  TempMachine m_machine;
  CAPIFunction m_functions;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CInstallEnv> m_env;
};

TEST_F(CopyFileTest, RecursiveDeleteSparesDriveRootsAndSystemFolders) {
  Put("C:\\user.txt");
  Put("C:\\WINDOWS\\keep.ini");
  for (const char* folder : {"C:\\", "C:", "C:\\WINDOWS", "c:\\windows\\", "C:\\Program Files"}) {
    EXPECT_FALSE(DeleteDirectory(folder, true)) << folder;
  }
  EXPECT_TRUE(Exists("C:\\user.txt"));
  EXPECT_TRUE(Exists("C:\\WINDOWS\\keep.ini"));
}

TEST_F(CopyFileTest, RecursiveDeleteEmptiesTheFolderAndReportsTheResult) {
  // Names of one or two characters that begin with "." are ordinary entries.
  for (const char* file : {"C:\\Apps\\Tool\\a.exe", "C:\\Apps\\Tool\\.x", "C:\\Apps\\Tool\\sub\\.cfg",
                           "C:\\Apps\\Tool\\sub\\deep\\b.dat"}) {
    Put(file);
  }
  EXPECT_FALSE(DeleteDirectory("C:\\Apps\\Tool", false));  // not empty
  EXPECT_TRUE(Exists("C:\\Apps\\Tool\\a.exe"));
  EXPECT_TRUE(DeleteDirectory("C:\\Apps\\Tool\\", true));
  EXPECT_FALSE(Exists("C:\\Apps\\Tool"));
  EXPECT_FALSE(Exists("C:\\Apps"));  // the empty parent follows
  EXPECT_TRUE(DeleteDirectory("C:\\Apps\\Tool", true));  // already gone
  EXPECT_FALSE(DeleteDirectory("", true));
}

TEST_F(CopyFileTest, CopyDirectoryReportsFilesThatFailed) {
  Put("C:\\Src\\one.txt", "1");
  Put("C:\\Src\\two.txt", "2");
  Put("C:\\Src\\sub\\three.txt", "3");
  // A folder where a file should go makes that one file fail.
  std::filesystem::create_directories(Host("C:\\Dest\\two.txt"));
  EXPECT_FALSE(CopyDirectory("C:\\Src\\", "C:\\Dest\\", true, false));
  EXPECT_EQ(setuptest::ReadFile(Host("C:\\Dest\\one.txt")), "1");
  EXPECT_EQ(setuptest::ReadFile(Host("C:\\Dest\\sub\\three.txt")), "3");
  EXPECT_TRUE(CopyDirectory("C:\\Src", "C:\\Dest2", false, true));
  EXPECT_FALSE(Exists("C:\\Dest2\\sub"));
  EXPECT_EQ(History("Dir"), "C:\\Dest2\\");
  EXPECT_EQ(History("File"), "C:\\Dest2\\one.txt|C:\\Dest2\\two.txt");
}

// The moves that stand in for a delete or a replace of a file in use take a temporary name in the
// user's temporary folder; when the move fails, that name goes too.
TEST_F(CopyFileTest, FailedMovesLeaveNoTemporaryFile) {
  auto temporaryFiles = [&]() {
    std::string names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Host(m_env->m_SystemDirInfo.GetTempDir().c_str()), error)) {
      if (entry.path().extension() == ".tmp") names += entry.path().filename().string() + "\n";
    }
    return names;
  };
  Put("C:\\Src\\new.dll", "new");
  // Nothing to move: a file that is not there, in a folder that is not there.
  EXPECT_FALSE(DeleteAfterReboot("C:\\Gone\\old.dll"));
  EXPECT_FALSE(ReplaceByMove("C:\\Src\\new.dll", "C:\\Gone\\old.dll"));
  EXPECT_FALSE(ReplaceAtRestart("C:\\Src\\missing.dll", "C:\\Gone\\old.dll"));
  EXPECT_EQ(temporaryFiles(), "");
  // A move that works takes its file there and leaves it for the restart.
  Put("C:\\Apps\\old.dll", "old");
  EXPECT_TRUE(DeleteAfterReboot("C:\\Apps\\old.dll"));
  EXPECT_FALSE(Exists("C:\\Apps\\old.dll"));
  EXPECT_NE(temporaryFiles(), "");
}

TEST_F(CopyFileTest, CopyOneFileCasesAndFolderRecords) {
  Put("C:\\Src\\a.txt", "new");
  EXPECT_TRUE(CopyOneFile("C:\\Src\\a.txt", "c:\\src\\A.TXT", true));  // onto itself: nothing
  EXPECT_EQ(History("File"), "");
  // A read-only destination is replaced and left normal.
  Put("C:\\A\\ro.txt", "old");
  ASSERT_TRUE(SetFileAttributesA("C:\\A\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(CopyOneFile("C:\\Src\\a.txt", "C:\\A\\ro.txt", false));
  EXPECT_EQ(setuptest::ReadFile(Host("C:\\A\\ro.txt")), "new");
  EXPECT_EQ(GetFileAttributesA("C:\\A\\ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  // A missing folder is created; only the folders this call made are recorded.
  EXPECT_TRUE(CopyOneFile("C:\\Src\\a.txt", "C:\\A\\B\\C\\a.txt", true));
  EXPECT_EQ(History("Dir"), "C:\\A\\B\\|C:\\A\\B\\C\\");
  EXPECT_EQ(History("File"), "C:\\A\\B\\C\\a.txt");
  EXPECT_FALSE(CopyOneFile("C:\\Src\\missing.txt", "C:\\A\\m.txt", false));
  EXPECT_FALSE(CopyOneFile("", "C:\\A\\m.txt", false));
}

TEST_F(CopyFileTest, CopyRecordsBecomeEntries) {
  Put("C:\\Media\\Manual\\EN\\zx410.pdf", "pdf");
  Put("C:\\Media\\Extra\\x.txt", "x");
  Put("C:\\Media\\Extra\\deep\\y.txt", "y");
  std::string key = std::string(GetInstallingKeyPath()) + "\\CopyFiles";
  auto record = [&](const char* name, const char* src, const char* dest, DWORD sub, DWORD del) {
    std::string k = key + "\\" + name;
    CRegistry::SetValue(k.c_str(), "Src", src);
    CRegistry::SetValue(k.c_str(), "Dest", dest);
    CRegistry::SetValue(k.c_str(), "Description", "Manual");
    CRegistry::SetValue(k.c_str(), "CopySubDir", sub);
    CRegistry::SetValue(k.c_str(), "Delete", del);
  };
  record("A_MANUAL", "C:\\Media\\Manual\\EN\\zx410.pdf", "C:\\Program Files\\ZX\\zx410.pdf", 0, 1);
  record("B_EXTRA", "C:\\Media\\Extra", "C:\\Program Files\\ZX\\Extra", 1, 0);
  record("C_MISSING", "C:\\Media\\Nothing.txt", "C:\\Program Files\\ZX\\n.txt", 0, 1);
  CCopyFile copy;
  EXPECT_FALSE(copy.Init((key + "\\NoSuchKey").c_str()));
  EXPECT_FALSE(copy.CopyAll((key + "\\NoSuchKey").c_str()));
  EXPECT_TRUE(copy.CopyAll(key.c_str()));
  ASSERT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.GetEntry(3), nullptr);
  EXPECT_FALSE(copy.CopyEntry(3));
  EXPECT_EQ(setuptest::ReadFile(Host("C:\\Program Files\\ZX\\zx410.pdf")), "pdf");
  EXPECT_EQ(setuptest::ReadFile(Host("C:\\Program Files\\ZX\\Extra\\deep\\y.txt")), "y");
  // Only the entry with the delete flag is recorded, with the folder it made.
  EXPECT_EQ(History("File"), "C:\\Program Files\\ZX\\zx410.pdf");
  EXPECT_EQ(History("Dir"), "C:\\Program Files\\ZX\\");
  for (int n = 0; n < copy.GetCount(); ++n) EXPECT_TRUE(copy.DeleteEntry(n));
  EXPECT_FALSE(Exists("C:\\Program Files\\ZX\\zx410.pdf"));
}

}  // namespace
