// COutputPage: the page object and its dialog procedure: initialisation, the sheet's
// notifications, commands, painting, the cursor over the preview and context help.
#include "COutputPage.h"

#include "CProcScope.h"
#include "PaperMediaUtil.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace pq;
namespace out = OutputIds;

// Gives the bin group, bin label and bin combo places zero width and height. The other places keep
// the member initialiser's zeros until RecordControlRects fills them.
COutputPage::COutputPage() {
  m_rects[kRectBinGroup].width = m_rects[kRectBinGroup].height = 0;
  m_rects[kRectBinLabel].width = m_rects[kRectBinLabel].height = 0;
  m_rects[kRectBin].width = m_rects[kRectBin].height = 0;
}

COutputPage::~COutputPage() = default;

namespace {

// Recovers the page object from the block's tab pointer. The static cast assumes that every block
// reaching this procedure belongs to an Output page.
COutputPage* OutputPageOf(TabPageContext* context) { return static_cast<COutputPage*>(context->tab); }

// Invalidates the rectangle that GetUpdateRect derives from the landscape and portrait preview
// controls. `erase` decides whether the background is erased before the preview repaints.
void RepaintOutputPreview(HWND dialog, bool erase) {
  RECT r{};
  CPagePreview::GetUpdateRect(dialog, out::kPreviewPort, out::kPreviewLand, &r);
  InvalidateRect(dialog, &r, erase);
}

}  // namespace

// This is the free-function entry point. It hands every message unchanged to the static member.
INT_PTR CALLBACK OutputPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return COutputPage::OutputPageDlgProc(dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK COutputPage::OutputPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The handler's result goes back through platform::Guarded, which is given FALSE as its fallback
  // value. Each case that needs the page block fetches it from the window first and returns FALSE
  // when there is none.
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        // For WM_INITDIALOG the block comes from lParam. When no block is found, initialisation
        // fails with FALSE before the page object is touched.
        TabPageContext* context = CTabData::InitPageContextOf(lParam);
        if (!context) return FALSE;
        return OutputPageOf(context)->OnInitDialog(dialog, context);
      }
      // SetPreviewCursor's result becomes the message result, so it decides whether the dialog
      // manager's own cursor handling still runs.
      case WM_SETCURSOR: return CTabData::SetPreviewCursor(dialog, out::kPreviewLand, out::kPreviewPort);
      case WM_DRAWITEM: {
        // An owner-drawn item invalidates two areas: the orientation preview, with erase, and the
        // dimensions control's rectangle, without erase. FALSE leaves the drawing message itself
        // unhandled.
        RepaintOutputPreview(dialog, true);
        RECT r{};
        CPagePreview::GetUpdateRect(dialog, out::kPreviewDimensions, out::kPreviewDimensions, &r);
        InvalidateRect(dialog, &r, FALSE);
        return FALSE;
      }
      case WM_NOTIFY: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        // A null lParam is turned away here, before it would be cast to NMHDR.
        if (!context || !lParam) return FALSE;
        return OutputPageOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      }
      case WM_COMMAND: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        // HIWORD of wParam is the notification code and LOWORD is the control id, which is the
        // order OnCommand takes them in.
        return OutputPageOf(context)->OnCommand(dialog, context, HIWORD(wParam), LOWORD(wParam));
      }
      case WM_PAINT: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        OutputPageOf(context)->OnPaint(dialog, context);
        return FALSE;
      }
      case WM_ERASEBKGND: CTabData::PageContextOf(dialog); return FALSE;
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        // WM_HELP and WM_CONTEXTMENU share one handler. OnHelp receives msg, wParam and lParam so
        // it can tell the two apart.
        OutputPageOf(context)->OnHelp(dialog, context, msg, wParam, lParam);
        return FALSE;
      }
      default: return FALSE;
    }
  });
}

BOOL COutputPage::OnInitDialog(HWND dialog, TabPageContext* context) {
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  // Takes a zeroed 4-byte cell from the sheet's OEM heap. If there is no heap or the allocation
  // fails, the page sets ERROR_INVALID_DATA and returns FALSE, and none of the setup below runs.
  if (sheet->hOEMHeap) m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if (!m_heapCell) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (context->plugin) SetStringModule(context->plugin->StatusModule());
  m_devmode = sheet->pPublicDM;
  m_dialog = dialog;
  m_pageWindow = dialog;
  // lstrcpynW copies at most 49 characters plus the terminator, which matches the 50-character
  // m_title.
  lstrcpynW(m_title, context->title, 50);
  // A negative position is stored as 0, because m_position is unsigned.
  m_position = context->position < 0 ? 0 : static_cast<DWORD>(context->position);
  CFeatureModel* model = Model(context);

  // Handles are fetched before the texts are set and the places are recorded. All three steps run
  // before the show steps and SyncPage change the layout.
  GetControlHandles(dialog);
  SetControlTexts();
  RecordControlRects();
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  if (quickSets) quickSets->SetBarTexts(dialog, &m_quickSetFrame, &m_quickSetCombo, &m_quickSetSave, &m_quickSetDelete);
  // m_titleMarked lives in the shared model, so the version is appended to the title only once per
  // model, however many times a page initialises.
  if (!model->m_titleMarked) {
    model->AppendVersionToTitle(dialog);
    model->m_titleMarked = 1;
  }
  // The rules read the page block through the page's window.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  ShowPunchAndFoldControls(context);
  ShowStapleControls(context);
  // Mode 0 fills the controls from the model after the staple, punch and fold controls have been
  // shown or hidden.
  SyncPage(context, 0);
  HookPreviewDimensionsControl();
  if (quickSets) {
    // The quick-set manager receives a stack snapshot of the working private devmode,
    // PrivateDevmode::kSize bytes, taken after SyncPage has run.
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, m_quickSetCombo, m_quickSetSave, m_quickSetDelete, 4);
  }
  // The roll width is applied last, once the controls and the quick-set selection reflect the
  // model.
  model->ApplyRollWidth(context->preview, context->rules);
  // Returning TRUE from WM_INITDIALOG lets the dialog manager set the default focus.
  return TRUE;
}

INT_PTR COutputPage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = Model(context);
  switch (header->code) {
    case PSN_SETACTIVE: {
      // Every activation reloads the controls from the model with mode 0.
      SyncPage(context, 0);
      // m_pagePosition keeps the highest position activated so far. For example, activating
      // position 3 after 1 raises it to 3, and activating 1 again leaves it at 3.
      if (context->position > model->m_pagePosition) model->m_pagePosition = context->position;
      if (context->plugin) {
        if (CPaperMediaPage* paper = context->plugin->PaperMediaTab()) {
          // The Paper page's check is synced with a by-value copy of the Paper page's own block,
          // not with this page's context.
          TabPageContext copy = *context->plugin->PaperMediaContext();
          paper->SyncDifferentPaperCheck(&copy);
        }
      }
      if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, m_printedOn);
      RepaintOutputPreview(dialog, false);
      // A zero DWLP_MSGRESULT accepts the activation.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 0;
    }
    case PSN_KILLACTIVE:
      // Leaving the page writes the controls back with mode 2. FALSE in DWLP_MSGRESULT allows the
      // page to be left.
      SyncPage(context, 2);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      return 0;
    case PSN_APPLY: {
      int index = context->position;
      if (context->plugin) context->plugin->QuickSets().ResetPendingName();
      // The duplex-path and colour-space rules run on the model before FinishPageApply commits.
      // The committed settings therefore already carry their results.
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      return CTabData::FinishPageApply(dialog, context, index);
    }
    case PSN_RESET:
      // On cancel, PSM_UNCHANGED tells the parent sheet that this page holds no pending change.
      SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      return 0;
    default: return 0;
  }
}

INT_PTR COutputPage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD control) {
  CFeatureModel* model = Model(context);
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  // On drop-down, only the bin, staple, quick-set, punch and fold lists are widened to fit their
  // items.
  if (code == CBN_DROPDOWN) {
    if (control == out::kBin || control == out::kStaple || control == out::kQuickSetCombo || control == out::kPunch ||
        control == out::kFold) {
      FitComboDropWidth(GetDlgItem(dialog, control));
    }
    return FALSE;
  }
  if (code == CBN_EDITCHANGE) {
    if (control == out::kQuickSetCombo && quickSets) {
      // Typing a name in the quick-set combo hands the combo and both buttons to the manager. This
      // happens only when a plug-in supplies quick sets.
      quickSets->OnNameEdited(m_quickSetCombo, m_quickSetSave, m_quickSetDelete);
    }
    return FALSE;
  }
  if (code == CBN_SELCHANGE) {
    switch (control) {
      case out::kBin: OnBinChosen(dialog, context); break;
      case out::kStaple: OnStapleChosen(dialog, context); break;
      case out::kPunch: OnPunchChosen(dialog, context); break;
      case out::kFold: OnFoldChosen(dialog, context); break;
      case out::kQuickSetCombo: OnQuickSetPicked(dialog, context); break;
      default: break;
    }
    return FALSE;
  }
  // From here on, every notification other than a button click is ignored.
  if (code != BN_CLICKED) return FALSE;
  switch (control) {
    case out::kImageShift:
      // Stores the image-shift box into QXImageShift through the model's BIND_STORE binding, then
      // runs the change check.
      model->BindFeatureToComboBox(0, u"QXImageShift", m_imageShift, nullptr, kDocMode, BIND_STORE, 1, 0, nullptr);
      return CheckChanged(dialog, context);
    case out::kFaceDown:
    case out::kFaceUp:
      // Face Up selects option 1 of FaceControl and Face Down selects option 0. The macro then
      // brings stapling into line with the new delivery.
      Select(context, u"FaceControl", control == out::kFaceUp ? 1 : 0);
      RunFaceControlToStaplingMacro(context);
      CheckChanged(dialog, context);
      // Face Down repaints the preview as Face Up does: a staple the macro changed shows at once.
      RepaintOutputPreview(dialog, false);
      return FALSE;
    case out::kPreviewLand:
    case out::kPreviewPort: OnOrientationClick(dialog, context); return FALSE;
    case out::kPreviewDimensions: {
      BYTE* work = Work(context);
      // Flips the working copy's DWORD at offset 3964: any nonzero value becomes 0 and 0 becomes
      // 1. The Paper page's OnUnitsClick flips the same field. The printed-on text is then
      // rewritten.
      Put<DWORD>(work, 3964, Get<DWORD>(work, 3964) ? 0 : 1);
      ShowPrintedOnText(work, context->settings, m_printedOn);
      return FALSE;
    }
    case out::kHelp:
      // Shows help id 15243 from the help path stored in the committed private devmode.
      ShowContextHelp(m_helpButton, out::kHelp, 15243, reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath));
      return FALSE;
    case out::kQuickSetSave:
      // Mode 2 writes the controls back first, so the saved quick set holds what the page shows.
      // This click returns TRUE, unlike the others.
      SyncPage(context, 2);
      if (quickSets) {
        quickSets->OnSave(dialog, m_quickSetCombo, m_quickSetSave, m_quickSetDelete, Work(context),
                          model->m_rightToLeft);
      }
      return TRUE;
    case out::kQuickSetDelete:
      if (quickSets) quickSets->OnDelete(dialog, m_quickSetCombo, m_quickSetSave, m_quickSetDelete);
      return FALSE;
    default: return FALSE;
  }
}

void COutputPage::OnOrientationClick(HWND dialog, TabPageContext* context) {
  BYTE* work = Work(context);
  // Orientation 2 becomes 1 and every other value becomes 2. For example, 1 becomes 2, 2 becomes
  // 1, and 0 becomes 2.
  short orientation = Get<short>(work, kOffOrientation) == 2 ? 1 : 2;
  Put<short>(work, kOffOrientation, orientation);
  // The orientation items get index 1 for orientation 2 and index 0 otherwise.
  int index = orientation == 2 ? 1 : 0;
  SelectOrientationItems(context, index);
  CFeatureModel::AlignBookletFlipUp(work);
  CheckChanged(dialog, context);
  if (LargeFormat(context)) ShowPrintedOnText(work, context->settings, m_printedOn);
  RECT r{};
  CPagePreview::GetUpdateRect(dialog, out::kPreviewDimensions, out::kPreviewDimensions, &r);
  InvalidateRect(dialog, &r, FALSE);
  RepaintOutputPreview(dialog, true);
  // With pages-per-sheet code 2 or 4, the focus goes to the opposite preview button. For example,
  // orientation 2 with code 4 gives landscape true, which is flipped to false, so the portrait
  // button gets the focus.
  int code = Get<int>(work, kOffPagesPerSheet);
  bool landscape = orientation == 2;
  if (code == 2 || code == 4) landscape = !landscape;
  SetFocus(landscape ? m_landscapeButton : m_portraitButton);
}

void COutputPage::OnQuickSetPicked(HWND dialog, TabPageContext* context) {
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  // The pick is applied before the controls are reloaded from the model, so the controls show the
  // quick set's values.
  if (quickSets) quickSets->ApplyPick(dialog, m_quickSetCombo, m_quickSetSave, m_quickSetDelete, context->plugin);
  RefreshFromModel(context);
  if (context->plugin) {
    if (CPaperMediaPage* paper = context->plugin->PaperMediaTab()) {
      TabPageContext copy = *context->plugin->PaperMediaContext();
      paper->SyncDifferentPaperCheck(&copy);
    }
  }
  if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, m_printedOn);
  Model(context)->ApplyRollWidth(context->preview, context->rules);
  // This check runs only when the committed devmode's shortcut-shown field is nonzero. The manager
  // compares a snapshot of the working copy, and kOffShortcutCustom is set to 1 when it reports a
  // modification.
  if (quickSets && Get<DWORD>(Pdm(context), kOffShortcutShown) != 0) {
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    if (quickSets->IsModified(copy)) Put<DWORD>(Work(context), kOffShortcutCustom, 1);
  }
  if (quickSets) quickSets->MarkSettingsChanged(dialog);
  RepaintOutputPreview(dialog, false);
}

void COutputPage::OnPaint(HWND dialog, TabPageContext* context) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog, &ps);
  HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
  // The logo is drawn from bitmaps 103 and 104 of the UI module at kLogo, only when both the DC
  // and the module exist. EndPaint runs either way.
  if (dc && ui) DrawBitmapWithMask(dialog, dc, 103, 104, OutputIds::kLogo, static_cast<HINSTANCE>(ui));
  EndPaint(dialog, &ps);
  // The preview state is rebuilt after EndPaint and handed to the page preview, which then paints
  // itself.
  UpdatePreviewState(context);
  if (context->preview) {
    context->preview->SetPreviewState(&m_previewState);
    context->preview->Paint();
  }
}

void COutputPage::OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Holds 21 {control, help id} pairs in 42 DWORDs. Zero-initialisation leaves every entry that
  // BuildHelpIds does not fill at zero.
  DWORD table[42] = {};
  BuildHelpIds(table, context);
  auto* helpFile = reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath);
  ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table);
}
