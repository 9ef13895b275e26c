// The feature model's paper rules on the large-format and laser printers: the duplexable range of a
// custom paper and what it does to duplex, the custom sizes in printer data, the PostScript tray
// items, banner papers, transverse bitmap jobs, the media-width sensor and the Change buttons.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CUIPlugin.h"
#include "DocumentTreeContext.h"
#include "FeatureModelTestSupport.h"
#include "PrivateDevmode.h"

namespace {

using namespace PrivateDevmode;
using qxtest::PrinterModel;

class PaperRulesTest : public FeatureModelFixture {
 protected:
  // The heap is destroyed only after the fixture's own teardown, and only if a test created it.
  void TearDown() override {
    FeatureModelFixture::TearDown();
    if (heap_) HeapDestroy(heap_);
  }
  // A document tree context whose paper table knows the custom paper as 8.5 x 11 in.
  void UseContext() {
    // Letter at position 0 and the custom paper at position 1; paperCount 2 covers both.
    papers_[0] = DMPAPER_LETTER;
    papers_[1] = kCustomPaper;
    // Sizes are in tenths of a millimetre, width then length per paper; both papers get the 8.5 x
    // 11 in. size.
    LONG sizes[] = {2159, 2794, 2159, 2794};
    std::memcpy(sizes_, sizes, sizeof(sizes));
    settings_.papers = papers_;
    settings_.paperSizes = sizes_;
    settings_.paperCount = 2;
    context_.settings = &settings_;
    // The tree takes a pointer to context_, so the context and the arrays it points to must live
    // as long as the fixture.
    tree_->Param()->pOEMUserData = &context_;
  }
  void SelectCustomPaper() {
    ASSERT_TRUE(tree_->Select("PaperSize", "CUSTOMSIZE"));
    // The tree item and the public devmode are both set, so the model sees the custom paper either
    // way it looks.
    tree_->Param()->pPublicDM->dmPaperSize = kCustomPaper;
  }
  WORD Oem16(size_t offset) {
    WORD v;
    // memcpy reads the 2-byte field at any offset without needing that offset to be aligned.
    std::memcpy(&v, Oem() + offset, 2);
    return v;
  }
  void SetOem16(size_t offset, WORD v) { std::memcpy(Oem() + offset, &v, 2); }

  // The paper code the fixture uses for the custom paper in both the paper table and the devmode.
  static constexpr WORD kCustomPaper = 256;
  WORD papers_[2] = {};
  LONG sizes_[4] = {};
  SheetSettings settings_{};
  DocumentTreeContext context_{};
  HANDLE heap_ = nullptr;
};

// ---- The duplexable range of a custom paper ----

struct RangeRow {
  const char* name;
  DWORD mode;         // the tree: the Device Settings tree lists every range as an option
  const char* range;  // the current range option (null: the default)
  const char* paper;
  // 0: not a custom paper, 1: inside the range, 2: outside it, as the rows show.
  int expected;
};

class CustomDuplexRangeTest : public PaperRulesTest, public ::testing::WithParamInterface<RangeRow> {};

TEST_P(CustomDuplexRangeTest, LetterSizedCustomPaper) {
  const RangeRow& row = GetParam();
  Install(PrinterModel::LargeFormat);
  Open(row.mode);
  UseContext();
  SelectCustomPaper();
  // A null range keeps the tree's default range option.
  if (row.range) {
    ASSERT_TRUE(tree_->Select("QXCustomDUplexableRange", row.range));
  }
  // Only a paper other than the custom one is selected here; the custom paper is already set.
  if (std::strcmp(row.paper, "CUSTOMSIZE") != 0) {
    ASSERT_TRUE(tree_->Select("PaperSize", row.paper));
  }
  EXPECT_EQ(model_->CheckCustomDuplexRange(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CustomDuplexRangeTest,
    ::testing::Values(
        // Bounds are inclusive: 8.5 x 11 lies inside 3x5 to 8.5x14.
        RangeRow{"InsideTheCurrentRange", OEMCUIP_DOCPROP, nullptr, "CUSTOMSIZE", 1},
        RangeRow{"OutsideTheCurrentRange", OEMCUIP_DOCPROP, "4.00x6.00_8.00x10.00", "CUSTOMSIZE", 2},
        // With the ranges listed as options the paper must lie inside every one.
        RangeRow{"OutsideOneOfTheListedRanges", OEMCUIP_PRNPROP, nullptr, "CUSTOMSIZE", 2},
        RangeRow{"NotACustomPaper", OEMCUIP_DOCPROP, nullptr, "LETTER", 0}),
    [](const ::testing::TestParamInfo<RangeRow>& info) { return std::string(info.param.name); });

struct ManualDuplexRow {
  const char* name;
  const char* manualDuplex;
  const char* duplexUnit;
  DWORD manualAfter;
  WORD duplexAfter;
  LONG duplexItemAfter;
};

class ManualDuplexRangeTest : public PaperRulesTest, public ::testing::WithParamInterface<ManualDuplexRow> {};

// Long-edge duplex on a custom paper outside the duplexable range.
TEST_P(ManualDuplexRangeTest, OutsideTheRange) {
  const ManualDuplexRow& row = GetParam();
  Install(PrinterModel::LargeFormat);
  Open(OEMCUIP_DOCPROP);
  UseContext();
  SelectCustomPaper();
  // A range of 4x6 to 8x10 in. puts the 8.5 x 11 in. paper outside, which the check below must
  // confirm before the rule runs.
  ASSERT_TRUE(tree_->Select("QXCustomDUplexableRange", "4.00x6.00_8.00x10.00"));
  ASSERT_TRUE(tree_->Select("ManualDuplex", row.manualDuplex));
  ASSERT_TRUE(tree_->Select("DuplexUnit", row.duplexUnit));
  ASSERT_TRUE(tree_->Select("Duplex", "VERTICAL"));
  SetOemDword(kOffAdvancedMode, 3);
  // 2 is long-edge duplex in the devmode's 2-byte duplex field; 1 is simplex.
  SetOem16(kOffDuplex, 2);
  SetOemDword(kOffManualDuplex, 0);
  ASSERT_EQ(model_->CheckCustomDuplexRange(), 2);
  model_->ApplyManualDuplexRangeRule();
  EXPECT_EQ(OemDword(kOffManualDuplex), row.manualAfter);
  EXPECT_EQ(Oem16(kOffDuplex), row.duplexAfter);
  // When a duplex unit is installed the Duplex item moves to option 0, and without one it stays at
  // 1, the VERTICAL option chosen above.
  EXPECT_EQ(tree_->Item("Duplex")->Sel, row.duplexItemAfter);
  EXPECT_EQ(tree_->Setting("QXPrintOnBothSidesManually"), row.manualAfter ? "TRUE" : "FALSE");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ManualDuplexRangeTest,
                         ::testing::Values(ManualDuplexRow{"ManualDuplexTakesOver", "TRUE", "INSTALLED", 1, 2, 0},
                                           ManualDuplexRow{"SimplexWithTheUnitOnly", "NOT_INSTALLED", "INSTALLED", 0,
                                                           1, 0},
                                           ManualDuplexRow{"NothingWithoutAUnit", "TRUE", "NOT_INSTALLED", 0, 2, 1}),
                         [](const ::testing::TestParamInfo<ManualDuplexRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PaperRulesTest, CustomPaperSizesInPrinterData) {
  Install(PrinterModel::LargeFormat);
  // Every listed range, joined by "^".
  Open(OEMCUIP_PRNPROP);
  // In the printer-properties tree every range is listed as an option, so all of them are written.
  ASSERT_TRUE(model_->WriteCustomPaperSizes());
  DWORD type = 0;
  auto count = PrinterData(u"QXCustomPaperSizeCount", &type);
  ASSERT_EQ(count.size(), 4u);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  // A REG_DWORD is four bytes; the low byte holds the count of three ranges.
  EXPECT_EQ(count[0], 3);
  auto dims = PrinterData(u"QXCustomPaperSizeDimensions", &type);
  EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
  std::u16string expected = u"3.00x5.00_8.50x14.00^4.00x6.00_8.00x10.00^5.00x5.00_12.00x18.00";
  // REG_MULTI_SZ ends with two nulls; the expected text adds them before the byte-for-byte
  // compare.
  expected.push_back(0);
  expected.push_back(0);
  // Two bytes per UTF-16 unit.
  ASSERT_EQ(dims.size(), expected.size() * 2);
  EXPECT_EQ(std::memcmp(dims.data(), expected.data(), dims.size()), 0);
  // Without the item only the current range is written.
  Open(OEMCUIP_DOCPROP);
  ASSERT_TRUE(model_->WriteCustomPaperSizes());
  // The document tree has no range item, so only the current range is written and the count is 1.
  EXPECT_EQ(PrinterData(u"QXCustomPaperSizeCount")[0], 1);
  dims = PrinterData(u"QXCustomPaperSizeDimensions");
  expected = std::u16string(u"3.00x5.00_8.50x14.00") + u'\0' + u'\0';
  ASSERT_EQ(dims.size(), expected.size() * 2);
  EXPECT_EQ(std::memcmp(dims.data(), expected.data(), dims.size()), 0);
}

// ---- PostScript tray items ----

TEST_F(PaperRulesTest, TrayItemsOfThePostScriptPrinter) {
  Install(PrinterModel::Laser);
  SetPrinterDword(u"QXTrayCount", 3);
  // The spooler's forms larger than the largest custom size (8.5 x 14 in.).
  DWORD count = 0;
  FORM_INFO_1W* forms = CFeatureModel::EnumSpoolerForms(printer_, 1, &count);
  ASSERT_NE(forms, nullptr);
  std::vector<bool> oversize;
  // Form sizes are in thousandths of a millimetre; a form counts as oversize if either side is
  // larger than the 8.5 x 14 in. limit.
  for (DWORD f = 0; f < count; ++f) oversize.push_back(forms[f].Size.cx > 215900 || forms[f].Size.cy > 355600);
  LocalFree(forms);
  // Returns the hide flag of every option of the item at this position, in option order, to
  // compare with the spooler's form list.
  auto hiddenAt = [&](size_t position) {
    std::vector<bool> hidden;
    OPTITEM& item = ItemAt(position);
    for (WORD o = 0; o < item.pOptType->Count; ++o) hidden.push_back(item.pOptType->pOptParam[o].Flags & OPTPF_HIDE);
    return hidden;
  };
  // With the flag set to 1 no tray option is hidden; with 0 the oversize forms are.
  for (DWORD talvenor : {1u, 0u}) {
    SCOPED_TRACE(talvenor);
    SetPrinterDword(u"TalvenorPrinter", talvenor);
    Open(OEMCUIP_PRNPROP);
    // The PDL type must be read before SetupTrayItems, which depends on it.
    ASSERT_TRUE(model_->ReadPdlType());
    ASSERT_GE(tree_->Param()->cDrvOptItems, 4u);
    WCHAR help[] = u"Tray HelpIndex";
    ItemAt(2).pName = help;
    model_->SetupTrayItems();
    for (size_t position : {1u, 2u, 3u}) {
      auto hidden = hiddenAt(position);
      // Each tray item must list every spooler form in the same order for the element-by-element
      // compare to work.
      ASSERT_EQ(hidden.size(), oversize.size());
      EXPECT_EQ(hidden, talvenor ? std::vector<bool>(oversize.size(), false) : oversize) << "tray " << position;
    }
    // Item 2 is renamed to a help entry, and it is hidden as a whole only when the oversize rule
    // applies.
    EXPECT_EQ((ItemAt(2).Flags & OPTIF_HIDE) != 0, talvenor == 0) << "a help entry that is no bin";
    EXPECT_EQ(ItemAt(1).Flags & OPTIF_HIDE, 0u);
  }
  // Guards against a passing test that never had a form to hide.
  EXPECT_NE(std::find(oversize.begin(), oversize.end(), true), oversize.end()) << "a form the rule hides";
}

// ---- Banner papers ----

struct BannerRow {
  const char* name;
  const char* paper;
  bool bannerNames;  // the string module holds the six banner names
  bool banner;
};

class BannerPaperTest : public PaperRulesTest, public ::testing::WithParamInterface<BannerRow> {};

// A banner paper prints without poster printing.
TEST_P(BannerPaperTest, PosterPrintingGivesWay) {
  const BannerRow& row = GetParam();
  Install(PrinterModel::LargeFormat);
  Open(OEMCUIP_DOCPROP);
  HMODULE other = nullptr;
  // Rows without banner names swap in a string module that lacks them; the module is freed at the
  // end of the test.
  if (!row.bannerNames) {
    other = LoadLibraryExW(u"C:\\qxdriver\\uitexts.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(other, nullptr);
    model_->SetStringModule(other);
  }
  ASSERT_TRUE(tree_->Select("PaperSize", row.paper));
  ASSERT_TRUE(tree_->Select("QXPosterPrinting", "TRUE"));
  // A standard banner name is detected. With the banner names missing, the wide banner paper is
  // also taken as a banner, but with the names present it is not.
  EXPECT_EQ(model_->IsBannerPaper(), row.banner ? TRUE : FALSE);
  // The devmode buffer starts zeroed, so the orientation read back must have been written by the
  // rule.
  BYTE pdm[kSize] = {};
  model_->ApplyHagakiPosterRule(pdm, nullptr);
  // Poster printing is switched off only for a banner paper.
  EXPECT_EQ(tree_->Setting("QXPosterPrinting"), row.banner ? "FALSE" : "TRUE");
  WORD orientation = 0;
  std::memcpy(&orientation, pdm + kOffOrientation, 2);
  EXPECT_EQ(orientation, 1) << "portrait from the orientation item";
  if (other) FreeLibrary(other);
}

INSTANTIATE_TEST_SUITE_P(Papers, BannerPaperTest,
                         ::testing::Values(BannerRow{"StandardBannerName", "QX_BANNER_LETTER", true, true},
                                           BannerRow{"OtherBannerName", "QX_BANNER_WIDE", true, false},
                                           BannerRow{"BannerNamesMissing", "QX_BANNER_WIDE", false, true},
                                           BannerRow{"PlainPaper", "A3", true, false}),
                         [](const ::testing::TestParamInfo<BannerRow>& info) { return std::string(info.param.name); });

TEST_F(PaperRulesTest, BorderlessPaperEndsPosterPrinting) {
  Install(PrinterModel::LargeFormat);
  Open(OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree_->Select("PaperSize", "QX_BORDERLESS_A3"));
  ASSERT_TRUE(tree_->Select("QXPosterPrinting", "TRUE"));
  BYTE pdm[kSize] = {};
  model_->ApplyHagakiPosterRule(pdm, nullptr);
  EXPECT_EQ(tree_->Setting("QXPosterPrinting"), "FALSE");
}

// ---- Transverse printing of bitmap jobs ----

TEST_F(PaperRulesTest, BitmapJobsPrintTransverseOnlyAsPosters) {
  Install(PrinterModel::LargeFormat);
  // Layout 3 keeps transverse on a bitmap job; layout 0 turns it off.
  for (DWORD layout : {3u, 0u}) {
    SCOPED_TRACE(layout);
    Open(OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree_->Select("QXSendJobAsBitmap", "GlidorMode24bpp"));
    ASSERT_TRUE(tree_->Select("QXTransverse", "TRUE"));
    SetOemDword(kOffAdvancedMode, layout);
    SetOemDword(kOffRotate90, 1);
    // The flag is worked out from the SendJobAsBitmap item, which was just set to a bitmap mode.
    model_->UpdateSendAsBitmapFlag();
    EXPECT_EQ(OemDword(kOffSendAsBitmap), 1u);
    // The rule returns 1 when it turned transverse off, and then it also clears the 90-degree
    // rotation.
    EXPECT_EQ(model_->ApplyBitmapTransverseRule(), layout == 3 ? 0 : 1);
    EXPECT_EQ(tree_->Setting("QXTransverse"), layout == 3 ? "TRUE" : "FALSE");
    EXPECT_EQ(OemDword(kOffRotate90), layout == 3 ? 1u : 0u);
  }
  // Not a bitmap job: transverse stays.
  Open(OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree_->Select("QXTransverse", "TRUE"));
  // A stale 1 is left in the flag so the update can be seen clearing it for a job that is not a
  // bitmap job.
  SetOemDword(kOffSendAsBitmap, 1);
  model_->UpdateSendAsBitmapFlag();
  EXPECT_EQ(OemDword(kOffSendAsBitmap), 0u);
  EXPECT_EQ(model_->ApplyBitmapTransverseRule(), 0);
  EXPECT_EQ(tree_->Setting("QXTransverse"), "TRUE");
}

// ---- The media-width sensor ----

struct SensorRow {
  const char* name;
  int mode;
  const char16_t* paper;
  // kBeyondTheForms: one past the last spooler form.
  DWORD target;  // the paper to fit to; kSuperB: the position of the "Super B" form
  bool selected;
};
// Sentinels that the test replaces with real form positions before use; they are never passed to
// the model.
constexpr DWORD kSuperB = 0xFFFF;
constexpr DWORD kBeyondTheForms = 0xFFFE;

class MediaWidthSensorTest : public PaperRulesTest, public ::testing::WithParamInterface<SensorRow> {};

TEST_P(MediaWidthSensorTest, WidePapers) {
  const SensorRow& row = GetParam();
  Install(PrinterModel::LargeFormat);
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = const_cast<LPWSTR>(u"Super B");
  form.Size = {330200, 482600};
  form.ImageableArea = {0, 0, 330200, 482600};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
  DWORD count = 0, superB = 0;
  FORM_INFO_1W* forms = CFeatureModel::EnumSpoolerForms(printer_, 1, &count);
  for (DWORD f = 0; f < count; ++f) {
    // Form positions are counted from 1 here, so superB stays 0 only if the form is missing.
    if (forms[f].pName && std::u16string(forms[f].pName) == u"Super B") superB = f + 1;
  }
  LocalFree(forms);
  ASSERT_NE(superB, 0u);
  Open(OEMCUIP_DOCPROP);
  // Converts the sentinels: kSuperB becomes the added form's position, kBeyondTheForms becomes
  // count + 1, and any other value is used as given.
  DWORD target = row.target == kSuperB ? superB : row.target == kBeyondTheForms ? count + 1 : row.target;
  SetOemDword(kOffFitPaper, target);
  // Mode 1 decides from the paper keyword, and the case must match ("a3" is not selected); mode 2
  // decides from the fit-paper form, and 0 or a position past the forms selects nothing.
  EXPECT_EQ(model_->ApplyMediaWidthSensor(row.mode, row.paper), row.selected ? TRUE : FALSE);
  EXPECT_EQ(tree_->Setting("MediaWidthSensor"), row.selected ? "INSTALLED" : "NOTINSTALLED");
}

INSTANTIATE_TEST_SUITE_P(
    Papers, MediaWidthSensorTest,
    ::testing::Values(SensorRow{"TabloidKeyword", 1, u"11X17", 0, true}, SensorRow{"A3Keyword", 1, u"A3", 0, true},
                      SensorRow{"LetterKeyword", 1, u"LETTER", 0, false},
                      SensorRow{"LowerCaseKeyword", 1, u"a3", 0, false},
                      SensorRow{"TabloidTarget", 2, nullptr, 3, true}, SensorRow{"B4Target", 2, nullptr, 12, true},
                      SensorRow{"SuperBForm", 2, nullptr, kSuperB, true},
                      SensorRow{"TargetBeyondTheForms", 2, nullptr, kBeyondTheForms, false},
                      SensorRow{"NoTarget", 2, nullptr, 0, false}),
    [](const ::testing::TestParamInfo<SensorRow>& info) { return std::string(info.param.name); });

// ---- Change buttons of the slider items ----

TEST_F(PaperRulesTest, ChangeButtonsOnTheOemHeap) {
  Install(PrinterModel::LargeFormat);
  // Cleared so that the initial-option lookups below run as they do outside installation.
  SetPrinterDword(u"InstallationComplete", 0);
  Open(OEMCUIP_DOCPROP);
  heap_ = HeapCreate(0, 0, 0);
  // The model allocates the button and its title on this heap, which the HeapSize checks confirm.
  tree_->Param()->hOEMHeap = heap_;
  model_->AddChangeButton(u"QXDryTimeOption", 4637);
  POPTITEM dry = tree_->Item("QXDryTimeOption");
  auto* push = static_cast<EXTPUSH*>(dry->pExtChkBox);
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(HeapSize(heap_, 0, push), sizeof(EXTPUSH));
  EXPECT_EQ(push->cbSize, sizeof(EXTPUSH));
  EXPECT_EQ(std::u16string(push->pTitle), u"Change...");
  // The title allocation holds "Change..." and its null: ten UTF-16 units, twenty bytes.
  EXPECT_EQ(HeapSize(heap_, 0, push->pTitle), sizeof(u"Change..."));
  EXPECT_EQ(push->pfnCallBack, 0u);
  // The button is added hidden here; in the ink-volume case a selected Manual option leaves it
  // shown.
  EXPECT_EQ(dry->Flags & (OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK | OPTIF_EXT_HIDE),
            DWORD(OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK | OPTIF_EXT_HIDE));
  // Without the string the button is titled "Change"; a selected Manual option shows it.
  HMODULE other = LoadLibraryExW(u"C:\\qxdriver\\uitexts.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(other, nullptr);
  model_->SetStringModule(other);
  ASSERT_TRUE(tree_->Select("QXInkVolumeOption", "Manual"));
  model_->AddChangeButton(u"QXInkVolumeOption", 4637);
  POPTITEM ink = tree_->Item("QXInkVolumeOption");
  ASSERT_NE(ink->pExtChkBox, nullptr);
  EXPECT_EQ(std::u16string(static_cast<EXTPUSH*>(ink->pExtChkBox)->pTitle), u"Change");
  EXPECT_EQ(ink->Flags & OPTIF_EXT_HIDE, 0u);
  // The original string module is restored before the other one is freed, so the model never keeps
  // a freed module.
  model_->SetStringModule(strings_);
  FreeLibrary(other);
  // A missing item gets nothing.
  model_->AddChangeButton(u"QXOverSprayOption", 4637);

  // Manual dry time shows the button. A manual value other than the driver's default stays manual
  // (the initial option is the current one and does not decide it); the default is Automatic again.
  CUIPlugin plugin;
  ASSERT_EQ(plugin.PublishDriverInterface(tree_->DriverServices()), S_OK);
  // A second publish also succeeds.
  ASSERT_EQ(plugin.PublishDriverInterface(tree_->DriverServices()), S_OK);
  ASSERT_TRUE(tree_->Select("QXDryTimeOption", "Manual"));
  model_->UpdateChangeButtons();
  EXPECT_EQ(dry->Flags & OPTIF_EXT_HIDE, 0u);
  ASSERT_TRUE(tree_->Select("QXDryTime", "DRY_60"));
  WCHAR initial[256] = u"untouched";
  // The initial option is read from the current selection, so it follows the DRY_60 chosen just
  // above.
  model_->GetInitialOptionText(nullptr, u"QXDryTime", initial);
  EXPECT_EQ(std::u16string(initial), u"DRY_60");
  WCHAR automatic[256] = u"untouched";
  model_->GetAutomaticOptionText(&plugin, u"QXDryTime", automatic);
  EXPECT_EQ(std::u16string(automatic), u"DRY_0");
  // 0: the current value is not the automatic DRY_0, so the item stays Manual and its button stays
  // shown.
  EXPECT_EQ(model_->ResetSliderOption(&plugin, u"QXDryTimeOption", u"QXDryTime"), 0);
  EXPECT_EQ(tree_->Setting("QXDryTimeOption"), "Manual");
  EXPECT_EQ(dry->Flags & OPTIF_EXT_HIDE, 0u);
  ASSERT_TRUE(tree_->Select("QXDryTime", "DRY_0"));
  // 1: the value equals the automatic one, so the item goes back to Automatic and the button is
  // hidden.
  EXPECT_EQ(model_->ResetSliderOption(&plugin, u"QXDryTimeOption", u"QXDryTime"), 1);
  EXPECT_EQ(tree_->Setting("QXDryTimeOption"), "Automatic");
  EXPECT_NE(dry->Flags & OPTIF_EXT_HIDE, 0u);
  // Without the core helper nothing tells the automatic value: the item is left as it is.
  ASSERT_TRUE(tree_->Select("QXDryTimeOption", "Manual"));
  // With no plugin the automatic value is unknown, so the reset returns 0 and the item stays
  // Manual.
  EXPECT_EQ(model_->ResetSliderOption(nullptr, u"QXDryTimeOption", u"QXDryTime"), 0);
  EXPECT_EQ(tree_->Setting("QXDryTimeOption"), "Manual");
  // During installation the initial option is left as it is and nothing matches it.
  SetPrinterDword(u"InstallationComplete", 1);
  // Refilled so it can be seen whether the next call writes to it.
  lstrcpyW(initial, u"untouched");
  model_->GetInitialOptionText(nullptr, u"QXDryTime", initial);
  EXPECT_EQ(std::u16string(initial), u"untouched");
  EXPECT_EQ(model_->ResetSliderOption(&plugin, u"QXDryTimeOption", u"QXDryTime"), 0);
  EXPECT_EQ(tree_->Setting("QXDryTimeOption"), "Manual");
}

}  // namespace
