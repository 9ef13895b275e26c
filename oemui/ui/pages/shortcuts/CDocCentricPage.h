// CDocCentricPage: the Printing Shortcuts tab: the helper XML's printing tasks, one row of controls
// per feature of the chosen task, custom mode when another tab changed a setting, the page preview.
#pragma once

#include "CTabData.h"
#include "PreviewState.h"
#include "platform/PropertySheets.h"
#include "platform/XmlDom.h"

struct TabPageContext;

// Controls of the Printing Shortcuts page.
namespace ShortcutIds {
enum : int {
  kLogo = 111,
  kHelp = 409,
  kPrintingHelp = 411,
  kPreviewLand = 441,
  kPreviewPort = 442,
  kFirstRuntime = 500,
  kTaskList = 572,
  kCopiesLabel = 608,
  kScalingLabel = 610,
  kTaskPicture = 632,
  kScalingEdit = 651,
  kScalingPicture = 653,
  kCopiesEdit = 655,
  kCopiesPicture = 657,
  kScalingSpin = 672,
  kCopiesSpin = 673,
  kFirstPictureHolder = 684,  // rows 0..9: 684..693
  kFirstControlHolder = 694,  // rows 0..9: 694..703
  kCustom1 = 706,
  kCustom2 = 707,
  kCustom3 = 708,
  kTaskGroup = 810,
  kPreviewDimensions = 889,
};
}  // namespace ShortcutIds

// Private devmode fields of the tab without a name in PrivateDevmode.h.
namespace ShortcutFields {
constexpr size_t kOffShortcutIndexes = 4488, kOffShortcutScaling = 4528, kOffShortcutCopies = 4532;
constexpr size_t kOffSepia = 192, kOffMirror = 1868;
}  // namespace ShortcutFields

// One feature of the current task (one zero-filled LocalAlloc block).
struct DocFeatureRecord {
  WCHAR szFeature[256];
  DWORD nKind;  // 0 list, 1 check box, 2 push button, 5 edit with up-down; 6 once cleared
  DWORD nControlId;
  DWORD nLabelId;
  DWORD nPictureId;
  DWORD nLabelStringId;
  DWORD nHelpId;
  int nOptionCount;
  int nCurrent;
  WCHAR** ppszOptionKeywords;
  WCHAR** ppszOptionNames;
  int** ppnOptionBitmaps;
  int** ppnOptionHidden;  // 1: the option is not offered
};

// One bin of the published tray table (QXTRAYINFOREGDATA): the id of record `index` of `count`
// records packed in `size` bytes (a NUL-terminated UTF-16 name, then a 32-bit id each). FALSE when
// the records up to `index` do not lie wholly within the bytes.
BOOL FindTrayIdInTable(const BYTE* data, DWORD size, DWORD count, DWORD index, DWORD* id);

class CDocCentricPage : public CTabData {
 public:
  CDocCentricPage();
  ~CDocCentricPage();
  CDocCentricPage(const CDocCentricPage&) = delete;
  CDocCentricPage& operator=(const CDocCentricPage&) = delete;

  // ---- Page (the procedure and what it does itself) ----
  BOOL OnInitDialog(HWND dialog, TabPageContext* context);
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id, HWND control);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  void OnPaint(HWND dialog, TabPageContext* context);
  void OnDrawItem(HWND dialog, TabPageContext* context, int controlId);
  void OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam);
  void GetControlHandles(HWND dialog, TabPageContext* context);
  void SetControlTexts();
  void ShowFixedControls(TabPageContext* context);
  void EnterCustomMode(TabPageContext* context);
  void ResetSettingsForTask(HWND dialog, TabPageContext* context);
  BOOL CheckChanged(TabPageContext* context);
  void UpdatePreviewState(TabPageContext* context);
  // {control, help id} pairs ended by {0, 0}; `map` holds `pairs` pairs. The number of pairs written.
  int BuildHelpIdMap(TabPageContext* context, DWORD* map, int pairs);
  void RedrawPaperSizePicture(TabPageContext* context);
  // The bitmap a row's picture holder shows (0 none): its current option's, the paper picture
  // turned with the orientation.
  int RowBitmap(TabPageContext* context, const DocFeatureRecord* record);
  void SyncOrientationRow(TabPageContext* context);
  void OnPreviewClick(HWND dialog, TabPageContext* context);

  // ---- Tasks ----
  void FillTaskCombo(TabPageContext* context, BOOL firstUse);
  BOOL FindSelectedTaskNode(TabPageContext* context, IXMLDOMNode** node);
  BOOL LoadTasks(IXMLDOMNode* task, TabPageContext* context, BOOL unused);
  void ClearTask();
  BOOL FindFeatureItem(LPCWSTR feature, POPTITEM* item, TabPageContext* context);
  DWORD GetFeatureControlKind(TabPageContext* context, LPCWSTR feature);
  void BuildOptionNamesFromItem(TabPageContext* context, DocFeatureRecord* record, DWORD* resourceIds);
  void BuildOptionNamesFromXml(TabPageContext* context, DocFeatureRecord* record, DWORD* resourceIds);
  BOOL FindFeatureRecord(LPCWSTR feature, int* index);
  BOOL SelectRecordOptionByName(LPCWSTR feature, LPCWSTR name, TabPageContext* context);
  // A copy of `text` without its mnemonic marks (LocalAlloc, null for an empty text); FALSE
  // without a copy.
  static BOOL StripMnemonics(LPCWSTR text, WCHAR** copy);
  void InitTaskSelection(TabPageContext* context);
  BOOL DiffersFromTask(TabPageContext* context);
  void SaveTaskState(TabPageContext* context);
  void RestoreTaskSelections(TabPageContext* context);

  // ---- Feature rows ----
  void BuildTaskControls(HINSTANCE module, TabPageContext* context, BOOL applyTask);
  BOOL CreateComboRow(HINSTANCE module, HFONT font, DWORD labelStringId, int holderId, DWORD* listId, DWORD* labelId);
  BOOL CreateCheckBoxRow(HINSTANCE module, HFONT font, DWORD labelStringId, int holderId, DWORD* controlId);
  BOOL CreateButtonRow(HINSTANCE module, HFONT font, DWORD labelStringId, int holderId, DWORD* controlId);
  void FillComboRow(TabPageContext* context, DocFeatureRecord* record, int listId);
  void FillInputBinRow(TabPageContext* context, DocFeatureRecord* record, int listId);
  void FillDuplexRow(TabPageContext* context, DocFeatureRecord* record, int listId);
  BOOL IsInputBinOffered(TabPageContext* context, LPCWSTR name);
  void SetCheckBoxRow(TabPageContext* context, DocFeatureRecord* record, int controlId);
  void InitEditRow(TabPageContext* context, DocFeatureRecord* record, int row, BOOL applyTask);
  void PlaceEditRow(TabPageContext* context, int labelId, int editId, int spinId, int pictureId, int row);
  void SetTabOrderAnchor(int controlId);
  void DestroyRuntimeControls();

  // ---- Write-back ----
  void ApplyFeatureRow(TabPageContext* context, int row);
  BOOL ApplyInputBin(TabPageContext* context, int row, int controlId);
  BOOL ApplyOrientation(TabPageContext* context, int row, int controlId);
  BOOL ApplyMediaType(TabPageContext* context, int row, int controlId);
  BOOL ApplyPaperSize(TabPageContext* context, int row, int controlId);
  BOOL ApplyPrintQuality(TabPageContext* context, int row, int controlId);
  BOOL ApplyGrayScale(TabPageContext* context, int row, int controlId);
  BOOL ApplyDuplex(TabPageContext* context, int row, int controlId);
  BOOL ApplyPagesPerSheet(TabPageContext* context, int row, int controlId);
  BOOL ApplyPosterPrinting(TabPageContext* context, int row, int controlId);
  BOOL ApplyBorderlessAutoFit(TabPageContext* context, int row, int controlId);
  BOOL ApplyScaling(TabPageContext* context, BOOL keepText);
  BOOL ApplyCopiesCollate(LPCWSTR feature, TabPageContext* context, int controlId);
  int FindItemOptionIndex(TabPageContext* context, LPCWSTR feature, BYTE pubId, LPCWSTR name);
  DWORD GetTrayId(TabPageContext* context, int index);
  // The chosen display name of a list row (256 characters): the list's selection while live, else
  // the record's current option name. FALSE without one.
  BOOL ChosenName(DocFeatureRecord* record, int controlId, WCHAR* name);
  // The chosen option keyword of a record (null without one).
  static LPCWSTR ChosenKeyword(const DocFeatureRecord* record);
  DocFeatureRecord* Record(int row) const {
    return m_ppFeatures && row >= 0 && row < m_nFeatureCount ? m_ppFeatures[row] : nullptr;
  }

  // ---- Members ----
  HWND m_hwndHelp = nullptr;
  HWND m_hwndPreviewPort = nullptr;
  HWND m_hwndPreviewLand = nullptr;
  HWND m_hwndTaskCombo = nullptr;
  HWND m_hwndScalingEdit = nullptr;
  HWND m_hwndCopiesEdit = nullptr;
  HWND m_hwndScalingLabel = nullptr;
  HWND m_hwndCopiesLabel = nullptr;
  HWND m_hwndScalingSpin = nullptr;
  HWND m_hwndCopiesSpin = nullptr;
  HWND m_hwndPreviewDimensions = nullptr;
  int m_bScalingRow = 0;
  int m_bCopiesRow = 0;
  int m_bProductHelp = 0;
  int m_nNextControlId = 500;
  int m_nTabOrderAnchor = 572;
  int m_bSeventhRow = 0;
  int m_bLiveControls = 1;
  WCHAR m_szTitle[50] = {};
  DWORD m_nPageIndex = 0;
  PreviewState m_PreviewState{};
  WCHAR m_szTaskName[256] = {};
  int m_nTaskBitmapId = 0;
  int m_nFeatureCount = 0;
  DocFeatureRecord** m_ppFeatures = nullptr;
  WCHAR m_szCustomName[256] = {};
  int m_bUserChangedRow = 0;
  // The booklet value the write-back routines carry between their steps (0 off, 1 left, 2 right).
  DWORD m_booklet = 0;
  // The borderless auto-fit choice of the last write-back.
  DWORD m_borderlessAutoFit = 0;
  HWND m_dialog = nullptr;
  // Set while the page itself writes the task list's text (not the user's typing).
  int m_settingTaskText = 0;
  // The task node found for the list text (released after each build).
  IXMLDOMNode* m_taskNode = nullptr;
};

// The page's dialog procedure (lParam of WM_INITDIALOG: the PROPSHEETPAGE with the page context).
INT_PTR CALLBACK DocCentricPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
