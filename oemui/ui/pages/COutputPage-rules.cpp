// COutputPage: the finishing rules: which rows the accessory and punch unit offer, how staple,
// punch, fold and the output bin exclude or reset one another, face-up or face-down delivery and
// its helper-XML macros, the packed rows, the write-back and the preview state.
#include "COutputPage.h"

#include "PaperMediaUtil.h"

using namespace pq;
namespace out = OutputIds;

namespace {

// PostScript drivers name the staple feature "StapleLocation" and other drivers name it
// "Stapling". Every staple lookup in this file goes through this helper, so both kinds of driver
// reach the same row.
LPCWSTR StapleFeatureOf(TabPageContext* c) { return PostScript(c) ? u"StapleLocation" : u"Stapling"; }

// Only accessory codes 3, 6, 8, 10 and 12 offer the staple row. ShowStapleControls,
// ArrangeFinishingControls and WriteBackSettings all test this same set, so a change here changes
// all three together.
bool IsStapleCapable(int accessory) {
  return accessory == 3 || accessory == 6 || accessory == 8 || accessory == 10 || accessory == 12;
}
// Punch unit codes 1 to 3 make the punch row available; 0, negative codes and codes above 3 hide
// it.
bool IsPunchUnitCode(int code) { return code >= 1 && code <= 3; }

// Returns true only when the model filled the combo with the feature's allowed options and
// answered HR_OK. Callers use the result to decide whether the row is shown at all, so a feature
// the driver lacks hides its row.
bool RefillOutputCombo(TabPageContext* c, LPCWSTR feature, HWND combo) {
  return Model(c)->BindFeatureToComboBox(0, feature, combo, nullptr, kDocMode, BIND_FILL_ALLOWED, 0, 0, nullptr) ==
         HR_OK;
}
// Shows the feature's current option (the first offered one when it is not listed).
void ShowOutputOption(TabPageContext* c, LPCWSTR feature, HWND combo) {
  Model(c)->BindFeatureToComboBox(0, feature, combo, nullptr, kDocMode, BIND_SHOW_CURRENT, 0, 0, nullptr);
}
// Stores the combo's selection into the model's working copy. The handlers call this first, so the
// resets that follow build on the value the user just picked.
void CommitOutputCombo(TabPageContext* c, LPCWSTR feature, HWND combo) {
  Model(c)->BindFeatureToComboBox(0, feature, combo, nullptr, kDocMode, BIND_STORE, 0, 0, nullptr);
}
// Selects option index 0 of the feature. Any result other than HR_OK, for example a feature the
// driver lacks, gives false.
bool SelectFirstOption(TabPageContext* c, LPCWSTR feature) {
  return Model(c)->SelectOptionByIndex(Param(c), feature, 0, kDocMode) == HR_OK;
}
void ShowControlPair(HWND a, HWND b, bool on) {
  Show(a, on);
  Show(b, on);
}
void EnableControls(std::initializer_list<HWND> windows, bool on) {
  for (HWND w : windows) EnableWindow(w, on);
}
// Invalidates only the rectangle that CPagePreview computes from the two preview controls, so a
// finishing change repaints the preview without redrawing the whole page.
void RepaintOutputPreviewArea(HWND dialog, bool erase) {
  RECT r{};
  CPagePreview::GetUpdateRect(dialog, out::kPreviewPort, out::kPreviewLand, &r);
  InvalidateRect(dialog, &r, erase);
}
// The Paper/Quality page and a copy of its page block; null without the page.
CPaperMediaPage* PaperPageOf(TabPageContext* c, TabPageContext* copy) {
  // Returns before PaperMediaContext is read, so `copy` is left untouched when there is no paper
  // page.
  if (!c->plugin || !c->plugin->PaperMediaTab()) return nullptr;
  *copy = *c->plugin->PaperMediaContext();
  return c->plugin->PaperMediaTab();
}

}  // namespace

// The order matters. The combos are filled and shown first, then RememberOutputSelections records
// what they show. ArrangeFinishingControls then re-lays the rows, and ApplyFinishingExclusions
// disables the conflicting ones. These later steps can override the visibility that steps 3 to 5
// set.
void COutputPage::RefreshFromModel(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  // Without sheet parameters the controls keep their current state.
  if (!Param(context)) return;
  LPCWSTR staple = StapleFeatureOf(context);
  // 1. The bin.
  if (RefillOutputCombo(context, u"OutputBin", m_bin)) {
    for (HWND w : {m_binGroup, m_binLabel, m_bin}) Show(w, true);
    ShowOutputOption(context, u"OutputBin", m_bin);
  } else {
    for (HWND w : {m_binGroup, m_binLabel, m_bin}) Show(w, false);
  }
  // 2. Image shift.
  if (HasFeature(context, u"QXImageShift")) {
    Check(m_imageShift, true);
    model->BindFeatureToComboBox(0, u"QXImageShift", m_imageShift, nullptr, kDocMode, BIND_SHOW_CURRENT, 1, 0, nullptr);
  } else {
    Check(m_imageShift, false);
  }
  // 3. Staple; an accessory without a bin choice takes the bin group away.
  if (RefillOutputCombo(context, staple, m_staple)) {
    // Accessory code 8 hides the bin group again, even though step 1 has just shown it.
    if (model->GetAccessoryCode() == 8) {
      for (HWND w : {m_binGroup, m_bin, m_binLabel}) ShowWindow(w, SW_HIDE);
    }
    ShowControlPair(m_stapleLabel, m_staple, true);
    ShowOutputOption(context, staple, m_staple);
  } else {
    ShowControlPair(m_stapleLabel, m_staple, false);
  }
  // 4, 5. Punch and fold.
  if (RefillOutputCombo(context, u"Punching", m_punch)) {
    ShowControlPair(m_punchLabel, m_punch, true);
    ShowOutputOption(context, u"Punching", m_punch);
  } else {
    ShowControlPair(m_punchLabel, m_punch, false);
  }
  if (RefillOutputCombo(context, u"Folding", m_fold)) {
    ShowControlPair(m_foldLabel, m_fold, true);
    ShowOutputOption(context, u"Folding", m_fold);
  } else {
    ShowControlPair(m_foldLabel, m_fold, false);
  }
  // 6. Delivery.
  if (HasFeature(context, u"FaceControl")) {
    ShowWindow(m_faceDown, SW_SHOW);
    ShowWindow(m_faceUp, SW_SHOW);
    InitFaceControlRadios(context);
  } else {
    ShowControlPair(m_faceDown, m_faceUp, false);
  }
  // 7. The "Printed on:" caption of the large-format printers.
  Show(m_printedOn, LargeFormat(context));
  // 8 to 10.
  RememberOutputSelections(context);
  ArrangeFinishingControls(context);
  ApplyFinishingExclusions(context);
  // A paper outside the custom range clears the poster row's selection in the finishing state, but
  // only when a plug-in is attached.
  if (model->IsPaperOutsideCustomRange(context->settings) && context->plugin) {
    context->plugin->Finishing().m_bPosterRowSelected = FALSE;
  }
  BYTE* exist = nullptr;
  // The bin lock is checked only when the "DMCExist" printer data can be read. The buffer is freed
  // on both paths.
  if (model->GetPrinterDataAlloc(Printer(context), u"DMCExist", &exist)) ApplyOutputBinLock(context);
  LocalFree(exist);
}

// There are three outcomes. A missing feature hides the row. A capable accessory refills the combo
// and shows its current option. An incapable accessory hides the row and resets the staple to
// option 0.
void COutputPage::ShowStapleControls(TabPageContext* context) {
  LPCWSTR staple = StapleFeatureOf(context);
  if (!HasFeature(context, staple)) {
    ShowControlPair(m_stapleLabel, m_staple, false);
    return;
  }
  if (IsStapleCapable(Model(context)->GetAccessoryCode())) {
    Show(m_staple, true);
    RefillOutputCombo(context, staple, m_staple);
    ShowOutputOption(context, staple, m_staple);
    return;
  }
  // An accessory that cannot staple: no staple stays chosen from an earlier accessory.
  ShowControlPair(m_stapleLabel, m_staple, false);
  SelectFirstOption(context, staple);
}

void COutputPage::ShowPunchAndFoldControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  if (HasFeature(context, u"Punching")) {
    // Because of the short-circuit, the punch combo is refilled only for punch unit codes 1 to 3.
    // Any other code leaves its contents as they were and hides it.
    bool shown = IsPunchUnitCode(model->GetPunchUnitCode()) && RefillOutputCombo(context, u"Punching", m_punch);
    ShowControlPair(m_punchLabel, m_punch, shown);
    if (shown) ShowOutputOption(context, u"Punching", m_punch);
  }
  if (HasFeature(context, u"Folding")) {
    bool shown = model->GetAccessoryCode() == 10 && RefillOutputCombo(context, u"Folding", m_fold);
    if (shown) {
      ShowOutputOption(context, u"Folding", m_fold);
    } else {
      ShowControlPair(m_foldLabel, m_fold, false);
    }
  }
}

// A staple or punch selection above index 0 disables the fold row, and a fold selection above 0
// disables staple and punch. The last step re-enables fold only when neither staple nor punch is
// selected. For example, with staple at Sel 2 and punch and fold at 0, fold is disabled at the
// staple step and stays disabled.
void COutputPage::ApplyFinishingExclusions(TabPageContext* context) {
  POPTITEM staple = Item(context, StapleFeatureOf(context));
  POPTITEM punch = Item(context, u"Punching");
  POPTITEM fold = Item(context, u"Folding");
  if (staple) {
    // A feature whose option list is empty hides its row, even though the feature item exists.
    if (staple->pOptType->Count == 0) {
      ShowControlPair(m_stapleLabel, m_staple, false);
    } else {
      if (staple->Sel > 0) EnableControls({m_fold, m_foldLabel}, false);
      // The staple branch re-checks the punch and fold rows, and the punch branch re-checks the
      // staple row, each for the current accessory.
      ShowPunchAndFoldControls(context);
    }
  }
  if (punch) {
    if (punch->pOptType->Count == 0) {
      ShowControlPair(m_punchLabel, m_punch, false);
    } else {
      if (punch->Sel > 0) EnableControls({m_fold, m_foldLabel}, false);
      ShowStapleControls(context);
    }
  }
  if (fold) {
    if (fold->pOptType->Count == 0) {
      ShowControlPair(m_fold, m_foldLabel, false);
    } else if (fold->Sel > 0) {
      EnableControls({m_staple, m_stapleLabel, m_punchLabel, m_punch}, false);
    }
  }
  bool stapled = staple && staple->Sel > 0, punched = punch && punch->Sel > 0;
  if (!stapled && !punched && fold) EnableControls({m_fold, m_foldLabel}, true);
}

// The rows that apply are stacked from the top with the `y` cursor, so hidden rows leave no gap.
// For example, with no staple row but a punch row, the punch label takes the staple label's place.
// The punch combo goes that label's height plus 8 below it. A fold row then starts at the punch
// label's recorded top.
void COutputPage::ArrangeFinishingControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  int accessory = model->GetAccessoryCode();
  bool stapleRow = HasFeature(context, StapleFeatureOf(context)) && IsStapleCapable(accessory);
  bool punchRow = HasFeature(context, u"Punching") && IsPunchUnitCode(model->GetPunchUnitCode());
  bool foldRow = HasFeature(context, u"Folding") && accessory == 10;
  bool shiftRow = HasFeature(context, u"QXImageShift");
  if (!stapleRow && !punchRow && !foldRow && !shiftRow) {
    for (HWND w : {m_featuresGroup, m_stapleLabel, m_staple, m_punchLabel, m_punch, m_foldLabel, m_fold, m_imageShift}) {
      Show(w, false);
    }
    return;
  }
  Show(m_featuresGroup, true);
  // Each control keeps the width, height and horizontal place recorded by RecordControlRects; only
  // its top becomes `top`.
  auto move = [&](HWND window, int index, LONG top) {
    const ControlRect& r = m_rects[index];
    RECT place{r.left, r.top, r.right, r.bottom};
    MoveControl(window, &place, r.width, r.height, top);
  };
  // The cursor starts at the staple label's top, so the first row shown takes the topmost place.
  LONG y = m_rects[kRectStapleLabel].top;
  if (stapleRow) {
    move(m_stapleLabel, kRectStapleLabel, m_rects[kRectStapleLabel].top);
    move(m_staple, kRectStaple, m_rects[kRectStaple].top);
    ShowControlPair(m_stapleLabel, m_staple, true);
    y = m_rects[kRectPunchLabel].top;
  } else {
    ShowControlPair(m_stapleLabel, m_staple, false);
  }
  if (punchRow) {
    ShowControlPair(m_punchLabel, m_punch, true);
    move(m_punchLabel, kRectPunchLabel, y);
    y += m_rects[kRectPunchLabel].height + 8;
    move(m_punch, kRectPunch, y);
    // With a staple row present, the fold row goes to its own recorded place. Without one, it
    // moves up to where the punch label was recorded.
    y = stapleRow ? m_rects[kRectFoldLabel].top : m_rects[kRectPunchLabel].top;
  } else {
    ShowControlPair(m_punchLabel, m_punch, false);
  }
  if (foldRow) {
    ShowControlPair(m_foldLabel, m_fold, true);
    move(m_foldLabel, kRectFoldLabel, y);
    y += m_rects[kRectFoldLabel].height + 4;
    move(m_fold, kRectFold, y);
    // After the fold row, `y` points below the fold combo; the image shift check box goes there.
    // Without a fold row, it takes whatever place the earlier rows left in `y`.
    y += m_rects[kRectFold].height + 4;
  } else {
    ShowControlPair(m_foldLabel, m_fold, false);
  }
  if (shiftRow) {
    Show(m_imageShift, true);
    move(m_imageShift, kRectImageShift, y);
  } else {
    Show(m_imageShift, false);
  }
}

// Records, in the model's m_recorded fields, the option index each combo's entry maps to. Features
// the driver lacks are skipped.
void COutputPage::RememberOutputSelections(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  struct Row {
    LPCWSTR feature;
    HWND combo;
    int* member;
    bool needsSelection;
  };
  const Row rows[] = {
      {u"OutputBin", m_bin, &model->m_recorded.outputBin, false},
      {StapleFeatureOf(context), m_staple, &model->m_recorded.stapling, true},
      {u"Punching", m_punch, &model->m_recorded.punching, true},
      {u"Folding", m_fold, &model->m_recorded.folding, true},
  };
  for (const Row& row : rows) {
    POPTITEM item = Item(context, row.feature);
    if (!item) continue;
    int entry = Selection(row.combo);
    // The bin is recorded even when its combo has no selection (entry -1). Staple, punch and fold
    // keep their previous recorded value in that case.
    if (row.needsSelection && entry < 0) continue;
    *row.member = FindComboItemOption(entry, row.combo, item);
  }
}

void COutputPage::InitFaceControlRadios(TabPageContext* context) {
  WCHAR bin[256];
  if (!ReadOption(context, u"OutputBin", bin)) return;
  // When the bin option contains '_', the text after the first '_', up to the next '_', names the
  // delivery. For example, "Bin2_FaceUp_X" yields "FaceUp". The radios are then set and disabled
  // so they cannot contradict the bin.
  if (LPCWSTR mark = wcschr16(bin, u'_')) {
    // The bin decides the delivery: bin "_" FaceUp or FaceDown.
    WCHAR part[256];
    lstrcpynW(part, mark + 1, 256);
    if (WCHAR* next = const_cast<WCHAR*>(wcschr16(part, u'_'))) *next = 0;
    // A bin whose text after '_' is empty leaves the radios' checks and enabled state as they
    // were.
    if (!part[0]) return;
    SetFaceControlRadios(context, part);
    EnableWindow(m_faceDown, FALSE);
    EnableWindow(m_faceUp, FALSE);
    return;
  }
  WCHAR face[256];
  // A bin without '_' lets the FaceControl option set the radios, and both are enabled. A
  // FaceControl value that cannot be read leaves the checks unchanged.
  if (ReadOption(context, u"FaceControl", face)) SetFaceControlRadios(context, face);
  EnableWindow(m_faceDown, TRUE);
  EnableWindow(m_faceUp, TRUE);
}

void COutputPage::SetFaceControlRadios(TabPageContext* context, LPCWSTR keyword) {
  // Only "FaceDown" or "FaceUp", in any case, changes anything. FaceControl index 1 is selected
  // for FaceUp and 0 for FaceDown.
  bool down = _wcsicmp(keyword, u"FaceDown") == 0, up = _wcsicmp(keyword, u"FaceUp") == 0;
  if (!down && !up) return;
  Check(m_faceDown, down);
  Check(m_faceUp, up);
  Select(context, u"FaceControl", up ? 1 : 0);
}

void COutputPage::RunStaplingToFaceControlMacro(TabPageContext* context) {
  if (!RulesLoaded(context)) return;
  WCHAR staple[256];
  // The macro runs only when the rules are loaded and the staple option can be read and is not
  // exactly "None".
  if (!ReadOption(context, StapleFeatureOf(context), staple) || lstrcmpW(staple, u"None") == 0) return;
  context->rules->RunMacro(u"macro_Stapling_to_FaceControl", Param(context));
}

void COutputPage::RunFaceControlToStaplingMacro(TabPageContext* context) {
  if (!RulesLoaded(context)) return;
  WCHAR face[256];
  if (!ReadOption(context, u"FaceControl", face)) return;
  context->rules->RunMacro(u"macro_FaceControl_to_Stapling", Param(context));
  // The macro may change the staple option, so the staple combo is re-shown afterwards.
  ShowOutputOption(context, StapleFeatureOf(context), m_staple);
}

// The DWORD at `offset` in the working devmode holds a media id. It is turned into a MediaType
// index through the paper page and selected, then macro_FaceControl runs. If the macro moved
// MediaType to another index, the media id for the new index is written back at `offset`. Without
// the paper page nothing changes.
void COutputPage::ApplyFaceControlToSectionMedia(TabPageContext* context, size_t offset) {
  TabPageContext paperContext;
  CPaperMediaPage* paper = PaperPageOf(context, &paperContext);
  if (!paper) return;
  BYTE* work = Work(context);
  int index = paper->MediaIdToTypeIndex(Get<DWORD>(work, offset), &paperContext);
  Select(context, u"MediaType", index);
  WCHAR face[256];
  if (RulesLoaded(context) && ReadOption(context, u"FaceControl", face)) {
    context->rules->RunMacro(u"macro_FaceControl", Param(context));
  }
  POPTITEM media = Item(context, u"MediaType");
  if (media && media->Sel != index) Put<DWORD>(work, offset, paper->TypeIndexToMediaId(media->Sel, &paperContext));
}

void COutputPage::ApplyFaceControlToMediaTypes(TabPageContext* context) {
  if (!HasFeature(context, u"FaceControl")) return;
  BYTE* work = Work(context);
  // When the DWORD at kOffDiffFirstPage is not 1, only the media at offset 3108 is processed.
  if (Get<DWORD>(work, kOffDiffFirstPage) != 1) {
    ApplyFaceControlToSectionMedia(context, 3108);
    return;
  }
  for (size_t offset : {3076, 3108, 5628}) ApplyFaceControlToSectionMedia(context, offset);
  // The media at 3100, 5636, 5652 and 5644 are processed only when their flags at 3080, 5660, 5656
  // and 5664 are set.
  if (Get<DWORD>(work, 3080) == 1) ApplyFaceControlToSectionMedia(context, 3100);
  if (Get<DWORD>(work, 5660) != 0) ApplyFaceControlToSectionMedia(context, 5636);
  if (Get<DWORD>(work, 5656) != 0) ApplyFaceControlToSectionMedia(context, 5652);
  if (Get<DWORD>(work, 5664) != 0) ApplyFaceControlToSectionMedia(context, 5644);
  TabPageContext paperContext;
  // The DMPUB_MEDIATYPE selection ends up on the media at offset 3108, whatever the section passes
  // selected before.
  if (CPaperMediaPage* paper = PaperPageOf(context, &paperContext)) {
    int index = paper->MediaIdToTypeIndex(Get<DWORD>(work, 3108), &paperContext);
    Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_MEDIATYPE, -1, index);
  }
}

void COutputPage::WriteBackSettings(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  LPCWSTR staple = StapleFeatureOf(context);
  CommitOutputCombo(context, u"OutputBin", m_bin);
  // A staple on an accessory that staples takes the first bin, wherever the staple was chosen.
  POPTITEM stapleItem = Item(context, staple);
  // This runs after the bin has been committed, so a staple on a capable accessory overrides the
  // bin the user chose and resets it to the first option.
  if (stapleItem && IsStapleCapable(model->GetAccessoryCode()) && stapleItem->Sel != 0) {
    SelectFirstOption(context, u"OutputBin");
    ShowOutputOption(context, u"OutputBin", m_bin);
  }
  ApplyFaceControlToMediaTypes(context);
  POPTITEM face = Item(context, u"FaceControl");
  // On PostScript drivers, FaceControl index 1 (the value SetFaceControlRadios uses for FaceUp)
  // selects page order 1.
  if (PostScript(context) && face && face->Sel == 1) model->SelectPageOrder(1);
  model->ReadOutputBinOrientation();
  RememberOutputSelections(context);
  Put<DWORD>(Pdm(context), kOffStartPage, 4029);
}

void COutputPage::OnBinChosen(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CommitOutputCombo(context, u"OutputBin", m_bin);
  // Any bin other than entry 0 resets staple, punch and fold to their first options. Punch and
  // fold are re-shown only when their reset succeeds. Staple and punch are re-enabled only when
  // the fold reset succeeds, and the straight paper path is cleared.
  if (Selection(m_bin) != 0) {
    LPCWSTR staple = StapleFeatureOf(context);
    SelectFirstOption(context, staple);
    ShowOutputOption(context, staple, m_staple);
    if (SelectFirstOption(context, u"Punching")) ShowOutputOption(context, u"Punching", m_punch);
    if (SelectFirstOption(context, u"Folding")) {
      ShowOutputOption(context, u"Folding", m_fold);
      EnableControls({m_punch, m_staple, m_stapleLabel, m_punchLabel}, true);
    }
    model->SetStraightPaperPath(FALSE);
  }
  // SyncPage mode 0 re-runs RefreshFromModel, so the rows are re-laid and the exclusions
  // re-applied from the model after every choice.
  SyncPage(context, 0);
  CheckChanged(dialog, context);
  RepaintOutputPreviewArea(dialog, true);
}

void COutputPage::OnStapleChosen(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CommitOutputCombo(context, StapleFeatureOf(context), m_staple);
  // A staple other than entry 0 forces the first bin and clears the straight path. It then runs
  // the staple-to-face macro, and the bin orientation is re-read because the macro may have
  // changed it.
  if (Selection(m_staple) != 0) {
    SelectFirstOption(context, u"OutputBin");
    ShowOutputOption(context, u"OutputBin", m_bin);
    model->SetStraightPaperPath(FALSE);
    RunStaplingToFaceControlMacro(context);
    model->ReadOutputBinOrientation();
  }
  ApplyFinishingExclusions(context);
  SyncPage(context, 0);
  CheckChanged(dialog, context);
  RepaintOutputPreviewArea(dialog, true);
}

void COutputPage::OnPunchChosen(HWND dialog, TabPageContext* context) {
  CommitOutputCombo(context, u"Punching", m_punch);
  if (Selection(m_punch) != 0) {
    SelectFirstOption(context, u"OutputBin");
    ShowOutputOption(context, u"OutputBin", m_bin);
    Model(context)->SetStraightPaperPath(FALSE);
  }
  ApplyFinishingExclusions(context);
  SyncPage(context, 0);
  CheckChanged(dialog, context);
  RepaintOutputPreviewArea(dialog, true);
}

void COutputPage::OnFoldChosen(HWND dialog, TabPageContext* context) {
  CommitOutputCombo(context, u"Folding", m_fold);
  // The fold handler disables or re-enables staple and punch directly, without going through
  // ApplyFinishingExclusions; entry 0 re-enables them.
  if (Selection(m_fold) != 0) {
    EnableControls({m_punch, m_staple, m_stapleLabel, m_punchLabel}, false);
    SelectFirstOption(context, u"OutputBin");
    ShowOutputOption(context, u"OutputBin", m_bin);
    Model(context)->SetStraightPaperPath(FALSE);
  } else {
    EnableControls({m_punch, m_staple, m_stapleLabel, m_punchLabel}, true);
  }
  SyncPage(context, 0);
  CheckChanged(dialog, context);
  RepaintOutputPreviewArea(dialog, true);
}

// m_previewState is a member and is not cleared here. A field skipped on a path below (paper
// dimensions, destination size, centre on page) keeps the value from the previous call.
void COutputPage::UpdatePreviewState(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  PreviewState& s = m_previewState;
  s.hwndPreviewLand = m_landscapeButton;
  s.hwndPreviewPort = m_portraitButton;
  s.nOrientation = Get<short>(work, kOffOrientation);
  s.nDuplex = Get<short>(work, kOffDuplex);
  s.nPagesPerSheetCode = Get<int>(work, kOffPagesPerSheet);
  s.bPageBorders = Get<int>(work, 1852);
  s.nPageOrder = Get<int>(work, 1856);
  s.nEconoMode = model->IsEconoModeOn();
  s.nBooklet = Get<int>(work, kOffBooklet);
  DevmodeWatermark watermark = FillPreviewWatermark(&s, context->settings, work);
  // When the DWORD at kOffFitToOther is 1 the scale is forced to 100; otherwise the stored
  // percentage is used.
  s.nScalePercent = Get<DWORD>(work, kOffFitToOther) == 1 ? 100 : Get<int>(work, kOffScalePercent);
  s.nStapleCode = model->GetStapleLocationCode();
  s.nPunchCode = model->GetPunchingCode();
  s.nFoldCode = model->GetFoldingCode();
  s.nPunchUnitCode = model->GetPunchUnitCode();
  FillPreviewCovers(work, s);
  s.nAccessoryKind = PreviewAccessoryKind(model);
  // The rotation and mirror flags come from the model's private devmode when it has one, and from
  // the working copy otherwise.
  const BYTE* modelDm = model->m_privateDevmode ? model->m_privateDevmode : work;
  s.bRotate180 = Get<int>(modelDm, 1860);
  s.bRotate90 = Get<int>(modelDm, kOffRotate90);
  s.bMirror = Get<int>(modelDm, 1868);
  short paper = m_devmode ? m_devmode->dmPaperSize : 0;
  // Paper sizes 1 and 9 are DMPAPER_LETTER and DMPAPER_A4. With no devmode, the size is taken as 0
  // and the flag is false.
  s.bLetterOrA4 = paper == 1 || paper == 9;
  s.bWatermarkFirstPageOnly = Get<DWORD>(work, 1840) == 1;
  s.bGrayscale = Get<int>(work, kOffPrintColorAsGray);
  s.nUiKind = Get<int>(work, kOffAdvancedMode);
  s.bColorDevice = Get<DWORD>(work, kOffColorMode) == 2;
  s.bNoWatermark = IsNoWatermark(this, watermark.szName);
  s.bFlipPagesUp = Get<int>(work, kOffFlipUp);
  s.bFitToPaper = Get<int>(work, kOffFitToOther);
  s.bScaleToFit = Get<int>(work, kOffScaleChoice);
  LONG w = 0, h = 0;
  bool found = m_devmode && LookupPaperDimensions(static_cast<WORD>(m_devmode->dmPaperSize), &w, &h, context->settings);
  if (found) {
    s.nDocPaperWidth = w;
    s.nDocPaperHeight = h;
  }
  // The destination size is looked up only when the document size was found and fit-to-paper is 1.
  if (found && s.bFitToPaper == 1 &&
      LookupPaperDimensions(static_cast<WORD>(Get<DWORD>(work, kOffFitPaper)), &w, &h, context->settings)) {
    s.nDestPaperWidth = w;
    s.nDestPaperHeight = h;
  }
  int posterCode = 0;
  s.bPoster = model->IsPosterPrintingSelected(&posterCode);
  s.nPosterOption = posterCode;
  // bPoster reflects the selection, but the tiles are filled only while poster printing is on.
  if (model->IsPosterPrintingOn()) FillPreviewPosterTiles(s, work, posterCode);
  FillPreviewPaperKinds(model, s);
  s.bSepia = Get<int>(work, 192);
  WCHAR option[256];
  // Only a readable QXCenterOnPage option sets the flag: "TRUE" in any case gives true, and any
  // other text gives false.
  if (ReadOption(context, u"QXCenterOnPage", option)) s.bCenterOnPage = _wcsicmp(option, u"TRUE") == 0;
  FillPreviewPrinterTraits(context, s);
}
