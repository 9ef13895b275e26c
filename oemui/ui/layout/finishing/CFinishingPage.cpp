// CFinishingPage: the page object and its dialog procedure: initialisation, the sheet's
// notifications, the controls' commands, posters, booklets, orientation, quick sets, painting and
// context help.
#include "CFinishingPage.h"

#include "CProcScope.h"
#include "FinishingUtil.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace fin;

CFinishingPage::CFinishingPage() = default;

CFinishingPage::~CFinishingPage() = default;

namespace {

// Null when the context has no plugin; every caller checks before use.
CQuickSetManager* FinishingQuickSets(TabPageContext* c) { return c->plugin ? &c->plugin->QuickSets() : nullptr; }

// The Paper/Quality tab's page object with its context; null when the sheet has none.
CPaperMediaPage* FinishingPaperPage(TabPageContext* c, TabPageContext* copy) {
  // The caller's copy is only filled when a paper page exists, so callers pass it to the paper
  // page only after a non-null return.
  if (!c->plugin) return nullptr;
  TabPageContext* paper = c->plugin->PaperMediaContext();
  if (!paper || !paper->tab) return nullptr;
  *copy = *paper;
  return static_cast<CPaperMediaPage*>(paper->tab);
}

}  // namespace

// Every handler runs inside Guarded with FALSE as its fallback result. Messages other than
// WM_INITDIALOG fetch the page context from the dialog and return FALSE while it is absent.
INT_PTR CALLBACK FinishingPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        TabPageContext* context = CTabData::InitPageContextOf(lParam, CTabData::kNeedModel);
        if (!context) return FALSE;
        return FinishingOf(context)->OnInitDialog(dialog, context);
      }
      case WM_SETCURSOR: {
        if (!CTabData::PageContextOf(dialog)) return FALSE;
        return CTabData::SetPreviewCursor(dialog, kPreviewLand, kPreviewPort, true);
      }
      case WM_NOTIFY: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context || !lParam) return FALSE;
        return FinishingOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      }
      case WM_COMMAND: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        return FinishingOf(context)->OnCommand(dialog, context, HIWORD(wParam), LOWORD(wParam));
      }
      case WM_PAINT: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        FinishingOf(context)->OnPaint(dialog, context);
        return FALSE;
      }
      case WM_DRAWITEM: {
        if (!CTabData::PageContextOf(dialog)) return FALSE;
        // Owner drawing of the dimensions control refreshes the preview, then repaints that
        // control.
        RefreshPreview(dialog, true);
        Repaint(dialog, kPreviewDimensions, kPreviewDimensions, false);
        return FALSE;
      }
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        FinishingOf(context)->OnHelp(dialog, context, msg, wParam, lParam);
        // TRUE tells the dialog manager the help request was handled.
        return TRUE;
      }
      default: return FALSE;
    }
  });
}

// ---- Initialisation ----

INT_PTR CFinishingPage::OnInitDialog(HWND dialog, TabPageContext* context) {
  // m_sheetParams must be set before the dialog is created. A missing sheet or OEM devmode, or a
  // failed 4-byte heap allocation, fails initialisation with ERROR_INVALID_DATA.
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (!sheet) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (context->plugin) SetStringModule(context->plugin->StatusModule());
  if (sheet->hOEMHeap) m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if ((sheet->hOEMHeap && !m_heapCell) || !sheet->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  m_devmode = sheet->pPublicDM;
  m_pageWindow = dialog;
  m_context = context;
  CFeatureModel* model = Model(context);
  m_TileSelection.m_sheetParams = m_sheetParams;

  // Order matters: the handles come first and SaveControlRects runs before any arrangement moves a
  // control. The combos are filled before SyncControls selects rows in them.
  GetControlHandles(dialog);
  SetControlTexts(context);
  if (POPTITEM straight = Item(context, u"QXStraightPaperPath"); straight && straight->pName &&
                                                                 featuremodel::IsText(straight->pName)) {
    SetWindowTextW(m_hwndStraightPaperPath, straight->pName);
  }
  SaveControlRects();
  CQuickSetManager* quickSets = FinishingQuickSets(context);
  if (quickSets) {
    quickSets->SetBarTexts(dialog, &m_hwndQuickSetBar[3], &m_hwndQuickSetBar[2], &m_hwndQuickSetBar[1],
                           &m_hwndQuickSetBar[0]);
  }
  // The flag lives on the shared model, so the version is appended to the title once, not once per
  // initialisation.
  if (!model->m_titleMarked) {
    model->AppendVersionToTitle(dialog);
    model->m_titleMarked = 1;
  }
  FillComboBoxes(context);
  UpdateOptionalControls(context);
  SyncControls(dialog, context, 0);
  DWORD exists = 0, size = sizeof(exists);
  BYTE buffer[256];
  // size is an in/out byte count, so it is reset to the buffer size before the read. The duplex
  // lock applies only when the DMCExist value is present.
  size = sizeof(buffer);
  if (model->ReadPrinterData(Printer(context), u"DMCExist", buffer, &size) == ERROR_SUCCESS) ApplyDuplexLock(context);
  (void)exists;
  if (quickSets) {
    // The quick-set manager gets a copy of the work devmode, so nothing it does to the copy
    // reaches the working settings.
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, m_hwndQuickSetBar[2], m_hwndQuickSetBar[1], m_hwndQuickSetBar[0], kPageKind);
  }
  if (!IsPosterRowSelected(model, m_hwndPagesPerSheet)) EnableWindow(m_hwndSelectTiles, FALSE);
  if (!HasFeature(context, u"QXTilingSelection") && model->IsPosterPrintingOn()) {
    // Without a tiling-selection feature every tile flag is set to 1. The 25 flags, 4 bytes apart,
    // cover the n*n tiles read back in UpdatePreviewState.
    for (int i = 0; i < 25; ++i) Put<INT>(Work(context), kOffFinishingFlags + 4 * i, 1);
  }
  HookPreviewDimensionsControl();
  model->ApplyRollWidth(context->preview, context->rules);
  // The context pointer is stored in the dialog's user data only after all setup has run.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  SyncOrientationRadios(context);
  DisableForZeltorPaper(context);
  return TRUE;
}

void CFinishingPage::GetControlHandles(HWND dialog) {
  m_helpButton = GetDlgItem(dialog, kHelpButton);
  m_portraitButton = GetDlgItem(dialog, kPreviewPort);
  m_landscapeButton = GetDlgItem(dialog, kPreviewLand);
  m_hwndPageOrder = GetDlgItem(dialog, IDC_CBO_PAGE_ORDER);
  m_hwndBooklet = GetDlgItem(dialog, IDC_CBO_BOOKLET_PRINTING);
  m_hwndPagesPerSheet = GetDlgItem(dialog, IDC_CBO_PAGES_PER_SHEET);
  m_hwndPageOrderLabel = GetDlgItem(dialog, IDC_STA_PAGE_ORDER);
  m_hwndPageBorders = GetDlgItem(dialog, IDC_CHK_PAGE_BORDER);
  m_hwndBookletLabel = GetDlgItem(dialog, IDC_STA_BOOKLET);
  m_hwndDocOptionsGroup = GetDlgItem(dialog, IDC_GB_DOC_OPTIONS);
  m_hwndPagesPerSheetLabel = GetDlgItem(dialog, IDC_STA_PAGES_PER_SHEET);
  m_hwndRotate180 = GetDlgItem(dialog, IDC_CHK_ROTATED);
  m_hwndRotate90 = GetDlgItem(dialog, IDC_CHK_ROTATE90);
  m_hwndMirror = GetDlgItem(dialog, IDC_CHK_MIRROR);
  m_hwndDimensions = GetDlgItem(dialog, kPreviewDimensions);
  m_hwndDuplex = GetDlgItem(dialog, IDC_CHK_DUPLEX);
  m_hwndFlipPagesUp = GetDlgItem(dialog, IDC_CHK_FLIP_PAGES_UP);
  m_hwndStraightPaperPath = GetDlgItem(dialog, IDC_CHK_STRAIGHT_PAPER_PATH);
  m_hwndOrientationGroup = GetDlgItem(dialog, IDC_GB_ORIENTATION);
  m_hwndPortrait = GetDlgItem(dialog, IDC_RB_PORTRAIT);
  m_hwndLandscape = GetDlgItem(dialog, IDC_RB_LANDSCAPE);
  m_hwndSelectTiles = GetDlgItem(dialog, IDC_BTN_SELECT_TILES);
  m_posterControl = m_hwndSelectTiles;
  m_hwndQuickSetBar[0] = GetDlgItem(dialog, IDC_BTN_DELETE_PRESET);
  m_hwndQuickSetBar[1] = GetDlgItem(dialog, IDC_BTN_SAVE_PRESET);
  m_hwndQuickSetBar[2] = GetDlgItem(dialog, IDC_CBO_PRESET);
  m_hwndQuickSetBar[3] = GetDlgItem(dialog, IDC_GB_PRE_SETS);
  m_hwndPreserveLayout = GetDlgItem(dialog, IDC_CHK_PRESERVE_LAYOUT);
  m_hwndShowPreview = GetDlgItem(dialog, IDC_CHK_SHOW_PREVIEW_FIN);
  m_hwndPreviewGroup = GetDlgItem(dialog, IDC_GB_PREVIEW_PRINT_FIN);
  m_hwndAutoDuplexUnit = GetDlgItem(dialog, IDC_CHK_USE_AUTO_DUPLEX_UNIT);
}

// Each text is loaded by string id with the English text as fallback. Controls missing from the
// template have null handles and are skipped.
void CFinishingPage::SetControlTexts(TabPageContext* context) {
  HWND d = m_pageWindow;
  const struct {
    HWND window;
    DWORD id;
    LPCWSTR english;
  } texts[] = {
      {d, 813, u"Finishing"},
      {m_hwndDocOptionsGroup, 814, u"Document Options"},
      {m_hwndPagesPerSheetLabel, 815, u"Pages per Sheet"},
      {m_hwndPageBorders, 816, u"Print Page &Borders"},
      {m_hwndPageOrderLabel, 817, u"Page Order"},
      {m_hwndBookletLabel, 818, u"Booklet Printing:"},
      {m_helpButton, 797, u"&Help"},
      {m_hwndRotate180, 819, u"&Rotate by 180 degrees"},
      {m_hwndRotate90, 4521, u"Rotate by 90 &degrees"},
      {m_hwndMirror, 4618, u"&Mirror Image"},
      {m_hwndDuplex, 3000, u"Print &On Both Sides"},
      {m_hwndFlipPagesUp, 3001, u"&Flip Pages Up"},
      {m_hwndPreserveLayout, 3430, u"Preserve Lay&out"},
      {m_portraitButton, 3072, u"Portrait"},
      {m_landscapeButton, 3073, u"Landscape"},
      {m_hwndOrientationGroup, 3021, u"Orientation"},
      {m_hwndPortrait, 4150, u"Portra&it"},
      {m_hwndLandscape, 4151, u"La&ndscape"},
      {m_hwndSelectTiles, 3324, u"Select Tiles"},
      {m_hwndShowPreview, 4338, u"Show Print Preview"},
      {m_hwndPreviewGroup, 4337, u"Print Preview"},
  };
  for (const auto& t : texts) {
    if (t.window) SetWindowTextById(t.id, t.window, t.english);
  }
  if (HasFeature(context, u"QXUseAutoDuplexUnit")) {
    SetWindowTextById(4992, m_hwndAutoDuplexUnit, u"Use auto-duplex unit");
  }
}

// Row order is fixed: 4 page-order rows, 3 booklet rows (the third skipped for UI kind 2), 6
// pages-per-sheet rows, then one row per poster option. The poster-row arithmetic elsewhere
// depends on this order.
void CFinishingPage::FillComboBoxes(TabPageContext* context) {
  auto add = [this](HWND list, DWORD id) {
    WCHAR text[256] = {};
    // A failed load still adds an empty row, so indices stay aligned with the string ids.
    if (!LoadStringById(id, text)) text[0] = 0;
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  };
  SendMessageW(m_hwndPageOrder, CB_RESETCONTENT, 0, 0);
  SendMessageW(m_hwndBooklet, CB_RESETCONTENT, 0, 0);
  SendMessageW(m_hwndPagesPerSheet, CB_RESETCONTENT, 0, 0);
  for (DWORD id = 700; id <= 703; ++id) add(m_hwndPageOrder, id);
  for (DWORD id = 763; id <= 765; ++id) {
    if (id == 765 && UiKind(context) == 2) continue;
    add(m_hwndBooklet, id);
  }
  for (DWORD id = 3300; id <= 3305; ++id) add(m_hwndPagesPerSheet, id);
  POPTITEM posters = Item(context, u"QXPosterPrintingOption");
  if (Model(context)->IsPosterPrintingOn() && posters) {
    for (LONG i = 0; i < posters->pOptType->Count; ++i) {
      LPCWSTR name = OptionText(posters, i);
      // A null option text still adds an empty row, keeping the row index equal to the option
      // index.
      SendMessageW(m_hwndPagesPerSheet, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : u""));
    }
  }
  m_TileSelection.SetStringModule(m_stringModule);
}

// Mode 0 pushes the devmode into the controls and mode 2 reads the controls back; any other mode
// does nothing.
void CFinishingPage::SyncControls(HWND dialog, TabPageContext* context, int mode) {
  if (mode == 0) {
    RefreshLayoutControls(context);
    if (CQuickSetManager* quickSets = FinishingQuickSets(context)) {
      quickSets->FillComboBox(m_hwndQuickSetBar[2], m_hwndQuickSetBar[1], m_hwndQuickSetBar[0]);
    }
  } else if (mode == 2) {
    ReadControls(dialog, context);
  }
}

void CFinishingPage::SyncOrientationRadios(TabPageContext* context) {
  POPTITEM own = nullptr;
  if (Model(context)->FindOemOptItemByDMPubID(Param(context), kOwnOrientationId, &own) != HR_OK || !own) return;
  // Own-orientation Sel 1 means landscape. When the item is missing the radios keep their state.
  bool landscape = own->Sel == 1;
  Check(m_hwndLandscape, landscape);
  Check(m_hwndPortrait, !landscape);
}

void CFinishingPage::DisableForZeltorPaper(TabPageContext* context) {
  if (OptionIs(context, u"MediaType", u"QX_CD_ZELTOR_PAPER")) EnableWindow(m_hwndPagesPerSheet, FALSE);
}

// ---- Notifications ----

INT_PTR CFinishingPage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = Model(context);
  switch (header->code) {
    case PSN_SETACTIVE: {
      SyncControls(dialog, context, 0);
      UpdateDuplexControls(context);
      // m_pagePosition ends as the largest position of any tab that has been shown. PSN_APPLY
      // commits and exports only from that tab, so it happens once per apply.
      if (context->position > model->m_pagePosition) model->m_pagePosition = context->position;
      SyncOrientationRadios(context);
      TabPageContext paperContext{};
      // The Paper/Quality page is resynchronised with a copy of its own context.
      if (CPaperMediaPage* paper = FinishingPaperPage(context, &paperContext)) paper->SyncDifferentPaperCheck(&paperContext);
      if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, m_hwndDimensions);
      RefreshPreview(dialog, true);
      UpdateOptionalControls(context);
      EnableWindow(m_hwndSelectTiles, IsPosterRowSelected(model, m_hwndPagesPerSheet));
      if (LargeFormat(context) && WorkPdl(context) == PDL_QXGL2) UpdateRotate90ForRoll(context);
      DisableForZeltorPaper(context);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return FALSE;
    }
    case PSN_KILLACTIVE:
      // Reading back on deactivation writes the controls into the work devmode before another tab
      // refreshes from it.
      SyncControls(dialog, context, 2);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      return FALSE;
    // The duplex-path and colour rules run before the commit, and the pages-per-sheet rule after
    // it. A sheet result below 1 marks the page invalid.
    case PSN_APPLY: {
      int index = context->position;
      if (CQuickSetManager* quickSets = FinishingQuickSets(context)) quickSets->ResetPendingName();
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      if (index == model->m_pagePosition && context->plugin) context->plugin->CommitPagesToDevmode();
      model->ApplyPagesPerSheetRule(context->settings);
      if (CQuickSetManager* quickSets = FinishingQuickSets(context)) quickSets->m_settingsChanged = 0;
      LONG_PTR result = CTabData::SetSheetPageResult(context, index);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result < 1 ? PSNRET_INVALID : PSNRET_NOERROR);
      if (index == model->m_pagePosition && context->plugin) context->plugin->ExportDriverConfiguration(u"Printing/");
      return TRUE;
    }
    case PSN_RESET:
      SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      return FALSE;
    default: return FALSE;
  }
}

// ---- Commands ----

INT_PTR CFinishingPage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id) {
  // m_devmode is re-read on every command, so CheckChanged compares orientation against the
  // current public devmode.
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  m_devmode = sheet->pPublicDM;
  BYTE* work = Work(context);
  CQuickSetManager* quickSets = FinishingQuickSets(context);
  if (code == CBN_DROPDOWN) {
    // Only the booklet, pages-per-sheet and preset drop-downs are widened to fit their text.
    if (id == IDC_CBO_BOOKLET_PRINTING || id == IDC_CBO_PAGES_PER_SHEET || id == IDC_CBO_PRESET) {
      FitComboDropWidth(GetDlgItem(dialog, id));
    }
    return FALSE;
  }
  if (code == CBN_EDITCHANGE && id == IDC_CBO_PRESET) {
    if (quickSets) quickSets->OnNameEdited(m_hwndQuickSetBar[2], m_hwndQuickSetBar[1], m_hwndQuickSetBar[0]);
    return FALSE;
  }
  if (code == CBN_SELCHANGE) {
    switch (id) {
      case IDC_CBO_PAGES_PER_SHEET: OnPagesPerSheetChanged(dialog, context); break;
      case IDC_CBO_BOOKLET_PRINTING: OnBookletChanged(dialog, context); break;
      case IDC_CBO_PAGE_ORDER:
        Put<INT>(work, kOffPageOrder, Selection(m_hwndPageOrder));
        CheckChanged(dialog, context);
        RefreshPreview(dialog, true);
        break;
      case IDC_CBO_PRESET: OnQuickSetPicked(dialog, context); break;
      default: break;
    }
    return FALSE;
  }
  if (code != BN_CLICKED) return FALSE;
  // Stores the box as 1 or 0 at the given offset, then reports changes and refreshes the preview.
  auto takeCheck = [&](size_t offset, HWND box) {
    Put<INT>(work, offset, Checked(box) ? 1 : 0);
    CheckChanged(dialog, context);
    RefreshPreview(dialog, false);
  };
  switch (id) {
    case IDC_CHK_PAGE_BORDER: takeCheck(kOffPageBorders, m_hwndPageBorders); break;
    case IDC_CHK_ROTATED: takeCheck(kOffRotate180, m_hwndRotate180); break;
    case IDC_CHK_MIRROR: takeCheck(kOffMirror, m_hwndMirror); break;
    case IDC_CHK_ROTATE90:
      takeCheck(kOffRotate90, m_hwndRotate90);
      if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, m_hwndDimensions);
      break;
    case IDC_CHK_SHOW_PREVIEW_FIN:
      Select(context, u"QXPrintPreview", Checked(m_hwndShowPreview) ? 1 : 0);
      CheckChanged(dialog, context);
      break;
    case kPreviewDimensions:
      // Toggles the printed-on units between 0 and 1 and redraws the text.
      Put<DWORD>(work, kOffPrintedOnUnits, Get<DWORD>(work, kOffPrintedOnUnits) ? 0 : 1);
      ShowPrintedOnText(work, context->settings, m_hwndDimensions);
      break;
    case IDC_CHK_DUPLEX: OnDuplexClicked(dialog, context); break;
    case IDC_CHK_FLIP_PAGES_UP:
      Put<INT>(work, kOffFlipUp, Checked(m_hwndFlipPagesUp) ? 1 : 0);
      // The duplex value depends on the flip setting, so it is recomputed from the new check.
      Put<short>(work, kOffDuplex, GetDuplexValue(context));
      CheckChanged(dialog, context);
      RefreshPreview(dialog, true);
      break;
    case IDC_CHK_STRAIGHT_PAPER_PATH: OnStraightPaperPathClicked(dialog, context); break;
    case IDC_CHK_PRESERVE_LAYOUT: OnPreserveLayoutClicked(dialog, context); break;
    case IDC_CHK_USE_AUTO_DUPLEX_UNIT: OnAutoDuplexUnitClicked(dialog, context); break;
    case IDC_RB_PORTRAIT:
      if (Checked(m_hwndPortrait)) OnOrientation(dialog, context, 1, false);
      break;
    case IDC_RB_LANDSCAPE:
      if (Checked(m_hwndLandscape)) OnOrientation(dialog, context, 2, false);
      break;
    case kPreviewPort:
    case kPreviewLand:
      // Clicking either picture flips the orientation: a stored 2 becomes 1, and any other value
      // becomes 2.
      OnOrientation(dialog, context, Get<short>(work, kOffOrientation) == 2 ? 1 : 2, true);
      break;
    case IDC_BTN_SELECT_TILES: OnSelectTiles(dialog, context); break;
    case IDC_BTN_SAVE_PRESET:
      // The controls are read back first so the saved quick set includes edits not yet written to
      // the work devmode.
      ReadControls(dialog, context);
      if (quickSets) {
        quickSets->OnSave(dialog, m_hwndQuickSetBar[2], m_hwndQuickSetBar[1], m_hwndQuickSetBar[0], work,
                          Model(context)->m_rightToLeft);
      }
      return TRUE;
    case IDC_BTN_DELETE_PRESET:
      if (quickSets) quickSets->OnDelete(dialog, m_hwndQuickSetBar[2], m_hwndQuickSetBar[1], m_hwndQuickSetBar[0]);
      break;
    case kHelpButton:
      ShowContextHelp(m_helpButton, kHelpButton, 15243, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath));
      break;
    default: break;
  }
  return FALSE;
}

// ---- Pages per sheet and posters ----

BOOL CFinishingPage::IsPosterRowSelected() {
  // Wrapper for callers without a model at hand; FALSE when initialisation has not stored the
  // context.
  if (!m_context || !m_context->featureModel || !m_hwndPagesPerSheet) return FALSE;
  return IsPosterRowSelected(m_context->featureModel, m_hwndPagesPerSheet);
}

// A poster row is one of the last Count rows of the combo, and only in advanced mode 3. It updates
// m_bPosterRowSelected and m_nPosterOption as side effects. With 9 rows and 3 options, selection 8
// gives 4 - (9 - 8) = 3 before limiting, and selection 6 gives 1.
BOOL CFinishingPage::IsPosterRowSelected(CFeatureModel* model, HWND pagesPerSheet) {
  int count = static_cast<int>(SendMessageW(pagesPerSheet, CB_GETCOUNT, 0, 0));
  int selection = static_cast<int>(SendMessageW(pagesPerSheet, CB_GETCURSEL, 0, 0));
  POPTITEM poster = nullptr, options = nullptr;
  BYTE* pdm = m_sheetParams ? static_cast<BYTE*>(static_cast<POEMUIPSPARAM>(m_sheetParams)->pOEMDM) : nullptr;
  if (count == CB_ERR || selection == CB_ERR || !model ||
      model->FindOptItemByKeyword(model->m_param, u"QXPosterPrinting", &poster) != HR_OK || !poster ||
      model->FindOptItemByKeyword(model->m_param, u"QXPosterPrintingOption", &options) != HR_OK || !options ||
      !options->pOptType || Get<DWORD>(pdm, kOffAdvancedMode) != 3 || selection < count - options->pOptType->Count) {
    m_bPosterRowSelected = FALSE;
    return FALSE;
  }
  m_bPosterRowSelected = TRUE;
  m_nPosterOption = LimitCodeToThree(4 - (count - selection));
  return TRUE;
}

void CFinishingPage::SetPosterPrinting(TabPageContext* context) {
  if (!m_bPosterRowSelected) {
    Select(context, u"QXPosterPrinting", 0);
    return;
  }
  Select(context, u"QXPosterPrinting", 1);
  WCHAR text[256];
  // Selects the poster option whose text equals the combo text. With duplicate texts the last
  // match wins because the loop does not stop.
  if (POPTITEM options = Item(context, u"QXPosterPrintingOption"); options && SelectedText(m_hwndPagesPerSheet, text)) {
    for (LONG i = 0; i < options->pOptType->Count; ++i) {
      LPCWSTR name = OptionText(options, i);
      if (name && lstrcmpW(name, text) == 0) Select(context, u"QXPosterPrintingOption", static_cast<int>(i));
    }
  }
  // Poster printing clears all three margin options and the model's margin choices.
  Select(context, u"QXEmulateBrevistoMargins", 0);
  Select(context, u"QXSymmetricMargins", 0);
  Select(context, u"QXMinimizeMargins", 0);
  Model(context)->m_bSymmetricMarginsChosen = 0;
  Model(context)->m_bMinimizeMarginsChosen = 0;
}

// code starts at 1, so a poster row stores code 1. A poster row resets borders and scaling to
// 100%, turns duplex off by writing 1, and cancels booklet.
void CFinishingPage::OnPagesPerSheetChanged(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  int code = 1;
  bool poster = IsPosterRowSelected(model, m_hwndPagesPerSheet) != 0;
  if (poster) {
    Put<INT>(work, kOffPageBorders, 0);
    Put<DWORD>(work, kOffFitToOther, 0);
    Put<DWORD>(work, kOffScaleChoice, 0);
    Put<DWORD>(work, kOffScalePercent, 100);
    if (Get<short>(work, kOffDuplex) != 1) {
      Check(m_hwndDuplex, false);
      Put<short>(work, kOffDuplex, 1);
      m_nBookletChoice = 0;
      SendMessageW(m_hwndBooklet, CB_SETCURSEL, 0, 0);
      model->ApplyManualDuplexRules();
    }
    // The Effects tab's no-watermark entry is string 874.
    WCHAR none[256];
    Text(this, 874, u" [none]", none);
    model->SetPosterPrinting(TRUE, none, context->plugin);
    EnableWindow(m_hwndSelectTiles, TRUE);
  } else {
    // Here the code is derived from the selected fixed row.
    code = ShiftCodeUp(Selection(m_hwndPagesPerSheet));
    EnableWindow(m_hwndSelectTiles, FALSE);
  }
  // Runs after the poster state above is settled.
  if (model->IsPosterPrintingOn()) SetPosterPrinting(context);
  // Booklet only goes with code 2, the code OnBookletChanged forces. Any other code cancels it and
  // re-enables flip pages up.
  if (code != 2 && m_nBookletChoice != 0) {
    m_nBookletChoice = 0;
    SendMessageW(m_hwndBooklet, CB_SETCURSEL, 0, 0);
    EnableWindow(m_hwndFlipPagesUp, TRUE);
  }
  // N-up or poster output turns off fit, scale and centering, with auto-fit first for borderless,
  // banner or out-of-range paper. Plain code 1 selects scale choice 1 when fit-to-other is off.
  if (code != 1 || poster) {
    if (model->IsPaperOutsideCustomRange(context->settings) || model->IsBannerPaper() || model->IsBorderlessPaper()) {
      model->ApplyBorderlessAutoFit(context->plugin, context->rules);
    }
    Put<DWORD>(work, kOffFitToOther, 0);
    Put<DWORD>(work, kOffScaleChoice, 0);
    Put<DWORD>(work, kOffScalePercent, 100);
    Select(context, u"QXCenterOnPage", 0);
  } else if (Get<DWORD>(work, kOffFitToOther) == 0) {
    Put<DWORD>(work, kOffScaleChoice, 1);
  }
  Put<INT>(work, kOffPagesPerSheet, code);
  UpdateDuplexControls(context);
  UpdatePageOrderControls(dialog);
  UpdatePreserveLayout(context);
  Put<short>(work, kOffDuplex, GetDuplexValue(context));
  Put<INT>(work, kOffBooklet, m_nBookletChoice);
  CheckChanged(dialog, context);
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, m_hwndDimensions);
  RefreshPreview(dialog, false);
}

void CFinishingPage::OnSelectTiles(HWND dialog, TabPageContext* context) {
  // Called for its side effect of refreshing m_nPosterOption before the tile dialog opens; the
  // result is not needed.
  IsPosterRowSelected(Model(context), m_hwndPagesPerSheet);
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  HINSTANCE module = static_cast<HINSTANCE>(sheet->hModule);
  WORD templateId = Model(context)->m_rightToLeft ? IDD_DLG_TILING_SELECTION_RTL : IDD_DLG_TILING_SELECTION;
  INT_PTR answer = DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), dialog,
                                   &CTilingSelectionDlg::TilingSelectionDlgProc, reinterpret_cast<LPARAM>(context));
  // Changes are reported only when the tile dialog returns IDOK, but the preview is refreshed
  // either way.
  if (answer == IDOK) CheckChanged(dialog, context);
  RefreshPreview(dialog, true);
}

// ---- Booklet, orientation and quick sets ----

void CFinishingPage::OnBookletChanged(HWND dialog, TabPageContext* context) {
  // A CB_ERR selection (-1) is treated as booklet off.
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  int choice = Selection(m_hwndBooklet);
  m_nBookletChoice = choice < 0 ? 0 : choice;
  // Booklet forces combo row 1 and pages-per-sheet code 2, keeps 100% scaling and clears both
  // back-cover settings.
  if (m_nBookletChoice != 0) {
    UpdateReportSymmetricMargins(context);
    SendMessageW(m_hwndPagesPerSheet, CB_SETCURSEL, 1, 0);
    Put<INT>(work, kOffPagesPerSheet, 2);
    if (Get<DWORD>(work, kOffFitToOther)) Put<DWORD>(work, kOffScaleChoice, 1);
    Put<DWORD>(work, kOffScalePercent, 100);
    Put<DWORD>(work, kOffBackCover, 0);
    Put<DWORD>(work, kOffBackCoverFromFeeder, 0);
  } else {
    // Turning booklet off resets to row 0 and code 1 only if the devmode still held a booklet;
    // otherwise the current row is kept.
    if (Get<INT>(work, kOffBooklet) != 0) {
      SendMessageW(m_hwndPagesPerSheet, CB_SETCURSEL, 0, 0);
      Put<INT>(work, kOffPagesPerSheet, 1);
    } else {
      SendMessageW(m_hwndPagesPerSheet, CB_SETCURSEL, Selection(m_hwndPagesPerSheet), 0);
    }
    if (!model->IsPaperOutsideCustomRange(context->settings)) {
      Put<DWORD>(work, kOffFitToOther, 0);
      Put<DWORD>(work, kOffScaleChoice, 0);
    }
  }
  UpdateBookletControls(context);
  Put<INT>(work, kOffBooklet, m_nBookletChoice);
  Put<short>(work, kOffDuplex, GetDuplexValue(context));
  TabPageContext paperContext{};
  if (CPaperMediaPage* paper = FinishingPaperPage(context, &paperContext)) paper->FillCoverList(model, 1);
  Put<short>(work, kOffDuplex, GetDuplexValue(context));
  model->ApplyMediaWidthSensor(3, nullptr);
  CheckChanged(dialog, context);
  RefreshPreview(dialog, true);
}

// Orientation 2 is landscape and maps to option index 1, anything else to 0. The own item, the
// public orientation item and the work devmode are all set, so the three agree.
void CFinishingPage::OnOrientation(HWND dialog, TabPageContext* context, int orientation, bool fromPicture) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  int index = orientation == 2 ? 1 : 0;
  POPTITEM own = nullptr;
  if (model->FindOemOptItemByDMPubID(Param(context), kOwnOrientationId, &own) == HR_OK && own) {
    own->Sel = index;
    own->Flags |= OPTIF_CHANGED;
  }
  model->SelectOptionByDMPubID(Param(context), DMPUB_ORIENTATION, -1, index);
  Put<short>(work, kOffOrientation, static_cast<short>(orientation));
  Check(m_hwndLandscape, orientation == 2);
  Check(m_hwndPortrait, orientation != 2);
  UpdateBookletControls(context);
  CheckChanged(dialog, context);
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, m_hwndDimensions);
  RefreshPreview(dialog, true);
  if (LargeFormat(context) && WorkPdl(context) == PDL_QXGL2) UpdateRotate90ForRoll(context);
  // The focus and repaint steps apply only to the preview pictures.
  if (!fromPicture) return;
  Repaint(dialog, kPreviewDimensions, kPreviewDimensions, true);
  int code = Get<INT>(work, kOffPagesPerSheet);
  bool landscape = orientation == 2;
  // For pages-per-sheet codes 2 and 4 the other picture takes focus. Landscape with code 2 focuses
  // the portrait button.
  if (code == 2 || code == 4) landscape = !landscape;
  SetFocus(landscape ? m_landscapeButton : m_portraitButton);
}

void CFinishingPage::OnQuickSetPicked(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  CQuickSetManager* quickSets = FinishingQuickSets(context);
  HWND combo = m_hwndQuickSetBar[2], save = m_hwndQuickSetBar[1], del = m_hwndQuickSetBar[0];
  TabPageContext paperContext{};
  if (quickSets) {
    // The callback lets ApplyPick run the paper page's media-type macros at the point it chooses.
    // It does nothing when there is no paper page or no rules.
    quickSets->ApplyPick(dialog, combo, save, del, context->plugin, [&] {
      if (FinishingPaperPage(context, &paperContext) && paperContext.rules) {
        paperContext.rules->RunMediaTypeMacros(Param(context));
      }
    });
  }
  RefreshLayoutControls(context);
  if (CPaperMediaPage* paper = FinishingPaperPage(context, &paperContext)) paper->SyncDifferentPaperCheck(&paperContext);
  EnableWindow(m_hwndSelectTiles, IsPosterRowSelected(model, m_hwndPagesPerSheet));
  DisableForZeltorPaper(context);
  if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, m_hwndDimensions);
  model->ApplyRollWidth(context->preview, context->rules);
  if (quickSets && Get<DWORD>(Pdm(context), kOffShortcutShown) != 0) {
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    if (quickSets->IsModified(copy)) Put<DWORD>(Work(context), kOffShortcutCustom, 1);
  }
  // Preview is forced off unless the printer is local and the UI kind is 3, matching the offer
  // test in UpdateOptionalControls.
  if (!model->IsLocalPrinter(Printer(context)) || UiKind(context) != 3) {
    SelectKeyword(context, u"QXPrintPreview", u"False");
  }
  if (quickSets) quickSets->MarkSettingsChanged(dialog);
  RefreshPreview(dialog, true);
}

// ---- Read-back, change check and preview ----

void CFinishingPage::ReadControls(HWND dialog, TabPageContext* context) {
  // Writes the controls back into the work devmode and the option items; it mirrors
  // RefreshLayoutControls. When the stored code is 1 only the poster state is refreshed, otherwise
  // the code is re-read from the combo.
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  Put<INT>(work, kOffPageBorders, Checked(m_hwndPageBorders) ? 1 : 0);
  Put<INT>(work, kOffPageOrder, Selection(m_hwndPageOrder));
  if (Get<INT>(work, kOffPagesPerSheet) == 1) {
    if (IsPosterRowSelected(model, m_hwndPagesPerSheet)) SetPosterPrinting(context);
  } else {
    Put<INT>(work, kOffPagesPerSheet, ShiftCodeUp(Selection(m_hwndPagesPerSheet)));
  }
  SetPosterPrinting(context);
  model->ResetConstrainedPaper();
  ReadDuplexControls(context);
  ApplyBookletToModel(context);
  if (model->HasRotate180()) Put<INT>(work, kOffRotate180, Checked(m_hwndRotate180) ? 1 : 0);
  if (model->HasTransverse()) {
    bool on = Checked(m_hwndRotate90);
    Put<INT>(work, kOffRotate90, on ? 1 : 0);
    Select(context, u"QXTransverse", on ? 1 : 0);
  }
  if (WorkPdl(context) == PDL_PS || model->HasMirrorPrint()) {
    bool on = Checked(m_hwndMirror);
    Put<INT>(work, kOffMirror, on ? 1 : 0);
    if (HasFeature(context, u"QXMirrorPrint")) {
      // The mirror option index is inverted: a checked box selects option 0.
      Select(context, u"QXMirrorPrint", on ? 0 : 1);
    } else {
      POPTITEM mirror = nullptr;
      if (model->FindOptItemByDMPubID(Param(context), 0, model->GetAdvancedItemIndex(context->settings), &mirror) ==
              HR_OK &&
          mirror && mirror->pOptType && mirror->pOptType->Count > 1) {
        LONG previous = mirror->Sel;
        mirror->Sel = on ? 0 : 1;
        // The change is reported with the previous Sel so dependants see old and new values.
        ReportChange(Param(context), mirror, previous, kDocMode, static_cast<int>(mirror->Sel));
      }
    }
  }
  POPTITEM own = nullptr;
  // Orientation is taken from the own option item rather than the radios. A missing item reads as
  // portrait.
  bool landscape = model->FindOemOptItemByDMPubID(Param(context), kOwnOrientationId, &own) == HR_OK && own &&
                   own->Sel == 1;
  Put<short>(work, kOffOrientation, static_cast<short>(landscape ? 2 : 1));
  Check(m_hwndLandscape, landscape);
  Check(m_hwndPortrait, !landscape);
  Put<DWORD>(Pdm(context), kOffStartPage, IDS_TAB_FINISHING);
  (void)dialog;
}

// Compares the work devmode with the sheet's OEM devmode and option selections with the model
// baseline, then tells the sheet whether the page changed. A pending quick-set change also counts.
BOOL CFinishingPage::CheckChanged(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* pdm = Sheet(context) ? static_cast<BYTE*>(Sheet(context)->pOEMDM) : nullptr;
  if (!pdm) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  BYTE* work = Work(context);
  const int* base = model->m_selectionBaseline;
  auto differs32 = [&](size_t off) { return Get<INT>(pdm, off) != Get<INT>(work, off); };
  auto baselineDiffers = [&](LPCWSTR feature, int index, LONG now) {
    return Item(context, feature) && base[index] != now;
  };
  auto sel = [&](LPCWSTR feature) -> LONG {
    POPTITEM item = Item(context, feature);
    return item ? item->Sel : -1;
  };
  bool changed = differs32(kOffPagesPerSheet);
  // Borders and page order only matter for n-up, so they are compared only when the code is not 1.
  if (Get<INT>(work, kOffPagesPerSheet) != 1) changed |= differs32(kOffPageBorders) || differs32(kOffPageOrder);
  if (model->HasRotate180()) changed |= differs32(kOffRotate180);
  if (model->HasTransverse()) changed |= differs32(kOffRotate90);
  changed |= differs32(kOffMirror);
  if (Get<short>(work, kOffDuplex) != 1 && HasFeature(context, u"QXAutoDuplexScaling")) {
    changed |= baselineDiffers(u"QXAutoDuplexScaling", 14, m_bPreserveLayout ? 1 : 0);
  }
  changed |= Get<short>(pdm, kOffDuplex) != Get<short>(work, kOffDuplex);
  if (HasFeature(context, u"QXUseAutoDuplexUnit")) {
    // The unit's option 0 is TRUE in the device descriptions: a checked box is option 0.
    POPTITEM unit = Item(context, u"QXUseAutoDuplexUnit");
    LPCWSTR first = OptionText(unit, 0);
    // With options {TRUE, FALSE} a checked box is index 0 and an unchecked box index 1; the
    // indices swap if option 0 is FALSE. Only a visible box counts.
    LONG checkedIndex = first && _wcsicmp(first, u"FALSE") == 0 ? 1 : 0;
    LONG now = Checked(m_hwndAutoDuplexUnit) ? checkedIndex : 1 - checkedIndex;
    changed |= IsWindowVisible(m_hwndAutoDuplexUnit) && base[47] != now;
  }
  changed |= differs32(kOffFlipUp) || differs32(kOffStraightPath) || differs32(kOffBooklet);
  if (model->IsPosterPrintingOn()) {
    changed |= baselineDiffers(u"QXPosterPrinting", 44, m_bPosterRowSelected ? 1 : 0);
    if (m_bPosterRowSelected) changed |= baselineDiffers(u"QXPosterPrintingOption", 45, sel(u"QXPosterPrintingOption"));
  }
  changed |= baselineDiffers(u"QXPrintPreview", 8, sel(u"QXPrintPreview"));
  if (model->HasMirrorPrint()) changed |= baselineDiffers(u"QXMirrorPrint", 10, sel(u"QXMirrorPrint"));
  changed |= Get<short>(pdm, kOffOrientation) != Get<short>(work, kOffOrientation);
  // The tile dialog's flag is consumed here so one tile edit is reported once.
  if (m_TileSelection.bChanged == 1) {
    changed = true;
    m_TileSelection.bChanged = 0;
  }
  if (m_devmode && Get<short>(work, kOffOrientation) != m_devmode->dmOrientation) changed = true;
  CQuickSetManager* quickSets = FinishingQuickSets(context);
  bool report = changed || (quickSets && quickSets->m_settingsChanged == 1);
  SendMessageW(GetParent(dialog), report ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
  if (quickSets) {
    quickSets->m_posterSize = CFeatureModel::GetPosterTiles(m_nPosterOption);
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, work, sizeof(copy));
    quickSets->SyncSelection(copy, m_hwndQuickSetBar[2], m_hwndQuickSetBar[1], m_hwndQuickSetBar[0], kPageKind);
    if (Get<DWORD>(pdm, kOffShortcutShown) != 0 && quickSets->IsModifiedOnSubPage(copy, kPageKind)) {
      Put<DWORD>(work, kOffShortcutCustom, 1);
    }
  }
  return changed ? TRUE : FALSE;
}

// Snapshots the controls and devmode into m_PreviewState for the preview painter. Control state is
// read from the boxes themselves, so it reflects edits not yet read back.
void CFinishingPage::UpdatePreviewState(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  PreviewState& s = m_PreviewState;
  s.nOrientation = Get<short>(work, kOffOrientation);
  s.nDuplex = Get<short>(work, kOffDuplex);
  if (m_bPosterRowSelected) {
    // A poster row always previews as code 1; poster details come from the model.
    s.nPagesPerSheetCode = 1;
    int code = 0;
    s.bPoster = model->IsPosterPrintingSelected(&code);
    if (s.bPoster) s.nPosterOption = code;
  } else {
    s.bPoster = 0;
    s.nPagesPerSheetCode = ShiftCodeUp(Selection(m_hwndPagesPerSheet));
  }
  s.bPageBorders = Checked(m_hwndPageBorders) ? 1 : 0;
  s.nPageOrder = Selection(m_hwndPageOrder);
  s.nEconoMode = model->IsEconoModeOn();
  s.nBooklet = m_nBookletChoice;
  DevmodeWatermark watermark = FillPreviewWatermark(&s, context->settings, work);
  s.bNoWatermark = IsNoWatermark(this, watermark.szText);
  s.nStapleCode = model->GetStapleLocationCode();
  s.nPunchCode = model->GetPunchingCode();
  s.nFoldCode = model->GetFoldingCode();
  s.nPunchUnitCode = model->GetPunchUnitCode();
  s.nAccessoryKind = PreviewAccessoryKind(model);
  s.bFrontCoverFromFeeder = Get<DWORD>(work, 5664) != 0;
  s.bFrontCover = Get<DWORD>(work, 5660) != 0;
  s.bBackCover = Get<DWORD>(work, kOffBackCover) != 0;
  s.bBackCoverFromFeeder = Get<DWORD>(work, kOffBackCoverFromFeeder) != 0;
  s.bRotate180 = Checked(m_hwndRotate180) ? 1 : 0;
  s.bRotate90 = Checked(m_hwndRotate90) ? 1 : 0;
  s.bMirror = Checked(m_hwndMirror) ? 1 : 0;
  s.bFlipPagesUp = Checked(m_hwndFlipPagesUp) ? 1 : 0;
  short paper = m_devmode ? m_devmode->dmPaperSize : 0;
  // Paper sizes 1 and 9 are the standard Windows Letter and A4 codes.
  s.bLetterOrA4 = paper == 1 || paper == 9;
  s.bWatermarkFirstPageOnly = Get<DWORD>(work, kOffWatermarkFirstPage) == 1;
  s.bGrayscale = Get<INT>(work, kOffGrayscale);
  s.bSepia = Get<INT>(work, kOffSepia);
  s.nUiKind = Get<INT>(work, kOffAdvancedMode);
  s.bColorDevice = Get<DWORD>(work, kOffColorMode) == 2;
  s.nPdl = Get<INT>(work, kOffPdl);
  s.bSendAsBitmap24 = Get<INT>(Pdm(context), kOffSendAsBitmap);
  s.hwndPreviewPort = m_portraitButton;
  s.hwndPreviewLand = m_landscapeButton;
  // Fit-to-other previews at 100% regardless of the stored percent.
  s.nScalePercent = Get<DWORD>(work, kOffFitToOther) == 1 ? 100 : Get<INT>(work, kOffScalePercent);
  s.bFitToPaper = Get<INT>(work, kOffFitToOther);
  s.bScaleToFit = Get<INT>(work, kOffScaleChoice);
  FillPreviewPapers(&s, context->settings, work);
  FillPreviewPaperKinds(model, s);
  if (model->IsPosterPrintingOn()) {
    int n = CFeatureModel::GetPosterTiles(m_nPosterOption);
    s.nTilesPerSide = n;
    // Reads the n*n tile flags written in OnInitDialog or by the tile dialog.
    for (int i = 0; i < n * n; ++i) s.abTileSelected[i] = Get<INT>(work, kOffFinishingFlags + 4 * i);
  }
  WCHAR option[256];
  if (ReadOption(context, u"QXCenterOnPage", option)) s.bCenterOnPage = _wcsicmp(option, u"TRUE") == 0;
  s.bHasContentOrientation = ReadOption(context, u"QXContentOrientation", option) ? 1 : 0;
  s.bLargeFormat = LargeFormat(context) ? 1 : 0;
  FillPreviewRollOptions(context, s);
  FillPreviewRollPaper(context, s);
}

// The logo is drawn inside BeginPaint/EndPaint. The preview is then rebuilt and painted by the
// preview object outside that paint.
void CFinishingPage::OnPaint(HWND dialog, TabPageContext* context) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog, &ps);
  HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
  if (dc && ui) DrawBitmapWithMask(dialog, dc, 103, 104, kLogo, static_cast<HINSTANCE>(ui));
  EndPaint(dialog, &ps);
  UpdatePreviewState(context);
  if (context->preview) {
    context->preview->SetPreviewState(&m_PreviewState);
    context->preview->Paint();
  }
}

// ---- Context help ----

void CFinishingPage::BuildHelpTable(DWORD* table, TabPageContext* context) {
  // Fills the table with pairs of control id and help id, ending with a 0,0 pair. The 30 pairs
  // plus the terminator take 62 DWORDs, within OnHelp's 64. A locked item gets kLockedHelpId.
  CFeatureModel* model = Model(context);
  HANDLE printer = Printer(context);
  auto locked = [&](LPCWSTR name) {
    WCHAR* text = nullptr;
    BOOL isLocked = model->IsItemLocked(printer, u"DMCLockData\\Printing", name, &text);
    // The lock text returned by the model is freed here and is not used.
    if (text) LocalFree(text);
    return isLocked != 0;
  };
  auto itemHelp = [&](LPCWSTR feature) -> DWORD {
    POPTITEM item = Item(context, feature);
    return item ? static_cast<DWORD>(item->HelpIndex) : static_cast<DWORD>(-1);
  };
  const DWORD none = static_cast<DWORD>(-1);
  DWORD pagesHelp = locked(u"NUpChoice") ? kLockedHelpId
                    : (!model->IsPosterPrintingOn() || !HasFeature(context, u"QXPosterPrinting"))
                        ? 14051
                        : itemHelp(u"QXPosterPrinting");
  DWORD duplexHelp = none;
  if (locked(u"Duplex")) {
    duplexHelp = kLockedHelpId;
  } else {
    POPTITEM duplex = PubItem(context, DMPUB_DUPLEX);
    // PostScript uses the JCL-prefixed manual-duplex item.
    LPCWSTR manualName = WorkPdl(context) == PDL_PS ? u"JCLQXPrintOnBothSidesManually" : u"QXPrintOnBothSidesManually";
    POPTITEM manual = Item(context, manualName);
    if (duplex && manual) {
      if (WorkPdl(context) == PDL_PS) {
        duplexHelp = model->IsDuplexUnitAvailable(0)      ? 15203
                     : model->IsManualDuplexAvailable() ? static_cast<DWORD>(manual->HelpIndex)
                                                        : none;
      } else {
        duplexHelp = static_cast<DWORD>(duplex->HelpIndex);
      }
    } else if (duplex) {
      duplexHelp = 15299;
    } else if (manual) {
      duplexHelp = static_cast<DWORD>(manual->HelpIndex);
    }
  }
  POPTITEM unit = Item(context, u"QXUseAutoDuplexUnit");
  bool landscape = Get<short>(Work(context), kOffOrientation) == 2;
  const DWORD pairs[][2] = {
      {IDC_GB_DOC_OPTIONS, none},
      {IDC_CBO_PAGES_PER_SHEET, pagesHelp},
      {static_cast<DWORD>(landscape ? kPreviewLand : kPreviewPort), 14060},
      {IDC_STA_PAGES_PER_SHEET, none},
      {IDC_CHK_PAGE_BORDER, locked(u"NUpBordersChoice") ? kLockedHelpId : 14064u},
      {IDC_STA_PAGE_ORDER, none},
      {IDC_CBO_PAGE_ORDER, locked(u"NUpPageOrderChoice") ? kLockedHelpId : 14065u},
      {IDC_CBO_BOOKLET_PRINTING, locked(u"BookletPrintingChoice") ? kLockedHelpId : 15252u},
      {kHelpButton, 15054},
      {IDC_STA_BOOKLET, none},
      {IDC_CHK_PRESERVE_LAYOUT, itemHelp(u"QXAutoDuplexScaling")},
      {IDC_CHK_ROTATED, itemHelp(u"QXOrientRotate180")},
      {IDC_CHK_DUPLEX, duplexHelp},
      {IDC_CHK_FLIP_PAGES_UP, 15205},
      {IDC_CHK_STRAIGHT_PAPER_PATH, itemHelp(u"QXStraightPaperPath")},
      {IDC_CBO_PRESET, 15208},
      {IDC_BTN_SAVE_PRESET, 15209},
      {IDC_BTN_DELETE_PRESET, 15210},
      {IDC_GB_PRE_SETS, none},
      {IDC_BTN_SELECT_TILES, 15289},
      {IDC_RB_PORTRAIT, 15420},
      {IDC_RB_LANDSCAPE, 15421},
      {IDC_GB_ORIENTATION, 15200},
      {IDC_CHK_ROTATE90, 15507},
      {IDC_CHK_MIRROR, 15506},
      {IDC_CHK_SHOW_PREVIEW_FIN, itemHelp(u"QXPrintPreview")},
      {IDC_GB_PREVIEW_PRINT_FIN, none},
      {static_cast<DWORD>(kLogo), none},
      {static_cast<DWORD>(kPreviewDimensions), none},
      {IDC_CHK_USE_AUTO_DUPLEX_UNIT, unit ? static_cast<DWORD>(unit->HelpIndex) : 15558u},
  };
  size_t n = 0;
  for (const auto& p : pairs) {
    table[n++] = p[0];
    table[n++] = p[1];
  }
  table[n++] = 0;
  table[n++] = 0;
}

void CFinishingPage::OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD table[64] = {};
  BuildHelpTable(table, context);
  auto* helpFile = reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath);
  ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table, kHelpAnyChild);
}
