// CColorPage: the page object and its dialog procedure: initialisation, the sheet's notifications,
// painting, owner drawing, the cursor over the preview and context help.
#include "CColorPage.h"

#include "CProcScope.h"
#include "ColorPageUtil.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace colorpage;

CColorPage::CColorPage() = default;

CColorPage::~CColorPage() = default;

namespace {

// The context's tab object must be the CColorPage made for this page; the cast is not checked.
CColorPage* PageOf(TabPageContext* context) { return static_cast<CColorPage*>(context->tab); }

}  // namespace

// Forwards to the static member so that the sheet can take a plain function pointer.
INT_PTR CALLBACK ColorPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CColorPage::ColorPageDlgProc(dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK CColorPage::ColorPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Each message runs inside platform::Guarded with FALSE as the fallback result, and a CProcScope
  // lives for the whole message.
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        // Only WM_INITDIALOG finds the context from lParam; the other messages look it up from the
        // dialog and return FALSE when there is none.
        TabPageContext* context = CTabData::InitPageContextOf(lParam);
        if (!context) return FALSE;
        return PageOf(context)->OnInitDialog(dialog, context);
      }
      case WM_SETCURSOR: return CTabData::SetPreviewCursor(dialog, cid::kPreviewLand, cid::kPreviewPort);
      case WM_NOTIFY: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context || !lParam) return FALSE;
        return PageOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      }
      case WM_COMMAND: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        return PageOf(context)->OnCommand(dialog, context, HIWORD(wParam), LOWORD(wParam));
      }
      case WM_PAINT: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        PageOf(context)->OnPaint(dialog, context);
        return FALSE;
      }
      // The lookup's result is not used, and the message always returns FALSE.
      case WM_ERASEBKGND:
        CTabData::PageContextOf(dialog);
        return FALSE;
      case WM_DRAWITEM: {
        // Owner drawing asks for a context with its feature model, because the colour space combo
        // is drawn by that model.
        TabPageContext* context = CTabData::PageContextOf(dialog, CTabData::kNeedModel);
        if (!context || !lParam) return FALSE;
        auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Drawing either preview repaints both previews with erasing, and the dimensions text
        // without erasing.
        if (wParam == cid::kPreviewPort || wParam == cid::kPreviewLand) {
          Repaint(dialog, cid::kPreviewPort, cid::kPreviewLand, true);
          Repaint(dialog, cid::kPreviewDimensions, cid::kPreviewDimensions, false);
          return FALSE;
        }
        if (wParam == cid::kColorSpace) {
          return context->featureModel->DrawOptionComboItem(u"QXInputColorSpace", 0, draw,
                                                            PageOf(context)->Control(cid::kColorSpace));
        }
        return FALSE;
      }
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        PageOf(context)->OnHelp(dialog, context, msg, wParam, lParam);
        return FALSE;
      }
      default: return FALSE;
    }
  });
}

BOOL CColorPage::OnInitDialog(HWND dialog, TabPageContext* context) {
  CFeatureModel* model = Model(context);
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (context->plugin) {
    m_uiModule = context->plugin->UiModule();
    SetStringModule(context->plugin->StatusModule());
  }
  // A zeroed 4-byte cell from the OEM heap is required. Without a heap, or when the allocation
  // fails, initialisation stops with ERROR_INVALID_DATA before any control is touched.
  m_heapCell = sheet->hOEMHeap ? HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4) : nullptr;
  if (!m_heapCell) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  m_devmode = sheet->pPublicDM;
  m_dialog = dialog;
  m_pageWindow = dialog;

  // Handles come first because texts and rectangles are read through m_controls. The rectangles
  // must be recorded before the Arrange steps, which move controls starting from them.
  GetControlHandles(dialog);
  SetControlTexts(context);
  RecordControlRects();
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  if (quickSets) {
    quickSets->SetBarTexts(dialog, &m_controls[cid::kQuickSetFrame], &m_controls[cid::kQuickSetCombo],
                           &m_controls[cid::kQuickSetSave], &m_controls[cid::kQuickSetDelete]);
  }
  // The version goes into the sheet's title once per model, whichever page initialises first.
  if (!model->m_titleMarked) {
    model->AppendVersionToTitle(dialog);
    model->m_titleMarked = 1;
  }

  ShowFeatureControls(context);
  FillCartridgeList(context);
  FillEmulatedPrinterList(context);
  ShowColorSpaceControls(context);
  ApplyColorSpaceToGrayscale(context);
  UpdateIcmMethodAndProfile(context);
  UpdateIcmIntent(context);
  // The layout steps are skipped only for a large-format PostScript device.
  if (!(LargeFormat(context) && PostScript(context))) {
    ArrangeGrayscaleBox(context);
    ArrangeSepiaBox(context);
    ArrangeWithoutInks(context);
  }
  SyncPage(context, 0);
  ApplyColorSpaceToSepia(context);
  EnableZrnControls(context);
  // Grayscale excludes sepia: with grayscale checked, sepia is unchecked both on screen and in the
  // model.
  if (Checked(Control(cid::kGrayscale))) {
    Check(Control(cid::kSepia), false);
    SelectSepia(context, false);
  }
  ApplyGrayscaleLocks(context);
  HookPreviewDimensionsControl();
  if (quickSets) {
    // The quick-set bar gets a copy of the working devmode, so anything written into it stays out
    // of the page's data.
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, Control(cid::kQuickSetCombo), Control(cid::kQuickSetSave),
                             Control(cid::kQuickSetDelete), QSPAGE_COLOR);
  }
  model->ApplyRollWidth(context->preview, context->rules);
  // The context goes into the dialog's user data only once initialisation has finished.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  // Borderless photo printing excludes black-only grayscale, so that radio is unchecked and
  // disabled.
  if (ReadOptionExact(context, u"QXBorderLessPhoto", u"TRUE")) {
    Check(Control(cid::kBlackOnly), false);
    EnableWindow(Control(cid::kBlackOnly), FALSE);
  }
  return TRUE;
}

INT_PTR CColorPage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = Model(context);
  switch (header->code) {
    case PSN_SETACTIVE: {
      // Activation repeats the initialisation's refresh steps in the same order, so the controls
      // match the model as it stands now.
      ShowColorSpaceControls(context);
      ApplyColorSpaceToGrayscale(context);
      UpdateIcmMethodAndProfile(context);
      UpdateIcmIntent(context);
      FillCartridgeList(context);
      SyncPage(context, 0);
      ApplyColorSpaceToSepia(context);
      EnableZrnControls(context);
      if (Checked(Control(cid::kGrayscale))) {
        Check(Control(cid::kSepia), false);
        SelectSepia(context, false);
      }
      // m_pagePosition only grows: it keeps the largest tab index reported on activation.
      int index = model->GetTabIndex(Pdm(context), 1);
      if (index > model->m_pagePosition) model->m_pagePosition = index;
      if (context->plugin && context->plugin->PaperMediaTab()) {
        context->plugin->PaperMediaTab()->SyncDifferentPaperCheck(context->plugin->PaperMediaContext());
      }
      if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, Control(cid::kPreviewDimensions));
      Repaint(dialog, cid::kPreviewPort, cid::kPreviewLand, false);
      if (ReadOptionExact(context, u"QXBorderLessPhoto", u"TRUE")) {
        Check(Control(cid::kBlackOnly), false);
        EnableWindow(Control(cid::kBlackOnly), FALSE);
      }
      // With sepia checked, the Advanced button is shown but disabled.
      if (Checked(Control(cid::kSepia))) {
        EnableWindow(Control(cid::kAdvanced), FALSE);
        ShowWindow(Control(cid::kAdvanced), SW_SHOW);
      }
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 0;
    }
    case PSN_KILLACTIVE:
      // Mode 2 writes the controls back into the model before the sheet leaves the page.
      SyncPage(context, 2);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      return 0;
    case PSN_APPLY: {
      int index = model->GetTabIndex(Pdm(context), 1);
      if (context->plugin) context->plugin->QuickSets().ResetPendingName();
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      // When the installed-cartridges selection differs from baseline slot 26, the printer data
      // flag PrintCartrigesModified is set. MarkPrinterDataFlag writes it only when it does not
      // already read 1.
      if (POPTITEM cartridges = Item(context, u"QXInstalledPrintCartridges");
          cartridges && cartridges->Sel != model->m_selectionBaseline[26]) {
        MarkPrinterDataFlag(u"PrintCartrigesModified", 1, Printer(context));
      }
      return CTabData::FinishPageApply(dialog, context, index);
    }
    case PSN_RESET:
      // Cancel tells the sheet that this page holds no changes.
      SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      return 0;
    default: return 0;
  }
}

void CColorPage::OnPaint(HWND dialog, TabPageContext* context) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog, &ps);
  // The logo is drawn only when the plugin supplied a UI module. After EndPaint the preview state
  // is recomputed and handed to the preview before it paints.
  if (dc && m_uiModule) DrawBitmapWithMask(dialog, dc, 103, 104, cid::kLogo, static_cast<HINSTANCE>(m_uiModule));
  EndPaint(dialog, &ps);
  UpdatePreviewState(context);
  if (context->preview) {
    context->preview->SetPreviewState(&m_previewState);
    context->preview->Paint();
  }
}

void CColorPage::OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  // 96 DWORDs hold the 47 control and help id pairs and their {0, 0} end.
  DWORD table[96] = {};
  BuildHelpIds(table, context);
  auto* helpFile = reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath);
  // After WM_HELP has shown help, focus passes through the quick-set combo and back to the control
  // that had it.
  if (ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table) && msg == WM_HELP) {
    HWND focus = GetFocus();
    SetFocus(Control(cid::kQuickSetCombo));
    SetFocus(focus);
  }
}
