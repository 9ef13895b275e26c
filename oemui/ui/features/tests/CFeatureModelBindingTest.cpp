// The binding of core-driver features to real combo boxes and check boxes of a test dialog, the
// owner-drawn option list, and hiding the items the pages and the Device Settings own.
#include "FeatureModelTestSupport.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::PrinterModel;
namespace PD = PrivateDevmode;

// Set only by the owner-drawn test and cleared in TearDown; while it is null, WM_DRAWITEM falls
// through to DefWindowProcW.
CFeatureModel* g_drawingModel = nullptr;

// The test dialog: draws its owner-drawn option combo box through the feature model.
LRESULT CALLBACK TestDialogProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Every owner-drawn entry is 32 pixels high, the same height as the bitmap the owner-drawn test
  // draws into.
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 32;
    return TRUE;
  }
  if (msg == WM_DRAWITEM && g_drawingModel) {
    auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // Draws with the MediaType feature and the combo box whose id is 30, the id the owner-drawn
    // test gives its box.
    g_drawingModel->DrawOptionComboItem(u"MediaType", 0, draw, GetDlgItem(window, 30));
    return TRUE;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// Installs the inkjet printer, opens its document tree and builds a visible dialog with a combo
// box (id 10) and a check box (id 20) for BindFeatureToComboBox.
class BindingTest : public FeatureModelFixture {
 protected:
  void SetUp() override {
    Install(PrinterModel::InkJet);
    Open(OEMCUIP_DOCPROP);
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestDialogProc;
    wc.lpszClassName = u"FeatureBindingDialog";
    RegisterClassW(&wc);
    // The dialog is visible, so IsWindowVisible on a child reflects the child's own visibility
    // state.
    dialog_ = CreateWindowExW(0, u"FeatureBindingDialog", u"Binding", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
    combo_ = Child(u"ComboBox", 10, CBS_DROPDOWNLIST | WS_VSCROLL);
    check_ = Child(u"Button", 20, BS_AUTOCHECKBOX);
  }
  void TearDown() override {
    g_drawingModel = nullptr;
    if (dialog_) DestroyWindow(dialog_);
    FeatureModelFixture::TearDown();
  }
  HWND Child(LPCWSTR cls, int id, DWORD style) {
    // Each child is placed at y = 10 + id.
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10 + id, 200, 150, dialog_,
                           reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
  }
  int Bind(LPCWSTR feature, DWORD action, HWND control = nullptr, BYTE pubId = 0, DWORD checkBox = 0,
           int compare = 0) {
    // Both outputs are preset to 99, so a test can tell which actions wrote them; the combo box is
    // the control unless another is passed.
    changed_ = 99;
    help_ = 99;
    return model_->BindFeatureToComboBox(pubId, feature, control ? control : combo_, &changed_, OEMCUIP_DOCPROP,
                                         action, checkBox, compare, &help_);
  }
  std::vector<std::u16string> Entries(HWND combo) {
    std::vector<std::u16string> out;
    LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  void Choose(const char16_t* text) {
    // Searches the whole list from the start (-1) for an exact match; the test fails when the text
    // is not an entry.
    LRESULT at = SendMessageW(combo_, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0);
    SendMessageW(combo_, CB_SETCURSEL, WPARAM(at), 0);
  }
  HWND dialog_ = nullptr, combo_ = nullptr, check_ = nullptr;
  DWORD changed_ = 0;
  int help_ = 0;
};

TEST_F(BindingTest, FillHidesAControlWithOnlyTheHelpPseudoOption) {
  // A feature whose only option is the help pseudo-option returns 10 and leaves the box both
  // hidden and disabled.
  EXPECT_EQ(Bind(u"QXSharpness", BIND_FILL), 10);
  EXPECT_FALSE(IsWindowVisible(combo_));
  EXPECT_FALSE(IsWindowEnabled(combo_));
  // Enabled by hand; the following fill is checked for showing the box, its entries and a help
  // index of -1.
  EnableWindow(combo_, TRUE);
  EXPECT_EQ(Bind(u"QXContrast", BIND_FILL), 0);
  EXPECT_TRUE(IsWindowVisible(combo_));
  EXPECT_EQ(Entries(combo_), (std::vector<std::u16string>{u"Low", u"High"}));
  EXPECT_EQ(help_, -1);
}

TEST_F(BindingTest, FillAppendsToThePaperSourceAndEmptiesOthers) {
  SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Page's own entry"));
  // The paper source fill keeps the entry the page already added and appends the options after it.
  EXPECT_EQ(Bind(nullptr, BIND_FILL, nullptr, DMPUB_DEFSOURCE), 0);
  // The first source option is named by a resource id and never reaches the box.
  EXPECT_EQ(Entries(combo_), (std::vector<std::u16string>{u"Page's own entry", u"Tray 1", u"Tray 2", u"Manual Feed",
                                                           u"Roll 1"}));
  // Any other feature empties the box first, so only the three duplex options remain.
  EXPECT_EQ(Bind(u"Duplex", BIND_FILL), 0);
  EXPECT_EQ(Entries(combo_), (std::vector<std::u16string>{u"Off", u"Flip on Long Edge", u"Flip on Short Edge"}));
  // The media-type item leaves out an option whose text is a single blank.
  static char16_t blank[] = u" ";
  // pData points to static storage, so the blank text stays valid for the rest of the test.
  tree_->Item("MediaType")->pOptType->pOptParam[2].pData = blank;
  EXPECT_EQ(Bind(nullptr, BIND_FILL, nullptr, DMPUB_MEDIATYPE), 0);
  EXPECT_EQ(Entries(combo_),
            (std::vector<std::u16string>{u"Plain paper", u"Photo paper", u"Preprinted", u"Letterhead"}));
}

// The quality list of the Paper/Quality tab shows the quality groups by their display names.
TEST_F(BindingTest, FillShowsTheQualityGroupsByTheirNames) {
  EXPECT_EQ(Bind(u"PrintQualityGroup", BIND_FILL), 0);
  EXPECT_EQ(Entries(combo_), (std::vector<std::u16string>{u"Draft", u"Normal", u"Best"}));
  // The fill leaves the quality group's current setting as it was.
  EXPECT_EQ(tree_->Setting("PrintQualityGroup"), "Group2");
}

TEST_F(BindingTest, FillAllowedLeavesConstrainedOptionsOut) {
  ASSERT_TRUE(tree_->Select("MediaType", "TRANSPARENCY"));
  POPTITEM duplex = tree_->Item("Duplex");
  // The core driver marks the duplex options after the change.
  tree_->Item("MediaType")->Sel = 2;
  duplex->pOptType->pOptParam[1].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  duplex->pOptType->pOptParam[2].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  // The box is hidden before the fill to show that this action does not change visibility.
  ShowWindow(combo_, SW_HIDE);
  EXPECT_EQ(Bind(u"Duplex", BIND_FILL_ALLOWED), 0);
  EXPECT_EQ(Entries(combo_), (std::vector<std::u16string>{u"Off"}));
  EXPECT_FALSE(IsWindowVisible(combo_)) << "fill allowed neither shows nor hides the control";
}

TEST_F(BindingTest, ShowCurrentFallsBackToTheFirstFreeOption) {
  POPTITEM media = tree_->Item("MediaType");
  ASSERT_EQ(Bind(u"MediaType", BIND_FILL), 0);
  // With Sel 0, the current entry is 0; with Sel 4, it is 4, since every option is listed.
  EXPECT_EQ(Bind(u"MediaType", BIND_SHOW_CURRENT), 0);
  EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 0);
  media->Sel = 4;
  EXPECT_EQ(Bind(u"MediaType", BIND_SHOW_CURRENT), 0);
  EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 4);
  // The current option is hidden from the box: the first option neither hidden nor constrained
  // gives the entry, by its option index.
  // Photo paper is constrained by draft quality in grayscale.
  media->Sel = 0;
  ASSERT_TRUE(tree_->Select("PrintQuality", "DRAFT"));
  ASSERT_TRUE(tree_->Select("ColorMode", "Mono"));
  media->pOptType->pOptParam[0].Flags |= OPTPF_HIDE;
  ASSERT_EQ(Bind(u"MediaType", BIND_FILL), 0);
  ASSERT_TRUE(media->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON);
  // Option 0 is hidden and option 1 is constrained, so the first free option is 2. The call
  // returns 6, and the box selects entry 2, the option index.
  EXPECT_EQ(Bind(u"MediaType", BIND_SHOW_CURRENT), 6);
  EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 2);
  // A check box shows Sel as its check.
  ASSERT_TRUE(tree_->Select("QXPrintOnBothSidesManually", "TRUE"));
  tree_->Item("QXPrintOnBothSidesManually")->Sel = 1;
  // The fifth argument marks the control as a check box, whose check follows Sel: Sel 1 shows it
  // checked.
  EXPECT_EQ(Bind(u"QXPrintOnBothSidesManually", BIND_SHOW_CURRENT, check_, 0, 1), 0);
  EXPECT_EQ(SendMessageW(check_, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(BindingTest, StoreWritesTheChoiceAndReportsIt) {
  ASSERT_EQ(Bind(u"Duplex", BIND_FILL), 0);
  Choose(u"Flip on Short Edge");
  tree_->ClearUpdates();
  // Storing the choice sets the setting and reports exactly one update for the feature, with the
  // value 0.
  EXPECT_EQ(Bind(u"Duplex", BIND_STORE), 0);
  EXPECT_EQ(tree_->Setting("Duplex"), "HORIZONTAL");
  ASSERT_EQ(tree_->Updates().size(), 1u);
  EXPECT_EQ(tree_->Updates()[0], (std::pair<std::string, LONG>{"Duplex", 0}));
  // By public id.
  ASSERT_EQ(Bind(nullptr, BIND_FILL, nullptr, DMPUB_FORMNAME), 0);
  Choose(u"A5");
  EXPECT_EQ(Bind(nullptr, BIND_STORE, nullptr, DMPUB_FORMNAME), 0);
  EXPECT_EQ(tree_->Setting("PaperSize"), "A5");
  // Check boxes: checked stores option 1, unchecked option 0.
  SendMessageW(check_, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Bind(u"QXPrintOnBothSidesManually", BIND_STORE, check_, 0, 1), 0);
  EXPECT_EQ(tree_->Setting("QXPrintOnBothSidesManually"), "TRUE");
  SendMessageW(check_, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(Bind(u"QXPrintOnBothSidesManually", BIND_STORE, check_, 0, 1), 0);
  EXPECT_EQ(tree_->Setting("QXPrintOnBothSidesManually"), "FALSE");
  // A selection that fails (the feature has one option) is not passed on.
  SendMessageW(check_, BM_SETCHECK, BST_CHECKED, 0);
  // Checking stores option 1, which the one-option feature does not have; the call still returns 0
  // and the setting stays On.
  EXPECT_EQ(Bind(u"QXTintwise_1", BIND_STORE, check_, 0, 1), 0);
  EXPECT_EQ(tree_->Setting("QXTintwise_1"), "On");
  // An entry that is no option changes nothing.
  SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Cardboard"));
  Choose(u"Cardboard");
  // An entry that matches no option returns 3, and PaperSize keeps A5.
  EXPECT_EQ(Bind(nullptr, BIND_STORE, nullptr, DMPUB_FORMNAME), 3);
  EXPECT_EQ(tree_->Setting("PaperSize"), "A5");
}

TEST_F(BindingTest, CompareProbeAndHide) {
  ASSERT_EQ(Bind(u"Duplex", BIND_FILL), 0);
  Choose(u"Flip on Long Edge");
  // The last argument is the option index to compare with. The chosen entry is option 1, so
  // comparing with 1 gives changed 0 and comparing with 0 gives changed 1.
  EXPECT_EQ(Bind(u"Duplex", BIND_COMPARE, nullptr, 0, 0, 1), 0);
  EXPECT_EQ(changed_, 0u);
  EXPECT_EQ(Bind(u"Duplex", BIND_COMPARE, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(changed_, 1u);
  SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Sideways"));
  Choose(u"Sideways");
  // An entry that is no option returns 3 and writes changed as 0.
  EXPECT_EQ(Bind(u"Duplex", BIND_COMPARE, nullptr, 0, 0, 0), 3);
  EXPECT_EQ(changed_, 0u);

  tree_->Item("QXContrast")->HelpIndex = 77;
  // A probe reports the item's HelpIndex; an unknown feature returns 2 with help -1.
  EXPECT_EQ(Bind(u"QXContrast", BIND_PROBE), 0);
  EXPECT_EQ(help_, 77);
  EXPECT_EQ(Bind(u"QXNoSuchFeature", BIND_PROBE), 2);
  EXPECT_EQ(help_, -1);
  EXPECT_EQ(changed_, 99u) << "only compare writes changed";

  EXPECT_EQ(Bind(u"QXContrast", BIND_HIDE), 0);
  EXPECT_TRUE(tree_->Item("QXContrast")->Flags & OPTIF_HIDE);
  // Hiding an item that is already hidden returns 7.
  EXPECT_EQ(Bind(u"QXContrast", BIND_HIDE), 7);
  EXPECT_EQ(Bind(nullptr, BIND_HIDE, nullptr, DMPUB_DUPLEX), 0);
  EXPECT_TRUE(tree_->Item("Duplex")->Flags & OPTIF_HIDE);
  model_->m_param = nullptr;
  // Without a parameter block, binding returns 5.
  EXPECT_EQ(Bind(u"Duplex", BIND_FILL), 5);
}

TEST_F(BindingTest, OwnerDrawnListShowsTheWarningOnAConstrainedOption) {
  // The plug-in is loaded as a data file, so only its resources are used: icon 225 becomes the
  // model's warning icon.
  HMODULE plugin = LoadLibraryExW(u"C:\\qxdriver\\drvpanel.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(plugin, nullptr);
  model_->m_warningIcon = static_cast<HICON>(LoadImageW(plugin, MAKEINTRESOURCEW(225), IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(model_->m_warningIcon, nullptr);
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                                                        CBS_HASSTRINGS | WS_VSCROLL,
                               10, 10, 220, 300, dialog_, reinterpret_cast<HMENU>(intptr_t(30)), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  g_drawingModel = model_.get();
  ASSERT_EQ(model_->BindFeatureToComboBox(0, u"MediaType", combo, nullptr, OEMCUIP_DOCPROP, BIND_FILL, 0, 0, nullptr),
            0);
  // Transparency is the constrained option of this list.
  tree_->Item("MediaType")->pOptType->pOptParam[2].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // The drop-down list window is looked up by its class and photographed after the pending
  // messages are processed.
  HWND list = FindWindowW(u"ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  platform::testing::PumpMessages();
  std::string path = platform::testing::PictureFolder() + "/option_combo_warning.png";
  EXPECT_TRUE(platform::testing::SnapshotWindow(list, path)) << path;

  // Drawn directly: the entry of the constrained option carries the icon, the others none.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = 220;
  bi.bmiHeader.biHeight = -32;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  // Item 2 is the transparency option that was flagged with the warning overlay above.
  DRAWITEMSTRUCT draw{ODT_COMBOBOX, 30, 2, ODA_DRAWENTIRE, 0, combo, dc, RECT{0, 0, 220, 32}, 0};
  EXPECT_TRUE(model_->DrawOptionComboItem(u"MediaType", 0, &draw, combo));
  // The pixel at (10, 22) falls inside the icon area of the entry.
  EXPECT_EQ(GetPixel(dc, 10, 22), RGB(255, 200, 0)) << "the warning triangle's yellow";
  draw.itemID = 0;
  EXPECT_TRUE(model_->DrawOptionComboItem(u"MediaType", 0, &draw, combo));
  EXPECT_EQ(GetPixel(dc, 10, 22), GetSysColor(COLOR_WINDOW)) << "no icon on a free option";
  // The paper source draws its text but is never matched to an option.
  EXPECT_FALSE(model_->DrawOptionComboItem(nullptr, DMPUB_DEFSOURCE, &draw, combo));
  draw.itemID = UINT(-1);
  // An item id of -1 does not name an entry, so nothing is matched.
  EXPECT_FALSE(model_->DrawOptionComboItem(u"MediaType", 0, &draw, combo));
  // The original bitmap is selected back into the DC before the target bitmap is deleted.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  FreeLibrary(plugin);
}

// ---- Hiding the items the pages own ----

TEST_F(FeatureModelFixture, TabOwnedItemsHideThePostScriptItemAtTheAdvancedPosition) {
  Install(PrinterModel::Laser);
  Open(OEMCUIP_DOCPROP);
  SetOemDword(PD::kOffPdl, PD::PDL_PS);
  // Looks up the item at position n through FindOptItemByDMPubID with public id 0, and expects the
  // lookup to succeed.
  auto unlisted = [&](int n) {
    POPTITEM item = nullptr;
    EXPECT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), 0, n, &item), HR_OK);
    return item;
  };
  POPTITEM toner = unlisted(5), drum = unlisted(6);
  ASSERT_EQ(toner, tree_->Item("QXToner"));
  ASSERT_EQ(drum, tree_->Item("QXDrum"));
  SheetSettings settings{};
  lstrcpynW(settings.portName, u"FILE:", 256);
  // With the FILE: port, position 5 is hidden and position 6 stays visible.
  model_->HideTabOwnedItems(&settings);
  EXPECT_TRUE(toner->Flags & OPTIF_HIDE) << "position 5 without the spooler's advanced features";
  EXPECT_FALSE(drum->Flags & OPTIF_HIDE);
  EXPECT_TRUE(tree_->Item("StapleLocation")->Flags & OPTIF_HIDE);
  EXPECT_TRUE(tree_->Item("JCLEconomode")->Flags & OPTIF_HIDE);
  EXPECT_TRUE(tree_->Item("JCLQXPrintOnBothSidesManually")->Flags & OPTIF_HIDE);
  EXPECT_FALSE(tree_->Item("InstalledMemory")->Flags & OPTIF_HIDE);
  EXPECT_TRUE(tree_->Item("InputSlot")->Flags & OPTIF_HIDE);
  // Option 2 of the orientation item does not exist on this driver; the rest goes on.
  Open(OEMCUIP_DOCPROP);
  SetOemDword(PD::kOffPdl, PD::PDL_PS);
  lstrcpynW(settings.portName, u"LPT1:", 256);
  int position = model_->GetAdvancedItemIndex(&settings);
  model_->HideTabOwnedItems(&settings);
  // On LPT1:, GetAdvancedItemIndex decides the position; exactly the item at that position is
  // hidden.
  EXPECT_EQ((unlisted(5)->Flags & OPTIF_HIDE) != 0, position == 5);
  EXPECT_EQ((unlisted(6)->Flags & OPTIF_HIDE) != 0, position == 6);
}

TEST_F(FeatureModelFixture, TabOwnedItemsOnTheRasterDriver) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  SetOemDword(PD::kOffPdl, PD::PDL_PCL3);
  POPTITEM nup = tree_->Item("PagesPerSheet");
  ASSERT_NE(nup, nullptr);
  // Flags are preset to a mix, so the check below shows that hiding replaces them all with
  // OPTIF_HIDE.
  nup->Flags = OPTIF_CALLBACK | OPTIF_DISABLED | OPTIF_CHANGED;
  SheetSettings settings{};
  model_->HideTabOwnedItems(&settings);
  EXPECT_EQ(nup->Flags, DWORD(OPTIF_HIDE)) << "no flag but OPTIF_HIDE";
  for (const char* f : {"InputBin", "MediaType", "PrintQuality", "QXPrintInGrayScale",
                        "JRConstraints", "QXTintwise", "QXPrintOnBothSidesManually", "QXInstalledPrintCartridges",
                        "OutputBin", "Stapling", "ColorMode", "QXDisplayPrintingHelp"}) {
    POPTITEM item = tree_->Item(f);
    ASSERT_NE(item, nullptr) << f;
    EXPECT_TRUE(item->Flags & OPTIF_HIDE) << f;
  }
  // A page owns the media type now; items the pages do not show stay.
  EXPECT_EQ(model_->m_mediaTypeOwnedByPage, 1u);
  for (const char* f : {"Orientation", "PaperSize", "Duplex", "Borderless"}) {
    EXPECT_FALSE(tree_->Item(f)->Flags & OPTIF_HIDE) << f;
  }
  // Run again after a callback: hides that are done already report nothing.
  tree_->ClearUpdates();
  // A second run hides nothing new, so no updates are reported.
  model_->HideTabOwnedItems(&settings);
  EXPECT_TRUE(tree_->Updates().empty());
}

struct TrayRow {
  const char* name;
  DWORD trays;
  // Each row names the case, the QXTrayCount to write (-1 leaves the value unset) and how many
  // leading items are expected hidden.
  int hidden;  // items hidden at the start of the tree
};

class DeviceSettingsHideTest : public FeatureModelFixture, public ::testing::WithParamInterface<TrayRow> {};

TEST_P(DeviceSettingsHideTest, TrayCountHidesTheHostsTrayItems) {
  Install(PrinterModel::InkJet);
  if (GetParam().trays != DWORD(-1)) SetPrinterDword(u"QXTrayCount", GetParam().trays);
  Open(OEMCUIP_PRNPROP);
  ASSERT_EQ(Text(ItemAt(0).pName), u"Form To Tray Assignment");
  ASSERT_EQ(Text(ItemAt(1).pName), u"Tray 1");
  ASSERT_EQ(Text(ItemAt(4).pName), u"Roll 1");
  tree_->ClearUpdates();
  model_->HideDeviceSettingsItems();
  // Items at positions 0 to 4 are hidden exactly when their position is below the row's hidden
  // count.
  for (int i = 0; i < 5; ++i) EXPECT_EQ((ItemAt(size_t(i)).Flags & OPTIF_HIDE) != 0, i < GetParam().hidden) << i;
  int reports = 0;
  for (const auto& u : tree_->Updates()) reports += u.first == "TrayFormTable";
  // Each hidden item reports one TrayFormTable update: a count of 2 hides three items and gives
  // three reports.
  EXPECT_EQ(reports, GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(Trays, DeviceSettingsHideTest,
                         ::testing::Values(TrayRow{"Missing", DWORD(-1), 0}, TrayRow{"None", 0, 1},
                                           TrayRow{"Two", 2, 3}, TrayRow{"Three", 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeatureModelFixture, DeviceSettingsHideTheNoRollChoiceAndTheTalvenorItems) {
  Install(PrinterModel::LargeFormat);
  Open(OEMCUIP_PRNPROP);
  model_->HideDeviceSettingsItems();
  POPTITEM rolls = tree_->Item("InstalledRolls");
  ASSERT_NE(rolls, nullptr);
  // Option 2 of InstalledRolls is hidden, while option 1 stays.
  EXPECT_TRUE(rolls->pOptType->pOptParam[2].Flags & OPTPF_HIDE);
  EXPECT_FALSE(rolls->pOptType->pOptParam[1].Flags & OPTPF_HIDE);
  EXPECT_FALSE(tree_->Item("DuplexUnit")->Flags & OPTIF_HIDE);
  EXPECT_EQ(model_->m_updateNow, 0u);
  // The duplex unit is hidden, and the pending update is taken up, only after both of these
  // printer values are set.
  SetPrinterDword(u"TalvenorPrinter", 1);
  SetPrinterDword(u"TalvUpdateNow", 1);
  model_->HideDeviceSettingsItems();
  EXPECT_TRUE(tree_->Item("DuplexUnit")->Flags & OPTIF_HIDE);
  EXPECT_EQ(model_->m_updateNow, 1u);
}

TEST_F(FeatureModelFixture, CombinedMediaStatusAndEconoMode) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  model_->PublishCombinedMediaStatus();
  // The status is written as a 4-byte little-endian DWORD: 1 while combining is installed, 0 once
  // NOT_INSTALLED is selected.
  EXPECT_EQ(PrinterData(u"CombinedMediaStatus"), (std::vector<BYTE>{1, 0, 0, 0}));
  ASSERT_TRUE(tree_->Select("CombineMediaTypesAndInputBins", "NOT_INSTALLED"));
  model_->PublishCombinedMediaStatus();
  EXPECT_EQ(PrinterData(u"CombinedMediaStatus"), (std::vector<BYTE>{0, 0, 0, 0}));
  // The result is 2 when the EconoMode item is off, and 1 when there is no tree to find the item
  // in.
  EXPECT_EQ(model_->IsEconoModeOn(), 2) << "the printer's EconoMode item, off";
  model_->m_param = nullptr;
  EXPECT_EQ(model_->IsEconoModeOn(), 1) << "no EconoMode item without a tree";
}

}  // namespace
