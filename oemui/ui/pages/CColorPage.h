// CColorPage: the Color tab: grayscale and its quality, sepia, colour themes, colour space and
// colour management, the automatic colour matching with its Color Settings sub-sheet, the
// large-format colour management, the quick-set bar and the page preview.
#pragma once

#include "CTabData.h"
#include "PreviewState.h"
#include "color/CAdvColorSettingDlg.h"

struct TabPageContext;
struct TintwiseNode;

// Controls of the Color tab.
namespace ColorIds {
enum : int {
  kLogo = 111,
  kColorOptions = 122,
  kAutomatic = 124,
  kManual = 126,
  kSettings = 136,
  kHelp = 409,
  kGrayscale = 422,
  kSepia = 424,
  kPreviewLand = 441,
  kPreviewPort = 442,
  kThemes = 444,
  kCmykInks = 446,
  kColorManagement = 451,
  kQuickSetFrame = 483,
  kQuickSetCombo = 485,
  kQuickSetSave = 489,
  kQuickSetDelete = 490,
  kQxRgb = 504,
  kHighQuality = 505,
  kBlackOnly = 507,
  kPhotoCopy = 509,
  kRgbColor = 561,
  kColorSpace = 625,
  kBlackPoint = 682,
  kAppManaged = 718,
  kInputProfiles = 720,
  kQxCmyk = 721,
  kRgbLabel = 722,
  kPantone = 723,
  kCmykLabel = 724,
  kIntent = 735,
  kCartridges = 736,
  kIntentLabel = 737,
  kCartridgeLabel = 738,
  kIcmLabel = 739,
  kProfileName = 740,
  kAdvanced = 741,
  kEmulationLabel = 742,
  kEmulation = 744,
  kCmykColorLabel = 884,
  kRgbColorLabel = 885,
  kPreviewDimensions = 889,
};
}  // namespace ColorIds

class CColorPage : public CTabData {
 public:
  CColorPage();
  ~CColorPage();
  CColorPage(const CColorPage&) = delete;
  CColorPage& operator=(const CColorPage&) = delete;

  // ---- Page object and dialog procedure ----
  static INT_PTR CALLBACK ColorPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog, TabPageContext* context);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id);
  void OnPaint(HWND dialog, TabPageContext* context);
  void OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnOrientationClick(HWND dialog, TabPageContext* context);
  void OnQuickSetPicked(HWND dialog, TabPageContext* context);
  void OnAdvancedClicked(HWND dialog, TabPageContext* context);
  void OnCartridgeChanged(HWND dialog, TabPageContext* context);
  void OnColorSpaceChosen(HWND dialog, TabPageContext* context);
  void OnGrayscaleClicked(TabPageContext* context);
  void OnSepiaClicked(TabPageContext* context);

  // ---- Change check, texts, help and preview ----
  void GetControlHandles(HWND dialog);
  void RecordControlRects();
  void SetControlTexts(TabPageContext* context);
  // Mode 0 refreshes the controls from the model, mode 2 writes them back; others do nothing.
  void SyncPage(TabPageContext* context, int mode);
  // Compares the page with the shown devmode and tells the sheet; 1 when it differs.
  BOOL CheckChanged(HWND dialog, TabPageContext* context);
  BOOL ComputeChanged(TabPageContext* context);
  void UpdatePreviewState(TabPageContext* context);
  // The 47 {control, help id} pairs (`table` holds 96 values), ended by {0, 0}.
  void BuildHelpIds(DWORD* table, TabPageContext* context);
  // Writes `value` as REG_DWORD printer data unless it already reads 1; TRUE only when written.
  BOOL MarkPrinterDataFlag(LPCWSTR name, DWORD value, HANDLE hPrinter);

  // ---- Feature rules ----
  void ShowFeatureControls(TabPageContext* context);
  void RefreshFromModel(TabPageContext* context);
  void WriteBackSettings(TabPageContext* context);
  void ShowGrayscaleRadios(TabPageContext* context);
  void SyncGrayscaleRadios(TabPageContext* context);
  void SelectGrayscaleByRadio(TabPageContext* context, HWND radio);
  void SelectSepia(TabPageContext* context, bool on);
  void ApplyGrayscaleLocks(TabPageContext* context);
  void ShowColorSpaceControls(TabPageContext* context);
  void ApplyColorSpaceToGrayscale(TabPageContext* context);
  void ApplyColorSpaceToSepia(TabPageContext* context);
  void ApplySepiaToAdvanced(TabPageContext* context);
  void UpdateIcmMethodAndProfile(TabPageContext* context);
  void UpdateIcmIntent(TabPageContext* context);
  void RefreshZrnControls(TabPageContext* context);
  void EnableZrnControls(TabPageContext* context);
  int ReadZrnColorMgmt(TabPageContext* context);
  void FillCartridgeList(TabPageContext* context);
  void FillEmulatedPrinterList(TabPageContext* context);
  void SyncPrintQualityGroup(TabPageContext* context);
  void RememberColorSelections(TabPageContext* context);
  void ClearAdvancedValues(TabPageContext* context);

  // ---- Automatic colour matching ----
  void ResetTintwiseDefaults(TabPageContext* context);
  static int IsTintwiseAtDefaults(const TintwiseNode* head);
  int IsTintwiseChanged(TabPageContext* context);
  void WriteTintwiseItems(TabPageContext* context);
  // Selects node value + 3 in the item "QXTintwise_<group>_<setting>"; 0 when the keyword is too
  // long or there is no such item.
  int SelectTintwiseSubItem(TabPageContext* context, LPCWSTR group, LPCWSTR setting, const TintwiseNode* node);
  // Runs the Color Settings sub-sheet, then checks Automatic or Manual from the model's list.
  void RunColorSettingsSheet(HWND dialog, TabPageContext* context);

  // ---- Layout ----
  void ArrangeGrayscaleBox(TabPageContext* context);
  void ArrangeGrayscaleRadios(TabPageContext* context, int startY);
  void ArrangeSepiaBox(TabPageContext* context);
  void ArrangeWithoutInks(TabPageContext* context);

  // ---- Members ----
  HWND m_controls[1000] = {};
  HWND Control(int id) const { return id >= 0 && id < 1000 ? m_controls[id] : nullptr; }
  struct Rect {
    RECT rect;
    int width;
    int height;
  } m_rects[1000] = {};
  DWORD m_colorDisabled = 0;  // grayscale locked (administrator lock or TalvDisableColor)
  WCHAR m_title[50] = {};
  DWORD m_position = 0;
  CAdvColorSettingDlg m_advancedDlg;
  DWORD m_cartridgesState = 1;
  int m_grayscaleOptionIndex = 0;
  PreviewState m_previewState{};
  HWND m_dialog = nullptr;
  HMODULE m_uiModule = nullptr;
};

// The dialog procedure the sheet assembly gives the Color page.
INT_PTR CALLBACK ColorPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
