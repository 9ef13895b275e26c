// CAccountingPage: the Accounting tab's object and dialog procedure: the account-ID edit and its
// character check, the quick-set bar, the preview, the sheet's notifications and context help.
#include "CAccountingPage.h"

#include "../PaperMediaUtil.h"
#include "CFinishingPage.h"
#include "CPagePreview.h"
#include "CProcScope.h"
#include "CQuickSetManager.h"
#include "platform/Boundary.h"
#include "platform/CommonControls.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace pq;

namespace {

// Identifies this tab to the quick-set manager: SyncSelection and IsModifiedOnSubPage receive it,
// so only this page's part of a quick set is matched against the working copy.
constexpr int kAccountingPageKind = 11;
// These ids are the same numbers PaperQualityIds uses for the logo, help button,
// landscape/portrait preview and dimensions static. The Repaint calls below always pair the
// portrait and landscape preview ids.
constexpr int kAccountingLogo = 111, kAccountingHelp = 409, kAccountingPreviewLand = 441, kAccountingPreviewPort = 442, kAccountingDimensions = 889;

// Valid only for contexts built for this page, whose tab is a CAccountingPage.
CAccountingPage* AccountingPageOf(TabPageContext* c) { return static_cast<CAccountingPage*>(c->tab); }

// Null when the context has no plugin, so every caller checks before using the quick-set bar.
CQuickSetManager* AccountingQuickSets(TabPageContext* c) { return c->plugin ? &c->plugin->QuickSets() : nullptr; }

// The working copy's account ID (32 characters with the terminator).
WCHAR* AccountingWorkingId(TabPageContext* c) { return reinterpret_cast<WCHAR*>(Work(c) + kOffAccountId); }

// Copies at most 31 characters plus the terminator, so a 40-character source is cut to 31. A null
// source gives the empty string.
void AccountingCopyId(WCHAR* to, LPCWSTR from) { lstrcpynW(to, from ? from : u"", 32); }

// The ID with every character the edit refuses left out (32 characters).
void AccountingKeepAlphanumeric(LPCWSTR from, WCHAR* to) {
  // Keeps alphanumeric characters only and stops once 31 are kept, so `to` needs 32 slots. For
  // example, "AB-12 c" becomes "AB12c". A null `from` gives the empty string.
  int n = 0;
  for (; from && *from && n < 31; ++from) {
    if (IsCharAlphaNumericW(*from)) to[n++] = *from;
  }
  to[n] = 0;
}

}  // namespace

CAccountingPage::CAccountingPage() = default;

// WM_DESTROY normally destroys the tip and clears the handle already; this covers a page object
// that outlives its window while still holding a live tip.
CAccountingPage::~CAccountingPage() {
  if (m_hwndTip && IsWindow(m_hwndTip)) DestroyWindow(m_hwndTip);
}

// Must run before SetControlTexts, Refresh and CreateAccountIdTip, which all work through these
// handles. The help button handle is stored twice, in m_helpButton and m_hwndHelp.
void CAccountingPage::GetControlHandles(HWND dialog) {
  m_hwndDialog = dialog;
  m_pageWindow = dialog;
  m_helpButton = m_hwndHelp = GetDlgItem(dialog, kAccountingHelp);
  m_portraitButton = GetDlgItem(dialog, kAccountingPreviewPort);
  m_landscapeButton = GetDlgItem(dialog, kAccountingPreviewLand);
  m_hwndPreviewDimensions = GetDlgItem(dialog, kAccountingDimensions);
  m_hwndInfoGroup = GetDlgItem(dialog, IDC_GB_INFORMATION);
  m_hwndAccountLabel = GetDlgItem(dialog, IDC_STA_ACCOUNTID);
  m_hwndAccountId = GetDlgItem(dialog, IDC_TXT_ACCOUNTID);
}

// Without the sheet's private devmode, nothing is labelled and the last error is set to
// ERROR_INVALID_DATA. Otherwise each text is loaded by string id, with the English text as
// fallback.
void CAccountingPage::SetControlTexts() {
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (!sheet || !sheet->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  SetWindowTextById(5023, m_hwndDialog, u"Accounting");
  SetWindowTextById(5024, m_hwndInfoGroup, u"Information");
  SetWindowTextById(5025, m_hwndAccountLabel, u"&Account ID:");
  SetWindowTextById(797, m_hwndHelp, u"&Help");
}

// Mode 0 pulls state into the controls: the account controls from the model, and the quick-set
// combo's entries. Mode 2 pushes the edit's ID into the working copy. Any other mode does nothing.
void CAccountingPage::Refresh(HWND /*dialog*/, TabPageContext* context, int mode) {
  if (mode == 0) {
    ShowAccountControls(context);
    if (CQuickSetManager* quickSets = AccountingQuickSets(context)) {
      quickSets->FillComboBox(m_hwndQuickSetCombo, m_hwndQuickSetSave, m_hwndQuickSetDelete);
    }
  } else if (mode == 2) {
    StoreAccountId(context);
  }
}

// When QXAccountingTabDisplay cannot be read, the controls keep their current state. They are
// shown and enabled only when its option is QXAccountID (case-insensitive); otherwise they are
// hidden and disabled, and the ID is left untouched.
void CAccountingPage::ShowAccountControls(TabPageContext* context) {
  WCHAR option[256];
  if (!ReadOption(context, u"QXAccountingTabDisplay", option)) return;
  const bool shown = _wcsicmp(option, u"QXAccountID") == 0;
  for (HWND control : {m_hwndInfoGroup, m_hwndAccountLabel, m_hwndAccountId}) {
    EnableWindow(control, shown);
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
  }
  if (!shown) return;
  // 32 characters with the terminator, matching the working copy's field and the edit's
  // 31-character limit.
  WCHAR id[32];
  AccountingCopyId(id, AccountingWorkingId(context));
  // A refused keystroke goes back to the shown ID without the characters the edit refuses.
  AccountingKeepAlphanumeric(id, m_szLastValidId);
  // OnAccountIdChanged returns at once while this flag is 1. Without it, the EN_CHANGE sent by
  // SetWindowTextW would run the character check and CheckChanged in the middle of loading.
  m_bWritingId = 1;
  SetWindowTextW(m_hwndAccountId, id);
  m_bWritingId = 0;
  // The edit's own change check is held off while it is written: the ID shown is the one to keep.
  GetWindowTextW(m_hwndAccountId, m_szAccountId, 32);
}

// Stores only when the display feature reads. m_szAccountId holds whatever the edit last gave, so
// the edit text must be read first, as PSN_KILLACTIVE does.
void CAccountingPage::StoreAccountId(TabPageContext* context) {
  WCHAR option[256];
  if (ReadOption(context, u"QXAccountingTabDisplay", option)) AccountingCopyId(AccountingWorkingId(context), m_szAccountId);
}

// The ID comparison is case-insensitive, so "abc" against a stored "ABC" counts as unchanged. The
// sheet is told the page changed when either the ID differs or the quick-set manager marked a
// change. The return value reflects the ID comparison alone.
BOOL CAccountingPage::CheckChanged(HWND dialog, TabPageContext* context) {
  // m_sheetParams is dereferenced without a check; WM_INITDIALOG has already failed when the sheet
  // has no private devmode.
  BYTE* pdm = static_cast<BYTE*>(static_cast<POEMUIPSPARAM>(m_sheetParams)->pOEMDM);
  if (!pdm) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  WCHAR working[32], stored[32];
  AccountingCopyId(working, AccountingWorkingId(context));
  AccountingCopyId(stored, reinterpret_cast<const WCHAR*>(pdm + kOffAccountId));
  const BOOL changed = _wcsicmp(working, stored) != 0;
  CQuickSetManager* quickSets = AccountingQuickSets(context);
  const bool marked = quickSets && quickSets->m_settingsChanged == 1;
  SendMessageW(GetParent(dialog), changed || marked ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog),
               0);
  if (quickSets) {
    // SyncSelection and IsModifiedOnSubPage work on a byte copy of the working devmode
    // (PrivateDevmode::kSize bytes), never on the working copy itself.
    std::vector<BYTE> copy(Work(context), Work(context) + PrivateDevmode::kSize);
    quickSets->SyncSelection(copy.data(), m_hwndQuickSetCombo, m_hwndQuickSetSave, m_hwndQuickSetDelete, kAccountingPageKind);
    // Only while the private devmode's shortcut flag is set: a working copy that differs from the
    // picked quick set on this page marks the settings as custom.
    if (Get<DWORD>(pdm, kOffShortcutShown) &&
        quickSets->IsModifiedOnSubPage(std::vector<BYTE>(copy).data(), kAccountingPageKind)) {
      Put<DWORD>(Work(context), kOffShortcutCustom, 1);
    }
  }
  return changed;
}

// Any earlier tip is destroyed first, so repeated calls leave one tip. TTF_SUBCLASS lets the
// tooltip watch the edit's mouse messages itself. The 270-pixel maximum width wraps the long
// fallback sentence over several lines.
void CAccountingPage::CreateAccountIdTip(TabPageContext* /*context*/) {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&init);
  WCHAR text[256];
  if (!LoadStringById(5083, text) || !text[0]) {
    lstrcpynW(text, u"Please, enter the account ID that was assigned to you by the administrator of the printer", 256);
  }
  if (m_hwndTip && IsWindow(m_hwndTip)) DestroyWindow(m_hwndTip);
  m_hwndTip = CreateWindowExW(0, u"tooltips_class32", nullptr, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              static_cast<HINSTANCE>(g_module), nullptr);
  if (!m_hwndTip) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = m_hwndAccountId;
  tool.hinst = static_cast<HINSTANCE>(g_module);
  tool.lpszText = text;
  GetClientRect(m_hwndAccountId, &tool.rect);
  SendMessageW(m_hwndTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(m_hwndTip, TTM_SETMAXTIPWIDTH, 0, 270);
}

// Writes 12 {control, help id} pairs ending in {0, 0}, 24 values in all, which fit the 30-value
// map of WM_HELP. -1 marks controls without help. The edit takes the help id of the item bound to
// QXAccountingTabDisplay, or -1 when the probe returns nonzero.
void CAccountingPage::BuildHelpIdMap(DWORD* map, TabPageContext* context) {
  int editHelp = -1;
  if (context->featureModel->BindFeatureToComboBox(0, u"QXAccountingTabDisplay", nullptr, nullptr, kDocMode,
                                                   BIND_PROBE, 0, 0, &editHelp) != 0) {
    editHelp = -1;
  }
  const DWORD pairs[] = {IDC_GB_PRE_SETS, DWORD(-1), IDC_CBO_PRESET, 15208, IDC_BTN_SAVE_PRESET, 15209,
                         IDC_BTN_DELETE_PRESET, 15210, IDC_GB_INFORMATION, DWORD(-1), IDC_STA_ACCOUNTID, DWORD(-1),
                         IDC_TXT_ACCOUNTID, static_cast<DWORD>(editHelp), kAccountingPreviewPort, 14060, kAccountingPreviewLand, 14060,
                         kAccountingHelp, 15054, kAccountingDimensions, DWORD(-1), 0, 0};
  std::memcpy(map, pairs, sizeof(pairs));
}

// Rebuilt on every WM_PAINT before the preview draws. Grayscale and sepia come straight from the
// working copy, sepia at offset 192. For UI kind 3, the staple code and 180-degree rotation are
// read from the model and working copy once more.
void CAccountingPage::UpdatePreviewState(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  PreviewState& s = m_PreviewState;
  s.hwndPreviewLand = m_landscapeButton;
  s.hwndPreviewPort = m_portraitButton;
  FillPreviewSheetLayout(context, s, m_devmode);
  FillPreviewWatermark(&s, context->settings, work);
  s.bGrayscale = Get<int>(work, kOffPrintColorAsGray);
  s.bSepia = Get<int>(work, 192);
  s.nEconoMode = model->IsEconoModeOn();
  s.nUiKind = Get<int>(work, kOffAdvancedMode);
  if (s.nUiKind == 3) {
    s.nStapleCode = model->GetStapleLocationCode();
    s.bRotate180 = Get<int>(work, kOffRotated);
  }
  s.bColorDevice = Get<DWORD>(work, kOffColorMode) == 2;
  s.bNoWatermark = IsNoWatermark(this, s.szWatermarkText);
  s.bFlipPagesUp = Get<int>(work, kOffFlipUp);
  FillPreviewCovers(work, s);
  s.nPunchUnitCode = model->GetPunchUnitCode();
  s.bHasContentOrientation = HasFeature(context, u"QXContentOrientation") ? 1 : 0;
  // The document paper size is cleared before FillPreviewPapers, so a size from an earlier paint
  // is not carried over.
  s.nDocPaperWidth = s.nDocPaperHeight = 0;
  s.bScaleToFit = Get<int>(work, kOffScaleChoice);
  s.bFitToPaper = Get<int>(work, kOffFitToOther);
  FillPreviewPapers(&s, context->settings, work);
  int posterCode = 0;
  s.bPoster = model->IsPosterPrintingSelected(&posterCode);
  // The poster option is stored whether or not poster printing is on. The tiles are filled only
  // while it is on, and then only for 2 to 5 tiles per side.
  s.nPosterOption = posterCode;
  if (model->IsPosterPrintingOn()) FillPreviewPosterTiles(s, work, posterCode);
  FillPreviewPaperKinds(model, s);
  WCHAR option[256];
  if (ReadOption(context, u"QXCenterOnPage", option)) s.bCenterOnPage = _wcsicmp(option, u"TRUE") == 0;
  s.bLargeFormat = LargeFormat(context) ? 1 : 0;
  s.nPdl = Get<int>(work, kOffPdl);
  FillPreviewRollOptions(context, s);
  FillPreviewRollPaper(context, s);
  s.bSendAsBitmap24 = Get<int>(Pdm(context), kOffSendAsBitmap);
}

// Skipped while the page itself writes the edit. A non-empty text containing any non-alphanumeric
// character is replaced by the last valid ID, with the caret put at its end. For example, with
// "AB12" last valid, typing "AB12-" restores "AB12" with the caret at 4.
void CAccountingPage::OnAccountIdChanged(HWND dialog, TabPageContext* context) {
  if (m_bWritingId) return;
  GetWindowTextW(m_hwndAccountId, m_szAccountId, 32);
  if (m_szAccountId[0] && !IsAllAlphanumeric(m_szAccountId)) {
    // Setting the text comes back here and stores the restored text.
    SetDlgItemTextW(dialog, IDC_TXT_ACCOUNTID, m_szLastValidId);
    LRESULT n = lstrlenW(m_szLastValidId);
    SendMessageW(m_hwndAccountId, EM_SETSEL, static_cast<WPARAM>(n), n);
  }
  // Read again so that what reaches the working copy is the text after any restore. The last valid
  // ID follows only an empty or all-alphanumeric text.
  GetWindowTextW(m_hwndAccountId, m_szAccountId, 32);
  if (!m_szAccountId[0] || IsAllAlphanumeric(m_szAccountId)) AccountingCopyId(m_szLastValidId, m_szAccountId);
  AccountingCopyId(AccountingWorkingId(context), m_szAccountId);
  CheckChanged(dialog, context);
  if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, m_hwndPreviewDimensions);
}

// Flips orientation 2 to 1 (index 0) and 1 to 2 (index 1). Any other value stays, and index 0 is
// selected. The booklet flip-up is aligned after the new orientation is written.
void CAccountingPage::OnPreviewClick(HWND dialog, TabPageContext* context) {
  BYTE* work = Work(context);
  const short now = Get<short>(work, kOffOrientation);
  short orientation = now;
  int index = 0;
  if (now == 2) {
    orientation = 1;
  } else if (now == 1) {
    orientation = 2;
    index = 1;
  }
  Put<short>(work, kOffOrientation, orientation);
  SelectOrientationItems(context, index);
  CFeatureModel::AlignBookletFlipUp(work);
  CheckChanged(dialog, context);
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, m_hwndPreviewDimensions);
  Repaint(dialog, kAccountingDimensions, kAccountingDimensions, false);
  Repaint(dialog, kAccountingPreviewPort, kAccountingPreviewLand, true);
  // Pages-per-sheet codes 2 and 4 turn the sheet, so focus moves to the other preview button. For
  // example, landscape with code 2 focuses the portrait button.
  const int code = Get<int>(work, kOffPagesPerSheet);
  const bool turned = code == 2 || code == 4;
  HWND focus = orientation == 2 ? (turned ? m_portraitButton : m_landscapeButton)
                                : (turned ? m_landscapeButton : m_portraitButton);
  SetFocus(focus);
}

// Applying a pick rewrites the working copy, with the media-type macros run when rules exist. That
// is why the account controls, the Paper/Quality tab's different-paper check, the Finishing tab's
// layout and its poster-tiles control 519 are all refreshed afterwards.
void CAccountingPage::OnQuickSetPicked(HWND dialog, TabPageContext* context) {
  CQuickSetManager* quickSets = AccountingQuickSets(context);
  CUIPlugin* plugin = context->plugin;
  if (!quickSets || !plugin) return;
  CFeatureModel* model = Model(context);
  quickSets->ApplyPick(dialog, m_hwndQuickSetCombo, m_hwndQuickSetSave, m_hwndQuickSetDelete, plugin, [&] {
    if (context->rules) context->rules->RunMediaTypeMacros(Param(context));
  });
  ShowAccountControls(context);
  if (CPaperMediaPage* paper = plugin->PaperMediaTab()) paper->SyncDifferentPaperCheck(plugin->PaperMediaContext());
  if (CFinishingPage* finishing = plugin->FinishingTab()) {
    finishing->RefreshLayoutControls();
    HWND tiles = finishing->m_pageWindow ? GetDlgItem(finishing->m_pageWindow, 519) : nullptr;
    if (tiles) EnableWindow(tiles, finishing->IsPosterRowSelected() ? TRUE : FALSE);
  }
  if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, m_hwndPreviewDimensions);
  model->ApplyRollWidth(context->preview, context->rules);
  BYTE* pdm = Pdm(context);
  // With the shortcut flag set, a working copy that differs from any quick set is marked custom.
  if (Get<DWORD>(pdm, kOffShortcutShown)) {
    std::vector<BYTE> copy(Work(context), Work(context) + PrivateDevmode::kSize);
    if (quickSets->IsModified(copy.data())) Put<DWORD>(Work(context), kOffShortcutCustom, 1);
  }
  // Print preview is turned off after a pick unless the printer is local and the UI kind is 3.
  if (!(model->IsLocalPrinter(Printer(context)) && Get<DWORD>(Work(context), kOffAdvancedMode) == 3)) {
    model->SelectOptionByKeyword(Param(context), u"QXPrintPreview", u"False", kDocMode);
  }
  quickSets->MarkSettingsChanged(dialog);
  Repaint(dialog, kAccountingPreviewPort, kAccountingPreviewLand, false);
}

// Clicks return FALSE, except Save, which returns TRUE. The dimensions button toggles the
// A4-region word between 0 and 1 and rewrites the printed-on text.
INT_PTR CAccountingPage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD control) {
  CQuickSetManager* quickSets = AccountingQuickSets(context);
  if (code == BN_CLICKED) {
    switch (control) {
      case kAccountingPreviewPort:
      case kAccountingPreviewLand: OnPreviewClick(dialog, context); break;
      case kAccountingDimensions:
        Put<DWORD>(Work(context), kOffA4Region, Get<DWORD>(Work(context), kOffA4Region) ? 0 : 1);
        ShowPrintedOnText(Work(context), context->settings, m_hwndPreviewDimensions);
        break;
      case IDC_BTN_SAVE_PRESET:
        // Stores the edit's ID into the working copy first, so the saved quick set holds the ID
        // being shown.
        Refresh(dialog, context, 2);
        if (quickSets) {
          quickSets->OnSave(dialog, m_hwndQuickSetCombo, m_hwndQuickSetSave, m_hwndQuickSetDelete, Work(context),
                            Model(context)->m_rightToLeft);
        }
        return TRUE;
      case IDC_BTN_DELETE_PRESET:
        if (quickSets) quickSets->OnDelete(dialog, m_hwndQuickSetCombo, m_hwndQuickSetSave, m_hwndQuickSetDelete);
        break;
      case kAccountingHelp:
        ShowContextHelp(m_hwndHelp, kAccountingHelp, 15243, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath));
        break;
      default: break;
    }
    return FALSE;
  }
  // Picking runs the whole pick. Typing a name only updates the bar's buttons. Opening the list
  // widens it to fit its entries.
  if (control == IDC_CBO_PRESET) {
    if (code == CBN_SELCHANGE) {
      OnQuickSetPicked(dialog, context);
    } else if (code == CBN_EDITCHANGE) {
      if (quickSets) quickSets->OnNameEdited(m_hwndQuickSetCombo, m_hwndQuickSetSave, m_hwndQuickSetDelete);
    } else if (code == CBN_DROPDOWN) {
      FitComboDropWidth(m_hwndQuickSetCombo);
    }
    return FALSE;
  }
  if (control == IDC_TXT_ACCOUNTID && code == EN_CHANGE) OnAccountIdChanged(dialog, context);
  return FALSE;
}

// DWLP_MSGRESULT 0 on PSN_SETACTIVE accepts the activation. On PSN_KILLACTIVE, FALSE lets the page
// lose the focus once the edit's ID is stored.
INT_PTR CAccountingPage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = Model(context);
  switch (header->code) {
    case PSN_SETACTIVE: {
      Refresh(dialog, context, 0);
      if (context->plugin && context->plugin->PaperMediaTab()) {
        context->plugin->PaperMediaTab()->SyncDifferentPaperCheck(context->plugin->PaperMediaContext());
      }
      // The model keeps the highest position of any page activated so far.
      if (context->position > model->m_pagePosition) model->m_pagePosition = context->position;
      if (LargeFormat(context)) {
        EnableWindow(m_hwndPreviewDimensions, TRUE);
        ShowWindow(m_hwndPreviewDimensions, SW_SHOW);
        ShowPrintedOnText(Work(context), context->settings, m_hwndPreviewDimensions);
      }
      Repaint(dialog, kAccountingPreviewPort, kAccountingPreviewLand, false);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 0;
    }
    case PSN_KILLACTIVE:
      GetWindowTextW(m_hwndAccountId, m_szAccountId, 32);
      AccountingCopyId(AccountingWorkingId(context), m_szAccountId);
      Refresh(dialog, context, 2);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      return 0;
    case PSN_APPLY: {
      const int index = context->position;
      CQuickSetManager* quickSets = AccountingQuickSets(context);
      if (quickSets) quickSets->ResetPendingName();
      // The duplex path and colour-space rules run on the model before the common apply finishes
      // the page.
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      return CTabData::FinishPageApply(dialog, context, index);
    }
    case PSN_RESET:
      SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      return 0;
    default: return FALSE;
  }
}

// WM_INITDIALOG fails when a heap exists but the 4-byte zeroed cell cannot be allocated, or when
// there is no private devmode. The context goes into DWLP_USER last, after the controls are
// filled, and WM_DESTROY reads it from there.
INT_PTR CALLBACK AccountingPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        TabPageContext* context = CTabData::InitPageContextOf(lParam, CTabData::kNeedSheet);
        if (!context) return FALSE;
        CAccountingPage* page = AccountingPageOf(context);
        auto* sheet = static_cast<POEMUIPSPARAM>(page->m_sheetParams);
        if (sheet->hOEMHeap) page->m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
        if ((sheet->hOEMHeap && !page->m_heapCell) || !sheet->pOEMDM) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        page->m_devmode = sheet->pPublicDM;
        lstrcpynW(page->m_szTitle, context->title, 50);
        page->m_nPageIndex = static_cast<DWORD>(context->position);
        page->GetControlHandles(dialog);
        page->SetControlTexts();
        CQuickSetManager* quickSets = AccountingQuickSets(context);
        if (quickSets) {
          quickSets->SetBarTexts(dialog, &page->m_hwndQuickSetGroup, &page->m_hwndQuickSetCombo,
                                 &page->m_hwndQuickSetSave, &page->m_hwndQuickSetDelete);
        }
        // 31 characters leave room for the terminator in the 32-character ID buffers.
        SendMessageW(page->m_hwndAccountId, EM_LIMITTEXT, 31, 0);
        CFeatureModel* model = context->featureModel;
        // The model's flag keeps the version from being appended again when another page of the
        // same model initialises.
        if (!model->m_titleMarked) {
          model->AppendVersionToTitle(dialog);
          model->m_titleMarked = 1;
        }
        page->Refresh(dialog, context, 0);
        page->HookPreviewDimensionsControl();
        if (quickSets) {
          std::vector<BYTE> copy(Work(context), Work(context) + PrivateDevmode::kSize);
          quickSets->SyncSelection(copy.data(), page->m_hwndQuickSetCombo, page->m_hwndQuickSetSave,
                                   page->m_hwndQuickSetDelete, kAccountingPageKind);
        }
        page->CreateAccountIdTip(context);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
        return TRUE;
      }
      case WM_DESTROY: {
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (context && context->tab) {
          CAccountingPage* page = AccountingPageOf(context);
          // The tip has no owner: it goes with the page.
          if (page->m_hwndTip && IsWindow(page->m_hwndTip)) DestroyWindow(page->m_hwndTip);
          page->m_hwndTip = nullptr;
        }
        return FALSE;
      }
      case WM_SETCURSOR: return CTabData::SetPreviewCursor(dialog, kAccountingPreviewLand, kAccountingPreviewPort);
      case WM_DRAWITEM: {
        // The owner-drawn preview buttons are painted by the page's WM_PAINT: ask for it.
        Repaint(dialog, kAccountingPreviewPort, kAccountingPreviewLand, true);
        Repaint(dialog, kAccountingDimensions, kAccountingDimensions, false);
        return FALSE;
      }
      default: break;
    }
    // The context is looked up only for messages that use it; when it is missing, those messages
    // return FALSE.
    TabPageContext* context = nullptr;
    if (msg == WM_PAINT || msg == WM_NOTIFY || msg == WM_COMMAND || msg == WM_HELP || msg == WM_CONTEXTMENU) {
      context = CTabData::PageContextOf(dialog);
      if (!context) return FALSE;
    }
    switch (msg) {
      case WM_COMMAND: {
        CAccountingPage* page = AccountingPageOf(context);
        auto* sheet = static_cast<POEMUIPSPARAM>(page->m_sheetParams);
        // The public devmode pointer is taken again from the sheet before each command, and
        // UpdatePreviewState reads it.
        page->m_devmode = sheet->pPublicDM;
        return page->OnCommand(dialog, context, HIWORD(wParam), LOWORD(wParam));
      }
      case WM_NOTIFY:
        if (!lParam) return FALSE;
        return AccountingPageOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      case WM_PAINT: {
        CAccountingPage* page = AccountingPageOf(context);
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(dialog, &ps);
        // The logo and its mask are pictures of the UI text module.
        HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
        if (dc && ui) page->DrawBitmapWithMask(dialog, dc, 103, 104, kAccountingLogo, static_cast<HINSTANCE>(ui));
        EndPaint(dialog, &ps);
        // The preview state is filled after EndPaint. The preview then paints with it, when the
        // context has one.
        page->UpdatePreviewState(context);
        if (context->preview) {
          context->preview->SetPreviewState(&page->m_PreviewState);
          context->preview->Paint();
        }
        return FALSE;
      }
      case WM_HELP:
      case WM_CONTEXTMENU: {
        CAccountingPage* page = AccountingPageOf(context);
        // Zeroed and sized for the 24 values BuildHelpIdMap writes.
        DWORD map[30] = {};
        page->BuildHelpIdMap(map, context);
        CTabData::ShowPageHelp(dialog, msg, wParam, lParam, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath), map);
        return TRUE;
      }
      default: return FALSE;
    }
  });
}
