// Services of the sheet as a whole on the inkjet printer: the Output and Accounting tabs, the
// selection baselines and the date stamp of changed installable options, the lock test, the version
// in a real sheet's title, the vendor logo, the automatic power-off jobs as the spooler records them,
// the options chosen after installation and the closing of an unattended modeless sheet.
#include <cstring>
#include <string>
#include <vector>

#include "DialogIds.h"
#include "FeatureModelTestSupport.h"
#include "PrivateDevmode.h"
#include "SimPrinter.h"
#include "platform/PropertySheets.h"
#include "platform/Registry.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/WindowTesting.h"

// The tests point this handle at the plug-in module, loaded as a data file, so the jobs and page
// templates the feature model looks up come from that module's resources; each test puts the old
// handle back.
extern HMODULE g_module;

namespace {

using qxtest::PrinterModel;

// The plug-in module as the driver installs it (its resources: the sheet's templates and the jobs).
constexpr char16_t kPanelPath[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\drvpanel.dll";

// Every test here installs the inkjet model before it opens a tree.
class TabsTest : public FeatureModelFixture {
 protected:
  void SetUp() override { Install(PrinterModel::InkJet); }
};

// One accessory setting and whether the Output tab should be wanted with it.
struct OutputRow {
  const char* name;
  const char* accessory;
  bool needed;
};

class OutputTabTest : public TabsTest, public ::testing::WithParamInterface<OutputRow> {};

// The OutputBin item is asserted to exist, so a FALSE answer for "None" comes from the accessory
// and not from a missing feature.
TEST_P(OutputTabTest, AccessoryDecides) {
  Open(OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree_->Select("AccessoryOutputBins", GetParam().accessory));
  ASSERT_NE(tree_->Item("OutputBin"), nullptr);
  EXPECT_EQ(model_->IsOutputTabNeeded(tree_->Param()), GetParam().needed ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Accessories, OutputTabTest,
                         ::testing::Values(OutputRow{"Mailbox", "MailboxUnitA", true},
                                           OutputRow{"Stapler", "StaplerUnitA", true},
                                           OutputRow{"NoAccessory", "None", false}),
                         [](const ::testing::TestParamInfo<OutputRow>& info) { return std::string(info.param.name); });

TEST_F(TabsTest, AccountingTabFollowsItsFeature) {
  Open(OEMCUIP_DOCPROP);
  EXPECT_TRUE(model_->IsAccountingTabNeeded(tree_->Param()));
  // A null parameter block gives FALSE rather than a fault.
  EXPECT_FALSE(model_->IsAccountingTabNeeded(nullptr));
}

TEST_F(TabsTest, SelectionBaselines) {
  Open(OEMCUIP_DOCPROP);
  // Every slot is first set to -1, so a slot the snapshot never writes stays -1, as index 32 shows
  // for a feature the inkjet lacks.
  for (int& v : model_->m_selectionBaseline) v = -1;
  // PaperSize is moved to A4 first, so slot 46 must follow the form item's current choice and not
  // its default.
  ASSERT_TRUE(tree_->Select("PaperSize", "A4"));
  model_->SnapshotAllSelections();
  EXPECT_EQ(model_->m_selectionBaseline[0], tree_->Item("PrintQualityGroup")->Sel);
  EXPECT_EQ(model_->m_selectionBaseline[46], tree_->Item("PaperSize")->Sel) << "the form item";
  EXPECT_EQ(model_->m_selectionBaseline[1], tree_->Item("PrintFinish")->Sel);
  EXPECT_EQ(model_->m_selectionBaseline[24], tree_->Item("QXImageShift")->Sel);
  EXPECT_EQ(model_->m_selectionBaseline[32], -1) << "QXOverSpray is no feature of the inkjet";
  EXPECT_EQ(model_->m_selectionBaseline[15], tree_->Item("Punching")->Sel);
}

// NotifyDate is stamped only after a Device Settings item changed; items beyond the record (sized
// at its first use) have nothing to compare with.
TEST_F(TabsTest, NotifyDateAfterAChange) {
  SetPrinterDword(u"QXTrayCount", 2);
  Open(OEMCUIP_PRNPROP);
  // With no InstallDate stored, the check answers ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(model_->CheckInstallDate(printer_, 0), int(ERROR_FILE_NOT_FOUND));
  SetPrinterDword(u"InstallDate", 20261214);
  DWORD items = tree_->Param()->cDrvOptItems;
  ASSERT_GE(items, 6u);
  // The item count is cut to 4 for the first check that finds a date, so the record is sized at
  // four items. It is restored afterwards so the stamp calls see the whole tree.
  tree_->Param()->cDrvOptItems = 4;
  EXPECT_EQ(model_->CheckInstallDate(printer_, 0), 4);
  tree_->Param()->cDrvOptItems = items;
  EXPECT_TRUE(model_->StampNotifyDate(printer_));
  EXPECT_TRUE(PrinterData(u"NotifyDate").empty()) << "nothing changed";
  // Toggling between 0 and 1 makes a change whatever the item held. Item 5 lies past the four
  // recorded items, so it must not stamp.
  ItemAt(5).Sel = ItemAt(5).Sel == 0 ? 1 : 0;
  EXPECT_TRUE(model_->StampNotifyDate(printer_));
  EXPECT_TRUE(PrinterData(u"NotifyDate").empty()) << "an item the record does not hold";
  ItemAt(3).Sel = ItemAt(3).Sel == 0 ? 1 : 0;
  EXPECT_TRUE(model_->StampNotifyDate(printer_));
  DWORD type = 0;
  auto stamp = PrinterData(u"NotifyDate", &type);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // The 40 bytes are 20 UTF-16 units: 19 characters and a terminator. Only the separator positions
  // are checked, not the clock value.
  ASSERT_EQ(stamp.size(), 40u);
  std::u16string text(reinterpret_cast<const char16_t*>(stamp.data()), 19);
  EXPECT_EQ(text[2], u'/');
  EXPECT_EQ(text[5], u'/');
  EXPECT_EQ(text[10], u':');
  // The tray snapshot of the Device Settings tree: the header and QXTrayCount items.
  EXPECT_EQ(model_->SnapshotItemSelections(2, 1), 3);
}

TEST_F(TabsTest, LockedSettings) {
  Open(OEMCUIP_DOCPROP);
  auto put = [&](const char16_t* name, const std::u16string& value) {
    // Each value is written as REG_SZ under the DMCLockData\Printing key, with its terminator
    // counted in the size.
    ASSERT_EQ(SetPrinterDataExW(printer_, u"DMCLockData\\Printing", name, REG_SZ,
                                reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())),
                                static_cast<DWORD>((value.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  };
  put(u"Duplex", u"lock");
  put(u"PaperSize", u"Unlock");
  WCHAR* text = nullptr;
  EXPECT_TRUE(model_->IsItemLocked(printer_, u"DMCLockData\\Printing", u"Duplex", &text));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"lock");
  LocalFree(text);
  EXPECT_FALSE(model_->IsItemLocked(printer_, u"DMCLockData\\Printing", u"PaperSize", &text));
  // text is not reset after this, so the null check below shows that IsItemLocked writes null
  // itself when the value is missing.
  LocalFree(text);
  EXPECT_FALSE(model_->IsItemLocked(printer_, u"DMCLockData\\Printing", u"MediaType", &text));
  EXPECT_EQ(text, nullptr);
}

TEST_F(TabsTest, VendorLogoIds) {
  Open(OEMCUIP_DOCPROP);
  EXPECT_TRUE(model_->GetVendorLogoIds());
  // The two ids land in OEM devmode DWORDs at these byte offsets.
  EXPECT_EQ(OemDword(5672), 201u);
  EXPECT_EQ(OemDword(5676), 202u);
}

// The automatic power-off jobs are the module's resources byte for byte, recorded whole by the
// spooler; the lower-case option sends nothing.
TEST_F(TabsTest, HardwareAutoOffJobs) {
  HMODULE panel = LoadLibraryExW(kPanelPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(panel, nullptr);
  HMODULE saved = g_module;
  g_module = panel;
  Open(OEMCUIP_PRNPROP);
  const struct {
    LONG option;
    WORD resource;
    DWORD size;
  } rows[] = {{0, 397, 3682}, {1, 403, 3684}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.resource);
    // Sel is set directly and then through the tree, so the item and the core driver's selection
    // agree.
    tree_->Item("QXHardwareAutoOff")->Sel = row.option;
    ASSERT_TRUE(tree_->Select("QXHardwareAutoOff", row.option ? "TRUE" : "FALSE"));
    HRSRC found = FindResourceW(panel, MAKEINTRESOURCEW(row.resource), MAKEINTRESOURCEW(275));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(SizeofResource(panel, found), row.size);
    std::string expected(static_cast<const char*>(LockResource(LoadResource(panel, found))), row.size);
    // An argument of 0 sends nothing and returns FALSE, even with the option on.
    EXPECT_FALSE(model_->SendHardwareAutoOffJob(printer_, 0)) << "nothing to send";
    ASSERT_TRUE(model_->SendHardwareAutoOffJob(printer_, 1));
    DWORD needed = 0, count = 0;
    // The first call only learns the buffer size. The second fills it.
    EnumJobsW(printer_, 0, 100, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> jobs(needed);
    ASSERT_TRUE(EnumJobsW(printer_, 0, 100, 2, jobs.data(), needed, &needed, &count));
    ASSERT_GE(count, 1u);
    // Jobs from the earlier row stay queued, so the newest, the last one enumerated, is the one
    // just sent.
    const JOB_INFO_2W& job = reinterpret_cast<const JOB_INFO_2W*>(jobs.data())[count - 1];
    EXPECT_EQ(std::u16string(job.pDocument), u"HardwareOff");
    EXPECT_EQ(std::u16string(job.pDatatype), u"RAW");
    EXPECT_EQ(job.Size, row.size);
    EXPECT_EQ(platform::testing::ReadSpoolFile(job.JobId), expected);
  }
  ASSERT_EQ(model_->SelectOptionByIndex(tree_->Param(), u"QXHardwareAutoOff", 2, OEMCUIP_PRNPROP), HR_OK);
  EXPECT_EQ(tree_->Setting("QXHardwareAutoOff"), "true");
  EXPECT_FALSE(model_->SendHardwareAutoOffJob(printer_, 1));
  // g_module is restored before FreeLibrary, so it never holds the handle of a freed module.
  g_module = saved;
  FreeLibrary(panel);
}

// On a printer whose port reaches the simulated printer through the language monitor, the device
// receives the job whole.
TEST(HardwareAutoOffDeviceTest, JobReceivedWholeByTheDevice) {
  platform::testing::TempMachine machine;
  qxsim::SimPrinter device;
  std::string why;
  // why receives the reason if installation fails. Passing the simulated device wires the
  // printer's port to it.
  ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", PrinterModel::InkJet, &why, &device, qxtest::DeviceId({}))) << why;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer, &defaults));
  HMODULE panel = LoadLibraryExW(kPanelPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(panel, nullptr);
  HMODULE saved = g_module;
  g_module = panel;
  {
    platform::testing::CoreDriverTree tree(printer, OEMCUIP_PRNPROP);
    ASSERT_TRUE(tree.Ok());
    CFeatureModel model;
    // The model is bound straight to the tree's parameter block, without the fixture.
    model.m_param = tree.Param();
    ASSERT_TRUE(tree.Select("QXHardwareAutoOff", "TRUE"));
    HRSRC found = FindResourceW(panel, MAKEINTRESOURCEW(403), MAKEINTRESOURCEW(275));
    ASSERT_NE(found, nullptr);
    std::string expected(static_cast<const char*>(LockResource(LoadResource(panel, found))),
                         SizeofResource(panel, found));
    EXPECT_TRUE(model.SendHardwareAutoOffJob(printer, 1));
    // The device must report one received job before its bytes are compared with the resource.
    ASSERT_TRUE(device.WaitJobs(1));
    EXPECT_EQ(device.Jobs()[0], expected);
  }
  g_module = saved;
  FreeLibrary(panel);
  ClosePrinter(printer);
  device.Stop();
}

TEST_F(TabsTest, TopUnconstrainedOptionAfterInstallation) {
  Open(OEMCUIP_PRNPROP);
  POPTITEM mopier = tree_->Item("DeviceIsMopier");
  ASSERT_NE(mopier, nullptr);
  ASSERT_EQ(mopier->pOptType->Count, 4);
  // Option 3 carries the constraint overlay, so the choice must land below it.
  ASSERT_NE(mopier->pOptType->pOptParam[3].Flags & OPTPF_OVERLAY_WARNING_ICON, 0) << "Manual is constrained";
  // Earlier updates are cleared so only this call's reports are counted.
  tree_->ClearUpdates();
  EXPECT_TRUE(model_->SelectTopUnconstrainedOption(mopier, model_.get()));
  // Of the four options, 2 is the highest one without the overlay.
  EXPECT_EQ(mopier->Sel, 2);
  ASSERT_EQ(tree_->Updates().size(), 2u) << "options 1 and 2 reported";
  // The gates: after installation only while InstallationComplete is 1, else only when it is not.
  SetPrinterDword(u"InstallationComplete", 0);
  // With InstallationComplete at 0, gate 1 fails and gate 0 passes.
  EXPECT_FALSE(model_->CheckInstallationGates(model_.get(), 1));
  EXPECT_TRUE(model_->CheckInstallationGates(model_.get(), 0));
  // The disk and memory items.
  CPSUICBPARAM callback{};
  callback.pCurItem = tree_->Item("PrinterHardDisk");
  EXPECT_TRUE(model_->IsDiskOrMemoryItem(&callback, model_.get()));
  callback.pCurItem = mopier;
  EXPECT_FALSE(model_->IsDiskOrMemoryItem(&callback, model_.get()));
}

// ---- A real modeless sheet ----

std::vector<UINT>* g_notes = nullptr;

// Only kill-active and apply notifications are recorded, in arrival order. Other messages get
// FALSE and take the default handling.
INT_PTR CALLBACK PageProc(HWND, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_NOTIFY && g_notes) {
    UINT code = reinterpret_cast<NMHDR*>(lp)->code;
    if (code == PSN_KILLACTIVE || code == PSN_APPLY) g_notes->push_back(code);
    return TRUE;
  }
  return FALSE;
}

class SheetTest : public TabsTest {
 protected:
  void SetUp() override {
    TabsTest::SetUp();
      panel_ = LoadLibraryExW(kPanelPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(panel_, nullptr);
    // notes_ receives the page's notifications for the test's whole life. TearDown clears the
    // pointer before the module is freed.
    g_notes = &notes_;
  }
  void TearDown() override {
    // AutoCloseSheet may already have destroyed the sheet, hence the IsWindow check.
    if (sheet_ && IsWindow(sheet_)) DestroyWindow(sheet_);
    g_notes = nullptr;
    if (panel_) FreeLibrary(panel_);
    TabsTest::TearDown();
  }
  // A modeless sheet titled "Printing Preferences" with one page of the plug-in's templates.
  HWND OpenSheet() {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(page);
    page.hInstance = panel_;
    // The page template comes from the plug-in module loaded in SetUp, so panel_ must stay loaded
    // while the sheet lives.
    page.pszTemplate = MAKEINTRESOURCEW(IDD_DLG_ABOUTPAGE);
    page.pszTitle = u"About";
    page.dwFlags = PSP_USETITLE;
    page.pfnDlgProc = PageProc;
    HPROPSHEETPAGE pages[] = {CreatePropertySheetPageW(&page)};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_MODELESS;
    header.pszCaption = u"Printing Preferences";
    header.nPages = 1;
    header.phpage = pages;
    // With PSH_MODELESS, PropertySheetW returns the sheet's window handle in its INT_PTR result.
    sheet_ = reinterpret_cast<HWND>(PropertySheetW(&header));
    return sheet_;
  }
  // Gives null once the sheet is closed, which the auto-close test relies on.
  HWND Page() { return PropSheet_GetCurrentPageHwnd(sheet_); }
  static std::u16string Title(HWND window) {
    // The buffer takes up to 255 characters and a terminator.
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }

  HMODULE panel_ = nullptr;
  HWND sheet_ = nullptr;
  std::vector<UINT> notes_;
};

TEST_F(SheetTest, VersionInTheTitleOnce) {
  Open(OEMCUIP_DOCPROP);
  ASSERT_TRUE(IsWindow(OpenSheet()));
  ASSERT_NE(Page(), nullptr);
  EXPECT_TRUE(model_->AppendVersionToTitle(Page()));
  EXPECT_EQ(Title(sheet_), u"Printing Preferences (6.1.0.42)");
  // A second call finds the version already present: it returns FALSE and leaves the title as it
  // was.
  EXPECT_FALSE(model_->AppendVersionToTitle(Page()));
  EXPECT_EQ(Title(sheet_), u"Printing Preferences (6.1.0.42)");
  EXPECT_TRUE(platform::testing::SnapshotWindow(sheet_, platform::testing::PictureFolder() + "/version_title.png"));
}

struct CloseRow {
  const char* name;
  // installing is the InstallationComplete value, calvet writes ProcessingCalvet, updateNow sets
  // m_updateNow, commit is passed to AutoCloseSheet, and acts is its expected result.
  DWORD installing;
  bool calvet;
  bool updateNow;
  DWORD commit;
  bool acts;
};

class AutoCloseTest : public SheetTest, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(AutoCloseTest, UnattendedSheet) {
  const CloseRow& row = GetParam();
  SetPrinterDword(u"InstallationComplete", row.installing);
  if (row.calvet) {
    WCHAR key[64];
    // The key name carries this process's id, so only this process's sheet sees the flag.
    wsprintfW(key, u"Software\\Corvane\\QXProcID%u", GetCurrentProcessId());
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // 10 bytes hold "TRUE" as four UTF-16 units plus the terminator.
    RegSetValueExW(k, u"ProcessingCalvet", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"TRUE"), 10);
    RegCloseKey(k);
  }
  Open(OEMCUIP_DOCPROP);
  model_->m_updateNow = row.updateNow ? 1 : 0;
  ASSERT_TRUE(IsWindow(OpenSheet()));
  // The sheet is shown first so that hiding can be seen through IsWindowVisible.
  ShowWindow(sheet_, SW_SHOW);
  HWND page = Page();
  EXPECT_EQ(model_->AutoCloseSheet(page, printer_, row.commit), row.acts ? TRUE : FALSE);
  EXPECT_EQ(IsWindowVisible(sheet_) != FALSE, !row.acts);
  std::vector<UINT> expected;
  // Only a committing close sends notifications: kill-active, then apply.
  if (row.acts && row.commit) expected = {static_cast<UINT>(PSN_KILLACTIVE), static_cast<UINT>(PSN_APPLY)};
  EXPECT_EQ(notes_, expected);
  MSG msg{};
  // PM_REMOVE takes WM_QUIT off this thread's queue, so it cannot reach a later test.
  bool quit = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  EXPECT_EQ(quit, row.acts && row.commit && row.installing == 1) << "the installer's loop ends";
  // Outside the installer, a committing close destroys the sheet instead of ending a loop.
  if (row.acts && row.commit && row.installing != 1) {
    EXPECT_EQ(Page(), nullptr) << "the sheet was closed";
  }
}

// Each row is one caller. The installer with commit 0 only hides the sheet, and a sheet with none
// of the three triggers stays open and returns FALSE.
INSTANTIATE_TEST_SUITE_P(Callers, AutoCloseTest,
                         ::testing::Values(CloseRow{"InstallerHides", 1, false, false, 0, true},
                                           CloseRow{"InstallerApplies", 1, false, false, 1, true},
                                           CloseRow{"TicketConversionCloses", 0, true, false, 1, true},
                                           CloseRow{"UpdateNowCloses", 0, false, true, 1, true},
                                           CloseRow{"UserSheetStays", 0, false, false, 1, false}),
                         [](const ::testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

}  // namespace
