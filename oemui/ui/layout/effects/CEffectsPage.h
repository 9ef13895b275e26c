// CEffectsPage: The Effects tab: resizing (Actual Size, Print Document On, % of Normal Size with
// Scale to Fit), the watermark choice with the Watermark Details dialog, the margin options and
// Center On Page, the quick-set bar and the page preview.
#pragma once

#include "CTabData.h"
#include "CWaterMarkManager.h"
#include "PreviewState.h"

struct TabPageContext;
class CFeatureModel;

// Controls of the Effects tab.
namespace EffectsIds {
enum : int {
  kLogo = 111,
  kPercent = 181,
  kWatermarkGroup = 183,
  kWatermarks = 186,
  kFirstPageOnly = 187,
  kEditWatermark = 188,
  kResizeGroup = 190,
  kScroll = 194,
  kDestPaper = 197,
  kScaleToFit = 199,
  kHelp = 409,
  kPreviewLand = 441,
  kPreviewPort = 442,
  kEmulateMargins = 456,
  kSymmetricMargins = 458,
  kMinimizeMargins = 463,
  kQuickSetGroup = 483,
  kQuickSetCombo = 485,
  kQuickSetSave = 489,
  kQuickSetDelete = 490,
  kPrintDocOn = 499,
  kActualSize = 500,
  kScaling = 501,
  kMarginGroup = 827,
  kCenterOnPage = 828,
  kPreviewDimensions = 889,
};
}  // namespace EffectsIds

// The Watermark Details dialog's templates.
constexpr WORD kWatermarkDialog = 108;
constexpr WORD kWatermarkDialogRtl = 152;

class CEffectsPage : public CTabData {
 public:
  CEffectsPage();
  ~CEffectsPage();
  CEffectsPage(const CEffectsPage&) = delete;
  CEffectsPage& operator=(const CEffectsPage&) = delete;

  // ---- Watermark list entry points of the plug-in core ----
  // Prepares the page's watermark list outside the sheet.
  void InitWatermarks(BYTE* privateDevmode, POEMCUIPPARAM param, DWORD perUser);
  // Resets the selected watermark when its name is not in the list (before the sheet opens).
  void CheckWatermarkSelection(TabPageContext* context);
  // Frees the watermark manager's two entry lists.
  void FreeWatermarkLists();

  // ---- Page ----
  // The page's messages (its context comes with WM_INITDIALOG and stays in DWLP_USER).
  static INT_PTR CALLBACK EffectsPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog, TabPageContext* context);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  void OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id);
  void OnPaint(HWND dialog, TabPageContext* context);
  void OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnOrientationClick(HWND dialog, TabPageContext* context);
  void OnQuickSetPicked(HWND dialog, TabPageContext* context);
  // Compares the tab's settings with the sheet's private devmode, marks the page changed or
  // unchanged and follows the quick set; 0 (ERROR_INVALID_DATA) without a private devmode.
  int CheckChanged(HWND dialog, TabPageContext* context);
  void UpdatePreviewState(TabPageContext* context);
  // The {control, help id} pairs ended by {0, 0} (`table` holds 64 values).
  void BuildHelpTable(DWORD* table, TabPageContext* context);
  void GetControls(HWND dialog);
  void SetControlTexts();
  void RefreshControls(HWND dialog, TabPageContext* context, int mode);
  void PrepareWatermarks(TabPageContext* context);
  BOOL LoadPaperNames();
  void FreePaperNames();
  // Invalidates the preview area (442 and 441) and, with `caption`, the "Printed on" area.
  void RepaintPreview(bool erase, bool caption = false);
  void ShowCaption(TabPageContext* context);

  // ---- Resizing ----
  WORD PaperIdFromIndex(int count, int index, const WORD* ids);
  int IndexFromPaperId(int count, const WORD* ids, WORD id);
  int ComputeFitScale(TabPageContext* context);
  void UpdateScaleFactor(TabPageContext* context);
  void FillDestPaperList(TabPageContext* context);
  BOOL CollectCustomForms(TabPageContext* context, WCHAR*** list, DWORD* count);
  void SelectDestPaperForLargeSource(TabPageContext* context);
  void SyncPostScriptScaling(TabPageContext* context);
  void ApplyBorderlessPhoto(TabPageContext* context);
  // Actual Size chosen, Print Document On and the percent ended, Scale to Fit kept on.
  void ForceActualSize(TabPageContext* context);
  void ResetScaling(TabPageContext* context);
  void RefreshFromModel(TabPageContext* context);
  void ApplyModeControls(TabPageContext* context);
  void ReadControlsToModel(HWND dialog, TabPageContext* context);
  void OnPercentChanged(TabPageContext* context);
  void OnPercentLeft(TabPageContext* context);
  void OnScroll(TabPageContext* context, WPARAM wParam);
  void OnActualSize(TabPageContext* context);
  void OnPrintDocOn(TabPageContext* context);
  void OnScaling(TabPageContext* context);
  void OnScaleToFit(TabPageContext* context);
  void OnDestPaperChanged(TabPageContext* context);
  // Lets the core driver weigh the destination list's current paper against two-sided printing:
  // sets dmDuplexBlockedByDestPaper (and dmManualDuplex) while printing on both sides, then puts
  // the form back.
  void ProbeDestPaperDuplex(TabPageContext* context);
  // The QXSendJobAsBitmap rule of a direct GL/2 large-format printer; `setActive` the variant of
  // PSN_SETACTIVE.
  void ApplySendAsBitmapRule(TabPageContext* context, bool setActive);
  // The paper id of the destination list's current entry and of the document (public devmode).
  WORD DestPaperId(TabPageContext* context);
  WORD DocumentPaperId() const;
  // Selects the destination entry of a paper id; FALSE when it is not listed.
  BOOL SelectDestPaper(TabPageContext* context, WORD paperId);
  void SetPercent(int value);
  int PercentValue();
  void SetScroll(int position);
  // Switches posters off (pages per sheet 1, order 0, QXPosterPrinting 0) for the resize rules.
  void EndPoster(TabPageContext* context);

  // ---- Margins and Center On Page ----
  void ShowMarginControls(TabPageContext* context);
  void RefreshMarginControls(TabPageContext* context);
  void OnMarginCheck(TabPageContext* context, int id);
  void ApplyMarginRules(TabPageContext* context);
  void ApplyCenterOnPage(TabPageContext* context);
  void ApplyMinimizeMarginsDuplexRule(TabPageContext* context);
  void OnMarginClicked(HWND dialog, TabPageContext* context, int id);
  void OnCenterOnPage(HWND dialog, TabPageContext* context);
  bool Duplexing(TabPageContext* context);

  // ---- Watermark selection ----
  void FillWatermarkCombo();
  int FindWatermarkIndex(LPCWSTR name);
  void RefillWatermarkCombo();
  void CopyWatermarkSelection(HWND combo, TabPageContext* context);
  void UpdateDiagonalAngle(TabPageContext* context);
  void UpdateDiagonalEntries(TabPageContext* context);
  // Selects the working watermark name, else the none name, else entry 0.
  void SelectWorkingWatermark(TabPageContext* context);
  void OnWatermarkChosen(HWND dialog, TabPageContext* context);
  void OnFirstPageOnly(HWND dialog, TabPageContext* context);
  void OnEditWatermark(HWND dialog, TabPageContext* context);
  // The preview's re-read of the combo's choice after a cancelled Watermark Details dialog.
  void RereadWatermarkChoice(TabPageContext* context);
  // The steps of a chosen watermark other than none: First Page Only enabled, posters and Center
  // On Page ended.
  void ApplyWatermarkOn(TabPageContext* context);

  // The stored watermarks: the one manager of the plug-in object.
  CWaterMarkManager m_watermarks;
  // Set when the page's Edit button was available at the last refresh; the commit then stores
  // the watermark list.
  DWORD m_watermarkListChanged = 0;

  int nPaperNameCount = 0;
  WCHAR* pPaperNames = nullptr;
  int nDestPaperIndex = 0;
  HWND hwndPage = nullptr;
  HWND hwndDestPaper = nullptr, hwndScaleToFit = nullptr, hwndPercentEdit = nullptr, hwndPercentScroll = nullptr;
  HWND hwndWatermarkCombo = nullptr, hwndFirstPageOnly = nullptr, hwndWatermarkGroup = nullptr,
       hwndResizingGroup = nullptr, hwndEditWatermark = nullptr;
  HWND hwndActualSize = nullptr, hwndPrintDocOn = nullptr, hwndScaling = nullptr;
  HWND hwndQsDelete = nullptr, hwndQsSave = nullptr, hwndQsCombo = nullptr, hwndQsGroup = nullptr;
  HWND hwndPreviewDimensions = nullptr;
  HWND hwndMarginGroup = nullptr, hwndEmulateMargins = nullptr, hwndSymmetricMargins = nullptr,
       hwndMinimizeMargins = nullptr, hwndCenterOnPage = nullptr;
  PreviewState previewState{};
  BOOL bWatermarkDirty = FALSE;
  WCHAR szTitle[50] = {};
  int nPageIndex = 0;
  int nResizeMode = 0;
  int nMinScale = 25;
  int nMaxScale = 400;
  int nPercentDigits = 3;
  BOOL bFitAllowed = TRUE;
  WCHAR szCurrentFormName[256] = {};

  // Whether each margin box may be shown and enabled (the core driver has the feature); the user's
  // margin choices are the feature model's, shared with the Finishing tab.
  BOOL bEmulateMarginsAvailable = FALSE, bSymmetricMarginsAvailable = FALSE, bMinimizeMarginsAvailable = FALSE;
};

// The dialog procedure the sheet assembly gives the Effects page.
INT_PTR CALLBACK EffectsPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The Watermark Details dialog (its parameter is the Effects tab's page context).
INT_PTR CALLBACK WaterMarkDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
