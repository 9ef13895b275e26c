// COutputPage: the Output tab: the output accessory's finishing choices (staple, punch, fold or
// stitch, image shift), the output bin with face-up or face-down delivery, the quick-set bar and
// the page preview.
#pragma once

#include "CTabData.h"
#include "DialogIds.h"
#include "PreviewState.h"

struct TabPageContext;

// Controls of the Output tab.
namespace OutputIds {
enum : int {
  kLogo = 111,
  kBinGroup = IDC_GB_OUTPUT_BIN_OPTIONS,
  kBin = IDC_CBO_BIN,
  kBinLabel = IDC_STA_OUTPUT_BIN,
  kHelp = 409,
  kPreviewLand = 441,
  kPreviewPort = 442,
  kStaple = IDC_CBO_STAPLE,
  kQuickSetFrame = IDC_GB_PRE_SETS,
  kQuickSetCombo = IDC_CBO_PRESET,
  kQuickSetSave = IDC_BTN_SAVE_PRESET,
  kQuickSetDelete = IDC_BTN_DELETE_PRESET,
  kPunch = IDC_CBO_PUNCH,
  kFold = IDC_CBO_FOLDSTITCH,
  kFeaturesGroup = IDC_GB_OUTPUT_STATIC,
  kFoldLabel = IDC_STA_FOLDSTATIC_STATIC,
  kPunchLabel = IDC_STA_PUNCH_STATIC,
  kStapleLabel = IDC_STA_STAPLE_STATIC,
  kImageShift = IDC_CHK_IMAGE_SHIFT,
  kFaceDown = IDC_RB_FACEDOWN,
  kFaceUp = IDC_RB_FACEUP,
  kPreviewDimensions = 889,
};
}  // namespace OutputIds

class COutputPage : public CTabData {
 public:
  COutputPage();
  ~COutputPage();
  COutputPage(const COutputPage&) = delete;
  COutputPage& operator=(const COutputPage&) = delete;

  // One recorded control place (dialog client pixels).
  struct ControlRect {
    LONG left, top, right, bottom;
    LONG width, height;
  };
  // The arranged controls, in the order their places are recorded.
  enum RectIndex : int {
    kRectBinGroup = 0,
    kRectBinLabel,
    kRectBin,
    kRectStapleLabel,
    kRectStaple,
    kRectPunchLabel,
    kRectPunch,
    kRectFoldLabel,
    kRectFold,
    kRectImageShift,
    kRectCount
  };

  // ---- Page object and dialog procedure ----
  static INT_PTR CALLBACK OutputPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog, TabPageContext* context);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD control);
  void OnPaint(HWND dialog, TabPageContext* context);
  void OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnOrientationClick(HWND dialog, TabPageContext* context);
  void OnQuickSetPicked(HWND dialog, TabPageContext* context);

  // ---- Controls, texts, help and the change check ----
  void GetControlHandles(HWND dialog);
  void SetControlTexts();
  void RecordControlRects();
  // Mode 0 refreshes the controls from the model (and the quick-set list), mode 2 writes them back.
  void SyncPage(TabPageContext* context, int mode);
  // Compares the controls with the committed selections and tells the sheet; 1 when changed.
  BOOL CheckChanged(HWND page, TabPageContext* context);
  // The 21 {control, help id} pairs (`table` holds 42 values), ended by {0, 0}.
  void BuildHelpIds(DWORD* table, TabPageContext* context);
  // Disables the bin controls when the administrator locked OutputBin.
  void ApplyOutputBinLock(TabPageContext* context);

  // ---- Finishing rules and preview state ----
  void RefreshFromModel(TabPageContext* context);
  void WriteBackSettings(TabPageContext* context);
  void ShowStapleControls(TabPageContext* context);
  void ShowPunchAndFoldControls(TabPageContext* context);
  void ApplyFinishingExclusions(TabPageContext* context);
  void ArrangeFinishingControls(TabPageContext* context);
  void RememberOutputSelections(TabPageContext* context);
  void InitFaceControlRadios(TabPageContext* context);
  void SetFaceControlRadios(TabPageContext* context, LPCWSTR keyword);
  void RunStaplingToFaceControlMacro(TabPageContext* context);
  void RunFaceControlToStaplingMacro(TabPageContext* context);
  void ApplyFaceControlToMediaTypes(TabPageContext* context);
  // `offset`: the media-id field of the section in the working copy.
  void ApplyFaceControlToSectionMedia(TabPageContext* context, size_t offset);
  void UpdatePreviewState(TabPageContext* context);
  // The four combo-box choices.
  void OnBinChosen(HWND dialog, TabPageContext* context);
  void OnStapleChosen(HWND dialog, TabPageContext* context);
  void OnPunchChosen(HWND dialog, TabPageContext* context);
  void OnFoldChosen(HWND dialog, TabPageContext* context);

  // ---- Members ----
  HWND m_dialog = nullptr;
  HWND m_binGroup = nullptr;
  HWND m_binLabel = nullptr;
  HWND m_bin = nullptr;
  HWND m_quickSetFrame = nullptr;
  HWND m_quickSetCombo = nullptr;
  HWND m_quickSetSave = nullptr;
  HWND m_quickSetDelete = nullptr;
  HWND m_staple = nullptr;
  HWND m_featuresGroup = nullptr;
  HWND m_stapleLabel = nullptr;
  HWND m_punch = nullptr;
  HWND m_punchLabel = nullptr;
  HWND m_fold = nullptr;
  HWND m_foldLabel = nullptr;
  HWND m_printedOn = nullptr;
  HWND m_imageShift = nullptr;
  HWND m_faceDown = nullptr;
  HWND m_faceUp = nullptr;
  WCHAR m_title[50] = {};
  DWORD m_position = 0;
  PreviewState m_previewState{};
  ControlRect m_rects[kRectCount] = {};
};

// The dialog procedure the sheet assembly gives the Output page.
INT_PTR CALLBACK OutputPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
