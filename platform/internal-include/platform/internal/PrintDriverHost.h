// The core printer driver host, for the stand-in's own areas and test hooks: a session on one
// printer's driver (feature description, devmode, user-interface plug-in) and its option trees.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PrintOemUI.h"
#include "platform/Spooler.h"

namespace platform::printdriver {

struct FeatureSet;

// The core driver's own block right behind the public devmode.
struct CorePrivate {
  DWORD signature;  // "PRIV" for PostScript printers, "UNID" for raster printers (bytes in memory)
  WORD size;        // sizeof(CorePrivate)
  WORD version;
  DWORD featureCount;
  WORD selections[256];  // option index of each feature, in feature-file order
};
constexpr DWORD kPostScriptSignature = 0x56495250;  // "PRIV"
constexpr DWORD kRasterSignature = 0x44494E55;      // "UNID"
constexpr WORD kCorePrivateVersion = 0x0600;

class DriverSession;

// One option tree (document or Device Settings) with the plug-in's items, as CommonUIProp sees it.
struct UiTree {
  OEMUIOBJ obj;  // first: the core driver finds its tree from OEMCUIPPARAM.poemuiobj
  DriverSession* session = nullptr;
  DWORD mode = 0;
  std::vector<BYTE> devmode;
  std::vector<WORD> selections;
  std::vector<OPTITEM> items;
  std::vector<int> itemFeature;  // feature index of each item, -1 for the copies item, kTrayItem for the
                                 // form-to-tray items (their header included), kPageOrderItem for the
                                 // page order
  std::vector<std::u16string> trayNames;  // the input bin of each form-to-tray item after the header
  std::vector<std::u16string> forms;      // the spooler's forms, the options of the form-to-tray items
  std::deque<OPTTYPE> types;
  std::deque<std::vector<OPTPARAM>> params;
  std::deque<USERDATA> userData;
  std::deque<std::string> keywords;
  std::deque<std::u16string> texts;
  std::vector<OPTITEM> oemItems;
  OEMCUIPPARAM param{};
  HANDLE ownHeap = nullptr;  // the heap made for param.hOEMHeap; destroyed with the tree whatever
                             // the caller put in the parameter since
  // Every DrvUpdateUISetting call: the item's keyword and its previous selection.
  std::vector<std::pair<std::string, LONG>> updates;
  // Every call of the plug-in's tree callback: the reason and the answer.
  std::vector<std::pair<WORD, LONG>> callbacks;
  int callbackDepth = 0;       // the tree callback runs
  bool inCommonUIProp = false;  // the plug-in's CommonUIProp runs

  UiTree() = default;
  UiTree(const UiTree&) = delete;
  UiTree& operator=(const UiTree&) = delete;
  ~UiTree();

  // Calls the plug-in's CommonUIProp twice, for the count of its items and then to fill them.
  HRESULT CallCommonUIProp();
  // The current option keyword of a feature ("" when unknown).
  std::string Setting(std::string_view feature) const;
  // Marks the options that conflict with the current selections.
  void EvaluateConstraints();
  // Writes the selections back into the devmode.
  void StoreSelections();
  // Keeps the form-to-tray choices in printer data TrayFormTable and TrayFormSize.
  void StoreTrayForms();
  // A driver item's new selection taken: the feature's selection, the warning marks and the
  // devmode (the form-to-tray table for a tray item).
  void ItemChanged(OPTITEM* item);

  static constexpr int kTrayItem = -2;
  static constexpr int kPageOrderItem = -3;
};

class DriverSession {
 public:
  // Opens the printer's driver: its feature file, resources and plug-in. Null with *error set when
  // the printer or its driver cannot be read.
  static std::unique_ptr<DriverSession> Open(HANDLE hPrinter, DWORD* error);
  // Opens an installed driver without a printer, for its driver events: its plug-in and the
  // DRIVER_INFO_3 record the events pass. Null when the driver is unknown or has no plug-in.
  static std::unique_ptr<DriverSession> OpenDriver(const std::u16string& driverName, std::vector<BYTE>* driverInfo);
  ~DriverSession();

  const FeatureSet& Features() const { return *m_features; }
  IPrintOemUI2* Plugin() const { return m_plugin; }
  // The core driver's services published to the plug-in (IPrintOemDriverUI, IPrintCoreHelper).
  IUnknown* Services() const { return m_services; }
  HANDLE Printer() const { return m_printer; }
  const std::u16string& PrinterName() const { return m_printerName; }
  size_t OemSize() const { return m_oemSize; }
  size_t DevmodeSize() const { return sizeof(DEVMODEW) + sizeof(CorePrivate) + m_oemSize; }

  // The driver's default devmode (the plug-in's part from OEMDM_DEFAULT).
  std::vector<BYTE> DefaultDevmode();
  // `base` with what can be used of an outside devmode of `available` bytes merged in: the public
  // fields its dmFields names (each checked), the core selections when its core block is intact,
  // and the plug-in's part through OEMDM_MERGE (same size) or OEMDM_CONVERT (another size).
  std::vector<BYTE> MergeDevmode(std::vector<BYTE> base, const BYTE* input, size_t available);
  // A new option tree over `devmode`.
  std::unique_ptr<UiTree> BuildTree(DWORD mode, std::vector<BYTE> devmode);
  // DeviceCapabilities from the feature description, then the plug-in's answer.
  int DeviceCapabilities(WORD capability, LPWSTR output, const std::vector<BYTE>& devmode);
  // Shows a sheet over `devmode` (kDocumentSheet: the plug-in's pages and the Advanced page;
  // kAdvancedOnly: the Advanced page alone; kDeviceSheet: the plug-in's pages and Device
  // Settings) and runs it modally. IDOK with `devmode` as applied, IDCANCEL when nothing was
  // applied, -1 when the sheet could not be shown (last error set).
  static constexpr DWORD kDocumentSheet = 1, kDeviceSheet = 2, kAdvancedOnly = 3;
  LONG RunPropertySheet(HWND parent, DWORD kind, std::vector<BYTE>* devmode);
  // The user may change the printer: its handle was opened with administer access.
  bool MayChangePrinter() const;
  // The Device Settings page's font-installer button: the plug-in's FontInstallerDlgProc with an
  // OEMFONTINSTPARAM (FG_CANCHANGE when the user may change the printer), then UpdateExternalFonts.
  void RunFontInstaller(HWND owner, HANDLE heap);
  int DocumentEvent(HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
  BOOL PrinterEvent(int event, DWORD flags, LPARAM lParam);
  HRESULT DriverEvent(DWORD event, DWORD level, LPBYTE driverInfo, LPARAM lParam);
  HRESULT UpgradePrinter(DWORD level, LPBYTE upgradeInfo);

  // The installable options of the printer itself (its own devmode as the spooler keeps it, else
  // the driver's default): the pairs set, each naming an installable feature and one of its
  // options, and with `resolve` every other feature whose option then conflicts moved to its first
  // option that does not. `written` counts the pairs set; `result` is a SETOPTIONS_RESULT_ value.
  // S_OK when every pair was set and stored.
  HRESULT SetPrinterOptions(BOOL resolve, const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                            DWORD* result);

  // The core selections and public fields kept in step (used after every change).
  void SyncPublic(DEVMODEW* dm, const std::vector<WORD>& selections) const;
  std::vector<WORD> SelectionsOf(const std::vector<BYTE>& devmode) const;
  void PutSelections(std::vector<BYTE>* devmode, const std::vector<WORD>& selections) const;

 private:
  DriverSession() = default;
  // The form-to-tray items at the start of the Device Settings tree: a header, then one item per
  // input bin with the spooler's forms as options, chosen as printer data TrayFormTable says.
  void AddTrayItems(UiTree* tree);
  bool LoadPlugin(const std::u16string& driverDir, const std::vector<std::u16string>& dependentFiles);
  HRESULT CallDevMode(DWORD mode, std::vector<BYTE>* out, const BYTE* oemIn, const DEVMODEW* publicIn);

  HANDLE m_printer = nullptr;
  bool m_ownsPrinter = false;
  std::u16string m_printerName;
  std::shared_ptr<const FeatureSet> m_features;  // shared with later sessions on the same driver
  HMODULE m_module = nullptr;
  IPrintOemUI2* m_plugin = nullptr;
  IUnknown* m_services = nullptr;
  size_t m_oemSize = 0;
  OEMUIOBJ m_devmodeObj{};
};

// Whether plug-ins hear the events of installation: PRINTER_EVENT_INITIALIZE from AddPrinterW,
// DRIVER_EVENT_INITIALIZE from AddPrinterDriverW and UpgradePrinter when it replaces a driver in use
// (on unless a test turned them off).
void SetInitializeOnInstall(bool on);
bool InitializeOnInstall();

// Each press of a Device Settings page's font-installer button in this process: the flags the
// plug-in was given and its two answers (test hook).
struct FontInstallerRun {
  DWORD flags;
  HRESULT dialog;  // FontInstallerDlgProc
  HRESULT update;  // UpdateExternalFonts
};
std::vector<FontInstallerRun> FontInstallerRuns();
void ClearFontInstallerRuns();

// Each IPrintCoreHelper::SetOptions call in this process: the printer, whether a devmode was given,
// the resolve flag, the pairs, the answer and the conflict result (test hook).
struct CoreOptionsCall {
  std::u16string printer;
  bool devmode = false;
  bool resolve = false;
  std::vector<std::pair<std::string, std::string>> pairs;
  HRESULT result = E_FAIL;
  DWORD conflicts = 0;
};
std::vector<CoreOptionsCall> CoreOptionsCalls();
void ClearCoreOptionsCalls();

// The option tree a pointer from the plug-in names, or null when it names none.
UiTree* TreeFromDriverObject(PVOID pdriverobj);

}  // namespace platform::printdriver
