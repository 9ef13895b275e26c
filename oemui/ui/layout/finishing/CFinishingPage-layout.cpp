// CFinishingPage: the refresh of the whole tab from the feature model (also run by the other tabs)
// and the arrangement of its controls: what the device does not offer is hidden and the rest moves
// up, 4 pixels apart.
#include "CFinishingPage.h"

#include "CPagePreview.h"
#include "FinishingUtil.h"

using namespace fin;

// Runs the refresh only once OnInitDialog has stored the context and page window, while that
// window still exists and the pages-per-sheet combo was found. Before then there is no work
// devmode or control handle to use.
void CFinishingPage::RefreshLayoutControls() {
  if (m_context && m_pageWindow && IsWindow(m_pageWindow) && m_hwndPagesPerSheet) RefreshLayoutControls(m_context);
}

// Copies the working private devmode into the controls, then re-runs the arrangement helpers. The
// pages-per-sheet row and m_nBookletChoice are set first, because RefreshDuplexGroup and the
// Arrange functions read them rather than the devmode.
void CFinishingPage::RefreshLayoutControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  Check(m_hwndPageBorders, Get<INT>(work, kOffPageBorders) != 0);
  SendMessageW(m_hwndPageOrder, CB_SETCURSEL, static_cast<WPARAM>(Get<INT>(work, kOffPageOrder)), 0);
  // The rotation and mirror boxes are only written when the model offers them. The mirror box is
  // always offered for PostScript, which matches the visibility test in ArrangeOrientationOptions.
  if (model->HasRotate180()) Check(m_hwndRotate180, Get<INT>(work, kOffRotate180) != 0);
  if (model->HasTransverse()) Check(m_hwndRotate90, Get<INT>(work, kOffRotate90) != 0);
  if (WorkPdl(context) == PDL_PS || model->HasMirrorPrint()) Check(m_hwndMirror, Get<INT>(work, kOffMirror) != 0);

  // The stored value is a pages-per-sheet code, not a combo row. ShiftCodeDown converts it, and
  // the poster branch below may replace the result.
  int row = ShiftCodeDown(Get<INT>(work, kOffPagesPerSheet));
  POPTITEM options = Item(context, u"QXPosterPrintingOption");
  if (HasFeature(context, u"QXPosterPrinting") && options) {
    ReadPosterState(context);
    if (m_bPosterRowSelected) {
      int count = static_cast<int>(SendMessageW(m_hwndPagesPerSheet, CB_GETCOUNT, 0, 0));
      // FillComboBoxes appends one row per poster option after the fixed rows, so the poster row
      // is count minus option count plus Sel. With 6 fixed rows and 3 options the count is 9. Sel
      // 1 then gives 9 + 1 - 3 = 7, the second poster row.
      row = count + static_cast<int>(options->Sel) - options->pOptType->Count;
    }
  }
  SendMessageW(m_hwndPagesPerSheet, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  // The booklet choice is cached in the member because the duplex helpers and later handlers read
  // m_nBookletChoice, not the combo.
  m_nBookletChoice = Get<INT>(work, kOffBooklet);

  RefreshDuplexGroup(context);
  UpdatePreserveLayout(context);
  UpdatePageOrderControls(m_pageWindow);
  ArrangeDocumentOptions(context);
  UpdateDuplexLabel(context);
  ArrangeOrientationOptions(context);
  SetPagesPerSheetLabel(context);

  WCHAR option[256];
  if (ReadOption(context, u"QXPrintPreview", option)) Check(m_hwndShowPreview, _wcsicmp(option, u"TRUE") == 0);
  if (ReadOption(context, u"QXMirrorPrint", option)) Check(m_hwndMirror, _wcsicmp(option, u"TRUE") == 0);
  SyncOrientationRadios(context);

  // When the device description has a use-auto-duplex-unit option, the box is disabled here. It is
  // cleared when the option is not TRUE or manual duplex is already set. In that case manual
  // duplex is forced on unless the duplex value is 1, the value OnPagesPerSheetChanged writes when
  // it clears the duplex box.
  if (ReadOption(context, u"QXUseAutoDuplexUnit", option)) {
    EnableWindow(m_hwndAutoDuplexUnit, FALSE);
    if (_wcsicmp(option, u"TRUE") != 0 || Get<DWORD>(work, kOffManualDuplex)) {
      Check(m_hwndAutoDuplexUnit, false);
      if (Get<short>(work, kOffDuplex) != 1) Put<DWORD>(work, kOffManualDuplex, 1);
    } else {
      Check(m_hwndAutoDuplexUnit, true);
      Put<DWORD>(work, kOffManualDuplex, 0);
    }
    // Runs only after the check state and the manual-duplex flag are settled, so it sees their
    // final values.
    UpdateAutoDuplexUnitControl(context);
  }
}

// The poster row counts as selected only when the poster option reads TRUE, the UI kind is 3 and
// the stored pages-per-sheet code is 1. If the option cannot be read, the previous flag stands
// unless the code check clears it. A poster option whose text has no exact match in the combo
// leaves the selection and m_nPosterOption unchanged.
void CFinishingPage::ReadPosterState(TabPageContext* context) {
  WCHAR option[256];
  if (ReadOption(context, u"QXPosterPrinting", option)) {
    m_bPosterRowSelected = _wcsicmp(option, u"TRUE") == 0 && UiKind(context) == 3;
  }
  if (Get<INT>(Work(context), kOffPagesPerSheet) != 1) m_bPosterRowSelected = FALSE;
  if (!m_bPosterRowSelected) return;
  POPTITEM options = Item(context, u"QXPosterPrintingOption");
  LPCWSTR name = OptionText(options, options ? options->Sel : -1);
  if (!name) return;
  LRESULT at = SendMessageW(m_hwndPagesPerSheet, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(name));
  if (at != CB_ERR) {
    SendMessageW(m_hwndPagesPerSheet, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    m_nPosterOption = LimitCodeToThree(static_cast<int>(options->Sel));
  }
}

// Records each control's design-time rectangle, so the Arrange functions always stack from the
// original positions and never from positions they moved earlier. It must run after
// GetControlHandles and before any arrangement. Array position is the slot index, so the kSlot
// constants must match this order. A null handle leaves its slot untouched.
void CFinishingPage::SaveControlRects() {
  const HWND controls[16] = {m_hwndBookletLabel,  m_hwndBooklet,          m_hwndRotate180,        m_hwndPagesPerSheet,
                             m_hwndPageBorders,   m_hwndDuplex,           m_hwndFlipPagesUp,      m_hwndStraightPaperPath,
                             m_hwndSelectTiles,   m_hwndPreserveLayout,   m_hwndPageOrderLabel,   m_hwndPageOrder,
                             m_hwndPagesPerSheetLabel, m_hwndRotate90,    m_hwndMirror,           m_hwndAutoDuplexUnit};
  for (int i = 0; i < 16; ++i) {
    if (!controls[i]) continue;
    SavedRect& r = m_SavedRects[i];
    GetControlRect(m_pageWindow, controls[i], &r.rect, &r.width, &r.height);
  }
}

// Moves the control to *y with its saved size, then advances y past it plus a 4-pixel gap. With y
// = 100 and a saved height of 14, the next control starts at 118.
void CFinishingPage::Place(int slot, HWND control, double* y) {
  const SavedRect& r = m_SavedRects[slot];
  MoveControl(control, &r.rect, r.width, r.height, *y);
  *y += r.height + 4.0;
}

// Stacks the visible document-option rows downward from the straight-paper-path row's saved top.
// The fixed order is straight path, duplex, auto-duplex unit, preserve layout, flip pages up,
// booklet, pages per sheet, select tiles, borders, then page order. Hidden rows take no space.
void CFinishingPage::ArrangeDocumentOptions(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  DWORD ui = UiKind(context);
  bool unit = model->IsDuplexUnitAvailable(0) != 0, manual = model->IsManualDuplexAvailable() != 0;
  bool a = HasFeature(context, u"QXStraightPaperPath") && ui != 1;
  bool b = unit || manual;
  bool c = model->IsBookletInstalled() && b && ui != 1;
  bool d = HasFeature(context, u"QXAutoDuplexScaling") && ui == 3 && unit;
  // Flags a, c and e need a UI kind other than 1, and d and f need kind 3. The group box is
  // therefore hidden only for UI kind 1 with neither a duplex unit nor manual duplex.
  bool e = ui != 1, f = ui == 3;
  if (!a && !b && !c && !d && !e && !f) Hide(m_hwndDocOptionsGroup);
  // The straight-path box itself is never moved; only y advances past it.
  double y = m_SavedRects[kSlotStraightPaperPath].rect.top;
  if (a) {
    Show(m_hwndStraightPaperPath, true);
    y += m_SavedRects[kSlotStraightPaperPath].height + 4.0;
  } else {
    Hide(m_hwndStraightPaperPath);
  }
  if (b) {
    ShowWindow(m_hwndDuplex, SW_SHOW);
    ShowWindow(m_hwndFlipPagesUp, SW_SHOW);
    Place(kSlotDuplex, m_hwndDuplex, &y);
    bool unitItem = HasFeature(context, u"QXUseAutoDuplexUnit");
    // The auto-unit box is shown only when both duplex paths exist, since only then is there a
    // choice. With one path, the option and the manual-duplex flag are forced to match that path
    // and the box is hidden.
    if (unitItem && unit && manual) {
      ShowWindow(m_hwndAutoDuplexUnit, SW_SHOW);
      Place(kSlotAutoDuplexUnit, m_hwndAutoDuplexUnit, &y);
    } else {
      if (unitItem && unit) {
        SelectKeyword(context, u"QXUseAutoDuplexUnit", u"TRUE");
        Put<DWORD>(Work(context), kOffManualDuplex, 0);
        Check(m_hwndAutoDuplexUnit, true);
      } else if (unitItem && manual) {
        SelectKeyword(context, u"QXUseAutoDuplexUnit", u"FALSE");
        if (Get<short>(Work(context), kOffDuplex) != 1) Put<DWORD>(Work(context), kOffManualDuplex, 1);
        Check(m_hwndAutoDuplexUnit, false);
      }
      Hide(m_hwndAutoDuplexUnit);
    }
    if (d) {
      ShowWindow(m_hwndPreserveLayout, SW_SHOW);
      Place(kSlotPreserveLayout, m_hwndPreserveLayout, &y);
    } else {
      Hide(m_hwndPreserveLayout);
    }
    Place(kSlotFlipPagesUp, m_hwndFlipPagesUp, &y);
  } else {
    Hide(m_hwndDuplex);
    Hide(m_hwndFlipPagesUp);
    Hide(m_hwndPreserveLayout);
    Hide(m_hwndAutoDuplexUnit);
  }
  if (c) {
    ShowWindow(m_hwndBookletLabel, SW_SHOW);
    ShowWindow(m_hwndBooklet, SW_SHOW);
    Place(kSlotBookletLabel, m_hwndBookletLabel, &y);
    Place(kSlotBooklet, m_hwndBooklet, &y);
  } else {
    ShowWindow(m_hwndBookletLabel, SW_HIDE);
    ShowWindow(m_hwndBooklet, SW_HIDE);
  }
  // The pages-per-sheet, tiles, borders and page-order rows are not offered for UI kind 1 or the
  // QXGL2 PDL.
  if (e && WorkPdl(context) != PDL_QXGL2) {
    Show(m_hwndPagesPerSheetLabel, true);
    Show(m_hwndPagesPerSheet, true);
    Place(kSlotPagesPerSheetLabel, m_hwndPagesPerSheetLabel, &y);
    Place(kSlotPagesPerSheet, m_hwndPagesPerSheet, &y);
    if (model->IsPosterPrintingOn() && HasFeature(context, u"QXTilingSelection")) {
      ShowWindow(m_hwndSelectTiles, SW_SHOW);
      Place(kSlotSelectTiles, m_hwndSelectTiles, &y);
    } else {
      ShowWindow(m_hwndSelectTiles, SW_HIDE);
    }
    if (f) {
      ShowWindow(m_hwndPageBorders, SW_SHOW);
      ShowWindow(m_hwndPageOrderLabel, SW_SHOW);
      ShowWindow(m_hwndPageOrder, SW_SHOW);
      Place(kSlotPageBorders, m_hwndPageBorders, &y);
      Place(kSlotPageOrderLabel, m_hwndPageOrderLabel, &y);
      Place(kSlotPageOrder, m_hwndPageOrder, &y);
    } else {
      Hide(m_hwndPageBorders);
      Hide(m_hwndPageOrderLabel);
      Hide(m_hwndPageOrder);
    }
  } else {
    for (HWND h : {m_hwndPagesPerSheetLabel, m_hwndPagesPerSheet, m_hwndPageBorders, m_hwndPageOrderLabel,
                   m_hwndPageOrder, m_hwndSelectTiles}) {
      Hide(h);
    }
  }
}

// When rotate-180 is not offered, rotate-90 moves up into its slot. Mirror then takes rotate-90's
// original top if rotate-90 is shown, otherwise rotate-180's. The rows close up without moving the
// rest of the dialog.
void CFinishingPage::ArrangeOrientationOptions(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  bool rotate180 = model->HasRotate180() != 0;
  Show(m_hwndRotate180, rotate180);
  bool rotate90 = model->HasTransverse() != 0;
  if (rotate90) {
    // The bitmap transverse rule only disables the box, keeping its check. The 0x100 quirk bit
    // disables and also clears it.
    if (model->ApplyBitmapTransverseRule()) {
      EnableWindow(m_hwndRotate90, FALSE);
    } else if (Get<DWORD>(Pdm(context), kOffQuirkBits) & 0x100) {
      EnableWindow(m_hwndRotate90, FALSE);
      Check(m_hwndRotate90, false);
    } else {
      EnableWindow(m_hwndRotate90, TRUE);
    }
    ShowWindow(m_hwndRotate90, SW_SHOW);
    if (!rotate180) {
      const SavedRect& r = m_SavedRects[kSlotRotate90];
      MoveControl(m_hwndRotate90, &r.rect, r.width, r.height, m_SavedRects[kSlotRotate180].rect.top);
    }
  } else {
    Hide(m_hwndRotate90);
  }
  if (WorkPdl(context) == PDL_PS || model->HasMirrorPrint()) {
    Show(m_hwndMirror, true);
    if (!rotate180) {
      const SavedRect& r = m_SavedRects[kSlotMirror];
      double top = rotate90 ? m_SavedRects[kSlotRotate90].rect.top : m_SavedRects[kSlotRotate180].rect.top;
      MoveControl(m_hwndMirror, &r.rect, r.width, r.height, top);
    }
  } else {
    Hide(m_hwndMirror);
  }
  Show(m_hwndDimensions, LargeFormat(context));
}

void CFinishingPage::UpdateOptionalControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  DWORD ui = UiKind(context);
  WCHAR option[256];
  // Both the check box and the group are hidden when the preview option cannot be read.
  if (!ReadOption(context, u"QXPrintPreview", option)) {
    Hide(m_hwndShowPreview);
    Hide(m_hwndPreviewGroup);
  } else {
    int p = 1;
    WCHAR** keywords = nullptr;
    DWORD count = 0;
    // The keyword array is freed even when the query fails; count stays 0 in that case.
    if (model->GetFeatureOptionKeywords(Param(context), u"PSServicesOption", &keywords, &count, kDocMode) == HR_OK) {
      p = model->CanOfferEwsAddress(Printer(context));
    }
    FreeStringArray(keywords, count);
    // Preview is offered for a local printer when the model allows it, or for PCL3 with UI kind 3.
    // Otherwise the option is reset to index 0 so a hidden box cannot leave preview on.
    bool offered = (p == 1 || (WorkPdl(context) == PDL_PCL3 && ui == 3)) && model->IsLocalPrinter(Printer(context)) == 1;
    if (!offered) Select(context, u"QXPrintPreview", 0);
    Show(m_hwndShowPreview, offered);
    Show(m_hwndPreviewGroup, offered);
  }
  bool preserve = HasFeature(context, u"QXAutoDuplexScaling") && ui == 3 && model->IsDuplexUnitAvailable(0);
  ShowWindow(m_hwndPreserveLayout, preserve ? SW_SHOW : SW_HIDE);
  // Select Tiles stays enabled only while a poster row is selected.
  if (!m_bPosterRowSelected) EnableWindow(m_hwndSelectTiles, FALSE);
  if (WorkPdl(context) == PDL_PCL3 && ReadOption(context, u"QXPrintOnBothSidesManually", option)) {
    EnableWindow(m_hwndStraightPaperPath, _wcsicmp(option, u"TRUE") == 0);
  }
  // The QXGL2 PDL hides the whole document-options block. This overrides anything
  // ArrangeDocumentOptions showed.
  if (WorkPdl(context) == PDL_QXGL2) {
    for (HWND h : {m_hwndDocOptionsGroup, m_hwndPageOrderLabel, m_hwndPageBorders, m_hwndPagesPerSheet,
                   m_hwndPagesPerSheetLabel, m_hwndPageOrder}) {
      Hide(h);
    }
  }
}

void CFinishingPage::SetPagesPerSheetLabel(TabPageContext* context) {
  if (Model(context)->IsPosterPrintingOn()) {
    SetWindowTextById(3091, m_hwndPagesPerSheetLabel, u"&Pages per Sheet and Posters");
  } else {
    SetWindowTextById(815, m_hwndPagesPerSheetLabel, u"&Pages per Sheet");
  }
}

// Disables and clears rotate-90 for landscape roll paper whose long side exceeds the roll image
// width, or when auto-rotate reads 1. For example, a paper rect 0..900 wide and 0..600 high gives
// a long side of 900, which disables rotate-90 on a 800-wide roll. Quirk bit 0x100 leaves the box
// alone.
void CFinishingPage::UpdateRotate90ForRoll(TabPageContext* context) {
  BYTE* pdm = Pdm(context);
  if (Get<DWORD>(pdm, kOffQuirkBits) & 0x100) return;
  BYTE* work = Work(context);
  bool off = Get<DWORD>(Model(context)->m_privateDevmode, kOffAutoRotate) == 1;
  if (!off && Get<short>(work, kOffOrientation) == 2 && context->preview) {
    const RECT& paper = context->preview->rcPaper;
    LONG longSide = paper.right > paper.bottom ? paper.right - paper.left : paper.bottom - paper.top;
    off = longSide > context->preview->GetRollImageWidth();
  }
  if (off) {
    Put<INT>(pdm, kOffRotate90, 0);
    Check(m_hwndRotate90, false);
    EnableWindow(m_hwndRotate90, FALSE);
  } else {
    EnableWindow(m_hwndRotate90, TRUE);
  }
}
