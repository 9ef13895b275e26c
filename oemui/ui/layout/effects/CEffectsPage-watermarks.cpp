// CEffectsPage: the watermark choice: the list outside the sheet, the combo and its selection, the
// copy of the chosen watermark into the settings, the paper diagonal, and the Edit button that
// opens Watermark Details.
#include <cmath>

#include "EffectsUtil.h"

using namespace fx;

namespace {

// Writes text into a fixed 256-WCHAR field of the working block. lstrcpynW keeps at most 255
// characters plus the terminator, and null text becomes empty. The whole zero-padded buffer is
// copied, so no characters from a longer earlier value are left after the terminator.
void CopyText(BYTE* work, size_t offset, LPCWSTR text) {
  WCHAR field[256] = {};
  lstrcpynW(field, text ? text : u"", 256);
  std::memcpy(work + offset, field, sizeof(field));
}

}  // namespace

// The string module is set before the `!param` check so that LoadNoneText can resolve the none
// label. With no UI parameters nothing else is loaded. If stored entries load, the none entry is
// rebuilt against the printer and public devmode; otherwise the default entries replace them.
// SyncUserPool runs in both cases.
void CEffectsPage::InitWatermarks(BYTE* privateDevmode, POEMCUIPPARAM param, DWORD perUser) {
  m_watermarks.SetStringModule(StringModule());
  if (!param) return;
  m_watermarks.LoadNoneText();
  (void)privateDevmode;
  if (m_watermarks.LoadStoredEntries(param, perUser)) {
    m_watermarks.ReloadNoneEntry(param->hPrinter, param->pPrinterName, param->pPublicDM);
  } else {
    m_watermarks.ResetDefaultEntries();
  }
  m_watermarks.SyncUserPool(param);
}

// Runs when the working copy names a watermark that is missing from the list. The working fields
// then become the none state: name and text get the localized none label, the font gets the
// default name, and the angle comes from the paper diagonal. Size is set to 80 and shade to 1, and
// the angle kind, style, colour, on and first-page fields are set to 0.
void CEffectsPage::CheckWatermarkSelection(TabPageContext* context) {
  // Without a list (not built yet) every name would count as gone.
  if (!context || !context->featureModel || !m_watermarks.m_pHead) return;
  BYTE* work = Work(context);
  WCHAR name[256];
  // The name goes into a local buffer that is forced to end at index 255, so FindWatermark cannot
  // read past the field even when the stored name has no terminator.
  std::memcpy(name, work + kOffWatermarkName, sizeof(name));
  name[255] = 0;
  if (m_watermarks.FindWatermark(name)) return;
  WCHAR none[256];
  Text(this, 874, u" [none]", none);
  CopyText(work, kOffWatermarkName, none);
  CopyText(work, kOffWatermarkText, none);
  WCHAR font[256] = {};
  m_watermarks.GetDefaultFontName(font);
  CopyText(work, kOffWatermarkFont, font);
  P32(context, kOffWatermarkAngle, static_cast<DWORD>(GetPaperDiagonalAngle(context->settings)));
  P32(context, kOffWatermarkSize, 80);
  P32(context, kOffAngleKind, 0);
  P32(context, kOffWatermarkShade, 1);
  P32(context, kOffWatermarkStyle, 0);
  P32(context, kOffWatermarkColor, 0);
  P32(context, kOffWatermarkOn, 0);
  P32(context, kOffWatermarkFirstPage, 0);
}

void CEffectsPage::FreeWatermarkLists() {
  m_watermarks.FreeEntryList(&m_watermarks.m_pHead);
  m_watermarks.m_pTail = nullptr;
  m_watermarks.FreeEntryList(&m_watermarks.m_pStageHead);
  m_watermarks.m_pStageTail = nullptr;
}

// The none text is loaded only if it is still empty, and EnsureNoneEntry runs before the walk. The
// walk skips entries with empty names, hidden entries, and names already in the combo, so entries
// that share a name produce a single item.
void CEffectsPage::FillWatermarkCombo() {
  if (!m_watermarks.m_szNone[0]) m_watermarks.LoadNoneText();
  m_watermarks.EnsureNoneEntry();
  for (WatermarkEntry* e = m_watermarks.m_pHead; e; e = e->pNext) {
    if (!e->szName[0] || (e->dwFlags & WMENTRY_HIDDEN) || FindWatermarkIndex(e->szName) >= 0) continue;
    SendMessageW(hwndWatermarkCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->szName));
  }
}

// Linear, case-sensitive lstrcmpW search over the combo items; items ListText cannot read are
// skipped. Returns -1 when the combo is empty or nothing matches.
int CEffectsPage::FindWatermarkIndex(LPCWSTR name) {
  int count = static_cast<int>(SendMessageW(hwndWatermarkCombo, CB_GETCOUNT, 0, 0));
  WCHAR text[256];
  for (int i = 0; i < count; ++i) {
    if (ListText(hwndWatermarkCombo, i, text) && lstrcmpW(text, name) == 0) return i;
  }
  return -1;
}

// Rebuilds the combo but keeps the user's choice: the selected text is saved first and selected
// again after the refill. If that name is gone, the none item is selected, and if that is missing
// too, index 0.
void CEffectsPage::RefillWatermarkCombo() {
  WCHAR kept[256] = {};
  SelectedText(hwndWatermarkCombo, kept);
  SendMessageW(hwndWatermarkCombo, CB_RESETCONTENT, 0, 0);
  FillWatermarkCombo();
  int at = FindWatermarkIndex(kept);
  if (at < 0) at = FindWatermarkIndex(m_watermarks.m_szNone);
  SendMessageW(hwndWatermarkCombo, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
}

// Selects the item named by the working copy, falling back the same way: first the none item, then
// index 0.
void CEffectsPage::SelectWorkingWatermark(TabPageContext* context) {
  WCHAR name[256];
  std::memcpy(name, Work(context) + kOffWatermarkName, sizeof(name));
  name[255] = 0;
  int at = FindWatermarkIndex(name);
  if (at < 0) at = FindWatermarkIndex(m_watermarks.m_szNone);
  SendMessageW(hwndWatermarkCombo, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
}

// Nothing is written when the combo has no selection. The loop does not stop at a match, so if
// several visible entries carry the chosen name, the values of the last one remain.
void CEffectsPage::CopyWatermarkSelection(HWND combo, TabPageContext* context) {
  WCHAR chosen[256];
  if (!SelectedText(combo, chosen)) return;
  BYTE* work = Work(context);
  for (WatermarkEntry* e = m_watermarks.m_pHead; e; e = e->pNext) {
    if ((e->dwFlags & WMENTRY_HIDDEN) || lstrcmpW(e->szName, chosen) != 0) continue;
    CopyText(work, kOffWatermarkName, e->szName);
    CopyText(work, kOffWatermarkText, e->szText);
    CopyText(work, kOffWatermarkFont, e->szFontName);
    // Entries with angle kind 0 follow the paper diagonal. Their stored angle is refreshed from
    // m_nDefaultAngle, set by UpdateDiagonalAngle, before it is copied.
    if (e->nAngleKind == 0) e->nAngle = m_watermarks.m_nDefaultAngle;
    P32(context, kOffWatermarkAngle, e->nAngle);
    P32(context, kOffWatermarkSize, e->nSize);
    P32(context, kOffAngleKind, e->nAngleKind);
    P32(context, kOffWatermarkShade, static_cast<DWORD>(e->nShade));
    P32(context, kOffWatermarkStyle, static_cast<DWORD>(e->nStyle));
    P32(context, kOffWatermarkColor, e->nColor);
  }
}

// Uses the destination paper when resize mode is 1, otherwise the document paper. Portrait takes
// atan2(h, w) and landscape takes atan2(w, h), then the degrees are truncated. Example: 8500 x
// 11000 portrait gives atan2(11000, 8500) ≈ 0.913 rad ≈ 52.3°, stored as 52; the same paper in
// landscape gives 37. If the paper lookup fails, the angle is a fixed 52.
void CEffectsPage::UpdateDiagonalAngle(TabPageContext* context) {
  WORD paper = nResizeMode == 1 ? DestPaperId(context) : DocumentPaperId();
  LONG w = 0, h = 0;
  if (!LookupPaperDimensions(paper, &w, &h, context->settings)) {
    m_watermarks.m_nDefaultAngle = 52;
    return;
  }
  bool portrait = Get<short>(Work(context), kOffOrientation) == 1;
  float radians = portrait ? static_cast<float>(std::atan2(static_cast<double>(h), static_cast<double>(w)))
                           : static_cast<float>(std::atan2(static_cast<double>(w), static_cast<double>(h)));
  m_watermarks.m_nDefaultAngle = static_cast<DWORD>(static_cast<double>(radians) * 180.0 / 3.141592653589793);
}

void CEffectsPage::UpdateDiagonalEntries(TabPageContext* context) {
  // Uses GetPaperDiagonalAngle on the settings, not m_nDefaultAngle, for every entry of angle kind
  // 0.
  DWORD angle = static_cast<DWORD>(GetPaperDiagonalAngle(context->settings));
  for (WatermarkEntry* e = m_watermarks.m_pHead; e; e = e->pNext) {
    if (e->nAngleKind == 0) e->nAngle = angle;
  }
}

// Turns the watermark on and enables First Page Only. If the poster option is TRUE and the
// advanced mode is 3, poster printing is switched off and its tile controls are cleared. Center On
// Page is set to option 0 and its box unchecked, so on this path neither stays selected alongside
// a watermark.
void CEffectsPage::ApplyWatermarkOn(TabPageContext* context) {
  Enable(hwndFirstPageOnly, true);
  P32(context, kOffWatermarkOn, 1);
  if (OptionIs(context, u"QXPosterPrinting", u"TRUE") && Get<DWORD>(Pdm(context), kOffAdvancedMode) == 3) {
    Model(context)->SetPosterPrinting(FALSE, nullptr, context->plugin);
    DisableSelectTiles(context);
    ClearPosterRow(context);
  }
  if (HasFeature(context, u"QXCenterOnPage")) Select(context, u"QXCenterOnPage", 0);
  Check(hwndCenterOnPage, false);
}

// Copies the chosen entry and stores the combo index first. Choosing the none item unchecks and
// disables First Page Only and clears both the first-page and on fields. The diagonal is
// recomputed before the change check and the repaint.
void CEffectsPage::OnWatermarkChosen(HWND dialog, TabPageContext* context) {
  CopyWatermarkSelection(hwndWatermarkCombo, context);
  P32(context, kOffWatermarkIndex, static_cast<DWORD>(Selection(hwndWatermarkCombo)));
  WCHAR chosen[256] = {};
  SelectedText(hwndWatermarkCombo, chosen);
  if (lstrcmpW(chosen, m_watermarks.m_szNone) != 0) {
    ApplyWatermarkOn(context);
  } else {
    Check(hwndFirstPageOnly, false);
    Enable(hwndFirstPageOnly, false);
    P32(context, kOffWatermarkFirstPage, 0);
    P32(context, kOffWatermarkOn, 0);
  }
  UpdateDiagonalAngle(context);
  CheckChanged(dialog, context);
  RepaintPreview(false);
}

void CEffectsPage::OnFirstPageOnly(HWND dialog, TabPageContext* context) {
  P32(context, kOffWatermarkFirstPage, Checked(hwndFirstPageOnly) ? 1 : 0);
  CheckChanged(dialog, context);
  RepaintPreview(false);
}

void CEffectsPage::OnEditWatermark(HWND dialog, TabPageContext* context) {
  // ComboBoxEx classes are registered before the dialog is created. The diagonal angle, sheet
  // parameters, devmode and string module are handed to the watermark object before the modal
  // dialog runs.
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_USEREX_CLASSES};
  InitCommonControlsEx(&init);
  UpdateDiagonalAngle(context);
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  m_watermarks.m_sheetParams = m_sheetParams;
  m_watermarks.m_devmode = m_devmode;
  m_watermarks.SetStringModule(StringModule());
  WORD templateId = Model(context)->m_rightToLeft ? kWatermarkDialogRtl : kWatermarkDialog;
  INT_PTR result = DialogBoxParamW(static_cast<HINSTANCE>(sheet->hModule), MAKEINTRESOURCEW(templateId), dialog,
                                   &WaterMarkDlgProc, reinterpret_cast<LPARAM>(context));
  // Shared none state: unchecks and disables First Page Only, moves focus to the combo only if no
  // window has it, and clears the on field.
  auto noneChosen = [&]() {
    Check(hwndFirstPageOnly, false);
    Enable(hwndFirstPageOnly, false);
    if (!GetFocus()) SetFocus(hwndWatermarkCombo);
    P32(context, kOffWatermarkOn, 0);
  };
  // On OK the combo is rebuilt from the edited list, diagonal entries are refreshed, and the
  // working name is selected again. The on/off state follows whether that name is the none item.
  // The index is then stored and the change check is run.
  if (result == IDOK) {
    SendMessageW(hwndWatermarkCombo, CB_RESETCONTENT, 0, 0);
    FillWatermarkCombo();
    UpdateDiagonalEntries(context);
    SelectWorkingWatermark(context);
    WCHAR chosen[256] = {};
    SelectedText(hwndWatermarkCombo, chosen);
    if (lstrcmpW(chosen, m_watermarks.m_szNone) != 0) {
      ApplyWatermarkOn(context);
    } else {
      noneChosen();
    }
    P32(context, kOffWatermarkIndex, static_cast<DWORD>(Selection(hwndWatermarkCombo)));
    CheckChanged(dialog, context);
  } else {
    // On any other result the previous choice is kept where it still exists. bWatermarkDirty makes
    // the next paint reread the entry, and m_bResetToNone applies the none state.
    RefillWatermarkCombo();
    bWatermarkDirty = TRUE;
    if (m_watermarks.m_bResetToNone) noneChosen();
  }
  RepaintPreview(false);
}

// Called while building the preview state when bWatermarkDirty is set. Rewrites the working fields
// from the entry that matches the combo text, or from the none entry; if neither is found, nothing
// changes.
void CEffectsPage::RereadWatermarkChoice(TabPageContext* context) {
  WCHAR chosen[256] = {};
  SelectedText(hwndWatermarkCombo, chosen);
  WatermarkEntry* e = m_watermarks.FindWatermark(chosen);
  if (!e) e = m_watermarks.FindWatermark(m_watermarks.m_szNone);
  if (!e) return;
  BYTE* work = Work(context);
  CopyText(work, kOffWatermarkFont, e->szFontName);
  P32(context, kOffWatermarkShade, static_cast<DWORD>(e->nShade));
  P32(context, kOffWatermarkStyle, static_cast<DWORD>(e->nStyle));
  P32(context, kOffWatermarkColor, e->nColor);
  P32(context, kOffWatermarkAngle, e->nAngle);
  P32(context, kOffWatermarkSize, e->nSize);
  // The combo text is kept as the name unless it is empty, in which case the entry's own name is
  // used.
  CopyText(work, kOffWatermarkName, chosen[0] ? chosen : e->szName);
  CopyText(work, kOffWatermarkText, e->szText);
  SelectWorkingWatermark(context);
}
