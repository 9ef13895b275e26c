// CEffectsPage: the page object and its dialog procedure: initialisation, the sheet's
// notifications, the command dispatch, painting, the change check, the preview state and help.
#include "CEffectsPage.h"

#include <algorithm>

#include "CProcScope.h"
#include "EffectsUtil.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace fx;

CEffectsPage::CEffectsPage() = default;

// Releases the paper-name buffer that LoadPaperNames allocated.
CEffectsPage::~CEffectsPage() { FreePaperNames(); }

namespace {

// Brings the Paper/Quality tab's "Use Different Paper/Covers" in line with the settings (nothing
// without that tab).
void SyncPaperQuality(TabPageContext* context) {
  // Does nothing without the Paper/Quality tab. The tab's context is passed as a local copy, so
  // changes made through the copy's own fields do not reach the stored context.
  CPaperMediaPage* paper = context->plugin ? context->plugin->PaperMediaTab() : nullptr;
  if (!paper) return;
  TabPageContext paperContext = *context->plugin->PaperMediaContext();
  paper->SyncDifferentPaperCheck(&paperContext);
}

}  // namespace

INT_PTR CALLBACK EffectsPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Plain function that forwards each message to the static member procedure.
  return CEffectsPage::EffectsPageDlgProc(dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK CEffectsPage::EffectsPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The whole message handling runs through platform::Guarded, which is given FALSE as its
  // fallback result. A CProcScope lives for the duration of each message.
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        // WM_INITDIALOG finds its context through lParam; all later messages find it through the
        // dialog window. Messages arriving with no context return FALSE.
        TabPageContext* context = CTabData::InitPageContextOf(lParam);
        if (!context) return FALSE;
        return PageOf(context)->OnInitDialog(dialog, context);
      }
      case WM_SETCURSOR: return CTabData::SetPreviewCursor(dialog, ids::kPreviewLand, ids::kPreviewPort);
      case WM_DRAWITEM: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        // Owner-draw requests erase and repaint the preview buttons, then repaint the dimensions
        // caption.
        PageOf(context)->RepaintPreview(true);
        Repaint(dialog, ids::kPreviewDimensions, ids::kPreviewDimensions, false);
        return FALSE;
      }
      case WM_NOTIFY: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context || !lParam) return FALSE;
        return PageOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      }
      case WM_COMMAND: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        CEffectsPage* page = PageOf(context);
        auto* sheet = static_cast<POEMUIPSPARAM>(page->m_sheetParams);
        // The scratch block of every command.
        if (sheet->hOEMHeap && !page->m_heapCell) page->m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
        if (sheet->hOEMHeap && !page->m_heapCell) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        WORD id = LOWORD(wParam), code = HIWORD(wParam);
        page->OnCommand(dialog, context, code, id);
        // TRUE is returned only for clicks on First Page Only, Edit and QuickSet Save; every other
        // command returns FALSE.
        return code == BN_CLICKED && (id == ids::kFirstPageOnly || id == ids::kEditWatermark ||
                                      id == ids::kQuickSetSave)
                   ? TRUE
                   : FALSE;
      }
      case WM_HSCROLL: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        // Only messages from the percent scroll bar are forwarded; other horizontal scroll
        // messages are ignored.
        if (reinterpret_cast<HWND>(lParam) == PageOf(context)->hwndPercentScroll) PageOf(context)->OnScroll(context, wParam);
        return FALSE;
      }
      case WM_PAINT: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        PageOf(context)->OnPaint(dialog, context);
        return FALSE;
      }
      case WM_ERASEBKGND:
        CTabData::PageContextOf(dialog);
        return FALSE;
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        PageOf(context)->OnHelp(dialog, context, msg, wParam, lParam);
        // WM_HELP reports TRUE; WM_CONTEXTMENU reports FALSE after the same help handling.
        return msg == WM_HELP ? TRUE : FALSE;
      }
      default: return FALSE;
    }
  });
}

BOOL CEffectsPage::OnInitDialog(HWND dialog, TabPageContext* context) {
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (context->plugin) SetStringModule(context->plugin->StatusModule());
  // If the heap cell cannot be allocated, initialisation stops before any control is looked up and
  // FALSE is returned.
  if (sheet->hOEMHeap) m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if (sheet->hOEMHeap && !m_heapCell) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CFeatureModel* model = Model(context);
  hwndPage = dialog;
  m_pageWindow = dialog;
  GetControls(dialog);
  SetControlTexts();
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  if (quickSets) quickSets->SetBarTexts(dialog, &hwndQsGroup, &hwndQsCombo, &hwndQsSave, &hwndQsDelete);
  // The printer name is copied from the settings' portName, truncated to 255 characters.
  if (context->settings) lstrcpynW(m_printerName, context->settings->portName, 256);
  m_devmode = sheet->pPublicDM;
  // m_titleMarked makes sure the version is appended to the title only once per model, however
  // many times the page is created.
  if (!model->m_titleMarked) {
    model->AppendVersionToTitle(dialog);
    model->m_titleMarked = 1;
  }
  // Large-format printers allow scales up to 1000 with a four-digit percent edit, and scale-to-fit
  // is turned off.
  if (LargeFormat(context)) {
    nMaxScale = 1000;
    nPercentDigits = 4;
    bFitAllowed = FALSE;
  }
  LoadPaperNames();
  // The working copy is read from the devmode once the core driver's tree exists, after the page
  // set was built: the watermark it names is checked against the list again.
  CheckWatermarkSelection(context);
  UpdateDiagonalAngle(context);
  PrepareWatermarks(context);
  m_watermarks.InitNameSlots();
  ShowMarginControls(context);
  RefreshControls(dialog, context, 0);
  // The percent edit is limited to nPercentDigits characters, which is 4 in large-format mode.
  SendMessageW(hwndPercentEdit, EM_LIMITTEXT, static_cast<WPARAM>(nPercentDigits), 0);
  HookPreviewDimensionsControl();
  // A four-digit edit is widened by 5 pixels, keeping its position and z-order.
  if (nPercentDigits == 4) {
    RECT r{};
    int width = 0, height = 0;
    GetControlRect(dialog, hwndPercentEdit, &r, &width, &height);
    SetWindowPos(hwndPercentEdit, nullptr, 0, 0, width + 5, height, SWP_NOMOVE | SWP_NOZORDER);
  }
  if (quickSets) {
    // SyncSelection is given a copy of the working block of PrivateDevmode::kSize bytes, not the
    // block itself.
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, hwndQsCombo, hwndQsSave, hwndQsDelete, kPageKind);
  }
  model->ApplyRollWidth(context->preview, context->rules);
  // The context is stored in DWLP_USER only after every step above has succeeded.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  return TRUE;
}

void CEffectsPage::GetControls(HWND dialog) {
  // Controls missing from the template get null handles; SetControlTexts skips null windows.
  auto c = [dialog](int id) { return GetDlgItem(dialog, id); };
  hwndDestPaper = c(ids::kDestPaper);
  hwndScaleToFit = c(ids::kScaleToFit);
  hwndPercentEdit = c(ids::kPercent);
  hwndPercentScroll = c(ids::kScroll);
  hwndWatermarkCombo = c(ids::kWatermarks);
  hwndFirstPageOnly = c(ids::kFirstPageOnly);
  hwndWatermarkGroup = c(ids::kWatermarkGroup);
  hwndResizingGroup = c(ids::kResizeGroup);
  hwndEditWatermark = c(ids::kEditWatermark);
  hwndActualSize = c(ids::kActualSize);
  hwndPrintDocOn = c(ids::kPrintDocOn);
  hwndScaling = c(ids::kScaling);
  hwndQsDelete = c(ids::kQuickSetDelete);
  hwndQsSave = c(ids::kQuickSetSave);
  hwndQsCombo = c(ids::kQuickSetCombo);
  hwndQsGroup = c(ids::kQuickSetGroup);
  hwndPreviewDimensions = c(ids::kPreviewDimensions);
  hwndMarginGroup = c(ids::kMarginGroup);
  hwndEmulateMargins = c(ids::kEmulateMargins);
  hwndSymmetricMargins = c(ids::kSymmetricMargins);
  hwndMinimizeMargins = c(ids::kMinimizeMargins);
  hwndCenterOnPage = c(ids::kCenterOnPage);
  m_helpButton = c(ids::kHelp);
  m_portraitButton = c(ids::kPreviewPort);
  m_landscapeButton = c(ids::kPreviewLand);
}

void CEffectsPage::SetControlTexts() {
  // Each entry pairs a control with a string id and a literal, and all three are passed to
  // SetWindowTextById; controls missing from the template are skipped.
  const struct {
    HWND window;
    DWORD id;
    LPCWSTR text;
  } texts[] = {
      {hwndResizingGroup, 3038, u"Resizing Options"},   {hwndActualSize, 3321, u"Actu&al Size"},
      {hwndPrintDocOn, 806, u"Pr&int Document On"},     {hwndScaleToFit, 807, u"&Scale to Fit"},
      {hwndScaling, 808, u"% of N&ormal Size"},         {hwndCenterOnPage, 4747, u"Center On Page"},
      {hwndMarginGroup, 4717, u"Margins"},              {hwndEmulateMargins, 896, u"Emulate Brevisto Margins"},
      {hwndSymmetricMargins, 897, u"Symmetrical Margins"}, {hwndMinimizeMargins, 4038, u"Minimize Margin"},
      {hwndWatermarkGroup, 809, u"Watermarks"},         {hwndFirstPageOnly, 810, u"First Page Only"},
      {hwndEditWatermark, 811, u"&Edit..."},            {m_portraitButton, 3072, u"Portrait"},
      {m_landscapeButton, 3073, u"Landscape"},          {m_helpButton, 797, u"&Help"},
  };
  for (const auto& t : texts) {
    if (t.window) SetWindowTextById(t.id, t.window, t.text);
  }
}

void CEffectsPage::RefreshControls(HWND, TabPageContext* context, int mode) {
  // Mode 0 pushes the model into the controls and refills the quick-set combo, mode 2 writes the
  // controls back to the model, and any other mode does nothing.
  if (mode == 0) {
    RefreshFromModel(context);
    if (context->plugin) context->plugin->QuickSets().FillComboBox(hwndQsCombo, hwndQsSave, hwndQsDelete);
  } else if (mode == 2) {
    ReadControlsToModel(hwndPage, context);
  }
}

// The destination paper list is filled first. The sheet parameters, heap cell and devmode are then
// shared with the watermark object before its combo is filled.
void CEffectsPage::PrepareWatermarks(TabPageContext* context) {
  FillDestPaperList(context);
  m_watermarks.m_sheetParams = m_sheetParams;
  m_watermarks.m_heapCell = m_heapCell;
  m_watermarks.m_devmode = m_devmode;
  FillWatermarkCombo();
}

BOOL CEffectsPage::LoadPaperNames() {
  // Old names are freed first, so every failure path leaves the list empty with a count of 0.
  FreePaperNames();
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (!sheet) return FALSE;
  DWORD count = 0;
  WCHAR* names = nullptr;
  if (!GetPaperNames(sheet->pPrinterName, m_printerName, m_devmode, &count, &names) || !names) {
    LocalFree(names);
    return FALSE;
  }
  // One zeroed entry more than the count.
  pPaperNames = static_cast<WCHAR*>(LocalAlloc(LPTR, (static_cast<size_t>(count) + 1) * 64 * sizeof(WCHAR)));
  if (!pPaperNames) {
    LocalFree(names);
    return FALSE;
  }
  std::memcpy(pPaperNames, names, static_cast<size_t>(count) * 64 * sizeof(WCHAR));
  // Each entry's last character is forced to 0, so a name filling all 64 WCHARs still ends inside
  // its slot.
  for (DWORD i = 0; i < count; ++i) pPaperNames[i * 64 + 63] = 0;
  nPaperNameCount = static_cast<int>(count);
  LocalFree(names);
  return TRUE;
}

void CEffectsPage::FreePaperNames() {
  LocalFree(pPaperNames);
  pPaperNames = nullptr;
  nPaperNameCount = 0;
}

void CEffectsPage::RepaintPreview(bool erase, bool caption) {
  // Does nothing until initialisation has set hwndPage. Repaints the preview button range, and
  // also the dimensions caption when the caption flag is set.
  if (!hwndPage) return;
  Repaint(hwndPage, ids::kPreviewPort, ids::kPreviewLand, erase);
  if (caption) Repaint(hwndPage, ids::kPreviewDimensions, ids::kPreviewDimensions, false);
}

void CEffectsPage::ShowCaption(TabPageContext* context) {
  ShowPrintedOnText(Work(context), context->settings, hwndPreviewDimensions);
}

// ---- Notifications ----

INT_PTR CEffectsPage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  switch (header->code) {
    case PSN_SETACTIVE: {
      // If a duplex unit and manual duplex are both available, and neither the duplex field nor
      // the manual duplex field is 1, the duplex option and manual duplex are selected when the
      // page opens.
      ApplySendAsBitmapRule(context, true);
      if (model->IsDuplexUnitAvailable(0) && model->IsManualDuplexAvailable() && Get<short>(work, kOffDuplex) != 1 &&
          Get<DWORD>(work, kOffManualDuplex) != 1) {
        model->SelectOptionByDMPubID(Param(context), DMPUB_DUPLEX, -1, 0);
        model->SelectManualDuplex(TRUE);
      }
      // Paper or orientation may have changed on another tab, so the diagonal angle, diagonal
      // entries, paper list and margins are recomputed before the controls are refreshed.
      UpdateDiagonalAngle(context);
      UpdateDiagonalEntries(context);
      FillDestPaperList(context);
      ShowMarginControls(context);
      ApplyBorderlessPhoto(context);
      RefreshControls(dialog, context, 0);
      SyncPaperQuality(context);
      ShowCaption(context);
      // m_pagePosition keeps the highest position of any page that has been activated.
      if (context->position > model->m_pagePosition) model->m_pagePosition = context->position;
      RepaintPreview(true);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 0;
    }
    case PSN_KILLACTIVE: {
      if (model->IsDuplexUnitAvailable(0) && model->IsManualDuplexAvailable()) {
        model->ApplyManualDuplexRules();
        model->ApplyManualDuplexRangeRule();
      }
      // An empty percent edit is refilled from the stored scale, and a value below nMinScale is
      // raised to it, before mode 2 writes the controls to the model.
      if (Enabled(hwndPercentEdit)) {
        if (GetWindowTextLengthW(hwndPercentEdit) == 0) SetPercent(static_cast<int>(W32(context, kOffScalePercent)));
        if (PercentValue() < nMinScale) SetPercent(nMinScale);
      }
      RefreshControls(dialog, context, 2);
      // A FALSE result lets the sheet leave the page.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      return 0;
    }
    case PSN_APPLY: {
      // The position is read before the rules run. The sheet receives whatever FinishPageApply
      // returns.
      int index = context->position;
      UpdateDiagonalAngle(context);
      if (context->plugin) context->plugin->QuickSets().ResetPendingName();
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      return CTabData::FinishPageApply(dialog, context, index);
    }
    case PSN_RESET:
      // Cancelling marks this page unchanged and frees the paper names; the destructor frees them
      // again safely because the pointer is nulled.
      SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      FreePaperNames();
      return 0;
    default: return FALSE;
  }
}

// ---- Commands ----

void CEffectsPage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id) {
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  // Drop-down widening applies only to the watermark, destination paper and quick-set combos.
  if (code == CBN_DROPDOWN && (id == ids::kWatermarks || id == ids::kDestPaper || id == ids::kQuickSetCombo)) {
    FitComboDropWidth(GetDlgItem(dialog, id));
    return;
  }
  if (code == CBN_SELCHANGE) {
    if (id == ids::kWatermarks) OnWatermarkChosen(dialog, context);
    if (id == ids::kDestPaper) OnDestPaperChanged(context);
    if (id == ids::kQuickSetCombo) OnQuickSetPicked(dialog, context);
    return;
  }
  if (code == CBN_EDITCHANGE && id == ids::kQuickSetCombo) {
    if (quickSets) quickSets->OnNameEdited(hwndQsCombo, hwndQsSave, hwndQsDelete);
    return;
  }
  if (id == ids::kPercent) {
    if (code == EN_CHANGE) OnPercentChanged(context);
    if (code == EN_KILLFOCUS) OnPercentLeft(context);
    return;
  }
  // Everything after this point handles button clicks only.
  if (code != BN_CLICKED) return;
  switch (id) {
    case ids::kHelp:
      ShowContextHelp(m_helpButton, ids::kHelp, 15243, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath));
      break;
    case ids::kPreviewLand:
    case ids::kPreviewPort: OnOrientationClick(dialog, context); break;
    case ids::kEmulateMargins:
    case ids::kSymmetricMargins:
    case ids::kMinimizeMargins: OnMarginClicked(dialog, context, id); break;
    case ids::kCenterOnPage: OnCenterOnPage(dialog, context); break;
    case ids::kFirstPageOnly: OnFirstPageOnly(dialog, context); break;
    case ids::kEditWatermark: OnEditWatermark(dialog, context); break;
    case ids::kScaleToFit: OnScaleToFit(context); break;
    case ids::kActualSize:
    case ids::kPrintDocOn:
    case ids::kScaling: {
      HWND radio = GetDlgItem(dialog, id);
      // A radio is acted on only if it is checked after the click.
      if (!Checked(radio)) break;
      if (id == ids::kActualSize) OnActualSize(context);
      if (id == ids::kPrintDocOn) OnPrintDocOn(context);
      if (id == ids::kScaling) OnScaling(context);
      CheckChanged(dialog, context);
      ShowCaption(context);
      RepaintPreview(true);
      break;
    }
    case ids::kPreviewDimensions: {
      BYTE* work = Work(context);
      // Toggles the caption units: a nonzero value becomes 0 and 0 becomes 1.
      Put<DWORD>(work, kOffPrintedOnUnits, Get<DWORD>(work, kOffPrintedOnUnits) ? 0 : 1);
      ShowCaption(context);
      break;
    }
    case ids::kQuickSetSave:
      // Controls are written to the model before the save, so the quick set is saved from the
      // current values.
      RefreshControls(dialog, context, 2);
      if (quickSets) {
        quickSets->OnSave(dialog, hwndQsCombo, hwndQsSave, hwndQsDelete, Work(context), Model(context)->m_rightToLeft);
      }
      break;
    case ids::kQuickSetDelete:
      if (quickSets) quickSets->OnDelete(dialog, hwndQsCombo, hwndQsSave, hwndQsDelete);
      break;
    default: break;
  }
}

void CEffectsPage::OnOrientationClick(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  // Orientation 2 becomes 1, and any other value becomes 2. Landscape maps to option index 1 and
  // portrait to 0.
  short orientation = Get<short>(work, kOffOrientation) == 2 ? 1 : 2;
  Put<short>(work, kOffOrientation, orientation);
  int index = orientation == 2 ? 1 : 0;
  POPTITEM own = nullptr;
  // If the plugin's own item 103 exists, it gets the same index and is flagged OPTIF_CHANGED.
  if (model->FindOemOptItemByDMPubID(Param(context), 103, &own) == HR_OK && own) {
    model->SelectOptionByDMPubID(Param(context), 103, -1, index);
    own->Sel = index;
    own->Flags |= OPTIF_CHANGED;
  }
  model->SelectOptionByDMPubID(Param(context), DMPUB_ORIENTATION, -1, index);
  CFeatureModel::AlignBookletFlipUp(work);
  CheckChanged(dialog, context);
  ShowCaption(context);
  Repaint(dialog, ids::kPreviewDimensions, ids::kPreviewDimensions, false);
  RepaintPreview(true);
  int code = Get<int>(work, kOffPagesPerSheet);
  bool landscape = orientation == 2;
  // Page-per-sheet codes 2 and 4 swap which preview button gets focus. Example: orientation 2 with
  // code 4 focuses the portrait button.
  if (code == 2 || code == 4) landscape = !landscape;
  SetFocus(landscape ? m_landscapeButton : m_portraitButton);
}

void CEffectsPage::OnQuickSetPicked(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  if (quickSets) {
    // The callback runs the media-type macros while the pick is applied, and only when rules
    // exist.
    quickSets->ApplyPick(dialog, hwndQsCombo, hwndQsSave, hwndQsDelete, context->plugin, [&] {
      if (context->rules) context->rules->RunMediaTypeMacros(Param(context));
    });
  }
  FillDestPaperList(context);
  RefreshFromModel(context);
  SyncPaperQuality(context);
  if (CFinishingPage* finishing = FinishingOf(context)) {
    finishing->RefreshLayoutControls();
    if (finishing->m_posterControl) EnableWindow(finishing->m_posterControl, finishing->IsPosterRowSelected());
  }
  model->ApplyRollWidth(context->preview, context->rules);
  // With the document-centric tab on, a working copy that differs from the quick set sets the
  // custom-settings field.
  if (quickSets && Get<DWORD>(Pdm(context), kOffDocCentricTab) != 0) {
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    if (quickSets->IsModified(copy)) P32(context, kOffCustomSettings, 1);
  }
  P32(context, kOffWatermarkIndex, static_cast<DWORD>(Selection(hwndWatermarkCombo)));
  ApplyBorderlessPhoto(context);
  ApplySendAsBitmapRule(context, false);
  // Print preview is turned off unless the printer is local and the advanced mode is 3.
  if (!model->IsLocalPrinter(Printer(context)) || Get<DWORD>(Pdm(context), kOffAdvancedMode) != 3) {
    SelectKeyword(context, u"QXPrintPreview", u"False");
  }
  if (quickSets) quickSets->MarkSettingsChanged(dialog);
  RepaintPreview(true);
}

// ---- Change check, painting, preview state, help ----

int CEffectsPage::CheckChanged(HWND dialog, TabPageContext* context) {
  BYTE* pdm = Pdm(context);
  // Without the devmode, no sheet message is sent and 0 is returned with ERROR_INVALID_DATA.
  if (!pdm) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  bool changed = false;
  for (size_t offset : {kOffFitToOther, kOffFitPaper, kOffScaleChoice, kOffWatermarkIndex, kOffWatermarkFirstPage}) {
    if (Get<DWORD>(pdm, offset) != Get<DWORD>(work, offset)) changed = true;
  }
  // The scale percent counts only while its edit is enabled.
  if (Enabled(hwndPercentEdit) && Get<DWORD>(pdm, kOffScalePercent) != Get<DWORD>(work, kOffScalePercent)) {
    changed = true;
  }
  if (Get<short>(pdm, kOffOrientation) != Get<short>(work, kOffOrientation)) changed = true;
  // The margin boxes against the selections recorded when the sheet opened.
  const struct {
    LPCWSTR feature;
    HWND box;
    size_t baseline;
  } boxes[] = {{u"QXEmulateBrevistoMargins", hwndEmulateMargins, 5},
               {u"QXSymmetricMargins", hwndSymmetricMargins, 6},
               {u"QXMinimizeMargins", hwndMinimizeMargins, 7},
               {u"QXCenterOnPage", hwndCenterOnPage, 9}};
  for (const auto& b : boxes) {
    DWORD differs = 0;
    if (b.box &&
        model->BindFeatureToComboBox(0, b.feature, b.box, &differs, kDocMode, BIND_COMPARE, 1,
                                     model->m_selectionBaseline[b.baseline], nullptr) == HR_OK &&
        differs) {
      changed = true;
    }
  }
  if (m_watermarks.m_bChanged) {
    changed = true;
    // The watermark flag is consumed here, so one edit counts only until the next check.
    m_watermarks.m_bChanged = 0;
  }
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  // A quick-set change marks the sheet changed but does not change this method's return value.
  bool sheetChanged = quickSets && quickSets->m_settingsChanged == 1;
  SendMessageW(GetParent(dialog), changed || sheetChanged ? PSM_CHANGED : PSM_UNCHANGED,
               reinterpret_cast<WPARAM>(dialog), 0);
  if (quickSets) {
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, work, sizeof(copy));
    quickSets->SyncSelection(copy, hwndQsCombo, hwndQsSave, hwndQsDelete, kPageKind);
    if (Get<DWORD>(pdm, kOffDocCentricTab) != 0 && quickSets->IsModifiedOnSubPage(copy, kPageKind)) {
      P32(context, kOffCustomSettings, 1);
    }
  }
  return changed ? 1 : 0;
}

void CEffectsPage::OnPaint(HWND dialog, TabPageContext* context) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog, &ps);
  HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
  // The logo is drawn only when both the paint DC and the UI module exist.
  if (dc && ui) DrawBitmapWithMask(dialog, dc, 103, 104, ids::kLogo, static_cast<HINSTANCE>(ui));
  EndPaint(dialog, &ps);
  // The preview state is rebuilt after EndPaint. bWatermarkDirty is cleared last, so a cancelled
  // Edit rereads the entry on exactly one paint.
  UpdatePreviewState(context);
  if (context->preview) {
    context->preview->SetPreviewState(&previewState);
    context->preview->Paint();
  }
  bWatermarkDirty = FALSE;
}

void CEffectsPage::UpdatePreviewState(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  PreviewState& s = previewState;
  s.hwndPreviewPort = m_portraitButton;
  s.hwndPreviewLand = m_landscapeButton;
  FillPreviewPageLayout(work, s);
  s.nStapleCode = model->GetStapleLocationCode();
  s.nPunchCode = model->GetPunchingCode();
  s.nFoldCode = model->GetFoldingCode();
  s.nPunchUnitCode = model->GetPunchUnitCode();
  // Without rotate-180 support the field keeps its previous value.
  if (model->HasRotate180()) s.bRotate180 = Get<int>(work, 1860);
  s.bRotate90 = Get<int>(work, kOffRotate90);
  s.bMirror = Get<int>(work, 1868);
  short paper = m_devmode ? m_devmode->dmPaperSize : 0;
  // Paper sizes 1 and 9 are DMPAPER_LETTER and DMPAPER_A4.
  s.bLetterOrA4 = paper == 1 || paper == 9;
  s.nAccessoryKind = PreviewAccessoryKind(model);
  // Fit-to-other-paper previews at 100 percent, whatever the edit shows.
  s.nScalePercent = Get<DWORD>(work, kOffFitToOther) ? 100 : PercentValue();
  s.bWatermarkFirstPageOnly = Checked(hwndFirstPageOnly) ? 1 : 0;
  // Runs before FillPreviewWatermark so the preview uses the current entry's values.
  if (bWatermarkDirty) RereadWatermarkChoice(context);
  FillPreviewWatermark(&s, context->settings, work);
  s.bGrayscale = Get<int>(work, kOffPrintColorAsGray);
  s.bSepia = Get<int>(work, 192);
  s.bColorDevice = Get<DWORD>(work, kOffColorMode) == 2;
  s.nUiKind = Get<int>(work, kOffAdvancedMode);
  s.nEconoMode = model->IsEconoModeOn();
  s.bFlipPagesUp = Get<int>(work, kOffFlipUp);
  s.bNoWatermark = IsNoWatermark(this, s.szWatermarkText);
  LONG w = 0, h = 0;
  // Document dimensions are zeroed first, so a failed lookup leaves 0 × 0. Destination dimensions
  // are updated only when fitting to paper and the lookup succeeds; otherwise they keep their
  // earlier values.
  s.nDocPaperWidth = s.nDocPaperHeight = 0;
  if (LookupPaperDimensions(DocumentPaperId(), &w, &h, context->settings)) {
    s.nDocPaperWidth = w;
    s.nDocPaperHeight = h;
  }
  s.bScaleToFit = Get<int>(work, kOffScaleChoice);
  s.bFitToPaper = Get<int>(work, kOffFitToOther);
  if (s.bFitToPaper == 1 && LookupPaperDimensions(DestPaperId(context), &w, &h, context->settings)) {
    s.nDestPaperWidth = w;
    s.nDestPaperHeight = h;
  }
  int posterCode = 0;
  s.bPoster = model->IsPosterPrintingSelected(&posterCode);
  s.nPosterOption = posterCode;
  if (model->IsPosterPrintingOn()) {
    FillPreviewPosterTiles(s, work, posterCode);
  }
  FillPreviewPaperKinds(model, s);
  s.bHasContentOrientation = HasFeature(context, u"QXContentOrientation") ? 1 : 0;
  s.bLargeFormat = LargeFormat(context) ? 1 : 0;
  s.nPdl = Get<int>(work, kOffPdl);
  FillPreviewRollOptions(context, s);
  FillPreviewRollPaper(context, s);
  s.bCenterOnPage = Checked(hwndCenterOnPage) ? 1 : 0;
  s.bSendAsBitmap24 = Get<int>(Pdm(context), kOffSendAsBitmap);
}

void CEffectsPage::BuildHelpTable(DWORD* table, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  auto lockedOr = [&](DWORD help, LPCWSTR lock) { return LockedOr(context, help, lock); };
  // Gives the help id found by BIND_PROBE, or the missing value when the probe does not succeed.
  auto featureHelp = [&](LPCWSTR feature, DWORD missing) -> DWORD {
    int help = -1;
    if (model->BindFeatureToComboBox(0, feature, nullptr, nullptr, kDocMode, BIND_PROBE, 0, 0, &help) != HR_OK) {
      return missing;
    }
    return static_cast<DWORD>(help);
  };
  const DWORD none = static_cast<DWORD>(-1);
  BYTE* work = Work(context);
  int code = Get<int>(work, kOffPagesPerSheet);
  // The orientation choice is inverted when pages-per-sheet is 2 or 4. Example: orientation 1 with
  // code 2 counts as turned and gives control 441.
  bool turned = (Get<short>(work, kOffOrientation) != 1) != (code == 2 || code == 4);
  const DWORD pairs[][2] = {
      {190, none},
      {499, lockedOr(14063, u"FitToOtherSizeChoice")},
      {197, 14080},
      {199, lockedOr(15144, u"ScalePageChoice")},
      {181, 14053},
      {501, 15052},
      {194, 15053},
      {183, none},
      {186, lockedOr(14089, u"Watermarks")},
      {187, lockedOr(14024, u"WMFirstPageOnly")},
      {188, 14091},
      {DWORD(turned ? 441 : 442), 14060},
      {409, 15054},
      {485, 15208},
      {489, 15209},
      {490, 15210},
      {483, none},
      {483, none},
      {500, 15282},
      {456, featureHelp(u"QXEmulateBrevistoMargins", none)},
      {458, featureHelp(u"QXSymmetricMargins", none)},
      {463, featureHelp(u"QXMinimizeMargins", 15318)},
      {827, none},
      {828, featureHelp(u"QXCenterOnPage", 15475)},
      {111, none},
      {889, none},
  };
  // The table is written as control/help pairs ending in two zeros: 26 pairs take 54 of the 64
  // slots in OnHelp.
  size_t n = 0;
  for (const auto& p : pairs) {
    table[n++] = p[0];
    table[n++] = p[1];
  }
  table[n++] = 0;
  table[n] = 0;
}

void CEffectsPage::OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The table is zero-filled, so any slots after the terminator stay 0.
  DWORD table[64] = {};
  BuildHelpTable(table, context);
  auto* helpFile = reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath);
  ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table, kHelpAnyWindow);
}
