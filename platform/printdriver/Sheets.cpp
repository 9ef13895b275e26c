// The core driver's property sheets: printing preferences (the plug-in's pages and the driver's
// Advanced page), the Advanced dialog alone, and printer properties (Device Settings).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "FeatureFile.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "TreePage.h"
#include "../spooler/SpoolerHandles.h"
#include "platform/internal/PrintDriverHost.h"

namespace platform::printdriver {

namespace {

std::mutex g_fontInstallerRunsLock;
std::vector<FontInstallerRun> g_fontInstallerRuns;

// One sheet while it runs: the option tree it edits, the pages the plug-in added and what the
// driver's own page last applied.
struct HostSheet {
  DriverSession* session = nullptr;
  UiTree* tree = nullptr;
  std::vector<HPROPSHEETPAGE> pluginPages;
  int startPage = -1;  // index among the plug-in's pages; -1 the driver's own page
  size_t coreBytes = 0;
  std::vector<BYTE> appliedCore;  // public part and core block as of the last Apply
  bool pageApplied = false;       // the driver's own page applied at least once
  TreePageHost page;              // the driver's own page
};

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  return Guarded<LONG_PTR>(0, [&]() -> LONG_PTR {
    auto* sheet = static_cast<HostSheet*>(hComPropSheet);
    if (!sheet) return 0;
    switch (function) {
      case CPSFUNC_ADD_PROPSHEETPAGEW: {
        auto* psp = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1);
        if (!psp) return 0;
        HPROPSHEETPAGE page = CreatePropertySheetPageW(psp);
        if (!page) return 0;
        sheet->pluginPages.push_back(page);
        return reinterpret_cast<LONG_PTR>(page);
      }
      case CPSFUNC_ADD_HPROPSHEETPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        if (!page) return 0;
        sheet->pluginPages.push_back(page);
        return reinterpret_cast<LONG_PTR>(page);
      }
      case CPSFUNC_SET_HSTARTPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        if (!page) {
          sheet->startPage = -1;  // SSP_STDPAGE1 and any other index: the driver's own page
          return 1;
        }
        auto it = std::find(sheet->pluginPages.begin(), sheet->pluginPages.end(), page);
        if (it == sheet->pluginPages.end()) return 0;
        sheet->startPage = static_cast<int>(it - sheet->pluginPages.begin());
        return 1;
      }
      case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(sheet->pluginPages.size() + 1);
      case CPSFUNC_SET_RESULT: return 1;
      default: (void)lParam2; return 0;
    }
  });
}

}  // namespace

LONG DriverSession::RunPropertySheet(HWND parent, DWORD kind, std::vector<BYTE>* devmode) {
  const bool device = kind == kDeviceSheet;
  std::unique_ptr<UiTree> tree = BuildTree(device ? OEMCUIP_PRNPROP : OEMCUIP_DOCPROP, *devmode);
  if (m_plugin) tree->CallCommonUIProp();
  HostSheet sheet;
  sheet.session = this;
  sheet.tree = tree.get();
  sheet.coreBytes = sizeof(DEVMODEW) + sizeof(CorePrivate);
  sheet.appliedCore.assign(tree->devmode.begin(), tree->devmode.begin() + long(sheet.coreBytes));
  sheet.page.tree = tree.get();
  sheet.page.standalone = kind == kAdvancedOnly;
  sheet.page.applied = [&sheet] {
    const BYTE* dm = sheet.tree->devmode.data();
    sheet.appliedCore.assign(dm, dm + sheet.coreBytes);
    sheet.pageApplied = true;
  };

  HANDLE heap = HeapCreate(0, 0, 0);
  if (!heap) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  OEMUIPSPARAM ps{};
  ps.cbSize = sizeof(ps);
  ps.poemuiobj = &tree->obj;
  ps.hPrinter = m_printer;
  ps.pPrinterName = m_printerName.data();
  ps.hModule = m_module;
  ps.hOEMHeap = heap;
  ps.pPublicDM = tree->param.pPublicDM;
  ps.pOEMDM = tree->param.pOEMDM;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.Version = 0x0100;
  info.hComPropSheet = &sheet;
  info.pfnComPropSheet = &ComPropSheet;
  info.lParamInit = reinterpret_cast<LPARAM>(&ps);
  auto callPlugin = [&](WORD reason, LPARAM lParam) {
    if (!m_plugin || kind == kAdvancedOnly) return;
    info.Reason = reason;
    if (device) {
      m_plugin->DevicePropertySheets(&info, lParam);
    } else {
      m_plugin->DocumentPropertySheets(&info, lParam);
    }
  };
  callPlugin(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&ps));
  // The button only where the description asks for the plug-in's font installer.
  if (device && m_plugin && Features().FindFeature("QXFontInstaller") >= 0) sheet.page.fontInstaller = [this, heap](HWND page) { RunFontInstaller(page, heap); };

  INT_PTR shown = -1;
  std::vector<BYTE> pageTemplate = TreePageTemplate(kind == kAdvancedOnly);
  if (kind == kAdvancedOnly) {
    // The Advanced dialog alone: the tree with its own OK and Cancel.
    shown = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(pageTemplate.data()), parent,
                                    &TreePageProc, reinterpret_cast<LPARAM>(&sheet.page));
    shown = shown == IDOK ? 1 : shown < 0 ? -1 : 0;
  } else {
    PROPSHEETPAGEW own{};
    own.dwSize = sizeof(own);
    own.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
    own.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(pageTemplate.data());
    own.pszTitle = device ? u"Device Settings" : u"Advanced";
    own.pfnDlgProc = &TreePageProc;
    own.lParam = reinterpret_cast<LPARAM>(&sheet.page);
    std::vector<HPROPSHEETPAGE> pages = sheet.pluginPages;
    HPROPSHEETPAGE ownPage = CreatePropertySheetPageW(&own);
    if (ownPage) pages.push_back(ownPage);

    std::u16string caption = m_printerName + (device ? u" Properties" : u" Printing Preferences");
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_NOCONTEXTHELP;
    header.hwndParent = parent;
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = sheet.startPage >= 0 ? UINT(sheet.startPage) : UINT(pages.size() - 1);
    header.phpage = pages.data();
    shown = pages.empty() ? -1 : PropertySheetW(&header);
    if (shown < 0) {
      for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
    }
    // The driver answers from its own page: a sheet closed after that page applied (also through a
    // PSN_APPLY a plug-in sent it directly) was applied, whatever the sheet itself saw.
    if (shown == 0 && sheet.pageApplied) shown = 1;
  }

  SETRESULT_INFO result{};
  result.cbSize = sizeof(result);
  result.Result = shown == 1 ? CPSUI_OK : CPSUI_CANCEL;
  callPlugin(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
  callPlugin(PROPSHEETUI_REASON_DESTROY, shown == 1 ? 1 : 0);
  HeapDestroy(heap);
  if (shown < 0) return -1;
  if (shown == 1) {
    // The driver's part as last applied on its page (changes made there after the last Apply are
    // not kept); the plug-in's part as it committed it.
    if (sheet.page.created) std::memcpy(tree->devmode.data(), sheet.appliedCore.data(), sheet.coreBytes);
    *devmode = tree->devmode;
    return IDOK;
  }
  return IDCANCEL;
}

bool DriverSession::MayChangePrinter() const {
  const spooler::PrinterHandle* h = spooler::FindHandle(m_printer);
  return h && (h->access & PRINTER_ACCESS_ADMINISTER);
}

void DriverSession::RunFontInstaller(HWND owner, HANDLE heap) {
  if (!m_plugin) return;
  OEMFONTINSTPARAM param{};
  param.cbSize = sizeof(param);
  param.hPrinter = m_printer;
  param.hModule = m_module;
  param.hHeap = heap;
  param.dwFlags = MayChangePrinter() ? FG_CANCHANGE : 0;
  FontInstallerRun run{param.dwFlags, E_FAIL, E_FAIL};
  run.dialog = m_plugin->FontInstallerDlgProc(owner, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&param));
  run.update = m_plugin->UpdateExternalFonts(m_printer, heap, nullptr);
  std::lock_guard<std::mutex> lock(g_fontInstallerRunsLock);
  g_fontInstallerRuns.push_back(run);
}

std::vector<FontInstallerRun> FontInstallerRuns() {
  std::lock_guard<std::mutex> lock(g_fontInstallerRunsLock);
  return g_fontInstallerRuns;
}

void ClearFontInstallerRuns() {
  std::lock_guard<std::mutex> lock(g_fontInstallerRunsLock);
  g_fontInstallerRuns.clear();
}

}  // namespace platform::printdriver
