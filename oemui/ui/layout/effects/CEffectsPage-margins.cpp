// CEffectsPage: the margin options (Emulate Brevisto Margins, Symmetrical Margins, Minimize Margin,
// at most one at a time) and Center On Page, with their duplex, poster and borderless rules.
#include "EffectsUtil.h"

using namespace fx;

namespace {

constexpr LPCWSTR kEmulate = u"QXEmulateBrevistoMargins";
constexpr LPCWSTR kSymmetric = u"QXSymmetricMargins";
constexpr LPCWSTR kMinimize = u"QXMinimizeMargins";
constexpr LPCWSTR kCenter = u"QXCenterOnPage";

// Asks the model to set the check box from the feature's current document-mode option;
// StoreFeature below runs the same bind with BIND_STORE to write the box's state back into the
// feature.
void ShowFeature(TabPageContext* c, LPCWSTR feature, HWND box) {
  Model(c)->BindFeatureToComboBox(0, feature, box, nullptr, kDocMode, BIND_SHOW_CURRENT, 1, 0, nullptr);
}
void StoreFeature(TabPageContext* c, LPCWSTR feature, HWND box) {
  Model(c)->BindFeatureToComboBox(0, feature, box, nullptr, kDocMode, BIND_STORE, 1, 0, nullptr);
}

}  // namespace

// Counts as duplexing only when the model reports a duplex unit and the working buffer's duplex
// short is not 1. Both ApplyMinimizeMarginsDuplexRule and ApplyCenterOnPage write 1 there to turn
// duplex off.
bool CEffectsPage::Duplexing(TabPageContext* context) {
  return Model(context)->IsDuplexUnitAvailable(0) && Get<short>(Work(context), kOffDuplex) != 1;
}

void CEffectsPage::ShowMarginControls(TabPageContext* context) {
  // A box is offered exactly when the core driver has its feature.
  bEmulateMarginsAvailable = HasFeature(context, kEmulate);
  bSymmetricMarginsAvailable = HasFeature(context, kSymmetric);
  bMinimizeMarginsAvailable = HasFeature(context, kMinimize);
  Show(hwndEmulateMargins, bEmulateMarginsAvailable);
  Show(hwndSymmetricMargins, bSymmetricMarginsAvailable);
  Show(hwndMinimizeMargins, bMinimizeMarginsAvailable);
  // The group frame is shown while at least one of the three boxes is available. The null check
  // lets the page work without a group frame.
  if (hwndMarginGroup) {
    ShowWindow(hwndMarginGroup,
               bEmulateMarginsAvailable || bSymmetricMarginsAvailable || bMinimizeMarginsAvailable ? SW_SHOW : SW_HIDE);
  }
  WCHAR option[256];
  // The Center On Page box is shown only when ReadOption can read the feature. The option text in
  // the buffer is not used here.
  Show(hwndCenterOnPage, ReadOption(context, kCenter, option));
}

void CEffectsPage::RefreshMarginControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  bool banner = model->IsBannerPaper() != 0, borderless = model->IsBorderlessPaper() != 0;
  // Banner paper forces every present margin feature to option 0. Borderless paper forces only
  // Minimize to 0. This runs before the boxes are loaded below, so they show the forced values.
  if (banner) {
    for (LPCWSTR f : {kEmulate, kSymmetric, kMinimize}) {
      if (HasFeature(context, f)) Select(context, f, 0);
    }
  } else if (borderless && HasFeature(context, kMinimize)) {
    Select(context, kMinimize, 0);
  }
  ShowFeature(context, kEmulate, hwndEmulateMargins);
  ShowFeature(context, kSymmetric, hwndSymmetricMargins);
  ShowFeature(context, kMinimize, hwndMinimizeMargins);
  // Makes `on` the only usable box: the other two are unchecked and disabled. It does not check
  // `on` itself.
  auto only = [&](HWND on, HWND off1, HWND off2) {
    Check(off1, false);
    Check(off2, false);
    Enable(on, true);
    Enable(off1, false);
    Enable(off2, false);
  };
  // The first checked box, in the order Emulate, Symmetric, Minimize, wins, and a later checked
  // box is cleared. Returning here skips the duplex rule and the replay of remembered choices.
  if (Checked(hwndEmulateMargins)) return only(hwndEmulateMargins, hwndSymmetricMargins, hwndMinimizeMargins);
  if (Checked(hwndSymmetricMargins)) return only(hwndSymmetricMargins, hwndEmulateMargins, hwndMinimizeMargins);
  if (Checked(hwndMinimizeMargins)) return only(hwndMinimizeMargins, hwndEmulateMargins, hwndSymmetricMargins);
  // With nothing checked, each box is enabled exactly when its feature exists.
  Enable(hwndEmulateMargins, HasFeature(context, kEmulate));
  Enable(hwndSymmetricMargins, HasFeature(context, kSymmetric));
  Enable(hwndMinimizeMargins, HasFeature(context, kMinimize));
  // While duplexing, Symmetric and Minimize stay disabled and the user's remembered choices are
  // not replayed.
  if (Duplexing(context)) {
    if (HasFeature(context, kSymmetric)) Enable(hwndSymmetricMargins, false);
    if (HasFeature(context, kMinimize)) Enable(hwndMinimizeMargins, false);
    return;
  }
  // Replays the user's last Symmetric click, but only if the model accepts that option. The box is
  // reloaded, and a value of 1 makes it the only usable box.
  if (model->m_bSymmetricMarginsChosen && SelectOk(context, kSymmetric, model->m_bSymmetricMarginsValue)) {
    ShowFeature(context, kSymmetric, hwndSymmetricMargins);
    if (model->m_bSymmetricMarginsValue == 1) only(hwndSymmetricMargins, hwndEmulateMargins, hwndMinimizeMargins);
  }
  // Minimize is replayed only on ordinary paper. Banner and borderless paper had it forced off
  // above.
  if (!banner && !borderless && model->m_bMinimizeMarginsChosen &&
      SelectOk(context, kMinimize, model->m_nMinimizeMarginsValue)) {
    ShowFeature(context, kMinimize, hwndMinimizeMargins);
    if (model->m_nMinimizeMarginsValue == 1) only(hwndMinimizeMargins, hwndEmulateMargins, hwndSymmetricMargins);
  }
}

void CEffectsPage::OnMarginCheck(TabPageContext* context, int) {
  auto off = [](HWND a, HWND b) {
    Check(a, false);
    Check(b, false);
    Enable(a, false);
    Enable(b, false);
  };
  // Emulate takes precedence over the other two boxes, then Symmetric. The int argument is not
  // used.
  if (Checked(hwndEmulateMargins)) return off(hwndSymmetricMargins, hwndMinimizeMargins);
  if (Checked(hwndSymmetricMargins)) return off(hwndEmulateMargins, hwndMinimizeMargins);
  bool enableAll = true;
  if (Checked(hwndMinimizeMargins)) {
    // When the rules are not loaded there is no popup, and all three boxes are re-enabled by
    // availability below.
    if (!RulesLoaded(context)) {
      enableAll = true;
    } else {
      XmlRef<IXMLDOMNode> macro;
      bool hasPopup = context->rules->FindNodeByName(context->rules->m_macroList, u"macro_pop_up_MinimizeMargin", &macro);
      // With no popup macro defined, Minimize is accepted as it is. When the macro exists, the
      // answer is reset to 0 before it runs, so only an explicit 1 from the macro counts as
      // acceptance.
      bool accepted = true;
      if (hasPopup) {
        context->rules->m_popupAnswer = 0;
        context->rules->RunMacro(u"macro_pop_up_MinimizeMargin", Param(context));
        accepted = context->rules->m_popupAnswer == 1;
      }
      if (accepted) return off(hwndEmulateMargins, hwndSymmetricMargins);
      // When the popup is declined, the click is undone and the boxes are re-enabled by
      // availability.
      Check(hwndMinimizeMargins, false);
    }
  } else if (CFeatureModel* model = Model(context); model->m_bPreserveLayoutChosen) {
    Select(context, u"QXAutoDuplexScaling", model->m_bPreserveLayoutValue);
  }
  if (enableAll) {
    Enable(hwndEmulateMargins, bEmulateMarginsAvailable != 0);
    // Symmetric stays disabled while duplexing, which matches RefreshMarginControls.
    Enable(hwndSymmetricMargins, bSymmetricMarginsAvailable && !Duplexing(context));
    Enable(hwndMinimizeMargins, bMinimizeMarginsAvailable != 0);
  }
}

void CEffectsPage::ApplyMarginRules(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  // The boxes are stored first. The later checks read the boxes, but the model calls that follow
  // see the stored options.
  StoreFeature(context, kEmulate, hwndEmulateMargins);
  StoreFeature(context, kSymmetric, hwndSymmetricMargins);
  StoreFeature(context, kMinimize, hwndMinimizeMargins);
  bool any = Checked(hwndEmulateMargins) || Checked(hwndSymmetricMargins) || Checked(hwndMinimizeMargins);
  // Any margin option on banner or borderless paper makes the model redo its borderless auto-fit.
  if (any && (model->IsBannerPaper() || model->IsBorderlessPaper())) {
    model->ApplyBorderlessAutoFit(context->plugin, context->rules);
  }
  CFinishingPage* finishing = FinishingOf(context);
  // A margin option ends poster printing: pages per sheet goes back to 1 and page order to 0. The
  // poster row is cleared only when the model accepts option 0 for QXPosterPrinting.
  if (finishing && finishing->IsPosterRowSelected() && any && PosterRowSelected(context)) {
    P32(context, kOffPagesPerSheet, 1);
    P32(context, kOffPageOrder, 0);
    if (model->IsPosterPrintingOn() && SelectOk(context, u"QXPosterPrinting", 0)) ClearPosterRow(context);
  }
  bool duplexing = Duplexing(context);
  if (Checked(hwndEmulateMargins) && duplexing) Select(context, u"QXAutoDuplexScaling", 1);
  if (HasFeature(context, u"QXReportSymmetricMargins")) {
    // Reports symmetric when the box is checked, or when duplexing without auto duplex scaling.
    // For example, with duplex on, Symmetric unchecked and QXAutoDuplexScaling at "FALSE", the
    // report is 1.
    bool symmetric = Checked(hwndSymmetricMargins) ||
                     (duplexing && !OptionIs(context, u"QXAutoDuplexScaling", u"TRUE"));
    Select(context, u"QXReportSymmetricMargins", symmetric ? 1 : 0);
  }
}

void CEffectsPage::ApplyMinimizeMarginsDuplexRule(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  POPTITEM duplex = PubItem(context, DMPUB_DUPLEX);
  POPTITEM minimize = Item(context, kMinimize);
  // Option 1 of Minimize is read below, so fewer than two options means there is nothing to check.
  if (!duplex || !minimize || minimize->pOptType->Count < 2) return;
  BYTE* work = Work(context);
  // Sel is range-checked before it indexes the duplex options. A warning overlay marks an option
  // that conflicts with the current settings.
  bool duplexMarked = duplex->Sel >= 0 && duplex->Sel < duplex->pOptType->Count &&
                      (duplex->pOptType->pOptParam[duplex->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON);
  bool minimizeMarked = minimize->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON;
  // When both the current duplex choice and Minimize option 1 carry warnings, duplex is turned off
  // and the buffer marks it off with 1.
  if (duplexMarked && minimizeMarked) {
    model->SelectOptionByDMPubID(Param(context), DMPUB_DUPLEX, -1, 0);
    Put<short>(work, kOffDuplex, 1);
    // Without manual duplex, flip-up is cleared. If booklet was on it is cleared too, and so is
    // fit-to-other unless the paper is outside the custom range. The function then returns early
    // and leaves auto duplex scaling untouched.
    if (!model->IsManualDuplexAvailable()) {
      P32(context, kOffFlipUp, 0);
      if (W32(context, kOffBooklet)) {
        P32(context, kOffBooklet, 0);
        if (!model->IsPaperOutsideCustomRange(context->settings)) P32(context, kOffFitToOther, 0);
      }
      return;
    }
    // The unit's options are named, not ordered: not using it is "FALSE".
    if (HasFeature(context, u"QXUseAutoDuplexUnit")) SelectKeyword(context, u"QXUseAutoDuplexUnit", u"FALSE");
    P32(context, kOffManualDuplex, 1);
    model->SelectManualDuplex(TRUE);
  } else if (Get<short>(work, kOffDuplex) == 1) {
    return;
  }
  if (HasFeature(context, u"QXAutoDuplexScaling")) Select(context, u"QXAutoDuplexScaling", 1);
  // Clearing the remembered preserve-layout choice stops OnMarginCheck from restoring it over the
  // forced value.
  model->m_bPreserveLayoutChosen = 0;
}

void CEffectsPage::OnMarginClicked(HWND dialog, TabPageContext* context, int id) {
  CFeatureModel* model = Model(context);
  // Exclusivity runs first. A declined Minimize popup unchecks the box, so the value remembered
  // below is then 0.
  OnMarginCheck(context, id);
  if (id == ids::kSymmetricMargins) {
    model->m_bSymmetricMarginsChosen = 1;
    model->m_bSymmetricMarginsValue = Checked(hwndSymmetricMargins) ? 1 : 0;
  }
  if (id == ids::kMinimizeMargins) {
    model->m_bMinimizeMarginsChosen = 1;
    model->m_nMinimizeMarginsValue = Checked(hwndMinimizeMargins) ? 1 : 0;
  }
  ApplyMarginRules(context);
  // The duplex conflict rule only concerns Minimize, so it runs only for that box and only after
  // the margin options are stored.
  if (id == ids::kMinimizeMargins) ApplyMinimizeMarginsDuplexRule(context);
  CheckChanged(dialog, context);
  RepaintPreview(false);
}

void CEffectsPage::OnCenterOnPage(HWND dialog, TabPageContext* context) {
  if (HasFeature(context, kCenter)) Select(context, kCenter, Checked(hwndCenterOnPage) ? 1 : 0);
  ApplyCenterOnPage(context);
  CheckChanged(dialog, context);
  RepaintPreview(true);
}

void CEffectsPage::ApplyCenterOnPage(TabPageContext* context) {
  // Does nothing unless the stored option is "TRUE". When it is, centering turns off duplex,
  // booklet, pages-per-sheet and poster printing, and forces actual size if fit-to-other was set.
  if (!OptionIs(context, kCenter, u"TRUE")) return;
  CFeatureModel* model = Model(context);
  Put<short>(Work(context), kOffDuplex, 1);
  P32(context, kOffBooklet, 0);
  P32(context, kOffPagesPerSheet, 1);
  if (SelectOk(context, u"QXPosterPrinting", 0)) {
    ClearPosterRow(context);
    DisableSelectTiles(context);
  }
  if (W32(context, kOffFitToOther)) ForceActualSize(context);
  if (HasFeature(context, u"QXBorderLessPhoto")) Select(context, u"QXBorderLessPhoto", 0);
  model->ApplyBorderlessAutoFit(context->plugin, context->rules);
  // The combo is set to entry 0 before CopyWatermarkSelection, so the copy reads the first entry.
  // The watermark fields are then cleared, and First Page Only is unchecked and disabled.
  SendMessageW(hwndWatermarkCombo, CB_SETCURSEL, 0, 0);
  Check(hwndFirstPageOnly, false);
  Enable(hwndFirstPageOnly, false);
  CopyWatermarkSelection(hwndWatermarkCombo, context);
  P32(context, kOffWatermarkIndex, 0);
  P32(context, kOffWatermarkOn, 0);
  P32(context, kOffWatermarkFirstPage, 0);
}
