// CPaperMediaPage: controls to and from the feature model, the change check, the preview record,
// the help-id table with the administrator's locks, the control texts and the Print Quality group.
#include "CPaperMediaPage.h"

#include <utility>

#include "PaperMediaUtil.h"

using namespace pq;

namespace {

// Positions of the feature model's selection baseline.
enum Baseline : int {
  kBaseQualityGroup = 0,
  kBasePrintFinish = 1,
  kBaseEconomode = 2,
  kBaseBorderlessPhoto = 11,
  kBaseQuietPrinting = 12,
  kBaseBorderlessAutoFit = 13,
  kBaseMarginType = 36,
  kBaseMaximumDetail = 39,
  kBaseOptimizeFor = 40,
  kBaseSaveRollPaper = 41,
  kBaseDisableAutoCutter = 42,
  kBaseAutorotate = 43,
  kBaseForm = 46,
};

// The controls the tab looks up and moves.
constexpr int kControls[] = {
    id::kHelp, id::kPreviewPort, id::kPreviewLand, id::kPaperOptions, id::kSource, id::kType, id::kSourceLabel,
    id::kTypeLabel, id::kSectionList, id::kSectionCover, id::kDifferentPaper, id::kGloss, id::kPrintQuality,
    id::kRenderCaption, id::kColorInputCaption, id::kColorOutputCaption, id::kRenderValue, id::kColorInputValue,
    id::kColorOutputValue, id::kEconomode, id::kQualityGroup, id::kBorderless, id::kBorderlessAutoFit, id::kCustom,
    id::kSizeLabel, id::kSize, id::kDimensions, id::kImageEnhancement, id::kSaveRollPaper, id::kDisableAutoCutter,
    id::kAutorotate, id::kOptimizeFor, id::kDrawingText, id::kImages, id::kMaxDetail, id::kPreviewDimensions,
    id::kMargins, id::kExtendedMargins, id::kRollInfo, id::kCurrentlyLoaded, id::kQuietPrinting, id::kQuickSetFrame,
    id::kQuickSetCombo, id::kQuickSetSave, id::kQuickSetDelete, id::kPrintingHelp, id::kLogo, id::kDimensionsAltX};

LPCWSTR EconomodeFeature(TabPageContext* c) { return PostScript(c) ? u"JCLEconomode" : u"Economode"; }

// The feature bound to a check box: shown from its option (1 checked).
void ShowCheck(TabPageContext* c, LPCWSTR feature, HWND box) {
  Model(c)->BindFeatureToComboBox(0, feature, box, nullptr, kDocMode, BIND_SHOW_CURRENT, 1, 0, nullptr);
}
void StoreCheck(TabPageContext* c, LPCWSTR feature, HWND box) {
  Model(c)->BindFeatureToComboBox(0, feature, box, nullptr, kDocMode, BIND_STORE, 1, 0, nullptr);
}
// Whether a control differs from a baseline index; `ok` false when the comparison failed.
bool Differs(TabPageContext* c, BYTE pubId, LPCWSTR feature, HWND control, DWORD checkBox, int baseline, bool* ok) {
  DWORD changed = 0;
  int r = Model(c)->BindFeatureToComboBox(pubId, feature, control, &changed, kDocMode, BIND_COMPARE, checkBox,
                                          baseline, nullptr);
  if (ok) *ok = r == HR_OK;
  return r == HR_OK && changed;
}
int ItemHelp(TabPageContext* c, BYTE pubId, LPCWSTR feature, int fallback) {
  int help = -1;
  if (Model(c)->BindFeatureToComboBox(pubId, feature, nullptr, nullptr, kDocMode, BIND_PROBE, 0, 0, &help) != HR_OK) {
    return fallback;
  }
  return help;
}

}  // namespace

// Stores each handle in m_controls indexed by the control ID itself, so the array must reach past
// the largest ID in kControls. A control missing from the template gets a null handle, which
// StoreControlRects then skips.
void CPaperMediaPage::GetControlHandles(HWND dialog) {
  for (int i : kControls) m_controls[i] = GetDlgItem(dialog, i);
  m_helpButton = Control(id::kHelp);
  m_portraitButton = Control(id::kPreviewPort);
  m_landscapeButton = Control(id::kPreviewLand);
}

// The rectangles recorded here are what ArrangeQualityControls moves controls from. A control
// whose rect was never recorded is left in place by that method. Example of the swap: left 300 and
// right 200 become 200 and 300, with a width of 100.
void CPaperMediaPage::StoreControlRects() {
  // In a mirrored dialog the mapped rectangle comes with its sides swapped (counted from the right
  // edge, as the moves count): the smaller side is where the control starts.
  for (int i : kControls) {
    if (!m_controls[i]) continue;
    // r is a reference, so GetControlRect writes straight into the stored entry.
    RECT& r = m_rects[i].rect;
    GetControlRect(m_dialog, m_controls[i], &r, &m_rects[i].width, &m_rects[i].height);
    if (r.left > r.right) {
      std::swap(r.left, r.right);
      // The width is recomputed from the swapped sides so that it equals right minus left.
      m_rects[i].width = r.right - r.left;
    }
    m_rects[i].recorded = true;
  }
}

// Each row passes a string ID and its English text to SetWindowTextById. Rows with a visibleOf
// control are skipped while that control is hidden.
void CPaperMediaPage::SetControlTexts(TabPageContext* context) {
  struct Row {
    int control;
    DWORD string;
    LPCWSTR english;
    int visibleOf;  // set only when this control is visible (0: always)
  };
  static const Row kRows[] = {
      {id::kPaperOptions, 827, u"Paper Options", 0},
      {id::kDifferentPaper, 3998, u"&Use Different Paper/Covers", id::kDifferentPaper},
      {id::kSectionCover, 3999, u"Add a &Blank or Preprinted Cover", id::kDifferentPaper},
      {id::kSourceLabel, 830, u"Source is:", 0},
      {id::kTypeLabel, 831, u"Type is:", 0},
      {id::kPreviewPort, 3072, u"Portrait", 0},
      {id::kPreviewLand, 3073, u"Landscape", 0},
      {id::kQualityGroup, 521, u"P&rint Quality", 0},
      {id::kEconomode, 3052, u"E&conomode\n  (May Save Print Cartridges)", id::kEconomode},
      {id::kGloss, 825, u"&Gloss Print Finish", id::kGloss},
      {id::kHelp, 797, u"&Help", 0},
      {id::kSizeLabel, 3429, u"Si&ze is:", 0},
      {id::kBorderless, 4093, u"Borderless &Printing", id::kBorderless},
      {id::kBorderlessAutoFit, 4031, u"Borderless Auto &Fit", id::kBorderless},
      {id::kCustom, 4252, u"Custom...", 0},
      {id::kMargins, 4968, u"Margins", 0},
      {id::kExtendedMargins, 4962, u"&Extended Margins", id::kExtendedMargins},
      {id::kPrintingHelp, 4219, u"Pri&nting Help", 0},
      {id::kOptimizeFor, 91, u"Optimize for", id::kOptimizeFor},
      {id::kDrawingText, 4477, u"Dra&wings/Text", id::kDrawingText},
      {id::kImages, 4620, u"&Images", id::kImages},
      {id::kMaxDetail, 4478, u"&Maximum Detail", id::kMaxDetail},
      {id::kSaveRollPaper, 4473, u"Save &roll Paper", id::kSaveRollPaper},
      {id::kDisableAutoCutter, 4474, u"Disa&ble Automatic Cutter", id::kSaveRollPaper},
      {id::kAutorotate, 4957, u"A&utoRotate", id::kAutorotate},
  };
  // The dialog's own caption is set before the controls.
  SetWindowTextById(832, m_dialog, u"Paper/Quality");
  for (const Row& row : kRows) {
    // The key can be a different control from the row's own. For example, the cover text follows
    // kDifferentPaper and the cutter text follows kSaveRollPaper.
    if (row.visibleOf && !IsWindowVisibleStyle(Control(row.visibleOf))) continue;
    SetWindowTextById(row.string, Control(row.control), row.english);
  }
  // Quiet Printing is not in the table; it gets a literal text and no string ID.
  if (IsWindowVisibleStyle(Control(id::kQuietPrinting))) SetWindowTextW(Control(id::kQuietPrinting), u"Quiet Printing");
  if (IsWindowVisibleStyle(Control(id::kImageEnhancement))) {
    // The button's text depends on whether QXImagivo's current option is QXBusinessPrinting.
    if (OptionIs(context, u"QXImagivo", u"QXBusinessPrinting")) {
      SetWindowTextById(4831, Control(id::kImageEnhancement), u"QX &Imagivo");
    } else {
      SetWindowTextById(4858, Control(id::kImageEnhancement), u"Truvista &Digital Photography");
    }
  }
}

// Mode 0 loads the controls from the model and mode 2 writes them back; any other mode does
// nothing.
void CPaperMediaPage::SyncControls(HWND dialog, TabPageContext* context, int mode) {
  if (mode == 0) {
    RefreshFromModel(context);
    // Quick sets exist only when a plugin is attached.
    if (context->plugin) {
      context->plugin->QuickSets().FillComboBox(Control(id::kQuickSetCombo), Control(id::kQuickSetSave),
                                                Control(id::kQuickSetDelete));
    }
  } else if (mode == 2) {
    CommitControls(dialog, context);
  }
}

void CPaperMediaPage::RefreshFromModel(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  // 1. The source list; 2. the sections (with the extended-margins check between the covers).
  RefillSourceAndTypeLists(context);
  LoadSectionsFromModel(context);
  // 3. The paper size.
  model->BindFeatureToComboBox(DMPUB_FORMNAME, nullptr, Control(id::kSize), nullptr, kDocMode, BIND_SHOW_CURRENT, 0,
                               0, nullptr);
  UpdatePaperDimensionsText(context);
  // 4. The quality switches.
  ShowCheck(context, EconomodeFeature(context), Control(id::kEconomode));
  ShowCheck(context, u"PrintFinish", Control(id::kGloss));
  ShowCheck(context, u"QXQuietPrinting", Control(id::kQuietPrinting));
  // Max detail is hidden here when the feature is absent; ArrangeQualityControls also hides it on
  // the same condition.
  if (HasFeature(context, u"QXMaximumDetail")) {
    ShowCheck(context, u"QXMaximumDetail", Control(id::kMaxDetail));
  } else {
    ShowWindow(Control(id::kMaxDetail), SW_HIDE);
  }
  // 5. Optimise for.
  WCHAR option[256];
  // When the option can't be read, all three optimize controls are hidden. An option that is
  // neither OptimizeText nor OptimizeImage leaves both boxes as they were.
  if (ReadOption(context, u"QXOptimizeFor", option)) {
    bool text = lstrcmpW(option, u"OptimizeText") == 0, image = lstrcmpW(option, u"OptimizeImage") == 0;
    if (text || image) {
      Check(Control(id::kDrawingText), text);
      Check(Control(id::kImages), image);
    }
  } else {
    for (int i : {id::kOptimizeFor, id::kDrawingText, id::kImages}) Show(Control(i), false);
  }
  // 6. The roll switches.
  ShowCheck(context, u"QXDisableAutoCutter", Control(id::kDisableAutoCutter));
  ShowCheck(context, u"QXSaveRollPaper", Control(id::kSaveRollPaper));
  ShowCheck(context, u"QXAutorotate", Control(id::kAutorotate));
  // These three ShowCheck calls must come first, because a Sheet input slot then clears and
  // disables all three switches. Any other slot enables them and keeps the shown states.
  bool sheet = OptionIs(context, u"InputSlot", u"Sheet");
  for (int i : {id::kDisableAutoCutter, id::kSaveRollPaper, id::kAutorotate}) {
    if (sheet) Check(Control(i), false);
    EnableWindow(Control(i), !sheet);
  }
  // 7. A job sent as a 24-bit bitmap rotates only through the driver's print processor.
  if (OptionIs(context, u"QXSendJobAsBitmap", u"GlidorMode24bpp")) {
    // This runs after step 6, so it overrides that step's enable for Autorotate. With any
    // advanced-mode value other than 3, the feature is forced to option 0 and the devmode DWORD at
    // 3136 is zeroed.
    if (Get<DWORD>(Pdm(context), kOffAdvancedMode) == 3) {
      EnableWindow(Control(id::kAutorotate), TRUE);
    } else {
      EnableWindow(Control(id::kAutorotate), FALSE);
      Select(context, u"QXAutorotate", 0);
      Put<DWORD>(Pdm(context), 3136, 0);
    }
  }
  // 8. Borderless.
  bool pairing = HasPaperSizeText(context) != 0;
  // When QXBorderLessPhoto is TRUE, both boxes show their options. Auto-fit is always enabled, but
  // the borderless box is enabled only with pairing.
  if (OptionIs(context, u"QXBorderLessPhoto", u"TRUE")) {
    ShowCheck(context, u"QXBorderLessPhoto", Control(id::kBorderless));
    ShowCheck(context, u"QXBorderLessAutoFit", Control(id::kBorderlessAutoFit));
    EnableWindow(Control(id::kBorderless), pairing);
    EnableWindow(Control(id::kBorderlessAutoFit), TRUE);
  } else {
    // A borderless paper without pairing gets auto-fit applied; with pairing, the size from the
    // list is applied. Either way the size list is rebuilt, then both boxes are cleared and
    // auto-fit is disabled.
    bool borderless = model->IsBorderlessPaper() != 0;
    if (borderless && !pairing) {
      model->ApplyBorderlessAutoFit(context->plugin, context->rules);
      RefreshPaperSizeList(context);
    } else if (borderless) {
      ApplyPaperSizeFromList(context);
      RefreshPaperSizeList(context);
    }
    Check(Control(id::kBorderless), false);
    Check(Control(id::kBorderlessAutoFit), false);
    EnableWindow(Control(id::kBorderless), pairing);
    EnableWindow(Control(id::kBorderlessAutoFit), FALSE);
  }
  // 9. The imaging button, the section list, the Finishing tab's poster mark (no poster outside the
  // custom range).
  UpdateImageEnhancementButton(context);
  ClearSectionList();
  // The poster mark is cleared only when a plugin is present to hold it.
  if (model->IsPaperOutsideCustomRange(context->settings) && context->plugin) {
    context->plugin->Finishing().m_bPosterRowSelected = FALSE;
  }
  // 10. The resolution texts.
  bool texts = UpdateQualityTexts(context) != 0;
  for (int i : {id::kRenderCaption, id::kColorInputCaption, id::kColorOutputCaption, id::kRenderValue,
                id::kColorInputValue, id::kColorOutputValue}) {
    Show(Control(i), texts);
  }
  // 11. Product help.
  m_productHelp = model->IsProductHelpAvailable(Param(context), 7) ? 1 : 0;
  Show(Control(id::kPrintingHelp), m_productHelp != 0);
  // 12. The section list, the paper layout, the check states and the locks.
  FillCoverList(model, 1);
  ArrangePaperControls(context);
  // The check states are recorded last, so they reflect every forced change made above.
  StoreCheckStates(context);
  BYTE* exist = nullptr;
  // The lock values are read only when the DMCExist data could be fetched. The buffer is freed
  // afterward in either case.
  if (model->GetPrinterDataAlloc(Printer(context), u"DMCExist", &exist)) ReadSourceAndTypeLocks(context);
  LocalFree(exist);
  (void)work;
}

void CPaperMediaPage::CommitControls(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  BYTE* pdm = Pdm(context);
  // Byte offsets into the work buffer, one per section index s; kType[s] pairs with kSource[s].
  // ComputeChanged compares the same offsets.
  static const size_t kSource[7] = {3072, 3104, 5624, 3096, 5632, 5648, 5640};
  static const size_t kType[7] = {3076, 3108, 5628, 3100, 5636, 5652, 5644};
  for (int s = 0; s < 7; ++s) {
    // Sections from kBackCoverFromFeeder on store their raw source value; earlier ones are
    // converted to a bin ID first.
    DWORD source = s >= kBackCoverFromFeeder ? static_cast<DWORD>(m_sections[s].source)
                                             : SourceIndexToBinId(m_sections[s].source, context);
    Put<DWORD>(work, kSource[s], source);
    Put<DWORD>(work, kType[s], m_sections[s].mediaId);
  }
  Put<DWORD>(work, kOffDiffFirstPage, Checked(Control(id::kDifferentPaper)) ? 1 : 0);
  // The default source is updated only for an index inside [0, binCount). With binCount 4, a
  // source of 4 is skipped.
  if (PubItem(context, DMPUB_DEFSOURCE) && context->settings &&
      m_sections[kOtherPages].source >= 0 && static_cast<DWORD>(m_sections[kOtherPages].source) < context->settings->binCount) {
    model->SelectOptionByDMPubID(Param(context), DMPUB_DEFSOURCE, -1, m_sections[kOtherPages].source);
  }
  // The media type index is the position of the other-pages mediaId in settings->mediaTypes. It
  // stays 0 when there are no settings or no match, and is applied only if it is below the item's
  // option count.
  if (POPTITEM media = PubItem(context, DMPUB_MEDIATYPE)) {
    int index = 0;
    if (context->settings) {
      for (DWORD i = 0; i < context->settings->mediaTypeCount; ++i) {
        if (context->settings->mediaTypes[i] == m_sections[kOtherPages].mediaId) {
          index = static_cast<int>(i);
          break;
        }
      }
    }
    if (index < media->pOptType->Count) {
      // The previous selection is kept so ReportChange receives both the old and the new value.
      LONG previous = media->Sel;
      media->Sel = index;
      ReportChange(Param(context), media, previous, kDocMode, index);
    }
  }
  ApplyPaperSizeSelection(context);
  // The paper size is applied before the constrained paper is reset.
  model->ResetConstrainedPaper();
  StoreCheck(context, EconomodeFeature(context), Control(id::kEconomode));
  StoreCheck(context, u"QXQuietPrinting", Control(id::kQuietPrinting));
  StoreCheck(context, u"PrintFinish", Control(id::kGloss));
  // The quality combo's position is turned into an option index and stored only when the rules are
  // loaded.
  if (context->rules && context->rules->m_loaded) {
    int quality = FindComboOptionIndex(context, u"PrintQualityGroup", 0, Control(id::kPrintQuality),
                                       Selection(Control(id::kPrintQuality)));
    Put<int>(work, kOffQualitySel, quality);
  }
  // A nonzero booklet value forces the back-cover value to 0.
  if (Get<DWORD>(work, kOffBooklet) != 0) Put<DWORD>(work, kOffBackCover, 0);
  StoreCheck(context, u"QXBorderLessPhoto", Control(id::kBorderless));
  StoreCheck(context, u"QXBorderLessAutoFit", Control(id::kBorderlessAutoFit));
  StoreCheck(context, u"QXSaveRollPaper", Control(id::kSaveRollPaper));
  StoreCheck(context, u"QXDisableAutoCutter", Control(id::kDisableAutoCutter));
  StoreCheck(context, u"QXAutorotate", Control(id::kAutorotate));
  // The check states are re-recorded after the stores so they match what was committed.
  StoreCheckStates(context);
  // 832 is the same number SetControlTexts passes for the dialog's caption.
  Put<DWORD>(pdm, kOffStartPage, 832);
  // Borderless printing resets the four margin features to option 0.
  if (Checked(Control(id::kBorderless))) {
    for (LPCWSTR f : {u"QXCenterOnPage", u"QXEmulateBrevistoMargins", u"QXSymmetricMargins", u"QXMinimizeMargins"}) {
      Select(context, f, 0);
    }
  }
  if (Get<DWORD>(pdm, kOffPdl) == PDL_PCL3) model->SetColorDepthForQualityGroup();
  (void)dialog;
}

// Sets a change when the committed devmode differs from the work buffer or the sections, or when a
// control differs from the model's selection baseline. Every check runs, even after an earlier one
// has already found a change.
BOOL CPaperMediaPage::ComputeChanged(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  BYTE* pdm = Pdm(context);
  const int* base = model->m_selectionBaseline;
  bool changed = false;
  // The source offsets are compared only when the model reports many paper sources.
  if (model->HasManyPaperSources()) {
    for (size_t off : {3072, 3104, 3096, 5624, 5632, 5640, 5648}) {
      if (Get<DWORD>(pdm, off) != Get<DWORD>(work, off)) changed = true;
    }
  }
  // Media types compare the devmode against m_sections directly, not against the work buffer.
  if (PubItem(context, DMPUB_MEDIATYPE)) {
    static const size_t kType[7] = {3076, 3108, 5628, 3100, 5636, 5652, 5644};
    for (int s = 0; s < 7; ++s) {
      if (Get<DWORD>(pdm, kType[s]) != m_sections[s].mediaId) changed = true;
    }
  }
  for (size_t off : {3068, 3080, 5656, 5660, 5664}) {
    if (Get<DWORD>(pdm, off) != Get<DWORD>(work, off)) changed = true;
  }
  changed |= Differs(context, 0, EconomodeFeature(context), Control(id::kEconomode), 1, base[kBaseEconomode], nullptr);
  changed |= Differs(context, 0, u"QXMarginType", Control(id::kExtendedMargins), 1, base[kBaseMarginType], nullptr);
  changed |= Differs(context, 0, u"QXBorderLessPhoto", Control(id::kBorderless), 1, base[kBaseBorderlessPhoto], nullptr);
  changed |= Differs(context, 0, u"QXBorderLessAutoFit", Control(id::kBorderlessAutoFit), 1,
                     base[kBaseBorderlessAutoFit], nullptr);
  changed |= Differs(context, 0, u"QXQuietPrinting", Control(id::kQuietPrinting), 1, base[kBaseQuietPrinting], nullptr);
  changed |= Differs(context, 0, u"PrintFinish", Control(id::kGloss), 1, base[kBasePrintFinish], nullptr);
  QualityItemFlags flags{};
  GetQualityItemFlags(context, &flags);
  // Passing checkBox 0 compares the quality group as a list selection rather than a check box. The
  // optional features are compared only when GetQualityItemFlags finds them.
  if (flags.qualityGroup) {
    changed |= Differs(context, 0, u"PrintQualityGroup", Control(id::kPrintQuality), 0, base[kBaseQualityGroup], nullptr);
  }
  if (flags.maximumDetail) {
    changed |= Differs(context, 0, u"QXMaximumDetail", Control(id::kMaxDetail), 1, base[kBaseMaximumDetail], nullptr);
  }
  if (flags.optimizeFor) {
    // The optimize-for feature is compared through the Images box.
    changed |= Differs(context, 0, u"QXOptimizeFor", Control(id::kImages), 1, base[kBaseOptimizeFor], nullptr);
  }
  if (Get<short>(pdm, kOffOrientation) != Get<short>(work, kOffOrientation)) changed = true;
  changed |= Differs(context, 0, u"QXSaveRollPaper", Control(id::kSaveRollPaper), 1, base[kBaseSaveRollPaper], nullptr);
  changed |= Differs(context, 0, u"QXDisableAutoCutter", Control(id::kDisableAutoCutter), 1,
                     base[kBaseDisableAutoCutter], nullptr);
  changed |= Differs(context, 0, u"QXAutorotate", Control(id::kAutorotate), 1, base[kBaseAutorotate], nullptr);
  // The form is compared by its public item, with no feature name.
  changed |= Differs(context, DMPUB_FORMNAME, nullptr, Control(id::kSize), 0, base[kBaseForm], nullptr);
  // A changed choice of the image enhancement dialog counts once.
  if (m_imageDlg.bChanged == 1) {
    // The flag is reset here, so the next call reports a change only if the dialog sets it again.
    m_imageDlg.bChanged = 0;
    changed = true;
  }
  return changed ? TRUE : FALSE;
}

// PSM_CHANGED or PSM_UNCHANGED tells the parent property sheet whether this page has unsaved
// changes. A quick-set change counts as well. The method always returns 0.
int CPaperMediaPage::CheckChanged(HWND dialog, TabPageContext* context) {
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  bool changed = ComputeChanged(context) != 0 || (quickSets && quickSets->m_settingsChanged == 1);
  SendMessageW(GetParent(dialog), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
  if (quickSets) {
    BYTE copy[PrivateDevmode::kSize];
    // SyncSelection works on a copy, so anything it does to the buffer stays out of the work
    // buffer.
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, Control(id::kQuickSetCombo), Control(id::kQuickSetSave),
                             Control(id::kQuickSetDelete), 7);
    // While the shortcut value in the devmode is nonzero and this subpage differs from the quick
    // set, the work buffer is marked custom.
    if (Get<DWORD>(Pdm(context), kOffShortcutShown) != 0 && quickSets->IsModifiedOnSubPage(copy, 7)) {
      Put<DWORD>(Work(context), kOffShortcutCustom, 1);
    }
  }
  return 0;
}

void CPaperMediaPage::UpdatePreviewState(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  PreviewState& s = m_previewState;
  s.hwndPreviewPort = Control(id::kPreviewPort);
  s.hwndPreviewLand = Control(id::kPreviewLand);
  FillPreviewSheetLayout(context, s, m_devmode);
  // The watermark returned here provides the name passed to FillPreviewDocument below, so this
  // call must come first.
  DevmodeWatermark watermark = FillPreviewWatermark(&s, context->settings, work);
  s.bGrayscale = Get<int>(work, kOffPrintColorAsGray);
  s.bSepia = Get<int>(work, 192);
  // nEconoMode is 1 when the feature is absent, 3 when its box is checked and 2 when it is
  // unchecked.
  if (!HasFeature(context, EconomodeFeature(context))) {
    s.nEconoMode = 1;
  } else {
    s.nEconoMode = Checked(Control(id::kEconomode)) ? 3 : 2;
  }
  FillPreviewDocument(this, context, s, watermark.szName);
  s.nPunchUnitCode = model->GetPunchUnitCode();
  FillPreviewPrinterTraits(context, s);
}

// Fills table with 49 flat ID/help pairs, 98 DWORDs in all, ending with {0, 0}. lockedOr hands
// each help ID together with a lock name to LockedOr.
void CPaperMediaPage::GetHelpIdTable(DWORD* table, TabPageContext* context) {
  auto lockedOr = [&](int help, LPCWSTR lock) { return static_cast<int>(LockedOr(context, help, lock)); };
  short orientation = Get<short>(Work(context), kOffOrientation);
  int code = Get<int>(Work(context), kOffPagesPerSheet);
  // turned is true for orientation 1 with a pages-per-sheet code of 2 or 4, and for any other
  // orientation with a code that is neither. Example: orientation 1 with code 2 gives the
  // landscape button help 14060; with code 1 the portrait button gets it.
  bool turned = orientation == 1 ? (code == 2 || code == 4) : !(code == 2 || code == 4);
  const int pairs[49][2] = {
      {117, -1},
      {id::kPaperOptions, -1},
      {id::kDifferentPaper, lockedOr(15314, u"UseDiffFirstPageChoice")},
      {id::kSectionList, -1},
      {id::kSectionCover, lockedOr(15315, u"BackCoverChoice")},
      {id::kSourceLabel, -1},
      {id::kSource, lockedOr(14025, u"InputBin")},
      {id::kTypeLabel, -1},
      {id::kType, lockedOr(ItemHelp(context, DMPUB_MEDIATYPE, nullptr, -1), u"MediaType")},
      {turned ? id::kPreviewLand : id::kPreviewPort, 14060},
      {id::kHelp, 15054},
      {id::kEconomode, lockedOr(ItemHelp(context, 0, EconomodeFeature(context), -1), u"EconoMode")},
      {id::kGloss, lockedOr(ItemHelp(context, 0, u"PrintFinish", -1), u"PrintFinish")},
      {id::kPrintQuality, lockedOr(ItemHelp(context, 0, u"PrintQualityGroup", 15131), u"Resolution")},
      {423, -1},
      {id::kQualityGroup, -1},
      {id::kQuickSetCombo, 15208},
      {id::kQuickSetSave, 15209},
      {id::kQuickSetDelete, 15210},
      {id::kQuickSetFrame, -1},
      {id::kSizeLabel, -1},
      {id::kDimensions, -1},
      {id::kSize, lockedOr(15284, u"PaperSize")},
      {id::kBorderless, 15306},
      {id::kBorderlessAutoFit, 15305},
      {id::kRenderCaption, 15307},
      {id::kRenderValue, 15307},
      {id::kColorInputCaption, 15307},
      {id::kColorInputValue, 15307},
      {id::kColorOutputCaption, 15308},
      {id::kColorOutputValue, 15308},
      {id::kImageEnhancement, ItemHelp(context, 0, u"QXImagivo", -1)},
      {id::kPrintingHelp, 15499},
      {id::kOptimizeFor, ItemHelp(context, 0, u"QXOptimizeFor", 15470)},
      {id::kDrawingText, ItemHelp(context, 0, u"QXOptimizeFor", 15470)},
      {id::kImages, ItemHelp(context, 0, u"QXOptimizeFor", 15470)},
      {id::kMaxDetail, ItemHelp(context, 0, u"QXMaximumDetail", 15468)},
      {id::kCustom, 15473},
      {id::kSaveRollPaper, ItemHelp(context, 0, u"QXSaveRollPaper", -1)},
      {id::kDisableAutoCutter, ItemHelp(context, 0, u"QXDisableAutoCutter", -1)},
      {id::kLogo, -1},
      {id::kPreviewDimensions, -1},
      {id::kMargins, 15562},
      {id::kExtendedMargins, -1},
      {id::kCurrentlyLoaded, -1},
      {id::kRollInfo, -1},
      {id::kAutorotate, ItemHelp(context, 0, u"QXAutorotate", -1)},
      // Quiet printing's help is its item's, like its neighbours'.
      {id::kQuietPrinting, ItemHelp(context, 0, u"QXQuietPrinting", -1)},
      {0, 0},
  };
  // The terminating {0, 0} row is copied along with the rest.
  for (int i = 0; i < 49; ++i) {
    table[2 * i] = static_cast<DWORD>(pairs[i][0]);
    table[2 * i + 1] = static_cast<DWORD>(pairs[i][1]);
  }
}

// Reads InputBin into m_sourceLocked and MediaType into m_typeLocked. A flag is set to 1 only when
// the value equals "Lock" ignoring case, and it is never cleared here.
void CPaperMediaPage::ReadSourceAndTypeLocks(TabPageContext* context) {
  HANDLE printer = Printer(context);
  for (int i = 0; i < 2; ++i) {
    WCHAR* text = nullptr;
    DWORD& flag = i == 0 ? m_sourceLocked : m_typeLocked;
    if (GetPrinterDataExAlloc(printer, u"DMCLockData\\Printing", i == 0 ? u"InputBin" : u"MediaType", &text) &&
        text && _wcsicmp(text, u"Lock") == 0) {
      flag = 1;
    }
    LocalFree(text);
  }
}

// Six fixed slots in the order economode, gloss, max detail, images, borderless, auto-fit.
void CPaperMediaPage::StoreCheckStates(TabPageContext*) {
  m_checkStates[0] = Checked(Control(id::kEconomode));
  m_checkStates[1] = Checked(Control(id::kGloss));
  m_checkStates[2] = Checked(Control(id::kMaxDetail));
  m_checkStates[3] = Checked(Control(id::kImages));
  m_checkStates[4] = Checked(Control(id::kBorderless));
  m_checkStates[5] = Checked(Control(id::kBorderlessAutoFit));
}

// The flags are zeroed first, so qualityGroup stays 0 unless the rules are loaded. photoFixes is
// set if any one of the six photo features exists.
void CPaperMediaPage::GetQualityItemFlags(TabPageContext* context, QualityItemFlags* flags) {
  *flags = QualityItemFlags{};
  if (RulesLoaded(context)) flags->qualityGroup = HasFeature(context, u"PrintQualityGroup") ? 1 : 0;
  flags->gloss = HasFeature(context, u"PrintFinish") ? 1 : 0;
  flags->economode = HasFeature(context, EconomodeFeature(context)) ? 1 : 0;
  flags->optimizeFor = HasFeature(context, u"QXOptimizeFor") ? 1 : 0;
  flags->maximumDetail = HasFeature(context, u"QXMaximumDetail") ? 1 : 0;
  flags->quietPrinting = HasFeature(context, u"QXQuietPrinting") ? 1 : 0;
  for (LPCWSTR f : {u"QXContrast", u"QXBrightfill", u"QXSharpness", u"QXKeenedge", u"QXSmoothing", u"QXRedEyeReduction"}) {
    if (HasFeature(context, f)) flags->photoFixes = 1;
  }
}

void CPaperMediaPage::ArrangeQualityControls(QualityItemFlags flags, TabPageContext* context) {
  // The group frame is hidden only when quality group, gloss and economode are all absent.
  if (!flags.qualityGroup && !flags.gloss && !flags.economode) {
    for (int i : {id::kQualityGroup, id::kPrintQuality, id::kEconomode, id::kGloss}) Show(Control(i), false);
  }
  // place skips a control whose rect was never recorded, and shows any control it moves.
  auto place = [&](int control, double y) {
    const Rect& r = m_rects[control];
    if (!r.recorded) return;
    MoveControl(Control(control), &r.rect, r.width, r.height, y);
    Show(Control(control), true);
  };
  // Stacks the controls down from the recorded top of the quality combo. Example: top 100 and
  // height 14 give y 120.5; optimize-for then starts at 130.5. With a drawing height of 10, Images
  // sits at 144.5 and y becomes 158.5.
  double y = m_rects[id::kPrintQuality].rect.top;
  // Economode's height sets the step for gloss and max detail as well.
  const int economodeHeight = m_rects[id::kEconomode].height;
  if (flags.qualityGroup) {
    place(id::kPrintQuality, y);
    y += m_rects[id::kPrintQuality].height + 6.5;
  } else {
    Show(Control(id::kPrintQuality), false);
  }
  if (flags.optimizeFor) {
    place(id::kOptimizeFor, y + 10);
    place(id::kDrawingText, y + 10);
    double images = y + 10 + m_rects[id::kDrawingText].height + 4;
    place(id::kImages, images);
    y = images + m_rects[id::kDrawingText].height + 4;
  }
  if (flags.economode) {
    place(id::kEconomode, y);
    y += economodeHeight + 4;
  } else {
    Show(Control(id::kEconomode), false);
  }
  if (flags.gloss) {
    place(id::kGloss, y);
    y += economodeHeight + 4;
  } else {
    Show(Control(id::kGloss), false);
  }
  if (flags.maximumDetail) {
    place(id::kMaxDetail, y);
    y += economodeHeight + 4;
  } else {
    Show(Control(id::kMaxDetail), false);
  }
  if (UpdateQualityTexts(context)) {
    // Shown resolution texts move y below the color output value, wherever the stack had reached.
    y = m_rects[id::kColorOutputValue].rect.top + m_rects[id::kColorOutputValue].height + 4;
  }
  if (flags.photoFixes) {
    place(id::kImageEnhancement, y);
    y += m_rects[id::kImageEnhancement].height + 4;
  }
  if (flags.quietPrinting) place(id::kQuietPrinting, y);
}

// Lays out the quality group, refills the quality combo, then decides the enhancement button.
void CPaperMediaPage::UpdateImageEnhancementButton(TabPageContext* context) {
  QualityItemFlags flags{};
  GetQualityItemFlags(context, &flags);
  ArrangeQualityControls(flags, context);
  if (flags.qualityGroup) {
    // The combo is filled with the allowed options before the current one is shown.
    Model(context)->BindFeatureToComboBox(0, u"PrintQualityGroup", Control(id::kPrintQuality), nullptr, kDocMode,
                                          BIND_FILL_ALLOWED, 0, 0, nullptr);
    Model(context)->BindFeatureToComboBox(0, u"PrintQualityGroup", Control(id::kPrintQuality), nullptr, kDocMode,
                                          BIND_SHOW_CURRENT, 0, 0, nullptr);
  }
  bool five = true;
  for (LPCWSTR f : {u"QXContrast", u"QXBrightfill", u"QXSharpness", u"QXKeenedge", u"QXSmoothing"}) {
    if (!HasFeature(context, f)) five = false;
  }
  // The button is offered only at advanced-mode value 3, and only if all five photo features exist
  // or red-eye reduction does.
  bool offered = Get<DWORD>(Pdm(context), kOffAdvancedMode) == 3 && (five || HasFeature(context, u"QXRedEyeReduction"));
  HWND button = Control(id::kImageEnhancement);
  if (!offered) {
    Show(button, false);
    return;
  }
  WCHAR group[256];
  // An unreadable quality group returns early, leaving the button as the layout placed it.
  if (!ReadOption(context, u"PrintQualityGroup", group)) return;
  ShowWindow(button, SW_SHOW);
  // The button is disabled for PQGroup_3 and PQGroup_4.
  EnableWindow(button, lstrcmpW(group, u"PQGroup_3") != 0 && lstrcmpW(group, u"PQGroup_4") != 0);
}

void CPaperMediaPage::RefreshMediaTypeList(TabPageContext* context) {
  // In popup mode the custom list replaces the combo binding.
  if (m_mediaTypePopup) {
    FillMediaTypePopupList(Control(id::kType), context);
    return;
  }
  MarkLoadedRollMedia(context);
  Model(context)->BindFeatureToComboBox(DMPUB_MEDIATYPE, nullptr, Control(id::kType), nullptr, kDocMode, BIND_FILL, 0,
                                        0, nullptr);
  Model(context)->BindFeatureToComboBox(DMPUB_MEDIATYPE, nullptr, Control(id::kType), nullptr, kDocMode,
                                        BIND_SHOW_CURRENT, 0, 0, nullptr);
}

void CPaperMediaPage::RefreshPaperSizeList(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  UpdatePaperDimensionsText(context);
  // The popup mode is rechecked on each call.
  m_paperSizePopup = model->IsPaperSizeTreeViewPopup() ? 1 : 0;
  HWND list = Control(id::kSize);
  if (m_paperSizePopup) {
    FillPaperSizePopupList(list, context);
  } else {
    model->BindFeatureToComboBox(DMPUB_FORMNAME, nullptr, list, nullptr, kDocMode, BIND_FILL, 0, 0, nullptr);
  }
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  LPCWSTR current = form ? OptionText(form, form->Sel) : nullptr;
  // The current form is reselected by its text; a match ends the method.
  int entry = current ? FindComboItemByText(current, list) : -1;
  if (entry >= 0) {
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    return;
  }
  if (!form) return;
  LPCWSTR keyword = Twin(context, u"PaperSize");
  // Otherwise LETTER is chosen when its position is inside the option count. The same index is
  // used for the combo, so its entries must follow the option order.
  int letter = model->ProbeOptionPosition(Param(context), u"LETTER", keyword, form);
  if (letter < 0 || letter >= form->pOptType->Count) return;
  form->Sel = letter;
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(letter), 0);
  // The new size then drives the rules, dimensions, feature macros, media types and enhancement
  // button in that order.
  ApplyPaperSizeRules(context);
  UpdatePaperDimensionsText(context);
  if (context->rules) context->rules->RunFeatureMacros(keyword, u"LETTER", Param(context));
  RefreshMediaTypeList(context);
  UpdateImageEnhancementButton(context);
}

BOOL CPaperMediaPage::UpdateRulesMediaType(HWND, TabPageContext* context) {
  WCHAR option[256];
  // Returns FALSE when there are no rules or the option can't be read. lstrcpynW truncates to
  // kXmlValueChars including the terminator.
  if (!context->rules || !ReadOption(context, u"MediaType", option)) return FALSE;
  lstrcpynW(context->rules->m_mediaTypeValue, option, kXmlValueChars);
  return TRUE;
}

BOOL CPaperMediaPage::UpdateRulesQualityGroup(HWND, TabPageContext* context) {
  WCHAR option[256];
  if (!context->rules || !ReadOption(context, u"PrintQualityGroup", option)) return FALSE;
  // Same copy as UpdateRulesMediaType, into the quality group buffer.
  lstrcpynW(context->rules->m_qualityGroupValue, option, kXmlValueChars);
  return TRUE;
}
