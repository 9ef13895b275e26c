// CFinishingPage: the Finishing tab: pages per sheet with borders and order, posters (extra rows of
// the pages-per-sheet list) with the tile selection, booklets, printing on both sides (automatic or
// manual) with flip pages up, straight paper path and Preserve Layout, orientation, rotation,
// mirror image and the print preview switch.
#pragma once

#include "CTabData.h"
#include "CTilingSelectionDlg.h"
#include "PreviewState.h"

struct TabPageContext;
class CFeatureModel;

// The Finishing tab's dialog procedure (templates 110 and 169).
INT_PTR CALLBACK FinishingPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

class CFinishingPage : public CTabData {
 public:
  CFinishingPage();
  ~CFinishingPage();
  CFinishingPage(const CFinishingPage&) = delete;
  CFinishingPage& operator=(const CFinishingPage&) = delete;

  // Set by CommonUIProp: poster printing possible, switched on by the device description, and the
  // poster option code (1 to 3, else 0).
  DWORD m_posterPossible = 0;
  DWORD m_posterOn = 0;
  DWORD m_posterCode = 0;

  // ---- Called by the other tabs ----
  // Brings every control of the tab in line with the feature model (nothing while the tab's page
  // has not been created).
  void RefreshLayoutControls();
  void RefreshLayoutControls(TabPageContext* context);
  // Whether a poster row of the pages-per-sheet list is chosen (records the poster code).
  BOOL IsPosterRowSelected();
  BOOL IsPosterRowSelected(CFeatureModel* model, HWND pagesPerSheet);
  // The Select Tiles button of the tab's page (null while the page is not shown).
  HWND m_posterControl = nullptr;

  // ---- Dialog procedure and its steps ----
  INT_PTR OnInitDialog(HWND dialog, TabPageContext* context);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id);
  void OnPaint(HWND dialog, TabPageContext* context);
  void OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam);
  void GetControlHandles(HWND dialog);
  void SetControlTexts(TabPageContext* context);
  void FillComboBoxes(TabPageContext* context);
  void SyncControls(HWND dialog, TabPageContext* context, int mode);
  void ReadControls(HWND dialog, TabPageContext* context);
  BOOL CheckChanged(HWND dialog, TabPageContext* context);
  // Fills m_PreviewState from the model, the controls and the core driver's features.
  void UpdatePreviewState(TabPageContext* context);
  // The {control, help id} pairs ended by {0, 0}; `table` holds 64 values.
  void BuildHelpTable(DWORD* table, TabPageContext* context);
  void SetPosterPrinting(TabPageContext* context);
  void OnPagesPerSheetChanged(HWND dialog, TabPageContext* context);
  void OnBookletChanged(HWND dialog, TabPageContext* context);
  void OnOrientation(HWND dialog, TabPageContext* context, int orientation, bool fromPicture);
  void OnSelectTiles(HWND dialog, TabPageContext* context);
  void OnQuickSetPicked(HWND dialog, TabPageContext* context);
  void SyncOrientationRadios(TabPageContext* context);
  void DisableForZeltorPaper(TabPageContext* context);

  // ---- Two-sided printing and booklets ----
  SHORT GetDuplexValue(TabPageContext* context);
  void OnDuplexClicked(HWND dialog, TabPageContext* context);
  void OnStraightPaperPathClicked(HWND dialog, TabPageContext* context);
  void OnPreserveLayoutClicked(HWND dialog, TabPageContext* context);
  void OnAutoDuplexUnitClicked(HWND dialog, TabPageContext* context);
  void UpdateDuplexControls(TabPageContext* context);
  void RefreshDuplexGroup(TabPageContext* context);
  void ReadDuplexControls(TabPageContext* context);
  void WriteStraightPaperPath(TabPageContext* context);
  void UpdateDuplexLabel(TabPageContext* context);
  void UpdateAutoDuplexUnitControl(TabPageContext* context);
  void UpdatePreserveLayout(TabPageContext* context);
  void UpdateReportSymmetricMargins(TabPageContext* context);
  void ResetGrayscaleForDuplex(TabPageContext* context);
  void ApplyDuplexLock(TabPageContext* context);
  void UpdateBookletControls(TabPageContext* context);
  void ApplyBookletToModel(TabPageContext* context);
  void UpdatePageOrderControls(HWND dialog);
  BOOL CheckTargetPaperForm(TabPageContext* context, DWORD paperCount, const WORD* paperIds);

  // ---- Refresh and arrangement ----
  void ReadPosterState(TabPageContext* context);
  void SaveControlRects();
  void ArrangeDocumentOptions(TabPageContext* context);
  void ArrangeOrientationOptions(TabPageContext* context);
  void UpdateOptionalControls(TabPageContext* context);
  void SetPagesPerSheetLabel(TabPageContext* context);
  void UpdateRotate90ForRoll(TabPageContext* context);

  // ---- Members ----
  HWND m_hwndPageOrder = nullptr;
  HWND m_hwndBooklet = nullptr;
  HWND m_hwndPagesPerSheet = nullptr;
  HWND m_hwndPageOrderLabel = nullptr;
  HWND m_hwndPageBorders = nullptr;
  HWND m_hwndBookletLabel = nullptr;
  HWND m_hwndDocOptionsGroup = nullptr;
  HWND m_hwndPagesPerSheetLabel = nullptr;
  HWND m_hwndRotate180 = nullptr;
  HWND m_hwndRotate90 = nullptr;
  HWND m_hwndMirror = nullptr;
  HWND m_hwndDimensions = nullptr;
  HWND m_hwndDuplex = nullptr;
  HWND m_hwndFlipPagesUp = nullptr;
  HWND m_hwndStraightPaperPath = nullptr;
  HWND m_hwndOrientationGroup = nullptr;
  HWND m_hwndPortrait = nullptr;
  HWND m_hwndLandscape = nullptr;
  HWND m_hwndSelectTiles = nullptr;
  HWND m_hwndQuickSetBar[4] = {};  // delete, save, combo, group
  HWND m_hwndPreserveLayout = nullptr;
  HWND m_hwndShowPreview = nullptr;
  HWND m_hwndPreviewGroup = nullptr;
  HWND m_hwndAutoDuplexUnit = nullptr;
  BOOL m_bPosterRowSelected = FALSE;
  INT m_nPosterOption = 0;
  PreviewState m_PreviewState{};
  // The template rectangle of a movable control with its width and height.
  struct SavedRect {
    RECT rect;
    int width;
    int height;
  };
  // In the order: booklet label and list, rotate 180, pages-per-sheet list, page borders, duplex,
  // flip pages up, straight paper path, Select Tiles, Preserve Layout, page order label and list,
  // pages-per-sheet label, rotate 90, mirror, auto duplex unit.
  SavedRect m_SavedRects[16] = {};
  BOOL m_bPreserveLayout = TRUE;
  CTilingSelectionDlg m_TileSelection;
  // The booklet choice of the list (0 none, 1 and 2 the bindings).
  INT m_nBookletChoice = 0;
  // The page context of the page (from WM_INITDIALOG), for the other tabs' calls.
  TabPageContext* m_context = nullptr;

 private:
  // The saved rectangle and window of a movable control; the running position advances by its
  // template height plus 4.
  void Place(int slot, HWND control, double* y);
};
