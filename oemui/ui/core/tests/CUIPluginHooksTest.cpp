// The extension hooks through the plug-in's callers: the hook-list file's cases, each hook run by
// its interface method with that method's arguments in list order, the property-sheet hooks'
// answer and kept modules, and hook DLLs that are never loaded from outside the driver directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/SpoolerDrivers.h"
#include "CUIPlugin.h"
#include "DrvpanelTestSupport.h"
#include "HookTestSupport.h"
#include "SheetDriving.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

using hooktest::HookCalls;
using hooktest::HookEvent;
using hooktest::HookNames;
using Names = std::vector<std::string>;

// Formats an address with %p into a 32-byte buffer, the same way the hook peers write their
// pointer arguments, so the expected call strings can be built from the test's own objects.
std::string Pointer(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// Each test gets the fixture's printer with three hook peer DLLs installed beside it. A test
// writes a hook list with HookList and then drives one of the plug-in's entry points; HookNames
// and HookCalls then give what the peers recorded, in call order.
class ExtensionHooks : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    // Any peer that fails to install stops SetUp at once, so no test runs with only some of the
    // DLLs a hook list names.
    for (const char16_t* name : {u"hooka.dll", u"hookb.dll", u"hookc.dll"}) {
      ASSERT_TRUE(hooktest::InstallHookPeer(printer_, name));
    }
    // Installing the peers may already have recorded calls; clearing here means each test's
    // expectations start from an empty record.
    hooktest::ClearHookCalls();
  }
  void TearDown() override {
    // Drops any modal hook a test left behind before the base fixture closes the printer, so no
    // later sheet runs a callback that captures this test's locals.
    platform::testing::SetModalHook(nullptr);
    DrvpanelFixture::TearDown();
  }
  // Wraps the events in the list's root elements and writes the list for the printer; the
  // assertion ends only this helper, so the test then goes on with whatever list was there before.
  void HookList(const std::string& events) {
    ASSERT_TRUE(hooktest::WriteHookList(printer_, "<dem><events>" + events + "</events></dem>"));
  }
  // Printing preferences (or printer properties) opened and cancelled; `drive` sees the sheet.
  void OpenSheet(bool device, std::function<void(HWND)> drive = {}) {
    // The hook runs when the sheet goes modal: `drive` sees it first, then Cancel closes it, so
    // the properties call returns without applying anything.
    platform::testing::SetModalHook([drive](HWND sheet) {
      if (drive) drive(sheet);
      qxtest::Press(sheet, IDCANCEL);
    });
    // `device` picks the printer-properties sheet; otherwise document properties prompt over an
    // output buffer the size of the default devmode.
    if (device) {
      PrinterPropertiesW(nullptr, printer_);
    } else {
      std::vector<BYTE> out(DefaultDevmode().size());
      DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                          DM_IN_PROMPT | DM_OUT_BUFFER);
    }
    // Cleared as soon as the sheet returns, so a later call in the same test does not reuse a hook
    // that captures `drive`.
    platform::testing::SetModalHook(nullptr);
  }
};

TEST_F(ExtensionHooks, HookListFileCases) {
  // A hook name differing in case adds nothing; a DLL named one level below its child ends that
  // event's list; a second event of the same hook appends to its list; an unknown name is skipped.
  HookList(HookEvent("commonuiprop", {"hookc.dll"}) +
           "<event><name>CommonUIProp</name><dll><file>hooka.dll</file></dll><dll>hookc.dll</dll>"
           "<dll><file>hookc.dll</file></dll></event>" +
           HookEvent("NoSuchHook", {"hookc.dll"}) + HookEvent("CommonUIProp", {"hookb.dll"}));
  // A tree in document-properties mode, whose CommonUIProp call loads the hook list and runs the
  // hooks named for that event.
  platform::testing::CoreDriverTree document(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(document.CallCommonUIProp(), S_OK);
  // hookc.dll never runs: its lowercase entry is not the event, the child-less dll entry ends the
  // list before the nested one, and NoSuchHook names no event. The second CommonUIProp entry adds
  // hookb.dll after hooka.dll.
  EXPECT_EQ(HookNames(), (Names{"hooka.dll:CommonUIProp", "hookb.dll:CommonUIProp"}));
}

TEST_F(ExtensionHooks, CommonUIPropHooksGetTheModeAndTheParameters) {
  HookList(HookEvent("CommonUIProp", {"hooka.dll", "hookb.dll"}));
  platform::testing::CoreDriverTree document(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(document.CallCommonUIProp(), S_OK);
  // The hooks get the same OEMCUIPARAM the tree passed, so its address in the call string proves
  // that no copy was handed on.
  std::string param = Pointer(document.Param());
  // Only the call that fills the items runs them.
  EXPECT_EQ(HookCalls(), (Names{"hooka.dll:CommonUIProp(1," + param + ")", "hookb.dll:CommonUIProp(1," + param + ")"}));
  hooktest::ClearHookCalls();
  // A device-properties tree on the same printer, to show that the mode argument follows the
  // tree's mode.
  platform::testing::CoreDriverTree device(printer_, OEMCUIP_PRNPROP);
  ASSERT_EQ(device.CallCommonUIProp(), S_OK);
  EXPECT_EQ(HookNames(), (Names{"hooka.dll:CommonUIProp", "hookb.dll:CommonUIProp"}));
  // The device tree gives mode 2 where the document tree gave 1, with that tree's own parameter.
  EXPECT_EQ(HookCalls()[0], "hooka.dll:CommonUIProp(2," + Pointer(device.Param()) + ")");
}

TEST_F(ExtensionHooks, PrinterEventHooksGetTheSpoolersArguments) {
  HookList(HookEvent("PrinterEventInitPre", {"hooka.dll"}) + HookEvent("PrinterEventInitPost", {"hookb.dll"}) +
           HookEvent("PrinterEventDelete", {"hooka.dll"}) + HookEvent("PrinterEventConnect", {"hookb.dll"}) +
           HookEvent("PrinterEventRefresh", {"hooka.dll", "hookb.dll"}));
  // Refresh passes its flags and parameter through: the recorded 5 is PRINTER_EVENT_CACHE_REFRESH,
  // and 7 and 42 are the flags and parameter from this call.
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Inkjet"), PRINTER_EVENT_CACHE_REFRESH, 7, 42));
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Inkjet"), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
  // A code the plug-in has no duty for only loads the lists.
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Inkjet"), 7, 0, 0));
  // (On version 6 initialisation rebuilds no default devmode through the sheets.)
  platform::MachineProfile profile = machine_->Profile();
  // Setting the profile to version 6.0 keeps initialisation from opening the sheets, so only the
  // InitPre and InitPost hooks run for it.
  profile.dwMajorVersion = 6;
  profile.dwMinorVersion = 0;
  machine_.SetProfile(profile);
  ASSERT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Inkjet"), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 9));
  // Delete is listed but never raised, so it has no entry. Init records code 3 with
  // PRINTER_EVENT_FLAG_NO_UI as 1 and parameter 9, with InitPre's DLL ahead of InitPost's.
  EXPECT_EQ(HookCalls(), (Names{"hooka.dll:PrinterEventRefresh(Inkjet,5,7,42)",
                                "hookb.dll:PrinterEventRefresh(Inkjet,5,7,42)",
                                "hookb.dll:PrinterEventConnect(Inkjet,1,0,0)",
                                "hooka.dll:PrinterEventInitPre(Inkjet,3,1,9)",
                                "hookb.dll:PrinterEventInitPost(Inkjet,3,1,9)"}));
}

TEST_F(ExtensionHooks, DocumentEventHooksRunForTheirEventsWithTheEventsArguments) {
  HookList(HookEvent("DocEventStartPage", {"hooka.dll"}) + HookEvent("DocEventEndPage", {"hookb.dll"}) +
           HookEvent("DocEventCreateDCPre", {"hooka.dll", "hookb.dll"}));
  // InstallationComplete set to 0, the value the sheet tests use for a finished installation,
  // stored as a 4-byte REG_DWORD.
  DWORD complete = 0;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                            reinterpret_cast<LPBYTE>(&complete), 4),
            ERROR_SUCCESS);
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  INT result = 0;
  DWORD jobId = 7;
  // ENDDOC has no hook in the list, so its call must still return S_OK while recording nothing.
  for (INT event : {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_ENDDOC}) {
    EXPECT_EQ(tree.Plugin()->DocumentEvent(printer_, nullptr, event, sizeof(jobId), &jobId, 0, nullptr, &result), S_OK);
  }
  // Both CreateDCPre DLLs run in list order, and then each page event runs only its own DLL.
  EXPECT_EQ(HookNames(), (Names{"hooka.dll:DocEventCreateDCPre", "hookb.dll:DocEventCreateDCPre",
                                "hooka.dll:DocEventStartPage", "hookb.dll:DocEventEndPage"}));
  // The third call is StartPage, whose arguments reach the hook as given: the printer, a null DC,
  // 6 for DOCUMENTEVENT_STARTPAGE, 4 for sizeof(jobId), the job id's address, 0 and null for the
  // output, and the result's address.
  EXPECT_EQ(HookCalls()[2], "hooka.dll:DocEventStartPage(" + Pointer(printer_) + "," + Pointer(nullptr) + ",6,4," +
                                Pointer(&jobId) + ",0," + Pointer(nullptr) + "," + Pointer(&result) + ")");
}

TEST_F(ExtensionHooks, DriverEventHooksGetTheDriverInformation) {
  HookList(HookEvent("DriverEventInit", {"hooka.dll"}) + HookEvent("DriverEventDelete", {"hookb.dll"}));
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  DWORD needed = 0;
  GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, info.data(), needed, &needed));
  // The plug-in itself answers E_NOTIMPL to driver events, even though the hooks for them run.
  EXPECT_EQ(tree.Plugin()->DriverEvent(DRIVER_EVENT_INITIALIZE, 3, info.data(), 9), E_NOTIMPL);
  EXPECT_EQ(tree.Plugin()->DriverEvent(DRIVER_EVENT_DELETE, 3, info.data(), 0), E_NOTIMPL);
  std::string p = Pointer(info.data());
  // Each hook gets the event code (1 for initialize, 2 for delete), the info level 3, the caller's
  // buffer unchanged and the flags.
  EXPECT_EQ(HookCalls(), (Names{"hooka.dll:DriverEventInit(1,3," + p + ",9)", "hookb.dll:DriverEventDelete(2,3," + p + ",0)"}));
}

TEST_F(ExtensionHooks, SheetHooksRunAtInitAndDestroyAndKeepTheirModulesMeanwhile) {
  HookList(HookEvent("DocPropSheetInit", {"hooka.dll"}) + HookEvent("DocPropSheetDestroy", {"hookb.dll"}) +
           HookEvent("DevPropSheetInit", {"hookc.dll"}) + HookEvent("DevPropSheetDestroy", {"hookb.dll"}));
  bool keptWhileOpen = false;
  // While the document sheet is open the init hook's module is still loaded; the flag is read
  // inside `drive` because the sheet has closed by the time OpenSheet returns.
  OpenSheet(false, [&](HWND) { keptWhileOpen = GetModuleHandleW(u"hooka.dll") != nullptr; });
  EXPECT_TRUE(keptWhileOpen);
  // Once the sheet is destroyed the module is released.
  EXPECT_EQ(GetModuleHandleW(u"hooka.dll"), nullptr);
  OpenSheet(true, [&](HWND) { keptWhileOpen = GetModuleHandleW(u"hookc.dll") != nullptr; });
  EXPECT_TRUE(keptWhileOpen);
  EXPECT_EQ(GetModuleHandleW(u"hookc.dll"), nullptr);
  std::vector<std::string> calls = HookCalls();
  ASSERT_EQ(HookNames(), (Names{"hooka.dll:DocPropSheetInit", "hookb.dll:DocPropSheetDestroy",
                                "hookc.dll:DevPropSheetInit", "hookb.dll:DevPropSheetDestroy"}));
  // The reasons come from the hook peers' own records: 0 at init and 2 at destroy.
  EXPECT_NE(calls[0].find(",reason 0)"), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find(",reason 2)"), std::string::npos) << calls[1];
}

TEST_F(ExtensionHooks, SheetInitAnsweringTwoReplacesThePluginsPages) {
  HookList(HookEvent("DocPropSheetInit", {"hooka.dll"}));
  // The peer answers 2 from DocPropSheetInit; the plug-in then adds only Advanced and hides the
  // native items.
  hooktest::SetHookAnswer(u"hooka.dll", u"DocPropSheetInit", 2);
  SetPrinterDword(u"InstallationComplete", 0);
  std::vector<std::u16string> titles, tree;
  OpenSheet(false, [&](HWND sheet) {
    titles = qxtest::TabTitles(sheet);
    tree = qxtest::TreeTexts(qxtest::ShowPage(sheet, u"Advanced"));
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() +
                                                             "/preferences_replaced_by_hook.png"));
  });
  // Only the Advanced tab is left, as the hook's answer of 2 asks.
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Advanced"}));
  // The native items are hidden as for HideNativeUI: the driver's document features are gone.
  ASSERT_FALSE(tree.empty());
  for (const std::u16string& text : tree) {
    EXPECT_EQ(text.find(u"Paper Size"), std::u16string::npos);
    EXPECT_EQ(text.find(u"Orientation"), std::u16string::npos);
  }

  // With a second DLL answering 0 after it, the last answer counts: the pages are added.
  HookList(HookEvent("DocPropSheetInit", {"hooka.dll", "hookb.dll"}));
  // The list now has hookb.dll after hooka.dll, and its answer of 0 comes last, so the plug-in's
  // pages come back.
  OpenSheet(false, [&](HWND sheet) { titles = qxtest::TabTitles(sheet); });
  EXPECT_GT(titles.size(), 1u);
}

TEST_F(ExtensionHooks, ProcessKeyQuietsTheSheetHooksOnly) {
  HookList(HookEvent("DocPropSheetInit", {"hooka.dll"}) + HookEvent("CommonUIProp", {"hookb.dll"}));
  // The per-process key under HKCU silences the sheet hooks until DeleteProcessKey removes it.
  CUIPlugin::CreateProcessKey();
  HKEY key = nullptr;
  std::u16string path = u"Software\\Corvane\\QXProcID";
  // Appends the decimal process id, one ASCII digit at a time widened to UTF-16; for example, pid
  // 4120 gives "QXProcID4120".
  for (char c : std::to_string(GetCurrentProcessId())) path += static_cast<char16_t>(c);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), LONG(ERROR_SUCCESS));
  RegCloseKey(key);
  OpenSheet(false);
  CUIPlugin::DeleteProcessKey();
  // The sheet-init hook stays silent while the key exists, but CommonUIProp still runs its hook.
  EXPECT_EQ(HookNames(), (Names{"hookb.dll:CommonUIProp"}));
  // After DeleteProcessKey the key no longer opens.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), LONG(ERROR_SUCCESS));
}

TEST_F(ExtensionHooks, OnlyBareNamesAreLoadedFromTheDriverDirectory) {
  // A copy of the peer outside the driver directory, named by path in every way a list could.
  std::u16string dir = hooktest::DriverDirectory(printer_);
  // The driver directory minus its last component. For example "...\w32x86\3" gives "...\w32x86",
  // a folder the bare-name rule does not search.
  std::u16string parent = dir.substr(0, dir.rfind(u'\\'));
  ASSERT_TRUE(hooktest::InstallHookPeer(printer_, u"outside.dll", parent));
  // Copies each UTF-16 unit into a char to build the 8-bit full path the list text takes.
  std::string full(parent.begin(), parent.end());
  // A relative parent path, a full path and a drive-relative name each point at outside.dll; only
  // the bare name resolves, inside the driver directory.
  HookList(HookEvent("CommonUIProp", {"..\\outside.dll", full + "\\outside.dll", "C:outside.dll", "hooka.dll"}));
  platform::testing::CoreDriverTree document(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(document.CallCommonUIProp(), S_OK);
  // Of the four entries only hooka.dll loads and runs.
  EXPECT_EQ(HookNames(), (Names{"hooka.dll:CommonUIProp"}));
}

TEST_F(ExtensionHooks, AHookListFileNamedWithAPathIsNotRead) {
  std::u16string dir = hooktest::DriverDirectory(printer_);
  // The list is written under a name that carries the driver directory as a path, so the plug-in
  // never reads it.
  ASSERT_TRUE(hooktest::WriteHookList(printer_, "<dem><events>" + HookEvent("CommonUIProp", {"hooka.dll"}) +
                                                    "</events></dem>",
                                      u"hooks.xml", dir + u"\\hooks.xml"));
  platform::testing::CoreDriverTree document(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(document.CallCommonUIProp(), S_OK);
  // No list was read, so no hook ran.
  EXPECT_TRUE(HookCalls().empty());
}

}  // namespace

namespace {

// The spooler's own events reach the plug-in and its hooks: a driver added again (the printer that
// uses it upgraded), the printer deleted, the driver removed.
TEST_F(ExtensionHooks, SpoolerEventsOfDriversAndPrinters) {
  // One hook for each spooler event this test causes: re-adding the driver, deleting the printer
  // and removing the driver.
  HookList(HookEvent("DriverEventInit", {"hooka.dll"}) + HookEvent("PrinterEventDelete", {"hookb.dll"}) +
           HookEvent("DriverEventDelete", {"hookc.dll"}));
  // The printer's print processor is the spooler's until the upgrade makes it the driver's.
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  ASSERT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor), u"WinPrint");
  // With initialise-on-install on, adding a dependent file re-adds the driver, which upgrades the
  // printer and raises DriverEventInit. It is switched off again before the assertion so that a
  // failure does not leave it on.
  qxtest::SetInitializeOnInstall(true);
  bool added = qxtest::AddDependentFiles(printer_, {u"extra.dat"});
  qxtest::SetInitializeOnInstall(false);
  ASSERT_TRUE(added);
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  info.assign(needed, 0);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  // The upgrade has moved the printer to the driver's print processor.
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor), u"jobproc");
  std::vector<std::string> calls = HookCalls();
  ASSERT_EQ(HookNames(), (Names{"hooka.dll:DriverEventInit"}));
  // Only the start is checked, since the rest of the call string is the spooler's info buffer
  // address; 1 is initialize and 3 the info level.
  EXPECT_EQ(calls[0].find("hooka.dll:DriverEventInit(1,3,"), 0u) << calls[0];

  hooktest::ClearHookCalls();
  // The handle is closed and cleared once the printer is deleted, so the fixture's TearDown does
  // not close it again.
  ASSERT_TRUE(DeletePrinter(printer_));
  ClosePrinter(printer_);
  printer_ = nullptr;
  std::u16string driver = qxtest::DriverName(qxtest::PrinterModel::InkJet);
  // Removing the driver can succeed only after the printer that used it is gone, and it raises
  // DriverEventDelete for hookc.dll.
  ASSERT_TRUE(DeletePrinterDriverW(nullptr, nullptr, driver.data())) << GetLastError();
  calls = HookCalls();
  ASSERT_EQ(HookNames(), (Names{"hookb.dll:PrinterEventDelete", "hookc.dll:DriverEventDelete"}));
  // Printer deletion comes through as code 4 with zero flags and parameter.
  EXPECT_EQ(calls[0], "hookb.dll:PrinterEventDelete(Inkjet,4,0,0)");
  EXPECT_EQ(calls[1].find("hookc.dll:DriverEventDelete(2,3,"), 0u) << calls[1];
}

}  // namespace
