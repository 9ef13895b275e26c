// The feature model's tree-event steps on the inkjet printer's document tree: the recorded selection
// put back on revert, the item rules, and the values stored at Apply into both private devmodes.
#include <cstring>
#include <string>
#include <vector>

#include "FeatureModelTestSupport.h"
#include "DocumentTreeContext.h"
#include "PrivateDevmode.h"
#include "platform/Registry.h"

namespace {

using namespace PrivateDevmode;
using qxtest::PrinterModel;

class TreeEventsTest : public FeatureModelFixture {
 protected:
  void SetUp() override {
    Install(PrinterModel::InkJet);
    Open(OEMCUIP_DOCPROP);
    // The sheet edits a devmode of its own; the core driver keeps the tree's.
    std::memcpy(sheet_, Oem(), kSize);
    model_->m_privateDevmode = sheet_;
    lstrcpynW(settings_.portName, u"LPT1:", 256);
    settings_.papers = papers_;
    settings_.paperSizes = sizes_;
    settings_.paperCount = 1;
    settings_.mediaTypes = media_;
    settings_.mediaTypeCount = 2;
  }
  POPTITEM Item(const char* keyword) {
    POPTITEM item = tree_->Item(keyword);
    EXPECT_NE(item, nullptr) << keyword;
    return item;
  }
  static WORD Word(const BYTE* pdm, size_t offset) {
    WORD v;
    std::memcpy(&v, pdm + offset, 2);
    return v;
  }
  static DWORD Dword(const BYTE* pdm, size_t offset) {
    DWORD v;
    std::memcpy(&v, pdm + offset, 4);
    return v;
  }
  static void Put(BYTE* pdm, size_t offset, DWORD v) { std::memcpy(pdm + offset, &v, 4); }
  // The driver's item at `position` among the items without a public id.
  POPTITEM Unlisted(int position) {
    POPTITEM item = nullptr;
    EXPECT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), 0, position, &item), HR_OK);
    return item;
  }

  BYTE sheet_[kSize] = {};
  SheetSettings settings_{};
  WORD papers_[1] = {DMPAPER_LETTER};
  LONG sizes_[2] = {2159, 2794};
  DWORD media_[2] = {DMMEDIA_STANDARD, 257};
};

// Revert puts back what was recorded; Punching and Folding take the stapling index.
TEST_F(TreeEventsTest, RestoreSelectionsPutsBackTheRecordedFeatures) {
  Item("Stapling")->Sel = 2;
  Item("OutputBin")->Sel = 0;
  model_->SnapshotSelections();
  EXPECT_EQ(model_->m_recorded.stapling, 2);
  Item("Stapling")->Sel = 0;
  EXPECT_EQ(model_->RestoreSelections(), 1);
  EXPECT_EQ(Item("Stapling")->Sel, 2);
  EXPECT_EQ(Item("Punching")->Sel, 2);
  EXPECT_EQ(Item("Folding")->Sel, 2);
  // Nothing differs any more.
  EXPECT_EQ(model_->RestoreSelections(), 0);

  EXPECT_EQ(model_->RestoreSelection(u"Stapling", 2), 3) << "already selected";
  EXPECT_EQ(model_->RestoreSelection(u"Stapling", 3), 3) << "beyond the options";
  EXPECT_EQ(model_->RestoreSelection(u"Stapling", -1), 3);
  EXPECT_EQ(model_->RestoreSelection(u"QXNoSuchFeature", 1), 2) << "no such item";
  EXPECT_EQ(model_->RestoreSelection(u"Stapling", 0), 0);
  model_->m_param = nullptr;
  EXPECT_EQ(model_->RestoreSelection(u"Stapling", 1), 5);
}

TEST_F(TreeEventsTest, WideWatermarkTextSelectsVectorGraphics) {
  struct Row {
    const char16_t* text;
    DWORD on;
    int wide;
  };
  for (const Row& row : {Row{u"Conf\u00EDdential", 1, 0}, Row{u"Entw\u0169rf", 1, 1}, Row{u"Entw\u0169rf", 0, 0}}) {
    std::memset(sheet_ + kOffWatermarkText, 0, 512);
    std::memcpy(sheet_ + kOffWatermarkText, row.text, std::char_traits<char16_t>::length(row.text) * 2);
    Put(sheet_, kOffWatermarkOn, row.on);
    EXPECT_EQ(model_->HasWideWatermarkText(), row.wide) << row.on;
  }
  EXPECT_EQ(tree_->Setting("GraphicsMode"), "RASTERMODE");
  model_->SelectVectorGraphicsMode();
  EXPECT_EQ(tree_->Setting("GraphicsMode"), "QXGL2MODE");
}

// On a port that cannot use EMF spooling, with a ColorMode item, the rule acts on the item at
// position 1 among the items without a public id.
TEST_F(TreeEventsTest, PortColourRuleOnAFilePort) {
  lstrcpynW(settings_.portName, u"file:", 256);
  POPTITEM target = Unlisted(1);
  ASSERT_NE(target, nullptr);
  target->Sel = 0;
  POPTITEM other = Unlisted(2);
  LONG otherSel = other->Sel;
  model_->ApplyPortColorRule(&settings_);
  EXPECT_EQ(std::u16string(settings_.portName), u"FILE:");
  EXPECT_EQ(target->Sel, 1);
  EXPECT_TRUE(target->Flags & OPTIF_HIDE);
  EXPECT_TRUE(target->Flags & OPTIF_CHANGED);
  EXPECT_EQ(other->Sel, otherSel);
  EXPECT_FALSE(other->Flags & OPTIF_HIDE);
}

// On a printer that can use EMF spooling the rule acts on the item at position 2.
TEST_F(TreeEventsTest, PortColourRuleOnAnEmfPrinter) {
  // The print processor's capabilities, with the page-order bit of EMF spooling.
  DWORD caps[4] = {16, 1, 1, 0};
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(caps), sizeof(caps)),
            DWORD(ERROR_SUCCESS));
  ASSERT_EQ(model_->GetAdvancedItemIndex(&settings_), 6) << "the printer spools EMF";
  POPTITEM target = Unlisted(2);
  ASSERT_NE(target, nullptr);
  target->Sel = 0;
  POPTITEM other = Unlisted(1);
  LONG otherSel = other->Sel;
  model_->ApplyPortColorRule(&settings_);
  EXPECT_EQ(target->Sel, 1);
  EXPECT_TRUE(target->Flags & OPTIF_HIDE);
  EXPECT_EQ(other->Sel, otherSel);
  EXPECT_FALSE(other->Flags & OPTIF_HIDE);
}

TEST_F(TreeEventsTest, TextAsBlackDisablesAndEnablesItsTarget) {
  lstrcpynW(settings_.portName, u"FILE:", 256);
  POPTITEM target = Unlisted(1);
  target->Sel = 1;
  Item("TextAsBlack")->Sel = 1;
  model_->ApplyTextAsBlackRule(&settings_);
  EXPECT_EQ(target->Sel, 0);
  EXPECT_TRUE(target->Flags & OPTIF_DISABLED);
  target->Sel = 1;
  Item("TextAsBlack")->Sel = 0;
  model_->ApplyTextAsBlackRule(&settings_);
  EXPECT_EQ(target->Sel, 0);
  EXPECT_FALSE(target->Flags & OPTIF_DISABLED);
  EXPECT_TRUE(target->Flags & OPTIF_CALLBACK);
}

// Apply stores the tree's values in both private devmodes.
TEST_F(TreeEventsTest, StoreTreeValuesWritesBothDevmodes) {
  CPSUICBPARAM callback{};
  callback.cbSize = sizeof(callback);
  callback.Reason = CPSUICB_REASON_APPLYNOW;
  for (const char* option : {"Disabled", "Enabled"}) {
    ASSERT_TRUE(tree_->Select("QX16BitAppCompatibility", option));
    Item("QX16BitAppCompatibility")->Sel = std::string(option) == "Disabled" ? 1 : 0;
    Put(sheet_, kOffResolutionLimit, 7);
    EXPECT_EQ(model_->StoreTreeValues(&callback, &settings_), 0);
    DWORD expected = std::string(option) == "Disabled" ? 0 : 1;
    EXPECT_EQ(Dword(sheet_, kOffResolutionLimit), expected) << option;
    EXPECT_EQ(Dword(Oem(), kOffResolutionLimit), expected) << option;
  }
  // Letter from the paper table, into the public devmode and fields 108 to 112 of both.
  DEVMODEW* dm = tree_->Param()->pPublicDM;
  dm->dmPaperSize = DMPAPER_LETTER;
  model_->StoreTreeValues(&callback, &settings_);
  EXPECT_EQ(dm->dmPaperWidth, 2159);
  EXPECT_EQ(dm->dmPaperLength, 2794);
  for (const BYTE* pdm : {static_cast<const BYTE*>(sheet_), static_cast<const BYTE*>(Oem())}) {
    EXPECT_EQ(Word(pdm, kOffPaperSize), DMPAPER_LETTER);
    EXPECT_EQ(Word(pdm, kOffPaperWidth), 2159);
    EXPECT_EQ(Word(pdm, kOffPaperLength), 2794);
  }
}

// A paper that the sheet's paper table does not list (a custom 5 x 7 in paper here) keeps its size:
// the table's answer of 0 must not reach the public devmode or fields 108 to 112.
TEST_F(TreeEventsTest, ApplyKeepsTheSizeOfAPaperNotInTheTable) {
  CPSUICBPARAM callback{};
  callback.cbSize = sizeof(callback);
  settings_.paperCount = 0;
  DEVMODEW* dm = tree_->Param()->pPublicDM;
  short width = dm->dmPaperWidth, length = dm->dmPaperLength;
  ASSERT_GT(width, 0);
  WORD custom[3] = {DMPAPER_USER, 1778, 1270};  // size, length, width
  std::memcpy(sheet_ + kOffPaperSize, custom, 6);
  model_->StoreTreeValues(&callback, &settings_);
  EXPECT_EQ(dm->dmPaperWidth, width);
  EXPECT_EQ(dm->dmPaperLength, length);
  EXPECT_EQ(Word(sheet_, kOffPaperSize), DMPAPER_USER);
  EXPECT_EQ(Word(sheet_, kOffPaperLength), 1778);
  EXPECT_EQ(Word(sheet_, kOffPaperWidth), 1270);
  EXPECT_EQ(Word(Oem(), kOffPaperLength), 1778) << "the core driver's copy takes the sheet's";
  EXPECT_EQ(Word(Oem(), kOffPaperWidth), 1270);
}

// The media type of the other pages comes from the sheet's list at the item's selection; a
// selection beyond the list names nothing and changes nothing.
TEST_F(TreeEventsTest, MediaTypeSelectionIndexesTheSheetList) {
  CPSUICBPARAM callback{};
  callback.cbSize = sizeof(callback);
  POPTITEM media = nullptr;
  ASSERT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), DMPUB_MEDIATYPE, 0, &media), HR_OK);
  ASSERT_GE(media->pOptType->Count, 3);
  media->Sel = 1;
  model_->StoreTreeValues(&callback, &settings_);
  EXPECT_EQ(Dword(sheet_, kOffTrackedMedia), 257u);
  EXPECT_EQ(Dword(Oem(), kOffTrackedMedia), 257u);
  media->Sel = 2;  // the sheet lists two media types
  Put(sheet_, kOffTrackedMedia, 99);
  model_->StoreTreeValues(&callback, &settings_);
  EXPECT_EQ(Dword(sheet_, kOffTrackedMedia), 99u);
}

TEST_F(TreeEventsTest, CopySettingsToDevmodeCopiesTheSheetFields) {
  Put(sheet_, kOffBooklet, 1);
  Put(sheet_, kOffPagesPerSheet, 4);
  Put(sheet_, kOffManualDuplex, 1);
  Put(sheet_, kOffPrintColorAsGray, 1);
  WORD landscape = 2, longEdge = 2;
  std::memcpy(sheet_ + kOffOrientation, &landscape, 2);
  std::memcpy(sheet_ + kOffDuplex, &longEdge, 2);
  model_->m_colorDisabled = 0;
  model_->CopySettingsToDevmode();
  EXPECT_EQ(Dword(Oem(), kOffBooklet), 1u);
  EXPECT_EQ(Dword(Oem(), kOffPagesPerSheet), 4u);
  EXPECT_EQ(Dword(Oem(), kOffManualDuplex), 1u);
  EXPECT_EQ(Dword(Oem(), kOffPrintColorAsGray), 1u);
  EXPECT_EQ(Word(Oem(), kOffOrientation), 2);
  EXPECT_EQ(Word(Oem(), kOffDuplex), 2);
}

// Leaving a page: the orientation word follows the item, and the paper to fit to follows the paper
// unless the paper is a borderless form.
TEST_F(TreeEventsTest, KillActiveFollowsOrientationAndPaper) {
  POPTITEM orientation = nullptr;
  ASSERT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), DMPUB_ORIENTATION, 0, &orientation), HR_OK);
  orientation->Sel = 1;
  Put(sheet_, kOffFitToOther, 0);
  Put(sheet_, kOffFitPaper, 0);
  model_->SyncSettingsOnKillActive();
  EXPECT_EQ(Word(sheet_, kOffOrientation), 2);
  EXPECT_EQ(Dword(sheet_, kOffFitPaper), static_cast<DWORD>(tree_->Param()->pPublicDM->dmPaperSize));

  WCHAR* text = nullptr;
  ASSERT_EQ(model_->GetCurrentOptionTextByDMPubID(tree_->Param(), DMPUB_FORMNAME, &text), HR_OK);
  EXPECT_FALSE(model_->IsBorderlessPaper());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\QX Unidrv\\Borderless Forms", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t mark[] = u"Borderless";
  RegSetValueExW(key, text, 0, REG_SZ, reinterpret_cast<const BYTE*>(mark), sizeof(mark));
  RegCloseKey(key);
  LocalFree(text);
  EXPECT_TRUE(model_->IsBorderlessPaper());
  orientation->Sel = 0;
  Put(sheet_, kOffFitPaper, 0);
  model_->SyncSettingsOnKillActive();
  EXPECT_EQ(Word(sheet_, kOffOrientation), 1);
  EXPECT_EQ(Dword(sheet_, kOffFitPaper), 0u) << "a borderless paper leaves the paper to fit to";
}

// Leaving the core driver's page after turning the page there: a booklet's flip pages up follows the
// orientation it ends with (a landscape booklet's pages flip up); without a booklet flip pages up is
// the user's and stays.
TEST_F(TreeEventsTest, KillActiveTurnsABookletsFlipWithTheOrientation) {
  POPTITEM orientation = nullptr;
  ASSERT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), DMPUB_ORIENTATION, 0, &orientation), HR_OK);
  const struct {
    const char* name;
    DWORD booklet;
    LONG selection;  // 0 portrait, 1 landscape
    DWORD flipBefore, flipAfter;
  } rows[] = {
      {"BookletTurnedToPortrait", 1, 0, 1, 0},
      {"BookletTurnedToLandscape", 1, 1, 0, 1},
      {"NoBookletPortraitKeepsTheFlip", 0, 0, 1, 1},
      {"NoBookletLandscapeKeepsNoFlip", 0, 1, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WORD other = row.selection == 1 ? 1 : 2;
    std::memcpy(sheet_ + kOffOrientation, &other, 2);
    Put(sheet_, kOffBooklet, row.booklet);
    Put(sheet_, kOffFlipUp, row.flipBefore);
    orientation->Sel = row.selection;
    model_->SyncSettingsOnKillActive();
    EXPECT_EQ(Word(sheet_, kOffOrientation), row.selection == 1 ? 2 : 1);
    EXPECT_EQ(Dword(sheet_, kOffFlipUp), row.flipAfter);
  }
}

// The orientation item and the plug-in's copy of it (public id 103) agree after a selection change:
// the one that changed wins, and without a changed item the copy does.
TEST_F(TreeEventsTest, LinkedOrientationFollowsTheItemThatChanged) {
  POEMCUIPPARAM param = tree_->Param();
  POPTITEM driver = nullptr;
  ASSERT_EQ(model_->FindOptItemByDMPubID(param, DMPUB_ORIENTATION, 0, &driver), HR_OK);
  OPTITEM own{};
  own.cbSize = sizeof(OPTITEM);
  own.DMPubID = 103;
  own.pOptType = driver->pOptType;
  const POPTITEM savedItems = param->pOEMOptItems;
  const DWORD savedCount = param->cOEMOptItems;
  param->pOEMOptItems = &own;
  param->cOEMOptItems = 1;
  const struct {
    const char* name;
    POPTITEM changed;
    LONG both;
  } rows[] = {{"the driver's item", driver, 1}, {"the copy", &own, 0}, {"no item", nullptr, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    driver->Sel = 1;
    own.Sel = 0;
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof(cb);
    cb.Reason = CPSUICB_REASON_SEL_CHANGED;
    cb.pCurItem = row.changed;
    model_->RefreshConstraints(&cb);
    EXPECT_EQ(driver->Sel, row.both);
    EXPECT_EQ(own.Sel, row.both);
  }
  param->pOEMOptItems = savedItems;
  param->cOEMOptItems = savedCount;
}

// Constrained duplex and paper turn duplex and booklet off; the fit-to-paper choice goes too,
// unless the paper lies outside the custom range (the large-format printer's range is 914 mm wide).
struct DuplexPathRow {
  const char* name;
  LONG paperWidth;
  bool withContext;
  DWORD fitAfter;
};

class DuplexPathTest : public FeatureModelFixture, public ::testing::WithParamInterface<DuplexPathRow> {};

TEST_P(DuplexPathTest, ConstrainedDuplexAndPaper) {
  Install(PrinterModel::LargeFormat);
  Open(OEMCUIP_DOCPROP);
  POPTITEM duplex = nullptr, form = nullptr;
  ASSERT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), DMPUB_DUPLEX, 0, &duplex), HR_OK);
  ASSERT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), DMPUB_FORMNAME, 0, &form), HR_OK);
  duplex->Sel = 1;
  duplex->pOptType->pOptParam[1].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  form->pOptType->pOptParam[form->Sel].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  std::vector<WORD> papers(static_cast<size_t>(form->Sel) + 1, DMPAPER_LETTER);
  std::vector<LONG> sizes(papers.size() * 2, GetParam().paperWidth);
  SheetSettings settings{};
  settings.papers = papers.data();
  settings.paperSizes = sizes.data();
  settings.paperCount = static_cast<DWORD>(papers.size());
  DocumentTreeContext context{model_.get(), &settings, nullptr, model_->m_workingDevmode, nullptr};
  if (GetParam().withContext) tree_->Param()->pOEMUserData = &context;
  BYTE* pdm = model_->m_workingDevmode;
  DWORD on = 1;
  WORD longEdge = 2;
  std::memcpy(pdm + kOffBooklet, &on, 4);
  std::memcpy(pdm + kOffFitToOther, &on, 4);
  std::memcpy(pdm + kOffFlipUp, &on, 4);
  std::memcpy(pdm + kOffDuplex, &longEdge, 2);
  model_->m_duplexScaling = 1;
  model_->ApplyDuplexPathRules();
  tree_->Param()->pOEMUserData = nullptr;
  EXPECT_EQ(duplex->Sel, 0);
  DWORD booklet = 1, fit = 1, flip = 1;
  WORD edge = 0;
  std::memcpy(&booklet, pdm + kOffBooklet, 4);
  std::memcpy(&fit, pdm + kOffFitToOther, 4);
  std::memcpy(&flip, pdm + kOffFlipUp, 4);
  std::memcpy(&edge, pdm + kOffDuplex, 2);
  EXPECT_EQ(booklet, 0u);
  EXPECT_EQ(flip, 0u);
  EXPECT_EQ(edge, 1);
  EXPECT_EQ(fit, GetParam().fitAfter);
  EXPECT_EQ(model_->m_duplexScaling, 0u);
}

INSTANTIATE_TEST_SUITE_P(Papers, DuplexPathTest,
                         ::testing::Values(DuplexPathRow{"InsideTheRange", 2159, true, 0},
                                           DuplexPathRow{"OutsideTheRange", 10000, true, 1},
                                           DuplexPathRow{"WithoutContext", 2159, false, 1}),
                         [](const ::testing::TestParamInfo<DuplexPathRow>& info) { return std::string(info.param.name); });

// ---- Colour disabled by the device, and collation ----

struct ColourRow {
  const char* name;
  DWORD disableColor;  // TalvDisableColor; 0xDEAD0000 leaves it unset
  DWORD grayBefore;    // PrintColorAsGray in both devmodes before
  DWORD grayAfter;
  WORD colorAfter;     // the devmode's copy of dmColor afterwards; 0 unchanged
  DWORD disabled;      // the model's colour-disabled flag
};

class ColourDisableTest : public TreeEventsTest, public ::testing::WithParamInterface<ColourRow> {};

TEST_P(ColourDisableTest, BothDevmodesFollowTheDevice) {
  const ColourRow& row = GetParam();
  if (row.disableColor != 0xDEAD0000) SetPrinterDword(u"TalvDisableColor", row.disableColor);
  BYTE* working = model_->m_workingDevmode;
  for (BYTE* pdm : {working, static_cast<BYTE*>(sheet_)}) {
    Put(pdm, kOffPrintColorAsGray, row.grayBefore);
    std::memset(pdm + kOffColor, 0, 2);
  }
  model_->ApplyColorDisable();
  for (BYTE* pdm : {working, static_cast<BYTE*>(sheet_)}) {
    EXPECT_EQ(Dword(pdm, kOffPrintColorAsGray), row.grayAfter);
    EXPECT_EQ(Word(pdm, kOffColor), row.colorAfter);
  }
  EXPECT_EQ(model_->m_colorDisabled, row.disabled);
}

INSTANTIATE_TEST_SUITE_P(
    Device, ColourDisableTest,
    ::testing::Values(ColourRow{"Unset", 0xDEAD0000, 1, 1, 0, 0},
                      ColourRow{"LowWordDisables", 0x00000001, 0, 1, DMCOLOR_MONOCHROME, 1},
                      ColourRow{"HighWordEnables", 0x00010000, 1, 0, DMCOLOR_COLOR, 0},
                      ColourRow{"LowWordWinsOverHigh", 0x00010001, 0, 1, DMCOLOR_MONOCHROME, 1},
                      ColourRow{"Zero", 0, 1, 1, 0, 0}),
    [](const ::testing::TestParamInfo<ColourRow>& info) { return std::string(info.param.name); });

struct CollationRow {
  const char* name;
  DWORD talvenor;           // TalvenorPrinter
  DWORD support;            // COLLATE-ORIGINALS-SUPPORT; 0xDEAD0000 leaves it unset
  bool hiddenBefore;        // the copies item's check box hidden before
  SHORT answer;             // for a collate value of 1
  bool hiddenAfter, checkedAfter;
};

class CollationTest : public TreeEventsTest, public ::testing::WithParamInterface<CollationRow> {};

TEST_P(CollationTest, TheCopiesCheckBoxFollowsTheDevice) {
  const CollationRow& row = GetParam();
  SetPrinterDword(u"TalvenorPrinter", row.talvenor);
  if (row.support != 0xDEAD0000) SetPrinterDword(u"COLLATE-ORIGINALS-SUPPORT", row.support);
  POPTITEM copies = nullptr;
  ASSERT_EQ(model_->FindOptItemByDMPubID(tree_->Param(), DMPUB_COPIES_COLLATE, 0, &copies), HR_OK);
  copies->Flags &= ~static_cast<DWORD>(OPTIF_EXT_HIDE | OPTIF_ECB_CHECKED);
  if (row.hiddenBefore) copies->Flags |= OPTIF_EXT_HIDE;
  else copies->Flags |= OPTIF_ECB_CHECKED;
  EXPECT_EQ(model_->IsCollationSupported(1), row.answer);
  EXPECT_EQ((copies->Flags & OPTIF_EXT_HIDE) != 0, row.hiddenAfter);
  EXPECT_EQ((copies->Flags & OPTIF_ECB_CHECKED) != 0, row.checkedAfter);
  // Checked once per model: a later answer of the device changes nothing.
  SetPrinterDword(u"COLLATE-ORIGINALS-SUPPORT", row.answer ? 0xFFFFFFFF : 1);
  EXPECT_EQ(model_->IsCollationSupported(1), row.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Device, CollationTest,
    ::testing::Values(CollationRow{"NotATalvenorPrinter", 0, 0xFFFFFFFF, false, 1, false, true},
                      CollationRow{"SupportUnknown", 1, 0xDEAD0000, false, 0, true, false},
                      CollationRow{"SupportAnsweredNone", 1, 0xFFFFFFFF, false, 0, true, false},
                      CollationRow{"SupportedShowsTheCheckBoxChecked", 1, 1, true, 1, false, true},
                      CollationRow{"SupportedLeavesAShownBoxAlone", 1, 0, false, 1, false, true}),
    [](const ::testing::TestParamInfo<CollationRow>& info) { return std::string(info.param.name); });

}  // namespace
