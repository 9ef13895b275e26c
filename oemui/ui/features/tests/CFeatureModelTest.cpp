// The feature model's device model, feature-state queries, item help, colour-matching list and
// constraint tables, driven through the core driver host's trees of the test printers.
#include "FeatureModelTestSupport.h"

namespace {

using qxtest::PrinterModel;
namespace PD = PrivateDevmode;

// Copies the NUL-terminated UTF-16 string that starts `offset` bytes into the devmode buffer. The
// string must end inside the buffer, because the copy reads up to the first zero char16_t.
std::u16string WideAt(const BYTE* pdm, size_t offset) { return reinterpret_cast<const char16_t*>(pdm + offset); }

// ---- The device model on each printer ----

struct DeviceModelRow {
  const char* name;
  PrinterModel model;
  // Values the model is expected to write into the private devmode when it reads a devmode whose
  // four enum fields start at zero; `maxResolution`, `jobStorage`, `outputBin` and `memory` are 0
  // on the printers without those features.
  DWORD printerCode, colorMode, pdl, maxResolution, jobStorage, outputBin, memory;
};

// One test instance per printer row; `GetParam` gives the row for the current instance.
class DeviceModelTest : public FeatureModelFixture, public ::testing::WithParamInterface<DeviceModelRow> {};

TEST_P(DeviceModelTest, FillsTheEnumsOncePerDevmode) {
  const DeviceModelRow& row = GetParam();
  Install(row.model);
  Open(OEMCUIP_DOCPROP);
  // Zero marks these enums as unset, so `ReadDeviceModel` has to fill each of them from the
  // printer; the second half of the test shows that non-zero values are kept.
  for (size_t offset : {PD::kOffPrinterCode, PD::kOffColorMode, PD::kOffPdl, PD::kOffMaxResolution}) {
    SetOemDword(offset, 0);
  }
  // The quality group is read only while this field is -1 (the job-retention test checks that a
  // value of 2 survives), so -1 lets the whole device model be read here.
  SetOemDword(PD::kOffQualitySel, DWORD(-1));
  ASSERT_TRUE(model_->ReadDeviceModel());
  EXPECT_EQ(OemDword(PD::kOffPrinterCode), row.printerCode);
  EXPECT_EQ(OemDword(PD::kOffColorMode), row.colorMode);
  EXPECT_EQ(OemDword(PD::kOffPdl), row.pdl);
  // The model's `m_pdl` member must agree with the PDL field it wrote into the devmode.
  EXPECT_EQ(model_->m_pdl, row.pdl);
  EXPECT_EQ(OemDword(PD::kOffMaxResolution), row.maxResolution);
  EXPECT_EQ(OemDword(PD::kOffJobStorageOn), row.jobStorage);
  EXPECT_EQ(OemDword(PD::kOffOutputBinItem), row.outputBin);
  EXPECT_EQ(OemDword(PD::kOffInstalledMemory), row.memory);
  // The first PDL read starts the watermark as none in the default font.
  EXPECT_EQ(WideAt(Oem(), PD::kOffWatermarkName), u" [none]");
  EXPECT_EQ(WideAt(Oem(), PD::kOffWatermarkText), u" [none]");
  EXPECT_EQ(WideAt(Oem(), PD::kOffWatermarkFont), u"Arial");
  // A devmode whose enums are set keeps them, and its watermark.
  SetOemDword(PD::kOffPrinterCode, 6);
  SetOemDword(PD::kOffColorMode, 1);
  // 12 bytes are the five UTF-16 units of "Draft" plus its terminator, so `WideAt` stops exactly
  // after the name.
  std::memcpy(Oem() + PD::kOffWatermarkName, u"Draft", 12);
  // A fresh model reads the same devmode again, so the kept values cannot come from state held by
  // the first model.
  NewModel();
  ASSERT_TRUE(model_->ReadDeviceModel());
  EXPECT_EQ(OemDword(PD::kOffPrinterCode), 6u);
  EXPECT_EQ(OemDword(PD::kOffColorMode), 1u);
  // The PDL was not zeroed again before this read, so it still holds the row's value.
  EXPECT_EQ(OemDword(PD::kOffPdl), row.pdl);
  EXPECT_EQ(WideAt(Oem(), PD::kOffWatermarkName), u"Draft");
}

// The name generator turns each row's `name` into the test's suffix, e.g.
// `Printers/DeviceModelTest.FillsTheEnumsOncePerDevmode/Laser`.
INSTANTIATE_TEST_SUITE_P(Printers, DeviceModelTest,
                         ::testing::Values(DeviceModelRow{"InkJet", PrinterModel::InkJet, 2, 2, 4, 4, 1, 1, 128},
                                           DeviceModelRow{"Laser", PrinterModel::Laser, 3, 1, 3, 0, 0, 0, 0},
                                           DeviceModelRow{"LargeFormat", PrinterModel::LargeFormat, 6, 2, 5, 0, 0,
                                                          0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class FeatureModelTest : public FeatureModelFixture {};

TEST_F(FeatureModelTest, PostScriptSelectsTheTwinKeywords) {
  Install(PrinterModel::Laser);
  Open(OEMCUIP_DOCPROP);
  // With the PDL unset the Laser printer resolves to PostScript, which the next line asserts
  // before the keyword lookups rely on it.
  SetOemDword(PD::kOffPdl, 0);
  ASSERT_TRUE(model_->ReadDeviceModel());
  ASSERT_EQ(model_->m_pdl, DWORD(PD::PDL_PS));
  // `PdlKeyword` maps a generic keyword to its PostScript twin; `ColorMode` comes back as the same
  // text.
  EXPECT_EQ(std::u16string(model_->PdlKeyword(u"PaperSize")), u"PageSize");
  EXPECT_EQ(std::u16string(model_->PdlKeyword(u"InputBin")), u"InputSlot");
  EXPECT_EQ(std::u16string(model_->PdlKeyword(u"Economode")), u"JCLEconomode");
  EXPECT_EQ(std::u16string(model_->PdlKeyword(u"ColorMode")), u"ColorMode");
  // StapleLocation "1diagonal" and InstalledMemory 512MB are the twins read.
  EXPECT_EQ(model_->GetStapleLocationCode(), 8);
  // `ReadStorageOptions` is called on its own here; `InstalledMemory` comes from the 512MB twin
  // and not from the InkJet's 128.
  model_->ReadStorageOptions();
  EXPECT_EQ(OemDword(PD::kOffInstalledMemory), 512u);
  EXPECT_EQ(model_->IsEconoModeOn(), 2);
}

TEST_F(FeatureModelTest, JobRetentionConstraintsAndTheFiveFlagArrays) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  // 60 bytes of 0xEE are written from the disk-constraint field on, so any DWORD in that range
  // that the read does not write keeps the value 0xEEEEEEEE and shows up in the checks.
  std::memset(Oem() + PD::kOffJrDiskConstraint, 0xEE, 60);
  // A quality selection other than -1 makes `ReadDeviceModel` skip the quality group; the last
  // check confirms that 2 survives.
  SetOemDword(PD::kOffQualitySel, 2);
  ASSERT_TRUE(model_->ReadDeviceModel());
  EXPECT_EQ(OemDword(PD::kOffJrDiskConstraint), 1u) << "JRCHDPartial";
  EXPECT_EQ(OemDword(PD::kOffJrConstraintFlag), 1u) << "JRCJobRet";
  EXPECT_EQ(OemDword(PD::kOffJrConstraintNumber), 5u);
  // Seven JRHDInstalled entries set five flags and nothing behind the array.
  for (int b = 0; b < 5; ++b) EXPECT_EQ(OemDword(PD::kOffJrAllowedWithDisk + 4 * b), 1u) << b;
  EXPECT_EQ(OemDword(PD::kOffJrAllowedWithDisk + 20), 0xEEEEEEEEu);
  // The without-disk array expects 1 in slots 0 and 2 and 0 in the other three.
  const DWORD without[5] = {1, 0, 1, 0, 0};
  for (int b = 0; b < 5; ++b) EXPECT_EQ(OemDword(PD::kOffJrAllowedWithoutDisk + 4 * b), without[b]) << b;
  EXPECT_EQ(OemDword(PD::kOffDuplicateNameFeature), 1u);
  EXPECT_EQ(OemDword(PD::kOffDuplicateNameVntq), 1u);
  EXPECT_EQ(OemDword(PD::kOffHardDiskUsable), 1u);
  EXPECT_EQ(OemDword(PD::kOffJobRetentionInstalled), 1u);
  EXPECT_EQ(OemDword(PD::kOffQualitySel), 2u) << "the quality group is read only while -1";

}

TEST_F(FeatureModelTest, JobRetentionWithAFullDiskConstraintLeavesTheArraysCleared) {
  Install(PrinterModel::LargeFormat);
  Open(OEMCUIP_DOCPROP);
  std::memset(Oem() + PD::kOffJrDiskConstraint, 0xEE, 60);
  // `ReadJobRetentionConstraints` is called directly here, without `ReadDeviceModel`.
  ASSERT_TRUE(model_->ReadJobRetentionConstraints());
  EXPECT_EQ(OemDword(PD::kOffJrDiskConstraint), 0u) << "JRCHDFull";
  EXPECT_EQ(OemDword(PD::kOffJrConstraintFlag), 0u) << "JRCJobRetNo";
  EXPECT_EQ(OemDword(PD::kOffJrConstraintNumber), 12u);
  for (int b = 0; b < 5; ++b) {
    // Every slot in both arrays must read 0, not 0xEEEEEEEE: with a full-disk constraint the
    // arrays are still written, with zeros.
    EXPECT_EQ(OemDword(PD::kOffJrAllowedWithDisk + 4 * b), 0u) << b;
    EXPECT_EQ(OemDword(PD::kOffJrAllowedWithoutDisk + 4 * b), 0u) << b;
  }
}

TEST_F(FeatureModelTest, JobRetentionSwitchIsReadOncePerModel) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  // Without the value job retention is allowed, on the first and on later calls.
  model_->ReadStorageOptions();
  // A second call on the same model must give the same result.
  model_->ReadStorageOptions();
  EXPECT_EQ(OemDword(PD::kOffJobRetentionInstalled), 1u);
  // The model has already read the switch, so setting `TalvDisableJobRetention` now has no effect,
  // as the next check shows.
  SetPrinterDword(u"TalvDisableJobRetention", 1);
  model_->ReadStorageOptions();
  EXPECT_EQ(OemDword(PD::kOffJobRetentionInstalled), 1u) << "the first outcome is kept by the model";
  // The new model reads the switch while it is 1: retention is turned off, and the job-storage and
  // hard-disk fields are cleared as well, even though job storage was set to 1 just before.
  NewModel();
  SetOemDword(PD::kOffJobStorageOn, 1);
  model_->ReadStorageOptions();
  EXPECT_EQ(OemDword(PD::kOffJobRetentionInstalled), 0u);
  EXPECT_EQ(OemDword(PD::kOffJobStorageOn), 0u);
  EXPECT_EQ(OemDword(PD::kOffHardDiskUsable), 0u);
  // Clearing the switch again does not bring retention back for this model, whose first outcome
  // stands.
  SetPrinterDword(u"TalvDisableJobRetention", 0);
  model_->ReadStorageOptions();
  EXPECT_EQ(OemDword(PD::kOffJobRetentionInstalled), 0u);
}

// ---- Feature-state queries and codes ----

struct QueryRow {
  const char* name;
  const char* feature;  // selected first (null: none)
  const char* option;
  // The captureless lambdas made by `Q` convert to this plain function pointer.
  int (*query)(CFeatureModel&);
  int expected;
};

class FeatureStateQueryTest : public FeatureModelFixture, public ::testing::WithParamInterface<QueryRow> {};

TEST_P(FeatureStateQueryTest, AnswersFromTheCurrentOptions) {
  const QueryRow& row = GetParam();
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  if (row.feature) {
    ASSERT_TRUE(tree_->Select(row.feature, row.option));
  }
  // Every row runs with `AdvancedMode` 3; the `PosterOnWithLayoutThree` row depends on it.
  SetOemDword(PD::kOffAdvancedMode, 3);
  EXPECT_EQ(row.query(*model_), row.expected);
  // Without driver parameters the QXN features count as available, the others do not.
  model_->m_param = nullptr;
  // `rfind(prefix, 0) == 0` tests whether the row name starts with the prefix. Rows named
  // `Negative…` expect 1, rows named `Accessory…` expect -1, and all others expect 0.
  bool negative = std::string(row.name).rfind("Negative", 0) == 0;
  bool accessory = std::string(row.name).rfind("Accessory", 0) == 0;
  EXPECT_EQ(row.query(*model_), negative ? 1 : accessory ? -1 : 0);
}

// Wraps an expression over `m` in a captureless lambda that returns int, so each row can store it
// as `query`.
#define Q(expr) [](CFeatureModel& m) -> int { return expr; }
INSTANTIATE_TEST_SUITE_P(
    Queries, FeatureStateQueryTest,
    ::testing::Values(
        QueryRow{"NegativeWatermarkNotInstalled", nullptr, nullptr, Q(m.IsWatermarkInstalled()), 1},
        QueryRow{"NegativeWatermarkInstalled", "QXNWatermark", "INSTALLED", Q(m.IsWatermarkInstalled()), 0},
        QueryRow{"NegativeBookletInstalled", nullptr, nullptr, Q(m.IsBookletInstalled()), 0},
        QueryRow{"NegativeDifferentFirstPageUnreadable", nullptr, nullptr, Q(m.IsDifferentFirstPageInstalled()), 1},
        QueryRow{"MediaTypeTreeViewTrue", nullptr, nullptr, Q(m.IsMediaTypeTreeViewPopup()), 1},
        QueryRow{"MediaTypeTreeViewFalse", "QXMediaTypeTreeviewPopup", "FALSE", Q(m.IsMediaTypeTreeViewPopup()), 0},
        QueryRow{"PaperSizeTreeViewMissing", nullptr, nullptr, Q(m.IsPaperSizeTreeViewPopup()), 0},
        QueryRow{"Rotate180Readable", nullptr, nullptr, Q(m.HasRotate180()), 1},
        QueryRow{"EnvelopePaper", "PaperSize", "ENV_10", Q(m.IsEnvelopePaper()), 1},
        QueryRow{"NotEnvelopePaper", "PaperSize", "A4", Q(m.IsEnvelopePaper()), 0},
        QueryRow{"PosterOnWithLayoutThree", nullptr, nullptr, Q(m.IsPosterPrintingOn()), 1},
        QueryRow{"PosterSelected", "QXPosterPrinting", "TRUE", Q([&m] {
                   // The inner lambda captures `m` by reference, which the outer lambda's
                   // parameter allows. It returns `10 + code` when poster printing is selected, so
                   // the expected 10 means "selected, with code 0".
                   int code = -1;
                   return m.IsPosterPrintingSelected(&code) ? 10 + code : 0;
                 }()), 10},
        QueryRow{"PosterNotSelected", nullptr, nullptr, Q(m.IsPosterPrintingSelected(nullptr)), 0},
        QueryRow{"ManyPaperSources", nullptr, nullptr, Q(m.HasManyPaperSources()), 1},
        QueryRow{"Staple2left", "Stapling", "2left", Q(m.GetStapleLocationCode()), 2},
        QueryRow{"Staple1left", "Stapling", "1left", Q(m.GetStapleLocationCode()), 8},
        QueryRow{"StapleNone", nullptr, nullptr, Q(m.GetStapleLocationCode()), 0},
        QueryRow{"AccessoryNone", nullptr, nullptr, Q(m.GetAccessoryCode()), 1},
        QueryRow{"AccessoryMailboxB", "AccessoryOutputBins", "MailboxUnitB", Q(m.GetAccessoryCode()), 5},
        QueryRow{"AccessoryUnknown", "AccessoryOutputBins", "OtherUnit", Q(m.GetAccessoryCode()), -1},
        QueryRow{"AutoDuplexUnitTrue", nullptr, nullptr, Q(m.GetAutoDuplexUnitMode()), 1},
        QueryRow{"AutoDuplexUnitFalse", "QXUseAutoDuplexUnit", "FALSE", Q(m.GetAutoDuplexUnitMode()), 2},
        QueryRow{"NotLargeFormat", nullptr, nullptr, Q(m.IsLargeFormatPrinter()), 0},
        QueryRow{"TintwisePresent", nullptr, nullptr, Q(m.HasTintwise()), 1}),
    [](const auto& info) { return std::string(info.param.name); });
#undef Q

struct MailboxRow {
  const char* accessory;
  bool enabled;
};

TEST_F(FeatureModelTest, MailboxModesFollowTheAccessory) {
  Install(PrinterModel::InkJet);
  // Mailbox modes are checked in the printer-properties tree, not the document tree.
  Open(OEMCUIP_PRNPROP);
  POPTITEM modes = tree_->Item("MailboxModes");
  ASSERT_NE(modes, nullptr);
  const MailboxRow rows[] = {{"None", false},         {"MailboxUnitA", true}, {"MailboxUnitB", true},
                             {"MailboxUnitC", true},  {"MailboxUnitD", true}, {"StaplerUnitA", false},
                             {"OtherUnit", false}};
  for (const MailboxRow& row : rows) {
    ASSERT_TRUE(tree_->Select("AccessoryOutputBins", row.accessory));
    // The selection is set to 1 before each rule call, so that a reset to 0 on disabling can be
    // seen.
    modes->Sel = 1;
    bool wasDisabled = modes->Flags & OPTIF_DISABLED;
    tree_->ClearUpdates();
    BOOL changed = model_->ApplyMailboxModesRule();
    // A change is reported only when the enabled state flips, i.e. when the previous disabled
    // state equals the new enabled one. After None (disabled), `MailboxUnitA` enables and reports
    // a change; B, C and D stay enabled with no change; `StaplerUnitA` disables with a change;
    // `OtherUnit` stays disabled with no change.
    EXPECT_EQ(changed != 0, wasDisabled == row.enabled) << row.accessory;
    EXPECT_EQ((modes->Flags & OPTIF_DISABLED) == 0, row.enabled) << row.accessory;
    if (changed) {
      // A change records exactly one tree update; enabling keeps selection 1, and disabling sets
      // it to 0.
      EXPECT_EQ(tree_->Updates().size(), 1u) << row.accessory;
      EXPECT_EQ(modes->Sel, row.enabled ? 1 : 0) << row.accessory;
    }
  }
}

TEST_F(FeatureModelTest, OutputBinOrientationComparesTheBinWithoutCase) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  // A non-zero `OutputBinItem` marks that the printer has an OutputBin item, which selects how the
  // bin is compared.
  SetOemDword(PD::kOffOutputBinItem, 1);
  model_->ReadOutputBinOrientation();
  EXPECT_EQ(OemDword(PD::kOffOutputFaceUp), 1u) << "UPPER-FACEUP for the bin Upper";
  // The face-up result is written into the working devmode as well as the private one.
  EXPECT_EQ(*reinterpret_cast<DWORD*>(model_->m_workingDevmode + PD::kOffOutputFaceUp), 1u);
  ASSERT_TRUE(tree_->Select("OutputBin", "Lower"));
  model_->ReadOutputBinOrientation();
  EXPECT_EQ(OemDword(PD::kOffOutputFaceUp), 0u);
  // Without an OutputBin item the first entry as a whole is compared with FACEUP.
  SetOemDword(PD::kOffOutputBinItem, 0);
  ASSERT_TRUE(tree_->Select("OutputBin", "Upper"));
  model_->ReadOutputBinOrientation();
  // "Upper" gave 1 above with an item, and gives 0 here.
  EXPECT_EQ(OemDword(PD::kOffOutputFaceUp), 0u);
}

// ---- Item help ----

TEST_F(FeatureModelTest, ItemHelpOnlyAfterInstallationAndOnlyWithANumber) {
  Install(PrinterModel::Laser);
  Open(OEMCUIP_DOCPROP);
  // `cbSize` is set; every other field of the extension record starts at zero or null.
  OIEXT ext{sizeof(OIEXT), 0, nullptr, nullptr, {}};
  POPTITEM toner = tree_->Item("QXToner");
  POPTITEM drum = tree_->Item("QXDrum");
  ASSERT_TRUE(toner && drum);
  // On the first pass the value is left as `Install` set it, and on the second it is 1; neither
  // attaches help. Only the value 0, set after the loop, does.
  for (DWORD installing : {DWORD(2), DWORD(1)}) {
    if (installing == 1) SetPrinterDword(u"InstallationComplete", 1);
    model_->AttachItemHelp(&ext, OEMCUIP_DOCPROP);
    EXPECT_EQ(toner->pOIExt, nullptr) << installing;
    EXPECT_EQ(toner->HelpIndex, 0u) << installing;
  }
  SetPrinterDword(u"InstallationComplete", 0);
  model_->AttachItemHelp(&ext, OEMCUIP_DOCPROP);
  EXPECT_EQ(toner->pOIExt, &ext);
  // 20 is the help number read for the toner item.
  EXPECT_EQ(toner->HelpIndex, 20u);
  EXPECT_EQ(toner->Flags & (OPTIF_HAS_POIEXT | OPTIF_HAS_POLICY), DWORD(OPTIF_HAS_POIEXT | OPTIF_HAS_POLICY))
      << "the item record counts only with OPTIF_HAS_POIEXT";
  // Attaching help also hides the toner item's option at index 2.
  EXPECT_TRUE(toner->pOptType->pOptParam[2].Flags & OPTPF_HIDE);
  // "HelpIndex" alone carries no number: no help index and the option stays.
  EXPECT_EQ(drum->pOIExt, nullptr);
  EXPECT_EQ(drum->HelpIndex, 0u);
  EXPECT_FALSE(drum->pOptType->pOptParam[1].Flags & OPTPF_HIDE);
}

// ---- Colour-matching list ----

TEST_F(FeatureModelTest, ColourMatchingNodesAreBuiltAgainFromEmpty) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  // Counts nodes by following `next` until null.
  auto count = [](const TintwiseNode* n) {
    int c = 0;
    for (; n; n = n->next) ++c;
    return c;
  };
  // A second tree build on the same plug-in object must not append the nodes again.
  for (int build = 0; build < 2; ++build) {
    ASSERT_TRUE(model_->LoadTintwiseOptions());
    // Nine nodes in each list after both builds; appending on the second build would give 18, so
    // each build starts from empty lists.
    EXPECT_EQ(count(model_->m_tintwiseHead), 9) << build;
    EXPECT_EQ(count(model_->m_baselineHead), 9) << build;
  }
  const TintwiseNode* n = model_->m_tintwiseHead;
  EXPECT_EQ(n->kind, 1u);
  EXPECT_EQ(std::u16string(n->name), u"Brightness");
  EXPECT_EQ(n->value, -1);
  EXPECT_EQ(n->firstNumber, 64010);
  n = n->next;
  EXPECT_EQ(n->kind, 2u);
  EXPECT_EQ(std::u16string(n->name), u"Adjust");
  EXPECT_EQ(n->value, 0) << "Sel 3 minus 3";
  EXPECT_EQ(n->firstNumber, 64020);
  EXPECT_EQ(n->secondNumber, 5);
  EXPECT_EQ(std::u16string(n->tag), u"Soft");
  n = n->next;
  EXPECT_EQ(n->kind, 3u);
  EXPECT_EQ(std::u16string(n->name), u"Soft");
  EXPECT_EQ(std::u16string(n->optionText), u"Soft");
  EXPECT_EQ(std::u16string(n->next->optionText), u"Strong");
  // The list is doubly linked: the node after "Soft" points back to it.
  EXPECT_EQ(n->next->prev, n);
  EXPECT_EQ(std::u16string(n->next->next->name), u"Contrast") << "the second group follows";
  // After loading, both colour-matching items are hidden in the tree.
  EXPECT_TRUE(tree_->Item("QXTintwise")->Flags & OPTIF_HIDE);
  EXPECT_TRUE(tree_->Item("QXTintwise_Brightness_Adjust")->Flags & OPTIF_HIDE);
}

// ---- Constraint tables ----

TEST_F(FeatureModelTest, ConstraintTablesInPrinterData) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  // All three tables must be written before the printer-data reads below.
  ASSERT_TRUE(model_->WritePaperSizeDuplexConstraints());
  ASSERT_TRUE(model_->WriteMediaTypeDuplexConstraints());
  ASSERT_TRUE(model_->WritePaperSizeAlmConstraints());
  struct Row {
    const char16_t* count;
    const char16_t* table;
    std::vector<BYTE> bytes;
  };
  const Row rows[] = {
      {u"QXFormCount", u"QXFORMINFOREGDATA", {20, 0, 0, 0, 6, 1, 0, 0}},
      {u"QXMediaTypeCountRegKey", u"QXMediaTypeInfoRegKey", {2, 0, 0, 0}},
      // B5 is no option of the form item: its slot stays zero at the end, the count still says 3.
      {u"QXConstraintFormCount", u"QXCONSTRAINTFORMINFOREGDATA", {5, 0, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    DWORD type = 0;
    std::vector<BYTE> count = PrinterData(row.count, &type);
    ASSERT_EQ(count.size(), 4u);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    // The count value is the number of DWORDs in the table: 8 bytes give 2, 4 bytes give 1, and 12
    // bytes give 3.
    EXPECT_EQ(*reinterpret_cast<DWORD*>(count.data()), row.bytes.size() / 4);
    // The table bytes must match the row exactly, including the zero slot left for B5.
    EXPECT_EQ(PrinterData(row.table, &type), row.bytes);
    EXPECT_EQ(type, DWORD(REG_BINARY));
  }
  // A printer without the source feature writes nothing.
  model_->m_param = nullptr;
  EXPECT_FALSE(model_->WritePaperSizeAlmConstraints());
}

TEST_F(FeatureModelTest, AdvancedItemIndexFromPortAndAttributes) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  SheetSettings settings{};
  lstrcpynW(settings.portName, u"LPT1:", 256);
  int emf = model_->GetAdvancedItemIndex(&settings);
  // On an LPT port the index depends on whether the printer supports the EMF feature: 6 if it
  // does, otherwise 5.
  EXPECT_EQ(emf, model_->SupportsEmfFeature(printer_) ? 6 : 5);
  lstrcpynW(settings.portName, u"file:", 256);
  // A file port gives 5 whatever the printer supports, and so does a raw-only printer on LPT1.
  EXPECT_EQ(model_->GetAdvancedItemIndex(&settings), 5);
  lstrcpynW(settings.portName, u"LPT1:", 256);
  settings.attributes = PRINTER_ATTRIBUTE_RAW_ONLY;
  EXPECT_EQ(model_->GetAdvancedItemIndex(&settings), 5);
}

}  // namespace
