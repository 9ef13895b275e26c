// Test hooks for the core printer driver host: an option tree of a printer's driver with its
// plug-in, as the plug-in's CommonUIProp and tree code see it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/PrintOemUI.h"
#include "platform/Spooler.h"

namespace platform::testing {

// Whether plug-ins hear the events of installation (on by default): PRINTER_EVENT_INITIALIZE from
// AddPrinterW, DRIVER_EVENT_INITIALIZE from AddPrinterDriverW, UpgradePrinter when AddPrinterDriverW
// replaces a driver in use. Fixtures that stand for printers installed long ago turn them off
// around their calls.
void SetPrinterInitializeOnInstall(bool on);

class CoreDriverTree {
 public:
  // Opens the printer's driver and builds the document (OEMCUIP_DOCPROP) or Device Settings
  // (OEMCUIP_PRNPROP) tree over the printer's default devmode.
  CoreDriverTree(HANDLE hPrinter, DWORD mode);
  // The same over `devmode`, a devmode of the driver's full size (another size: the default).
  CoreDriverTree(HANDLE hPrinter, DWORD mode, const std::vector<BYTE>& devmode);
  ~CoreDriverTree();
  bool Ok() const;
  OEMCUIPPARAM* Param();
  // The plug-in the host loaded (null without one).
  IPrintOemUI2* Plugin();
  // The core driver's services the host publishes to its plug-in, for a plug-in object of a test
  // (PublishDriverInterface once for the driver UI, again for the core helper).
  IUnknown* DriverServices();
  // The driver's item of a feature keyword, or null.
  POPTITEM Item(const char* keyword);
  // The current option keyword of a feature, as DrvGetDriverSetting answers it.
  std::string Setting(const char* feature);
  // Selects an option as if the devmode said so (also for features that have no item).
  bool Select(const char* feature, const char* option);
  // Every DrvUpdateUISetting call so far (feature keyword, previous selection).
  const std::vector<std::pair<std::string, LONG>>& Updates();
  void ClearUpdates();
  HRESULT CallCommonUIProp();
  // Gives the tree an array of `count` zeroed plug-in items, as CommonUIProp's first answer does.
  void PrepareOemItems(DWORD count);
  // The plug-in's item with public id `dmPubId` (after CommonUIProp), or null.
  POPTITEM OemItem(BYTE dmPubId);
  // Calls the tree callback the plug-in gave the tree with any reason (hDlg `dialog`), as the common
  // property sheet does; its answer, CPSUICB_ACTION_NONE without a callback.
  LONG SendCallback(WORD reason, POPTITEM item, LONG oldSel = 0, HWND dialog = nullptr);
  // Every tree callback so far: the reason and the answer.
  const std::vector<std::pair<WORD, LONG>>& Callbacks();

  // The same for the tree of a driver page that is open (Advanced, Device Settings or the Advanced
  // dialog alone): its items, and a callback with hDlg the page whose answer the page honours.
  static OEMCUIPPARAM* PageParam(HWND page);
  static POPTITEM PageItem(HWND page, const char* keyword);
  static POPTITEM PageOemItem(HWND page, BYTE dmPubId);
  static LONG SendPageCallback(HWND page, WORD reason, POPTITEM item, LONG oldSel = 0);
  static const std::vector<std::pair<WORD, LONG>>* PageCallbacks(HWND page);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The job record (1668 bytes) that the core driver's render side answers to the job escape (3900)
// of printer device contexts on `printerName` in this process; an empty record: zeros again.
void SetRenderJobRecord(const std::u16string& printerName, const std::vector<BYTE>& record);

// Each press of a Device Settings page's font-installer button in this process: the OEMFONTINSTPARAM
// flags the plug-in was given (FG_CANCHANGE when the printer's handle may administer it) and the
// answers of its FontInstallerDlgProc and UpdateExternalFonts.
struct FontInstallerRun {
  DWORD flags;
  HRESULT dialog;
  HRESULT update;
};
std::vector<FontInstallerRun> FontInstallerRuns();
void ClearFontInstallerRuns();

// Each IPrintCoreHelper::SetOptions call of a plug-in in this process: the printer's name, whether
// it gave a devmode (else the printer's own installable options were set), its resolve flag, the
// feature/option pairs, the answer and the SETOPTIONS_RESULT_ value.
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

}  // namespace platform::testing
