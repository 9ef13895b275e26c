// CFinishingPage: two-sided printing (automatic or manual), flip pages up, the straight paper path,
// Preserve Layout with its margin features, the administrator lock of Duplex and the booklet rules.
#include "CFinishingPage.h"

#include "FinishingUtil.h"

using namespace fin;

namespace {

// The papers of port "LPT1:" and their names; false when either list cannot be read.
struct FinishingPortPapers {
  // `ids` and `names` are LocalAlloc blocks. The destructor frees whichever was filled, even when
  // the second read failed.
  DWORD count = 0, nameCount = 0;
  WORD* ids = nullptr;
  WCHAR* names = nullptr;
  ~FinishingPortPapers() {
    if (ids) LocalFree(ids);
    if (names) LocalFree(names);
  }
};

// Fails for a null param. The names are read only after the ids succeed, because && stops at the
// first failure.
bool FinishingReadPortPapers(CFeatureModel* model, POEMCUIPPARAM param, FinishingPortPapers* papers) {
  return param && model->GetPapers(param->pPrinterName, u"LPT1:", param->pPublicDM, &papers->count, &papers->ids) &&
         model->GetPaperNames(param->pPrinterName, u"LPT1:", param->pPublicDM, &papers->nameCount, &papers->names);
}

// The form option named like paper `paperId` of port "LPT1:" (case-insensitive); -1 without one.
LONG FinishingFormOption(CFeatureModel* model, POEMCUIPPARAM param, POPTITEM form, DWORD paperId) {
  // Names are fixed 64-unit records. Copying one into 65 units guarantees a terminator. The first
  // paper with a matching id decides the result: if its name matches no option text (compared
  // case-insensitively), -1 is returned without looking further.
  FinishingPortPapers papers;
  if (!form || !FinishingReadPortPapers(model, param, &papers)) return -1;
  for (DWORD i = 0; i < papers.count && i < papers.nameCount; ++i) {
    if (papers.ids[i] != paperId) continue;
    WCHAR name[65] = {};
    lstrcpynW(name, papers.names + 64 * i, 65);
    for (LONG o = 0; o < form->pOptType->Count; ++o) {
      LPCWSTR text = OptionText(form, o);
      if (text && _wcsicmp(text, name) == 0) return o;
    }
    return -1;
  }
  return -1;
}

}  // namespace

// An unchecked Duplex box gives 1, the value the rest of this file treats as "not duplexing".
// Otherwise the direction comes from the pages-per-sheet code, the orientation, Flip Pages Up and
// the booklet choice.
SHORT CFinishingPage::GetDuplexValue(TabPageContext* context) {
  if (!Checked(m_hwndDuplex)) return 1;
  int code = ShiftCodeUp(Selection(m_hwndPagesPerSheet));
  return static_cast<SHORT>(GetDuplexDirection(code, Get<short>(Work(context), kOffOrientation),
                                               Checked(m_hwndFlipPagesUp) ? 1 : 0, m_nBookletChoice));
}

// ---- Clicks ----

void CFinishingPage::OnDuplexClicked(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  bool pcl3 = WorkPdl(context) == PDL_PCL3;
  WCHAR option[256];
  // Turning duplex on cancels a chosen poster row: pages-per-sheet goes back to row 0 and Select
  // Tiles is disabled before SetPosterPrinting runs.
  if (Checked(m_hwndDuplex)) {
    Put<short>(work, kOffDuplex, GetDuplexValue(context));
    if (HasFeature(context, u"QXPosterPrinting") && HasFeature(context, u"QXPosterPrintingOption") &&
        IsPosterRowSelected(model, m_hwndPagesPerSheet)) {
      m_bPosterRowSelected = FALSE;
      EnableWindow(m_hwndSelectTiles, FALSE);
      SendMessageW(m_hwndPagesPerSheet, CB_SETCURSEL, 0, 0);
    }
    SetPosterPrinting(context);
    ResetGrayscaleForDuplex(context);
    // For PCL3 with the reverse-order feature, page order 1 is chosen here and 0 when duplex is
    // turned off.
    if (pcl3 && ReadOption(context, u"QXOutputOrderReverse", option)) model->SelectPageOrder(1);
    Select(context, u"QXCenterOnPage", 0);
    POPTITEM duplex = PubItem(context, DMPUB_DUPLEX), manual = ManualItem(context),
             source = PubItem(context, DMPUB_DEFSOURCE);
    // Only when a duplex option is selected and both the duplex and manual items report the marks
    // tested here does this refresh the Paper/Media tab's media-type list on a copy of its context
    // and then reselect the default source.
    if (duplex && duplex->Sel != 0 && manual && source &&
        (Marked(duplex, 1) || Marked(duplex, 2) || Marked(manual, 1)) && Marked(source, source->Sel)) {
      TabPageContext paperContext{};
      if (context->plugin && context->plugin->PaperMediaContext()->tab) {
        paperContext = *context->plugin->PaperMediaContext();
        static_cast<CPaperMediaPage*>(paperContext.tab)->RefreshMediaTypeList(&paperContext);
      }
      model->SelectOptionByDMPubID(Param(context), DMPUB_DEFSOURCE, -1, 0);
    }
  } else {
    // Turning duplex off also ends a booklet: booklet list and pages-per-sheet go to row 0 and the
    // stored value to 1. The fit and scale choices are cleared only when the paper is inside the
    // custom range.
    Put<short>(work, kOffDuplex, 1);
    if (m_nBookletChoice != 0) {
      m_nBookletChoice = 0;
      SendMessageW(m_hwndPagesPerSheet, CB_SETCURSEL, 0, 0);
      Put<INT>(work, kOffPagesPerSheet, 1);
      if (!model->IsPaperOutsideCustomRange(context->settings)) {
        Put<DWORD>(work, kOffFitToOther, 0);
        Put<DWORD>(work, kOffScaleChoice, 0);
      }
      SendMessageW(m_hwndBooklet, CB_SETCURSEL, 0, 0);
    }
    if (pcl3 && ReadOption(context, u"QXOutputOrderReverse", option)) model->SelectPageOrder(0);
  }
  // Runs before the keyword is written, because it can check, uncheck or disable the
  // auto-duplex-unit box.
  UpdateAutoDuplexUnitControl(context);
  SelectKeyword(context, u"QXUseAutoDuplexUnit", Checked(m_hwndAutoDuplexUnit) ? u"TRUE" : u"FALSE");
  // Banner paper, or borderless paper whose size option does not contain "HAGAKI", gets the
  // borderless auto-fit reapplied.
  if (model->IsBannerPaper() ||
      (model->IsBorderlessPaper() && ReadOption(context, Twin(context, u"PaperSize"), option) &&
       !wcsstr16(option, u"HAGAKI"))) {
    model->ApplyBorderlessAutoFit(context->plugin, context->rules);
  }
  // Stored after the off branch may have reset the booklet choice to 0.
  Put<INT>(work, kOffBooklet, m_nBookletChoice);
  UpdateDuplexControls(context);
  model->ApplyManualDuplexRules();
  UpdatePreserveLayout(context);
  UpdateReportSymmetricMargins(context);
  // Manual duplex returns stapling to option 0.
  if (Get<DWORD>(work, kOffManualDuplex)) Select(context, Twin(context, u"Stapling"), 0);
  model->ApplyManualDuplexRangeRule();
  UpdateDuplexLabel(context);
  // The cover list is refilled through a copy of the Paper/Media context, and only when that tab
  // exists.
  TabPageContext paperContext{};
  if (context->plugin && context->plugin->PaperMediaContext()->tab) {
    paperContext = *context->plugin->PaperMediaContext();
    static_cast<CPaperMediaPage*>(paperContext.tab)->FillCoverList(model, 1);
  }
  if (model->IsPaperOutsideCustomRange(context->settings) && context->settings) {
    CheckTargetPaperForm(context, context->settings->paperCount, context->settings->papers);
  }
  CheckChanged(dialog, context);
  RefreshPreview(dialog, true);
}

// Writes the work field first, because WriteStraightPaperPath and the duplex rules read it.
// Turning the path on returns output bin, stapling, punching and folding to option 0.
void CFinishingPage::OnStraightPaperPathClicked(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  bool on = Checked(m_hwndStraightPaperPath);
  Put<INT>(Work(context), kOffStraightPath, on ? 1 : 0);
  WriteStraightPaperPath(context);
  model->ApplyManualDuplexRules();
  if (on) {
    Select(context, u"OutputBin", 0);
    model->ReadOutputBinOrientation();
    Select(context, Twin(context, u"Stapling"), 0);
    Select(context, u"Punching", 0);
    Select(context, u"Folding", 0);
  }
  UpdateDuplexLabel(context);
  CheckChanged(dialog, context);
  RefreshPreview(dialog, false);
}

void CFinishingPage::OnPreserveLayoutClicked(HWND dialog, TabPageContext* context) {
  bool on = Checked(m_hwndPreserveLayout);
  // BIND_STORE writes the box state into QXAutoDuplexScaling before the margin report is
  // recomputed from it.
  Model(context)->BindFeatureToComboBox(0, u"QXAutoDuplexScaling", m_hwndPreserveLayout, nullptr, kDocMode, BIND_STORE,
                                        1, 0, nullptr);
  UpdateReportSymmetricMargins(context);
  // Marks the choice as made by the user; UpdatePreserveLayout clears this mark when duplex is
  // off.
  Model(context)->m_bPreserveLayoutChosen = 1;
  Model(context)->m_bPreserveLayoutValue = on ? 1 : 0;
  m_bPreserveLayout = on ? TRUE : FALSE;
  CheckChanged(dialog, context);
}

void CFinishingPage::OnAutoDuplexUnitClicked(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  // QXUseAutoDuplexUnit lists TRUE first: "use the unit" is its option 0 here.
  if (Checked(m_hwndAutoDuplexUnit)) {
    // The manual-duplex mark is cleared only when the TRUE option was accepted (HR_OK).
    Select(context, u"QXMinimizeMargins", 0);
    if (model->SelectOptionByKeyword(Param(context), u"QXUseAutoDuplexUnit", u"TRUE", kDocMode) == HR_OK) {
      Put<DWORD>(work, kOffManualDuplex, 0);
    }
  } else if (model->SelectOptionByKeyword(Param(context), u"QXUseAutoDuplexUnit", u"FALSE", kDocMode) == HR_OK &&
             Get<short>(work, kOffDuplex) != 1) {
    // Manual duplex is marked only when the FALSE option was accepted and the stored duplex value
    // is not 1.
    Put<DWORD>(work, kOffManualDuplex, 1);
  }
  model->ApplyManualDuplexRules();
  UpdatePreserveLayout(context);
  UpdateDuplexLabel(context);
  CheckChanged(dialog, context);
}

// ---- State from the model ----

void CFinishingPage::UpdateDuplexControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  bool straight = Get<INT>(work, kOffStraightPath) != 0;
  // Not duplexing: flip is unchecked, disabled and stored as 0, and the booklet controls are
  // disabled. With QXInkSPPFeeder the straight-path box is also unchecked and disabled.
  if (Get<short>(work, kOffDuplex) == 1) {
    Check(m_hwndDuplex, false);
    Check(m_hwndFlipPagesUp, false);
    Put<INT>(work, kOffFlipUp, 0);
    EnableWindow(m_hwndFlipPagesUp, FALSE);
    EnableWindow(m_hwndStraightPaperPath, TRUE);
    if (IsTrue(context, u"QXInkSPPFeeder")) {
      Check(m_hwndStraightPaperPath, false);
      EnableWindow(m_hwndStraightPaperPath, FALSE);
    } else {
      Check(m_hwndStraightPaperPath, straight);
    }
    EnableWindow(m_hwndBookletLabel, FALSE);
    EnableWindow(m_hwndBooklet, FALSE);
    return;
  }
  Check(m_hwndDuplex, true);
  // In a booklet with 2 pages per sheet, the flip box is left in whatever enabled state it had.
  if (!(m_nBookletChoice != 0 && Get<INT>(work, kOffPagesPerSheet) == 2)) EnableWindow(m_hwndFlipPagesUp, TRUE);
  Check(m_hwndFlipPagesUp, Get<INT>(work, kOffFlipUp) != 0);
  EnableWindow(m_hwndStraightPaperPath, TRUE);
  EnableWindow(m_hwndBookletLabel, TRUE);
  EnableWindow(m_hwndBooklet, TRUE);
  if (IsTrue(context, u"QXInkSPPFeeder")) {
    if (model->IsManualDuplexAvailable()) {
      EnableWindow(m_hwndStraightPaperPath, TRUE);
      Check(m_hwndStraightPaperPath, straight);
    } else {
      Check(m_hwndStraightPaperPath, false);
      EnableWindow(m_hwndStraightPaperPath, FALSE);
    }
  } else {
    Check(m_hwndStraightPaperPath, straight);
  }
  WCHAR unit[256];
  // With DuplexUnit "INSTALLED", an available unit and no manual duplex, the straight-path box is
  // unchecked and disabled, overriding the state set above.
  if (!ReadOption(context, u"DuplexUnit", unit) || _wcsicmp(unit, u"INSTALLED") != 0) {
    Check(m_hwndStraightPaperPath, straight);
  } else if (model->IsDuplexUnitAvailable(0) && !model->IsManualDuplexAvailable()) {
    if (straight) Check(m_hwndStraightPaperPath, false);
    EnableWindow(m_hwndStraightPaperPath, FALSE);
  }
}

void CFinishingPage::RefreshDuplexGroup(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  // After any update, the straight-path box is enabled and set from the work devmode, whatever
  // UpdateDuplexControls set.
  if (model->IsDuplexUnitAvailable(0) || model->IsManualDuplexAvailable()) UpdateDuplexControls(context);
  EnableWindow(m_hwndStraightPaperPath, TRUE);
  Check(m_hwndStraightPaperPath, Get<INT>(Work(context), kOffStraightPath) != 0);
  UpdateBookletControls(context);
  model->ApplyManualDuplexRules();
  if (!model->IsDuplexUnitAvailable(0)) return;
  if (model->IsManualDuplexAvailable()) {
    model->ApplyManualDuplexRangeRule();
    return;
  }
  // When the custom-range check returns 2, a selected duplex option is reset and the Duplex box is
  // unchecked and disabled.
  if (model->CheckCustomDuplexRange() == 2) {
    POPTITEM duplex = PubItem(context, DMPUB_DUPLEX);
    if (duplex && duplex->Sel != 0) model->SelectOptionByDMPubID(Param(context), DMPUB_DUPLEX, -1, 0);
    Check(m_hwndDuplex, false);
    EnableWindow(m_hwndDuplex, FALSE);
  }
}

void CFinishingPage::ReadDuplexControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  // The box states go into the work devmode before the auto-unit keyword and GetDuplexValue read
  // them.
  Put<INT>(work, kOffFlipUp, Checked(m_hwndFlipPagesUp) ? 1 : 0);
  Put<INT>(work, kOffStraightPath, Checked(m_hwndStraightPaperPath) ? 1 : 0);
  if (HasFeature(context, u"QXUseAutoDuplexUnit")) {
    if (Checked(m_hwndAutoDuplexUnit)) {
      if (model->SelectOptionByKeyword(Param(context), u"QXUseAutoDuplexUnit", u"TRUE", kDocMode) == HR_OK) {
        Put<DWORD>(work, kOffManualDuplex, 0);
      }
    } else if (model->SelectOptionByKeyword(Param(context), u"QXUseAutoDuplexUnit", u"FALSE", kDocMode) == HR_OK &&
               Get<short>(work, kOffDuplex) != 1) {
      Put<DWORD>(work, kOffManualDuplex, 1);
    }
  }
  Put<short>(work, kOffDuplex, GetDuplexValue(context));
  // With manual duplex the model applies its rules. Otherwise the duplex item is set directly, but
  // only when it exists and the driver UI is present.
  if (model->IsManualDuplexAvailable()) {
    model->ApplyManualDuplexRules();
    model->ApplyManualDuplexRangeRule();
  } else if (PubItem(context, DMPUB_DUPLEX) && context->driverUI) {
    model->SetDuplexItem(Get<short>(work, kOffDuplex));
  }
  // Runs last so that the item reflects the stored straight-path field.
  WriteStraightPaperPath(context);
}

// Needs the item and the driver UI. The selection becomes 0 or 1 from the work field, and the
// change is reported with the old and new selection.
void CFinishingPage::WriteStraightPaperPath(TabPageContext* context) {
  POPTITEM straight = Item(context, u"QXStraightPaperPath");
  if (!straight || !context->driverUI) return;
  LONG wanted = Get<INT>(Work(context), kOffStraightPath) ? 1 : 0;
  LONG previous = straight->Sel;
  straight->Sel = wanted;
  ReportChange(Param(context), straight, previous, kDocMode, static_cast<int>(wanted));
}

void CFinishingPage::UpdateDuplexLabel(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  bool duplexing = Get<short>(work, kOffDuplex) != 1;
  // No duplex unit: the manual label is set only when manual duplex exists; otherwise the label is
  // left unchanged.
  if (!model->IsDuplexUnitAvailable(0)) {
    if (model->IsManualDuplexAvailable()) SetWindowTextById(3003, m_hwndDuplex, u"&Print On Both Sides (Manually)");
    return;
  }
  if (!model->IsManualDuplexAvailable()) {
    SetWindowTextById(3000, m_hwndDuplex, u"&Print On Both Sides");
    return;
  }
  // Manual is already decided by the manual-duplex mark, the straight path, or QXUseAutoDuplexUnit
  // set to FALSE.
  bool manual = Get<DWORD>(work, kOffManualDuplex) == 1 || Get<INT>(work, kOffStraightPath) == 1 ||
                OptionIs(context, u"QXUseAutoDuplexUnit", u"FALSE");
  POPTITEM manualItem = ManualItem(context), duplex = PubItem(context, DMPUB_DUPLEX);
  if (!manual && manualItem && duplex) {
    POPTITEM form = nullptr;
    LONG remembered = -1;
    // For PCL3 with fit-to-other paper, the form is switched for a moment to the target paper's
    // option so the marks below are read for that form. The form is then restored and the change
    // reported both ways.
    if (WorkPdl(context) == PDL_PCL3 && Get<DWORD>(work, kOffFitToOther) && (form = PubItem(context, DMPUB_FORMNAME))) {
      LONG target = FinishingFormOption(model, Param(context), form, Get<DWORD>(work, kOffFitPaper));
      if (target >= 0) {
        remembered = form->Sel;
        form->Sel = target;
        ReportChange(Param(context), form, remembered, kDocMode, static_cast<int>(target));
      }
    }
    manual = (Marked(duplex, 1) || Marked(duplex, 2)) && !Marked(manualItem, 1);
    if (remembered >= 0) {
      LONG now = form->Sel;
      form->Sel = remembered;
      ReportChange(Param(context), form, now, kDocMode, static_cast<int>(remembered));
    }
  }
  // The manual label also marks manual duplex, but only while duplexing. The automatic label
  // always clears that mark.
  if (manual || Get<DWORD>(work, kOffFitCompanion) == 1) {
    SetWindowTextById(3003, m_hwndDuplex, u"&Print On Both Sides (Manually)");
    if (duplexing) Put<DWORD>(work, kOffManualDuplex, 1);
  } else {
    SetWindowTextById(3000, m_hwndDuplex, u"&Print On Both Sides");
    Put<DWORD>(work, kOffManualDuplex, 0);
  }
}

// The box follows the Duplex box's enabled state and is unchecked when duplex is off. Without the
// manual or duplex item, nothing more is done.
void CFinishingPage::UpdateAutoDuplexUnitControl(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  bool on = Checked(m_hwndDuplex);
  EnableWindow(m_hwndAutoDuplexUnit, on ? TRUE : FALSE);
  if (!on) Check(m_hwndAutoDuplexUnit, false);
  POPTITEM manual = ManualItem(context), duplex = PubItem(context, DMPUB_DUPLEX);
  if (!manual || !duplex) return;
  // Duplex marked while manual option 1 is not: the box is unchecked and disabled, and manual
  // duplex is marked when duplexing. Manual option 1 marked while duplex is not: the box is
  // checked (always when the argument is true) and disabled, and the manual mark is cleared.
  auto applyRules = [&](bool checkWhateverDuplex) {
    bool duplexMarked = Marked(duplex, 1) || Marked(duplex, 2);
    if (duplexMarked && !Marked(manual, 1)) {
      Check(m_hwndAutoDuplexUnit, false);
      if (Get<short>(work, kOffDuplex) != 1) Put<DWORD>(work, kOffManualDuplex, 1);
      EnableWindow(m_hwndAutoDuplexUnit, FALSE);
    } else if (!duplexMarked && Marked(manual, 1)) {
      if (checkWhateverDuplex || Get<short>(work, kOffDuplex) != 1) Check(m_hwndAutoDuplexUnit, true);
      Put<DWORD>(work, kOffManualDuplex, 0);
      EnableWindow(m_hwndAutoDuplexUnit, FALSE);
    }
  };
  // With fit-to-other, the rules run with the form switched to the target paper's option and are
  // then undone. When no such option exists, the rules are skipped entirely.
  if (!Get<DWORD>(work, kOffFitToOther)) {
    applyRules(false);
    return;
  }
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  LONG target = FinishingFormOption(model, Param(context), form, Get<DWORD>(work, kOffFitPaper));
  if (target < 0) return;
  LONG remembered = form->Sel;
  form->Sel = target;
  ReportChange(Param(context), form, remembered, kDocMode, static_cast<int>(target));
  applyRules(true);
  form->Sel = remembered;
  ReportChange(Param(context), form, target, kDocMode, static_cast<int>(remembered));
}

void CFinishingPage::UpdatePreserveLayout(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  bool s = HasFeature(context, u"QXAutoDuplexScaling");
  bool e = IsTrue(context, u"QXEmulateBrevistoMargins");
  bool m = IsTrue(context, u"QXMinimizeMargins");
  // `a` holds while a duplex unit exists and duplexing is on. `f` holds when the duplex item
  // exists and minimize option 1 is not marked. Emulated margins, or minimize with `f`, lock the
  // box checked.
  bool a = model->IsDuplexUnitAvailable(0) && Get<short>(work, kOffDuplex) != 1;
  bool f = false;
  if (s && a) {
    model->BindFeatureToComboBox(0, u"QXAutoDuplexScaling", m_hwndPreserveLayout, nullptr, kDocMode,
                                 BIND_SHOW_CURRENT, 1, 0, nullptr);
    POPTITEM minimize = Item(context, u"QXMinimizeMargins");
    f = PubItem(context, DMPUB_DUPLEX) && minimize && !Marked(minimize, 1);
    if (e || (m && f)) {
      EnableWindow(m_hwndPreserveLayout, FALSE);
      Check(m_hwndPreserveLayout, true);
    } else {
      EnableWindow(m_hwndPreserveLayout, TRUE);
    }
    WCHAR option[256];
    if (ReadOption(context, u"QXAutoDuplexScaling", option)) m_bPreserveLayout = _wcsicmp(option, u"TRUE") == 0;
  }
  // Not duplexing disables and unchecks the box and clears the model's chosen mark.
  if (s && Get<short>(work, kOffDuplex) == 1) {
    EnableWindow(m_hwndPreserveLayout, FALSE);
    Check(m_hwndPreserveLayout, false);
    model->m_bPreserveLayoutChosen = 0;
  }
  if (a) Select(context, u"QXSymmetricMargins", 0);
  // The else branch runs when `a` is false or `f` is true. It restores the initial minimize option
  // only when the user never chose one and manual duplex is absent.
  if (a && !f) {
    Select(context, u"QXMinimizeMargins", 0);
  } else if (model->m_bMinimizeMarginsChosen == 0 && !model->IsManualDuplexAvailable() &&
             HasFeature(context, u"QXMinimizeMargins")) {
    WCHAR initial[256] = {};
    model->GetInitialOptionText(context->plugin, u"QXMinimizeMargins", initial);
    if (initial[0]) SelectKeyword(context, u"QXMinimizeMargins", initial);
  }
}

void CFinishingPage::UpdateReportSymmetricMargins(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  bool a = model->IsDuplexUnitAvailable(0) && Get<short>(Work(context), kOffDuplex) != 1;
  // Reports symmetric margins (1) when duplexing on a unit with QXAutoDuplexScaling present but
  // not TRUE, or when QXSymmetricMargins is TRUE.
  bool report = (a && HasFeature(context, u"QXAutoDuplexScaling") && !IsTrue(context, u"QXAutoDuplexScaling")) ||
                IsTrue(context, u"QXSymmetricMargins");
  Select(context, u"QXReportSymmetricMargins", report ? 1 : 0);
  if (a) Select(context, u"QXMinimizeMargins", 0);
}

void CFinishingPage::ResetGrayscaleForDuplex(TabPageContext* context) {
  // Acts only when the grayscale field is set and its option is BlackOnly or PhotoCopy.
  if (!Get<INT>(Work(context), kOffGrayscale)) return;
  LPCWSTR feature = Twin(context, u"QXPrintInGrayScale");
  if (OptionIs(context, feature, u"BlackOnly") || OptionIs(context, feature, u"PhotoCopy")) {
    Model(context)->SelectHighQualityOption(feature);
  }
}

// Reads the value "Duplex" under "DMCLockData\Printing". "Lock" (any case) disables the Duplex and
// flip boxes; any other text enables only Duplex. A missing value leaves the controls alone. The
// text is freed with LocalFree.
void CFinishingPage::ApplyDuplexLock(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  if (!model->IsDuplexUnitAvailable(0) && !model->IsManualDuplexAvailable()) return;
  WCHAR* text = nullptr;
  if (!model->GetPrinterDataExAlloc(Printer(context), u"DMCLockData\\Printing", u"Duplex", &text) || !text) {
    return;
  }
  if (_wcsicmp(text, u"Lock") == 0) {
    EnableWindow(m_hwndDuplex, FALSE);
    EnableWindow(m_hwndFlipPagesUp, FALSE);
  } else {
    EnableWindow(m_hwndDuplex, TRUE);
  }
  LocalFree(text);
}

// ---- Booklets ----

void CFinishingPage::UpdateBookletControls(TabPageContext* context) {
  BYTE* work = Work(context);
  SendMessageW(m_hwndBooklet, CB_SETCURSEL, static_cast<WPARAM>(m_nBookletChoice), 0);
  auto lockPageOrder = [&]() {
    SendMessageW(m_hwndPageOrder, CB_SETCURSEL, 0, 0);
    EnableWindow(m_hwndPageOrder, FALSE);
    EnableWindow(m_hwndPageOrderLabel, FALSE);
    Check(m_hwndPageBorders, false);
    EnableWindow(m_hwndPageBorders, FALSE);
  };
  // A booklet locks page order to row 0, turns borders off, and sets flip from the model's booklet
  // rule, stored in the work devmode and disabled.
  if (m_nBookletChoice != 0) {
    lockPageOrder();
    bool flip = CFeatureModel::BookletFlipsPagesUp(work);
    Check(m_hwndFlipPagesUp, flip);
    Put<INT>(work, kOffFlipUp, flip ? 1 : 0);
    EnableWindow(m_hwndFlipPagesUp, FALSE);
    return;
  }
  // One page per sheet locks page order and borders the same way. Flip is then enabled only while
  // duplexing.
  if (Get<INT>(work, kOffPagesPerSheet) == 1) {
    lockPageOrder();
  } else {
    EnableWindow(m_hwndPageOrder, TRUE);
    EnableWindow(m_hwndPageOrderLabel, TRUE);
    EnableWindow(m_hwndPageBorders, TRUE);
  }
  EnableWindow(m_hwndFlipPagesUp, Get<short>(work, kOffDuplex) != 1 ? TRUE : FALSE);
  Check(m_hwndFlipPagesUp, Get<INT>(work, kOffFlipUp) != 0);
}

void CFinishingPage::ApplyBookletToModel(TabPageContext* context) {
  BYTE* work = Work(context);
  Put<INT>(work, kOffBooklet, m_nBookletChoice);
  // Choice 0 only stores 0. A booklet forces 2 pages per sheet, 100 percent scale and no back
  // cover.
  if (m_nBookletChoice == 0) return;
  Put<INT>(work, kOffPagesPerSheet, 2);
  Put<DWORD>(work, kOffScalePercent, 100);
  Put<DWORD>(work, kOffBackCover, 0);
  Put<DWORD>(work, kOffBackCoverFromFeeder, 0);
}

void CFinishingPage::UpdatePageOrderControls(HWND dialog) {
  int code = ShiftCodeUp(Selection(m_hwndPagesPerSheet));
  int booklet = Selection(m_hwndBooklet);
  // Pages-per-sheet code 1 or any booklet row locks page order to row 0 with borders off. The
  // `dialog` argument is not used.
  bool locked = code == 1 || booklet > 0;
  if (locked) {
    SendMessageW(m_hwndPageOrder, CB_SETCURSEL, 0, 0);
    Check(m_hwndPageBorders, false);
  }
  EnableWindow(m_hwndPageOrder, locked ? FALSE : TRUE);
  EnableWindow(m_hwndPageOrderLabel, locked ? FALSE : TRUE);
  EnableWindow(m_hwndPageBorders, locked ? FALSE : TRUE);
  (void)dialog;
}

// Paper index i is matched with form option i. The first target paper whose form option is marked
// calls FindSpoolerFormForPaper and returns TRUE. A missing form item or null ids gives FALSE.
BOOL CFinishingPage::CheckTargetPaperForm(TabPageContext* context, DWORD paperCount, const WORD* paperIds) {
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  if (!form || !paperIds) return FALSE;
  DWORD target = Get<DWORD>(Work(context), kOffFitPaper);
  for (DWORD i = 0; i < paperCount; ++i) {
    if (paperIds[i] != target || !Marked(form, static_cast<LONG>(i))) continue;
    Model(context)->FindSpoolerFormForPaper();
    return TRUE;
  }
  return FALSE;
}
