// CDriverHelper: the helper object every drvpanel component uses for texts, the feature and
// option-item layer, printer and path utilities, stored values and the private devmode.
#pragma once

#include "platform/Platform.h"

class CAppIdentifier;
struct DmcValueMapRow;

// The ticket manager's "Annotate" export: an applied item with its value and 0, or -1 for an item
// it does not know.
typedef int(WINAPI* PFN_TicketAnnotate)(LPCWSTR item, LPCWSTR value, int result);

// Result codes shared by the helper operations.
enum HelperResult : int {
  HR_OK = 0,
  HR_CONVERSION = 1,     // a conversion between wide and narrow text failed
  HR_NOT_FOUND = 2,      // no such item, or the core driver returned an empty option keyword
  HR_NO_MEMORY = 4,
  HR_BAD_ARGUMENT = 5,   // no parameter block or interface object, no option type, index out of range
  HR_READ_BACK = 6,      // reading back an option keyword failed while a list was built
  HR_ALREADY_HIDDEN = 7,
  HR_ALREADY_DISABLED = 8,
  HR_NO_MATCH = 10,
};

// The process-wide UI language of string lookups (written by every helper construction and by the
// language fallback).
extern LANGID g_uiLanguage;

// The trackbar a slider dialog places over a placeholder control.
struct TrackbarRecord {
  HWND placeholder;
  HWND trackbar;  // filled by CreateTrackbar
  int controlId;
  int minimum;
  int maximum;
  int position;
  int tickFrequency;
  HWND after;  // the window after which the trackbar is placed in the z-order
};

class CDriverHelper {
 public:
  CDriverHelper();
  ~CDriverHelper();
  CDriverHelper(const CDriverHelper&) = delete;
  CDriverHelper& operator=(const CDriverHelper&) = delete;

  // ---- Texts (string module) ----
  // 1 when the string exists (copied into a buffer of 256 / 512 characters), else 0.
  int LoadStringById(DWORD id, WCHAR* buffer);
  int LoadLongStringById(DWORD id, WCHAR* buffer);
  // The lookup itself: the full length of the string; 0 for a string the block holds empty (or
  // leaves out); -1 when the block is missing, cannot be loaded or ends before the string.
  static int FindStringResource(HMODULE module, DWORD id, WCHAR* buffer, int size);
  // Conversions into new LocalAlloc buffers; 1 or 0.
  static int WideToNarrow(LPCWSTR text, CHAR** out, UINT codePage);
  static int NarrowToWide(WCHAR** out, LPCSTR text, UINT codePage);
  // The units of `text` that a field keeping at most `limit` of them takes (no unit past `limit`
  // is read): the text's length, or `limit`, one less where that cut would keep the first half of
  // a surrogate pair without its second.
  static size_t KeptTextLength(LPCWSTR text, size_t limit);
  void LoadStatusResourceModule(HANDLE hPrinter);
  // Loads the UI text module (ComponentFiles Component_R_A, default "uitexts.DLL", in the driver
  // directory) for its resources when the helper holds no string module yet; the helper then owns
  // it and frees it when destroyed.
  void LoadUiTextModule(HANDLE hPrinter);
  HMODULE StringModule() const { return m_stringModule; }
  void SetStringModule(HMODULE module) { m_stringModule = module; }

  // ---- Private devmode ----
  BOOL GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD pcbNeeded);
  BOOL DevMode(DWORD mode, POEMDMPARAM p);
  BOOL SetDefaultPrivateDevmode(POEMDMPARAM p);
  BOOL ConvertPrivateDevmode(POEMDMPARAM p);
  BOOL MergePrivateDevmode(POEMDMPARAM p);
  static BOOL GetPrivateDevmodeVersion(const void* block, DWORD* version);
  static BOOL IsValidDevModeParam(DWORD mode, const OEMDMPARAM* p);
  static BOOL IsPostScriptPrivateDevmode(const PRINTER_INFO_2W* info);
  BOOL FixDuplexForOrientation(POEMDMPARAM p);
  BOOL SyncResolutionText(POEMDMPARAM p);
  BOOL LimitResolutionForPageSize(POEMDMPARAM p);
  BOOL GetFormSize(HANDLE hPrinter, const DEVMODEW* dm, short paperSize, LONG* width, LONG* height);
  // The host-application identifier, created and identified on first use.
  CAppIdentifier* HostApplication();

  // ---- Private-devmode codes ----
  static int GetPagesPerSheetCode(const BYTE* pdm);
  static int ShiftCodeDown(int code);
  static int ShiftCodeUp(int code);
  static int LimitCodeToThree(int code);
  static void ClearShortcutEntries(BYTE* out, POEMDMPARAM p);
  // ---- Dialog drawing ----
  // The WS_VISIBLE bit of the window's style as 0 or 1.
  static int IsWindowVisibleStyle(HWND window);
  // Creates the trackbar of `record` over its placeholder (same rectangle, the record's id, range,
  // position and tick frequency) and keeps its handle in the record.
  static void CreateTrackbar(HWND dialog, HINSTANCE instance, TrackbarRecord* record);
  // Draws picture `pictureId` through mask `maskId` (both bitmaps of `instance`; the mask white
  // where the background shows) over control `controlId` of `dialog`, the picture's lower edge on
  // the control's lower edge.
  static void DrawBitmapWithMask(HWND dialog, HDC dc, UINT pictureId, UINT maskId, int controlId, HINSTANCE instance);
  static void CopyShortcutEntries(BYTE* out, POEMDMPARAM p, const BYTE* in);

  // ---- Feature and option-item layer ----
  int GetFeatureOption(POEMCUIPPARAM param, LPCWSTR feature, WCHAR** option);
  int FindOptItemByKeyword(POEMCUIPPARAM param, LPCWSTR feature, POPTITEM* item);
  // A run of keyword look-ups on one parameter block (the rules that hide or set many items in a
  // row): while it lives, FindOptItemByKeyword of this helper answers from the items' keywords
  // folded once at its start, instead of converting the feature and walking every item per
  // look-up. The answers are the same; the run must leave the item array and the items' keywords
  // as they are (changing flags and selections is fine). An inner run leaves the outer in charge.
  class KeywordRun {
   public:
    KeywordRun(CDriverHelper& helper, POEMCUIPPARAM param);
    ~KeywordRun();
    KeywordRun(const KeywordRun&) = delete;
    KeywordRun& operator=(const KeywordRun&) = delete;

   private:
    CDriverHelper& m_helper;
    bool m_owner = false;
  };
  int GetFeatureOptionPosition(POEMCUIPPARAM param, LPCWSTR feature, int* position);
  int GetFeatureOptionKeywords(POEMCUIPPARAM param, LPCWSTR feature, WCHAR*** keywords, DWORD* count, DWORD mode);
  int GetFeatureOptionNames(POEMCUIPPARAM param, LPCWSTR feature, WCHAR*** names, DWORD* count);
  int OptionNameToKeyword(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR name, WCHAR** keyword);
  int OptionKeywordToName(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, WCHAR** name);
  int FindOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, POPTITEM* item);
  int GetOptionNamesByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, WCHAR*** names, DWORD* count);
  int GetCurrentOptionTextByDMPubID(POEMCUIPPARAM param, BYTE pubId, WCHAR** text);
  int FindOemOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, POPTITEM* item);
  int HasWarningItem(POEMCUIPPARAM param);
  int GetDriverItemSettings(POEMCUIPPARAM param, WCHAR*** keywords, WCHAR*** options, DWORD* count);
  int GetPublicItemSettings(POEMCUIPPARAM param, WCHAR*** names, WCHAR*** values, DWORD* count);
  int IsPostScriptDevmode(HANDLE hPrinter);
  int HideOptItem(POEMCUIPPARAM param, LPCWSTR feature, DWORD mode);
  int DisableOptItem(POEMCUIPPARAM param, LPCWSTR feature, DWORD mode);
  int HideOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n);
  int DisableOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n);
  int HideOptionByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, int option);
  int SelectOptionByIndex(POEMCUIPPARAM param, LPCWSTR feature, int index, DWORD mode);
  int SelectOptionByKeyword(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, DWORD mode);
  int SelectOptionByName(POEMCUIPPARAM param, POPTITEM item, LPCWSTR name, DWORD mode);
  int SelectOptionByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, int index);
  int ApplyOptionByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, int index);
  int ProbeOptionPosition(POEMCUIPPARAM param, LPCWSTR option, LPCWSTR feature, POPTITEM item);
  static void FreeStringArray(WCHAR** array, DWORD count);
  // The option of `item` whose display text equals combo box entry `entry` (exact comparison;
  // the search ends at the first option without text); -1 when none or the entry cannot be read.
  static int FindComboItemOption(int entry, HWND combo, POPTITEM item);
  // The first combo box entry equal to `text` without regard to case; -1 when none.
  static int FindComboItemByText(LPCWSTR text, HWND combo);

  // ---- Printer, spooler, registry and paths ----
  int GetDriverFilePath(HANDLE hPrinter, WCHAR** path, LPCWSTR fileName);
  // A file name without a directory, drive or stream part ("." and ".." are none).
  static bool IsBareFileName(LPCWSTR name);
  // The value of the last pair whose key is exactly VSTATUS or S in a status string of `size`
  // bytes (key:value pairs ended by ";"; the text ends at its size or at a zero byte). FALSE when
  // there is none; else the value's start and length (within the data).
  static BOOL FindStatusField(const BYTE* data, DWORD size, const char** value, DWORD* length);
  // The printer's per-user store name, printer data QXPresetRoot\QXRestrictedUserGuid, into a buffer
  // of 260 units (at most 259 characters, never a path); 0 when there is none.
  static int ReadStoreGuid(HANDLE hPrinter, WCHAR* guid);
  int IsDependentFile(HANDLE hPrinter, LPCWSTR fileName);
  int GetDriverRegistryPath(HANDLE hPrinter, LPCWSTR name, WCHAR** path);
  void SetDriverEnvironment(LPCWSTR environment);
  static int GetTempFilePath(WCHAR** path, LPCWSTR fileName);
  static void LanguageToHelpCode(LANGID language, WCHAR* code);
  int GetPrinterInfo2(HANDLE hPrinter, LPCWSTR name, PDEVMODEW dm, PRINTER_INFO_2W** info);
  BOOL GetDriverInfo3(HANDLE hPrinter, DRIVER_INFO_3W** info);
  // DRIVER_INFO_3 of a printer given by handle, or by name (opened with all access and the devmode,
  // closed again); 1, or 0 with the output nulled.
  int GetDriverInfo3ByName(HANDLE hPrinter, LPCWSTR name, PDEVMODEW dm, DRIVER_INFO_3W** info);
  BOOL GetJobInfo2(HANDLE hPrinter, DWORD jobId, JOB_INFO_2W** info);
  int IsRawOrTextJob(HANDLE hPrinter, DWORD jobId);
  int GetPrinterName(HANDLE hPrinter, WCHAR** name);
  // The printer's name as the configuration library knows it (LocalAlloc, as many characters as
  // the full name plus one): the name cut at its first comma; behind a second pair of backslashes
  // after the leading pair, the text from the pair's second backslash; else the second piece
  // between backslashes and commas ("\\machine\\printer" gives "printer"), and for a name without a
  // machine part the whole (cut) name. FALSE without a name or memory.
  static BOOL GetPrinterShortName(LPCWSTR fullName, WCHAR** shortName);
  int IsLocalPrinter(HANDLE hPrinter);
  int GetPaperNames(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WCHAR** names);
  int GetPaperSizes(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, POINT** sizes);
  int GetPapers(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WORD** papers);
  int GetBinNames(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WCHAR** names);
  int GetBins(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WORD** bins);
  int GetMediaTypeNames(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, WCHAR** names);
  int GetMediaTypes(LPCWSTR device, LPCWSTR port, const DEVMODEW* dm, DWORD* count, DWORD** types);
  static int ParseMemoryRange(int pdl, LPCSTR text, int* low, int* high);
  static int ParseMemoryOption(LPCSTR text);
  static int IsA4Region();
  static int IsJobStorageActive(const BYTE* pdm);
  int GetHtmlHelpPath(HANDLE hPrinter, WCHAR** path);
  int GetHelpFilePath(HANDLE hPrinter, WCHAR** path);
  // Shows the help file's pop-up topic `contextId` for control `controlId` of `window` (the
  // window that asked for help on the control). 1 when the pop-up is shown.
  static int ShowContextHelp(HWND window, DWORD controlId, DWORD contextId, LPCWSTR helpFile);
  static int FormatDate(const SYSTEMTIME* date, WCHAR** text);

  // ---- Model resource data cabinets ----
  // Extract the file of template 1 (of QXDocPropResourceData for sheet kind 1, else of
  // QXPrnPropResourceData) or of template 2 (always of QXDocPropResourceData) into the user's
  // temporary folder.
  void ExtractPrimaryResourceFile(int sheetKind, POEMCUIPPARAM param);
  void ExtractSecondaryResourceFile(int sheetKind, POEMCUIPPARAM param);
  // Makes sure the template's file (UI language, else English) lies in the temporary folder, not
  // older than the cabinet, and writes its path into `out` (260 characters); 1 when written.
  int ExtractResourceData(HANDLE hPrinter, LPCWSTR cabinet, LPCWSTR fileTemplate, WCHAR* out);
  // The template's file name for a language, in a new LocalAlloc string as long as the template.
  static void BuildLanguageFileName(WCHAR** out, LPCWSTR fileTemplate, LANGID language);
  static UINT CALLBACK OnCabinetFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);
  // Replaces every character the PJL encoding cannot carry by '~'; TRUE when one was replaced. A
  // text that is then nothing but '~' becomes empty.
  static BOOL FilterPjlString(WCHAR* text, LPCWSTR encoding);
  int SyncToolPaths(HANDLE hPrinter);
  int HasToolboxPath(HANDLE hPrinter);
  int GetPrintProcCaps(HANDLE hPrinter, BYTE* caps);
  int SupportsEmfFeature(HANDLE hPrinter);

  // ---- Printer network address ----
  int GetPrinterNetworkAddress(LPCWSTR port, WCHAR* address);
  int FindTcpMonitorPortAddress(LPCWSTR port, WCHAR* address);
  int Find1394DeviceLink(LPCWSTR port, WCHAR* link);
  int QuerySbp2Address(LPCWSTR devicePath, WCHAR* address);
  static int OpenDevice(LPCWSTR devicePath, HANDLE* handle);
  static void CloseDevice(HANDLE* handle);
  static int ReadRegistryValue(HKEY parent, LPCWSTR subKey, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                               LPDWORD size);

  // ---- Byte stream and stored values ----
  static BYTE ReadByte(BYTE** pos);
  static DWORD ReadDword(BYTE** pos);
  // Reads a string of the stream into `out` (capacity in characters); 0 when the input left or the
  // capacity is too small or the string has no terminator (corrupt data), else 1.
  static int ReadWideString(BYTE** pos, const BYTE* end, WCHAR* out, size_t capacity);
  static void WriteByte(BYTE** pos, BYTE value);
  static void WriteWord(BYTE** pos, DWORD value);
  static void WriteDword(BYTE** pos, DWORD value);
  static void WriteWideString(BYTE** pos, LPCWSTR text);
  DWORD ReadPrinterDataEx(HANDLE hPrinter, BOOL flag, POEMDMPARAM p, LPCWSTR key, LPCWSTR name, DWORD size, BYTE* data);
  int IsPrinterWriteDenied(HANDLE hPrinter, LPCWSTR name, PDEVMODEW dm, HANDLE* out, int* opened);
  int PublishEwsAddress(POEMCUIPPARAM param);
  int CanOfferEwsAddress(HANDLE hPrinter);
  static int GetFileVersionString(LPCWSTR fileName, CHAR* out, int* hasVersion);
  int PublishDriverData(POEMCUIPPARAM param);
  int PublishDriverVersion(POEMCUIPPARAM param);
  static int WriteMakerSetting(LPCWSTR subKey, LPCWSTR name, const BYTE* data, DWORD size);
  int ReadUserByteSetting(HANDLE hPrinter, LPCWSTR subKey, LPCWSTR name, BYTE** data, DWORD* size);
  // The registry path of the product help program: "SOFTWARE\\Corvane\\", the display name of the
  // RegPath option of QXDisplayPrintingHelp part by part, the printer's name; 1 when built.
  int GetProductHelpRegPath(POEMCUIPPARAM param, WCHAR* path);
  // 1 when the topic (9 the document pages, 7 Paper/Quality) is offered by the driver and a
  // ProductHelp program is registered for it.
  int IsProductHelpAvailable(POEMCUIPPARAM param, int topic);
  // Starts the product help program for the topic: the registered ProductHelp command line with the
  // topic option's display name appended (at most 259 characters in all). 1 when it was started.
  int LaunchProductHelp(POEMCUIPPARAM param, int topic);
  int GetPrinterDataAlloc(HANDLE hPrinter, LPCWSTR name, BYTE** data);

  // ---- Device status string ----
  // Reads the printer's status string (printer data QXSTSSTR) and answers query `queryType` from
  // its status field: 30 the installed pen combination, 10 and 20 header digits 4 and 3, 1 to 6 the
  // state of that pen, any other type 1. -1 without a handle, without a readable value or status
  // field, or for a field that does not decode.
  int GetDeviceStatus(HANDLE hPrinter, int queryType);
  int GetPrinterDataExAlloc(HANDLE hPrinter, LPCWSTR key, LPCWSTR name, WCHAR** text);

  // ---- Administrator and ticket driver data: translation tables and private-devmode items ----
  // (oemui/ui/config: DmcValueMap.h holds the table row and the annotation callback.)
  // The page description language the translations and readers work for (3 is PostScript).
  void SetDriverDataPdl(DWORD pdl) { m_driverDataPdl = pdl; }
  DWORD DriverDataPdl() const { return m_driverDataPdl; }
  // Forwards (source -> target) through a table: the target of the first row whose source equals
  // `text` (any case), at most 80 characters, into `out` (256); `out` unchanged without a match.
  static int TranslateValue(LPCWSTR text, WCHAR* out, const DmcValueMapRow* table, int count);
  static BOOL LookupValue(WCHAR* out, LPCWSTR text, const DmcValueMapRow* table, int count);
  // Backwards (target -> source), the same way.
  static BOOL LookupSourceValue(WCHAR* out, LPCWSTR option, const DmcValueMapRow* table, int count);
  // The option items' map tables, forwards and backwards; FALSE for other items or without a match.
  static BOOL MapDriverDataValue(LPCWSTR item, LPCWSTR text, WCHAR* out);
  static BOOL UnmapDriverDataValue(LPCWSTR item, LPCWSTR option, WCHAR* out);
  // Device tables: forwards while `out` still holds "DeviceVal" (always 1); backwards (TRUE on a match).
  static int SetDeviceDefaults(LPCWSTR keyword, LPCWSTR text, WCHAR* out);
  static BOOL ExportDeviceValue(LPCWSTR keyword, LPCWSTR option, WCHAR* out);
  static BOOL FindSourceByTarget(LPCWSTR option, const DmcValueMapRow* table, int count, WCHAR* out);
  // Backwards through the accessory table from row `start`: `text` becomes the source of the first
  // matching row, whose index goes to `row`.
  static BOOL FindNotInstalledSource(WCHAR* text, int start, int* row);
  static BOOL FindSourceFrom(WCHAR* text, int start, int* row);
  // The core driver's keyword of a stored item (its own name without a candidate the driver has)
  // and the keyword's public-devmode id; TRUE when that id is nonzero, 5 without a UI object.
  int MapItemToKeyword(POEMCUIPPARAM param, LPCWSTR item, WCHAR* keyword, BYTE* pubId);
  static BOOL AliasItemKeyword(LPCWSTR item, WCHAR* keyword);
  static BOOL IsDevModeItem(LPCWSTR item);
  static BOOL IsSpecialItem(LPCWSTR item);
  // Writes a stored item into the private devmode: 0 for the items it keeps, -1 for any other.
  static int ApplyDevModeItem(BYTE* pdm, LPCWSTR item, LPCWSTR text);
  // The stored text of a private-devmode item (256 characters; empty for a value without a text).
  int ReadDevModeItemValue(POEMCUIPPARAM param, LPCWSTR item, WCHAR* out);
  static int ComputeDuplexFlip(int pagesPerSheetCode, int orientation, int duplex);
  // Booklet printing's companions: full-size scaling, two pages per sheet, short-edge duplex.
  static void ApplyBookletFixup(BYTE* pdm);

  // ---- Readers of the administrator stores and of the per-process ticket data ----
  void ReadDevModeItems(POEMCUIPPARAM param);
  void ReadOptItems(POEMCUIPPARAM param);
  void ReadPhysicalItems(POEMCUIPPARAM param);
  void ReadPrintingLocks(POEMCUIPPARAM param);
  BOOL ReadAdminPrintQuality(POEMCUIPPARAM param, WCHAR* out);
  void ApplyCalvetItems(POEMCUIPPARAM param, PFN_TicketAnnotate annotate);
  void ApplyCalvetOptItems(POEMCUIPPARAM param, PFN_TicketAnnotate annotate);
  void ApplyCalvetPhysicalItems(POEMCUIPPARAM param);
  BOOL ReadCalvetPrintQuality(POEMCUIPPARAM param, WCHAR* out);
  // The per-process key HKCU Software\Corvane\QXProcID<pid>: its values, one value, removal.
  static BOOL EnumProcessValues(LPCWSTR subKey, WCHAR*** names, WCHAR*** values, DWORD* count);
  static BOOL ReadProcessValue(LPCWSTR subKey, LPCWSTR name, WCHAR* out);
  static void DeleteCalvetDriverData();
  static void DeleteProcessKeyValues(LPCWSTR subKey);
  static void DeleteProcessKey(LPCWSTR subKey);
  // Item helpers of the readers.
  int ApplyMemoryItem(POEMCUIPPARAM param, LPCWSTR keyword, LPCWSTR value);
  int ApplySpecialOptItem(POEMCUIPPARAM param, LPCWSTR keyword, LPCWSTR value);
  void ChooseDriverDataKeys(POEMCUIPPARAM param, BYTE pubId, LPCWSTR value, int* result);
  BOOL BinKeywordToId(POEMCUIPPARAM param, LPCWSTR keyword, DWORD* id);
  BOOL MediaKeywordToId(POEMCUIPPARAM param, LPCWSTR keyword, DWORD* id);
  DWORD PaperKeywordToId(POEMCUIPPARAM param, LPCWSTR keyword);
  void ApplyOemItemValue(POEMCUIPPARAM param, LPCWSTR item, LPCWSTR value);

 protected:
  // The product help key of the topic, opened for reading, when the driver offers the topic's
  // keyword; null otherwise. `name`, when given (260 units), receives the topic option's display
  // name, and then the option names must be readable too.
  HKEY OpenProductHelpKey(POEMCUIPPARAM param, int topic, WCHAR* name);
  // Reports a selection change to the core driver, with the warning-overlay bypass on `option`.
  void ReportChange(POEMCUIPPARAM param, POPTITEM item, LONG previous, DWORD mode, int option, bool changedFlag = true);
  PFN_DrvGetDriverSetting GetSettingProc(POEMCUIPPARAM param);
  PFN_DrvUpdateUISetting UpdateProc(POEMCUIPPARAM param);

  HMODULE m_stringModule = nullptr;
  HMODULE m_ownedModule = nullptr;
  DWORD m_ownsModule = 0;
  WCHAR* m_driverEnvironment = nullptr;
  CAppIdentifier* m_hostApplication = nullptr;
  DWORD m_reserved1[5] = {};
  DWORD m_reserved2[5] = {};
  DWORD m_driverDataPdl = 0;

 private:
  struct KeywordIndex;
  // The folded keywords of the open KeywordRun, or null.
  KeywordIndex* m_keywordIndex = nullptr;
};

// A helper with no additions, for the plug-in object and local use.
class CLocalHelper : public CDriverHelper {
 public:
  CLocalHelper() = default;
  ~CLocalHelper() = default;
};
