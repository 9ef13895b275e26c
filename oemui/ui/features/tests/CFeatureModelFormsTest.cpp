// Forms, bins, the custom-size range and duplex availability on the large-format test printer.
#include "FeatureModelTestSupport.h"

namespace {

using qxtest::PrinterModel;
namespace PD = PrivateDevmode;

// Every test in this fixture starts on the large-format printer with the document-properties tree
// open, so each test's Select and Item calls act on that tree.
class FormsTest : public FeatureModelFixture {
 protected:
  void SetUp() override {
    Install(PrinterModel::LargeFormat);
    Open(OEMCUIP_DOCPROP);
  }
  // The sheet's paper list as CommonUIProp fills it.
  void FillSettings() {
    // The counts start at zero and the pointer at null; the spooler calls fill them, and TearDown
    // frees whatever they allocated.
    DWORD papers = 0, sizes = 0;
    POINT* dimensions = nullptr;
    ASSERT_TRUE(model_->GetPapers(u"Printer", nullptr, tree_->Param()->pPublicDM, &papers, &settings_.papers));
    ASSERT_TRUE(model_->GetPaperSizes(u"Printer", nullptr, tree_->Param()->pPublicDM, &sizes, &dimensions));
    // The POINT array is read as a flat run of LONGs, two per paper (width then length), which is
    // the layout SheetSettings expects.
    settings_.paperSizes = reinterpret_cast<LONG*>(dimensions);
    // The smaller count is kept, so any paper index below paperCount has both an entry in the
    // paper list and an entry in the size list.
    settings_.paperCount = std::min(papers, sizes);
  }
  void TearDown() override {
    // Both lists were allocated by the spooler calls in FillSettings; tests that never call it
    // leave them null.
    LocalFree(settings_.papers);
    LocalFree(settings_.paperSizes);
    FeatureModelFixture::TearDown();
  }
  // Renames an option of the form item as another device would name it.
  void RenamePaper(const char* keyword, char16_t* text) {
    // The keyword's position in this list is used as the option index, so the list must follow the
    // order of the PaperSize options in the test printer's tree.
    POPTITEM item = tree_->Item("PaperSize");
    const char* keywords[] = {"LETTER", "A4",  "A3",      "A2",  "B4",      "CSHEET",  "TABLOID",
                              "11X17",  "8K",  "16K",     "ROLL_36", "OVER_36", "LONG", "LONG_PLUS"};
    // The bound 14 is the number of keywords in the array above.
    for (int i = 0; i < 14; ++i) {
      // Only the pointer is stored, not the text, so the caller's string must outlive the tree;
      // the tests pass static arrays for this reason.
      if (std::string(keywords[i]) == keyword) item->pOptType->pOptParam[i].pData = text;
    }
  }
  std::u16string Substitute() {
    WCHAR* name = model_->MatchPaperSizeName();
    std::u16string out = name ? name : u"<none>";
    LocalFree(name);
    return out;
  }
  // Filled by FillSettings and freed in TearDown; some tests change paperCount to limit which
  // papers have a size.
  SheetSettings settings_{};
};

struct RangeRow {
  const char* paper;
  BOOL outside;
};

TEST_F(FormsTest, PaperOutsideTheRangeToATenthOfAMillimetre) {
  FillSettings();
  // Both values start at 1, so the checks below show that the parse overwrote them.
  DWORD w = 1, l = 1;
  model_->ParseActualCustomRange(&w, &l);
  EXPECT_EQ(w, 914400u);
  EXPECT_EQ(l, 2000000u);
  const RangeRow rows[] = {{"LETTER", FALSE}, {"ROLL_36", FALSE}, {"OVER_36", TRUE}, {"LONG", FALSE},
                           {"LONG_PLUS", TRUE}};
  // Each paper is selected in the tree and then checked against the same settings, so the answer
  // depends only on the current selection.
  for (const RangeRow& row : rows) {
    ASSERT_TRUE(tree_->Select("PaperSize", row.paper));
    EXPECT_EQ(model_->IsPaperOutsideCustomRange(&settings_), row.outside) << row.paper;
  }
  // A selection beyond the spooler's paper list has no size and is not outside.
  tree_->Item("PaperSize")->Sel = 40;
  EXPECT_FALSE(model_->IsPaperOutsideCustomRange(&settings_));
  // With only three papers counted, OVER_36 (at position 11 in the keyword order) has no size, so
  // it is not reported as outside even though it is with the full list.
  settings_.paperCount = 3;
  ASSERT_TRUE(tree_->Select("PaperSize", "OVER_36"));
  EXPECT_FALSE(model_->IsPaperOutsideCustomRange(&settings_));
  // Without scaling from large papers nothing is outside.
  settings_.paperCount = 14;
  ASSERT_TRUE(tree_->Select("ScaleFromLargePaper", "NOT_INSTALLED"));
  EXPECT_FALSE(model_->IsPaperOutsideCustomRange(&settings_));
}

TEST_F(FormsTest, CustomRangeIsPublishedOnlyDuringInstallation) {
  // InstallationComplete is not set at this point, so this first call must write nothing.
  model_->PublishCustomRange();
  EXPECT_TRUE(PrinterData(u"CustomRange").empty());
  SetPrinterDword(u"InstallationComplete", 1);
  model_->PublishCustomRange();
  DWORD type = 0;
  std::vector<BYTE> value = PrinterData(u"CustomRange", &type);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // 34 bytes is the 16 characters of the value plus its terminating null, at two bytes per UTF-16
  // unit.
  ASSERT_EQ(value.size(), 34u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value.data())), u"914400_2000000_5");
}

struct SubstituteRow {
  const char* name;
  const char* current;
  const char* renamed;  // an option renamed first, as a device without that paper lists it
  const char* renamed2;
  const char16_t* expected;
};

class SubstitutePaperTest : public FormsTest, public ::testing::WithParamInterface<SubstituteRow> {};

TEST_P(SubstitutePaperTest, NamesTheStandInPaper) {
  const SubstituteRow& row = GetParam();
  // Static so the renamed option texts still exist when the model reads them after RenamePaper
  // returns.
  static char16_t other1[] = u"Ledger", other2[] = u"Ledger B", sixteen[] = u"16K 7.75x10.75in";
  // Renaming 16K gets the inch-suffixed text; any other keyword is renamed to "Ledger", so the
  // model no longer finds that paper by its usual name.
  if (row.renamed) RenamePaper(row.renamed, std::string(row.renamed) == "16K" ? sixteen : other1);
  if (row.renamed2) RenamePaper(row.renamed2, other2);
  ASSERT_TRUE(tree_->Select("PaperSize", row.current));
  EXPECT_EQ(Substitute(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, SubstitutePaperTest,
    ::testing::Values(SubstituteRow{"A3", "A3", nullptr, nullptr, u"A4"},
                      SubstituteRow{"A2", "A2", nullptr, nullptr, u"A3"},
                      SubstituteRow{"B4", "B4", nullptr, nullptr, u"A4"},
                      SubstituteRow{"CsheetWithTabloid", "CSHEET", nullptr, nullptr, u"Tabloid"},
                      SubstituteRow{"CsheetWithout", "CSHEET", "TABLOID", nullptr, u"11x17"},
                      SubstituteRow{"CsheetWithNeither", "CSHEET", "TABLOID", "11X17", u"LETTER"},
                      SubstituteRow{"Tabloid", "TABLOID", nullptr, nullptr, u"Letter"},
                      SubstituteRow{"Ledger", "11X17", nullptr, nullptr, u"Letter"},
                      SubstituteRow{"EightK", "8K", nullptr, nullptr, u"16K"},
                      SubstituteRow{"EightKWithInches", "8K", "16K", nullptr, u"16K 7.75x10.75in"},
                      SubstituteRow{"Other", "ROLL_36", nullptr, nullptr, u"Letter"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsTest, SpoolerFormForTheSubstitutePaper) {
  ASSERT_TRUE(tree_->Select("PaperSize", "A3"));
  // Cleared first, so the value checked next can only have come from FindSpoolerFormForPaper.
  SetOemDword(PD::kOffFitPaper, 0);
  model_->FindSpoolerFormForPaper();
  EXPECT_EQ(OemDword(PD::kOffFitPaper), 9u) << "A4";
  // A substitute the core driver marks as constrained gives the first paper: A4 is not for film.
  ASSERT_TRUE(tree_->Select("MediaType", "FILM"));
  // A4 sits at option 1 in the keyword order; selecting FILM must have set the warning icon on it
  // before the fall-back is tested.
  ASSERT_TRUE(tree_->Item("PaperSize")->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON);
  model_->FindSpoolerFormForPaper();
  EXPECT_EQ(OemDword(PD::kOffFitPaper), 1u);
}

struct BinRow {
  const char16_t* keyword;
  BOOL found;
  WORD id;
};

TEST_F(FormsTest, InputBinIdsSkipTheResourceNamedFirstOption) {
  DWORD count = 0, names = 0;
  WORD* ids = nullptr;
  WCHAR* binNames = nullptr;
  ASSERT_TRUE(model_->GetBins(u"Printer", nullptr, tree_->Param()->pPublicDM, &count, &ids));
  ASSERT_TRUE(model_->GetBinNames(u"Printer", nullptr, tree_->Param()->pPublicDM, &names, &binNames));
  // Five bins; the two spooler arrays are parallel, one id per name.
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(std::u16string(binNames), u"Automatically Select") << "the spooler lists the first bin by its text";
  // Bin names come in fixed 24-character slots, so the fifth name starts at 24 * 4 and is cut to
  // 23 characters plus a null.
  EXPECT_EQ(std::u16string(binNames + 24 * 4), u"Roll 2 With The Long Na") << "bin names are cut";
  const BinRow rows[] = {
      {u"ManualFeed", TRUE, 260},  // the third source option takes the second display name
      {u"manual", TRUE, 4},
      {u"ROLL2", TRUE, 261},       // names agree in their first 22 characters
      {u"AUTO", FALSE, 7},         // position 0 is not searched
      {u"Bogus", FALSE, 7},
  };
  for (const BinRow& row : rows) {
    // On a miss the out value ends up as 7 rather than the 0 it starts at, so FindInputBinIndex
    // writes it even when it returns FALSE.
    WORD id = 0;
    EXPECT_EQ(model_->FindInputBinIndex(row.keyword, ids, binNames, count, &id), row.found)
        << std::string(row.keyword, row.keyword + lstrlenW(row.keyword));
    EXPECT_EQ(id, row.id) << std::string(row.keyword, row.keyword + lstrlenW(row.keyword));
  }
  // The source item's first option is no text: the option names leave it out.
  WCHAR** optionNames = nullptr;
  DWORD optionCount = 0;
  // The option names are allocated by the model and must be released with FreeStringArray using
  // the same count.
  ASSERT_EQ(model_->GetFeatureOptionNames(tree_->Param(), u"InputBin", &optionNames, &optionCount), HR_OK);
  EXPECT_EQ(optionCount, 4u);
  CDriverHelper::FreeStringArray(optionNames, optionCount);
  // A value below 0x10000 is a resource id rather than a string pointer, which is why that option
  // is not counted among the names.
  EXPECT_LT(reinterpret_cast<ULONG_PTR>(tree_->Item("InputBin")->pOptType->pOptParam[0].pData), 0x10000u);
  LocalFree(ids);
  LocalFree(binNames);

  DWORD* media = nullptr;
  WCHAR* mediaNames = nullptr;
  ASSERT_TRUE(model_->GetMediaTypes(u"Printer", nullptr, tree_->Param()->pPublicDM, &count, &media));
  ASSERT_TRUE(model_->GetMediaTypeNames(u"Printer", nullptr, tree_->Param()->pPublicDM, &names, &mediaNames));
  DWORD id = 0;
  // The lookup ignores case: "bond" matches a name in the list at position 1 and yields the id at
  // that position.
  EXPECT_TRUE(model_->FindMediaTypeIndex(u"bond", media, mediaNames, count, &id));
  EXPECT_EQ(id, media[1]);
  EXPECT_FALSE(model_->FindMediaTypeIndex(u"PREPRINTED", media, mediaNames, count, &id));
  // On a miss the id is the first media type, not the value left over from the earlier match.
  EXPECT_EQ(id, media[0]);
  LocalFree(media);
  LocalFree(mediaNames);
}

TEST_F(FormsTest, OversizeTrayFormsAreHiddenOnTheInspectedTrays) {
  // One form is wider than the other; the tray limit lies between them, so only the wider form
  // should be hidden.
  FORM_INFO_1W wide{FORM_USER, const_cast<LPWSTR>(u"Wide 1000"), {1000000, 500000}, {0, 0, 1000000, 500000}};
  FORM_INFO_1W fits{FORM_USER, const_cast<LPWSTR>(u"Fits 900"), {900000, 500000}, {0, 0, 900000, 500000}};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&wide)));
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&fits)));
  // Finds an option by its display text, because the forms' positions in each tray item depend on
  // the spooler's form list.
  auto optionOf = [&](OPTITEM& item, const char16_t* name) -> OPTPARAM* {
    for (WORD o = 0; o < item.pOptType->Count; ++o) {
      if (Text(item.pOptType->pOptParam[o].pData) == name) return &item.pOptType->pOptParam[o];
    }
    return nullptr;
  };
  // With 0 trays no item is inspected; with 2, items 1 and 2 are.
  for (DWORD trays : {DWORD(0), DWORD(2)}) {
    SetPrinterDword(u"QXTrayCount", trays);
    Open(OEMCUIP_PRNPROP);
    // Static because pName keeps the pointer after each loop pass.
    static char16_t help[] = u"HelpIndex 31";
    ItemAt(2).pName = help;
    tree_->ClearUpdates();
    model_->HideOversizeTrayForms();
    for (size_t i = 1; i <= 4; ++i) {
      OPTITEM& item = ItemAt(i);
      // Only items at positions up to the tray count are inspected; the rest keep the wide form
      // visible.
      bool inspected = i <= trays;
      if (i == 2) {
        // An item named HelpIndex is hidden as a whole rather than having its options hidden.
        EXPECT_EQ((item.Flags & OPTIF_HIDE) != 0, inspected) << "an item named HelpIndex";
        continue;
      }
      ASSERT_NE(optionOf(item, u"Wide 1000"), nullptr);
      EXPECT_EQ((optionOf(item, u"Wide 1000")->Flags & OPTPF_HIDE) != 0, inspected) << trays << " " << i;
      EXPECT_FALSE(optionOf(item, u"Fits 900")->Flags & OPTPF_HIDE) << trays << " " << i;
    }
    // Hiding options records tree updates, so an update list that stays empty means nothing was
    // inspected.
    EXPECT_EQ(tree_->Updates().empty(), trays == 0);
  }
}

struct DuplexRow {
  const char* name;
  const char* unit;
  // DWORD(-1) means SetPrinterDword is not called, so the model sees the value as absent.
  DWORD disable;  // -1: no value
  BOOL expected;
};

class DuplexUnitTest : public FormsTest, public ::testing::WithParamInterface<DuplexRow> {};

TEST_P(DuplexUnitTest, AvailabilityIsWorkedOutOnceAndRemembered) {
  const DuplexRow& row = GetParam();
  ASSERT_TRUE(tree_->Select("DuplexUnit", row.unit));
  // The printer value is applied only when the row gives one; with no value the installed item
  // alone decides.
  if (row.disable != DWORD(-1)) SetPrinterDword(u"TalvDisableDuplex", row.disable);
  EXPECT_EQ(model_->IsDuplexUnitAvailable(0), row.expected);
  // Both inputs are then flipped against the first answer; getting the same result again shows the
  // first result was stored and not worked out again.
  SetPrinterDword(u"TalvDisableDuplex", row.expected ? 1 : 0);
  ASSERT_TRUE(tree_->Select("DuplexUnit", row.expected ? "NOT_INSTALLED" : "INSTALLED"));
  EXPECT_EQ(model_->IsDuplexUnitAvailable(0), row.expected) << "the remembered answer";
}

INSTANTIATE_TEST_SUITE_P(Units, DuplexUnitTest,
                         ::testing::Values(DuplexRow{"NotInstalledSwitchedOn", "NOT_INSTALLED", 0, TRUE},
                                           DuplexRow{"NotInstalledNoValue", "NOT_INSTALLED", DWORD(-1), FALSE},
                                           DuplexRow{"InstalledSwitchedOff", "INSTALLED", 1, FALSE},
                                           DuplexRow{"InstalledNoValue", "INSTALLED", DWORD(-1), TRUE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsTest, DuplexUnitItemFollowsTheAvailabilityWhenAsked) {
  Open(OEMCUIP_PRNPROP);
  SetPrinterDword(u"TalvDisableDuplex", 0);
  // Without a duplex item and without update nothing is worked out.
  EXPECT_FALSE(model_->IsDuplexUnitAvailable(0));
  // m_duplexComputed stays zero, so this call neither computed nor stored an answer.
  EXPECT_EQ(model_->m_duplexComputed, 0u);
  POPTITEM unit = tree_->Item("DuplexUnit");
  ASSERT_EQ(unit->Sel, 0);
  // With 1 the answer is worked out, but the unit item keeps its selection until
  // TalvUpdateDuplexSetting is set.
  EXPECT_TRUE(model_->IsDuplexUnitAvailable(1));
  EXPECT_EQ(unit->Sel, 0) << "TalvUpdateDuplexSetting is not set";
  SetPrinterDword(u"TalvUpdateDuplexSetting", 1);
  tree_->ClearUpdates();
  EXPECT_TRUE(model_->IsDuplexUnitAvailable(1));
  // With the update value set, the item moves to option 1, is flagged changed, and exactly one
  // tree update is recorded.
  EXPECT_EQ(unit->Sel, 1);
  EXPECT_TRUE(unit->Flags & OPTIF_CHANGED);
  ASSERT_EQ(tree_->Updates().size(), 1u);
  EXPECT_EQ(tree_->Setting("DuplexUnit"), "INSTALLED");
}

TEST_F(FormsTest, ManualDuplexAvailabilityAndRules) {
  SetOemDword(PD::kOffPdl, PD::PDL_QXGL2);
  // Manual duplex needs both this PDL and advanced mode 3; mode 1 alone turns it off.
  SetOemDword(PD::kOffAdvancedMode, 3);
  EXPECT_TRUE(model_->IsManualDuplexAvailable());
  SetOemDword(PD::kOffAdvancedMode, 1);
  EXPECT_FALSE(model_->IsManualDuplexAvailable()) << "only with UI kind 3";
  SetOemDword(PD::kOffAdvancedMode, 3);

  // Duplex 2 on a device without a duplex unit: manual duplex replaces it.
  SHORT longEdge = 2;
  // The devmode's duplex field is a 2-byte SHORT, so it is written with memcpy rather than as a
  // DWORD.
  std::memcpy(Oem() + PD::kOffDuplex, &longEdge, 2);
  tree_->ClearUpdates();
  model_->ApplyManualDuplexRules();
  EXPECT_EQ(OemDword(PD::kOffManualDuplex), 1u);
  EXPECT_EQ(tree_->Setting("QXPrintOnBothSidesManually"), "TRUE");
  // Simplex clears it and selects option 0 again.
  SHORT simplex = 1;
  std::memcpy(Oem() + PD::kOffDuplex, &simplex, 2);
  model_->ApplyManualDuplexRules();
  EXPECT_EQ(OemDword(PD::kOffManualDuplex), 0u);
  EXPECT_EQ(tree_->Setting("QXPrintOnBothSidesManually"), "FALSE");

  // With the ManualDuplex item set to NOT_INSTALLED, the same long-edge duplex leaves manual
  // duplex off.
  ASSERT_TRUE(tree_->Select("ManualDuplex", "NOT_INSTALLED"));
  EXPECT_FALSE(model_->IsManualDuplexAvailable());
  std::memcpy(Oem() + PD::kOffDuplex, &longEdge, 2);
  model_->ApplyManualDuplexRules();
  EXPECT_EQ(OemDword(PD::kOffManualDuplex), 0u);
  EXPECT_EQ(model_->SetDuplexItem(3), HR_OK);
  EXPECT_EQ(tree_->Setting("Duplex"), "HORIZONTAL");
  // A value of 7 leaves the Duplex item at NONE while still returning HR_OK.
  EXPECT_EQ(model_->SetDuplexItem(7), HR_OK);
  EXPECT_EQ(tree_->Setting("Duplex"), "NONE");
}

// Manual duplex with a modal dialog is not offered through a printer connection (the dialog would
// wait on the print server); a local printer offers it whatever the dialog kind.
struct ManualDuplexModelRow {
  const char* name;
  bool connection;
  const char* dialogModel;
  BOOL available;
};

class ManualDuplexDialogModelTest : public FeatureModelFixture,
                                    public ::testing::WithParamInterface<ManualDuplexModelRow> {};

TEST_P(ManualDuplexDialogModelTest, ModalIsNotOfferedThroughAConnection) {
  const ManualDuplexModelRow& row = GetParam();
  Install(PrinterModel::InkJet);
  if (row.connection) {
    std::u16string name;
    std::string why;
    ASSERT_TRUE(qxtest::ConnectToPrinter(u"Printer", &name, &why)) << why;
    // The local handle is closed first and printer_ is then reopened by the connection name, so
    // the rest of the test goes through the connection.
    ClosePrinter(printer_);
    printer_ = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
  }
  Open(OEMCUIP_DOCPROP);
  // The PDL and advanced mode are set so that only the connection and the dialog kind vary between
  // rows.
  SetOemDword(PD::kOffPdl, PD::PDL_PCL3);
  SetOemDword(PD::kOffAdvancedMode, 3);
  ASSERT_TRUE(tree_->Select("ManualDuplex", "INSTALLED"));
  ASSERT_TRUE(tree_->Select("QXManualDuplexDialogModel", row.dialogModel));
  EXPECT_EQ(model_->IsManualDuplexAvailable(), row.available);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, ManualDuplexDialogModelTest,
    ::testing::Values(ManualDuplexModelRow{"ConnectionModal", true, "Modal", FALSE},
                      ManualDuplexModelRow{"ConnectionModeless", true, "Modeless", TRUE},
                      ManualDuplexModelRow{"LocalModal", false, "Modal", TRUE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsTest, ManualDuplexDialogItemsAndManualFeedOrientation) {
  // The table is three 32-byte slots; clearing it first means any zero read afterwards is
  // something the load did not store.
  std::memset(Oem() + PD::kOffManualDuplexTable, 0, 96);
  ASSERT_TRUE(model_->LoadManualDuplexDialogItems());
  // Reads the DWORD at byte offset at within slot n, counting slots from 1.
  auto slot = [&](int n, int at) { return static_cast<LONG>(OemDword(PD::kOffManualDuplexTable + 32 * (n - 1) + at)); };
  EXPECT_EQ(slot(1, 24), 11);  // FACEUP-ROTATE of slot 1
  EXPECT_EQ(slot(1, 28), 12);
  EXPECT_EQ(slot(2, 0), 21);   // FACEDOWN-NOROTATE of slot 2
  EXPECT_EQ(slot(2, 4), 22);
  for (int at = 0; at < 32; at += 4) EXPECT_EQ(slot(3, at), 0) << "slot 4 and an unknown orientation store nothing";

  // Set to 7 first, so reading 0 afterwards shows the call wrote the value.
  SetOemDword(PD::kOffManualFeedFaceUp, 7);
  ASSERT_TRUE(model_->GetManualFeedOrientation());
  EXPECT_EQ(OemDword(PD::kOffManualFeedFaceUp), 0u) << "FACEDOWN, SPP_ skipped, FaceDown";
  SetOemDword(PD::kOffStraightPath, 1);
  ASSERT_TRUE(model_->GetManualFeedOrientation());
  EXPECT_EQ(OemDword(PD::kOffManualFeedFaceUp), 1u) << "the straight path ends at SPP_FACEUP";
}

TEST_F(FormsTest, ListHelpers) {
  EXPECT_TRUE(CFeatureModel::IsDecimalText(u"12.5"));
  // An empty text counts as decimal, and a single dot is allowed while a second dot or a letter is
  // not.
  EXPECT_TRUE(CFeatureModel::IsDecimalText(u""));
  EXPECT_FALSE(CFeatureModel::IsDecimalText(u"1.2.3"));
  EXPECT_FALSE(CFeatureModel::IsDecimalText(u"12a"));
  WCHAR a[] = u"Roll", b[] = u"Sheet";
  WCHAR* list[] = {a, b};
  // The lookup ignores case and returns the position of the match.
  EXPECT_EQ(CFeatureModel::FindNameInList(u"sheet", list, 2), 1);
  // A miss also returns 0, the same value as a match at the first position.
  EXPECT_EQ(CFeatureModel::FindNameInList(u"Film", list, 2), 0);
  const DWORD letter = 3470, none = 0, missing = 9999;
  const DWORD* ids[] = {&letter, &none, &missing};
  WCHAR** texts = nullptr;
  // A null id and an id with no string both leave a null entry, and the call still returns 0.
  EXPECT_EQ(model_->LoadStringList(ids, 3, &texts), 0);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(std::u16string(texts[0]), u"Letter");
  EXPECT_EQ(texts[1], nullptr);
  EXPECT_EQ(texts[2], nullptr);
  CDriverHelper::FreeStringArray(texts, 3);
  EXPECT_TRUE(model_->IsLargeFormatPrinter());
  EXPECT_TRUE(model_->IsScaleFromLargePaperInstalled());
}

}  // namespace
