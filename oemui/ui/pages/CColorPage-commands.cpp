// CColorPage: the tab's control commands: check boxes and radio buttons, the lists, the preview's
// orientation toggle, the quick-set bar and the Advanced Color Settings dialog.
#include "CColorPage.h"
#include "ColorPageUtil.h"
#include "DialogIds.h"

using namespace colorpage;

namespace {

// Writes the combo box's current selection for the named feature into the model through BIND_STORE
// in document mode. The result is ignored by every caller.
int Commit(TabPageContext* c, LPCWSTR feature, HWND control) {
  return Model(c)->BindFeatureToComboBox(0, feature, control, nullptr, kDocMode, BIND_STORE, 0, 0, nullptr);
}

}  // namespace

INT_PTR CColorPage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id) {
  BYTE* work = Work(context);
  // BN_CLICKED handlers update the work buffer or model first, then call CheckChanged. Repaints
  // come last so the preview draws the new state.
  if (code == BN_CLICKED) {
    switch (id) {
      case cid::kGrayscale:
        OnGrayscaleClicked(context);
        // The print-quality group is synchronized only for the grayscale box, not for sepia. Sepia
        // instead re-applies the color space to grayscale.
        SyncPrintQualityGroup(context);
        ShowGrayscaleRadios(context);
        SyncGrayscaleRadios(context);
        CheckChanged(dialog, context);
        Repaint(dialog, cid::kPreviewPort, cid::kPreviewLand, false);
        return TRUE;
      case cid::kSepia:
        OnSepiaClicked(context);
        ShowGrayscaleRadios(context);
        SyncGrayscaleRadios(context);
        ApplyColorSpaceToGrayscale(context);
        CheckChanged(dialog, context);
        Repaint(dialog, cid::kPreviewPort, cid::kPreviewLand, false);
        return TRUE;
      case cid::kHighQuality:
      case cid::kBlackOnly:
      case cid::kPhotoCopy:
        SelectGrayscaleByRadio(context, Control(id));
        CheckChanged(dialog, context);
        return FALSE;
      case cid::kPreviewLand:
      case cid::kPreviewPort: OnOrientationClick(dialog, context); return FALSE;
      case cid::kAutomatic:
        // Automatic sets the flag to 1 and resets the tint defaults. Manual only clears the flag
        // and leaves the current values.
        Put<DWORD>(work, kOffTintwise, 1);
        ResetTintwiseDefaults(context);
        CheckChanged(dialog, context);
        return TRUE;
      case cid::kManual:
        Put<DWORD>(work, kOffTintwise, 0);
        CheckChanged(dialog, context);
        return TRUE;
      case cid::kSettings:
        RunColorSettingsSheet(dialog, context);
        // The tint items are written back after the settings sheet closes, whatever the answer.
        WriteTintwiseItems(context);
        CheckChanged(dialog, context);
        return TRUE;
      case cid::kAdvanced: OnAdvancedClicked(dialog, context); return FALSE;
      case cid::kAppManaged:
      case cid::kInputProfiles:
        ReadZrnColorMgmt(context);
        EnableZrnControls(context);
        CheckChanged(dialog, context);
        return FALSE;
      case cid::kBlackPoint:
        Put<DWORD>(work, kOffColorBlackPoint, Checked(Control(id)) ? 1 : 0);
        CheckChanged(dialog, context);
        return FALSE;
      case cid::kPantone:
        Put<DWORD>(work, kOffColorPantone, Checked(Control(id)) ? 1 : 0);
        CheckChanged(dialog, context);
        return FALSE;
      case cid::kPreviewDimensions:
        // Toggles between 0 and 1: any nonzero value becomes 0. The printed-on text is then
        // refreshed from the changed buffer.
        Put<DWORD>(work, kOffA4Region, Get<DWORD>(work, kOffA4Region) ? 0 : 1);
        ShowPrintedOnText(work, context->settings, Control(cid::kPreviewDimensions));
        return FALSE;
      case cid::kHelp:
        ShowContextHelp(Control(cid::kHelp), cid::kHelp, 15243, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath));
        return FALSE;
      case cid::kQuickSetSave:
        // The page is synchronized into the work buffer before saving, so the saved quick set
        // holds what the controls show.
        SyncPage(context, 2);
        if (context->plugin) {
          context->plugin->QuickSets().OnSave(dialog, Control(cid::kQuickSetCombo), Control(cid::kQuickSetSave),
                                              Control(cid::kQuickSetDelete), work, Model(context)->m_rightToLeft);
        }
        return TRUE;
      case cid::kQuickSetDelete:
        if (context->plugin) {
          context->plugin->QuickSets().OnDelete(dialog, Control(cid::kQuickSetCombo), Control(cid::kQuickSetSave),
                                                Control(cid::kQuickSetDelete));
        }
        return FALSE;
      default: return FALSE;
    }
  }
  if (code == CBN_SELCHANGE) {
    switch (id) {
      // These cases commit and then break to the shared CheckChanged below. Cases that return
      // early are handled by their own methods.
      case cid::kCmykInks: Commit(context, u"CMYKInks", Control(id)); break;
      case cid::kRgbColor: Commit(context, u"RGBColor", Control(id)); break;
      case cid::kQxCmyk: Commit(context, u"QXCMYK", Control(id)); break;
      case cid::kQxRgb: Commit(context, u"QXRGB", Control(id)); break;
      case cid::kIntent:
        Commit(context, u"QXIntent", Control(id));
        EnableZrnControls(context);
        break;
      case cid::kEmulation:
        Commit(context, u"QXEmulatedPrinters", Control(id));
        EnableZrnControls(context);
        break;
      case cid::kCartridges: OnCartridgeChanged(dialog, context); return FALSE;
      case cid::kColorSpace: OnColorSpaceChosen(dialog, context); return FALSE;
      case cid::kQuickSetCombo: OnQuickSetPicked(dialog, context); return FALSE;
      default: return FALSE;
    }
    CheckChanged(dialog, context);
    return FALSE;
  }
  if (code == CBN_EDITCHANGE && id == cid::kQuickSetCombo && context->plugin) {
    context->plugin->QuickSets().OnNameEdited(Control(cid::kQuickSetCombo), Control(cid::kQuickSetSave),
                                              Control(cid::kQuickSetDelete));
    return FALSE;
  }
  // Only these two combos have their drop-down width fitted before opening.
  if (code == CBN_DROPDOWN && (id == cid::kQuickSetCombo || id == cid::kQxCmyk)) FitComboDropWidth(Control(id));
  return FALSE;
}

void CColorPage::OnCartridgeChanged(HWND dialog, TabPageContext* context) {
  // The commit comes first so that item->Sel already holds the new choice. It is compared with the
  // baseline and flags the quick sets only on a difference; the flag is never cleared here.
  Commit(context, u"QXInstalledPrintCartridges", Control(cid::kCartridges));
  POPTITEM item = Item(context, u"QXInstalledPrintCartridges");
  if (item && context->plugin && item->Sel != Model(context)->m_selectionBaseline[kBaseCartridges]) {
    context->plugin->QuickSets().m_cartridgeChosen = 1;
  }
  if (context->plugin) {
    WCHAR profile[260] = {};
    // The size is in bytes: 260 WCHARs. The last character is forced to zero afterwards so the
    // text stays terminated whatever the call wrote.
    ULONG size = sizeof(profile);
    FLONG flags = 0;
    auto* sheet = Sheet(context);
    context->plugin->QueryColorProfile(Printer(context), sheet->poemuiobj, m_devmode, sheet->pOEMDM, 0, profile, &size,
                                       &flags);
    profile[259] = 0;
    SetWindowTextW(Control(cid::kProfileName), profile);
  }
  CheckChanged(dialog, context);
}

void CColorPage::OnAdvancedClicked(HWND dialog, TabPageContext* context) {
  // The advanced dialog receives this page's string module, heap cell and sheet parameters before
  // it opens. It is modal and gets the same context.
  m_advancedDlg.SetStringModule(StringModule());
  m_advancedDlg.m_heapCell = m_heapCell;
  m_advancedDlg.m_sheetParams = m_sheetParams;
  WORD templateId = Model(context)->m_rightToLeft ? IDD_DLG_ADV_COLOR_SETTING_RTL : IDD_DLG_ADV_COLOR_SETTING;
  INT_PTR answer = DialogBoxParamW(static_cast<HINSTANCE>(Sheet(context)->hModule), MAKEINTRESOURCEW(templateId), dialog,
                                   &AdvColorSettingDlgProc, reinterpret_cast<LPARAM>(context));
  // Only OK re-applies the color space to grayscale and checks for changes. Cancel leaves the page
  // untouched.
  if (answer != IDOK) return;
  ApplyColorSpaceToGrayscale(context);
  CheckChanged(dialog, context);
}

void CColorPage::OnOrientationClick(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  // A stored 2 becomes 1, and any other value becomes 2. The option index is 1 when the new value
  // is 2, otherwise 0.
  short orientation = Get<short>(work, kOffOrientation) == 2 ? 1 : 2;
  Put<short>(work, kOffOrientation, orientation);
  int index = orientation == 2 ? 1 : 0;
  model->SelectOptionByDMPubID(Param(context), 103, -1, index);
  SelectOrientationItems(context, index);
  CFeatureModel::AlignBookletFlipUp(work);
  CheckChanged(dialog, context);
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, Control(cid::kPreviewDimensions));
  Repaint(dialog, cid::kPreviewDimensions, cid::kPreviewDimensions, false);
  Repaint(dialog, cid::kPreviewPort, cid::kPreviewLand, true);
  int code = Get<int>(work, kOffPagesPerSheet);
  bool landscape = orientation == 2;
  // Two or four pages per sheet turn the printed sheet, so focus goes to the opposite preview
  // button. For example, orientation 2 with code 4 focuses the portrait button.
  if (code == 2 || code == 4) landscape = !landscape;
  SetFocus(Control(landscape ? cid::kPreviewLand : cid::kPreviewPort));
}

void CColorPage::OnQuickSetPicked(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  HWND combo = Control(cid::kQuickSetCombo), save = Control(cid::kQuickSetSave), del = Control(cid::kQuickSetDelete);
  if (quickSets) {
    // The pick is applied first, running the media-type macros through the callback. Everything
    // below refreshes this page and the paper and finishing tabs from the model that the pick
    // changed.
    quickSets->ApplyPick(dialog, combo, save, del, context->plugin, [&] {
      if (context->rules) context->rules->RunMediaTypeMacros(Param(context));
    });
  }
  RefreshFromModel(context);
  if (context->plugin && context->plugin->PaperMediaTab()) {
    context->plugin->PaperMediaTab()->SyncDifferentPaperCheck(context->plugin->PaperMediaContext());
  }
  if (context->plugin) {
    CFinishingPage& finishing = context->plugin->Finishing();
    finishing.RefreshLayoutControls();
    EnableWindow(finishing.m_posterControl, finishing.IsPosterRowSelected());
  }
  ShowColorSpaceControls(context);
  ApplyColorSpaceToGrayscale(context);
  ApplyColorSpaceToSepia(context);
  EnableZrnControls(context);
  if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, Control(cid::kPreviewDimensions));
  model->ApplyRollWidth(context->preview, context->rules);
  if (quickSets && Get<DWORD>(Pdm(context), kOffShortcutShown) != 0) {
    // The work buffer is compared through a full-size copy. If the settings differ from the picked
    // quick set, they are marked custom, but only when the shortcut is shown.
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    if (quickSets->IsModified(copy)) Put<DWORD>(Work(context), kOffShortcutCustom, 1);
  }
  // Print preview is forced to False unless the printer is local and the advanced mode is 3.
  if (!(model->IsLocalPrinter(Printer(context)) && Get<DWORD>(Pdm(context), kOffAdvancedMode) == 3)) {
    SelectKeyword(context, u"QXPrintPreview", u"False");
  }
  if (quickSets) quickSets->MarkSettingsChanged(dialog);
  Repaint(dialog, cid::kPreviewPort, cid::kPreviewLand, false);
}
