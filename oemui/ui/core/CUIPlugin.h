// CUIPlugin: the plug-in object the core driver creates through the class factory and calls through
// IPrintOemUI2; CUIPluginClassFactory: its class factory.
#pragma once

#include "../config/CQuickSetManager.h"
#include "../features/CFeatureModel.h"
#include "../features/CHelperXmlRules.h"
#include "../layout/effects/CEffectsPage.h"
#include "../layout/finishing/CFinishingPage.h"
#include "../layout/preview/CPagePreview.h"
#include "../layout/effects/CWaterMarkManager.h"
#include "CDriverHelper.h"
#include "CServicesModule.h"
#include "BinMediaTables.h"
#include "HookList.h"
#include "SheetSettings.h"
#include "platform/PropertySheets.h"

#include <string>
#include <vector>

struct DmcEntryPoints;
class CColorPage;
class CAboutPage;
class CJobStoragePage;
class CPaperMediaPage;
class COutputPage;
class CAccountingPage;
class CDocCentricPage;

// The module-wide counts DllCanUnloadNow answers from.
extern LONG g_liveObjects;
extern LONG g_serverLocks;
extern HMODULE g_module;

class CUIPlugin;
struct DependentFileScan;
class CTabData;

// The block every tab dialog procedure receives as its page's lParam: the tab object and what it
// works with. Which pointers a page uses depends on the page.
struct TabPageContext {
  CTabData* tab = nullptr;
  CFeatureModel* featureModel = nullptr;
  IPrintOemDriverUI* driverUI = nullptr;
  CPagePreview* preview = nullptr;
  SheetSettings* settings = nullptr;
  CHelperXmlRules* rules = nullptr;
  CUIPlugin* plugin = nullptr;
  int position = -1;  // the page's position in the sheet
  DWORD titleId = 0;  // the page's title string id, stored as the start page when it is shown
  WCHAR title[50] = {};
};

// Kept on the sheet's OEM heap as the sheet parameters' pOEMUserData: how the tabs reach the
// common property sheet.
struct SheetPageBlock {
  PFNCOMPROPSHEET pfnComPropSheet;
  HANDLE hComPropSheet;
  HANDLE pages[10];  // the added pages, in page order
  DWORD kind;        // 1 document sheet, 2 device sheet
};

// One option of QXInstallableTraySize ("name-capacity-traytype") or QXInstallableTrayName
// ("name-model") and whether the device has that tray.
struct InstallableTrayRecord {
  CHAR name[256];        // the option keyword's first token
  CHAR trayType[256];    // the tray-type word of a size option
  CHAR modelToken[256];  // the model token of a name option
  DWORD capacity;        // the capacity of a size option
  int trayTypeCode;      // 1 to 12 from the tray-type word (the input whose capacity counts), -1 unknown
  DWORD installed;
};

class CUIPlugin final : public IPrintOemUI2 {
 public:
  CUIPlugin();
  ~CUIPlugin();
  CUIPlugin(const CUIPlugin&) = delete;
  CUIPlugin& operator=(const CUIPlugin&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IPrintOemUI
  STDMETHODIMP GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  STDMETHODIMP DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
  STDMETHODIMP PublishDriverInterface(IUnknown* pIUnknown) override;
  STDMETHODIMP CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) override;
  STDMETHODIMP DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
  STDMETHODIMP DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
  STDMETHODIMP DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo, PDEVMODEW pPublicDM,
                               PVOID pOEMDM) override;
  STDMETHODIMP DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName, WORD wCapability,
                                  PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld,
                                  DWORD* dwResult) override;
  STDMETHODIMP UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) override;
  STDMETHODIMP PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) override;
  STDMETHODIMP DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) override;
  STDMETHODIMP QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                 ULONG ulQueryMode, VOID* pvProfileData, ULONG* pcbProfileData,
                                 FLONG* pflProfileData) override;
  STDMETHODIMP FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) override;
  STDMETHODIMP UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) override;
  // IPrintOemUI2
  STDMETHODIMP QueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel, LPBYTE lpAttributeInfo) override;
  STDMETHODIMP HideStandardUI(DWORD dwMode) override;
  STDMETHODIMP DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                             PINT piResult) override;

  // The CommonUIProp handler: the item count in the first call of a tree, the tree's preparation
  // (resource modules, feature model, sheet settings, core items hidden or changed) in the
  // second. 1 on success, 0 without the devmode helper or parameters, for another mode, or when
  // the tab objects cannot be created.
  BOOL OnCommonUIProp(DWORD mode, POEMCUIPPARAM param);
  // Brings the feature model's working copy in line with the private devmode of the parameters.
  void RefreshModelsFromDevmode();
  // The print-processor kind (offset 24) and advanced-printing mode (offset 36) of the private
  // devmode, from the sheet settings' printer fields.
  void CheckPrintProcessor();
  // The printer fields of the sheet settings and the status text module's file version.
  void GetStatusDllVersion(HANDLE hPrinter);
  // The plug-in's own items of the trees: the OEM item counts of the document tree (3) and of a
  // Device Settings tree without rolls (0); the items of the feature model's OEMCUIPPARAM (the
  // Layout Options group with the orientation and page-order items; the roll items once
  // installation is complete) with the tree's callback and context record (always 1); the hiding
  // of the core driver's document items that the plug-in's pages replace.
  DWORD GetDocumentItemCount();
  DWORD GetPrinterItemCount();
  DWORD BuildDocumentItems();
  DWORD BuildRollMediaItems();
  void HideNativeItems();
  // The administrator's driver data (DMCDriverData) applied to the tree of the mode (1 document,
  // 2 device), with DMCStatus written by the first application; the same for the ticket data of a
  // conversion running in this process. Auto-configuration of the trees (comes with the stored
  // configuration; nothing to do yet).
  void ApplyDriverData(DWORD mode);
  void ApplyCalvetDriverData(DWORD mode);
  // A 32-bit value of the device query's results (QXBIDIInfo, the user's store before the printer's).
  BOOL ReadDeviceQueryValue(HANDLE hPrinter, LPCWSTR name, DWORD* value);
  // The ticket manager's annotation entry: item name, value, 0 when applied or -1.
  using AnnotateEntry = PFN_TicketAnnotate;
  // The ticket manager of this process (the per-process key's TicketType, TicketManager,
  // PrinterName and TicketPath). Mode 0: TRUE when TicketType is "2". Modes 1 to 3 load the
  // TicketManager DLL: 1 calls StartAnnotation (ticket path, printer name), 2 EndAnnotation (ticket
  // path), 3 hands out Annotate and the module, which the caller frees (either output may be null;
  // the module is freed when no module output is given). Modes 1 to 3 answer TRUE.
  BOOL ReadProcessTicketSettings(DWORD mode, AnnotateEntry* annotate = nullptr, HMODULE* module = nullptr);
  // The AutoConfiguration feature of the tree's parameters: "On" runs a device-query session, then
  // updates the roll media, or, when the session fails, writes the fallback roll values.
  void ApplyAutoConfigurationFeature();
  // Roll%dName, Roll%dType, Roll%dWidth and Roll%dCustomWidth of each installed roll (2 for
  // InstalledRolls "2Rolls", else 3) as not known, in the device values and the printer data.
  void ApplyRollConfiguration();
  SheetSettings& Sheet() { return m_sheet; }
  HMODULE StatusModule() const { return m_statusModule; }
  HMODULE UiModule() const { return m_uiModule; }
  CEffectsPage& Effects() { return m_effects; }
  CFinishingPage& Finishing() { return m_finishing; }
  // The pages the Printing Shortcuts tab drives: their contexts and the Paper/Quality tab object.
  TabPageContext* PaperMediaContext() { return &m_pageContexts[4]; }
  TabPageContext* EffectsContext() { return &m_pageContexts[2]; }
  TabPageContext* FinishingContext() { return &m_finishingContext; }
  CPaperMediaPage* PaperMediaTab() { return m_paperMedia; }

  // ---- Services page ----
  // Whether the document sheet shows the Services page; devtools' base name (8-bit, 16 bytes) into
  // `baseName`.
  BOOL IsServicesTabWanted(POEMUIPSPARAM params, CHAR* baseName);
  // Loads devtools and lets ServicesInit fill the page; TRUE when ServicesInit answered nonzero.
  BOOL InitServicesPage(PROPSHEETPAGEW* page, LPCSTR baseName, POEMUIPSPARAM params);
  // ServicesDeInit once, then devtools and its text module unloaded; safe without a page.
  void DeinitServicesPage();
  ServicesHostRecord* ServicesHost() { return m_servicesHost; }
  // Frees what a sheet of that kind (1 document, 2 device) built, at its destroy.
  void ReleaseSheetBuffers(DWORD kind);
  // The activation context of drvpanel's manifest for the document (1) or device (2) sheet,
  // created on first use; 0 for another kind.
  static HANDLE GetActivationContext(DWORD kind);
  static BOOL EnsureActivationContext(DWORD kind);
  static HANDLE CreateModuleActivationContext(HMODULE module, WORD resourceId);
  // Releases both contexts (process detach).
  static void ReleaseActivationContexts();

  // ---- Installation helpers ----
  // Makes the driver's print processor (Component_F_B) the printer's.
  BOOL SetDriverPrintProcessor(LPCWSTR printerName);
  // Rebuilds the printer's default devmode through the sheets, unattended (InstallationComplete 1
  // meanwhile); TRUE when the document sheet answered IDOK and the devmode was stored.
  BOOL RebuildDefaultDevmode(LPCWSTR printerName);
  // Loads the helper XML file named by the current option of QXXMLFileUsed from the driver
  // directory into the rule engine, through the feature model's OEMCUIPPARAM. The rule engine's
  // loaded flag is cleared first and set on success; returns it.
  DWORD LoadFeatureXmlFile();
  // The rule engine and the feature model (for the tests and the demo).
  CHelperXmlRules& HelperXml() { return m_helperXml; }
  CFeatureModel& FeatureModel() { return m_featureModel; }
  CQuickSetManager& QuickSets() { return m_quickSets; }
  // The Finishing tab object, for the tabs that refresh it after a quick set (null before the sheet
  // assembly made it).
  CFinishingPage* FinishingTab() { return m_finishingTab; }
  // The core driver's helper interface, once the host published it (else null).
  IPrintCoreHelper* CoreHelper() const { return m_coreHelper; }
  BOOL OnDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                       PINT piResult);
  // The DeviceCapabilities answer for the capability, starting from the core driver's `dwOld`.
  DWORD OnDeviceCapabilities(HANDLE hPrinter, WORD capability, PVOID output, PDEVMODEW pPublicDM, PVOID pOEMDM,
                             DWORD dwOld);
  // InstallationComplete reads 0.
  static BOOL ReadInstallationComplete(HANDLE hPrinter);
  // Decodes a colour-profile option keyword into a file name ("_0" blank, "_1" ".", "_2" "-",
  // "_3" "(", "_4" ")", "_5" "+", "__" "_"; any other pair ends the name).
  static void DecodeProfileKeyword(LPCWSTR keyword, WCHAR* name, size_t capacity);

  // The Paper/Quality tab object for the tabs that call it (null before the tab objects exist).
  CPaperMediaPage* PaperMediaTab() const { return m_paperMedia; }

  // ---- Extension hooks ----
  // Loads the 20 hook lists once per object from the hook-list file the driver names (HKLM, else
  // the user's copy), looked up in the driver's directory; TRUE when they are loaded.
  BOOL LoadHookLists(HANDLE hPrinter, LPCWSTR driverName);
  // The runners: each calls the DLLs of hook `index` with the arguments of its interface method and
  // answers the last DLL's result, 0 when none was called.
  int RunPrinterEventHooks(LPCWSTR printerName, INT event, DWORD flags, LPARAM lParam, int index);
  int RunDocumentEventHooks(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                            PINT piResult, int index);
  int RunPropSheetHooks(PPROPSHEETUI_INFO info, LPARAM lParam, int index);
  int RunDriverEventHooks(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam, int index);
  int RunCommonUIPropHooks(DWORD mode, POEMCUIPPARAM param, int index);
  // The sheet entries' hooks run: the hook lists of the printer's driver loaded and the process not
  // rebuilding a default devmode.
  bool SheetHooksAvailable(PPROPSHEETUI_INFO info, LPARAM lParam);
  // Frees the hook DLLs kept after a sheet's init hooks.
  void UnloadHookModules();
  // The printer's driver name (LocalAlloc); FALSE without one.
  BOOL GetDriverName(HANDLE hPrinter, WCHAR** name);
  // The driver key's "DEMFileName" (HKLM) and the user's copy "DEMFile" (HKCU, LocalAlloc).
  BOOL GetDemFileName(HANDLE hPrinter, LPCWSTR driverName, WCHAR** fileName);
  BOOL ReadDemFileData(LPCWSTR driverName, WCHAR** fileName);
  // Copies the driver's hook-list file name into the user's value; the registry's result.
  LONG WriteDemFileData(LPCWSTR driverName, HANDLE hPrinter);
  void WriteDemFileDataForPrinter(LPCWSTR printerName, HANDLE hPrinter);
  // One value of an HKCU key (created when missing) into a new LocalAlloc buffer.
  static BOOL ReadHkcuValue(LPCWSTR subKey, LPCWSTR valueName, BYTE** data);

  // ---- Property sheets ----
  LONG_PTR OnDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
  LONG_PTR OnDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
  // The common path of both sheets (kind 1 document, 2 device): stores the result in the
  // PROPSHEETUI_INFO and returns it.
  LONG_PTR PropSheetCallback(PPROPSHEETUI_INFO info, LPARAM lParam, DWORD kind);
  // Adds the pages of the sheet; -1 on failure, 1 when a page was added, 0 when none was.
  LONG_PTR OnSheetInit(PPROPSHEETUI_INFO info, POEMUIPSPARAM params, DWORD kind);
  // Fills `pages` (room for ten) with the pages the sheet shows; their count, or -1.
  int BuildPages(PROPSHEETPAGEW* pages, POEMUIPSPARAM params, DWORD kind);
  // Copies what the tabs edited into the private devmode; once per Apply.
  void CommitPagesToDevmode();
  // The driver's HKLM value HideNativeUI is 1.
  BOOL IsNativeUIHidden(LPCWSTR printerName, HANDLE hPrinter);
  BOOL CreateTabObjects();
  void DeleteTabObjects();

  // Exports the settings of the tree "Printing/" or "Physical/" through the configuration library:
  // in the shell process ("explorer.exe") always, in another only when IsExportAllowed; never while
  // the printer's export marks name a location that no running conversion owns
  // (ExportMarksAreSound, which removes stale marks first).
  void ExportDriverConfiguration(LPCWSTR tree);
  // The administrator's PrintQuality (of the ticket data with `ticket`) through the helper-XML
  // event "DMCInstallTime" into the core driver's quality items (document tree, rules loaded).
  void ApplyAdminQualityPresets(POEMCUIPPARAM p, bool ticket);
  // Printer data AlwaysExport reads as a nonzero DWORD, or a devmode conversion of this process
  // owns the printer's export marks.
  BOOL IsExportAllowed();
  // One export session for one tree, for a printer that holds an imported or export-only
  // configuration; Stale "False" after an opened session.
  void ExportTree(LPCWSTR tree);
  // How many export sessions the plug-in objects of this module opened so far (a devmode
  // conversion tells by it whether its sheets exported).
  static unsigned ExportSessionsOpened();
  void ExportPhysicalTree(const DmcEntryPoints* dmc);
  void ExportPrintingTree(const DmcEntryPoints* dmc);
  // The value (256 characters, empty for none) of one device item, one document item, and of the
  // items kept in private-devmode fields.
  void ExportPhysicalValue(LPCWSTR item, WCHAR* value);
  void ExportPrintingValue(LPCWSTR item, WCHAR* value);
  void ExportSpecialValue(LPCWSTR item, WCHAR* value);
  // The option keyword of an input-bin id (kind 0) or media-type id (kind 1); FALSE without one.
  BOOL ExportBinOrMediaValue(DWORD id, WCHAR* value, int kind);
  // MirrorPrint, NegativePrint, LanguageLevel from the core driver's own items.
  void ExportOemItemValue(LPCWSTR item, WCHAR* value);
  // The paper keyword (up to its "~") of the private devmode's target paper id; FALSE without one.
  BOOL ExportTargetPaperValue(WCHAR* value);
  // The item-help record every OEM item points at (pOIExt).
  POIEXT ItemHelp() { return &m_itemHelp; }

 private:
  // Calls the DLLs of hook `index` with `call(entry)` in list order; the last result, 0 when none.
  template <typename Call>
  int RunHooks(int index, HANDLE hPrinter, Call&& call);
  void FreeHookLists();
  // INITIALIZE's steps, its device query with the mini-installer, and the serial number from the
  // device's status string.
  void OnInitializePrinter(LPCWSTR printerName, HANDLE printer, LPCWSTR driverName, bool hooks, DWORD flags,
                           LPARAM lParam);
  void RunInstallDeviceQuery(LPCWSTR printerName);
  void TakeSerialNumber(LPCWSTR printerName, HANDLE hPrinter);
  // The media offered as bins (CombinedMediaStatus set and the media table readable).
  BOOL ReadCombinedMedia(HANDLE hPrinter, bintables::CombinedMedia* media);
  static std::vector<std::u16string> ReadTrayFormTrays(HANDLE hPrinter, bool postScript, bool* read);
  // DC_BINS with an output: the published bin ids of the trays, then the media ids; at most `room`.
  DWORD FillBins(HANDLE hPrinter, const std::vector<std::u16string>& trays, const bintables::CombinedMedia* media,
                 WORD* words, size_t room, DWORD dwOld);

  // ---- Printer and driver events ----
 public:
  BOOL OnPrinterEvent(LPCWSTR printerName, INT event, DWORD flags, LPARAM lParam);
  BOOL OnUpgradePrinter(DWORD level, PBYTE info);
  // The per-process key HKCU Software\Corvane\QXProcID<pid>: "DisableDPSExtension" set, removed,
  // and read (TRUE when it is 1).
  static void CreateProcessKey();
  static void DeleteProcessKey();
  static BOOL IsDpsExtensionDisabled();
  // The driver key's "EnablePSDocumentEvent" is the 32-bit 1.
  BOOL IsPSDocumentEventEnabled(HANDLE hPrinter);
  // The current option of a feature of the printer's description (through the core helper, else
  // the sheet's tree); empty when it cannot be read.
  std::u16string DescriptionOption(LPCWSTR feature);
  // The description offers the plug-in's font installer (QXFontInstaller "TRUE", any case).
  bool IsFontInstallerOffered();
  // DriverEvent's body: the driver's hook lists and its init or delete hooks; always E_NOTIMPL.
  HRESULT OnDriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam);
  // The administrator configuration import (mode 0 at initialisation, 3 at a driver upgrade): the
  // configuration library "cfgbroker.DLL" and a ".cfg" file among the driver's dependent files, the
  // library loaded and bound for one session, and, while printer data Stale is missing or "False",
  // its trees walked into DMCDriverData and DMCLockData. 1 when the library was bound (and no write
  // failed unless a value was stored), else 0; DMCStatus 0 (no library or ".cfg"), 1 (the library
  // does not load, or both trees are empty) or 2 (the session did not start). With `rebuild` on a
  // system before version 6 the default devmode is rebuilt afterwards.
  DWORD ImportDriverConfiguration(LPCWSTR printerName, DWORD mode, DWORD rebuild);
  // With the library and an ".exp" file among the dependent files: copies the ".exp" file beside
  // itself as "<export name>.cfg", records the copy's ANSI path (no terminator) as REG_BINARY
  // ConfigFile in the machine's record of the printer and sets DMCExportOnly "True". TRUE when done.
  BOOL InstallConfigFile(LPCWSTR printerName);
  // The library's path (256 characters) among the dependent files: TRUE when it is there with a
  // ".cfg" file; FALSE otherwise, with `exportOnly` 1 when it is there with an ".exp" file only.
  BOOL FindConfigLibrary(HANDLE hPrinter, WCHAR* path, LPCWSTR fileName, DWORD* exportOnly);
  // The dependent files of the printer's driver scanned for `fileName`; FALSE without the record.
  BOOL ScanDriverFiles(HANDLE hPrinter, LPCWSTR fileName, DependentFileScan* scan);
  // An imported value into DMCDriverData\Physical (tree "Physical") or into the DevModeItems or
  // OptItems key of DMCDriverData\Printing (tree "Printing", by item name); a lock "Lock" into
  // DMCLockData\<tree>.
  // FALSE for another tree, without a handle or when the write fails.
  static BOOL StoreImportedValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value, HANDLE hPrinter);
  static BOOL StoreImportedLock(LPCWSTR tree, LPCWSTR item, HANDLE hPrinter);
  // Printer data REG_DWORD; FALSE without a handle or for a name of 255 characters or more.
  static BOOL SetPrinterDword(LPCWSTR name, DWORD value, HANDLE hPrinter);

  // ---- Automatic configuration from the device's answers ----
  // With DevSetUpdate 1 among the device values: the device's lists read, the printer's installable
  // options set through the core helper (ApplyInstalledMemory), the lists freed, DevSetUpdate 0.
  void RunAutoConfiguration(HANDLE hPrinter);
  // Memory, duplex unit, hard disk, output accessories and mailbox mode, finisher options, input
  // models and capacities, installable trays. FALSE when an accessory option could not be widened.
  BOOL ApplyInstalledMemory(HANDLE hPrinter);
  // One feature/option pair set on the printer itself (IPrintCoreHelper::SetOptions without a
  // devmode, conflicts resolved); narrow texts of at most 128 bytes. TRUE when it answered S_OK.
  BOOL SetCoreOption(LPCWSTR feature, LPCWSTR option);
  BOOL SetCoreOption(LPCSTR feature, LPCSTR option);
  // The option keywords of a feature (copied); TRUE when IPrintCoreHelper::EnumOptions answered S_OK.
  BOOL EnumCoreOptions(LPCSTR feature, std::vector<std::string>* keywords);
  // A two-state feature set to "Installed" or "Not Installed": the option of that name (without
  // case) when the feature has one, else option 1 or 0 as the Device Settings tree decides it.
  BOOL SetInstalledOption(LPCSTR feature, bool installed);
  // The PHD models with the mailbox mode, AccessoryOutputBins and MailboxModes; FALSE when an
  // option could not be widened.
  BOOL ApplyOutputAccessories(HANDLE hPrinter);
  // Whether an AccessoryOutputBins option matches one of the PHD models through QXInstallableHCO.
  BOOL ApplyOutputBinModes(WCHAR (*phdModels)[256], LPCWSTR accessory);
  // QXPunchUnitType and QXPostInsertionKit from the option models of each paper-handling device.
  void ApplyFinisherOptions(HANDLE hPrinter);
  // TRUE when an option of either feature matched the option models.
  BOOL ApplyPunchAndInserter(WCHAR (*optionModels)[256], DWORD count);
  BOOL MatchFinisherOption(WCHAR (*optionModels)[256], LPCWSTR option, DWORD count);
  void ReadInputModels(HANDLE hPrinter);
  // The tray table from QXInstallableTraySize and QXInstallableTrayName; its record count.
  DWORD MapTrayNames();
  // A record of that name (without case) among the first `count`: the first installed one, else
  // the last one found.
  BOOL FindTrayRecord(LPCSTR name, DWORD count, DWORD* index);
  // The features QXInstallableTrayFeatureName lists, set from the tray table.
  void ApplyInstallableTrays();
  // The device lists cleared before a run and released after it.
  void ResetDeviceLists();
  void FreeDeviceLists();

 private:
  // The second CommonUIProp call of the printer tree and of the document tree.
  BOOL OnPrinterTree(POEMCUIPPARAM param);
  BOOL OnDocumentTree(POEMCUIPPARAM param);
  // Offsets 6216 and 6220 of the private devmode from EnhancedPCL5Enable and the device's model.
  void ApplyEnhancedPcl5(POEMCUIPPARAM param, BYTE* pdm);
  // The papers, bins and media types of the sheet settings (DeviceCapabilities).
  void GatherCapabilities(POEMCUIPPARAM param);

  HMODULE m_statusModule = nullptr;
  HMODULE m_uiModule = nullptr;
  CFinishingPage m_finishing;
  CLocalHelper m_localHelper;
  CEffectsPage m_effects;
  CQuickSetManager m_quickSets;
  CFeatureModel m_featureModel;
  CHelperXmlRules m_helperXml;
  IPrintOemDriverUI* m_driverUI = nullptr;
  LONG m_refs = 1;
  CDriverHelper* m_devmodeHelper = nullptr;
  CPagePreview m_preview;
  TabPageContext m_pageContexts[8];  // Color, About, Effects, Job Storage, Paper/Quality, Accounting, Output,
                                     // Printing Shortcuts
  SheetSettings m_sheet;
  ServicesHostRecord* m_servicesHost = nullptr;  // the Services page of the document sheet
  OIEXT m_itemHelp{};                            // help of the plug-in's and the core driver's items
  DWORD m_ticketConversion = 0;                  // a ticket conversion runs in this process
  DWORD m_devmodeConversion = 0;                 // a devmode conversion runs in this process
  int m_scalingMode = 0;
  WCHAR* m_servicesTitle = nullptr;              // the Services page's title (on the sheet's OEM heap)
  POEMUIPSPARAM m_sheetParams = nullptr;         // the sheet whose page block is kept
  DWORD m_effectsShown = 0;                      // the open document sheet shows the Effects page
  TabPageContext m_finishingContext;
  HookList* m_hookLists = nullptr;        // the lists of the extension hooks, once loaded
  std::vector<HMODULE> m_hookModules;     // hook DLLs kept loaded after a sheet's init hooks
  DWORD m_commonUIHooks = 0;              // the running CommonUIProp call has hook lists
  IPrintCoreHelper* m_coreHelper = nullptr;
  CColorPage* m_color = nullptr;
  CAboutPage* m_about = nullptr;
  CJobStoragePage* m_jobStorage = nullptr;
  CPaperMediaPage* m_paperMedia = nullptr;
  CPagePreview* m_sheetPreview = nullptr;
  COutputPage* m_output = nullptr;
  CFinishingPage* m_finishingTab = nullptr;
  CEffectsPage* m_effectsTab = nullptr;
  CDocCentricPage* m_docCentric = nullptr;
  CAccountingPage* m_accounting = nullptr;
  // The device's lists during one automatic configuration: models of the paper-handling devices,
  // of the inputs and of one device's options, the inputs' capacities and the tray table.
  WCHAR m_phdModels[6][256] = {};
  WCHAR m_inputModels[15][256] = {};
  DWORD m_inputCapacities[15] = {};
  WCHAR m_optionModels[6][256] = {};
  // Finishing units found by an earlier device's pass of one run (1 punch unit, 2 inserter).
  DWORD m_finisherMatches = 0;
  std::vector<InstallableTrayRecord> m_trayRecords;
};

class CUIPluginClassFactory final : public IClassFactory {
 public:
  CUIPluginClassFactory() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

 private:
  ~CUIPluginClassFactory() = default;
  LONG m_refs = 1;
};
