// The plug-in's items of the core driver's trees (Layout Options, the roll items), the tree
// callbacks the common property sheet calls and the slider behind the Change buttons, driven
// through the core driver host's trees of the test printers.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CTreeViewSlider.h"
#include "CUIPlugin.h"
#include "DocumentTreeContext.h"
#include "FeatureModelTestSupport.h"
#include "SimPrinter.h"
#include "TreeCallbacks.h"
#include "platform/PropertySheets.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::PrinterModel;

// Adds a CUIPlugin to the fixture. Its own feature model is wired to the same tree as the
// fixture's model_. Each test calls Install and then OpenPlugin before it builds any items.
class TreesTest : public FeatureModelFixture {
 protected:
  // The modal hook and the UI script are cleared first, so a lambda that captures this test's
  // locals cannot drive a dialog later. The plug-in goes before the base tear-down because its
  // model points at the tree's param and devmode, which that tear-down releases.
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    platform::testing::ResetUiScript();
    plugin_.reset();
    FeatureModelFixture::TearDown();
  }
  // A tree of `mode` with `items` plug-in items, and a plug-in object working on it.
  void OpenPlugin(DWORD mode, DWORD items) {
    // Open also builds the fixture's own model_. The plug-in gets a second model, wired the same
    // way just below.
    Open(mode);
    // Gives the tree `items` plug-in item slots, which Oem(i) indexes. Tests that touch only core
    // items pass 0.
    tree_->PrepareOemItems(items);
    plugin_ = std::make_unique<CUIPlugin>();
    CFeatureModel& model = plugin_->FeatureModel();
    model.SetStringModule(strings_);
    model.m_param = tree_->Param();
    model.m_privateDevmode = Oem();
    // Only document-properties trees read the device model. Device-settings trees skip it.
    if (mode == OEMCUIP_DOCPROP) model.ReadDeviceModel();
    model.ReadPdlType();
    // Runs after the model has its string module, its tree and its devmode.
    plugin_->LoadFeatureXmlFile();
    // As the host does: the driver UI first, then the core helper the plug-in asks for.
    plugin_->PublishDriverInterface(tree_->DriverServices());
    plugin_->PublishDriverInterface(tree_->DriverServices());
  }
  // The driver's key of the installed model in the machine registry (HideNativeUI lives there).
  void SetHideNativeUI(PrinterModel model) {
    // The first call has no buffer and only reports the size needed. The second call fills the
    // level-2 record, whose pEnvironment names the environment key.
    DWORD needed = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, info.data(), needed, &needed));
    // The key is Environments\<environment>\Drivers\version-3\<driver name of the model> under the
    // temporary machine's HKEY_LOCAL_MACHINE.
    std::u16string path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" +
                          std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pEnvironment) +
                          u"\\Drivers\\version-3\\" + qxtest::DriverName(model);
    HKEY key = nullptr;
    // RegCreateKeyExW opens the key if it exists and creates it otherwise.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExW(key, u"HideNativeUI", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    RegCloseKey(key);
  }
  // Stores a 16-byte binary PrintProcCaps_EMF value. LayoutRow sets it only for the
  // WithReversePageOrder and NativeUiHidden rows.
  void SetEmfPageOrder() {
    DWORD caps[4] = {16, 1, 1, 0};
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(caps), sizeof(caps)),
              DWORD(ERROR_SUCCESS));
  }
  // Writes a REG_SZ under QXBIDIInfo in the per-user store. The byte count includes the
  // terminator: "24 in." is 6 characters, so (6 + 1) * 2 = 14 bytes.
  void StoreDeviceValue(const char16_t* name, const std::u16string& value) {
    CTabData store;
    ASSERT_TRUE(store.WriteUserSetting(printer_, TRUE, u"QXBIDIInfo", name, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * 2), REG_SZ));
  }
  // Declaring Oem(DWORD) here would hide the base Oem() for devmode bytes; the using-declaration
  // below keeps both overloads visible.
  OPTITEM& Oem(DWORD i) { return tree_->Param()->pOEMOptItems[i]; }
  using FeatureModelFixture::Oem;

  std::unique_ptr<CUIPlugin> plugin_;
};

// ---- Layout Options ----

struct LayoutRow {
  // Used only as the suffix of the generated test name.
  const char* name;
  bool emfPageOrder;
  bool nativeUiHidden;
  // Compared against the absence of OPTIF_HIDE on the group item, Oem(0).
  bool groupShown;
  // Compared against the absence of OPTIF_HIDE on the page-order item, Oem(2).
  bool pageOrderShown;
};

class LayoutOptionsTest : public TreesTest, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(LayoutOptionsTest, GroupOrientationAndPageOrder) {
  const LayoutRow& row = GetParam();
  // Setup order matters: printer data and the driver key are set before OpenPlugin, so the plug-in
  // sees them when it reads the tree.
  Install(PrinterModel::InkJet);
  if (row.emfPageOrder) SetEmfPageOrder();
  if (row.nativeUiHidden) SetHideNativeUI(PrinterModel::InkJet);
  OpenPlugin(OEMCUIP_DOCPROP, 3);
  // Set before BuildDocumentItems, so the orientation item is built with Sel 1 (Landscape).
  tree_->Param()->pPublicDM->dmOrientation = DMORIENT_LANDSCAPE;
  // The three slots are the group (0), the orientation (1) and the page order (2).
  EXPECT_EQ(plugin_->GetDocumentItemCount(), 3u);
  ASSERT_TRUE(plugin_->BuildDocumentItems());

  const OPTITEM& group = Oem(0);
  EXPECT_EQ(Text(group.pName), u"Layout Options");
  EXPECT_EQ(group.Level, 1);
  EXPECT_EQ(group.pOptType, nullptr);
  EXPECT_EQ(group.HelpIndex, 15251u);
  // The group's extension is the plug-in's shared help record, so the group and its children point
  // at one help source.
  EXPECT_EQ(group.pOIExt, plugin_->ItemHelp());
  EXPECT_EQ(!(group.Flags & OPTIF_HIDE), row.groupShown);

  // The orientation shares the core item's option type, relabelled and without icons.
  const OPTITEM& orientation = Oem(1);
  POPTITEM core = tree_->Item("Orientation");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(orientation.DMPubID, 103);
  EXPECT_EQ(orientation.Level, 2);
  EXPECT_EQ(orientation.HelpIndex, 15200u);
  EXPECT_EQ(orientation.Sel, 1) << "the devmode is landscape";
  // Sharing the pointer means option changes made on the core item also show on the plug-in's
  // item.
  EXPECT_EQ(orientation.pOptType, core->pOptType);
  EXPECT_EQ(Text(core->pOptType->pOptParam[0].pData), u"Portrait");
  EXPECT_EQ(Text(core->pOptType->pOptParam[1].pData), u"Landscape");
  EXPECT_EQ(core->pOptType->pOptParam[1].IconID, 0u);
  EXPECT_FALSE(orientation.Flags & OPTIF_HIDE) << "a child stays when its group is hidden";

  const OPTITEM& order = Oem(2);
  EXPECT_EQ(order.DMPubID, 104);
  EXPECT_EQ(order.HelpIndex, 15201u);
  EXPECT_EQ(Text(order.pOptType->pOptParam[0].pData), u"Front to Back");
  EXPECT_EQ(Text(order.pOptType->pOptParam[1].pData), u"Back to Front");
  EXPECT_EQ(!(order.Flags & OPTIF_HIDE), row.pageOrderShown);

  // The tree's callback and context.
  EXPECT_EQ(tree_->Param()->OEMCUIPCallback, &DocumentTreeCallback);
  // pOEMUserData is the context the callback gets back. It ties the callback to this plug-in and
  // its model.
  auto* context = static_cast<DocumentTreeContext*>(tree_->Param()->pOEMUserData);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->model, &plugin_->FeatureModel());
  EXPECT_EQ(context->plugin, plugin_.get());

  if (row.nativeUiHidden) {
    // Every core item without a public id is hidden and reported.
    tree_->ClearUpdates();
    plugin_->HideNativeItems();
    size_t unnamed = 0;
    for (DWORD i = 0; i < tree_->Param()->cDrvOptItems; ++i) {
      const OPTITEM& item = tree_->Param()->pDrvOptItems[i];
      if (item.DMPubID == 0) {
        ++unnamed;
        EXPECT_TRUE(item.Flags & OPTIF_HIDE) << i;
      }
    }
    // At least one report per item without a public id; other reports may come too.
    EXPECT_GE(tree_->Updates().size(), unnamed);
    // The dry-time item is either missing for this printer or among the hidden ones.
    EXPECT_TRUE(tree_->Item("QXDryTimeOption") == nullptr || (tree_->Item("QXDryTimeOption")->Flags & OPTIF_HIDE));
  }
}

// The lambda turns each row's name into the test-name suffix, e.g.
// LayoutOptionsTest.GroupOrientationAndPageOrder/NativeUiHidden.
INSTANTIATE_TEST_SUITE_P(Printers, LayoutOptionsTest,
                         ::testing::Values(LayoutRow{"WithoutReversePageOrder", false, false, false, true},
                                           LayoutRow{"WithReversePageOrder", true, false, true, true},
                                           LayoutRow{"NativeUiHidden", true, true, false, false}),
                         [](const ::testing::TestParamInfo<LayoutRow>& info) { return info.param.name; });

// The Laser printer's tree has no Orientation item.
TEST_F(TreesTest, WithoutOrientationItemOnlyTheGroupIsBuilt) {
  Install(PrinterModel::Laser);
  OpenPlugin(OEMCUIP_DOCPROP, 3);
  ASSERT_EQ(tree_->Item("Orientation"), nullptr);
  ASSERT_TRUE(plugin_->BuildDocumentItems());
  EXPECT_EQ(Oem(0).cbSize, sizeof(OPTITEM));
  // A cbSize of 0 marks a slot the plug-in left unfilled.
  EXPECT_EQ(Oem(1).cbSize, 0u) << "no orientation item";
  EXPECT_EQ(Oem(2).DMPubID, 104) << "the page order is the host's own";
}

// ---- Roll items ----

struct RollRow {
  // Used only as the suffix of the generated test name.
  const char* name;
  const char16_t* roll1;  // stored width, null: none
  const char16_t* roll2;
  // Expected OPTIF_DISABLED on Oem(4), the first roll's custom-width item.
  bool roll1Disabled;
  // Expected OPTIF_DISABLED on Oem(9), the second roll's custom-width item.
  bool roll2Disabled;
};

class RollItemsTest : public TreesTest, public ::testing::WithParamInterface<RollRow> {};

TEST_P(RollItemsTest, CustomWidthUsableOnlyWithTheCustomWidth) {
  const RollRow& row = GetParam();
  Install(PrinterModel::LargeFormat);
  CTabData store;
  // Runs before StoreDeviceValue writes into the per-user store. The next test, which skips this
  // step, stores nothing.
  store.EnsureUserStoreGuid(u"Printer");
  // 0 here; RollItemsStayEmptyDuringInstallation sets 1, and then every roll slot stays empty.
  SetPrinterDword(u"InstallationComplete", 0);
  if (row.roll1) StoreDeviceValue(u"Roll1Width", row.roll1);
  if (row.roll2) StoreDeviceValue(u"Roll2Width", row.roll2);
  OpenPlugin(OEMCUIP_PRNPROP, 10);
  // Cleared so that the last report checked below comes from BuildRollMediaItems.
  tree_->ClearUpdates();
  ASSERT_TRUE(plugin_->BuildRollMediaItems());
  // Slots 0-4 and 5-9 form one block per roll, and each block starts with an item that has no
  // public id.
  const BYTE ids[10] = {0, 109, 111, 107, 105, 0, 110, 112, 108, 106};
  for (DWORD i = 0; i < 10; ++i) EXPECT_EQ(Oem(i).DMPubID, ids[i]) << i;
  EXPECT_EQ(Text(Oem(0).pName), u"Paper Loaded on Roll 1");
  EXPECT_EQ(Text(Oem(8).pName), u"Width");
  ASSERT_NE(Oem(8).pOptType, nullptr);
  // Custom is the last of the four widths (index 3). ListedWidthDisablesTheCustomWidth selects the
  // same index through Sel = 3.
  ASSERT_EQ(Oem(8).pOptType->Count, 4);
  EXPECT_EQ(Text(Oem(8).pOptType->pOptParam[3].pData), u"Custom");
  EXPECT_EQ(Oem(7).pOptType->Count, 2) << "the roll types";
  // The rows show the custom width stays enabled for "Custom" in any case or with nothing stored,
  // and is disabled for a listed width or for "Custom forms".
  EXPECT_EQ(bool(Oem(4).Flags & OPTIF_DISABLED), row.roll1Disabled);
  EXPECT_EQ(bool(Oem(9).Flags & OPTIF_DISABLED), row.roll2Disabled);
  // The core driver's InstalledRolls item loses its help and is reported.
  EXPECT_EQ(tree_->Item("InstalledRolls")->HelpIndex, static_cast<DWORD>(-1));
  ASSERT_FALSE(tree_->Updates().empty());
  EXPECT_EQ(tree_->Updates().back().first, "InstalledRolls");
  // The context keeps the printer's name and the help path apart.
  EXPECT_EQ(tree_->Param()->OEMCUIPCallback, &DeviceSettingsTreeCallback);
  // The Device Settings tree gets a DeviceTreeContext, not the DocumentTreeContext of the document
  // tree.
  auto* context = static_cast<DeviceTreeContext*>(tree_->Param()->pOEMUserData);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(std::u16string(context->printerName), u"Printer");
  EXPECT_EQ(context->stringModule, strings_);
}

// The rows differ only in the stored widths, so each name says which stored value is being
// checked.
INSTANTIATE_TEST_SUITE_P(
    Widths, RollItemsTest,
    ::testing::Values(RollRow{"NothingStored", nullptr, nullptr, false, false},
                      RollRow{"CustomOnBothRolls", u"Custom", u"Custom", false, false},
                      RollRow{"CaseIgnored", u"custom", u"CUSTOM", false, false},
                      RollRow{"ListedWidths", u"24 in.", u"44 in.", true, true},
                      RollRow{"TheCustomFormsHeadingIsNotCustom", u"Custom forms", u"Custom forms", true, true}),
    [](const ::testing::TestParamInfo<RollRow>& info) { return info.param.name; });

TEST_F(TreesTest, RollItemsStayEmptyDuringInstallation) {
  Install(PrinterModel::LargeFormat);
  SetPrinterDword(u"InstallationComplete", 1);
  OpenPlugin(OEMCUIP_PRNPROP, 10);
  ASSERT_TRUE(plugin_->BuildRollMediaItems());
  // A cbSize of 0 on every one of the 10 slots means nothing was built.
  for (DWORD i = 0; i < 10; ++i) EXPECT_EQ(Oem(i).cbSize, 0u) << i;
  // The callback is installed even though no items were built.
  EXPECT_EQ(tree_->Param()->OEMCUIPCallback, &DeviceSettingsTreeCallback);
}

// ---- Document tree callback ----

TEST_F(TreesTest, DryTimeChangeButtonFollowsItsOption) {
  Install(PrinterModel::LargeFormat);
  SetPrinterDword(u"InstallationComplete", 0);
  OpenPlugin(OEMCUIP_DOCPROP, 3);
  ASSERT_TRUE(plugin_->BuildDocumentItems());
  // Attaches a Change button to the dry-time option item; the OPTIF_EXT_HIDE flag on that item
  // shows or hides it.
  plugin_->FeatureModel().AddChangeButton(u"QXDryTimeOption", 4637);
  POPTITEM dry = tree_->Item("QXDryTimeOption");
  ASSERT_NE(dry, nullptr);
  // The button starts hidden while the option is not Manual.
  ASSERT_TRUE(dry->Flags & OPTIF_EXT_HIDE);
  ASSERT_TRUE(tree_->Select("QXDryTimeOption", "Manual"));
  // Changing the selection must return OPTIF_CHANGED so the property sheet redraws the item with
  // its new button state.
  EXPECT_EQ(tree_->SendCallback(CPSUICB_REASON_SEL_CHANGED, dry, 0), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_FALSE(dry->Flags & OPTIF_EXT_HIDE);
  // Back at Automatic the value is the driver's default again, whatever the slider chose.
  ASSERT_TRUE(tree_->Select("QXDryTime", "DRY_120"));
  ASSERT_TRUE(tree_->Select("QXDryTimeOption", "Automatic"));
  EXPECT_EQ(tree_->SendCallback(CPSUICB_REASON_SEL_CHANGED, dry, 1), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_TRUE(dry->Flags & OPTIF_EXT_HIDE);
  // DRY_120 was set directly; switching to Automatic overwrites it with DRY_0.
  EXPECT_EQ(tree_->Setting("QXDryTime"), "DRY_0");
}

TEST_F(TreesTest, StartOnStandardPageClosesOnceWithoutApplying) {
  Install(PrinterModel::InkJet);
  OpenPlugin(OEMCUIP_DOCPROP, 3);
  ASSERT_TRUE(plugin_->BuildDocumentItems());
  // Setting the flag makes the next SETACTIVE leave the sheet without applying. The flag is then
  // cleared, so a second SETACTIVE behaves normally.
  plugin_->FeatureModel().m_startOnStandardPage = 1;
  EXPECT_EQ(tree_->SendCallback(CPSUICB_REASON_SETACTIVE, nullptr), CPSUICB_ACTION_NO_APPLY_EXIT);
  EXPECT_EQ(plugin_->FeatureModel().m_startOnStandardPage, 0u);
  EXPECT_NE(tree_->SendCallback(CPSUICB_REASON_SETACTIVE, nullptr), CPSUICB_ACTION_NO_APPLY_EXIT);
  // A tree without a private devmode is left alone.
  OEMCUIPPARAM copy = *tree_->Param();
  copy.pOEMDM = nullptr;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof(cb);
  plugin_->FeatureModel().m_startOnStandardPage = 1;
  EXPECT_EQ(DocumentTreeCallback(&cb, &copy), CPSUICB_ACTION_NONE);
  EXPECT_EQ(plugin_->FeatureModel().m_startOnStandardPage, 1u);
}

// ---- Device Settings tree callback ----

TEST_F(TreesTest, UpdateNowRunsOnceAndShowsTheCommunicationError) {
  // The test clock is in place before the callback runs and is restored at the end.
  platform::testing::UseTestClock();
  Install(PrinterModel::InkJet);
  SetPrinterDword(u"InstallationComplete", 0);
  OpenPlugin(OEMCUIP_PRNPROP, 0);
  ASSERT_TRUE(plugin_->BuildRollMediaItems());
  // The scripted answer closes the message box with IDOK, so the callback returns without waiting
  // for input.
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  POPTITEM update = tree_->Item("AutoConfiguration");
  ASSERT_NE(update, nullptr);
  update->Sel = 1;  // "Update Now", as a person chose it
  tree_->SendCallback(CPSUICB_REASON_SEL_CHANGED, update, 0);
  int boxes = 0;
  // Counts every message box the callback showed. Exactly one is expected, and it mentions the
  // communication error.
  for (const auto& call : platform::testing::UiCalls()) {
    if (call.kind == "MessageBox") {
      ++boxes;
      EXPECT_NE(call.text.find(u"communication error"), std::u16string::npos);
    }
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(tree_->Setting("AutoConfiguration"), "Off") << "back at the previous choice";
  EXPECT_EQ(tree_->Callbacks().size(), 1u) << "the reports inside the callback call it no more";
  platform::testing::UseRealClock();
}

struct CustomWidthRow {
  const char* name;
  // The text put into the custom-width edit buffer before the callback.
  const char16_t* typed;
  // The text the callback leaves in the buffer.
  const char16_t* kept;
  // The units label expected in the item's first option; "" stands for a null label.
  const char16_t* units;
};

class CustomWidthCallbackTest : public TreesTest, public ::testing::WithParamInterface<CustomWidthRow> {};

TEST_P(CustomWidthCallbackTest, CheckedFormattedAndLabelled) {
  const CustomWidthRow& row = GetParam();
  Install(PrinterModel::LargeFormat);
  CTabData store;
  store.EnsureUserStoreGuid(u"Printer");
  SetPrinterDword(u"InstallationComplete", 0);
  OpenPlugin(OEMCUIP_PRNPROP, 10);
  ASSERT_TRUE(plugin_->BuildRollMediaItems());
  OPTITEM& custom = Oem(4);
  ASSERT_NE(custom.pSel, nullptr);
  // Copies at most 256 characters, terminator included, into the item's edit buffer, as if a
  // person typed them.
  lstrcpynW(custom.pSel, row.typed, 256);
  EXPECT_EQ(tree_->SendCallback(CPSUICB_REASON_SEL_CHANGED, &custom, 0), CPSUICB_ACTION_NONE);
  EXPECT_EQ(std::u16string(custom.pSel), row.kept);
  // A null pData is compared as the empty string, which is how the Unknown row is checked.
  EXPECT_EQ(custom.pOptType->pOptParam[0].pData ? Text(custom.pOptType->pOptParam[0].pData) : u"", row.units);
}

// Worked cases: "20.5" stays as typed; "20,5" becomes "20.00"; "50" is cut to the roll's limit
// "36.00"; "Unknown" keeps its text and loses the units.
INSTANTIATE_TEST_SUITE_P(Widths, CustomWidthCallbackTest,
                         ::testing::Values(CustomWidthRow{"DecimalStays", u"20.5", u"20.5", u"inches"},
                                           CustomWidthRow{"CommaRewritten", u"20,5", u"20.00", u"inches"},
                                           CustomWidthRow{"BeyondTheRollLimit", u"50", u"36.00", u"inches"},
                                           CustomWidthRow{"UnknownClearsTheUnits", u"Unknown", u"Unknown", u""}),
                         [](const ::testing::TestParamInfo<CustomWidthRow>& info) { return info.param.name; });

// Selecting a listed width resets the custom width to "Unknown", clears its units and disables it,
// marked OPTIF_CHANGED so the sheet redraws it.
TEST_F(TreesTest, ListedWidthDisablesTheCustomWidth) {
  Install(PrinterModel::LargeFormat);
  CTabData store;
  store.EnsureUserStoreGuid(u"Printer");
  SetPrinterDword(u"InstallationComplete", 0);
  OpenPlugin(OEMCUIP_PRNPROP, 10);
  ASSERT_TRUE(plugin_->BuildRollMediaItems());
  OPTITEM& width = Oem(3);
  OPTITEM& custom = Oem(4);
  // Index 3 is Custom, the last of the four widths.
  width.Sel = 3;  // Custom
  EXPECT_EQ(tree_->SendCallback(CPSUICB_REASON_SEL_CHANGED, &width, 0), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_FALSE(custom.Flags & OPTIF_DISABLED);
  width.Sel = 0;  // 24 in.
  tree_->SendCallback(CPSUICB_REASON_SEL_CHANGED, &width, 3);
  EXPECT_TRUE(custom.Flags & OPTIF_DISABLED);
  EXPECT_TRUE(custom.Flags & OPTIF_CHANGED);
  EXPECT_EQ(std::u16string(custom.pSel), u"Unknown");
  EXPECT_EQ(custom.pOptType->pOptParam[0].pData, nullptr);
}

// ---- Slider ----

struct SliderRow {
  const char* name;
  // The printer installed for the row; its driver decides the slider's range and labels.
  PrinterModel model;
  // The feature whose setting the slider writes: QXInkVolume for Unidrv, JCLQXInkVolume for
  // PostScript.
  const char* valueFeature;
  // The slider's maximum; the minimum is always 1.
  int maximum;
  const char16_t* left;
  const char16_t* right;
};

// Drives the ink-volume slider dialog opened by the Change button, through the modal hook.
class SliderTest : public TreesTest, public ::testing::WithParamInterface<SliderRow> {
 protected:
  // Runs the Change button of the ink volume; `drive` works the slider dialog.
  LONG Push(std::function<void(HWND)> drive, HWND dialog = nullptr) {
    platform::testing::SetModalHook(drive);
    return tree_->SendCallback(CPSUICB_REASON_EXTPUSH, tree_->Item("QXInkVolumeOption"), 1, dialog);
  }
  // TBM_SETPOS does not notify the parent, so WM_HSCROLL is sent by hand to make the dialog react
  // as if the thumb had moved.
  static void Slide(HWND dialog, int position) {
    HWND bar = GetDlgItem(dialog, IDC_SLIDER_TREEVIEWSLIDER);
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
    SendMessageW(dialog, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(bar));
  }
  // Sends WM_COMMAND with notification code 0 and the control's handle, as a button click does.
  static void Click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
};

TEST_P(SliderTest, RangeLabelsAndOk) {
  const SliderRow& row = GetParam();
  Install(row.model);
  OpenPlugin(OEMCUIP_DOCPROP, 3);
  ASSERT_TRUE(plugin_->BuildDocumentItems());
  // The Change button works only while the option item is Manual.
  ASSERT_TRUE(tree_->Select("QXInkVolumeOption", "Manual"));
  int minimum = 0, maximum = 0, position = 0;
  std::u16string left, right, caption;
  Push([&](HWND dialog) {
    HWND bar = GetDlgItem(dialog, IDC_SLIDER_TREEVIEWSLIDER);
    minimum = int(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0));
    maximum = int(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0));
    position = int(SendMessageW(bar, TBM_GETPOS, 0, 0));
    WCHAR text[64] = {};
    GetDlgItemTextW(dialog, IDC_STA_LESS, text, 64);
    left = text;
    GetDlgItemTextW(dialog, IDC_STA_MORE, text, 64);
    right = text;
    GetWindowTextW(dialog, text, 64);
    caption = text;
    EXPECT_TRUE(platform::testing::SnapshotWindow(
        dialog, platform::testing::PictureFolder() + "/tree_slider_" + row.name + ".png"));
    // Position 2 at OK writes INK_2 and sets m_inkVolumeIndex to 1. The index is the position
    // minus 1.
    Slide(dialog, 2);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, row.maximum);
  EXPECT_EQ(position, 3) << "the current option INK_3";
  EXPECT_EQ(left, row.left);
  EXPECT_EQ(right, row.right);
  EXPECT_EQ(caption, u"Ink Volume Value") << "the name of the value feature's item";
  EXPECT_EQ(tree_->Setting(row.valueFeature), "INK_2");
  EXPECT_EQ(plugin_->FeatureModel().m_inkVolumeIndex, 1);
}

// The Unidrv row reaches 5 with "Most"; the PostScript row reaches 4 with "More" and writes the
// JCL feature.
INSTANTIATE_TEST_SUITE_P(Drivers, SliderTest,
                         ::testing::Values(SliderRow{"Unidrv", PrinterModel::LargeFormat, "QXInkVolume", 5, u"Least",
                                                     u"Most"},
                                           SliderRow{"PostScript", PrinterModel::Laser, "JCLQXInkVolume", 4, u"Least",
                                                     u"More"}),
                         [](const ::testing::TestParamInfo<SliderRow>& info) { return info.param.name; });

// What the Option item shows after the slider: Manual stays unless the value is the driver's
// default (INK_3), which is what Automatic gives.
struct SliderOutcomeRow {
  const char* name;
  const char* before;  // the value when the Change button is pressed
  int position;        // the slider's position at OK; 0: Cancel
  // The ink volume expected after the dialog closes.
  const char* value;
  // The option item's setting expected after the dialog, Manual or Automatic.
  const char* option;
  // The value the EXTPUSH callback must return.
  LONG answer;
};

// Without this, gtest would print the row's raw bytes in failure messages instead of its name.
void PrintTo(const SliderOutcomeRow& row, std::ostream* os) { *os << row.name; }

class SliderOutcomeRows : public TreesTest, public ::testing::WithParamInterface<SliderOutcomeRow> {};

TEST_P(SliderOutcomeRows, ManualStaysUnlessTheDefaultIsChosen) {
  const SliderOutcomeRow& row = GetParam();
  Install(PrinterModel::LargeFormat);
  SetPrinterDword(u"InstallationComplete", 0);
  OpenPlugin(OEMCUIP_DOCPROP, 3);
  ASSERT_TRUE(plugin_->BuildDocumentItems());
  ASSERT_TRUE(tree_->Select("QXInkVolumeOption", "Manual"));
  ASSERT_TRUE(tree_->Select("QXInkVolume", row.before));
  platform::testing::SetModalHook([&](HWND dialog) {
    HWND bar = GetDlgItem(dialog, IDC_SLIDER_TREEVIEWSLIDER);
    int id = IDCANCEL;
    // Position 0 means Cancel, so only a non-zero row moves the slider and presses OK.
    if (row.position) {
      SendMessageW(bar, TBM_SETPOS, TRUE, row.position);
      SendMessageW(dialog, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(bar));
      id = IDOK;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  });
  POPTITEM option = tree_->Item("QXInkVolumeOption");
  // The callback returns OPTIF_CHANGED only when the option item flips to Automatic and needs a
  // redraw.
  EXPECT_EQ(tree_->SendCallback(CPSUICB_REASON_EXTPUSH, option, 1), row.answer);
  EXPECT_EQ(tree_->Setting("QXInkVolume"), row.value);
  EXPECT_EQ(tree_->Setting("QXInkVolumeOption"), row.option);
  EXPECT_EQ((option->Flags & OPTIF_EXT_HIDE) != 0, std::strcmp(row.option, "Automatic") == 0)
      << "the Change button shows exactly while the item is Manual";
}

// Worked case "default_value": starting at INK_5 and sliding to 3 gives INK_3, the default, so the
// option becomes Automatic. Cancelling while at INK_3 does the same.
INSTANTIATE_TEST_SUITE_P(
    Rows, SliderOutcomeRows,
    ::testing::Values(SliderOutcomeRow{"other_value", "INK_3", 5, "INK_5", "Manual", CPSUICB_ACTION_NONE},
                      SliderOutcomeRow{"default_value", "INK_5", 3, "INK_3", "Automatic", CPSUICB_ACTION_OPTIF_CHANGED},
                      SliderOutcomeRow{"cancel_at_other_value", "INK_4", 0, "INK_4", "Manual", CPSUICB_ACTION_NONE},
                      SliderOutcomeRow{"cancel_at_default", "INK_3", 0, "INK_3", "Automatic",
                                       CPSUICB_ACTION_OPTIF_CHANGED}),
    [](const ::testing::TestParamInfo<SliderOutcomeRow>& info) { return std::string(info.param.name); });

// A window standing for the property sheet: it records PSM_CHANGED and PSM_UNCHANGED.
std::vector<UINT> g_sheetMessages;
// Passes every message on to DefWindowProcW, so the window acts as a plain window apart from the
// recording.
LRESULT CALLBACK SheetStandIn(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == PSM_CHANGED || msg == PSM_UNCHANGED) g_sheetMessages.push_back(msg);
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(SliderTest, NoNetChangeStillSelectsAndCancelLeavesEverything) {
  Install(PrinterModel::LargeFormat);
  OpenPlugin(OEMCUIP_DOCPROP, 3);
  ASSERT_TRUE(plugin_->BuildDocumentItems());
  ASSERT_TRUE(tree_->Select("QXInkVolumeOption", "Manual"));
  WNDCLASSW wc{};
  wc.lpfnWndProc = &SheetStandIn;
  wc.lpszClassName = u"SliderSheetStandIn";
  RegisterClassW(&wc);
  HWND sheet = CreateWindowExW(0, u"SliderSheetStandIn", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  HWND page = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
  g_sheetMessages.clear();
  // The slider starts at the feature's option (INK_5); the remembered index is INK_3's. Back at the
  // remembered position the sheet hears "unchanged", and the option is selected all the same.
  plugin_->FeatureModel().m_inkVolumeIndex = 2;
  ASSERT_TRUE(tree_->Select("QXInkVolume", "INK_5"));
  int start = 0;
  Push(
      [&](HWND dialog) {
        start = int(SendMessageW(GetDlgItem(dialog, IDC_SLIDER_TREEVIEWSLIDER), TBM_GETPOS, 0, 0));
        // The slider goes from 5 through 1 back to 3, the remembered position, so the sheet hears
        // PSM_UNCHANGED even though the setting moves from INK_5 to INK_3.
        Slide(dialog, 1);
        Slide(dialog, 3);
        Click(dialog, IDOK);
      },
      page);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(g_sheetMessages, std::vector<UINT>{PSM_UNCHANGED});
  EXPECT_EQ(tree_->Setting("QXInkVolume"), "INK_3");
  // Cancel and the close box: nothing selected, nothing told.
  for (bool closeBox : {false, true}) {
    g_sheetMessages.clear();
    Push(
        [&](HWND dialog) {
          Slide(dialog, 1);
          if (closeBox) {
            SendMessageW(dialog, WM_CLOSE, 0, 0);
          } else {
            Click(dialog, IDCANCEL);
          }
        },
        page);
    EXPECT_TRUE(g_sheetMessages.empty());
    EXPECT_EQ(tree_->Setting("QXInkVolume"), "INK_3");
    // Closing without OK keeps the remembered index at 2 and the setting at INK_3.
    EXPECT_EQ(plugin_->FeatureModel().m_inkVolumeIndex, 2);
  }
  // A real change tells the sheet.
  g_sheetMessages.clear();
  Push(
      [&](HWND dialog) {
        // Position 4 differs from the remembered index, so the sheet is told PSM_CHANGED and the
        // setting becomes INK_4.
        Slide(dialog, 4);
        Click(dialog, IDOK);
      },
      page);
  EXPECT_EQ(g_sheetMessages, std::vector<UINT>{PSM_CHANGED});
  EXPECT_EQ(tree_->Setting("QXInkVolume"), "INK_4");
  DestroyWindow(sheet);
}

}  // namespace

namespace {

// The automatic power-off changed in the Device Settings tree and applied: the job reaches the
// device through the language monitor; applied without a change, nothing is sent.
TEST(TreeApplyTest, HardwareAutoOffChangedAndAppliedReachesTheDevice) {
  // Builds its own machine and a simulated device instead of using the fixture, so the device can
  // record the jobs that reach it.
  platform::testing::TempMachine machine;
  qxsim::SimPrinter device;
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", PrinterModel::InkJet, &why, &device, qxtest::DeviceId({}))) << why;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer, &defaults));
  DWORD zero = 0;
  // InstallationComplete is set to 0, as in the roll tests that build their items.
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4);
  // The plug-in's jobs come from its module's resources.
  HMODULE panel = LoadLibraryExW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\drvpanel.dll", nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(panel, nullptr);
  // g_module is pointed at the driver panel module so the plug-in loads its jobs from there. It is
  // restored after the inner scope.
  HMODULE saved = g_module;
  g_module = panel;
  {
    // The inner scope destroys the tree and the plug-in before g_module is restored and the module
    // is freed.
    platform::testing::CoreDriverTree tree(printer, OEMCUIP_PRNPROP);
    ASSERT_TRUE(tree.Ok());
    CUIPlugin plugin;
    plugin.FeatureModel().m_param = tree.Param();
    ASSERT_TRUE(plugin.BuildRollMediaItems());
    // Applying with nothing changed leaves the flag at 0. The single job counted below shows
    // nothing was sent here.
    tree.SendCallback(CPSUICB_REASON_APPLYNOW, nullptr);
    EXPECT_EQ(plugin.FeatureModel().m_hardwareAutoOffChanged, 0u);
    POPTITEM off = tree.Item("QXHardwareAutoOff");
    ASSERT_NE(off, nullptr);
    // The setting must be selected before the SEL_CHANGED callback, which sets the change flag.
    ASSERT_TRUE(tree.Select("QXHardwareAutoOff", "TRUE"));
    tree.SendCallback(CPSUICB_REASON_SEL_CHANGED, off, 0);
    EXPECT_EQ(plugin.FeatureModel().m_hardwareAutoOffChanged, 1u);
    tree.SendCallback(CPSUICB_REASON_APPLYNOW, nullptr);
    ASSERT_TRUE(device.WaitJobs(1));
    // The job sent must equal this resource of the panel module, compared byte for byte.
    HRSRC found = FindResourceW(panel, MAKEINTRESOURCEW(403), MAKEINTRESOURCEW(275));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(device.Jobs().size(), 1u) << "nothing before the change";
    EXPECT_EQ(device.Jobs()[0], std::string(static_cast<const char*>(LockResource(LoadResource(panel, found))),
                                            SizeofResource(panel, found)));
    // Clears the model's pointer into the tree before both objects leave the scope.
    plugin.FeatureModel().m_param = nullptr;
  }
  g_module = saved;
  FreeLibrary(panel);
  // The printer is closed and the simulated device stopped only after the module is freed.
  ClosePrinter(printer);
  device.Stop();
}

}  // namespace
