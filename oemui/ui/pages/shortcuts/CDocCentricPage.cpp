// CDocCentricPage: the page object and its dialog procedure: initialisation, commands, the sheet's
// notifications, painting, owner drawing, help, custom mode, the change check and the preview state.
#include "CDocCentricPage.h"

#include "../PaperMediaUtil.h"
#include "../imaging/CImageEnhancementDlg.h"
#include "CProcScope.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace pq;
using namespace ShortcutFields;
namespace sid = ShortcutIds;

namespace {

CDocCentricPage* DcPageOf(TabPageContext* context) { return static_cast<CDocCentricPage*>(context->tab); }

// A fresh zero-filled 4-byte block of the sheet's OEM heap in the tab's scratch slot.
bool DcTakeScratchBlock(CDocCentricPage* page) {
  auto* sheet = static_cast<POEMUIPSPARAM>(page->m_sheetParams);
  // Only a missing sheet fails. A sheet without an OEM heap counts as success and leaves
  // m_heapCell as it was; with a heap, success depends on the allocation.
  if (!sheet || !sheet->hOEMHeap) return sheet != nullptr;
  page->m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  return page->m_heapCell != nullptr;
}

}  // namespace

CDocCentricPage::CDocCentricPage() = default;

// Runtime controls are destroyed first, while m_dialog still names the page, so each GetDlgItem
// lookup in DestroyRuntimeControls can still find them.
CDocCentricPage::~CDocCentricPage() {
  DestroyRuntimeControls();
  // A page window that outlives the tab object must not reach it through its context any more.
  if (m_dialog && IsWindow(m_dialog)) SetWindowLongPtrW(m_dialog, DWLP_USER, 0);
  // The task is cleared before the task node is released, and only after the window has been
  // detached from the context.
  ClearTask();
  if (m_taskNode) m_taskNode->Release();
}

void CDocCentricPage::DestroyRuntimeControls() {
  // Tries every id from kFirstRuntime up to, but not including, m_nNextControlId, and does nothing
  // when there is no dialog. For example, with m_nNextControlId at kFirstRuntime+3, three ids are
  // tried. Resetting the counter afterwards makes the next build start numbering from
  // kFirstRuntime again.
  for (int id = sid::kFirstRuntime; id < m_nNextControlId && m_dialog; ++id) {
    if (HWND w = GetDlgItem(m_dialog, id)) DestroyWindow(w);
  }
  m_nNextControlId = sid::kFirstRuntime;
}

INT_PTR CALLBACK DocCentricPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The whole dispatch runs inside platform::Guarded, with FALSE as the fallback result.
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        // A null context from InitPageContextOf with kNeedSheet makes initialisation return FALSE,
        // and no page object is touched.
        TabPageContext* context = CTabData::InitPageContextOf(lParam, CTabData::kNeedSheet);
        if (!context) return FALSE;
        return DcPageOf(context)->OnInitDialog(dialog, context);
      }
      case WM_SETCURSOR: return CTabData::SetPreviewCursor(dialog, sid::kPreviewLand, sid::kPreviewPort);
      case WM_COMMAND: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        CDocCentricPage* page = DcPageOf(context);
        // Each command first takes a new scratch block. If that fails, the command is dropped with
        // ERROR_INVALID_DATA as the last error.
        if (!DcTakeScratchBlock(page)) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        // For WM_COMMAND, the high word of wParam is the notification code, the low word is the
        // control id, and lParam is the control's window.
        return page->OnCommand(dialog, context, HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam));
      }
      case WM_NOTIFY: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        // A null lParam is refused here because OnNotify reads the header's code without checking
        // it.
        if (!context || !lParam) return FALSE;
        return DcPageOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      }
      case WM_PAINT: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        DcPageOf(context)->OnPaint(dialog, context);
        return FALSE;
      }
      case WM_DRAWITEM: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        DcPageOf(context)->OnDrawItem(dialog, context, static_cast<int>(wParam));
        // For WM_DRAWITEM, wParam holds the id of the control being drawn; TRUE tells the dialog
        // manager the item was drawn.
        return TRUE;
      }
      case WM_HELP:
      // F1 help and right-click context help share one handler, which gets the message to tell
      // them apart.
      case WM_CONTEXTMENU: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        DcPageOf(context)->OnHelp(dialog, context, msg, wParam, lParam);
        return FALSE;
      }
      default: return FALSE;
    }
  });
}

BOOL CDocCentricPage::OnInitDialog(HWND dialog, TabPageContext* context) {
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (context->plugin) SetStringModule(context->plugin->StatusModule());
  // DcTakeScratchBlock fails on a null sheet, so the short circuit keeps sheet->pOEMDM from being
  // read through a null pointer.
  if (!DcTakeScratchBlock(this) || !sheet->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CFeatureModel* model = Model(context);
  // The port name is copied into m_printerName, cut to 255 characters plus the terminator.
  if (context->settings) lstrcpynW(m_printerName, context->settings->portName, 256);
  m_devmode = sheet->pPublicDM;
  m_bLiveControls = 1;
  GetControlHandles(dialog, context);
  SetControlTexts();
  // The same value 9 is passed here and to LaunchProductHelp in OnCommand, so the Printing Help
  // button is shown only when the call made on its click is available.
  m_bProductHelp = IsProductHelpAvailable(Param(context), 9) ? 1 : 0;
  // The built-in English name is used both when the string cannot be loaded and when it loads as
  // empty.
  if (!LoadStringById(4265, m_szCustomName) || !m_szCustomName[0]) {
    lstrcpynW(m_szCustomName, u"Custom Print Settings", 256);
  }
  // The flag lives on the shared model, so the version is appended to the title only once, however
  // many times this page is initialised.
  if (!model->m_titleMarked) {
    model->AppendVersionToTitle(dialog);
    model->m_titleMarked = 1;
  }
  BYTE* pdm = static_cast<BYTE*>(sheet->pOEMDM);
  BYTE* work = Work(context);
  m_booklet = Get<DWORD>(work, kOffBooklet);
  // First use means the OEM devmode stores no shortcut name and the working copy is not in custom
  // mode.
  const BOOL firstUse = reinterpret_cast<const WCHAR*>(pdm + kOffShortcutName)[0] == 0 &&
                        Get<DWORD>(work, kOffShortcutCustom) == 0;
  FillTaskCombo(context, firstUse);
  // Custom mode can already be set on entry, or it can be set by BuildTaskControls itself. That is
  // why the flag is checked again after the build, and either way the working name becomes the
  // custom name.
  if (Get<DWORD>(work, kOffShortcutCustom)) {
    lstrcpynW(reinterpret_cast<WCHAR*>(work + kOffShortcutName), m_szCustomName, 256);
    EnterCustomMode(context);
  } else {
    BuildTaskControls(static_cast<HINSTANCE>(sheet->hModule), context, firstUse);
    if (Get<DWORD>(work, kOffShortcutCustom)) {
      lstrcpynW(reinterpret_cast<WCHAR*>(work + kOffShortcutName), m_szCustomName, 256);
      EnterCustomMode(context);
    }
  }
  // Runs after the mode is settled, because ShowFixedControls reads the custom flag and the
  // scaling and copies row flags that the build or custom mode set.
  ShowFixedControls(context);
  m_pageWindow = dialog;
  HookPreviewDimensionsControl();
  model->ApplyRollWidth(context->preview, context->rules);
  // The context is attached to the window only after every step above has succeeded. The
  // destructor clears this same slot.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  return TRUE;
}

void CDocCentricPage::GetControlHandles(HWND dialog, TabPageContext* context) {
  m_dialog = dialog;
  // m_pageWindow is set here and again in OnInitDialog just before HookPreviewDimensionsControl.
  m_pageWindow = dialog;
  m_hwndHelp = GetDlgItem(dialog, sid::kHelp);
  m_hwndPreviewPort = GetDlgItem(dialog, sid::kPreviewPort);
  m_hwndPreviewLand = GetDlgItem(dialog, sid::kPreviewLand);
  m_hwndTaskCombo = GetDlgItem(dialog, sid::kTaskList);
  m_hwndScalingEdit = GetDlgItem(dialog, sid::kScalingEdit);
  m_hwndCopiesEdit = GetDlgItem(dialog, sid::kCopiesEdit);
  m_hwndScalingLabel = GetDlgItem(dialog, sid::kScalingLabel);
  m_hwndCopiesLabel = GetDlgItem(dialog, sid::kCopiesLabel);
  m_hwndScalingSpin = GetDlgItem(dialog, sid::kScalingSpin);
  m_hwndCopiesSpin = GetDlgItem(dialog, sid::kCopiesSpin);
  m_hwndPreviewDimensions = GetDlgItem(dialog, sid::kPreviewDimensions);
  // The help and preview button handles are also kept under a second set of member names, with the
  // same values.
  m_helpButton = m_hwndHelp;
  m_portraitButton = m_hwndPreviewPort;
  m_landscapeButton = m_hwndPreviewLand;
  // The Paper/Quality routines this tab calls work while only this page is open.
  if (context->plugin && context->plugin->PaperMediaTab()) {
    CPaperMediaPage* paper = context->plugin->PaperMediaTab();
    paper->m_imageDlg.SetStringModule(StringModule());
    paper->m_imageDlg.m_sheetParams = m_sheetParams;
  }
}

// Each entry pairs a control id with a string id and the text to use in its place. The loop
// applies them in table order after the page caption.
void CDocCentricPage::SetControlTexts() {
  static const struct {
    int id;
    DWORD stringId;
    const char16_t* fallback;
  } kTexts[] = {
      {sid::kHelp, 797, u"&Help"},
      {sid::kPreviewPort, 3072, u"Portrait"},
      {sid::kPreviewLand, 3073, u"Landscape"},
      {sid::kTaskGroup, 4256, u"&What do you want to do?"},
      {sid::kPrintingHelp, 4219, u"Pri&nting Help"},
      {sid::kCustom1, 4282, u"One or more custom settings have been selected from the other tabs."},
      {sid::kCustom2, 4460, u"To view the current settings, click on the other tabs."},
      {sid::kCustom3, 4461,
       u"To reset the settings, re-select the type of printing you want to do from the \"What do you want to do?\" "
       u"menu, above."},
  };
  SetWindowTextById(4255, m_dialog, u"Printing Shortcuts");
  for (const auto& t : kTexts) SetWindowTextById(t.stringId, GetDlgItem(m_dialog, t.id), t.fallback);
}

void CDocCentricPage::ShowFixedControls(TabPageContext* context) {
  // Each optional row shows or hides its edit, label, spin and picture together, following
  // m_bScalingRow and m_bCopiesRow.
  Show(GetDlgItem(m_dialog, sid::kPrintingHelp), m_bProductHelp != 0);
  for (int id : {sid::kScalingEdit, sid::kScalingLabel, sid::kScalingSpin, sid::kScalingPicture}) {
    Show(GetDlgItem(m_dialog, id), m_bScalingRow != 0);
  }
  for (int id : {sid::kCopiesEdit, sid::kCopiesLabel, sid::kCopiesSpin, sid::kCopiesPicture}) {
    Show(GetDlgItem(m_dialog, id), m_bCopiesRow != 0);
  }
  const bool custom = Get<DWORD>(Work(context), kOffShortcutCustom) != 0;
  // The three custom-mode notes are visible only while the working copy's custom flag is set.
  for (int id : {sid::kCustom1, sid::kCustom2, sid::kCustom3}) ShowWindow(GetDlgItem(m_dialog, id), custom ? SW_SHOW : SW_HIDE);
  Show(m_hwndPreviewDimensions, LargeFormat(context));
}

void CDocCentricPage::EnterCustomMode(TabPageContext* context) {
  // Does nothing unless the working copy is already flagged custom. Callers set or check the flag
  // first.
  if (!Get<DWORD>(Work(context), kOffShortcutCustom)) return;
  // Hides all ten picture and control holder pairs that task rows are placed in.
  for (int n = 0; n < 10; ++n) {
    ShowWindow(GetDlgItem(m_dialog, sid::kFirstPictureHolder + n), SW_HIDE);
    ShowWindow(GetDlgItem(m_dialog, sid::kFirstControlHolder + n), SW_HIDE);
  }
  // The row flags are cleared before ShowFixedControls so that it hides the scaling and copies
  // rows too.
  m_bScalingRow = 0;
  m_bCopiesRow = 0;
  ShowFixedControls(context);
  WCHAR text[256];
  Text(this, 4265, u"Custom Print Settings", text);
  // The list's own text change is not the user's typing.
  m_settingTaskText = 1;
  // Clearing the selection with index -1 lets the edit part show the custom name, which is not an
  // entry in the list.
  SendMessageW(m_hwndTaskCombo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextW(m_hwndTaskCombo, text);
  m_settingTaskText = 0;
  // After ClearTask the feature table is dropped: the count becomes 0 and the table null, so every
  // loop over m_nFeatureCount in this file does nothing. Bitmap 141 is the one OnDrawItem also
  // draws for custom mode.
  DestroyRuntimeControls();
  ClearTask();
  lstrcpynW(m_szTaskName, m_szCustomName, 256);
  m_nTaskBitmapId = 141;
  m_nFeatureCount = 0;
  m_ppFeatures = nullptr;
}

void CDocCentricPage::ResetSettingsForTask(HWND dialog, TabPageContext* context) {
  CUIPlugin* plugin = context->plugin;
  // Without a plugin, nothing is reset.
  if (plugin) {
    CQuickSetManager& quickSets = plugin->QuickSets();
    // The task starts from the default quick set, and the margin choices every tab shares from it.
    quickSets.ApplyPick(dialog, nullptr, nullptr, nullptr, plugin, [&] {
      if (context->rules) context->rules->RunMediaTypeMacros(Param(plugin->PaperMediaContext()));
    });
    // After the quick set is applied, the Paper/Quality different-paper check and the finishing
    // layout controls are brought in line with it.
    if (plugin->PaperMediaTab()) plugin->PaperMediaTab()->SyncDifferentPaperCheck(plugin->PaperMediaContext());
    plugin->Finishing().RefreshLayoutControls();
  }
}

BOOL CDocCentricPage::CheckChanged(TabPageContext* context) {
  const BYTE* pdm = Pdm(context);
  BYTE* work = Work(context);
  // The task name is compared with the stored name, ignoring case. The loop below runs only while
  // nothing is found changed, so a name difference skips the per-row checks.
  bool changed = _wcsicmp(m_szTaskName, reinterpret_cast<const WCHAR*>(pdm + kOffShortcutName)) != 0;
  // Stored option indexes are 4-byte DWORDs, one per row, for at most 10 rows. For example, row 2
  // is compared with the DWORD at kOffShortcutIndexes + 8.
  for (int i = 0; i < m_nFeatureCount && i < 10 && !changed; ++i) {
    DocFeatureRecord* r = Record(i);
    if (!r) continue;
    if (static_cast<DWORD>(r->nCurrent) != Get<DWORD>(pdm, kOffShortcutIndexes + 4 * i)) changed = true;
    if (r->nKind == 5 && _wcsicmp(r->szFeature, u"Scaling") == 0) {
      BOOL ok = FALSE;
      // The edit is read as a signed number. GetDlgItemInt yields 0 for text it cannot read, and
      // that 0 is what is compared.
      int value = static_cast<int>(GetDlgItemInt(m_dialog, sid::kScalingEdit, &ok, TRUE));
      if (value != Get<int>(pdm, kOffShortcutScaling)) changed = true;
    }
    if (r->nKind == 5 && _wcsicmp(r->szFeature, u"Copies") == 0) {
      BOOL ok = FALSE;
      int value = static_cast<int>(GetDlgItemInt(m_dialog, sid::kCopiesEdit, &ok, TRUE));
      if (value != Get<int>(pdm, kOffShortcutCopies)) changed = true;
    }
  }
  // The image enhancement options the task's button opened: read once, then cleared.
  CPaperMediaPage* paper = context->plugin ? context->plugin->PaperMediaTab() : nullptr;
  int photo = -1;
  // The dialog's changed flag is consumed only when the task has a DigitalPhotography row with a
  // record, so one opening of the dialog counts as a change once.
  if (paper && FindFeatureRecord(u"DigitalPhotography", &photo) && Record(photo) && paper->m_imageDlg.bChanged == 1) {
    paper->m_imageDlg.bChanged = 0;
    changed = true;
  }
  // Orientation differs whenever the working copy's value no longer matches the stored devmode's,
  // for example after a preview click.
  if (Get<short>(pdm, kOffOrientation) != Get<short>(work, kOffOrientation)) changed = true;
  if (changed) {
    // PSM_CHANGED and PSM_UNCHANGED tell the property sheet this page's state. The result is TRUE
    // in both cases.
    SendMessageW(GetParent(m_dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(m_dialog), 0);
    // The settings left the quick set: no longer applied, and named as unsaved settings for every tab.
    if (context->plugin) context->plugin->QuickSets().ResetBar(nullptr, nullptr, nullptr);
  } else {
    SendMessageW(GetParent(m_dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_dialog), 0);
  }
  return TRUE;
}

void CDocCentricPage::RedrawPaperSizePicture(TabPageContext*) {
  int index = -1;
  if (!FindFeatureRecord(u"PaperSize", &index)) return;
  if (DocFeatureRecord* r = Record(index); r && r->nPictureId) {
    // Only invalidates the picture. The redraw comes through WM_DRAWITEM, where RowBitmap chooses
    // the picture for the current orientation.
    if (HWND picture = GetDlgItem(m_dialog, static_cast<int>(r->nPictureId))) InvalidateRect(picture, nullptr, TRUE);
  }
}

void CDocCentricPage::SyncOrientationRow(TabPageContext* context) {
  int index = -1;
  if (!FindFeatureRecord(u"Orientation", &index)) return;
  DocFeatureRecord* r = Record(index);
  LPCWSTR keyword = ChosenKeyword(r);
  // Only a two-option Orientation row with a chosen keyword is kept in step.
  if (!r || !keyword || r->nOptionCount != 2) return;
  const short orientation = Get<short>(Work(context), kOffOrientation);
  const bool portrait = _wcsicmp(keyword, u"Portrait") == 0;
  // The row is flipped when it disagrees with the working orientation: a Portrait choice with
  // orientation 2, or any other choice with orientation 1. For example, nCurrent 0 on Portrait
  // with orientation 2 becomes 1.
  if ((portrait && orientation == 2) || (!portrait && orientation == 1)) {
    r->nCurrent = 1 - r->nCurrent;
    if (HWND list = r->nControlId ? GetDlgItem(m_dialog, static_cast<int>(r->nControlId)) : nullptr) {
      LPCWSTR name = r->ppszOptionNames ? r->ppszOptionNames[r->nCurrent] : nullptr;
      // The combo entry is found by the option's exact name. If there is no name or no match, the
      // row index itself is used as the combo index.
      LRESULT at = name ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name))
                        : CB_ERR;
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? r->nCurrent : at), 0);
    }
    if (HWND picture = r->nPictureId ? GetDlgItem(m_dialog, static_cast<int>(r->nPictureId)) : nullptr) {
      InvalidateRect(picture, nullptr, TRUE);
    }
  }
}

void CDocCentricPage::OnPreviewClick(HWND dialog, TabPageContext* context) {
  BYTE* work = Work(context);
  // Toggles the orientation: 2 becomes 1, and any other value becomes 2. For example, a working
  // value of 1 gives orientation 2 and selection 1.
  const short orientation = Get<short>(work, kOffOrientation) == 2 ? 1 : 2;
  const int selection = orientation == 2 ? 1 : 0;
  Put<short>(work, kOffOrientation, orientation);
  POPTITEM oem = nullptr;
  // The OEM item with DMPUB id 103 gets the same selection and is marked changed, and then the
  // public orientation item is selected too.
  if (Model(context)->FindOemOptItemByDMPubID(Param(context), 103, &oem) == HR_OK && oem) {
    oem->Sel = selection;
    oem->Flags |= OPTIF_CHANGED;
  }
  Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_ORIENTATION, -1, selection);
  // The booklet flip-up value is aligned before the change check, so that CheckChanged and the
  // preview see the final working copy.
  CFeatureModel::AlignBookletFlipUp(work);
  CheckChanged(context);
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, m_hwndPreviewDimensions);
  Repaint(dialog, sid::kPreviewDimensions, sid::kPreviewDimensions, false);
  RefreshPreview(dialog, true);
  // Focus moves to the button that matches the new orientation, not necessarily the one clicked.
  SetFocus(orientation == 2 ? m_hwndPreviewLand : m_hwndPreviewPort);
  RedrawPaperSizePicture(context);
  SyncOrientationRow(context);
}

INT_PTR CDocCentricPage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id, HWND control) {
  BYTE* work = Work(context);
  if (code == BN_CLICKED && (id == sid::kPreviewPort || id == sid::kPreviewLand)) {
    OnPreviewClick(dialog, context);
    return TRUE;
  }
  if (code == BN_CLICKED && id == sid::kPreviewDimensions) {
    // The A4 region value toggles between 0 and 1; any nonzero value becomes 0.
    Put<DWORD>(work, kOffA4Region, Get<DWORD>(work, kOffA4Region) ? 0 : 1);
    ShowPrintedOnText(work, context->settings, m_hwndPreviewDimensions);
    return TRUE;
  }
  if (code == BN_CLICKED && id == sid::kHelp) {
    ShowContextHelp(m_hwndHelp, sid::kHelp, 15243, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath));
    return TRUE;
  }
  if (code == BN_CLICKED && id == sid::kPrintingHelp) {
    LaunchProductHelp(Param(context), 9);
    return TRUE;
  }
  if (id == sid::kTaskList) {
    // The custom flag is cleared before the reset and the rebuild. BuildTaskControls then runs as
    // on first use, and its task name is stored in the working copy before the change check
    // compares it.
    if (code == CBN_SELCHANGE) {
      InvalidateRect(GetDlgItem(dialog, sid::kTaskPicture), nullptr, TRUE);
      Put<DWORD>(work, kOffShortcutCustom, 0);
      ResetSettingsForTask(dialog, context);
      m_booklet = Get<DWORD>(work, kOffBooklet);
      BuildTaskControls(static_cast<HINSTANCE>(Sheet(context)->hModule), context, TRUE);
      lstrcpynW(reinterpret_cast<WCHAR*>(work + kOffShortcutName), m_szTaskName, 256);
      ShowFixedControls(context);
      CheckChanged(context);
      RefreshPreview(dialog, true);
    } else if (code == CBN_EDITCHANGE && !m_settingTaskText) {
      WCHAR typed[256] = {}, selected[256] = {};
      GetWindowTextW(m_hwndTaskCombo, typed, 256);
      SelectedText(m_hwndTaskCombo, selected);
      // The name of the task shown (the stored name, which at first use is not written yet); the
      // text of the entry just chosen is no typing.
      if (lstrcmpW(typed, m_szTaskName) != 0 && (!selected[0] || lstrcmpW(typed, selected) != 0)) {
        m_settingTaskText = 1;
        SetWindowTextW(m_hwndTaskCombo, m_szTaskName);
        m_settingTaskText = 0;
      }
      SetFocus(m_hwndTaskCombo);
    } else if (code == CBN_DROPDOWN) {
      FitComboDropWidth(m_hwndTaskCombo);
    }
    // Every task list notification counts as handled, including ones not dealt with above.
    return TRUE;
  }
  if (id == sid::kScalingEdit && (code == EN_KILLFOCUS || code == EN_CHANGE)) {
    // Edits on a hidden scaling row are ignored. Losing focus applies the value; only an actual
    // change runs the change check and refreshes the preview.
    if (!m_bScalingRow) return TRUE;
    ApplyScaling(context, code == EN_CHANGE);
    if (code == EN_CHANGE) {
      CheckChanged(context);
      RefreshPreview(dialog, false);
    }
    return TRUE;
  }
  if (id == sid::kCopiesEdit && (code == EN_KILLFOCUS || code == EN_CHANGE)) {
    // Copies follows the same rule as scaling, except that it does not refresh the preview.
    if (!m_bCopiesRow) return TRUE;
    ApplyCopiesCollate(u"Copies", context, sid::kCopiesEdit);
    if (code == EN_CHANGE) CheckChanged(context);
    return TRUE;
  }
  for (int row = 0; row < m_nFeatureCount; ++row) {
    DocFeatureRecord* r = Record(row);
    // Kind 5 rows are handled through the scaling and copies edits above, and rows without a
    // control are never matched. Only the first row whose control id matches is handled, then the
    // loop ends.
    if (!r || r->nKind == 5 || static_cast<int>(r->nControlId) != id || !r->nControlId) continue;
    if (code == BN_CLICKED && (r->nKind == 1 || r->nKind == 2)) {
      if (_wcsicmp(r->szFeature, u"DigitalPhotography") == 0) {
        CUIPlugin* plugin = context->plugin;
        if (plugin) {
          // The modal image enhancement dialog gets a copy of the Paper/Quality context, and its
          // template is chosen by the model's right-to-left flag.
          TabPageContext copy = *plugin->PaperMediaContext();
          DialogBoxParamW(static_cast<HINSTANCE>(Sheet(context)->hModule),
                          MAKEINTRESOURCEW(Model(context)->m_rightToLeft ? 270 : 202), dialog, &ImageEnhancementDlgProc,
                          reinterpret_cast<LPARAM>(&copy));
        }
      } else {
        ApplyFeatureRow(context, row);
      }
      CheckChanged(context);
      RefreshPreview(dialog, true);
    } else if (code == CBN_SELCHANGE && r->nKind == 0) {
      // The row is marked as changed by the user before it is applied. Here the preview is
      // refreshed before the change check, the reverse of the button case.
      m_bUserChangedRow = 1;
      ApplyFeatureRow(context, row);
      RefreshPreview(dialog, true);
      CheckChanged(context);
    } else if (code == CBN_DROPDOWN && r->nKind == 0) {
      FitComboDropWidth(control ? control : GetDlgItem(dialog, id));
    }
    break;
  }
  return TRUE;
}

INT_PTR CDocCentricPage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  switch (header->code) {
    case PSN_SETACTIVE: {
      int position = context->position;
      // m_pagePosition keeps the highest position of any page that has been activated. PSN_APPLY
      // compares against it.
      if (position > model->m_pagePosition) model->m_pagePosition = position;
      if (LargeFormat(context)) {
        UpdatePreviewState(context);
        ShowPrintedOnText(work, context->settings, m_hwndPreviewDimensions);
      }
      RefreshPreview(dialog, false);
      // The custom flag is re-read on every activation, so custom mode is entered whenever the
      // flag is set when the page comes up.
      if (Get<DWORD>(work, kOffShortcutCustom)) {
        lstrcpynW(reinterpret_cast<WCHAR*>(work + kOffShortcutName), m_szCustomName, 256);
        EnterCustomMode(context);
      }
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 0;
    }
    case PSN_KILLACTIVE:
      // Records 4255 as the start page, the same value this page uses for its caption string.
      Put<DWORD>(Pdm(context), kOffStartPage, 4255);
      SaveTaskState(context);
      // The task state is saved first. Then, unless in custom mode, the current quick set is
      // written back into the working copy.
      if (!Get<DWORD>(work, kOffShortcutCustom) && context->plugin) {
        context->plugin->QuickSets().ApplyQuickSetToSettings(work);
      }
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 0;
    case PSN_APPLY: {
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      int position = context->position;
      // Only the page at the recorded highest position commits all pages to the devmode and
      // exports the configuration. The export comes after the sheet result is set.
      const bool highest = position == model->m_pagePosition;
      if (highest && context->plugin) context->plugin->CommitPagesToDevmode();
      if (context->plugin) context->plugin->QuickSets().m_settingsChanged = 0;
      LONG_PTR result = CTabData::SetSheetPageResult(context, position);
      // A positive result from SetSheetPageResult accepts the apply; anything else keeps this page
      // active and rejects the apply.
      INT_PTR answer = result > 0 ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
      if (highest && context->plugin) context->plugin->ExportDriverConfiguration(u"Printing/");
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
      return answer;
    }
    default: SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0); return 0;
  }
}

void CDocCentricPage::OnPaint(HWND dialog, TabPageContext* context) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog, &ps);
  HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
  // The logo is drawn only when both a paint DC and the UI module exist. EndPaint still runs in
  // every case.
  if (dc && ui) DrawBitmapWithMask(dialog, dc, 103, 104, sid::kLogo, static_cast<HINSTANCE>(ui));
  EndPaint(dialog, &ps);
  // The preview state is rebuilt from the working copy on every paint, before the preview object
  // gets and paints it.
  UpdatePreviewState(context);
  if (context->preview) {
    context->preview->SetPreviewState(&m_PreviewState);
    context->preview->Paint();
  }
}

void CDocCentricPage::OnDrawItem(HWND dialog, TabPageContext* context, int controlId) {
  auto ui = static_cast<HINSTANCE>(context->plugin ? context->plugin->UiModule() : nullptr);
  const bool custom = Get<DWORD>(Work(context), kOffShortcutCustom) != 0;
  if (controlId == sid::kTaskPicture) {
    // Bitmap 141 is drawn in custom mode and also when no task bitmap is set.
    DrawControlBitmap(dialog, ui, static_cast<UINT>(m_nTaskBitmapId == 0 || custom ? 141 : m_nTaskBitmapId),
                      controlId);
  }
  for (int row = 0; row < m_nFeatureCount; ++row) {
    DocFeatureRecord* r = Record(row);
    // Only the first row whose picture id matches and that has a bitmap table is drawn. A bitmap
    // of 0 draws nothing.
    if (!r || static_cast<int>(r->nPictureId) != controlId || !r->ppnOptionBitmaps) continue;
    if (int bitmap = RowBitmap(context, r)) DrawControlBitmap(dialog, ui, static_cast<UINT>(bitmap), controlId);
    break;
  }
  // Every owner-drawn item also refreshes the preview and repaints the dimensions control.
  RefreshPreview(dialog, true);
  Repaint(dialog, sid::kPreviewDimensions, sid::kPreviewDimensions, false);
}

int CDocCentricPage::RowBitmap(TabPageContext* context, const DocFeatureRecord* r) {
  // Returns 0 for a missing table, an index outside 0 to nOptionCount-1, or a null entry.
  if (!r || !r->ppnOptionBitmaps || r->nCurrent < 0 || r->nCurrent >= r->nOptionCount ||
      !r->ppnOptionBitmaps[r->nCurrent]) {
    return 0;
  }
  int bitmap = *r->ppnOptionBitmaps[r->nCurrent];
  if (_wcsicmp(r->szFeature, u"PaperSize") == 0) {
    // The paper picture follows the orientation.
    const short orientation = Get<short>(Work(context), kOffOrientation);
    // The pair 158 and 159 is swapped to follow the orientation. For example, 158 with orientation
    // 2 becomes 159, and 159 with orientation 1 becomes 158; other bitmaps stay as they are.
    if (bitmap == 158 && orientation == 2) bitmap = 159;
    else if (bitmap == 159 && orientation == 1) bitmap = 158;
  }
  return bitmap;
}

int CDocCentricPage::BuildHelpIdMap(TabPageContext* context, DWORD* map, int pairs) {
  int n = 0;
  auto add = [&](DWORD control, DWORD help) {
    // pairs counts the terminator, so at most pairs-1 entries are written, and later adds are
    // dropped silently. With 49 pairs that is at most 48 entries.
    if (n >= pairs - 1) return;  // the last pair stays {0, 0}
    map[2 * n] = control;
    map[2 * n + 1] = help;
    ++n;
  };
  const DWORD none = static_cast<DWORD>(-1);
  add(sid::kTaskGroup, none);
  add(sid::kTaskPicture, none);
  add(sid::kTaskList, 15491);
  add(sid::kPrintingHelp, 15499);
  add(sid::kHelp, 15054);
  BYTE* work = Work(context);
  const short orientation = Get<short>(work, kOffOrientation);
  const DWORD code = Get<DWORD>(work, kOffPagesPerSheet);
  // The help topic goes to the landscape button when orientation 2 comes with a code other than 2
  // or 4, or when another orientation comes with code 2 or 4. For example, orientation 1 with code
  // 2 picks the landscape button.
  const bool land = orientation == 2 ? !(code == 2 || code == 4) : (code == 2 || code == 4);
  add(land ? sid::kPreviewLand : sid::kPreviewPort, 14060);
  for (int id : {sid::kCustom1, sid::kCustom2, sid::kCustom3, sid::kPreviewDimensions}) add(id, none);
  for (int i = 0; i < m_nFeatureCount; ++i) {
    DocFeatureRecord* r = Record(i);
    if (!r) continue;
    // A row without a control adds nothing for its control or picture; kind 5 rows add their spin
    // with the row's help id.
    if (r->nControlId) {
      add(r->nControlId, r->nHelpId);
      add(r->nPictureId, none);
      if (r->nLabelId) add(r->nLabelId, r->nHelpId);
    }
    if (r->nKind == 5 && _wcsicmp(r->szFeature, u"Scaling") == 0) add(sid::kScalingSpin, r->nHelpId);
    if (r->nKind == 5 && _wcsicmp(r->szFeature, u"Copies") == 0) add(sid::kCopiesSpin, r->nHelpId);
  }
  add(sid::kLogo, none);
  // The terminator goes right after the last entry. Because n never passes pairs-1, it stays
  // inside the map.
  map[2 * n] = 0;
  map[2 * n + 1] = 0;
  return n;
}

void CDocCentricPage::OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  // 98 DWORDs hold the 49 pairs passed to BuildHelpIdMap, the terminator included.
  DWORD map[98] = {};
  BuildHelpIdMap(context, map, 49);
  auto* helpFile = reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath);
  // Focus returns to the task list only after F1 help that ShowPageHelp reports as shown.
  if (ShowPageHelp(dialog, msg, wParam, lParam, helpFile, map) && msg == WM_HELP) {
    SetFocus(m_hwndTaskCombo);
  }
}

void CDocCentricPage::UpdatePreviewState(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  PreviewState& s = m_PreviewState;
  s.hwndPreviewPort = m_hwndPreviewPort;
  s.hwndPreviewLand = m_hwndPreviewLand;
  FillPreviewPageLayout(work, s);
  s.bRotate180 = Get<int>(work, kOffRotated);
  s.bRotate90 = Get<int>(work, kOffRotate90);
  s.bMirror = Get<int>(work, kOffMirror);
  s.bFlipPagesUp = Get<int>(work, kOffFlipUp);
  FillPreviewCovers(work, s);
  s.bFitToPaper = Get<int>(work, kOffFitToOther);
  s.bScaleToFit = Get<int>(work, kOffScaleChoice);
  s.bWatermarkFirstPageOnly = Get<DWORD>(work, kOffWatermarkFirstPage) == 1;
  s.bGrayscale = Get<int>(work, kOffPrintColorAsGray);
  s.bSepia = Get<int>(work, kOffSepia);
  s.nUiKind = Get<int>(work, kOffAdvancedMode);
  s.nPdl = Get<int>(work, kOffPdl);
  s.bColorDevice = Get<DWORD>(work, kOffColorMode) == 2;
  // When the fit-to-other value is exactly 1, the preview scale is 100; otherwise it is the stored
  // percentage.
  s.nScalePercent = Get<DWORD>(work, kOffFitToOther) == 1 ? 100 : Get<int>(work, kOffScalePercent);
  s.nStapleCode = model->GetStapleLocationCode();
  s.nPunchCode = model->GetPunchingCode();
  s.nFoldCode = model->GetFoldingCode();
  s.nAccessoryKind = PreviewAccessoryKind(model);
  s.nEconoMode = model->IsEconoModeOn();
  FillPreviewPaperKinds(model, s);
  s.bLargeFormat = LargeFormat(context) ? 1 : 0;
  DevmodeWatermark watermark = FillPreviewWatermark(&s, context->settings, work);
  s.bNoWatermark = IsNoWatermark(this, watermark.szText);
  // Letter or A4 means public devmode paper size 1 or 9 (DMPAPER_LETTER or DMPAPER_A4). A missing
  // devmode gives 0, which is neither.
  short paper = m_devmode ? m_devmode->dmPaperSize : 0;
  s.bLetterOrA4 = paper == 1 || paper == 9;
  FillPreviewPapers(&s, context->settings, work);
  int posterCode = 0;
  s.bPoster = model->IsPosterPrintingSelected(&posterCode);
  // The poster option and tiles are filled only when poster printing is selected; otherwise they
  // keep earlier values.
  if (s.bPoster) {
    s.nPosterOption = posterCode;
    FillPreviewPosterTiles(s, work, posterCode);
  }
  s.bCenterOnPage = OptionIs(context, u"QXCenterOnPage", u"TRUE") ? 1 : 0;
  s.bSaveRollPaper = OptionIs(context, u"QXSaveRollPaper", u"TRUE") ? 1 : 0;
  WCHAR option[256];
  // The auto cutter value changes only when the option can be read, and it is the inverse of the
  // disable option. TRUE gives 0, and anything else gives 1.
  if (ReadOption(context, u"QXDisableAutoCutter", option)) s.bAutoCutter = _wcsicmp(option, u"TRUE") == 0 ? 0 : 1;
  s.bAutoRotate = OptionIs(context, u"QXAutorotate", u"TRUE") ? 1 : 0;
  // The roll paper value is recomputed only when the paired PaperSize option can be read. A
  // keyword containing _SHEET gives 0.
  if (ReadOption(context, Twin(context, u"PaperSize"), option)) {
    s.bRollPaper = 0;
    if (!wcsstr16(option, u"_SHEET")) {
      POPTITEM source = PubItem(context, DMPUB_DEFSOURCE);
      LPCWSTR text = source ? OptionText(source, source->Sel) : nullptr;
      // Otherwise the value is roll (1), unless a default source item exists, its selection is
      // nonzero and its text is exactly Sheet. For example, selection 0 gives 1.
      s.bRollPaper = !source || source->Sel == 0 || !text || lstrcmpW(text, u"Sheet") != 0 ? 1 : 0;
    }
  }
  // Unlike the fields above, this value comes from the OEM devmode, not the working copy.
  s.bSendAsBitmap24 = Get<int>(Pdm(context), kOffSendAsBitmap);
}
