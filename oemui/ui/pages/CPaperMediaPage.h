// CPaperMediaPage: the Paper/Quality tab: paper size, source and type with the "Use Different
// Paper/Covers" page sections and the tree pop-ups, borderless and roll options, the print-quality
// group with its switches, the quick-set bar and the page preview.
#pragma once

#include "CTabData.h"
#include "PreviewState.h"
#include "imaging/CImageEnhancementDlg.h"
#include "../layout/dialogs/CCustomPaperDlg.h"
#include "../layout/dialogs/CMarginsDlg.h"
#include "platform/PropertySheets.h"

struct TabPageContext;
class CFeatureModel;

// Controls of the Paper/Quality tab and its pop-ups.
namespace PaperQualityIds {
enum : int {
  kLogo = 111,
  kPrintQuality = 382,
  kEconomode = 384,
  kGloss = 392,
  kHelp = 409,
  kPrintingHelp = 413,
  kSectionList = 427,
  kPaperOptions = 429,
  kDifferentPaper = 430,
  kSectionCover = 431,
  kSourceLabel = 432,
  kSource = 433,
  kTypeLabel = 434,
  kType = 435,
  kSizeLabel = 437,
  kSize = 439,
  kDimensions = 440,
  kPreviewLand = 441,
  kPreviewPort = 442,
  kQualityGroup = 443,
  kBorderless = 460,
  kBorderlessAutoFit = 462,
  kQuickSetFrame = 483,
  kQuickSetCombo = 485,
  kQuickSetSave = 489,
  kQuickSetDelete = 490,
  kCustom = 492,
  kMediaTypeTree = 497,
  kColorInputCaption = 542,
  kRenderCaption = 547,
  kColorOutputCaption = 549,
  kImageEnhancement = 563,
  kColorInputValue = 564,
  kColorOutputValue = 567,
  kRenderValue = 574,
  kDimensionsAltX = 674,
  kMargins = 675,
  kExtendedMargins = 677,
  kMaxDetail = 680,
  kDrawingText = 711,
  kImages = 712,
  kOptimizeFor = 714,
  kSaveRollPaper = 717,
  kDisableAutoCutter = 719,
  kQuietPrinting = 720,
  kPreviewDimensions = 889,
  kCurrentlyLoaded = 902,
  kRollInfo = 903,
  kAutorotate = 904,
  kMetric = 910,
  kEnglish = 911,
  kPaperSizeTree = 912,
  kDisplayIs = 913,
};
}  // namespace PaperQualityIds

// Dialog templates of the tab's pop-ups and sub-dialogs.
#define IDD_DLG_MEDIATYPE_TREEVIEW_POPUP 178
#define IDD_DLG_MEDIATYPE_TREEVIEW_POPUP_RTL 180
#define IDD_DLG_PAPERSIZE_TREEVIEW_POPUP 910
#define IDD_DLG_PAPERSIZE_TREEVIEW_POPUP_RTL 911
#define IDD_DLG_IMAGE_ENHANCEMENT 202
#define IDD_DLG_IMAGE_ENHANCEMENT_RTL 270
#define IDD_DLG_CUSTOM_PAPER 288
#define IDD_DLG_CUSTOM_PAPER_RTL 291
#define IDD_DLG_MARGINS 324

// Which quality-group members the printer has, in this order.
struct QualityItemFlags {
  DWORD qualityGroup;
  DWORD gloss;
  DWORD economode;
  DWORD optimizeFor;
  DWORD maximumDetail;
  DWORD photoFixes;
  DWORD quietPrinting;
};

// One page section of "Use Different Paper/Covers".
struct PaperSection {
  int source;    // option index of the source list's item (feeder covers: the feeder feature's position)
  int type;      // option index of the media-type item
  DWORD mediaId; // the device media-type id of that type
};

// The sections, in the order the section labels are matched.
enum PaperSectionIndex : int {
  kFirstPage = 0,
  kOtherPages = 1,
  kLastPage = 2,
  kBackCover = 3,
  kFrontCover = 4,
  kBackCoverFromFeeder = 5,
  kFrontCoverFromFeeder = 6,
};

class CPaperMediaPage : public CTabData {
 public:
  CPaperMediaPage();
  ~CPaperMediaPage();
  CPaperMediaPage(const CPaperMediaPage&) = delete;
  CPaperMediaPage& operator=(const CPaperMediaPage&) = delete;

  // ---- Page object and dialog procedure ----
  // The page's messages (its page block comes with WM_INITDIALOG and stays in DWLP_USER).
  static INT_PTR CALLBACK PaperMediaPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog, TabPageContext* context);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id);
  void OnPaint(HWND dialog, TabPageContext* context);
  INT_PTR OnDrawItem(HWND dialog, TabPageContext* context, const DRAWITEMSTRUCT* draw, int controlId);
  void OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam);

  // ---- Tree pop-ups, list fillers and the paper-option layout ----
  static INT_PTR CALLBACK MediaTypeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK PaperSizeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  int SelectMediaTypeByName(TabPageContext* context, LPCWSTR text);
  int SelectPaperSizeByName(TabPageContext* context, LPCWSTR text);
  void AddRecentMediaType(TabPageContext* context, LPCWSTR text);
  void FillPaperSizePopupList(HWND list, TabPageContext* context);
  void UpdateRecentPaperSizes(TabPageContext* context);
  void FillMediaTypePopupList(HWND list, TabPageContext* context);
  void SelectCurrentMediaTypeInList(HWND list, TabPageContext* context);
  void SetMediaTypePopupTexts(HWND popup);
  void GetMediaTypePopupHelpIds(HWND popup, DWORD* ids, TabPageContext* context);
  void GetPaperSizePopupHelpIds(HWND popup, DWORD* ids, TabPageContext* context);
  void ApplyPaperSizeSelection(TabPageContext* context);
  void ApplyPaperSizeRules(TabPageContext* context);
  void EnableSectionTypeControls(TabPageContext* context);
  void SetSectionCoverFlag(TabPageContext* context, DWORD value);
  void ArrangePaperControls(TabPageContext* context);
  void UpdatePaperDimensionsText(TabPageContext* context);
  int FindComboOptionIndex(TabPageContext* context, LPCWSTR feature, BYTE pubId, HWND list, int entry);
  // The dimensions text of a paper of `width` x `height` tenths of a millimetre (`text`, 256).
  void FormatPaperDimensions(LONG width, LONG height, bool widthFirst, DWORD millimetres, WCHAR* text);

  // ---- Control commands ----
  void OnDifferentPaper(HWND dialog, TabPageContext* context);
  void OnSectionCover(HWND dialog, TabPageContext* context);
  void OnSectionSelected(HWND dialog, TabPageContext* context);
  void OnSourceChanged(HWND dialog, TabPageContext* context);
  void OnMediaTypeChanged(HWND dialog, TabPageContext* context);
  void OnPrintQualityChanged(HWND dialog, TabPageContext* context);
  void OnBorderless(HWND dialog, TabPageContext* context);
  void OnOrientationClick(HWND dialog, TabPageContext* context);
  void OnUnitsClick(HWND dialog, TabPageContext* context, int controlId);
  void OnAutorotate(HWND dialog, TabPageContext* context);
  void OnPaperSizeChanged(HWND dialog, TabPageContext* context);
  void OnQuickSetPicked(HWND dialog, TabPageContext* context);
  // The banner/borderless companions of a paper change (duplex, scaling, posters).
  void ApplyBorderlessCompanions(TabPageContext* context, bool banner);

  // ---- Feature synchronisation, change check and preview state ----
  void GetControlHandles(HWND dialog);
  void SetControlTexts(TabPageContext* context);
  void SyncControls(HWND dialog, TabPageContext* context, int mode);
  void RefreshFromModel(TabPageContext* context);
  void CommitControls(HWND dialog, TabPageContext* context);
  int CheckChanged(HWND dialog, TabPageContext* context);
  // The change state CheckChanged sends (1 changed), without sending it.
  BOOL ComputeChanged(TabPageContext* context);
  void UpdatePreviewState(TabPageContext* context);
  // The 49 {control, help id} pairs (`table` holds 98 values), ended by {0, 0}.
  void GetHelpIdTable(DWORD* table, TabPageContext* context);
  void ReadSourceAndTypeLocks(TabPageContext* context);
  void StoreControlRects();
  void StoreCheckStates(TabPageContext* context);
  void GetQualityItemFlags(TabPageContext* context, QualityItemFlags* flags);
  void ArrangeQualityControls(QualityItemFlags flags, TabPageContext* context);
  void UpdateImageEnhancementButton(TabPageContext* context);
  void RefreshMediaTypeList(TabPageContext* context);
  void RefreshPaperSizeList(TabPageContext* context);
  BOOL UpdateRulesMediaType(HWND dialog, TabPageContext* context);
  BOOL UpdateRulesQualityGroup(HWND dialog, TabPageContext* context);

  // ---- Quality texts, roll paper and link statics ----
  int UpdateQualityTexts(TabPageContext* context);
  void RunOptimizeForMacro(TabPageContext* context);
  void ApplyBlackOnlyRule(TabPageContext* context);
  BOOL GetBorderlessPairedPaper(TabPageContext* context, WCHAR* paper);
  BOOL HasPaperSizeText(TabPageContext* context);
  BOOL ApplyPaperSizeFromList(TabPageContext* context);
  int ShowMarginControls(TabPageContext* context);
  static LRESULT CALLBACK DimensionsLinkWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void DrawDimensionsFocus();
  void CreateLargeFormatTooltips(TabPageContext* context);
  // For a roll input slot, the roll width and the page-size limits; the sheet limits of a
  // large-format printer otherwise. Always 1.
  int ApplyRollPaperSize(TabPageContext* context);
  void DrawRollStatus(TabPageContext* context);
  void MarkLoadedRollMedia(TabPageContext* context);
  BOOL IsUnknownRollValue(LPCWSTR text);
  BOOL IsUnloadedRollValue(LPCWSTR text);
  // The roll-status text of the loaded rolls (256 characters) and whether rolls 1 and 2 are empty.
  void BuildRollStatusText(TabPageContext* context, WCHAR* text, bool* roll1Empty, bool* roll2Empty);

  // ---- Page sections ----
  int BinIdToSourceIndex(DWORD binId, TabPageContext* context);
  DWORD SourceIndexToBinId(int index, TabPageContext* context);
  int MediaIdToTypeIndex(DWORD mediaId, TabPageContext* context);
  DWORD TypeIndexToMediaId(int index, TabPageContext* context);
  int GetSectionIndex(LPCWSTR label, CFeatureModel* model);
  // The section of a label (marker removed), -1 when it names none.
  int FindSectionIndex(LPCWSTR label);
  int GetShownSectionType(TabPageContext* context);
  void RefillSourceAndTypeLists(TabPageContext* context);
  void RefillFrontFeederLists(TabPageContext* context);
  void RefillBackFeederLists(TabPageContext* context);
  void FillSectionSourceList(TabPageContext* context);
  void SelectSourceAndType(TabPageContext* context, int source, int type, BOOL useSelectedSection);
  void StoreCurrentSection(TabPageContext* context);
  void ApplyOtherPagesSource(TabPageContext* context);
  void ApplyOtherPagesType(TabPageContext* context);
  void ApplyOtherPagesSelection(TabPageContext* context);
  void ApplySectionSelection(TabPageContext* context, int section);
  void ResetSections(TabPageContext* context);
  void ClearSectionList();
  void FillCoverList(CFeatureModel* model, int refresh);
  void AddSectionEntry(CFeatureModel* model, BOOL append, LPCWSTR label, int selectedIndex);
  void UpdateSectionChangeFlags(TabPageContext* context);
  void LoadSectionControls(TabPageContext* context);
  void LoadSectionsFromModel(TabPageContext* context);
  void SetSectionCoverCheck(TabPageContext* context, DWORD on);
  BOOL DrawSectionItem(LPCWSTR keyword, const DRAWITEMSTRUCT* draw, HWND list, CFeatureModel* model);
  void SelectDefaultSection(TabPageContext* context, HWND dialog);
  void SyncDifferentPaperCheck(TabPageContext* context);
  // The selected section's label without its marker (256 characters); its index, -1 without one.
  int SelectedSectionLabel(WCHAR* label);
  // The QXCovers keyword of a label (marker removed); FALSE when it has none.
  BOOL SectionKeyword(CFeatureModel* model, LPCWSTR label, WCHAR* keyword);

  // ---- Members ----
  CImageEnhancementDlg m_imageDlg;
  CCustomPaperDlg m_customPaperDlg;
  CMarginsDlg m_marginsDlg;
  PreviewState m_previewState{};
  WCHAR m_title[50] = {};
  DWORD m_position = 0;
  HWND m_dialog = nullptr;
  WCHAR m_deviceText[256] = {};
  // Handles of the controls (by id, looked up at initialisation).
  HWND m_controls[1000] = {};
  HWND Control(int id) const { return id >= 0 && id < 1000 ? m_controls[id] : nullptr; }
  // Recorded rectangles, widths and heights of the movable controls.
  struct Rect {
    RECT rect;
    int width;
    int height;
    bool recorded;
  } m_rects[1000] = {};
  PaperSection m_sections[7] = {};
  DWORD m_sectionDiffers[3] = {};  // First Page, Other Pages, Last Page differ from the default
  DWORD m_sourceLocked = 0;
  DWORD m_typeLocked = 0;
  WCHAR m_dimensionsText[256] = {};
  DWORD m_mediaTypePopup = 0;
  DWORD m_paperSizePopup = 0;
  DWORD m_productHelp = 0;
  // EconoMode, gloss, maximum detail, Images, borderless, borderless auto-fit (1 checked).
  DWORD m_checkStates[6] = {};
  HICON m_icon = nullptr;
  HWND m_tooltip = nullptr;
  // Set by a paper-size change: the next source fill selects the rules' current source.
  static DWORD s_sourceFromRules;
  // The window procedure the dimensions link replaced.
  static WNDPROC s_dimensionsProc;
};

// The dialog procedure the sheet assembly gives the Paper/Quality page.
INT_PTR CALLBACK PaperMediaPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MediaTypeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PaperSizeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
