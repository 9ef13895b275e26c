// CFeatureModel: the plug-in's model of the core driver's features and of the device model: the
// device-model enums in the private devmode, feature-state queries, item help, the colour-matching
// node list, constraint tables in printer data, the binding of features to dialog controls, forms,
// bins, custom ranges and duplex availability.
#pragma once

#include <functional>
#include <vector>
#include "CTabData.h"
#include "PrivateDevmode.h"
#include "SheetSettings.h"
#include "platform/Drawing.h"
#include "platform/PrintOemUI.h"
#include "platform/Spooler.h"

class CHelperXmlRules;
class CUIPlugin;
class CPagePreview;
class CTreeViewSlider;

// One node of the colour-matching (QXTintwise) list: zero-filled on the local heap, appended at the
// tail of the model's list.
struct TintwiseNode {
  DWORD kind;           // 1, 2 or 3
  LONG value;           // kind 2: the item's Sel minus 3; kinds 1 and 3: -1
  WCHAR name[80];
  WCHAR optionText[256];  // kind 3: the display text of the option it stands for
  LONG firstNumber;
  LONG secondNumber;
  WCHAR tag[80];
  TintwiseNode* next;
  TintwiseNode* prev;
};

// Actions of BindFeatureToComboBox.
enum BindAction : DWORD {
  BIND_HIDE = 0,
  BIND_FILL = 1,
  BIND_SHOW_CURRENT = 2,
  BIND_STORE = 3,
  BIND_COMPARE = 4,
  BIND_FILL_ALLOWED = 5,
  BIND_PROBE = 6,
};

// Enum rows of the device description's private keywords (value = row index).
namespace FeatureEnums {
extern const LPCWSTR kPrinterCodes[7];
extern const LPCWSTR kColorModes[3];
extern const LPCWSTR kPdls[6];
extern const LPCWSTR kMaxResolutions[5];
extern const LPCWSTR kJrDiskConstraints[4];
extern const LPCWSTR kJrConstraints[3];
extern const LPCWSTR kJrOptions[6];
}  // namespace FeatureEnums

// The value of a hexadecimal digit; 0 for any other character.
int HexDigitValue(WCHAR c);

class CFeatureModel : public CTabData {
 public:
  CFeatureModel();
  ~CFeatureModel();
  CFeatureModel(const CFeatureModel&) = delete;
  CFeatureModel& operator=(const CFeatureModel&) = delete;

  // ---- Device model ----
  // True when the feature's current option keyword equals one of the first `rows` entries of
  // `table` (case-sensitive); the row index goes to `value` (0 first).
  BOOL FindEnumOption(LPCWSTR keyword, const LPCWSTR* table, DWORD rows, DWORD* value);
  // Fills the device-model fields of the core driver's private devmode (enums once per devmode).
  BOOL ReadDeviceModel();
  // The PDL copy from QXPDLType; 0 without driver parameters.
  BOOL ReadPdlType();
  BOOL ReadJobRetentionConstraints();
  void ReadStorageOptions();
  // The keyword to use for a Unidrv feature keyword under the current PDL (its PostScript twin for
  // PDL 3).
  LPCWSTR PdlKeyword(LPCWSTR keyword) const;

  // ---- Item help, n-up, tintwise list ----
  void ApplyPagesPerSheetRule(const SheetSettings* settings);
  BOOL LoadTintwiseOptions();
  void AppendTintwiseNode(TintwiseNode* node);
  // Frees every node of a list and nulls its ends.
  static void FreeNodeList(TintwiseNode** head, TintwiseNode** tail);
  // Appends copies of the nodes of one list to another; 0 when a copy could not be allocated.
  static BOOL CopyNodeList(const TintwiseNode* from, TintwiseNode** head, TintwiseNode** tail);
  void HideAdvancedDialogButtons(PCPSUICBPARAM param);
  void StoreUnlistedItemSelection();
  void AttachItemHelp(POIEXT oiExt, DWORD mode);
  void ResetConstrainedPaper();

  // ---- Codes and feature-state queries ----
  int GetStapleLocationCode();
  int GetAccessoryCode();
  BOOL ApplyMailboxModesRule();
  BOOL IsWatermarkInstalled();
  BOOL IsBookletInstalled();
  BOOL IsDifferentFirstPageInstalled();
  BOOL IsMediaTypeTreeViewPopup();
  BOOL IsPaperSizeTreeViewPopup();
  BOOL HasRotate180();
  BOOL IsEnvelopePaper();
  BOOL IsPosterPrintingOn();
  BOOL IsPosterPrintingSelected(int* code);
  BOOL HasManyPaperSources();
  BOOL FindMediaTypeIdIndex(DWORD id, const SheetSettings* settings, int* position);
  BOOL FindSourceOptionForBin(WORD binId, const SheetSettings* settings, int* position);
  int SelectPublicItemOption(BYTE pubId, int option);
  int ApplyColorSpaceRule();
  void ReadOutputBinOrientation();
  void ResetDuplexFields(BYTE* first, DEVMODEW* publicDm, BYTE* second);
  // A booklet binds at the top of landscape pages only: the pages of a landscape booklet flip up,
  // a portrait booklet's do not.
  static bool BookletFlipsPagesUp(const BYTE* pdm);
  // Brings flip pages up of a private devmode in line with its booklet and orientation; every path
  // that changes the orientation (or the booklet) of the sheet's settings runs it. Without a
  // booklet flip pages up is the user's own choice and stays.
  static void AlignBookletFlipUp(BYTE* pdm);
  BOOL WritePaperSizeAlmConstraints();
  BOOL WritePaperSizeDuplexConstraints();
  BOOL WriteMediaTypeDuplexConstraints();
  // 5 when the spooler's advanced printing features are unavailable for the sheet's printer, else 6.
  int GetAdvancedItemIndex(const SheetSettings* settings);
  // 0 when QXUseAutoDuplexUnit cannot be read, 1 when it is "TRUE", 2 for any other option.
  int GetAutoDuplexUnitMode();
  BOOL IsBannerPaper();
  BOOL IsUnlistedBannerName(LPCWSTR keyword, LPCWSTR text);
  BOOL IsBorderlessPaper();
  // 1 when QXPrinterClass is QXKarbelon.
  BOOL IsLargeFormatPrinter();

  // ---- Feature-to-control binding ----
  int BindFeatureToComboBox(BYTE pubId, LPCWSTR feature, HWND control, DWORD* changed, DWORD mode, DWORD action,
                            DWORD checkBox, int compareIndex, int* helpIndex);
  BOOL DrawOptionComboItem(LPCWSTR feature, BYTE pubId, const DRAWITEMSTRUCT* draw, HWND combo);
  void FillTintwiseNode(POPTITEM item, LPCWSTR name, WCHAR** keywords, DWORD keywordCount, TintwiseNode* node,
                        DWORD kind, int optionIndex);
  int HideTabOwnedItems(const SheetSettings* settings);
  int HidePagesPerSheetItem();
  void HideDeviceSettingsItems();
  int IsEconoModeOn();
  void PublishCombinedMediaStatus();
  BOOL IsScaleFromLargePaperInstalled();
  BOOL HasTintwise();

  // ---- Forms, bins, custom ranges ----
  void ParseActualCustomRange(DWORD* width, DWORD* length);
  static FORM_INFO_1W* EnumSpoolerForms(HANDLE hPrinter, DWORD level, DWORD* count);
  void HideOversizeTrayForms();
  BOOL IsPaperOutsideCustomRange(const SheetSettings* settings);
  WCHAR* MatchPaperSizeName();
  void FindSpoolerFormForPaper();
  void PublishCustomRange();
  BOOL FindMediaTypeIndex(LPCWSTR keyword, const DWORD* ids, const WCHAR* names, DWORD count, DWORD* id);
  BOOL FindInputBinIndex(LPCWSTR keyword, const WORD* ids, const WCHAR* names, DWORD count, WORD* id);
  // Finds `keyword` among the options of the item with public id `dmPubId` and calls `onMatch` with
  // its display name; the first `unnamed` options have no display name. TRUE when it was found.
  BOOL MatchItemOption(DWORD dmPubId, LPCWSTR keyword, DWORD unnamed, const std::function<void(LPCWSTR text)>& onMatch);

  // ---- Duplex ----
  BOOL IsDuplexUnitAvailable(DWORD update);
  BOOL IsManualDuplexAvailable();
  int SetDuplexItem(SHORT duplex);
  void ApplyManualDuplexRules();
  void SelectManualDuplex(BOOL on);
  BOOL LoadManualDuplexDialogItems();
  int ParseManualDuplexItemKeyword(WCHAR** keywords, DWORD index, WCHAR* orientation);
  void StoreManualDuplexItemNumbers(WCHAR** names, BYTE* pdm, DWORD index, int slot, LPCWSTR orientation);
  BOOL GetManualFeedOrientation();
  LPCWSTR ManualDuplexFeature() const;

  // ---- Tree events and settings synchronisation ----
  int RefreshConstraints(PCPSUICBPARAM callback);
  int StoreTreeValues(PCPSUICBPARAM callback, const SheetSettings* settings);
  int ApplyGrayscaleOnActivate(PCPSUICBPARAM callback);
  int RestoreSelections();
  void SnapshotSelections();
  int RestoreSelection(LPCWSTR feature, int index);
  void ApplyPortColorRule(SheetSettings* settings);
  void ApplyTextAsBlackRule(SheetSettings* settings);
  void ApplyGrayscaleItems();
  void CopySettingsToDevmode();
  void ReadColorSpace(DWORD* reset);
  void SyncSettingsOnKillActive();
  void ApplyResolutionRule();
  int IsResolution300();
  void SelectVectorGraphicsMode();
  int HasWideWatermarkText();
  void ApplyPageOrderRule();
  // The PDL's item rules, then colour disabled and collation into the sheet's private devmode.
  void ApplyPdlAndColorRules(BYTE* sheet, const BYTE* driver);
  // The page-order and orientation items and the plug-in's own copies of them agree again: the
  // driver's item takes its copy's selection, unless `changed` is that driver item, whose new
  // selection its copy then takes.
  void SyncLinkedItems(const OPTITEM* changed = nullptr);
  void ApplyDuplexPathRules();
  // TalvDisableColor applied to both private devmodes, then the grayscale items.
  void ApplyColorDisable();
  // The collate value to use: 0 when the device does not collate copies.
  SHORT IsCollationSupported(SHORT collate);

  // ---- Fix-up rules: queries ----
  static int GetScalingMode(DWORD fit, DWORD scale);
  static int GetPosterTiles(int code);
  static BOOL IsBinName(const WCHAR* names, DWORD count, LPCWSTR text);
  static BOOL IsStringInList(WCHAR** texts, DWORD count, LPCWSTR text);
  static BOOL HasMarkerPrefix(LPCWSTR text);
  // Drops the first three characters of a text holding the marker (256 characters at most).
  static BOOL RemoveMarkerPrefix(WCHAR* text);
  int GetPunchingCode();
  int GetFoldingCode();
  // The property-sheet position of a tab kind (12: the number of pages).
  int GetTabIndex(const BYTE* pdm, int kind);
  // Whether the job may be spooled as RAW data; stored at offset 5684 of the working copy and pOEMDM.
  int DecideRawSpooling();

  // ---- Fix-up rules: paper, poster, duplex range, transverse, sliders and tray items ----
  // 1 when the grayscale feature is a FALSE/TRUE pair (three options accepted for PostScript).
  BOOL IsGrayscaleOnOff();
  BOOL HasTransverse();
  BOOL HasMirrorPrint();
  // The punch unit the core driver reports: 0 none, 1 two holes, 2 three, 3 four; -1 unknown.
  int GetPunchUnitCode();
  // The first option of the feature whose display text starts with the edit control's text; -1 none.
  int FindOptionByDisplayText(HWND edit, LPCWSTR feature);
  // 0 not a custom paper (or no range), 1 inside every duplexable range, 2 outside one.
  int CheckCustomDuplexRange();
  // Duplex of a custom paper outside the duplexable range becomes manual duplex or simplex.
  void ApplyManualDuplexRangeRule();
  // QXCustomPaperSizeCount and QXCustomPaperSizeDimensions in printer data; 1 when written.
  BOOL WriteCustomPaperSizes();
  // PostScript tray items of the printer tree: help entries and oversize forms hidden.
  void SetupTrayItems();
  void ApplyHagakiPosterRule(BYTE* pdm, const SheetSettings* settings);
  void ApplyBorderlessAutoFit(CUIPlugin* plugin, CHelperXmlRules* rules);
  // Mode 1 by paper keyword, mode 2 by the target paper id; 1 when MediaWidthSensor was selected.
  BOOL ApplyMediaWidthSensor(int mode, LPCWSTR paperKeyword);
  void SetPosterPrinting(BOOL on, LPCWSTR watermarkName, CUIPlugin* plugin);
  void SelectHighQualityOption(LPCWSTR feature);
  void SetColorDepthForQualityGroup();
  void CopyPrintQualityKeyword();
  void SelectPageOrder(int order);
  // CPSUICB_ACTION_REINIT_ITEMS when the page-order items were changed, else 0.
  int ApplyFaceUpPageOrderRule();
  void SetStraightPaperPath(BOOL on);
  int ReadMirrorOutput(const SheetSettings* settings);
  void UpdateSendAsBitmapFlag();
  // 1 when transverse printing was turned off for a job sent as a bitmap.
  int ApplyBitmapTransverseRule();
  // Gives the item an extended push button titled by the string (on the OEM heap).
  void AddChangeButton(LPCWSTR feature, DWORD stringId);
  void UpdateChangeButtons();
  void ResetSliderValues(CUIPlugin* plugin);
  int ResetSliderOption(CUIPlugin* plugin, LPCWSTR optionFeature, LPCWSTR valueFeature);
  // The option to start from (256 characters); left as it is during installation.
  void GetInitialOptionText(CUIPlugin* plugin, LPCWSTR keyword, WCHAR* text);
  // The option a slider's value feature has while its Option item is Automatic (256 characters):
  // the predefined quick set's, else the driver's default option of the feature (asked through the
  // plug-in's core helper). Left as it is during installation or when neither can be read.
  void GetAutomaticOptionText(CUIPlugin* plugin, LPCWSTR keyword, WCHAR* text);

  // ---- Roll paper, input slots and device state ----
  // The plug-in's roll items in the OEM item array of the Device Settings tree (texts and option
  // types on the OEM heap).
  void AddRollGroupItem(DWORD index, DWORD stringId, DWORD helpIndex, POIEXT oiExt);
  void AddRollEditItems(DWORD index, DWORD stringId, DWORD helpIndex, POIEXT oiExt, BYTE itemId, LPCWSTR valueName,
                        BOOL disabled);
  void AddRollComboItems(DWORD index, DWORD stringId, DWORD helpIndex, POIEXT oiExt, WCHAR** texts, DWORD count,
                         BYTE itemId, LPCWSTR valueName);
  // The text equal to the stored device value (without regard to case); 0 when none.
  int FindRollValueIndex(LPCWSTR valueName, WCHAR** texts, DWORD count);
  // The item id of a roll's "CustomWidth", "Width", "Name" or "Type" item; 255 for any other.
  static BYTE GetRollItemId(int roll, LPCWSTR attribute);
  static BYTE GetRollValueName(int roll, LPCWSTR attribute) { return GetRollItemId(roll, attribute); }
  void ValidateRollCustomWidths(CHelperXmlRules* rules);
  // A width (text of 256 units) outside the helper XML's roll page limits becomes the maximum; 1 then.
  BOOL CheckRollWidthRange(CHelperXmlRules* rules, WCHAR* width);
  BOOL FormatRollWidth(CHelperXmlRules* rules, WCHAR* width) { return CheckRollWidthRange(rules, width); }
  void SaveRollSettings();
  // Writes the loaded roll's width, whole inches, into the roll-width field of m_privateDevmode
  // (the working copy while a sheet is open) and hands the roll sizes to the preview. TRUE when it
  // wrote the width; FALSE leaves the field as it was (no helper XML, not a large-format printer,
  // no width known, or one the field cannot hold).
  BOOL ApplyRollWidth(CPagePreview* preview, CHelperXmlRules* rules);
  // Hides the options whose keyword is not in the multi-string `list` (`bytes` long; none: only the
  // first option stays). A result code of the helper layer.
  int ProbeItemOptions(POPTITEM item, const WCHAR* list, DWORD bytes);
  void UpdateInstalledInputSlots(POPTITEM item);
  void UpdateInputSlots(const WCHAR* list, DWORD bytes);
  void ApplyInputSlotMap();
  DWORD SaveTrayFormTable(HANDLE hPrinter);
  DWORD RestoreTrayFormTable(HANDLE hPrinter);
  DWORD CopyTrayFormValues(HANDLE hPrinter, LPCWSTR targetTable, LPCWSTR targetSize, DWORD* copied,
                           LPCWSTR sourceTable, LPCWSTR sourceSize);
  static LPCWSTR PickText(DWORD pdl, LPCWSTR postScript, LPCWSTR other) { return pdl == 3 ? postScript : other; }
  // Selects the six photo-fix features' options by index.
  void SelectPhotoFixOptions(const DWORD* indexes);
  BOOL IsMailboxAccessory(LPCWSTR text);
  // The device's lists under QXBIDIInfo: the multi-string as read (LocalFree) and its entry count.
  BOOL ReadUserDefinedMedia(HANDLE hPrinter, WCHAR** list, DWORD* count);
  BOOL ReadOutputBinNames(HANDLE hPrinter, WCHAR** list, DWORD* count);
  // The printer-data multi-string named by the feature's current option (twice its size, zeroed).
  WCHAR* ReadMultiSzPrinterData(LPCWSTR keyword, DWORD* bytes = nullptr);

  // ---- Tab visibility, selection baselines and sheet services ----
  BOOL IsOutputTabNeeded(POEMCUIPPARAM param);
  BOOL IsAccountingTabNeeded(POEMCUIPPARAM param);
  // Records the selection baseline of the pages, the colour-matching values and the devmode copy.
  void SnapshotAllSelections();
  void SnapshotTintwiseValues();
  // The selections of the core driver's items (tree 1 document, 2 Device Settings); entries written.
  int SnapshotItemSelections(DWORD tree, DWORD traysOnly);
  int DetectDeviceItemChanges();
  BOOL StampNotifyDate(HANDLE hPrinter);
  int CheckInstallDate(HANDLE hPrinter, DWORD traysOnly);
  BOOL IsItemLocked(HANDLE hPrinter, LPCWSTR key, LPCWSTR valueName, WCHAR** text);
  DWORD ReadPrinterData(HANDLE hPrinter, LPCWSTR valueName, BYTE* buffer, DWORD* size);
  BOOL AppendVersionToTitle(HWND page);
  BOOL GetVendorLogoIds();
  // The raw job of resource 397 or 403 for the automatic power-off option; 1 when it was written.
  BOOL SendHardwareAutoOffJob(HANDLE hPrinter, DWORD send);
  BOOL CheckInstallationGates(CFeatureModel* plugin, DWORD afterInstallation);
  BOOL IsDiskOrMemoryItem(PCPSUICBPARAM callback, CFeatureModel* plugin);
  BOOL SelectTopUnconstrainedOption(POPTITEM item, CFeatureModel* plugin);
  // Hides, applies or closes a sheet opened without a user; 1 when it acted.
  BOOL AutoCloseSheet(HWND page, HANDLE hPrinter, DWORD commit);
  // A quick set replaced the settings: the margin choices below are forgotten, except Minimize
  // Margin when the quick set turned it on (the QXMinimizeMargins selection).
  void ResetMarginChoices();

  // The margin and Preserve Layout choices the user made in this sheet, shared by the Effects and
  // Finishing tabs: the Preserve Layout value to re-apply when no margin option is checked, and
  // Symmetrical Margins and Minimize Margin with their states.
  DWORD m_bPreserveLayoutChosen = 0;
  int m_bPreserveLayoutValue = 0;
  DWORD m_bSymmetricMarginsChosen = 0;
  int m_bSymmetricMarginsValue = 0;
  DWORD m_bMinimizeMarginsChosen = 0;
  int m_nMinimizeMarginsValue = 0;

  // The pages' selection baseline (-1 none recorded), in the order SnapshotAllSelections records.
  static constexpr size_t kBaselineFeatures = 48;
  int m_selectionBaseline[kBaselineFeatures] = {};
  // The selections of every core driver item of the document and Device Settings trees, sized at
  // their first use.
  std::vector<LONG> m_documentItemSelections;
  std::vector<LONG> m_deviceItemSelections;
  DWORD m_documentItemsRecorded = 0;
  DWORD m_deviceItemsRecorded = 0;
  DWORD m_deviceItemsChanged = 0;

  // ---- Device-driven configuration ----
  // Configures the cartridge items from the device's pen status (bidirectional session for the
  // printer name); the pen status, 0 when the device did not answer, -1 without driver parameters.
  int ConfigureCartridges(LPCWSTR printerName);
  // Sets DuplexUnit and Tray2 from the device: on platform 5.0 from a fresh status string (the
  // monitor writes it again for an empty job), else from the bidirectional answers. 1 when the
  // device's answer was read and applied.
  BOOL AutoConfigureFromDeviceId();
  // 1 for platform version 5.0, 2 for 5.1, 3 for 5.2, 0 for any other.
  static int GetOsRelease();
  // Thirteen values of a status field of `length` characters: value 0 the first two hexadecimal
  // digits as one byte, values 1 to 12 the next twelve digits; missing or non-hexadecimal digits
  // count as 0. FALSE when there is no text.
  static BOOL DecodeStatusDigits(const char* status, DWORD length, int* values);
  // Hides the AutoConfiguration item when the driver has neither the status components nor
  // QXEnableDeviceIDEAC.
  void SetupAutoConfigurationItem();
  // Names the blank media-type options after the device's user-defined media.
  void ApplyUserDefinedMediaNames();
  // Names the OutputBin options after the device's output bins; `binKeywords` is a multi-string
  // of `units` UTF-16 units giving the option keyword of each position.
  void RelabelOutputBins(const WCHAR* binKeywords, DWORD units);
  // Selects the device settings the helper XML prescribes after installation.
  void ApplyDeviceSettingsXml(CHelperXmlRules* rules);
  // How long AutoConfigureFromDeviceId waits for the monitor's new status string (ms).
  DWORD m_statusRefreshWaitMs = 2000;

  // The administrator's watermark (DMCDriverData\Printing\DevModeItems "Watermarks", "WMFont")
  // written into the private devmode and stored as the pool watermark of its slot (0 to 4).
  int ApplyWatermarkPreconfig();
  void StoreWatermarkPreconfig(DWORD kind);
  // The administrator's quality presets the helper-XML event "DMCInstallTime" left in the rule
  // engine: the quality groups' hide marks and the turbo and photo-paper states, then the
  // selections of the quality group, PrintQuality, turbo mode, photo paper, resolution,
  // its enhancement and the screen frequency.
  void ApplyQualityGroupPreconfig(CHelperXmlRules* rules);
  void ApplyQualityPreconfig(CHelperXmlRules* rules);
  // Takes WMFont as the watermark font when a TrueType face of the screen has that name; the
  // OEMCUIPPARAM is the user data. Always 1 (go on).
  static int CALLBACK EnumWatermarkFontProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                                            LPARAM lParam);

  // Keeps the rule engine's current media-type keyword and quality-group text in step with the
  // tree: the selected media type's "MediaType" keyword and the selected PrintQualityGroup option.
  void StoreMediaAndQualityNames(CHelperXmlRules* rules);
  // The "MediaType" keyword of the media-type item's selection (256 characters); FALSE without one.
  BOOL CurrentMediaTypeKeyword(WCHAR* keyword);

  // ---- Lists ----
  int LoadStringList(const DWORD* const* ids, DWORD count, WCHAR*** texts);
  static int FindNameInList(LPCWSTR text, WCHAR** texts, DWORD count);
  static BOOL IsDecimalText(LPCWSTR text);

  // ---- Members ----
  WCHAR* m_textBuffer1 = nullptr;
  WCHAR* m_textBuffer2 = nullptr;
  // The highest page position activated in the open sheet (-1 none); the page at that position
  // commits the tabs at Apply.
  int m_pagePosition = -1;
  DWORD m_rightToLeft = 0;
  POEMCUIPPARAM m_param = nullptr;
  TintwiseNode* m_tintwiseHead = nullptr;
  TintwiseNode* m_tintwiseTail = nullptr;
  void* m_workBlock = nullptr;
  DWORD m_pdl = 0;
  HICON m_warningIcon = nullptr;
  BYTE m_workingDevmode[PrivateDevmode::kSize] = {};
  DWORD m_hardwareAutoOffChanged = 0;
  int m_hardwareAutoOffState = -1;
  BYTE* m_privateDevmode = nullptr;
  DWORD m_titleMarked = 0;
  DWORD m_startOnStandardPage = 0;
  DWORD m_jobRetentionRead = 0;
  DWORD m_jobRetentionAllowed = 0;
  CHelperXmlRules* m_rules = nullptr;
  // The baseline copy of the colour-matching list (selection baselines of the sheet).
  TintwiseNode* m_baselineHead = nullptr;
  TintwiseNode* m_baselineTail = nullptr;
  // Set when a page owns the media-type setting (the item was hidden from the Advanced tree).
  DWORD m_mediaTypeOwnedByPage = 0;
  // Set when printer data asks the Device Settings sheet to apply at once.
  DWORD m_updateNow = 0;
  DWORD m_duplexComputed = 0;
  // The recorded selection of fifteen features (-1 none recorded), put back on ITEMS_REVERTED.
  struct RecordedSelection {
    int economode = -1, printFinish = -1, emulateMargins = -1, symmetricMargins = -1, borderlessAutoFit = -1,
        borderlessPhoto = -1, cmykInks = -1, color = -1, outputBin = -1, stapling = -1, redEye = -1, focus = -1,
        maximumDetail = -1, optimizeFor = -1, minimizeMargins = -1;
    DWORD minimizeMarginsUsed = 0;
    // The Output tab's punch and fold choices (not put back on ITEMS_REVERTED).
    int punching = -1, folding = -1;
  } m_recorded;
  DWORD m_colorDisabled = 0;
  // Set by the sheet assembly when the Accounting and Output tabs are shown.
  DWORD m_accountingTab = 0;
  DWORD m_outputTab = 0;
  DWORD m_duplexScaling = 0;
  DWORD m_collationChecked = 0;
  DWORD m_noCollation = 0;
  DWORD m_duplexAvailable = 0;
  // The slider dialog of the dry-time, ink-volume and overspray items, and the option index each
  // feature was last given through it.
  CTreeViewSlider* m_treeViewSlider = nullptr;
  int m_dryTimeIndex = 0;
  int m_inkVolumeIndex = 0;
  int m_overSprayIndex = 0;
  // The margins dialog: the option index of QXMarginType last read from the driver or chosen.
  int m_marginType = 0;

 private:
  // The core driver's private devmode of the parameter block (pOEMDM), or null.
  BYTE* OemDm() const;
  // 1 when the feature's current option is INSTALLED or TRUE; -1 when it cannot be read.
  int IsInstalledOption(LPCWSTR feature);
  BOOL WriteConstraintTable(LPCWSTR source, BYTE pubId, LPCWSTR countName, LPCWSTR tableName);
  // 1 when the item's selected option carries the core driver's constraint mark.
  static bool IsConstrained(const OPTITEM* item);
  // Reports the item with its unchanged selection, so the core driver re-evaluates its constraints.
  void RefreshItem(POPTITEM item);
  // Selects the first unconstrained media-type option from `from` and records its media id; then
  // the macros of the media type and the print-quality group run again.
  void SelectUnconstrainedMediaType(POPTITEM media, int from, const SheetSettings* settings, CHelperXmlRules* rules);
  void RerunMediaMacros(CHelperXmlRules* rules);
  // Hides the options of a tray item that name spooler forms wider or longer than the limits.
  void HideOversizeForms(POPTITEM item, const FORM_INFO_1W* forms, DWORD formCount, DWORD width, DWORD length);
  // Reads a REG_DWORD (or any 4-byte) printer data value; 0 when it cannot be read.
  BOOL ReadPrinterDword(LPCWSTR name, DWORD* value);
};
