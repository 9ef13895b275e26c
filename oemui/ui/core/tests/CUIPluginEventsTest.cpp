// Printer events as the spooler sends them to the plug-in: printer initialisation on systems of
// version 5.1 and 6 with a fixed clock (tables, store, print processor, install date, serial number
// from the device, the default devmode rebuilt quietly, the timer lines), the serial number's cases,
// a connection's removal that deletes only a store GUID's key, a user's connections made and removed
// through the spooler, and the driver's upgrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/SpoolerDrivers.h"
#include "CTabData.h"
#include "CUIPlugin.h"
#include "DevmodeFields.h"
#include "DrvpanelTestSupport.h"
#include "HookTestSupport.h"
#include "SimPrinter.h"
#include "platform/testing/DebugOutput.h"
#include "platform/testing/PrintDriver.h"
#include "platform/Text.h"

namespace {

constexpr LONGLONG kDecember13At155138 = 1797177098000;  // 2026-12-13 15:51:38 UTC

class PrinterInitialisation : public ::testing::Test {
 protected:
  void TearDown() override {
    qxtest::SetInitializeOnInstall(false);
    if (printer_) ClosePrinter(printer_);
    device_.Stop();
  }
  void Profile(DWORD major, DWORD minor) {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = major;
    p.dwMinorVersion = minor;
    p.timeSource = platform::TimeSource::Fixed;
    p.fixedTimeUnixMs = kDecember13At155138;
    machine_.SetProfile(p);
  }
  // Installs the inkjet, initialised by the plug-in: as the spooler adds it on the simulated printer
  // (its status string through portwatch), or on LPT1: with the status string the language monitor
  // would have stored. (On version 5.1 the rebuilt default devmode's sheets would query the device.)
  void Install(bool onDevice, std::function<void(HANDLE)> beforeEvent = {}) {
    qxtest::DeviceIdFields id;
    id.serial = "SIM0042";
    qxtest::SetInitializeOnInstall(true);
    platform::testing::ClearDebugOutput();
    std::string why;
    if (onDevice) {
      ASSERT_TRUE(qxtest::InstallPrinter(u"Device", qxtest::PrinterModel::InkJet, &why, &device_,
                                         qxtest::DeviceId(id)))
          << why;
    } else {
      // The printer is added, then given the status string the language monitor would have stored,
      // and initialised as the spooler's event does it.
      qxtest::SetInitializeOnInstall(false);
      ASSERT_TRUE(qxtest::InstallPrinter(u"Device", qxtest::PrinterModel::InkJet, &why)) << why;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE h = nullptr;
      ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Device"), &h, &all));
      std::string status = qxtest::DeviceId(id);
      SetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"), REG_BINARY, reinterpret_cast<LPBYTE>(status.data()),
                      static_cast<DWORD>(status.size()));
      if (beforeEvent) beforeEvent(h);
      ClosePrinter(h);
      platform::testing::ClearDebugOutput();
      ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Device"), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0));
    }
    qxtest::SetInitializeOnInstall(false);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Device"), &printer_, &defaults));
  }
  std::u16string Text(LPCWSTR name) {
    WCHAR text[600] = {};
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(text), sizeof(text) - 2,
                        &needed) != ERROR_SUCCESS) {
      return u"<none>";
    }
    return text;
  }
  DWORD Dword(LPCWSTR name, DWORD missing = 0xDEAD) {
    DWORD value = 0, type = 0, needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value), 4,
                           &needed) == ERROR_SUCCESS
               ? value
               : missing;
  }
  std::u16string PrintProcessor() {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer_, 2, info.data(), needed, &needed)) return u"";
    return reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor;
  }

  platform::testing::TempMachine machine_;
  qxsim::SimPrinter device_;
  HANDLE printer_ = nullptr;
};

TEST_F(PrinterInitialisation, OnVersion51) {
  Profile(5, 1);
  // Hook lists: the printer hooks around the plug-in's work, and sheet hooks that the per-process
  // key keeps quiet while the default devmode is rebuilt through the sheets.
  Install(false, [](HANDLE h) {
    for (const char16_t* name : {u"hooka.dll", u"hookb.dll"}) ASSERT_TRUE(hooktest::InstallHookPeer(h, name));
    ASSERT_TRUE(hooktest::WriteHookList(
        h, "<dem><events>" + hooktest::HookEvent("PrinterEventInitPre", {"hooka.dll"}) +
               hooktest::HookEvent("DocPropSheetInit", {"hookb.dll"}) +
               hooktest::HookEvent("DevPropSheetInit", {"hookb.dll"}) +
               hooktest::HookEvent("PrinterEventInitPost", {"hooka.dll"}) + "</events></dem>"));
    hooktest::ClearHookCalls();
  });
  EXPECT_EQ(hooktest::HookNames(),
            (std::vector<std::string>{"hooka.dll:PrinterEventInitPre", "hooka.dll:PrinterEventInitPost"}));
  EXPECT_EQ(Text(u"InstallDate"), u"12/13/2026:15:51:38");
  EXPECT_EQ(Text(u"SerialNumber"), u"SIM0042");
  EXPECT_EQ(Dword(u"QXTrayCount"), 5u);
  WCHAR guid[64] = {};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                              sizeof(guid), &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(PrintProcessor(), u"jobproc");
  // The default devmode was rebuilt through the sheets: InstallationComplete is 0 after it.
  EXPECT_EQ(Dword(u"InstallationComplete"), 0u);
  std::string debug = platform::testing::DebugOutput();
  EXPECT_NE(debug.find("\nUpper DWORD of elapsed time = "), std::string::npos) << debug;
  EXPECT_NE(debug.find("\nLower DWORD of elapsed time = "), std::string::npos) << debug;
  EXPECT_NE(debug.find("SIM0042"), std::string::npos);
  // The user's copy of the hook-list file's name.
  std::u16string userKey = u"Software\\Corvane\\DEMFileData\\" + qxtest::DriverName(qxtest::PrinterModel::InkJet);
  WCHAR dem[64] = {};
  DWORD size = sizeof(dem) - 2;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, userKey.c_str(), u"DEMFile", RRF_RT_REG_SZ, nullptr, dem, &size),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(dem), u"hooks.xml");
}

TEST_F(PrinterInitialisation, OnVersion6) {
  Profile(6, 0);
  Install(true);
  EXPECT_EQ(Text(u"InstallDate"), u"12/13/2026:15:51:38");
  EXPECT_EQ(Text(u"SerialNumber"), u"SIM0042");
  EXPECT_EQ(Dword(u"CombinedMediaStatus"), 1u);
  EXPECT_EQ(Dword(u"InstallationComplete"), 0u);
  EXPECT_EQ(PrintProcessor(), u"jobproc");
}

// The serial number from the device's status string.
struct SerialCase {
  const char* name;
  std::string status;  // the value's bytes as stored (no terminator of its own)
  std::u16string serial;  // empty: none written
};

class SerialNumberTest : public DrvpanelFixture, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialNumberTest, TakenFromTheStatusString) {
  platform::MachineProfile p = machine_->Profile();
  p.dwMajorVersion = 6;
  machine_.SetProfile(p);
  const SerialCase& c = GetParam();
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXSTSSTR"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(const_cast<char*>(c.status.data())),
                            static_cast<DWORD>(c.status.size())),
            DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Inkjet"), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0));
  WCHAR serial[600] = {};
  DWORD type = 0, needed = 0;
  DWORD r = GetPrinterDataW(printer_, const_cast<LPWSTR>(u"SerialNumber"), &type, reinterpret_cast<LPBYTE>(serial),
                            sizeof(serial) - 2, &needed);
  if (!c.serial.empty()) {
    ASSERT_EQ(r, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(serial), c.serial);
  } else {
    EXPECT_NE(r, DWORD(ERROR_SUCCESS));
  }
}

INSTANTIATE_TEST_SUITE_P(
    StatusStrings, SerialNumberTest,
    ::testing::Values(SerialCase{"FollowedBySemicolon", "MFG:Corvane;SN:ABC123;MDL:X;", u"ABC123"},
                      SerialCase{"SemicolonAtOnce", "MFG:Corvane;SN:;MDL:X;", u""},
                      SerialCase{"RestOfTheString", "MFG:Corvane;SN:XYZ9", u"XYZ9"},
                      SerialCase{"NoToken", "MFG:Corvane;MDL:X;", u""},
                      SerialCase{"TokenCutAtTheEnd", "MFG:Corvane;SN", u""},
                      SerialCase{"CutAt519Characters", "SN:" + std::string(600, '7'), std::u16string(519, u'7')}),
    [](const auto& info) { return std::string(info.param.name); });

// A removed connection deletes the user's store named by the printer's GUID text, and nothing else.
struct ConnectionCase {
  const char* name;
  const char16_t* guid;
  bool deleted;
};

class ConnectionRemovalTest : public DrvpanelFixture, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(ConnectionRemovalTest, DeletesOnlyAStoreGuidsKey) {
  const ConnectionCase& c = GetParam();
  std::u16string guid = c.guid;
  ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                              reinterpret_cast<LPBYTE>(guid.data()), static_cast<DWORD>((guid.size() + 1) * 2)),
            DWORD(ERROR_SUCCESS));
  HKEY key = nullptr;
  for (const char16_t* path : {u"Software\\Corvane\\Keep\\Values", u"Software\\Corvane\\3f2a-1b2c-3d4e-5f60-718293a4b5c6\\Sub"}) {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              LONG(ERROR_SUCCESS));
    RegCloseKey(key);
  }
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Inkjet"), PRINTER_EVENT_DELETE_CONNECTION, 0, 0));
  auto exists = [&](const char16_t* path) {
    bool found = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (found) RegCloseKey(key);
    return found;
  };
  EXPECT_EQ(exists(u"Software\\Corvane\\3f2a-1b2c-3d4e-5f60-718293a4b5c6"), !c.deleted);
  EXPECT_TRUE(exists(u"Software\\Corvane\\Keep\\Values"));
  EXPECT_TRUE(exists(u"Software\\Corvane"));
}

INSTANTIATE_TEST_SUITE_P(
    GuidTexts, ConnectionRemovalTest,
    ::testing::Values(ConnectionCase{"StoreGuid", u"3f2a-1b2c-3d4e-5f60-718293a4b5c6", true},
                      ConnectionCase{"Empty", u"", false}, ConnectionCase{"OtherKey", u"Keep", false},
                      ConnectionCase{"Climbing", u"3f2a-1b2c-3d4e-5f60-718293a4b5c6\\..\\Keep", false},
                      ConnectionCase{"GuidWithSubkey", u"3f2a-1b2c-3d4e-5f60-718293a4b5c6\\Sub", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A user's connection to the shared inkjet, made and removed as a user of a print server does:
// the driver hears the events from the spooler (with the spooler's rights), under the connection's
// name.
class PrinterConnectionEvents : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    driver_ = qxtest::DriverName(qxtest::PrinterModel::InkJet);
    // What the server's printer holds: its tool paths, its user-store GUID, a hook list.
    SetText(u"DefaultIniFile", u"C:\\Server\\qxdefault.ini");
    SetText(u"ToolboxPath", u"C:\\Server\\Toolbox");
    std::u16string guid = kStoreGuid;
    ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                                reinterpret_cast<LPBYTE>(guid.data()), static_cast<DWORD>((guid.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
    ASSERT_TRUE(hooktest::InstallHookPeer(printer_, u"hooka.dll"));
    ASSERT_TRUE(hooktest::WriteHookList(
        printer_, "<dem><events>" + hooktest::HookEvent("PrinterEventConnect", {"hooka.dll"}) +
                      hooktest::HookEvent("PrinterEventDelete", {"hooka.dll"}) + "</events></dem>"));
    hooktest::ClearHookCalls();
    connection_ = u"\\\\" + machine_->Profile().computerName + u"\\Inkjet";
  }
  void SetText(LPCWSTR name, std::u16string text) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ, reinterpret_cast<LPBYTE>(text.data()),
                              static_cast<DWORD>((text.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  static std::u16string Registry(HKEY root, const std::u16string& key, LPCWSTR name) {
    WCHAR text[300] = {};
    DWORD size = sizeof(text) - 2;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return u"<none>";
    return text;
  }
  static bool KeyExists(const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static constexpr char16_t kStoreGuid[] = u"3f2a-1b2c-3d4e-5f60-718293a4b5c6";
  std::u16string driver_, connection_;
};

// The connection is made by an administrator or by a restricted user: the events run with the
// spooler's rights either way, so the server's tool paths reach this machine's registry.
class ConnectionAddedTest : public PrinterConnectionEvents, public ::testing::WithParamInterface<bool> {};

TEST_P(ConnectionAddedTest, CopiesTheServersToolPathsAndTheHookListNameAndRunsTheConnectHook) {
  std::u16string imagivo = u"SOFTWARE\\Corvane\\Imagivo\\" + driver_;
  std::u16string system = u"SOFTWARE\\Corvane\\QXPX Printing System Config\\" + driver_;
  ASSERT_EQ(Registry(HKEY_LOCAL_MACHINE, imagivo, u"DefaultIniFile"), u"<none>");
  // Shared by an administrator; the connection is the user's.
  std::string why;
  ASSERT_TRUE(qxtest::SharePrinter(u"Inkjet", &why)) << why;
  if (GetParam()) {
    platform::MachineProfile p = machine_->Profile();
    p.isAdministrator = false;
    p.isRestricted = true;
    machine_.SetProfile(p);
  }
  ASSERT_TRUE(AddPrinterConnectionW(connection_.data())) << GetLastError();
  EXPECT_EQ(Registry(HKEY_LOCAL_MACHINE, imagivo, u"DefaultIniFile"), u"C:\\Server\\qxdefault.ini");
  EXPECT_EQ(Registry(HKEY_LOCAL_MACHINE, system, u"ToolboxPath"), u"C:\\Server\\Toolbox");
  EXPECT_EQ(Registry(HKEY_CURRENT_USER, u"Software\\Corvane\\DEMFileData\\" + driver_, u"DEMFile"), u"hooks.xml");
  EXPECT_EQ(hooktest::HookCalls(), (std::vector<std::string>{"hooka.dll:PrinterEventConnect(" +
                                                             platform::Utf16ToUtf8(connection_) + ",1,0,0)"}));
}

INSTANTIATE_TEST_SUITE_P(Users, ConnectionAddedTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "RestrictedUser" : "Administrator"); });

TEST_F(PrinterConnectionEvents, RemovingDeletesTheUsersStoreOfTheServersGuidOnly) {
  std::u16string name;
  std::string why;
  ASSERT_TRUE(qxtest::ConnectToPrinter(u"Inkjet", &name, &why)) << why;
  EXPECT_EQ(name, connection_);
  std::u16string store = std::u16string(u"Software\\Corvane\\") + kStoreGuid + u"\\Sub";
  HKEY key = nullptr;
  for (const char16_t* path : {store.c_str(), u"Software\\Corvane\\Keep"}) {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              LONG(ERROR_SUCCESS));
    RegCloseKey(key);
  }
  hooktest::ClearHookCalls();
  ASSERT_TRUE(DeletePrinterConnectionW(name.data())) << GetLastError();
  EXPECT_FALSE(KeyExists((std::u16string(u"Software\\Corvane\\") + kStoreGuid).c_str()));
  EXPECT_TRUE(KeyExists(u"Software\\Corvane\\Keep"));
  EXPECT_TRUE(hooktest::HookCalls().empty()) << "no hook runs when a connection goes";
}

TEST_F(PrinterConnectionEvents, AConnectionIsNoLocalPrinterAndShowsTheServersBins) {
  std::u16string name;
  std::string why;
  ASSERT_TRUE(qxtest::ConnectToPrinter(u"Inkjet", &name, &why)) << why;
  HANDLE remote = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &remote, nullptr));
  CDriverHelper helper;
  EXPECT_EQ(helper.IsLocalPrinter(printer_), 1);
  EXPECT_EQ(helper.IsLocalPrinter(remote), 0);
  ClosePrinter(remote);
  // The server's published bin table and its tray-to-form table (a tray the core driver does not
  // name), read through the connection.
  SetPrinterDword(u"InstallationComplete", 0);
  CTabData().PublishTrayTable(u"Inkjet");
  std::u16string trays;
  for (const char16_t* part : {u"Tray 1", u"Letter", u"0", u"Upper", u"A4", u"0"}) {
    trays += std::u16string(part) + u'\0';
  }
  trays += u'\0';
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TrayFormTable"), REG_MULTI_SZ,
                            reinterpret_cast<LPBYTE>(trays.data()), static_cast<DWORD>(trays.size() * 2)),
            DWORD(ERROR_SUCCESS));
  auto answer = [](const std::u16string& device, WORD capability, size_t chars) {
    int count = DeviceCapabilitiesW(device.c_str(), nullptr, capability, nullptr, nullptr);
    std::vector<WCHAR> slots(static_cast<size_t>(std::max(count, 0)) * chars + chars);
    count = DeviceCapabilitiesW(device.c_str(), nullptr, capability, slots.data(), nullptr);
    slots.resize(static_cast<size_t>(std::max(count, 0)) * chars);
    return slots;
  };
  std::vector<WCHAR> names = answer(name, DC_BINNAMES, 24);
  ASSERT_GE(names.size(), 3u * 24);
  EXPECT_EQ(std::u16string(names.data() + 24), u" Tray 1");
  EXPECT_EQ(std::u16string(names.data() + 48), u" Upper");
  EXPECT_EQ(names, answer(u"Inkjet", DC_BINNAMES, 24));
  EXPECT_EQ(answer(name, DC_BINS, 1), answer(u"Inkjet", DC_BINS, 1));
}

class PrinterUpgrade : public DrvpanelFixture {};

// At both levels the driver's print processor is set; the default devmode is rebuilt (which clears
// TalvUpdateNow) only at level 2 when the printer's stored driver name is the upgraded one exactly.
TEST_F(PrinterUpgrade, MakesTheDriversPrintProcessorTheOneAtBothLevels) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  std::u16string driver = qxtest::DriverName(qxtest::PrinterModel::InkJet);
  std::u16string otherCase = driver;
  for (char16_t& c : otherCase) c = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
  ASSERT_NE(otherCase, driver);
  const struct {
    DWORD level;
    std::u16string name;
    bool rebuilt;
  } rows[] = {{1, driver, false}, {2, driver, true}, {2, otherCase, false}, {2, u"Other Driver", false}};
  for (const auto& row : rows) {
    DWORD level = row.level;
    SetPrinterDword(u"TalvUpdateNow", 1);
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
    ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
    DRIVER_UPGRADE_INFO_2W upgrade{};
    upgrade.pPrinterName = const_cast<LPWSTR>(u"Inkjet");
    std::u16string name = row.name;
    upgrade.pName = name.data();
    EXPECT_EQ(tree.Plugin()->UpgradePrinter(level, reinterpret_cast<PBYTE>(&upgrade)), S_OK);
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    info.assign(needed, 0);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor), u"jobproc") << level;
    DWORD updateNow = 7;
    ASSERT_TRUE(ReadPrinterDword(printer_, u"TalvUpdateNow", &updateNow));
    EXPECT_EQ(updateNow, row.rebuilt ? 0u : 1u) << level << " " << platform::Utf16ToUtf8(row.name);
  }
}

}  // namespace
