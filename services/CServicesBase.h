// CServicesBase: the services object behind one Services page (its members, its 27 virtual
// operations and the helpers its page, launchers and maintenance procedures share).
#pragma once

#include "CDeviceQuery.h"
#include "CDriverHelper.h"
#include "CMemBlock.h"
#include "CServicesModule.h"
#include "platform/Platform.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"

// Maintenance results: the id of the button that ended the last dialog, or these.
inline constexpr int kMaintCancel = 2;
inline constexpr int kMaintFailed = 106;

// One entry of the Internet services list.
struct InetServiceEntry {
  DWORD bitmapId;
  WCHAR name[256];
  WCHAR description[256];
  WCHAR target[260];
};

// The services of the page, one flag each (set when the page places its button).
enum ServiceFlag : int {
  SF_HLP_WITH_LIGHTS,
  SF_SUPP_INFO,
  SF_EMBEDDED_SERVER,
  SF_SUPPORT_WEBSITE,
  SF_CONFIGURATION_PAGE,
  SF_TOOLBOX,
  SF_QXVD,
  SF_COLOR_USAGE_LOG,
  SF_PRN_STAT,
  SF_CK_MEDIA,
  SF_MANAGE_Q,
  SF_USER_HLP,
  SF_TROUBLE,
  SF_ALIGN,
  SF_CALIBRATE_COLOR,
  SF_CLEAN,
  SF_INET_LIST,
  SF_COUNT
};

// The controls whose rectangles the page records: the 32 buttons and labels and the two group boxes.
inline constexpr int kLayoutControls = 34;
// The page's controls with a window handle: the recorded ones and the Internet list's four, Help.
inline constexpr int kPageControls = kLayoutControls + 5;

// Where one recorded control sits in the page's client area.
struct ControlLayout {
  RECT rect;
  LONG width;
  LONG height;
};

class CServicesBase {
 public:
  // The arguments of ServicesInit 1 to 4, devtools' module handle and the two construction values.
  // Never throws; an object built from bad arguments is not ready (IsReady) with the last error set.
  CServicesBase(CServicesModule* module, POEMUIPSPARAM sheet, POEMCUIPPARAM tree, IPrintOemDriverUI* driverUI,
                HINSTANCE instance, DWORD initFlags, DWORD warnFirst);
  CServicesBase(const CServicesBase&) = delete;
  CServicesBase& operator=(const CServicesBase&) = delete;

  // ---- The 27 slots, in order ----
  virtual ~CServicesBase();                                                           // 0
  virtual BOOL IsReady();                                                             // 1
  virtual INT_PTR PageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);     // 2
  virtual int RunAlignWizard(HWND owner);                                             // 3
  virtual int RunCleanWizard(HWND owner);                                             // 4
  virtual int PrintConfigurationPage(HWND owner);                                     // 5
  virtual int CalibrateColor(HWND owner);                                             // 6
  virtual BOOL ShowColorUsageLog();                                                   // 7
  virtual int LaunchService(int id, LPCWSTR target);                                  // 8
  virtual void ParseServiceEntry(LPCWSTR text, int* first, int* second, int* third);  // 9
  virtual INT_PTR DialogHook(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);    // 10
  virtual INT_PTR DefaultDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);  // 11
  virtual void DrawMaskedBitmap(HWND window, HDC dc, UINT imageId, UINT maskId, int controlId,
                                HMODULE module);                                      // 12
  virtual INT_PTR AlignDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;  // 13
  virtual INT_PTR AlignCheckDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);  // 14
  virtual INT_PTR CleanDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);       // 15
  virtual INT_PTR CleanResultDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);  // 16
  virtual INT_PTR StepDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);         // 17
  virtual INT_PTR CalColorDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);     // 18
  virtual BOOL PrintAlignmentPage();                                                  // 19
  virtual BOOL SendAlignSelections() = 0;                                             // 20
  virtual BOOL PrintAlignCheckPage();                                                 // 21
  virtual BOOL StartClean();                                                          // 22
  virtual BOOL StartPrime();                                                          // 23
  virtual BOOL ShowHelpForPoint(HWND window, UINT msg, WPARAM wParam, LPARAM lParam); // 24
  virtual BOOL CallWinHelp(UINT command, ULONG_PTR data, HWND window);                // 25
  virtual BOOL OnPrintPage();                                                         // 26

  // ---- Object ----
  // The feature's current setting through the core driver (8-bit text into `out`); FALSE when the
  // object is not ready or a pointer is missing, else TRUE whatever the driver answered.
  BOOL GetDriverSetting(LPCSTR feature, CHAR* out, DWORD size);
  HANDLE PrinterHandle() const { return m_pDriverParam ? m_pDriverParam->hPrinter : nullptr; }

  // ---- Maintenance (shared by the procedures) ----
  // Loads the maintenance job module (ComponentFiles Component_R_E) of the sheet's printer.
  void LoadJobModule(POEMUIPSPARAM sheet);
  // A message box of two services texts: its result, or 106 (not ready, a text missing).
  int ShowMessage(int captionId, int textId, UINT style, HWND owner);
  // Runs maintenance dialog `id` of devtools (its twin when mirrored) modally with `procedure`: its
  // result, 2 (also for a dialog that could not run) or 106.
  int RunDialog(HWND owner, int id, DLGPROC procedure);
  // The same with exactly the template `templateId`, twin or not.
  int RunDialogTemplate(HWND owner, int templateId, DLGPROC procedure);
  // The window's text: services text `id`, else `fallback`, else empty.
  void SetItemText(int id, HWND window, LPCWSTR fallback);
  // The template RunDialog runs for maintenance dialog `id`: its twin for a right-to-left user
  // interface (m_bMirrored), else `id`.
  int MaintTemplateFor(int id) const;
  // Sets m_nDialogId := id and runs the dialog (its twin when mirrored) with the procedure of `slot`.
  int RunStep(HWND owner, int id, int slot);
  // Message 155/85 when m_bWarnFirst is set: FALSE with *answer 2 or 106 when the procedure must end.
  BOOL PassWarning(HWND owner, int* answer);
  // The print-cartridge combination code (0..5) of the driver's QXConfigureCartridgeOption setting.
  int GetCartridgeType();
  // Fills combo box 356 with the feature's option texts and selects the current one.
  void FillCartridgeList(HWND dialog);
  // Selects the option of combo box 356's selection in the core driver; its code, 0 without one.
  int ApplyCartridgeSelection(HWND dialog);
  // The bytes of maintenance job `id` (type 275) of the job module and their size; null when the
  // module or the job is missing.
  const BYTE* LoadJobResource(int id, DWORD* size);
  // Sends job `jobId` as one RAW document named by services text `nameId` (else 88, else
  // "Maintenance"). TRUE when the page started and every byte was written.
  BOOL SendJobResource(int jobId, int nameId);
  // The services text `id` (up to 63 characters) into `name` (64), else `fallback`.
  void JobName(int id, LPCWSTR fallback, WCHAR* name);
  // Fills m_nCleanTestJob and m_nCleanJobs from the driver feature QXCleaningFilesData.
  BOOL ReadCleaningJobs();

  // ---- Page (construction, commands) ----
  BOOL OnInitPage(HWND page, LPARAM lParam);
  BOOL OnPageCommand(HWND page, WPARAM wParam, LPARAM lParam);
  // The display text of PSServicesOption's key number `index` (keyword `key`) in LocalAlloc'd
  // memory: from the display texts read already (`names`, null when they could not be read) when
  // they run alike with the `keyCount` keys, else looked up by the keyword, which finds nothing while
  // an option's text is a resource id (the lists skip it) rather than another option's text.
  bool ServiceDisplayText(WCHAR* const* names, DWORD nameCount, DWORD keyCount, DWORD index, LPCWSTR key,
                          WCHAR** out);
  // The services text `id` into `buffer` (capacity characters), else `fallback`; the buffer's text.
  LPCWSTR ServiceText(int id, LPCWSTR fallback, WCHAR* buffer, int capacity);
  // The help map of the page (pairs ended by 0, 0) into `map` (2 * 39 values).
  void BuildHelpMap(DWORD* map);
  // The help file or page of the lights (388) or supplies (400) button, launched.
  void LaunchHelpTarget(int id);
  // The toolbox program's command, launched (the program error message without a program).
  void LaunchToolbox();
  // A device value as devtools stores it (printer data): the decoding, and the storing under `name`
  // (the current value's type decides for bytes that are not all printable). FALSE on a failed write.
  static DecodedDeviceAnswer DecodeDeviceValue(LPCWSTR name, const BYTE* data, DWORD length, BYTE type,
                                               bool currentIsText);
  static BOOL StoreDeviceValue(LPCWSTR name, HANDLE printer, const BYTE* data, DWORD length, BYTE type);
  // The error message of strings 235 / 170 (no owner, MB_ICONERROR).
  void ShowErrorMessage();
  // The program error message of strings 274 / 273.
  void ShowProgramErrorMessage();

  // ---- Launchers and layout ----
  // Rewrites an Internet service's address (language, country, model name) in place; `target`
  // holds 260 characters.
  void BuildSupportUrl(WCHAR* target);
  BOOL HasTindleToolbox();
  BOOL HasQXVD();
  void GetPageControls(HWND page);
  void MeasureControl(HWND page, HWND control, RECT* rect, LONG* width, LONG* height);
  void RecordLayout(HWND page);
  void ArrangeServiceButtons(int count);
  // Puts ServiceButtonProc on a service button, keeping the procedure it replaces.
  static void SubclassServiceButton(HWND button);
  void DrawLogoBitmap(HWND page, HDC dc, UINT imageId, UINT maskId, int controlId, HMODULE module);
  // The window of a page control by id (null for an unknown id or one not taken yet).
  HWND ControlWindow(int id) const;
  // Keeps a picture a service button was given (or loaded for it) in that button's slot of
  // m_hButtonBitmaps, freeing the one it held. Null keeps the slot as it is.
  void KeepButtonBitmap(int button, HBITMAP picture);

  // ---- Members ----
  DWORD m_nDialogId = 0;
  BYTE m_bMirrored = 0;
  CDriverHelper m_helper;
  DWORD m_cbSize = 0;
  CServicesModule* m_pModule = nullptr;
  HMODULE m_hJobModule = nullptr;
  WCHAR* m_pszPrinterName = nullptr;
  LONG m_lBusy = 0;
  HINSTANCE m_hInstance = nullptr;
  DWORD m_dwInitFlags = 0;
  DWORD m_bWarnFirst = 0;
  int m_cchPrinterName = 0;
  int m_alignGroups[3][4] = {};
  CMemBlock m_nameBlock;
  WCHAR m_szHelpFile[261] = {};
  int m_nCartridgeType = 0;
  POEMCUIPPARAM m_pDriverParam = nullptr;
  int m_nCleanTestJob = 0;
  int m_nCleanJobs[3][3] = {};
  WCHAR m_szAlignKey[16] = {};
  WCHAR m_szEwsAddress[256] = {};
  BOOL m_fShown[SF_COUNT] = {};
  int m_nCalColor[3] = {0, 11, 11};
  DWORD m_nSupportSiteIndex = 0;
  DWORD m_nCleanTextId = 0;
  BOOL m_bEwsAvailable = FALSE;
  BOOL m_bBrowserStarted = FALSE;
  static constexpr int kButtonBitmaps = (kLayoutControls - 2) / 2;  // one per service button
  HBITMAP m_hButtonBitmaps[kButtonBitmaps] = {};
  HWND m_hControls[kPageControls] = {};
  ControlLayout m_layout[kLayoutControls] = {};
  DWORD m_nInetSel = 0;
  DWORD m_nInetCount = 0;  // entries kept in m_pInetServices
  DWORD m_dwWebHelpIds[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  WCHAR* m_pszWebTargets[5] = {};
  WCHAR* m_pszToolboxTarget = nullptr;
  InetServiceEntry* m_pInetServices = nullptr;
  BOOL m_bTindleToolbox = FALSE;
  IPrintOemDriverUI* m_pOemDriverUI = nullptr;
  PVOID m_poemuiobj = nullptr;

 protected:
  // Releases what the object holds (the destructor's work; also after a failed construction).
  void ReleaseAll();
};

// The dialog procedure RunDialog is given for the dialogs of slot 11, 13, 14, 15, 16 or 18 (each
// finds the object again through SrvChain and calls that slot); null for another slot.
DLGPROC MaintDialogProcedure(int slot);
// The page's dialog procedure (export ServicesProxy).
extern "C" INT_PTR CALLBACK ServicesProxy(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
// The window procedure the page puts on its service buttons (hand cursor).
LRESULT CALLBACK ServiceButtonProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// devtools' module handle (from the module entry).
extern HINSTANCE g_hServicesInstance;
