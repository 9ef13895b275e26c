// Tests of the records the item list writes (item, copy, install-fail records), the installation
// of one item through the installer library, and the installation history's removal and
// carry-over.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CUninstInfo.h"
#include "SetupTestSupport.h"

using platform::testing::TempMachine;

namespace {

namespace fs = std::filesystem;

// Fixture shared by the record, install and history tests. A test calls Start before it touches
// m_items; HistoryTest does this in SetUp. TearDown undoes the bindings whether or not Start ran
// to its end.
class ItemRecordsTest : public ::testing::Test {
 protected:
  // Copies the media onto the temporary machine and installs the helper peers from C:\Media. It
  // then appends extraCommands to the copied plinth.cmd. The log and the environment are built and
  // bound before the item list, so CItem::Init already sees the edited command file and a bound
  // log and environment.
  void Start(const std::string& extraCommands = "") {
    setuptest::CopyMediaTo(*m_machine, "Media");
    setuptest::InstallHelperPeers("C:\\Media");
    fs::path commands = m_machine->DriveRoot('C') / "Media" / "data" / "plinth.cmd";
    // Appending keeps every section the fixture already has. With the default empty text the file
    // is written back unchanged.
    setuptest::WriteFile(commands, setuptest::ReadFile(commands) + extraCommands);
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_env = std::make_unique<CInstallEnv>();
    BindInstallEnv(m_env.get());
    ASSERT_TRUE(m_env->Init());
    m_items = std::make_unique<CItem>();
    ASSERT_TRUE(m_items->Init(""));
  }
  // Clears the port lookup hook first and releases the item list before the environment and log
  // bindings it was built on. It clears the registry owner last, so the next test starts with none
  // of them.
  void TearDown() override {
    SetItemPortLookup(nullptr);
    m_items.reset();
    BindInstallEnv(nullptr);
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // The search text is "]  " + text + "\r\n", so only a whole message after a line's time stamp
  // matches, never a fragment of a longer line.
  bool Logged(const std::string& text) {
    return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())).find("]  " + text + "\r\n") !=
           std::string::npos;
  }
  // A linear search by item name that returns -1 when no item has it. The item calls below treat
  // -1 as out of range, for example WriteFailItem(-1) returns false.
  int Index(const char* name) {
    for (int i = 0; i < m_items->GetCount(); ++i) {
      if (m_items->GetItem(i).m_cstrName == name) return i;
    }
    return -1;
  }
  // Returns "<missing>" whenever GetValue reports a nonzero status, so an absent value can be told
  // apart from a stored empty string.
  static std::string Text(const std::string& key, const char* name) {
    char value[4097] = {};
    return CRegistry::GetValue(key.c_str(), name, value) == 0 ? std::string(value) : std::string("<missing>");
  }
  // -99 marks an absent value. None of the values these tests expect is -99.
  static long Number(const std::string& key, const char* name) {
    DWORD value = 0;
    return CRegistry::GetValue(key.c_str(), name, &value) == 0 ? static_cast<long>(value) : -99;
  }
  // Records go under the installing key: item records in Items\<name>, copy records in
  // CopyFiles\<name>.
  static std::string ItemKey(const char* item) { return GetInstallingKeyPath() + "\\Items\\" + item; }
  static std::string CopyKey(const char* name) { return GetInstallingKeyPath() + "\\CopyFiles\\" + name; }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CInstallEnv> m_env;
  std::unique_ptr<CItem> m_items;
};

TEST_F(ItemRecordsTest, ItemRecordsForTheInstallerLibrary) {
  Start();
  // The local printer manager holds USB001 for the first item only.
  SetItemPortLookup([](int position, CString& port) {
    // Only position 0 gets a port. PRINTER_PCL6 holds position 0 in the fixture's list; PRINTER_PS
    // and the rest get none.
    if (position != 0) return false;
    port = "USB001";
    return true;
  });
  // References into the list, so the flag and text changes below are what WriteAllItemInfo writes.
  CItemInfo& pcl6 = m_items->GetItem(Index("PRINTER_PCL6"));
  CItemInfo& toolbox = m_items->GetItem(Index("TOOLBOX"));
  pcl6.m_bSelected = true;
  pcl6.m_cstrInstParam = "/S /P\"LPT1:\" /Q";
  pcl6.m_cstrPrinterName = "ZX-410 Office";
  toolbox.m_bSelected = false;
  ASSERT_TRUE(m_items->WriteAllItemInfo());

  std::string printer = ItemKey("PRINTER_PCL6");
  EXPECT_EQ(Text(printer, "Item_Name"), "PRINTER_PCL6");
  // Worked example: in "/S /P\"LPT1:\" /Q" the configured /P switch and its argument are cut out,
  // which leaves two spaces between /S and /Q. The looked-up port is then appended as /P"USB001".
  EXPECT_EQ(Text(printer, "InstParam"), "/S  /Q /P\"USB001\"");
  EXPECT_EQ(Text(printer, "Driver_Name"), "Velmora ZX-410 Series PCL 6");
  EXPECT_EQ(Text(printer, "Printer_Name"), "ZX-410 Office");
  EXPECT_EQ(Text(printer, "Uninstall_Value_Name"), "PRINTER_PCL6");
  // A selected printer item is written with Printer 1 and InstallNow 1; Share and Success_Return
  // are both 0 here.
  EXPECT_EQ(Number(printer, "Printer"), 1);
  EXPECT_EQ(Number(printer, "InstallNow"), 1);
  EXPECT_EQ(Number(printer, "Share"), 0);
  EXPECT_EQ(Number(printer, "Success_Return"), 0);
  // The rewrite is logged with the item's display name, the parameters as configured and the
  // parameters as written.
  EXPECT_TRUE(Logged("Modify install param of printer[" + pcl6.m_cstrDisplayName +
                     "] from [/S /P\"LPT1:\" /Q] to [/S  /Q /P\"USB001\"]"));

  // Not selected: a record without InstallNow; not a printer: no printer values.
  std::string tool = ItemKey("TOOLBOX");
  // The install command is stored with its placeholder already resolved to the media root
  // C:\Media.
  EXPECT_EQ(Text(tool, "InstCmd"), "C:\\Media\\Apps\\Toolbox\\tbsetup.exe");
  // -99 means the value is absent: a deselected item gets no InstallNow, and a non-printer item
  // gets no Printer or Driver_Name.
  EXPECT_EQ(Number(tool, "InstallNow"), -99);
  EXPECT_EQ(Number(tool, "Printer"), -99);
  EXPECT_EQ(Text(tool, "Driver_Name"), "<missing>");
  EXPECT_EQ(Number(tool, "Success_Return"), 0);

  // A printer item without a port keeps its parameters as configured.
  EXPECT_NE(Text(ItemKey("PRINTER_PS"), "InstParam").find("/Q /F"), std::string::npos);
  // PRINTER_PS gets no port from the lookup, so its written parameters keep "/Q /F" and gain no /P
  // switch.
  EXPECT_EQ(Text(ItemKey("PRINTER_PS"), "InstParam").find("/P\""), std::string::npos);
}

TEST_F(ItemRecordsTest, CopyRecordsFollowTheCopyFlagsAndTheOsSections) {
  // Adds COPY_FILE_INFO, which lists DRIVERS and MANUALS, and adds an OS-specific DRIVERS.XP
  // section next to the plain DRIVERS one.
  Start(
      "\n[COPY_FILE_INFO]\nDRIVERS\nMANUALS\n"
      "\n[DRIVERS]\nSOURCE = $SRC_DIR$\\Drivers\nDESTINATION = $DEST_DIR$\\Drivers\n"
      "\n[DRIVERS.XP]\nDESCRIPTION = XP drivers\nSOURCE = $SRC_DIR$\\Drivers\\XP\nDESTINATION = $DEST_DIR$\\XP\n"
      "COPY_SUBDIR = 1\nDELETE = 0\n"
      "\n[MANUALS]\nSOURCE = $SRC_DIR$\\Manual\nDESTINATION = $DEST_DIR$\\Manual\n");
  CItemInfo& toolbox = m_items->GetItem(Index("TOOLBOX"));
  // The component folder is given in placeholder form; the record written later holds it resolved.
  toolbox.m_cstrCompDir = "$SRC_DIR$\\Apps\\Toolbox";
  toolbox.m_bSelected = false;
  m_items->GetItem(Index("PRINTER_PCL6")).m_bSelected = false;
  // Both writers run before any check, and the checks below look at the item records and the
  // section records separately.
  ASSERT_TRUE(m_items->WriteAllCopyFileInfo());
  ASSERT_TRUE(m_items->WriteDefaultCopyFileInfo());

  // Copied when selected, and not selected: no record. Copied always: a record anyway.
  EXPECT_EQ(Text(CopyKey("TOOLBOX"), "Src"), "<missing>");
  std::string pcl6 = CopyKey("PRINTER_PCL6");
  // PRINTER_PCL6 is deselected yet still has a record, because it is copied whatever the
  // selection. Its paths are resolved, and Delete is 1.
  EXPECT_EQ(Text(pcl6, "Src"), "C:\\Media\\Drivers\\Printer");
  EXPECT_EQ(Text(pcl6, "Dest"), "C:\\Program Files\\Velmora\\ZX-410\\Install\\Drivers\\Printer");
  EXPECT_EQ(Number(pcl6, "CopySubDir"), 1);
  EXPECT_EQ(Number(pcl6, "Delete"), 1);

  // The OS's own section names the record; a plain section writes what it has, Delete 1.
  EXPECT_EQ(Text(CopyKey("DRIVERS.XP"), "Description"), "XP drivers");
  EXPECT_EQ(Text(CopyKey("DRIVERS.XP"), "Src"), "C:\\Media\\Drivers\\XP");
  // DELETE = 0 and COPY_SUBDIR = 1 from the DRIVERS.XP section reach the record unchanged.
  EXPECT_EQ(Number(CopyKey("DRIVERS.XP"), "Delete"), 0);
  EXPECT_EQ(Number(CopyKey("DRIVERS.XP"), "CopySubDir"), 1);
  // The plain DRIVERS section writes no record of its own, because its OS-specific section took
  // its place.
  EXPECT_EQ(Text(CopyKey("DRIVERS"), "Src"), "<missing>");
  EXPECT_EQ(Text(CopyKey("MANUALS"), "Dest"), "C:\\Program Files\\Velmora\\ZX-410\\Manual");
  EXPECT_EQ(Text(CopyKey("MANUALS"), "Description"), "<missing>");
  // MANUALS has no COPY_SUBDIR line, so no CopySubDir value is written; Delete is still 1 and
  // Description is absent.
  EXPECT_EQ(Number(CopyKey("MANUALS"), "CopySubDir"), -99);
  EXPECT_EQ(Number(CopyKey("MANUALS"), "Delete"), 1);

  // Once the toolbox is selected and its copy flag set, WriteCopyFileInfo on that single item
  // writes the record that was missing above.
  toolbox.m_bSelected = true;
  toolbox.m_bCopySelected = true;
  ASSERT_TRUE(toolbox.WriteCopyFileInfo());
  EXPECT_EQ(Text(CopyKey("TOOLBOX"), "Src"), "C:\\Media\\Apps\\Toolbox");
}

TEST_F(ItemRecordsTest, FailRecordsAndInstalledKeys) {
  Start();
  // Each WriteFailItem call appends one entry under InstallFail. Value names count up from "0" in
  // call order, and Count holds the total.
  for (const char* name : {"SCANNER", "TOOLBOX", "PRINTER_PS"}) ASSERT_TRUE(m_items->WriteFailItem(Index(name)));
  std::string fail = GetInstallingKeyPath() + "\\InstallFail";
  EXPECT_EQ(Number(fail, "Count"), 3);
  // "2" is the third call's entry, which is PRINTER_PS.
  EXPECT_EQ(Text(fail, "2"), "PRINTER_PS");
  EXPECT_EQ(m_items->GetFailItemCount(), 3);
  // The stored entry is the item name, but GetFailItemName returns the display name. An index at
  // or past the count (3 here) returns an empty string.
  EXPECT_EQ(m_items->GetFailItemName(1), m_items->GetItem(Index("TOOLBOX")).m_cstrDisplayName);
  EXPECT_EQ(m_items->GetFailItemName(3), "");
  EXPECT_FALSE(m_items->WriteFailItem(-1));

  std::string installed = GetInstalledKeyPath() + "\\Items\\TOOLBOX";
  // Seeds an installed record so the test can show which calls remove it.
  CRegistry::SetValue(installed.c_str(), "InstallNow", static_cast<DWORD>(2));
  // Both -1 and GetCount() are out of range: each call returns false and leaves the record as it
  // was, which the next line checks.
  EXPECT_FALSE(m_items->DeleteItemInstallKey(-1));
  EXPECT_FALSE(m_items->DeleteItemInstallKey(m_items->GetCount()));
  EXPECT_EQ(Number(installed, "InstallNow"), 2);
  // A valid index removes the item's installed key, so InstallNow then reads as absent.
  EXPECT_TRUE(m_items->DeleteItemInstallKey(Index("TOOLBOX")));
  EXPECT_EQ(Number(installed, "InstallNow"), -99);
}

struct InstallCase {
  const char* name;
  // The helper's answer; nonzero means success, as the expectations below show.
  DWORD answer;       // MyInstall's answer
  DWORD setupType;    // Setup_Type of the run
  bool installed;     // the item's installed flag afterwards
  bool failRecorded;  // InstallFail names the item
  // The outcome word logged after "==>" for the item.
  const char* result;
};

// Runs the same install check once for each InstallCase row.
class ItemInstallTest : public ItemRecordsTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(ItemInstallTest, MyInstallWithTheItemsRecord) {
  const InstallCase& c = GetParam();
  Start();
  // Sets the answer the helper's MyInstall call returns, and records the Setup_Type (1 or 2) in
  // the installing key before the install runs.
  setuptest::SetHelperAnswer("MyInstall", c.answer);
  CRegistry::SetValue(GetInstallingKeyPath(), "Setup_Type", c.setupType);
  std::string installed = GetInstalledKeyPath() + "\\Items\\PRINTER_PCL6";
  CRegistry::SetValue(installed.c_str(), "InstallNow", static_cast<DWORD>(2));
  int index = Index("PRINTER_PCL6");
  CItemInfo& item = m_items->GetItem(index);
  item.m_bSelected = true;
  // The item starts installed only in the Setup_Type 2 (removal) runs. Each row then shows whether
  // the flag flips: Installed ends true, Failed stays false, Removed ends false and RemovalFailed
  // stays true.
  item.m_bInstalled = c.setupType == 2;
  // InstallItem's result follows the helper's answer.
  EXPECT_EQ(m_items->InstallItem(index), c.answer != 0);
  // The helper is called with the installing key, the item's record key and a last argument of 1
  // for a removal and 0 otherwise.
  EXPECT_NE(setuptest::HelperCalls().find("MyInstall(0," + GetInstallingKeyPath() + "," + ItemKey("PRINTER_PCL6") +
                                          (c.setupType == 2 ? ",1)" : ",0)")),
            std::string::npos)
      << setuptest::HelperCalls();
  EXPECT_TRUE(Logged(" " + item.m_cstrDisplayName + " Installation/ReInstallation/Uninstallation ==> " + c.result));
  EXPECT_EQ(item.m_bInstalled, c.installed);
  // On failure the item is the run's first fail entry, so it is stored under value "0".
  EXPECT_EQ(Text(GetInstallingKeyPath() + "\\InstallFail", "0") == "PRINTER_PCL6", c.failRecorded);
  // Only a successful removal deletes the installed record.
  EXPECT_EQ(Number(installed, "InstallNow"), c.answer != 0 && c.setupType == 2 ? -99 : 2);
  // The environment marks a printer as installed only after a successful install, not after a
  // successful removal.
  EXPECT_EQ(m_env->m_InstallInfo.m_bPrinterInstalled, c.answer != 0 && c.setupType != 2);
}

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Outcomes, ItemInstallTest,
                         ::testing::Values(InstallCase{"Installed", 1, 1, true, false, "Success"},
                                           InstallCase{"Failed", 0, 1, false, true, "Fail"},
                                           InstallCase{"Removed", 1, 2, false, false, "Success"},
                                           InstallCase{"RemovalFailed", 0, 2, true, true, "Fail"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The installation history --------------------------------------------------------------------

class HistoryTest : public ItemRecordsTest {
 protected:
  // Every history test starts with the media copied and the log and environment bound.
  void SetUp() override { Start(); }
  fs::path Host(const std::string& path) { return setuptest::HostPath(*m_machine, path); }
  // The history key of the installation in progress; Record writes to it when no key is given.
  static std::string History() { return GetRegRootInfo().GetInstallingHistoryKey(); }
};

TEST_F(HistoryTest, UninstallRemovesEveryKindAndKeepsWhatIsNotItsOwn) {
  std::string key = History();
  setuptest::WriteFile(Host("C:\\Prod\\a.txt"), "a");
  setuptest::WriteFile(Host("C:\\Prod\\b.txt"), "b");
  setuptest::WriteFile(Host("C:\\Prod\\Kept\\user.doc"), "user");
  // Writing and then deleting .keep leaves C:\Prod\Empty as an empty folder.
  setuptest::WriteFile(Host("C:\\Prod\\Empty\\.keep"), "");
  fs::remove(Host("C:\\Prod\\Empty\\.keep"));
  setuptest::WriteFile(Host("C:\\Dest\\Inner\\x.bin"), "x");
  setuptest::WriteFile(Host("C:\\Links\\Velmora\\Toolbox.lnk"), "lnk");
  setuptest::WriteFile(Host("C:\\WINDOWS\\keep.ini"), "system");
  setuptest::WriteFile(Host("C:\\user.txt"), "user");
  // Without a root argument the values land where the HKEY_LOCAL_MACHINE record below finds them.
  // The last line writes a same-named value under HKEY_CURRENT_USER, which must survive.
  CRegistry::SetValue("Software\\QxHist\\A\\B", "Name", "v");
  CRegistry::SetValue("Software\\QxHist\\A\\B", "Other", "v");
  CRegistry::SetValue("Software\\QxHist\\Gone", "X", "v");
  CRegistry::SetValue("Software\\QxHist\\A\\B", "Name", "v", HKEY_CURRENT_USER);

  // Record succeeds even for a file that does not exist. Files are numbered from File0 in the
  // order they are recorded.
  for (const char* file : {"C:\\Prod\\a.txt", "C:\\Prod\\b.txt", "C:\\Prod\\missing.txt"}) {
    ASSERT_TRUE(CUninstInfo::Record(file, HISTORY_FILE));
  }
  EXPECT_EQ(Number(key, "NumOfFiles"), 3);
  EXPECT_EQ(Text(key, "File2"), "C:\\Prod\\missing.txt");
  // A recorded folder is removed only when it ends up empty: Empty goes, while Kept stays because
  // it holds a file that was never recorded.
  for (const char* dir : {"C:\\Prod\\Empty\\", "C:\\Prod\\Kept\\"}) CUninstInfo::Record(dir, HISTORY_DIR);
  // A destination folder is removed with its whole tree, including the unrecorded Inner\x.bin.
  CUninstInfo::Record("C:\\Dest", HISTORY_DEST_DIR);
  // Never emptied however they are recorded: a drive root and a system folder.
  CUninstInfo::Record("C:\\", HISTORY_DEST_DIR);
  CUninstInfo::Record("C:\\WINDOWS", HISTORY_DEST_DIR);
  // Removing the shortcut also removes the folders it leaves empty, up to C:\Links.
  CUninstInfo::Record("C:\\Links\\Velmora\\Toolbox.lnk", HISTORY_SHORTCUT);
  CUninstInfo::Record("HKEY_LOCAL_MACHINE\\Software\\QxHist\\A\\B\\Name", HISTORY_VALUE);
  // A value under HKEY_CURRENT_USER named only "Name" does not match the A\B value, so the
  // HKEY_CURRENT_USER value survives.
  CUninstInfo::Record("HKEY_CURRENT_USER\\Name", HISTORY_VALUE);
  // An unknown root removes nothing, so "Other" keeps its data.
  CUninstInfo::Record("HKEY_NOWHERE\\Software\\QxHist\\A\\B\\Other", HISTORY_VALUE);
  // A key record removes the key together with its value X.
  CUninstInfo::Record("HKEY_LOCAL_MACHINE\\Software\\QxHist\\Gone", HISTORY_KEY);

  CUninstInfo history;
  // An empty history key name fails before anything is removed.
  EXPECT_FALSE(history.Uninstall("", false));
  EXPECT_TRUE(fs::exists(Host("C:\\Prod\\a.txt")));
  ASSERT_TRUE(history.Uninstall(key.c_str(), false));

  EXPECT_FALSE(fs::exists(Host("C:\\Prod\\a.txt")));
  EXPECT_FALSE(fs::exists(Host("C:\\Prod\\b.txt")));
  EXPECT_FALSE(fs::exists(Host("C:\\Prod\\Empty")));
  EXPECT_TRUE(fs::exists(Host("C:\\Prod\\Kept\\user.doc")));
  EXPECT_FALSE(fs::exists(Host("C:\\Dest")));
  EXPECT_FALSE(fs::exists(Host("C:\\Links")));
  EXPECT_TRUE(fs::exists(Host("C:\\WINDOWS\\keep.ini")));
  EXPECT_TRUE(fs::exists(Host("C:\\user.txt")));
  EXPECT_TRUE(fs::exists(Host("C:\\Media\\setup.dat")));
  EXPECT_EQ(Text("Software\\QxHist\\A\\B", "Name"), "<missing>");
  EXPECT_EQ(Text("Software\\QxHist\\A\\B", "Other"), "v");
  EXPECT_EQ(Text("Software\\QxHist\\Gone", "X"), "<missing>");
  char value[16] = {};
  EXPECT_EQ(CRegistry::GetValue("Software\\QxHist\\A\\B", "Name", value, HKEY_CURRENT_USER), 0u);
  // The history key stays.
  EXPECT_EQ(Number(key, "NumOfFiles"), 3);
}

// On 64-bit Windows a recorded file is kept upper-cased with the 32-bit program's view of the
// system folder (SYSWOW64); the other kinds are kept as given.
TEST_F(HistoryTest, SixtyFourBitSystemsRecordFilesOfTheSystemFolderAsSysWow64) {
  // Records with the 64-bit flag set, then with it cleared, and checks how each entry was stored.
  std::string key = History();
  m_env->m_SystemDirInfo.m_b64Bit = true;
  ASSERT_TRUE(CUninstInfo::Record("c:\\windows\\system32\\x.dll", HISTORY_FILE));
  ASSERT_TRUE(CUninstInfo::Record("C:\\Apps\\System32x\\y.dll", HISTORY_FILE));
  ASSERT_TRUE(CUninstInfo::Record("c:\\windows\\system32\\Sub\\", HISTORY_DIR));
  m_env->m_SystemDirInfo.m_b64Bit = false;
  ASSERT_TRUE(CUninstInfo::Record("c:\\windows\\system32\\z.dll", HISTORY_FILE));
  EXPECT_EQ(Text(key, "File0"), "C:\\WINDOWS\\SYSWOW64\\X.DLL");
  // A folder that only starts with "System32" is not redirected, but the file path is still
  // upper-cased.
  EXPECT_EQ(Text(key, "File1"), "C:\\APPS\\SYSTEM32X\\Y.DLL");
  EXPECT_EQ(Text(key, "File2"), "c:\\windows\\system32\\z.dll");
  // The last Dir entry is found through NumOfDirs, so any folders recorded earlier in the run do
  // not shift the check.
  int dirs = Number(key, "NumOfDirs");
  EXPECT_EQ(Text(key, ("Dir" + std::to_string(dirs - 1)).c_str()), "c:\\windows\\system32\\Sub\\");
}

TEST_F(HistoryTest, CarryOverContinuesTheTargetsNumbering) {
  std::string source = History(), target = GetRegRootInfo().GetInstalledHistoryKey();
  CUninstInfo::Record("C:\\P\\one.dll", HISTORY_FILE);
  CUninstInfo::Record("C:\\P\\two.dll", HISTORY_FILE);
  CUninstInfo::Record("C:\\P\\", HISTORY_DIR);
  // The target already counts 4 files, so carried entries continue from File4.
  CRegistry::SetValue(target.c_str(), "NumOfFiles", static_cast<DWORD>(4));
  // HasEntry ignores case and a closing backslash ("c:\\p" finds "C:\\P\\"), but the kind must
  // match: the same path as a destination folder is not found.
  EXPECT_TRUE(CUninstInfo::HasEntry("c:\\p", HISTORY_DIR));
  EXPECT_FALSE(CUninstInfo::HasEntry("C:\\P", HISTORY_DEST_DIR));
  ASSERT_TRUE(CUninstInfo::RemoveAll(source.c_str(), target.c_str()));
  EXPECT_EQ(Text(target, "File4"), "C:\\P\\one.dll");
  EXPECT_EQ(Text(target, "File5"), "C:\\P\\two.dll");
  // 4 + 2 carried files = 6.
  EXPECT_EQ(Number(target, "NumOfFiles"), 6);
  EXPECT_TRUE(CUninstInfo::HasEntry("C:\\P\\", HISTORY_DIR, target.c_str()));
  // RemoveAll empties the source: its file count is gone, and HasEntry on the default key finds
  // nothing.
  EXPECT_EQ(Number(source, "NumOfFiles"), -99);
  EXPECT_FALSE(CUninstInfo::HasEntry("C:\\P", HISTORY_DIR));

  // A repair records the same things again: the target lists each once (case and a closing "\\"
  // aside), and only what is new is appended; a run that recorded one file twice carries it once.
  CUninstInfo::Record("c:\\p\\ONE.DLL", HISTORY_FILE);
  // three.dll and Three.dll differ only in case, so they carry over as a single entry.
  CUninstInfo::Record("C:\\P\\three.dll", HISTORY_FILE);
  CUninstInfo::Record("C:\\P\\Three.dll", HISTORY_FILE);
  CUninstInfo::Record("C:\\P", HISTORY_DIR);
  // The folder count is read before the second carry-over, to show that re-recording C:\P adds no
  // folder.
  int dirs = Number(target, "NumOfDirs");
  ASSERT_TRUE(CUninstInfo::RemoveAll(source.c_str(), target.c_str()));
  // ONE.DLL matches the one.dll already in the target and is skipped, so the only new file takes
  // File6 and the count goes from 6 to 7.
  EXPECT_EQ(Text(target, "File6"), "C:\\P\\three.dll");
  EXPECT_EQ(Number(target, "NumOfFiles"), 7);
  EXPECT_EQ(Number(target, "NumOfDirs"), dirs);
}

}  // namespace
