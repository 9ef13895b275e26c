// CPaperMediaPage: the page object and its dialog procedure: initialisation, the sheet's
// notifications, painting, owner drawing, the cursor over the preview and context help.
#include "CPaperMediaPage.h"

#include "CProcScope.h"
#include "PaperMediaUtil.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace pq;

// Static members shared by every page instance. s_dimensionsProc receives the window procedure
// that OnInitDialog replaces on the dimensions link, so there is one slot for all pages, not one
// per page.
DWORD CPaperMediaPage::s_sourceFromRules = 0;
WNDPROC CPaperMediaPage::s_dimensionsProc = nullptr;

CPaperMediaPage::CPaperMediaPage() = default;

// Each handle is released only if it was created. IsWindow guards against a tooltip window that no
// longer exists, for example one already destroyed along with its owner.
CPaperMediaPage::~CPaperMediaPage() {
  if (m_icon) DestroyIcon(m_icon);
  if (m_tooltip && IsWindow(m_tooltip)) DestroyWindow(m_tooltip);
}

namespace {

// A plain static_cast with no type check, so it is valid only for contexts whose tab field points
// to a CPaperMediaPage.
CPaperMediaPage* PageOf(TabPageContext* context) { return static_cast<CPaperMediaPage*>(context->tab); }

}  // namespace

// A free function with the plain dialog-procedure signature that forwards every message to the
// static member.
INT_PTR CALLBACK PaperMediaPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CPaperMediaPage::PaperMediaPageDlgProc(dialog, msg, wParam, lParam);
}

// The body runs through platform::Guarded with FALSE as its default result. Each case first
// fetches the page context with the flags it needs. When that lookup fails, it returns FALSE and
// leaves the message to default dialog handling.
INT_PTR CALLBACK CPaperMediaPage::PaperMediaPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        // The page context comes from the WM_INITDIALOG lParam, and it must carry a model. Without
        // one, initialisation is refused.
        TabPageContext* context = CTabData::InitPageContextOf(lParam, CTabData::kNeedModel);
        if (!context) return FALSE;
        return PageOf(context)->OnInitDialog(dialog, context);
      }
      case WM_SETCURSOR: return CTabData::SetPreviewCursor(dialog, id::kPreviewLand, id::kPreviewPort);
      case WM_NOTIFY: {
        TabPageContext* context = CTabData::PageContextOf(dialog, CTabData::kNeedDevmode | CTabData::kNeedRules);
        if (!context || !lParam) return FALSE;
        return PageOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      }
      case WM_COMMAND: {
        TabPageContext* context = CTabData::PageContextOf(dialog, CTabData::kNeedDevmode | CTabData::kNeedRules);
        if (!context) return FALSE;
        // For WM_COMMAND, the high word of wParam is the notification code and the low word is the
        // control id.
        return PageOf(context)->OnCommand(dialog, context, HIWORD(wParam), LOWORD(wParam));
      }
      case WM_PAINT: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        PageOf(context)->OnPaint(dialog, context);
        return FALSE;
      }
      case WM_ERASEBKGND: {
        // Returning FALSE leaves the actual background erase to default handling.
        if (!CTabData::PageContextOf(dialog)) return FALSE;
        RECT r{};
        CPagePreview::GetUpdateRect(dialog, id::kPreviewPort, id::kPreviewLand, &r);
        return FALSE;
      }
      case WM_DRAWITEM: {
        TabPageContext* context = CTabData::PageContextOf(dialog, CTabData::kNeedSheet);
        if (!context || !lParam) return FALSE;
        // For WM_DRAWITEM, wParam carries the id of the owner-drawn control, and lParam carries
        // the DRAWITEMSTRUCT.
        return PageOf(context)->OnDrawItem(dialog, context, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                           static_cast<int>(wParam));
      }
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        PageOf(context)->OnHelp(dialog, context, msg, wParam, lParam);
        // Returning TRUE marks help and context-menu messages as handled once OnHelp has run.
        return TRUE;
      }
      default: return FALSE;
    }
  });
}

// Initialisation fails with ERROR_INVALID_DATA in four cases: no sheet parameters; an OEM heap is
// present but the allocation fails; no rules; or no OEM devmode. Everything after these checks
// assumes all of them are present.
BOOL CPaperMediaPage::OnInitDialog(HWND dialog, TabPageContext* context) {
  if (context->plugin) SetStringModule(context->plugin->StatusModule());
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (!sheet) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (sheet->hOEMHeap) m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if ((sheet->hOEMHeap && !m_heapCell) || !context->rules || !sheet->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  m_dialog = dialog;
  m_pageWindow = dialog;
  CFeatureModel* model = Model(context);
  CHelperXmlRules* rules = context->rules;
  // The three sub-dialogs get the same sheet parameters, so they work on the same devmodes as this
  // page.
  for (CTabData* sub : {static_cast<CTabData*>(&m_imageDlg), static_cast<CTabData*>(&m_customPaperDlg),
                        static_cast<CTabData*>(&m_marginsDlg)}) {
    sub->m_sheetParams = m_sheetParams;
  }
  // Ties this dialog window to its context through the dialog's user slot, for the messages that
  // follow.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));

  SelectDefaultSection(context, dialog);
  // Control handles are gathered before the quick-set bar below takes addresses inside m_controls.
  GetControlHandles(dialog);
  StoreControlRects();
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  if (quickSets) {
    quickSets->SetBarTexts(dialog, &m_controls[id::kQuickSetFrame], &m_controls[id::kQuickSetCombo],
                           &m_controls[id::kQuickSetSave], &m_controls[id::kQuickSetDelete]);
  }

  // m_titleMarked lives on the shared model, so the version is appended to the title only once,
  // even if the page is initialised again.
  if (!model->m_titleMarked) {
    model->AppendVersionToTitle(dialog);
    model->m_titleMarked = 1;
  }
  // lstrcpynW copies at most 255 characters plus the terminator, so a longer port name is
  // truncated.
  if (context->settings) lstrcpynW(m_deviceText, context->settings->portName, 256);
  m_devmode = sheet->pPublicDM;

  // Each popup flag decides how its list is filled. The paper-size flag chooses between a popup
  // list and binding the feature to the combo box.
  m_mediaTypePopup = model->IsMediaTypeTreeViewPopup() ? 1 : 0;
  RefillSourceAndTypeLists(context);
  m_paperSizePopup = model->IsPaperSizeTreeViewPopup() ? 1 : 0;
  if (m_paperSizePopup) {
    FillPaperSizePopupList(Control(id::kSize), context);
  } else {
    model->BindFeatureToComboBox(DMPUB_FORMNAME, nullptr, Control(id::kSize), nullptr, kDocMode, BIND_FILL, 0, 0,
                                 nullptr);
  }

  // The digital imaging selections before the start-up macros.
  static const LPCWSTR kPhotoFixes[6] = {u"QXContrast", u"QXBrightfill", u"QXSharpness",
                                         u"QXKeenedge", u"QXSmoothing", u"QXRedEyeReduction"};
  // Items that are not found keep zero in their slot, because LPTR zero-fills the block. If the
  // allocation fails, saved stays null and the selections are not restored. LocalFree accepts a
  // null pointer.
  auto* saved = static_cast<DWORD*>(LocalAlloc(LPTR, 6 * sizeof(DWORD)));
  if (saved) {
    for (int i = 0; i < 6; ++i) {
      if (POPTITEM item = Item(context, kPhotoFixes[i])) saved[i] = static_cast<DWORD>(item->Sel);
    }
  }
  if (RulesLoaded(context)) {
    POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
    POPTITEM group = Item(context, u"PrintQualityGroup");
    // The media type and quality-group selections are captured before any macro runs. Each one is
    // reselected just before its own macros run, which undoes any change an earlier macro made.
    // The chain stops at the first missing option or item. For example, with no media-type item
    // (index -1), only the paper-size macros run, and the photo fixes are not restored.
    LONG mediaIndex = media ? media->Sel : -1;
    LONG groupIndex = group ? group->Sel : -1;
    WCHAR option[256];
    do {
      if (!ReadOption(context, Twin(context, u"PaperSize"), option)) break;
      rules->RunFeatureMacros(Twin(context, u"PaperSize"), option, Param(context));
      if (mediaIndex == -1) break;
      Select(context, u"MediaType", mediaIndex);
      if (!ReadOption(context, u"MediaType", option)) break;
      rules->RunFeatureMacros(u"MediaType", option, Param(context));
      if (groupIndex == -1) break;
      Select(context, u"PrintQualityGroup", groupIndex);
      if (ReadOption(context, u"PrintQualityGroup", option)) {
        rules->RunFeatureMacros(u"PrintQualityGroup", option, Param(context));
      }
      // The imaging choices the user made stand, unless the colour space hands colour to the
      // application or ICM, where the quality macros' choice is the one that prints correctly.
      WCHAR space[256];
      // The colour-space names are compared case-insensitively. The saved selections are restored
      // only when they exist and the space is none of the three listed.
      if (ReadOption(context, u"QXInputColorSpace", space) && saved && _wcsicmp(space, u"ADOBERGB") != 0 &&
          _wcsicmp(space, u"MANAGEDBYAPPLN") != 0 && _wcsicmp(space, u"ICM") != 0) {
        model->SelectPhotoFixOptions(saved);
      }
    } while (false);
  }
  LocalFree(saved);
  RefreshPaperSizeList(context);
  RefreshMediaTypeList(context);
  UpdateImageEnhancementButton(context);

  // Borderless paper turns QXBorderLessPhoto on only when paper-size text is available. Any other
  // paper forces it off.
  if (model->IsBorderlessPaper()) {
    if (HasPaperSizeText(context)) Select(context, u"QXBorderLessPhoto", 1);
  } else {
    Select(context, u"QXBorderLessPhoto", 0);
  }
  SyncControls(dialog, context, 0);
  // While per-section paper is unchecked, the sections are reset.
  if (!Checked(Control(id::kDifferentPaper))) ResetSections(context);
  if (quickSets) {
    // The quick-set manager receives a copy of PrivateDevmode::kSize bytes taken from the work
    // devmode, not the live buffer.
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, Work(context), sizeof(copy));
    quickSets->SyncSelection(copy, Control(id::kQuickSetCombo), Control(id::kQuickSetSave),
                             Control(id::kQuickSetDelete), 7);
  }
  model->ApplyRollWidth(context->preview, rules);

  if (HWND link = Control(id::kDimensions)) {
    s_dimensionsProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(link, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CPaperMediaPage::DimensionsLinkWndProc)));
  }
  m_pageWindow = dialog;
  HookPreviewDimensionsControl();
  if (LargeFormat(context)) CreateLargeFormatTooltips(context);

  // A BlackOnly grayscale choice clears and disables the borderless box. PSN_SETACTIVE repeats
  // this check.
  if (OptionIs(context, Twin(context, u"QXPrintInGrayScale"), u"BlackOnly")) {
    Check(Control(id::kBorderless), false);
    EnableWindow(Control(id::kBorderless), FALSE);
  }
  SetControlTexts(context);
  return TRUE;
}

INT_PTR CPaperMediaPage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = Model(context);
  switch (header->code) {
    case PSN_SETACTIVE: {
      if (m_paperSizePopup) FillPaperSizePopupList(Control(id::kSize), context);
      POPTITEM autoDuplex = Item(context, u"QXUseAutoDuplexUnit");
      // Duplex is set and manual duplex selected only when four things hold: there is no
      // QXUseAutoDuplexUnit item; both a duplex unit and manual duplex are available; and neither
      // the duplex field nor the manual-duplex field of the work devmode is already 1.
      if (!autoDuplex && model->IsDuplexUnitAvailable(0) && model->IsManualDuplexAvailable() &&
          Get<short>(Work(context), kOffDuplex) != 1 && Get<DWORD>(Work(context), kOffManualDuplex) != 1) {
        model->SelectOptionByDMPubID(Param(context), DMPUB_DUPLEX, -1, 0);
        model->SelectManualDuplex(TRUE);
      }
      if (m_mediaTypePopup) {
        RefreshMediaTypeList(context);
        SyncControls(dialog, context, 0);
        StoreCurrentSection(context);
      }
      int shown = GetShownSectionType(context);
      // When the section type on screen differs from the Other Pages section's type, the media
      // type follows what is shown.
      if (shown != m_sections[kOtherPages].type) Select(context, u"MediaType", shown);
      RefillSourceAndTypeLists(context);
      SyncControls(dialog, context, 0);
      UpdateSectionChangeFlags(context);
      // The position the sheet assembly gave the page (the other pages count the same way).
      int index = context->position;
      // m_pagePosition keeps the highest position reported across activations.
      if (index > model->m_pagePosition) model->m_pagePosition = index;
      RefreshMediaTypeList(context);
      SelectDefaultSection(context, dialog);
      FillSectionSourceList(context);
      ArrangePaperControls(context);
      EnableSectionTypeControls(context);
      int source = Selection(Control(id::kSource));
      // A negative selection, meaning no item is selected, maps to input bin 0.
      context->rules->m_inputBinIndex = source < 0 ? 0 : static_cast<DWORD>(source);
      if (LargeFormat(context)) ShowPrintedOnText(Work(context), context->settings, Control(id::kPreviewDimensions));
      RefreshPreview(dialog, false);
      if (OptionIs(context, Twin(context, u"QXPrintInGrayScale"), u"BlackOnly")) {
        Check(Control(id::kBorderless), false);
        EnableWindow(Control(id::kBorderless), FALSE);
      }
      UpdateQualityTexts(context);
      UpdateQualityTexts(context);
      // A result of 0 for PSN_SETACTIVE accepts the activation.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return FALSE;
    }
    case PSN_KILLACTIVE:
      if (model->IsDuplexUnitAvailable(0) && model->IsManualDuplexAvailable()) model->ApplyManualDuplexRules();
      model->ApplyManualDuplexRangeRule();
      SyncControls(dialog, context, 2);
      // FALSE for PSN_KILLACTIVE lets the page lose activation.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      return FALSE;
    case PSN_APPLY: {
      // The position is read before the duplex, colour and roll rules run, and is then passed to
      // FinishPageApply.
      int index = context->position;
      if (context->plugin) context->plugin->QuickSets().ResetPendingName();
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      model->CopyPrintQualityKeyword();
      ApplyRollPaperSize(context);
      return CTabData::FinishPageApply(dialog, context, index);
    }
    case PSN_RESET:
      // Tells the sheet that this page no longer holds unsaved changes.
      SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      return FALSE;
    default: return FALSE;
  }
}

// The logo is drawn only when both a DC and the UI module exist. The preview state is refreshed
// after EndPaint and before the preview paints, so the preview draws the current settings.
void CPaperMediaPage::OnPaint(HWND dialog, TabPageContext* context) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(dialog, &ps);
  HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
  if (dc && ui) DrawBitmapWithMask(dialog, dc, 103, 104, id::kLogo, static_cast<HINSTANCE>(ui));
  EndPaint(dialog, &ps);
  UpdatePreviewState(context);
  if (context->preview) {
    context->preview->SetPreviewState(&m_previewState);
    context->preview->Paint();
  }
}

INT_PTR CPaperMediaPage::OnDrawItem(HWND dialog, TabPageContext* context, const DRAWITEMSTRUCT* draw, int controlId) {
  CFeatureModel* model = Model(context);
  INT_PTR result = FALSE;
  WCHAR label[256];
  SelectedSectionLabel(label);
  // While the combo items are drawn, the Other Pages source temporarily takes the source of the
  // selected first-page or cover section. It is restored afterwards. For example, with Front Cover
  // on source 2 and Other Pages on 0, the lists are drawn against 2, then Other Pages goes back to
  // 0 and is applied again.
  int keptSource = m_sections[kOtherPages].source;
  if (Checked(Control(id::kDifferentPaper))) {
    int section = GetSectionIndex(label, model);
    if (controlId == id::kSectionList) result = DrawSectionItem(u"QXCovers", draw, Control(id::kSectionList), model);
    if (section == kFirstPage || section == kBackCover || section == kFrontCover) {
      m_sections[kOtherPages].source = m_sections[section].source;
    }
  }
  ApplyOtherPagesSource(context);
  if (controlId == id::kType) result = model->DrawOptionComboItem(nullptr, DMPUB_MEDIATYPE, draw, Control(id::kType));
  if (controlId == id::kSize) result = model->DrawOptionComboItem(nullptr, DMPUB_FORMNAME, draw, Control(id::kSize));
  if (controlId == id::kSource) {
    result = model->DrawOptionComboItem(nullptr, DMPUB_DEFSOURCE, draw, Control(id::kSource));
  }
  m_sections[kOtherPages].source = keptSource;
  ApplyOtherPagesSource(context);
  DrawRollStatus(context);

  // The dimensions text uses an 8-point font. At 96 dpi, -MulDiv(8, 96, 72) gives -11, and the
  // negative value requests character height. If the metrics call fails, a null face lets GDI
  // choose. The text is right-aligned at client.right and clipped to the client rectangle. The
  // font is created and deleted on every draw.
  if (controlId == id::kDimensions && draw->hDC) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = 500;
    HDC screen = GetDC(nullptr);
    int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    LPCWSTR face = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0) ? metrics.lfMenuFont.lfFaceName
                                                                                     : nullptr;
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(draw->hDC, font);
    RECT client{};
    GetClientRect(draw->hwndItem, &client);
    SetBkMode(draw->hDC, TRANSPARENT);
    SetTextColor(draw->hDC, GetSysColor(COLOR_BTNTEXT));
    SetTextAlign(draw->hDC, TA_RIGHT);
    ExtTextOutW(draw->hDC, client.right, client.top, ETO_NUMERICSLOCAL, &client, m_dimensionsText,
                static_cast<UINT>(lstrlenW(m_dimensionsText)), nullptr);
    SelectObject(draw->hDC, old);
    DeleteObject(font);
  }
  // Drawing either preview control also refreshes the preview and repaints the preview-dimensions
  // control.
  if (controlId == id::kPreviewPort || controlId == id::kPreviewLand) {
    RefreshPreview(dialog, true);
    Repaint(dialog, id::kPreviewDimensions, id::kPreviewDimensions, false);
  }
  // The focus mark is drawn only when the dimensions control has focus and the draw action is a
  // focus change into the focused state.
  if (GetFocus() == Control(id::kDimensions) && (draw->itemAction & ODA_FOCUS) && (draw->itemState & ODS_FOCUS)) {
    DrawDimensionsFocus();
  }
  return result;
}

void CPaperMediaPage::OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD table[98] = {};
  GetHelpIdTable(table, context);
  // The help file path is read as a wide string stored inside the private devmode at kOffHelpPath.
  auto* helpFile = reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath);
  if (ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table) && msg == WM_HELP) {
    HWND focus = GetFocus();
    SetFocus(Control(id::kQuickSetCombo));
    SetFocus(focus);
  }
}
