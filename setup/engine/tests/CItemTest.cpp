// Tests of the item list on the media fixture: states, types, validity from command, INF and
// target search, languages, parameters, share names and the default printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CRegistry.h"
#include "SetupTestSupport.h"

using platform::testing::TempMachine;

namespace {

using setuptest::Machine;

// Fixture whose constructor picks the machine profile. Tests build m_items themselves after Start,
// so a test can first seed the registry or the media through Start's hook.
class ItemTest : public ::testing::Test {
 protected:
  explicit ItemTest(platform::MachineProfile profile = Machine(5, 1, false)) : m_machine(profile) {}
  // The hook runs after the media is copied but before the log and environment exist, so whatever
  // it writes is already in place when they are built.
  void Start(const std::function<void()>& before = {}) {
    setuptest::CopyMediaTo(*m_machine, "Media");
    if (before) before();
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_env = std::make_unique<CInstallEnv>();
    BindInstallEnv(m_env.get());
    ASSERT_TRUE(m_env->Init());
  }
  void TearDown() override {
    m_items.reset();
    BindInstallEnv(nullptr);
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // Matches only a whole message after a line's "]  " time stamp prefix.
  bool Logged(const std::string& text) {
    return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())).find("]  " + text + "\r\n") !=
           std::string::npos;
  }
  // Returns a pointer into the list, or nullptr when no item has the name.
  CItemInfo* Find(const char* name) {
    for (int i = 0; i < m_items->GetCount(); ++i) {
      if (m_items->GetItem(i).m_cstrName == name) return &m_items->GetItem(i);
    }
    return nullptr;
  }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CInstallEnv> m_env;
  std::unique_ptr<CItem> m_items;
};

TEST_F(ItemTest, ListFromTheMediaOnXp) {
  Start([this] {
    // Seeds an installed record for TOOLBOX and its remover file before the list loads, so Init
    // sees both.
    CRegistry::SetValue("Software\\Velmora\\Velmora ZX-410 Installer\\Installed\\Items\\TOOLBOX", "InstallNow",
                        static_cast<DWORD>(2));
    setuptest::WriteFile(m_machine->DriveRoot('C') / "Program Files" / "Velmora" / "ZX-410" / "Toolbox" / "tbremove.exe",
                         "MZ");
  });
  m_items = std::make_unique<CItem>();
  ASSERT_TRUE(m_items->Init(""));
  // The media's FAX_LEGACY item is not available here, so it is dropped and logged, leaving five
  // items.
  ASSERT_EQ(m_items->GetCount(), 5);
  EXPECT_EQ(Find("FAX_LEGACY"), nullptr);
  EXPECT_TRUE(Logged("[FAX_LEGACY] Item is not available!!!!"));
  // Both -1 and 5 are out of range and return the same empty item instead of failing.
  EXPECT_EQ(&m_items->GetItem(-1), &m_items->GetItem(5));
  EXPECT_EQ(m_items->GetItem(5).m_cstrName, "");

  CItemInfo& pcl6 = *Find("PRINTER_PCL6");
  EXPECT_EQ(pcl6.m_nPosition, 0);
  EXPECT_EQ(pcl6.m_cstrDisplayName, "ZX-410 PCL 6 printer driver (XP)");
  EXPECT_EQ(pcl6.m_cstrInstDesc, "The printer driver for everyday printing.");
  // With no text of its own, the removal description equals the install description.
  EXPECT_EQ(pcl6.m_cstrRemoveDesc, pcl6.m_cstrInstDesc);
  EXPECT_EQ(pcl6.m_nInstallState, INST_ALL);
  EXPECT_TRUE(pcl6.m_bInstValid);
  EXPECT_TRUE(pcl6.m_bCmdFromType);
  EXPECT_EQ(pcl6.m_cstrInstCmd, "$SRC_DIR$\\Tools\\vmdrvinst.exe");
  EXPECT_EQ(pcl6.m_nDriverIndex, 2);
  // "/I 2" matches m_nDriverIndex 2. GetRealData with true replaces $INF$ with the quoted INF
  // path; the double space comes from the configured text.
  EXPECT_EQ(pcl6.m_cstrInstParam, "/Q /F \"$INF$\"  /I 2");
  EXPECT_EQ(pcl6.m_cstrUninstParam, "/Q /REMOVE  /I 2");
  EXPECT_EQ(pcl6.GetRealData(pcl6.m_cstrInstParam, true),
            "/Q /F \"C:\\Media\\Drivers\\Printer\\WinXP\\English\\vzx410.inf\"  /I 2");
  // The target INF keeps its placeholders; they are resolved only when the value is used.
  EXPECT_EQ(pcl6.m_cstrTargetInf, "$DEST_INST_DIR$\\Drivers\\Printer\\$OS_DIR$\\$LANG_DIR$\\vzx410.inf");
  EXPECT_EQ(pcl6.m_cstrShareName, "410PCL6");
  EXPECT_TRUE(pcl6.m_bUniDrv);
  EXPECT_TRUE(pcl6.m_bDefault);
  EXPECT_EQ(pcl6.m_cstrInf32, "$SRC_DIR$\\DRIVERS\\PRINTER\\WINXP\\ENGLISH\\VZX410.INF");  // Vista 32-bit target
  EXPECT_EQ(pcl6.m_cstrInf64, "$SRC_DIR$\\DRIVERS\\PRINTER\\VISTA64\\ENGLISH\\VZX410.INF");
  EXPECT_EQ(pcl6.m_cstrInf9x, "");  // WIN98 is an unsupported system
  EXPECT_TRUE(Logged("Velmora ZX-410 Series PCL 6 driver was set as default printer"));
  EXPECT_TRUE(Logged("TEVO Option is ON"));

  CItemInfo& ps = *Find("PRINTER_PS");
  EXPECT_EQ(ps.m_nInstallState, INST_UNCHK);
  EXPECT_EQ(ps.m_nDriverIndex, 1);
  EXPECT_EQ(ps.m_cstrInstDesc, "A PostScript driver for graphics applications.");
  EXPECT_EQ(ps.m_cstrRepairDesc, "");
  EXPECT_FALSE(ps.m_bDefault);

  CItemInfo& scanner = *Find("SCANNER");
  EXPECT_EQ(scanner.m_cstrClass, "Image");
  EXPECT_EQ(scanner.m_nInstallState, INST_UNCHK);  // DEVCHK without an answering device
  EXPECT_EQ(scanner.m_cstrUninstParam, "/Q /SCAN /REMOVE /U \"Velmora ZX-410 Scanner\"");
  EXPECT_EQ(scanner.m_cstrDisplayName, "ZX-410 scanner driver");

  // CORE_DRIVER's folder is found by the target search, which logs "Target Found" and the folder.
  CItemInfo& core = *Find("CORE_DRIVER");
  EXPECT_TRUE(core.m_bInstValid);
  EXPECT_EQ(core.m_cstrInfFile, "$SRC_DIR$\\DRIVERS\\CORE\\WINXP\\VZXCORE.INF");
  EXPECT_EQ(core.m_cstrCompDir, "C:\\Media\\Drivers\\Core\\WinXP");
  EXPECT_EQ(core.m_cstrDriverName, "Velmora Core Printer Driver");
  // With no driver index, its parameters carry "/I 1" and name the driver through /O.
  EXPECT_EQ(core.m_nDriverIndex, -1);
  EXPECT_EQ(core.m_cstrInstParam, "/Q /F \"$INF$\" /I 1 /O \"Velmora Core Printer Driver\"");
  // The driver name is filled into both the display name and the description.
  EXPECT_EQ(core.m_cstrDisplayName, "Core driver files (Velmora Core Printer Driver)");
  EXPECT_EQ(core.m_cstrInstDesc, "Shared files of Velmora Core Printer Driver for Velmora Core Printer Driver");
  EXPECT_EQ(core.m_nInstallState, INST_GRAYCHK);
  EXPECT_TRUE(Logged("<==Target Found!!!!==>"));
  EXPECT_TRUE(Logged("Target Dir  : [C:\\Media\\Drivers\\Core\\WinXP]"));

  CItemInfo& toolbox = *Find("TOOLBOX");
  EXPECT_EQ(toolbox.m_nInstallState, INST_CHK);
  EXPECT_EQ(toolbox.m_cstrInstParam, "/S /LANG=$LANG_ABBR$ /DIR=\"$DEST_DIR$\\Toolbox\"");
  EXPECT_EQ(toolbox.m_nSuccessRet, 0);
  // The seeded InstallNow and the remover file make TOOLBOX installed and removable; reinstalling
  // is not offered.
  EXPECT_TRUE(toolbox.m_bInstalled);
  EXPECT_TRUE(toolbox.m_bUninstValid);
  EXPECT_FALSE(toolbox.m_bReinstValid);

  // A caller that keeps a result from GetRealData has to copy it before the next call.
  const CString& first = toolbox.GetRealData("$LANG_ABBR$", false);
  toolbox.GetRealData("$LANG_DIR$", false);
  EXPECT_EQ(first, "English");  // the same buffer, overwritten

  // IsthereInstalledItem does not look at the item flags: it stays false after UncheckAll until a
  // Dest_Dir value exists under the installed key.
  m_items->UncheckAll();
  EXPECT_FALSE(m_items->IsthereInstalledItem());  // no Dest_Dir under Installed
  CRegistry::SetValue(GetInstalledKeyPath(), "Dest_Dir", "C:\\x");
  EXPECT_TRUE(m_items->IsthereInstalledItem());
}

TEST_F(ItemTest, MissingItemSectionLeavesAnEmptyList) {
  Start();
  m_items = std::make_unique<CItem>();
  // A missing section makes Init fail with an empty list and an empty section name, but the
  // uninstall key name is still set.
  EXPECT_FALSE(m_items->Init("NO_SUCH_SECTION"));
  EXPECT_EQ(m_items->GetCount(), 0);
  EXPECT_EQ(m_items->m_cstrItemSection, "");
  EXPECT_EQ(m_items->m_cstrOsUninstRegKey, "ADD_REG.UNINSTKEY");
}

class Vista64ItemTest : public ItemTest {
 protected:
  // Runs the item tests on the profile Machine(6, 0, true); the test below expects the log to call
  // it VISTA64.
  Vista64ItemTest() : ItemTest(Machine(6, 0, true)) {}
};

TEST_F(Vista64ItemTest, UnsupportedOsDropsTheItemAndDecoratedModelsAreRead) {
  Start();
  m_items = std::make_unique<CItem>();
  ASSERT_TRUE(m_items->Init("ITEM_INFO"));
  EXPECT_EQ(Find("FAX_LEGACY"), nullptr);
  // An item the OS does not support is dropped, and the log names the OS.
  EXPECT_TRUE(Logged(" FAX_LEGACY is not available in this OS(VISTA64)"));
  CItemInfo* pcl6 = Find("PRINTER_PCL6");
  ASSERT_NE(pcl6, nullptr);
  // Here the display name has no "(XP)" suffix, and the INF model section is read in its
  // ".NTamd64" form.
  EXPECT_EQ(pcl6->m_cstrDisplayName, "ZX-410 PCL 6 printer driver");
  EXPECT_EQ(pcl6->m_InfInfo.m_szModelSection, std::string("Velmora.NTamd64"));
  EXPECT_EQ(pcl6->m_nDriverIndex, 2);
}

class GermanItemTest : public ItemTest {
 protected:
  // Runs the item tests with the language argument 0x0407 in the machine profile.
  GermanItemTest() : ItemTest(Machine(5, 1, false, 0x0407)) {}
};

TEST_F(GermanItemTest, ItemLanguageMapsAndTexts) {
  Start();
  m_items = std::make_unique<CItem>();
  ASSERT_TRUE(m_items->Init(""));
  CItemInfo& ps = *Find("PRINTER_PS");
  EXPECT_EQ(ps.m_wLangID, 0x0409);  // PS_LANG_MAP sends German to English
  EXPECT_EQ(ps.m_cstrLangDir, "English");
  EXPECT_EQ(ps.GetRealData(ps.m_cstrInfFile, false), "C:\\Media\\Drivers\\Printer\\WinXP\\English\\vzx410.inf");
  CItemInfo& pcl6 = *Find("PRINTER_PCL6");
  // PRINTER_PCL6 has no map sending it elsewhere, so its language ID, INF folder and display name
  // all follow the machine's language.
  EXPECT_EQ(pcl6.m_wLangID, 7);
  EXPECT_EQ(pcl6.GetRealData(pcl6.m_cstrInfFile, false), "C:\\Media\\Drivers\\Printer\\WinXP\\German\\vzx410.inf");
  EXPECT_EQ(pcl6.m_cstrDisplayName, "ZX-410 PCL 6-Druckertreiber (XP)");
}

TEST_F(ItemTest, SwitchesShareNamesAndInstallTypes) {
  Start();
  CItemInfo item;
  // Each case gives the parameters before, the driver index (-1 for none), the name (empty for
  // none) and the expected result.
  struct {
    const char* before;
    int index;
    const char* name;
    const char* after;
  } cases[] = {
      {"/Q /I 1", 3, "", "/Q  /I 3"},
      {"/a /I 1 /b", 3, "", "/a  /b /I 3"},
      {"/a", -1, " \"Velmora ZX\" ", "/a /O \"Velmora ZX\""},
      {"/a /O \"Old\" /b", -1, "New", "/a  /b /O \"New\""},
      {"/a", -1, "", "/a"},
      // "/INF" and "/IP" are other switches: only "/I" itself is replaced.
      {"/INF=\"x.inf\" /I 1", 4, "", "/INF=\"x.inf\"  /I 4"},
      {"/IP=10.0.0.5", 2, "", "/IP=10.0.0.5 /I 2"},
  };
  // Worked example: in "/a /I 1 /b" with index 3, the old "/I 1" is cut out, which leaves two
  // spaces, and " /I 3" is appended. A name adds or replaces /O the same way, without its
  // surrounding spaces, and the name appears once in quotes.
  for (const auto& c : cases) {
    CString params = c.before;
    item.ModifyPrinterParameters(params, 16384, c.index, c.name);
    EXPECT_EQ(params, c.after) << c.before;
  }
  CString tooLong = "/a";
  // The result "/a /I 12" is longer than the size 6 passed, so the string is emptied rather than
  // cut short.
  item.ModifyPrinterParameters(tooLong, 6, 12, "");
  EXPECT_EQ(tooLong, "");

  // The share name is derived from the driver name alone; each pair gives a driver name and the
  // name it yields.
  for (auto [driver, share] : {std::pair{"Velmora ZX-410 Series PCL 6", "410PCL6"},
                               std::pair{"Velmora ZX-410 Series", "ZX410"}, std::pair{"Velmora ZX-410 PS", "410PS"}}) {
    CItemInfo printer;
    printer.m_cstrDriverName = driver;
    printer.SetSharName();
    EXPECT_EQ(printer.m_cstrShareName, share) << driver;
  }
  // Words are matched without regard to case. Unknown and empty words give 0, and DEVCHK gives the
  // same value as UNCHK until a device check changes it.
  for (auto [word, state] : {std::pair{"chk", 2}, std::pair{"ALL", 1}, std::pair{"GrayChk", 4}, std::pair{"UNCHK", 3},
                             std::pair{"no", 0}, std::pair{"maybe", 0}, std::pair{"", 0}, std::pair{"DEVCHK", 3}}) {
    EXPECT_EQ(item.GetInstallType(word), state) << word;
  }
}

// DEVCHK asks the connected device (through the helper libraries) whether it is the model.
struct DeviceCase {
  const char* name;
  bool helpers;
  // How many ports the helper reports as having a device.
  DWORD count;         // ports the utility library reports
  const char* device;  // the device ID at USB001 (or the description at the address)
  const char* ip;      // an address set before the items load
  // The SCANNER state expected after the list loads.
  int state;
};

class DeviceCheckTest : public ItemTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceCheckTest, DevchkStateFollowsTheDevice) {
  const DeviceCase& c = GetParam();
  Start([&c] {
    // Without the helpers the check has nothing to ask, which is the NoUtilityLibrary row.
    if (!c.helpers) return;
    setuptest::InstallHelperPeers("C:\\Media");
    setuptest::SetHelperAnswer("Port", "USB001");
    setuptest::SetHelperAnswer("Count", c.count);
    // When an address is set, the device is asked for its description at that address; otherwise
    // the device ID at USB001 is used.
    setuptest::SetHelperAnswer(c.ip ? "Description" : "DeviceID", c.device);
    setuptest::SetHelperAnswer("Address", "10.1.2.3");
  });
  // The address is set after the environment is built and before the items load, so the check uses
  // it.
  if (c.ip) m_env->m_InstallInfo.SetIP(c.ip);
  m_items = std::make_unique<CItem>();
  ASSERT_TRUE(m_items->Init(""));
  ASSERT_NE(Find("SCANNER"), nullptr);
  EXPECT_EQ(Find("SCANNER")->m_nInstallState, c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceCheckTest,
    ::testing::Values(
        DeviceCase{"NoUtilityLibrary", false, 0, "", nullptr, INST_UNCHK},
        DeviceCase{"NoDeviceConnected", true, 0, "MFG:Velmora;MDL:ZX-410;", nullptr, INST_UNCHK},
        DeviceCase{"TheModelIsConnected", true, 1, "MFG:VELMORA;CMD:PCL,PJL;MDL:zx-410 mfp;", nullptr, INST_CHK},
        DeviceCase{"AnotherModelIsConnected", true, 1, "MFG:Velmora;MDL:ZX-220;", nullptr, INST_NO},
        DeviceCase{"NoDeviceIdAtThePort", true, 1, "", nullptr, INST_UNCHK},
        DeviceCase{"NetworkDeviceAtTheAddress", true, 0, "Velmora ZX-410 MFP network", "10.1.2.3", INST_CHK},
        DeviceCase{"NoAnswerAtTheAddress", true, 1, "Velmora ZX-410", "10.9.9.9", INST_UNCHK}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver alone makes a printer item installed; the printer test also wants a local printer
// that uses it. Names are compared without regard to case.
TEST_F(ItemTest, PrinterItemsAreInstalledWhileTheSpoolerHasTheirDriver) {
  Start();
  m_items = std::make_unique<CItem>();
  ASSERT_TRUE(m_items->Init(""));
  CItemInfo& pcl6 = *Find("PRINTER_PCL6");
  CItemInfo& ps = *Find("PRINTER_PS");
  EXPECT_FALSE(pcl6.m_bInstalled);
  EXPECT_FALSE(m_items->IsAnyItemInstalled());

  // The driver is added in lower case, yet it matches the item's driver name.
  ASSERT_TRUE(setuptest::AddPrinterDriver(*m_machine, u"velmora zx-410 series pcl 6"));
  // With false only the driver is needed; with true a local printer using the driver is also
  // needed, and there is none yet.
  EXPECT_TRUE(pcl6.CheckInstallation(false));
  EXPECT_FALSE(pcl6.CheckInstallation(true));
  EXPECT_FALSE(ps.CheckInstallation(false));
  // IsAnyItemInstalled stays false while only the driver is present.
  EXPECT_FALSE(m_items->IsAnyItemInstalled());
  // Reloaded, the printer item counts as installed and can be removed.
  m_items->Refresh();
  // The list was rebuilt, so the items are looked up again with Find instead of reusing pcl6 and
  // ps.
  EXPECT_TRUE(Find("PRINTER_PCL6")->m_bInstalled);
  EXPECT_FALSE(Find("PRINTER_PS")->m_bInstalled);

  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"ZX-410 at the desk", u"velmora zx-410 series pcl 6"));
  EXPECT_TRUE(Find("PRINTER_PCL6")->CheckInstallation(true));
  EXPECT_FALSE(Find("PRINTER_PS")->CheckInstallation(true));
  // With a printer using the driver, the check with true passes and IsAnyItemInstalled turns true.
  EXPECT_TRUE(m_items->IsAnyItemInstalled());
}

TEST_F(ItemTest, ShortcutRecordsFromTheCommandFile) {
  Start([this] {
    std::filesystem::path commands = m_machine->DriveRoot('C') / "Media" / "data" / "plinth.cmd";
    // SHORTCUT_NONAME has a TARGET but no name. Its section name is put into setup.dat just before
    // SHORTCUT_MANUAL.
    setuptest::WriteFile(commands, setuptest::ReadFile(commands) + "\n[SHORTCUT_NONAME]\nTARGET = x.exe\n");
    std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
    std::string text = setuptest::ReadFile(data);
    text.insert(text.find("SHORTCUT_MANUAL\n"), "SHORTCUT_NONAME\n");
    setuptest::WriteFile(data, text);
  });
  m_items = std::make_unique<CItem>();
  // GetItemIndex reads the shortcut list without Init. The nameless shortcut is skipped, so two
  // remain, and index 2 returns nullptr.
  EXPECT_TRUE(m_items->GetItemIndex());
  ASSERT_EQ(m_items->GetShortcutCount(), 2);
  EXPECT_STREQ(m_items->GetShortcut(0), "SHORTCUT_TOOLBOX");
  EXPECT_STREQ(m_items->GetShortcut(1), "SHORTCUT_MANUAL");
  EXPECT_EQ(m_items->GetShortcut(2), nullptr);
  auto text = [](const char* section, const char* name) {
    char value[4097] = {};
    CString key = GetInstallingKeyPath() + "\\Shortcut\\" + section;
    return CRegistry::GetValue(key, name, value) == 0 ? std::string(value) : std::string("<missing>");
  };
  auto number = [](const char* section, const char* name) {
    // The value starts at 99, so a value that cannot be read reports 99 instead of a stored 0.
    DWORD value = 99;
    CRegistry::GetValue((GetInstallingKeyPath() + "\\Shortcut\\" + section).c_str(), name, &value);
    return value;
  };
  EXPECT_EQ(text("SHORTCUT_TOOLBOX", "Name"), "Velmora Toolbox");
  // Target is stored in quotes, while Start_in holds the same folder without quotes.
  EXPECT_EQ(text("SHORTCUT_TOOLBOX", "Target"), "\"C:\\Program Files\\Velmora\\ZX-410\\Toolbox\\toolbox.exe\"");
  EXPECT_EQ(text("SHORTCUT_TOOLBOX", "Start_in"), "C:\\Program Files\\Velmora\\ZX-410\\Toolbox");
  EXPECT_EQ(text("SHORTCUT_TOOLBOX", "Argument"), "/tray");
  EXPECT_EQ(text("SHORTCUT_TOOLBOX", "Folder_Name"), "Velmora\\ZX-410");
  // Icon_File exists but is empty; it is not "<missing>".
  EXPECT_EQ(text("SHORTCUT_TOOLBOX", "Icon_File"), "");
  EXPECT_EQ(number("SHORTCUT_TOOLBOX", "Icon_Index"), 2u);
  EXPECT_EQ(number("SHORTCUT_TOOLBOX", "Group"), 1u);
  EXPECT_EQ(number("SHORTCUT_TOOLBOX", "Delete"), 1u);
  EXPECT_EQ(text("SHORTCUT_MANUAL", "Start_in"), "C:\\Program Files\\Velmora\\ZX-410");
  EXPECT_EQ(number("SHORTCUT_MANUAL", "Group"), 0u);
  EXPECT_EQ(number("SHORTCUT_MANUAL", "Delete"), 0u);
  EXPECT_EQ(number("SHORTCUT_MANUAL", "Permission"), 0u);
  // No record is written for the shortcut that was skipped.
  EXPECT_EQ(text("SHORTCUT_NONAME", "Target"), "<missing>");
}

TEST_F(ItemTest, RemovalSelectsTheInstalledItems) {
  // Only TOOLBOX gets an installed record.
  Start([] {
    CRegistry::SetValue("Software\\Velmora\\Velmora ZX-410 Installer\\Installed\\Items\\TOOLBOX", "InstallNow",
                        static_cast<DWORD>(2));
  });
  m_items = std::make_unique<CItem>();
  ASSERT_TRUE(m_items->Init(""));
  m_items->UncheckAll();
  // After every item is cleared, only the items with an installed record are selected again, here
  // TOOLBOX alone.
  m_items->SelectInstalledForRemoval();
  for (int i = 0; i < m_items->GetCount(); ++i) {
    CItemInfo& item = m_items->GetItem(i);
    EXPECT_EQ(item.m_bSelected, item.m_cstrName == "TOOLBOX") << item.m_cstrName;
  }
}

}  // namespace
