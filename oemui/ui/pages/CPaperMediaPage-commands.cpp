// CPaperMediaPage: what each control of the Paper/Quality tab does to the core driver's features,
// the private devmode, the helper-XML rules and the page preview.
#include "CPaperMediaPage.h"
#include "PaperMediaUtil.h"
#include "platform/Shell.h"

using namespace pq;

namespace {

// A modal dialog of the plug-in's module with the page block, its right-to-left twin when the
// feature model asks for one.
INT_PTR OpenDialog(HWND owner, TabPageContext* context, WORD ltr, WORD rtl, DLGPROC proc) {
  // The right-to-left template is used when the model's m_rightToLeft is set. The page block is
  // the dialog's init parameter, and DialogBoxParamW's result is returned unchanged.
  WORD id = Model(context)->m_rightToLeft ? rtl : ltr;
  return DialogBoxParamW(static_cast<HINSTANCE>(g_module), MAKEINTRESOURCEW(id), owner, proc,
                         reinterpret_cast<LPARAM>(context));
}

void TakeCheck(TabPageContext* c, LPCWSTR feature, HWND box) {
  // Stores the state of `box` into `feature` through the model's BIND_STORE binding on the
  // document-mode settings.
  Model(c)->BindFeatureToComboBox(0, feature, box, nullptr, kDocMode, BIND_STORE, 1, 0, nullptr);
}

// The colour space gives colour handling to the application or ICM only at the best qualities.
void ApplyColorSpaceQualityRule(TabPageContext* context) {
  WCHAR space[256], quality[256];
  // Nothing changes when QXInputColorSpace cannot be read, or when it is neither MANAGEDBYAPPLN
  // nor ICM. Both comparisons ignore case.
  if (!ReadOption(context, u"QXInputColorSpace", space)) return;
  if (_wcsicmp(space, u"MANAGEDBYAPPLN") != 0 && _wcsicmp(space, u"ICM") != 0) return;
  ReadOption(context, u"PrintQuality", quality);
  // For example, ICM with quality Normal puts the colour space back to option 0, while ICM with
  // Best or 4800x1200 stays.
  if (_wcsicmp(quality, u"4800x1200") != 0 && _wcsicmp(quality, u"Best") != 0) Select(context, u"QXInputColorSpace", 0);
}

// Stapling goes back to its first option when both it and `item`'s choice are disabled.
void ApplyStaplingRule(TabPageContext* context, POPTITEM item) {
  // The Stapling item is looked up through Twin. A missing item or a missing staple item ends the
  // rule.
  POPTITEM staple = Item(context, Twin(context, u"Stapling"));
  if (!item || !staple) return;
  auto disabled = [](POPTITEM i) {
    // An item counts as disabled only when its selection is in range and that option carries
    // OPTPF_DISABLED. A negative or out-of-range Sel counts as enabled.
    return i->Sel >= 0 && i->Sel < i->pOptType->Count && (i->pOptType->pOptParam[i->Sel].Flags & OPTPF_DISABLED);
  };
  // Both choices must be disabled. For example, a disabled media-type option with stapling still
  // enabled leaves stapling as it is.
  if (disabled(item) && disabled(staple)) Select(context, Twin(context, u"Stapling"), 0);
}

}  // namespace

INT_PTR CPaperMediaPage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD control) {
  // Codes above CBN_DROPDOWN (7) are ignored. The codes handled below are BN_CLICKED 0,
  // CBN_SELCHANGE 1, CBN_EDITCHANGE 5 and CBN_DROPDOWN 7.
  if (code > 7) return FALSE;
  CFeatureModel* model = Model(context);
  if (code == CBN_DROPDOWN) {
    if (control == id::kSource || control == id::kType || control == id::kSize || control == id::kQuickSetCombo) {
      FitComboDropWidth(Control(control));
    }
    return FALSE;
  }
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  // The quick-set combo and buttons are fetched from the page's controls on every command, before
  // any handler uses them.
  HWND combo = Control(id::kQuickSetCombo), save = Control(id::kQuickSetSave), del = Control(id::kQuickSetDelete);
  if (code == CBN_EDITCHANGE) {
    if (control == id::kQuickSetCombo && quickSets) quickSets->OnNameEdited(combo, save, del);
    return FALSE;
  }
  if (code == CBN_SELCHANGE) {
    switch (control) {
      case id::kPrintQuality: OnPrintQualityChanged(dialog, context); break;
      case id::kSectionList: OnSectionSelected(dialog, context); break;
      case id::kSource: OnSourceChanged(dialog, context); break;
      case id::kType: OnMediaTypeChanged(dialog, context); break;
      case id::kSize: OnPaperSizeChanged(dialog, context); break;
      case id::kQuickSetCombo: OnQuickSetPicked(dialog, context); break;
      default: break;
    }
    return FALSE;
  }
  if (code != BN_CLICKED) return FALSE;
  HWND box = Control(control);
  switch (control) {
    case id::kEconomode:
      // Under PostScript the check goes to JCLEconomode, otherwise to Economode. Either way the
      // preview is repainted without erase.
      TakeCheck(context, PostScript(context) ? u"JCLEconomode" : u"Economode", box);
      CheckChanged(dialog, context);
      RefreshPreview(dialog, false);
      break;
    case id::kGloss:
      TakeCheck(context, u"PrintFinish", box);
      CheckChanged(dialog, context);
      break;
    case id::kHelp:
      ShowContextHelp(box, id::kHelp, 15400, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath));
      break;
    case id::kPrintingHelp: LaunchProductHelp(Param(context), 7); break;
    case id::kDifferentPaper: OnDifferentPaper(dialog, context); break;
    case id::kSectionCover: OnSectionCover(dialog, context); break;
    case id::kDimensions:
    // Both dimension controls go to OnUnitsClick, which tells them apart by id.
    case id::kPreviewDimensions: OnUnitsClick(dialog, context, control); break;
    case id::kPreviewLand:
    case id::kPreviewPort: OnOrientationClick(dialog, context); break;
    case id::kBorderless: OnBorderless(dialog, context); break;
    case id::kBorderlessAutoFit:
      TakeCheck(context, u"QXBorderLessAutoFit", box);
      CheckChanged(dialog, context);
      RefreshPreview(dialog, true);
      RefreshDimensions(dialog, true);
      break;
    case id::kCustom:
      OpenDialog(dialog, context, IDD_DLG_CUSTOM_PAPER, IDD_DLG_CUSTOM_PAPER_RTL, &CustomPaperDlgProc);
      break;
    case id::kImageEnhancement:
      if (OpenDialog(dialog, context, IDD_DLG_IMAGE_ENHANCEMENT, IDD_DLG_IMAGE_ENHANCEMENT_RTL,
                     &ImageEnhancementDlgProc) == IDOK) {
        CheckChanged(dialog, context);
      }
      break;
    // This control does nothing except move the focus to the dimensions control.
    case id::kDimensionsAltX: SetFocus(Control(id::kDimensions)); break;
    case id::kMargins:
      // There is no right-to-left margins template: the dialog mirrors itself from template 324.
      if (OpenDialog(dialog, context, IDD_DLG_MARGINS, IDD_DLG_MARGINS, &MarginsDlgProc) != 0) {
        CheckChanged(dialog, context);
      }
      break;
    case id::kExtendedMargins:
      // The check state maps to option 1 when checked and 0 when clear.
      Select(context, u"QXMarginType", Checked(box) ? 1 : 0);
      CheckChanged(dialog, context);
      break;
    case id::kMaxDetail:
      Select(context, u"QXMaximumDetail", Checked(box) ? 1 : 0);
      // Maximum detail and the text or image choice both run the optimize-for macro before the
      // change check.
      RunOptimizeForMacro(context);
      CheckChanged(dialog, context);
      break;
    case id::kDrawingText:
    case id::kImages:
      SelectKeyword(context, u"QXOptimizeFor", control == id::kDrawingText ? u"OptimizeText" : u"OptimizeImage");
      RunOptimizeForMacro(context);
      CheckChanged(dialog, context);
      break;
    case id::kSaveRollPaper:
      TakeCheck(context, u"QXSaveRollPaper", box);
      CheckChanged(dialog, context);
      RefreshPreview(dialog, true);
      Repaint(dialog, id::kPreviewDimensions, id::kPreviewDimensions, false);
      break;
    case id::kDisableAutoCutter:
      TakeCheck(context, u"QXDisableAutoCutter", box);
      CheckChanged(dialog, context);
      RefreshPreview(dialog, false);
      break;
    case id::kQuietPrinting:
      TakeCheck(context, u"QXQuietPrinting", box);
      CheckChanged(dialog, context);
      break;
    case id::kAutorotate: OnAutorotate(dialog, context); break;
    case id::kQuickSetSave:
      // Mode 2 writes the controls back before the save, and only this command returns TRUE.
      SyncControls(dialog, context, 2);
      if (quickSets) quickSets->OnSave(dialog, combo, save, del, Work(context), model->m_rightToLeft);
      return TRUE;
    case id::kQuickSetDelete:
      if (quickSets) quickSets->OnDelete(dialog, combo, save, del);
      break;
    default: break;
  }
  (void)model;
  return FALSE;
}

void CPaperMediaPage::OnDifferentPaper(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  WCHAR otherLabel[256];
  // String 780, with "Other Pages" as its fallback, is resolved to a section keyword. The turn-off
  // path later restores QXCovers to that keyword.
  Text(this, 780, u"Other Pages", otherLabel);
  WCHAR otherKeyword[80] = {};
  bool otherFound = SectionKeyword(model, otherLabel, otherKeyword) != 0;
  bool on = Checked(Control(id::kDifferentPaper));
  if (on) {
    // Turning the option on sets the flag, fills the cover list with argument 1, selects the
    // default section and enables the section list.
    Put<DWORD>(work, kOffDiffFirstPage, 1);
    FillCoverList(model, 1);
    SelectDefaultSection(context, dialog);
    EnableWindow(Control(id::kSectionList), TRUE);
    // The first-page and last-page sections copy the other-pages source and type. Their media id
    // is derived from the copied type index.
    for (int s : {kFirstPage, kLastPage}) {
      m_sections[s].source = m_sections[kOtherPages].source;
      m_sections[s].type = m_sections[kOtherPages].type;
      m_sections[s].mediaId = TypeIndexToMediaId(m_sections[s].type, context);
    }
    // The feeder cover bins are selected from their sections only when the working copy's DWORDs
    // at 5656 and 5664 are nonzero.
    if (Get<DWORD>(work, 5656)) Select(context, u"Back_Cover_from_Feeder_InputBin", m_sections[kBackCoverFromFeeder].source);
    if (Get<DWORD>(work, 5664)) {
      Select(context, u"Front_Cover_from_Feeder_InputBin", m_sections[kFrontCoverFromFeeder].source);
    }
    RefillSourceAndTypeLists(context);
    UpdateSectionChangeFlags(context);
    LoadSectionControls(context);
    Select(context, u"QXCovers", 0);
  } else {
    // Turning the option off resets the sections, reapplies the other-pages source and type, and
    // zeroes both feeder bins and four working-copy fields. It also clears the four cover flags in
    // the preview state.
    ResetSections(context);
    SelectSourceAndType(context, m_sections[kOtherPages].source, m_sections[kOtherPages].type, FALSE);
    Put<DWORD>(work, kOffDiffFirstPage, 0);
    if (otherFound) SelectKeyword(context, u"QXCovers", otherKeyword);
    Select(context, u"Back_Cover_from_Feeder_InputBin", 0);
    Select(context, u"Front_Cover_from_Feeder_InputBin", 0);
    for (size_t off : {kOffBackCover, size_t(5656), size_t(5660), size_t(5664)}) Put<DWORD>(work, off, 0);
    m_previewState.bBackCover = m_previewState.bFrontCover = m_previewState.bBackCoverFromFeeder =
        m_previewState.bFrontCoverFromFeeder = 0;
  }
  // Both directions finish the same way, but EnableSectionTypeControls runs only when the option
  // was turned on.
  FillSectionSourceList(context);
  ArrangePaperControls(context);
  if (on) EnableSectionTypeControls(context);
  CheckChanged(dialog, context);
  RefreshPreview(dialog, false);
}

void CPaperMediaPage::OnSectionCover(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  WCHAR label[256], keyword[80];
  SelectedSectionLabel(label);
  bool found = SectionKeyword(model, label, keyword) != 0;
  int section = GetSectionIndex(label, model);
  if (Checked(Control(id::kSectionCover))) {
    // Checking the box sets the cover check and flag only when the label has a keyword. The two
    // feeder sections also select their bin from the stored source.
    if (found) {
      SetSectionCoverCheck(context, 1);
      SetSectionCoverFlag(context, 1);
    }
    if (section == kBackCoverFromFeeder) {
      Select(context, u"Back_Cover_from_Feeder_InputBin", m_sections[kBackCoverFromFeeder].source);
    }
    if (section == kFrontCoverFromFeeder) {
      Select(context, u"Front_Cover_from_Feeder_InputBin", m_sections[kFrontCoverFromFeeder].source);
    }
  } else if (found) {
    SetSectionCoverCheck(context, 0);
    SetSectionCoverFlag(context, 0);
    WCHAR feature[128];
    // Unchecking the box builds the name keyword + "_InputBin", so keyword K gives K_InputBin, and
    // selects option 0 of that feature.
    wnsprintfW(feature, std::size(feature), u"%s_%s", keyword, u"InputBin");
    Select(context, feature, 0);
  }
  FillCoverList(model, 0);
  ArrangePaperControls(context);
  EnableSectionTypeControls(context);
  FillSectionSourceList(context);
  CheckChanged(dialog, context);
  RefreshPreview(dialog, false);
}

void CPaperMediaPage::OnSectionSelected(HWND dialog, TabPageContext* context) {
  WCHAR label[256], keyword[80];
  SelectedSectionLabel(label);
  // QXCovers follows the selected section's keyword. A label with no keyword leaves it unchanged.
  if (SectionKeyword(Model(context), label, keyword)) SelectKeyword(context, u"QXCovers", keyword);
  RefillSourceAndTypeLists(context);
  LoadSectionControls(context);
  FillSectionSourceList(context);
  ArrangePaperControls(context);
  EnableSectionTypeControls(context);
  CheckChanged(dialog, context);
}

void CPaperMediaPage::OnSourceChanged(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  // The current section is stored first. The other-pages source is saved in `kept` and written
  // back below, so the temporary copies made in the switch do not last.
  StoreCurrentSection(context);
  int kept = m_sections[kOtherPages].source;
  if (!Checked(Control(id::kDifferentPaper))) {
    // With different paper off, only the other-pages path runs.
    ApplyOtherPagesSource(context);
    ApplyOtherPagesSelection(context);
  } else {
    WCHAR label[256], keyword[80];
    SelectedSectionLabel(label);
    int section = GetSectionIndex(label, model);
    if (SectionKeyword(model, label, keyword)) {
      WCHAR feature[128], text[256];
      // Selects the option of K_InputBin whose text exactly matches the source combo's text; the
      // match is case-sensitive. No match, or no selected text, selects option 0.
      wnsprintfW(feature, std::size(feature), u"%s_%s", keyword, u"InputBin");
      POPTITEM item = Item(context, feature);
      if (item) {
        int index = 0;
        if (SelectedText(Control(id::kSource), text)) {
          for (WORD i = 0; i < item->pOptType->Count; ++i) {
            LPCWSTR option = OptionText(item, i);
            if (option && lstrcmpW(option, text) == 0) {
              index = i;
              break;
            }
          }
        }
        Select(context, feature, index);
      }
    }
    switch (section) {
      case kOtherPages: ApplyOtherPagesSource(context); break;
      case kFirstPage:
      case kBackCover:
      case kLastPage:
      case kFrontCover:
        // The section's source is placed in other pages for the moment, so that
        // ApplyOtherPagesSource applies it.
        m_sections[kOtherPages].source = m_sections[section].source;
        ApplyOtherPagesSource(context);
        break;
      case kBackCoverFromFeeder:
      case kFrontCoverFromFeeder: {
        int position = 0;
        // The two feeder sections take the feature's current option position. The stored source
        // stays as it was when the lookup does not return HR_OK.
        if (model->GetFeatureOptionPosition(Param(context),
                                            section == kBackCoverFromFeeder ? u"Back_Cover_from_Feeder_InputBin"
                                                                            : u"Front_Cover_from_Feeder_InputBin",
                                            &position) == HR_OK) {
          m_sections[section].source = position;
        }
        break;
      }
      default: break;
    }
  }
  m_sections[kOtherPages].source = kept;
  UpdateSectionChangeFlags(context);
  FillCoverList(model, 0);
  int selected = Selection(Control(id::kSource));
  // With no selection, Selection gives -1 and the rules' bin index becomes 0.
  context->rules->m_inputBinIndex = selected < 0 ? 0 : static_cast<DWORD>(selected);
  FillSectionSourceList(context);
  // A sheet source has no roll to save, cut or rotate.
  WCHAR* text = nullptr;
  // The source counts as sheet only when the current DMPUB_DEFSOURCE option text equals "Sheet",
  // ignoring case. The text buffer is freed either way.
  bool sheet = model->GetCurrentOptionTextByDMPubID(Param(context), DMPUB_DEFSOURCE, &text) == HR_OK && text &&
               _wcsicmp(text, u"Sheet") == 0;
  LocalFree(text);
  // For a sheet source, the three roll controls are cleared and disabled. Otherwise each is
  // enabled only if its style is visible, so a hidden one keeps its state.
  for (int i : {id::kDisableAutoCutter, id::kSaveRollPaper, id::kAutorotate}) {
    if (sheet) {
      Check(Control(i), false);
      EnableWindow(Control(i), FALSE);
    } else if (IsWindowVisibleStyle(Control(i))) {
      EnableWindow(Control(i), TRUE);
    }
  }
  model->ApplyRollWidth(context->preview, context->rules);
  CheckChanged(dialog, context);
  RefreshPreview(dialog, true);
  RefreshDimensions(dialog, true);
}

void CPaperMediaPage::OnMediaTypeChanged(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CHelperXmlRules* rules = context->rules;
  BYTE* work = Work(context);
  HWND list = Control(id::kType);
  WCHAR before[256];
  ReadOption(context, u"MediaType", before);
  bool made = true, more = false;
  if (m_mediaTypePopup) {
    // In popup mode, picking the last list item opens the tree-view popup when the rules are
    // loaded. For example, with 5 items, selection 4 is that item. IDOK refills the list; any
    // other result reselects the current media type.
    int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    more = Selection(list) == count - 1;
    if (more && RulesLoaded(context)) {
      if (OpenDialog(dialog, context, IDD_DLG_MEDIATYPE_TREEVIEW_POPUP, IDD_DLG_MEDIATYPE_TREEVIEW_POPUP_RTL,
                     &MediaTypeTreeviewPopupDlgProc) == IDOK) {
        FillMediaTypePopupList(list, context);
      } else {
        SelectCurrentMediaTypeInList(list, context);
      }
    }
  }
  StoreCurrentSection(context);
  // The same keep-and-restore is used for the other-pages type as for the source.
  int kept = m_sections[kOtherPages].type;
  bool different = Checked(Control(id::kDifferentPaper));
  int section = kOtherPages;
  if (!different) {
    ApplyOtherPagesType(context);
  } else {
    WCHAR label[256], keyword[80];
    SelectedSectionLabel(label);
    section = GetSectionIndex(label, model);
    if (SectionKeyword(model, label, keyword)) {
      WCHAR feature[128], text[256];
      wnsprintfW(feature, std::size(feature), u"%s_%s", keyword, u"MediaType");
      if (POPTITEM item = Item(context, feature)) {
        int index = 0;
        if (SelectedText(list, text)) {
          for (WORD i = 0; i < item->pOptType->Count; ++i) {
            LPCWSTR option = OptionText(item, i);
            if (option && lstrcmpW(option, text) == 0) {
              index = i;
              break;
            }
          }
        }
        Select(context, feature, index);
      }
    }
    // Cover, first-page and last-page sections push their type into other pages for the moment.
    // The feeder sections push nothing.
    if (section == kFirstPage || section == kBackCover || section == kLastPage || section == kFrontCover) {
      m_sections[kOtherPages].type = m_sections[section].type;
      ApplyOtherPagesType(context);
    } else if (section == kOtherPages) {
      ApplyOtherPagesType(context);
    }
  }
  m_sections[kOtherPages].type = kept;
  // Unless the popup's last item was picked, the media type is selected by the combo's text. Empty
  // text is skipped.
  if (!m_mediaTypePopup || !more) {
    WCHAR text[256];
    if (SelectedText(list, text) && text[0]) SelectMediaTypeByName(context, text);
  }
  if (RulesLoaded(context) && made) {
    try {
      WCHAR after[256], option[256];
      ReadOption(context, u"MediaType", after);
      // shownIsOther is true when different paper is off or the other-pages section is shown. Only
      // then do the media-type macros and the banner-to-size macro run.
      bool shownIsOther = !different || section == kOtherPages;
      // Short-circuit evaluation skips the quality-group update when the media-type update fails.
      // The feature macros run only when both updates succeed.
      if (shownIsOther && UpdateRulesMediaType(dialog, context) && UpdateRulesQualityGroup(dialog, context)) {
        rules->RunFeatureMacros(u"MediaType", after, Param(context));
        if (OptionIs(context, u"PrintQuality", u"4800x1200")) {
          rules->RunMacro(u"macro_pop_up_4800_1200_warning", Param(context));
        }
      }
      ApplyColorSpaceQualityRule(context);
      if (HasFeature(context, u"FaceControl")) rules->RunMacro(u"macro_MediaType_to_FaceControl", Param(context));
      if (!model->IsBannerPaper()) rules->RunMacro(u"macro_BannerMediaType_to_BannerPaperSize", Param(context));
      // This media type sets pages-per-sheet to 1, turns poster printing off and disables its
      // control, and sets the DWORD at 1868 to 1. It also clears and disables borderless, then
      // runs macro_CD_DVD.
      if (ReadOption(context, u"MediaType", option) && lstrcmpW(option, u"QX_CD_ORNETTA_PAPER") == 0) {
        Put<DWORD>(work, kOffPagesPerSheet, 1);
        Select(context, u"QXPosterPrinting", 0);
        if (context->plugin) EnableWindow(context->plugin->Finishing().m_posterControl, FALSE);
        Put<DWORD>(work, 1868, 1);
        if (Checked(Control(id::kBorderless))) {
          if (HasPaperSizeText(context)) {
            ApplyPaperSizeFromList(context);
            RefreshPaperSizeList(context);
          }
          Check(Control(id::kBorderless), false);
          Check(Control(id::kBorderlessAutoFit), false);
          EnableWindow(Control(id::kBorderlessAutoFit), FALSE);
        }
        rules->RunMacro(u"macro_CD_DVD", Param(context));
      }
      ApplyPaperSizeRules(context);
      POPTITEM photo = Item(context, u"QXBorderLessPhoto");
      bool banner = model->IsBannerPaper() != 0, borderless = model->IsBorderlessPaper() != 0;
      // Borderless paper with photo option 0 binds QXBorderLessPhoto to show its current value,
      // but only if the paper size from the list applied. Banner paper that is not borderless
      // clears and disables both borderless controls.
      if (borderless && photo && photo->Sel == 0) {
        if (HasPaperSizeText(context) && ApplyPaperSizeFromList(context)) {
          model->BindFeatureToComboBox(0, u"QXBorderLessPhoto", Control(id::kBorderless), nullptr, kDocMode,
                                       BIND_SHOW_CURRENT, 1, 0, nullptr);
          Check(Control(id::kBorderlessAutoFit), false);
          EnableWindow(Control(id::kBorderlessAutoFit), FALSE);
        }
      } else if (banner && !borderless) {
        for (int i : {id::kBorderless, id::kBorderlessAutoFit}) {
          Check(Control(i), false);
          EnableWindow(Control(i), FALSE);
        }
      }
      UpdateQualityTexts(context);
      // Only the first 9 characters are compared. Going from a QX_BANNER type to any other type
      // runs the media-to-size macro.
      if (wcsncmp16(before, u"QX_BANNER", 9) == 0 && wcsncmp16(after, u"QX_BANNER", 9) != 0 && shownIsOther) {
        rules->RunMacro(u"macro_Mediatype_to_PaperSize", Param(context));
      }
      UpdateImageEnhancementButton(context);
      RefreshPaperSizeList(context);
    } catch (...) {
      // A fault in the rules ends their step; the black-only rule and the rest still run.
    }
  }
  // These rules run outside the try block, so they still apply after a failed rules step.
  if (OptionIs(context, u"QXBlackOnlyWithPlain", u"TRUE") && !OptionIs(context, u"MediaType", u"PLAIN")) {
    ApplyBlackOnlyRule(context);
  }
  WCHAR space[256];
  // AUTOMATIC media puts an application or ICM colour space back to option 0.
  if (ReadOption(context, u"QXInputColorSpace", space) &&
      (_wcsicmp(space, u"MANAGEDBYAPPLN") == 0 || _wcsicmp(space, u"ICM") == 0) &&
      OptionIs(context, u"MediaType", u"AUTOMATIC")) {
    Select(context, u"QXInputColorSpace", 0);
  }
  FillSectionSourceList(context);
  UpdateSectionChangeFlags(context);
  FillCoverList(model, 0);
  // The stapling rule is checked against the media type's public item.
  ApplyStaplingRule(context, PubItem(context, DMPUB_MEDIATYPE));
  CheckChanged(dialog, context);
  RefreshPreview(dialog, true);
  RefreshDimensions(dialog, true);
}

void CPaperMediaPage::OnPrintQualityChanged(HWND dialog, TabPageContext* context) {
  HWND list = Control(id::kPrintQuality);
  WCHAR text[256];
  if (SelectedText(list, text) && text[0]) {
    POPTITEM group = Item(context, u"PrintQualityGroup");
    // The macros and the image-enhancement update run only when the name selection returned HR_OK
    // and the rules are loaded.
    if (group && Model(context)->SelectOptionByName(Param(context), group, text, kDocMode) == HR_OK &&
        RulesLoaded(context)) {
      WCHAR option[256];
      if (ReadOption(context, u"PrintQualityGroup", option)) {
        context->rules->RunFeatureMacros(u"PrintQualityGroup", option, Param(context));
      }
      if (OptionIs(context, u"PrintQuality", u"4800x1200")) {
        context->rules->RunMacro(u"macro_pop_up_4800_1200_warning", Param(context));
      }
      UpdateImageEnhancementButton(context);
    }
  }
  // The colour-space rule and the stored index run whatever the selection gave.
  ApplyColorSpaceQualityRule(context);
  // kOffQualitySel receives the PrintQualityGroup option index that FindComboOptionIndex maps from
  // the combo's selection.
  Put<int>(Work(context), kOffQualitySel, FindComboOptionIndex(context, u"PrintQualityGroup", 0, list, Selection(list)));
  UpdateQualityTexts(context);
  CheckChanged(dialog, context);
}

void CPaperMediaPage::OnBorderless(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  bool on = Checked(Control(id::kBorderless));
  // The paired paper size is applied first. Auto-fit is always cleared and is enabled only while
  // borderless is on.
  if (HasPaperSizeText(context)) {
    ApplyPaperSizeFromList(context);
    RefreshPaperSizeList(context);
  }
  Check(Control(id::kBorderlessAutoFit), false);
  EnableWindow(Control(id::kBorderlessAutoFit), on);
  if (on) {
    // Turning borderless on selects QXCenterOnPage option 0, and applies the companions on banner
    // or borderless paper.
    Select(context, u"QXCenterOnPage", 0);
    bool banner = model->IsBannerPaper() != 0;
    if (banner || model->IsBorderlessPaper()) ApplyBorderlessCompanions(context, banner);
  }
  TakeCheck(context, u"QXBorderLessPhoto", Control(id::kBorderless));
  WCHAR paper[256];
  // The paper-size macros run only when the rules exist, but the media-type list and section are
  // refreshed whenever the size can be read.
  if (ReadOption(context, Twin(context, u"PaperSize"), paper)) {
    if (context->rules) context->rules->RunFeatureMacros(Twin(context, u"PaperSize"), paper, Param(context));
    RefreshMediaTypeList(context);
    StoreCurrentSection(context);
    UpdateImageEnhancementButton(context);
  }
  CheckChanged(dialog, context);
  RefreshPreview(dialog, true);
  RefreshDimensions(dialog, true);
  InvalidateRect(Control(id::kSize), nullptr, TRUE);
}

void CPaperMediaPage::OnOrientationClick(HWND dialog, TabPageContext* context) {
  BYTE* work = Work(context);
  // Uses the same toggle as the Output page: 2 becomes 1 and any other value becomes 2.
  short orientation = Get<short>(work, kOffOrientation) == 2 ? 1 : 2;
  Put<short>(work, kOffOrientation, orientation);
  int index = orientation == 2 ? 1 : 0;
  SelectOrientationItems(context, index);
  CFeatureModel::AlignBookletFlipUp(work);
  CheckChanged(dialog, context);
  UpdatePaperDimensionsText(context);
  RefreshDimensions(dialog, true);
  RefreshPreview(dialog, true);
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, Control(id::kPreviewDimensions));
  Repaint(dialog, id::kPreviewDimensions, id::kPreviewDimensions, false);
  int code = Get<int>(work, kOffPagesPerSheet);
  bool landscape = orientation == 2;
  // With pages-per-sheet code 2 or 4, the focus goes to the preview button opposite the new
  // orientation.
  if (code == 2 || code == 4) landscape = !landscape;
  SetFocus(Control(landscape ? id::kPreviewLand : id::kPreviewPort));
}

void CPaperMediaPage::OnUnitsClick(HWND dialog, TabPageContext* context, int controlId) {
  BYTE* work = Work(context);
  // Flips the same working-copy field at 3964 as the Output page. From the preview control, the
  // printed-on text always updates. From the dimensions control, it updates only for large format,
  // and the refresh is called with false.
  Put<DWORD>(work, 3964, Get<DWORD>(work, 3964) ? 0 : 1);
  UpdatePaperDimensionsText(context);
  if (controlId == id::kPreviewDimensions) {
    ShowPrintedOnText(work, context->settings, Control(id::kPreviewDimensions));
    RefreshDimensions(dialog, true);
    return;
  }
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, Control(id::kPreviewDimensions));
  RefreshDimensions(dialog, false);
}

void CPaperMediaPage::OnAutorotate(HWND dialog, TabPageContext* context) {
  TakeCheck(context, u"QXAutorotate", Control(id::kAutorotate));
  DWORD on = Checked(Control(id::kAutorotate)) ? 1 : 0;
  // The DWORD at 3136 is set in both the committed and the working private devmode: 1 when
  // checked, 0 when clear.
  Put<DWORD>(Pdm(context), 3136, on);
  Put<DWORD>(Work(context), 3136, on);
  CheckChanged(dialog, context);
  RefreshPreview(dialog, false);
}

void CPaperMediaPage::OnPaperSizeChanged(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CHelperXmlRules* rules = context->rules;
  s_sourceFromRules = 1;
  LPCWSTR keyword = Twin(context, u"PaperSize");
  WCHAR before[256];
  ReadOption(context, keyword, before);
  HWND list = Control(id::kSize);
  if (m_paperSizePopup) {
    WCHAR text[256], more[256];
    // Selected text equal to string 3119 (fallback "More...") opens the popup. On cancel, the
    // previous size's display name is reselected, or item 0 when it is not in the list.
    Text(this, 3119, u"More...", more);
    if (SelectedText(list, text) && lstrcmpW(text, more) == 0 && RulesLoaded(context)) {
      if (OpenDialog(dialog, context, IDD_DLG_PAPERSIZE_TREEVIEW_POPUP, IDD_DLG_PAPERSIZE_TREEVIEW_POPUP_RTL,
                     &PaperSizeTreeviewPopupDlgProc) == IDOK) {
        FillPaperSizePopupList(list, context);
      } else {
        WCHAR* name = nullptr;
        int at = -1;
        if (model->OptionKeywordToName(Param(context), keyword, before, &name) == HR_OK && name) {
          at = FindComboItemByText(name, list);
        }
        LocalFree(name);
        SendMessageW(list, CB_SETCURSEL, at < 0 ? 0 : static_cast<WPARAM>(at), 0);
      }
    }
  }
  // The new size is applied before `after` is read, so `before` and `after` frame the change for
  // the banner checks.
  ApplyPaperSizeSelection(context);
  WCHAR after[256];
  ReadOption(context, keyword, after);
  ApplyPaperSizeRules(context);
  UpdatePaperDimensionsText(context);
  model->ApplyMediaWidthSensor(1, after);
  ApplyStaplingRule(context, PubItem(context, DMPUB_FORMNAME));

  WCHAR gray[256];
  // For example, BlackOnly on paper that is not borderless leaves both borderless controls clear
  // and disabled, and photo option 0. On borderless paper, borderless is checked and enabled only
  // with a paired size, and the high-quality grayscale option is selected.
  if (ReadOption(context, Twin(context, u"QXPrintInGrayScale"), gray)) {
    bool borderless = model->IsBorderlessPaper() != 0, pairing = HasPaperSizeText(context) != 0;
    bool checked = false;
    if (_wcsicmp(gray, u"BlackOnly") == 0) {
      for (int i : {id::kBorderless, id::kBorderlessAutoFit}) {
        Check(Control(i), false);
        EnableWindow(Control(i), FALSE);
      }
      if (borderless) {
        Check(Control(id::kBorderless), true);
        EnableWindow(Control(id::kBorderless), pairing);
        Check(Control(id::kBorderlessAutoFit), false);
        EnableWindow(Control(id::kBorderlessAutoFit), TRUE);
        model->SelectHighQualityOption(Twin(context, u"QXPrintInGrayScale"));
        checked = true;
      }
    } else if (borderless) {
      Check(Control(id::kBorderless), true);
      EnableWindow(Control(id::kBorderless), pairing);
      Check(Control(id::kBorderlessAutoFit), false);
      EnableWindow(Control(id::kBorderlessAutoFit), TRUE);
      checked = true;
    } else {
      Check(Control(id::kBorderless), false);
      EnableWindow(Control(id::kBorderless), pairing);
      Check(Control(id::kBorderlessAutoFit), false);
      EnableWindow(Control(id::kBorderlessAutoFit), FALSE);
    }
    // QXBorderLessPhoto becomes 1 exactly when the borderless box was checked above.
    Select(context, u"QXBorderLessPhoto", checked ? 1 : 0);
  }
  if (RulesLoaded(context)) {
    // Going from a QX_BANNER size to any other size runs the size-to-media macro.
    if (wcsncmp16(before, u"QX_BANNER", 9) == 0 && wcsncmp16(after, u"QX_BANNER", 9) != 0) {
      rules->RunMacro(u"macro_PaperSize_to_Mediatype", Param(context));
    }
    WCHAR current[256], text[256];
    if (ReadOption(context, keyword, current)) rules->RunFeatureMacros(keyword, current, Param(context));
    // A selected text that the model reports as an unlisted banner name runs the custom paper size
    // macro.
    if (SelectedText(list, text) && model->IsUnlistedBannerName(current, text)) {
      rules->RunMacro(u"macro_custom_paper_size", Param(context));
    }
    UpdateQualityTexts(context);
    RefreshMediaTypeList(context);
    UpdateImageEnhancementButton(context);
  }
  FillSectionSourceList(context);
  UpdateSectionChangeFlags(context);
  FillCoverList(model, 0);
  StoreCurrentSection(context);
  // The manual duplex range rule runs after the section lists are refilled, and before the layout
  // is arranged.
  model->ApplyManualDuplexRangeRule();
  ArrangePaperControls(context);
  EnableSectionTypeControls(context);
  CheckChanged(dialog, context);
  if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, Control(id::kPreviewDimensions));
  RefreshPreview(dialog, true);
  RefreshDimensions(dialog, true);
}

void CPaperMediaPage::OnQuickSetPicked(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  HWND combo = Control(id::kQuickSetCombo), save = Control(id::kQuickSetSave), del = Control(id::kQuickSetDelete);
  // The quick set is applied again once the media-type macros ran, so that its own values stand.
  if (quickSets) {
    // The callback runs the media-type macros and then reloads the controls inside ApplyPick.
    quickSets->ApplyPick(dialog, combo, save, del, context->plugin, [&] {
      if (context->rules) context->rules->RunMediaTypeMacros(Param(context));
      RefreshFromModel(context);
    });
  }
  WCHAR option[256];
  if (RulesLoaded(context) && ReadOption(context, u"PrintQualityGroup", option)) {
    context->rules->RunFeatureMacros(u"PrintQualityGroup", option, Param(context));
  }
  UpdateImageEnhancementButton(context);
  // The cover list is filled with argument 1 here, as when different paper is turned on.
  FillCoverList(model, 1);
  UpdateQualityTexts(context);
  if (m_mediaTypePopup) {
    FillMediaTypePopupList(Control(id::kType), context);
    SyncControls(dialog, context, 0);
  }
  if (context->plugin) {
    CFinishingPage& finishing = context->plugin->Finishing();
    // The Finishing page's layout is refreshed, and its poster control is enabled only when the
    // poster row is selected.
    finishing.RefreshLayoutControls();
    EnableWindow(finishing.m_posterControl, finishing.IsPosterRowSelected());
  }
  if (Checked(Control(id::kDifferentPaper))) SelectDefaultSection(context, dialog);
  UpdateSectionChangeFlags(context);
  FillSectionSourceList(context);
  ArrangePaperControls(context);
  EnableSectionTypeControls(context);
  FillSectionSourceList(context);
  if (quickSets) quickSets->MarkSettingsChanged(dialog);
  if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, Control(id::kPreviewDimensions));
  model->ApplyRollWidth(context->preview, context->rules);
  if (quickSets && Get<DWORD>(Pdm(context), kOffShortcutShown) != 0) {
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    if (quickSets->IsModified(copy)) Put<DWORD>(Work(context), kOffShortcutCustom, 1);
  }
  if (m_paperSizePopup) FillPaperSizePopupList(Control(id::kSize), context);
  int source = Selection(Control(id::kSource));
  // The rules' bin index follows the source combo, with 0 when nothing is selected.
  if (context->rules) context->rules->m_inputBinIndex = source < 0 ? 0 : static_cast<DWORD>(source);
  // QXPrintPreview is forced to False unless the printer is local and the committed devmode's
  // advanced-mode field equals 3.
  if (!model->IsLocalPrinter(Printer(context)) || Get<DWORD>(Pdm(context), kOffAdvancedMode) != 3) {
    SelectKeyword(context, u"QXPrintPreview", u"False");
  }
  RefreshPreview(dialog, false);
  RefreshDimensions(dialog, true);
}
