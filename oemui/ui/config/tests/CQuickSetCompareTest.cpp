// Comparing the current settings with a quick set, hiding the quick sets the device or the
// administrator rules out, and the installed-cartridge option.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QuickSetTestSupport.h"

namespace {

using qxtest::PrinterModel;

class QuickSetCompareTest : public QuickSetFixture {
 protected:
  void SetUp() override { Install(); }
  // A quick set holding the current settings.
  void Capture(CQuickSetManager* m, QuickSetEntry* e) { m->ApplyStoredSettings(Oem(), &e->header.settings, 0); }
};

struct PageRow {
  const char* name;
  int kind;
  size_t offset;
  DWORD value;               // a word, or with `text` a text
  const char16_t* text;
  size_t preOffset;          // a word set in the devmode before the quick set is taken (0 none)
  DWORD preValue;
  bool differs;
};

void PrintTo(const PageRow& row, std::ostream* os) { *os << row.name; }

class PageComparisonTest : public QuickSetFixture, public ::testing::WithParamInterface<PageRow> {
 protected:
  void SetUp() override { Install(); }
};

int Compare(CQuickSetManager* m, int kind, const BYTE* pdm, const QuickSetEntry* e) {
  switch (kind) {
    case QSPAGE_COLOR: return m->CompareColor(pdm, e);
    case QSPAGE_JOB_STORAGE: return m->CompareJobStorage(pdm, e);
    case QSPAGE_FINISHING: return m->CompareFinishing(pdm, e);
    case QSPAGE_EFFECTS: return m->CompareEffects(pdm, e);
    case QSPAGE_PAPER: return m->ComparePaper(pdm, e);
    case QSPAGE_ACCOUNTING: return m->CompareAccountId(pdm, e);
    default: return m->CompareOrientationDuplex(pdm, e);
  }
}

TEST_P(PageComparisonTest, EachPageLooksAtItsOwnFields) {
  const PageRow& row = GetParam();
  CQuickSetManager* m = NewManager();
  if (row.preOffset) SetOemField<DWORD>(row.preOffset, row.preValue);
  QuickSetEntry e{};
  m->ApplyStoredSettings(Oem(), &e.header.settings, 0);
  for (int kind : {1, 2, 5, 6, 7, 11, 0}) EXPECT_EQ(Compare(m, kind, Oem(), &e), 0) << "kind " << kind;
  if (row.text) {
    std::memset(Oem() + row.offset, 0, 66);
    std::memcpy(Oem() + row.offset, row.text, std::char_traits<char16_t>::length(row.text) * 2);
  } else {
    SetOemField<DWORD>(row.offset, row.value);
  }
  EXPECT_EQ(Compare(m, row.kind, Oem(), &e) != 0, row.differs);
  EXPECT_EQ(m->ComparePageKind(Oem(), &e, row.kind) != 0, row.differs) << "as a tab of that kind compares";
  for (int kind : {1, 2, 5, 6, 7, 11, 0}) {
    if (kind != row.kind) {
      EXPECT_EQ(Compare(m, kind, Oem(), &e), 0) << "kind " << kind;
    }
  }
  EXPECT_EQ(m->MatchesAllPages(Oem(), &e), row.differs ? FALSE : TRUE);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PageComparisonTest,
    ::testing::Values(
        PageRow{"ColorGray", 1, 184, 1, nullptr, 0, 0, true}, PageRow{"ColorLastWord", 1, 232, 5, nullptr, 0, 0, true},
        PageRow{"JobRetentionMode", 2, 2956, 3, nullptr, 0, 0, true},
        PageRow{"JobPin", 2, 1924, 1234, nullptr, 0, 0, true},
        PageRow{"JobName", 2, 2442, 0, u"Report", 0, 0, true},
        PageRow{"Word3056WithoutDuplicateNames", 2, 3056, 7, nullptr, 0, 0, false},
        PageRow{"Word3056WithDuplicateNames", 2, 3056, 7, nullptr, 3048, 1, true},
        PageRow{"UserNameWhileNotKept", 2, 1928, 0, u"OTHER", 0, 0, false},
        PageRow{"UserNameWhileKept", 2, 1928, 0, u"OTHER", 3036, 1, true},
        PageRow{"FinishingFirstWord", 5, 1852, 1, nullptr, 0, 0, true},
        PageRow{"FinishingFlip", 5, 1884, 1, nullptr, 0, 0, true},
        PageRow{"PosterTileInside", 5, 5524 + 4 * 3, 9, nullptr, 0, 0, true},
        PageRow{"PosterTileOutside", 5, 5524 + 4 * 4, 9, nullptr, 0, 0, false},
        PageRow{"EffectsFit", 6, 1816, 1, nullptr, 0, 0, true},
        PageRow{"WatermarkName", 6, 236, 0, u"Draft", 0, 0, true},
        PageRow{"PaperSource", 7, 3072, 99, nullptr, 0, 0, true},
        PageRow{"PaperMediaWithTheItem", 7, 3108, 99, nullptr, 0, 0, true},
        PageRow{"PaperSectionWord", 7, 5664, 1, nullptr, 0, 0, true},
        PageRow{"AccountId", 11, 4600, 0, u"acct", 0, 0, true},
        // Orientation (the word at 48) and duplex (at 50) of a devmode on portrait and one-sided.
        PageRow{"Orientation", 0, 48, 0x00010002, nullptr, 0, 0, true},
        PageRow{"Duplex", 0, 48, 0x00030001, nullptr, 0, 0, true}),
    [](const ::testing::TestParamInfo<PageRow>& info) { return std::string(info.param.name); });

TEST_F(QuickSetCompareTest, WatermarkNamesThatAreBothNoneAreEqual) {
  CQuickSetManager* m = NewManager();
  std::memset(Oem() + 236, 0, 512);
  std::memcpy(Oem() + 236, u" [none]", 14);
  QuickSetEntry e{};
  Capture(m, &e);
  std::memset(Oem() + 236, 0, 512);
  std::memcpy(Oem() + 236, u" [kein]", 14);
  EXPECT_EQ(m->CompareEffects(Oem(), &e), 0);
  std::memcpy(Oem() + 236, u" [keix]", 14);
  EXPECT_NE(m->CompareEffects(Oem(), &e), 0);
  // None against a watermark differs.
  std::memset(Oem() + 236, 0, 512);
  std::memcpy(Oem() + 236, u"Draft", 10);
  Capture(m, &e);
  std::memcpy(Oem() + 236, u" [kein]", 14);
  EXPECT_NE(m->CompareEffects(Oem(), &e), 0);
}

TEST_F(QuickSetCompareTest, FeatureListComparison) {
  CQuickSetManager* m = Started();
  const QuickSetEntry* def = m->FindPredefinedQuickSet();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(m->CompareWithSettings(def), 0);
  // Media type and bins do not count while the pages use different paper.
  ASSERT_TRUE(tree_->Select("MediaType", "PHOTO_GLOSSY"));
  EXPECT_NE(m->CompareWithSettings(def), 0);
  m->m_useDifferentPaper = 1;
  EXPECT_EQ(m->CompareWithSettings(def), 0);
  m->m_useDifferentPaper = 0;
  ASSERT_TRUE(tree_->Select("MediaType", "PLAIN"));
  EXPECT_EQ(m->CompareWithSettings(def), 0);
  // The colour mode counts for PostScript only.
  ASSERT_TRUE(tree_->Select("ColorMode", "Mono"));
  EXPECT_EQ(m->CompareWithSettings(def), 0);
  SetOemField<DWORD>(20, 3);
  EXPECT_NE(m->CompareWithSettings(def), 0);
  SetOemField<DWORD>(20, 1);
  // A printer of the Talvenor family looks further for its installable options.
  ASSERT_TRUE(tree_->Select("ColorMode", "Color"));
  ASSERT_TRUE(tree_->Select("InputBin", "TRAY1"));
  EXPECT_NE(m->CompareWithSettings(def), 0);
  SetPrinterDword(u"TalvenorPrinter", 1);
  EXPECT_EQ(m->CompareWithSettings(def), 0);
  // A tab's comparison takes the different-paper choice from the settings it compares.
  ASSERT_TRUE(tree_->Select("MediaType", "PHOTO_GLOSSY"));
  QuickSetEntry e{};
  e.features = def->features;  // borrowed
  for (DWORD differentPaper : {1u, 0u}) {
    SetOemField<DWORD>(3068, differentPaper);
    Capture(m, &e);
    EXPECT_EQ(m->ComparePageKind(Oem(), &e, QSPAGE_PAPER) != 0, differentPaper == 0);
  }
  ASSERT_TRUE(tree_->Select("MediaType", "PLAIN"));
  // The copy count counts also before the plug-in has made its own items.
  ASSERT_EQ(tree_->Param()->cOEMOptItems, 0u);
  POPTITEM copies = nullptr;
  ASSERT_EQ(m->FindOptItemByDMPubID(tree_->Param(), DMPUB_COPIES_COLLATE, -1, &copies), HR_OK);
  copies->Sel += 1;
  EXPECT_NE(m->CompareWithSettings(def), 0);
}

// An item whose current option cannot be read is left out of the comparison: every other item of
// the core driver still counts.
TEST_F(QuickSetCompareTest, AnOptionNotFoundLeavesTheOtherFeaturesCompared) {
  CQuickSetManager* m = Started();
  const QuickSetEntry* def = m->FindPredefinedQuickSet();
  ASSERT_NE(def, nullptr);
  MakeOptionUnreadable("Borderless");
  EXPECT_EQ(m->CompareWithSettings(def), 0);
  ASSERT_TRUE(tree_->Select("MediaType", "PHOTO_GLOSSY"));
  EXPECT_NE(m->CompareWithSettings(def), 0);
}

// The feature-list comparison of a copy of the default quick set, edited, against the current
// settings, changed; with the plug-in's own items (orientation 103, page order 104) as a sheet has
// them.
TEST_F(QuickSetCompareTest, FeatureListComparisonSeesEveryDifferingOption) {
  struct Row {
    const char* name;
    const char16_t* feature;  // the quick set's option of this feature becomes `option`
    const char16_t* option;   // (null: the pair is dropped)
    const char* setFeature;   // a current setting changed (null: none)
    const char* setOption;
    LONG copies;       // the current copy count (0: as it is)
    LONG orientation;  // the plug-in's orientation item (-1: as it is)
    bool differs;
  };
  const Row rows[] = {
      {"CurrentOptionChanged", nullptr, nullptr, "MediaType", "PHOTO_GLOSSY", 0, -1, true},
      {"QuickSetsOptionChanged", u"PrintQuality", u"BEST", nullptr, nullptr, 0, -1, true},
      {"OptionInAnotherCase", u"MediaType", u"plain", nullptr, nullptr, 0, -1, false},
      {"FeatureNotInTheQuickSet", u"MediaType", nullptr, "MediaType", "PHOTO_GLOSSY", 0, -1, false},
      {"DuplexIsTheRecordsToCompare", nullptr, nullptr, "Duplex", "VERTICAL", 0, -1, false},
      {"CopyCount", nullptr, nullptr, nullptr, nullptr, 4, -1, true},
      {"CopyCountOfTheQuickSet", u"Copies", u"4", nullptr, nullptr, 0, -1, true},
      {"PageOrderOfTheQuickSet", u"PageOrder", u"1", nullptr, nullptr, 0, -1, true},
      {"OwnOrientationItem", nullptr, nullptr, nullptr, nullptr, 0, 1, true},
  };
  ASSERT_EQ(tree_->CallCommonUIProp(), S_OK);
  CQuickSetManager* m = Started();
  const QuickSetEntry* def = m->FindPredefinedQuickSet();
  ASSERT_NE(def, nullptr);
  POPTITEM copies = nullptr;
  ASSERT_EQ(m->FindOptItemByDMPubID(tree_->Param(), DMPUB_COPIES_COLLATE, -1, &copies), HR_OK);
  POPTITEM orientation = tree_->OemItem(DMPUB_USER + 3);
  ASSERT_NE(orientation, nullptr);
  const LONG copiesBefore = copies->Sel, orientationBefore = orientation->Sel;
  struct Features {
    FeatureOptionPair* list = nullptr;
    ~Features() { CQuickSetManager::FreeFeatureList(&list); }
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(tree_->Select("MediaType", "PLAIN"));
    ASSERT_TRUE(tree_->Select("Duplex", "NONE"));
    copies->Sel = copiesBefore;
    orientation->Sel = orientationBefore;
    Features features;
    for (const FeatureOptionPair* p = def->features; p; p = p->next) {
      if (row.feature && !row.option && std::u16string(p->feature) == row.feature) continue;
      ASSERT_TRUE(CQuickSetManager::AddFeatureOption(&features.list, p->feature, p->option));
    }
    QuickSetEntry e{};
    e.header.settings = def->header.settings;
    e.features = features.list;
    ASSERT_EQ(m->CompareWithSettings(&e), 0);
    if (row.feature && row.option) {
      ASSERT_TRUE(CQuickSetManager::SetFeatureOption(e.features, row.feature, row.option));
    }
    if (row.setFeature) {
      ASSERT_TRUE(tree_->Select(row.setFeature, row.setOption));
    }
    if (row.copies) copies->Sel = row.copies;
    if (row.orientation >= 0) orientation->Sel = row.orientation;
    EXPECT_EQ(m->CompareWithSettings(&e) != 0, row.differs);
  }
}

// The settings against the pending default: the Effects, Color and Job Storage fields count only
// while those tabs are in use (the sheet's UI kind 3, a colour device, active job storage).
TEST_F(QuickSetCompareTest, ModifiedLooksAtThePagesInUse) {
  constexpr size_t kUiKind = 36, kColorDevice = 16;
  const std::vector<std::pair<size_t, DWORD>> jobStorageActive = {
      {1912, 1}, {3012, 0}, {3016, 0}, {3028, 0}, {2960, 2}};
  struct Row {
    const char* name;
    std::vector<std::pair<size_t, DWORD>> before;  // words set before the pending default is taken
    size_t offset;                                 // a word changed afterwards (0: none)
    DWORD value;
    const char* mediaType;  // the current media type changed afterwards (null: none)
    bool modified;
  };
  const Row rows[] = {
      {"Nothing", {}, 0, 0, nullptr, false},
      {"Paper", {}, 3072, 99, nullptr, true},
      {"Finishing", {}, 1852, 1, nullptr, true},
      {"EffectsInUiKind3", {{kUiKind, 3}}, 1816, 1, nullptr, true},
      {"EffectsInAnotherUiKind", {{kUiKind, 1}}, 1816, 1, nullptr, false},
      {"ColorOnAColorDevice", {{kColorDevice, 2}}, 184, 1, nullptr, true},
      {"ColorOnAMonochromeDevice", {{kColorDevice, 1}}, 184, 1, nullptr, false},
      {"JobStorageActive", jobStorageActive, 2956, 3, nullptr, true},
      {"JobStorageInactive", {}, 2956, 3, nullptr, false},
      {"AccountId", {}, 4600, u'a', nullptr, true},
      {"Orientation", {}, 48, 2, nullptr, true},
      {"FeatureList", {}, 0, 0, "PHOTO_GLOSSY", true},
      {"FeatureListWithDifferentPaper", {{3068, 1}}, 0, 0, "PHOTO_GLOSSY", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Open();
    for (const auto& [offset, value] : row.before) SetOemField<DWORD>(offset, value);
    CQuickSetManager* m = Started();
    m->ApplyQuickSetToSettings(Oem());
    EXPECT_EQ(m->IsModified(Oem()), 0u);
    if (row.offset) SetOemField<DWORD>(row.offset, row.value);
    if (row.mediaType) {
      ASSERT_TRUE(tree_->Select("MediaType", row.mediaType));
    }
    EXPECT_EQ(m->IsModified(Oem()) != 0, row.modified);
  }
}

TEST_F(QuickSetCompareTest, DefaultQuickSetAnswersTheInitialOptions) {
  CQuickSetManager* m = Started();
  const QuickSetEntry* def = m->FindPredefinedQuickSet();
  ASSERT_NE(def, nullptr);
  WCHAR option[256] = u"untouched";
  m->FindFeatureOption(def, u"mediatype", option);
  EXPECT_EQ(std::u16string(option), u"PLAIN") << "features are found without regard to case";
  lstrcpyW(option, u"untouched");
  m->FindFeatureOption(def, u"NoSuchFeature", option);
  EXPECT_EQ(std::u16string(option), u"untouched");
}

// ---- Hiding ----

TEST_F(QuickSetCompareTest, RetentionWithoutADiskIsHidden) {
  // The disk feature reads FALSE.
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Feature: PrinterHardDisk\n", "*Feature: QXOldPrinterHardDisk\n"));
  ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_,
                                          "\n*Feature: PrinterHardDisk\n{\n    *DefaultOption: FALSE\n"
                                          "    *Option: FALSE\n    {\n    }\n    *Option: TRUE\n    {\n    }\n}\n"));
  Open();
  CQuickSetManager* m = Started();
  for (DWORD retention : {0u, 3u, 4u}) {
    QuickSetEntry e{};
    Capture(m, &e);
    std::memcpy(e.header.settings.bytes + QuickSetFormat::kRecRetention, &retention, 4);
    m->DropForbiddenSettings(&e);
    EXPECT_EQ((e.flags & QUICKSET_HIDDEN) != 0, retention != 0) << "retention " << retention;
  }
}

TEST_F(QuickSetCompareTest, DuplexLockedByTheAdministratorHidesAnotherDuplex) {
  CQuickSetManager* m = Started();
  QuickSetEntry e{};
  Capture(m, &e);
  SHORT duplex = 2;
  std::memcpy(e.header.settings.bytes + QuickSetFormat::kRecDuplex, &duplex, 2);
  ASSERT_EQ(*reinterpret_cast<const SHORT*>(m->FindPredefinedQuickSet()->header.settings.bytes), 1);
  m->DropForbiddenSettings(&e);
  EXPECT_EQ(e.flags & QUICKSET_HIDDEN, 0u) << "a duplex unit prints it";
  SetPrinterText(u"DMCLockData\\Printing", u"Duplex", u"Lock");
  m->DropForbiddenSettings(&e);
  EXPECT_NE(e.flags & QUICKSET_HIDDEN, 0u);
}

TEST_F(QuickSetCompareTest, DuplexWithoutAUnitIsHidden) {
  ASSERT_TRUE(tree_->Select("DuplexUnit", "NOT_INSTALLED"));
  ASSERT_TRUE(tree_->Select("ManualDuplex", "NOT_INSTALLED"));
  CQuickSetManager* m = NewManager();
  QuickSetEntry e{};
  Capture(m, &e);
  SHORT duplex = 3;
  std::memcpy(e.header.settings.bytes + QuickSetFormat::kRecDuplex, &duplex, 2);
  m->DropForbiddenSettings(&e);
  EXPECT_NE(e.flags & QUICKSET_HIDDEN, 0u);
}

// ---- Installed cartridges ----

class CartridgeTest : public QuickSetFixture {
 protected:
  void SetUp() override { Install(PrinterModel::InkJet, 5); }
  void SetWindows2000() {
    platform::MachineProfile p = machine_->Profile();
    p.dwMinorVersion = 0;
    machine_.SetProfile(p);
  }
  void StoreStatus(const std::vector<unsigned>& pens) {
    qxtest::DeviceIdFields f;
    f.vstatus = qxtest::HexStatus("000000000000", 0, pens);
    std::string id = qxtest::DeviceId(f);
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXSTSSTR"), REG_BINARY,
                              reinterpret_cast<BYTE*>(id.data()), DWORD(id.size())),
              DWORD(ERROR_SUCCESS));
  }
  DWORD PrinterDword(const char16_t* name) {
    DWORD v = 0xFFFF, type = 0, size = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE*>(&v), 4, &size) != 0) {
      return 0xFFFF;
    }
    return v;
  }
};

TEST_F(CartridgeTest, TheDevicesPensChooseTheOption) {
  SetWindows2000();
  // No status: no information, the first option, and the answer 0.
  ASSERT_TRUE(tree_->Select("QXInstalledPrintCartridges", "Tricolor"));
  CQuickSetManager* m = NewManager();
  EXPECT_EQ(m->UpdateInstalledCartridges(), 0);
  EXPECT_EQ(tree_->Setting("QXInstalledPrintCartridges"), "Photo");
  EXPECT_EQ(PrinterDword(u"PrintCartrigesModified"), 0u);
  EXPECT_EQ(PrinterDword(u"PrintCartrigesPrevValue"), 0xFFFFFFFFu);
  // A black and a colour pen: the black-cartridge option.
  StoreStatus({1, 2});
  EXPECT_EQ(m->UpdateInstalledCartridges(), 1);
  EXPECT_EQ(tree_->Setting("QXInstalledPrintCartridges"), "Black");
  EXPECT_EQ(PrinterDword(u"PrintCartrigesPrevValue"), 1u);
  // Chosen by hand: the device's answer no longer moves it.
  ASSERT_TRUE(tree_->Select("QXInstalledPrintCartridges", "Tricolor"));
  SetPrinterDword(u"PrintCartrigesModified", 1);
  EXPECT_EQ(m->UpdateInstalledCartridges(), 1);
  EXPECT_EQ(tree_->Setting("QXInstalledPrintCartridges"), "Tricolor");
  // Or chosen in this sheet.
  SetPrinterDword(u"PrintCartrigesModified", 0);
  m->m_cartridgeChosen = 1;
  EXPECT_EQ(m->UpdateInstalledCartridges(), 1);
  EXPECT_EQ(tree_->Setting("QXInstalledPrintCartridges"), "Tricolor");
  m->m_cartridgeChosen = 0;
  EXPECT_EQ(m->UpdateInstalledCartridges(), 1);
  EXPECT_EQ(tree_->Setting("QXInstalledPrintCartridges"), "Black");
}

TEST_F(CartridgeTest, WithoutABidiAnswerTheFirstOption) {
  // Later systems ask the spooler's bidi session; a printer on a plain port gives no pen status.
  ASSERT_TRUE(tree_->Select("QXInstalledPrintCartridges", "Black"));
  CQuickSetManager* m = NewManager();
  EXPECT_EQ(m->UpdateInstalledCartridges(), 1);
  EXPECT_EQ(tree_->Setting("QXInstalledPrintCartridges"), "Photo");
  EXPECT_EQ(PrinterDword(u"PrintCartrigesPrevValue"), 0u);
}

}  // namespace
