// The plug-in object's property sheets: the two sheet entries, the pages they add, the start page
// and the commit of the tabs into the private devmode at Apply.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "../config/ProcessMarks.h"
#include "../pages/CAboutPage.h"
#include "../pages/accounting/CAccountingPage.h"
#include "../pages/CColorPage.h"
#include "../pages/shortcuts/CDocCentricPage.h"
#include "../pages/CJobStoragePage.h"
#include "../pages/COutputPage.h"
#include "../pages/CPaperMediaPage.h"
#include "CDriverIniFile.h"
#include "CModuleRef.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "DevmodeFields.h"
#include "DialogIds.h"
#include "PrivateDevmode.h"

using namespace PrivateDevmode;

// Any tab objects that already exist are deleted first. The seven heap tabs are created with
// nothrow new, and the preview, finishing and effects tabs point at member objects. FALSE means an
// allocation failed; the tabs already created stay set until DeleteTabObjects.
BOOL CUIPlugin::CreateTabObjects() {
  if (m_color || m_about || m_jobStorage || m_paperMedia || m_sheetPreview || m_output || m_finishingTab ||
      m_effectsTab || m_docCentric || m_accounting) {
    DeleteTabObjects();
  }
  m_color = new (std::nothrow) CColorPage();
  m_about = new (std::nothrow) CAboutPage();
  m_jobStorage = new (std::nothrow) CJobStoragePage();
  m_paperMedia = new (std::nothrow) CPaperMediaPage();
  m_sheetPreview = &m_preview;
  m_output = new (std::nothrow) COutputPage();
  m_finishingTab = &m_finishing;
  m_effectsTab = &m_effects;
  m_docCentric = new (std::nothrow) CDocCentricPage();
  m_accounting = new (std::nothrow) CAccountingPage();
  return m_color && m_about && m_jobStorage && m_paperMedia && m_output && m_docCentric && m_accounting;
}

// Only the seven heap tabs are deleted. The preview, finishing and effects pointers refer to
// members, so they are only nulled.
void CUIPlugin::DeleteTabObjects() {
  delete m_color;
  delete m_about;
  delete m_jobStorage;
  delete m_paperMedia;
  delete m_output;
  delete m_docCentric;
  delete m_accounting;
  m_color = nullptr;
  m_about = nullptr;
  m_jobStorage = nullptr;
  m_paperMedia = nullptr;
  m_output = nullptr;
  m_docCentric = nullptr;
  m_accounting = nullptr;
  m_sheetPreview = nullptr;
  m_finishingTab = nullptr;
  m_effectsTab = nullptr;
}

// Returns TRUE only when the driver's HKLM key holds HideNativeUI as a REG_DWORD equal to 1. It
// returns FALSE at once while IsProcessingCalvet is true. If the driver name can't be read, the
// printer name is used for the registry lookup.
BOOL CUIPlugin::IsNativeUIHidden(LPCWSTR printerName, HANDLE hPrinter) {
  if (IsProcessingCalvet()) return FALSE;
  WCHAR driverName[256] = {};
  DWORD needed = 0;
  GetPrinterDriverW(hPrinter, nullptr, 1, nullptr, 0, &needed);
  BYTE* info = needed ? static_cast<BYTE*>(LocalAlloc(LPTR, needed)) : nullptr;
  if (info && GetPrinterDriverW(hPrinter, nullptr, 1, info, needed, &needed) &&
      reinterpret_cast<DRIVER_INFO_1W*>(info)->pName) {
    lstrcpynW(driverName, reinterpret_cast<DRIVER_INFO_1W*>(info)->pName, 256);
  } else if (printerName) {
    lstrcpynW(driverName, printerName, 256);
  }
  LocalFree(info);
  WCHAR* path = nullptr;
  if (!m_localHelper.GetDriverRegistryPath(hPrinter, driverName, &path)) return FALSE;
  DWORD value = 0, size = sizeof(value), type = 0;
  HKEY key = nullptr;
  BOOL hidden = FALSE;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    hidden = RegQueryValueExW(key, u"HideNativeUI", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
                     ERROR_SUCCESS &&
                 type == REG_DWORD && value == 1;
    RegCloseKey(key);
  }
  LocalFree(path);
  return hidden;
}

// The document sheet's entry, handled as kind 1. SheetHooksAvailable decides whether either hook
// run happens at all.
LONG_PTR CUIPlugin::OnDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  const bool hooks = SheetHooksAvailable(info, lParam);
  if (hooks && info->Reason == PROPSHEETUI_REASON_INIT && RunPropSheetHooks(info, lParam, 13) == 2) {
    // The hooks replace the plug-in's pages: the sheet starts on the driver's page without the
    // native items, and no page of the plug-in is added.
    m_featureModel.m_startOnStandardPage = 1;
    HideNativeItems();
    info->Result = 0;
    return 0;
  }
  // The destroy hooks run before PropSheetCallback. RunPropSheetHooks still takes its printer
  // handle from m_featureModel.m_param, which the destroy case in PropSheetCallback nulls.
  if (hooks && info->Reason == PROPSHEETUI_REASON_DESTROY) RunPropSheetHooks(info, lParam, 14);
  return PropSheetCallback(info, lParam, 1);
}

// The device sheet's entry, handled as kind 2. The PDL is set to PostScript only when it is still
// 0 and the printer's devmode is PostScript.
LONG_PTR CUIPlugin::OnDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (info && info->Reason == PROPSHEETUI_REASON_INIT && lParam && m_featureModel.m_pdl == 0 &&
      m_localHelper.IsPostScriptDevmode(reinterpret_cast<POEMUIPSPARAM>(lParam)->hPrinter)) {
    m_featureModel.m_pdl = PDL_PS;
  }
  // The tray items of the Device Settings tree (filled before the sheet) get the device's names
  // and lose the trays it lacks as the sheet opens, not only after an update.
  if (info && info->Reason == PROPSHEETUI_REASON_INIT && lParam) {
    m_featureModel.SaveTrayFormTable(reinterpret_cast<POEMUIPSPARAM>(lParam)->hPrinter);
    m_featureModel.ApplyInputSlotMap();
  }
  if (SheetHooksAvailable(info, lParam)) {
    if (info->Reason == PROPSHEETUI_REASON_INIT) RunPropSheetHooks(info, lParam, 15);
    if (info->Reason == PROPSHEETUI_REASON_DESTROY) RunPropSheetHooks(info, lParam, 16);
  }
  return PropSheetCallback(info, lParam, 2);
}

// Returns the value for each reason and also stores it in info->Result. A null info gives -1, and
// any reason not listed gives 0.
LONG_PTR CUIPlugin::PropSheetCallback(PPROPSHEETUI_INFO info, LPARAM lParam, DWORD kind) {
  if (!info) return -1;
  LONG_PTR result = 0;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: result = OnSheetInit(info, reinterpret_cast<POEMUIPSPARAM>(lParam), kind); break;
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      if (lParam) reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam)->pTitle = nullptr;
      result = 1;
      break;
    case PROPSHEETUI_REASON_DESTROY:
      // The device sheet publishes the printer's network address when it closes.
      if (kind == 2 && m_featureModel.m_param) m_localHelper.PublishEwsAddress(m_featureModel.m_param);
      // The release comes after the address is published, because publishing still reads
      // m_featureModel.m_param.
      ReleaseSheetBuffers(kind);
      // The core driver frees the option tree of the sheet's CommonUIProp after this: nothing may
      // reach it through the feature model any more.
      m_featureModel.m_param = nullptr;
      result = 1;
      break;
    case PROPSHEETUI_REASON_SET_RESULT:
      // SET_RESULT passes on the Result carried in its SETRESULT_INFO, or 0 without one.
      result = lParam ? reinterpret_cast<PSETRESULT_INFO>(lParam)->Result : 0;
      break;
    default: result = 0; break;
  }
  info->Result = static_cast<ULONG_PTR>(result);
  return result;
}

// Fills `pages` and returns their number. The result is -1 when tab objects can't be created, 0
// without a private devmode, and 1 for the device sheet, which gets only About. For the document
// sheet it is the shown tabs plus an optional Services page. Each page's lParam points to a
// TabPageContext member, so the contexts are not locals.
int CUIPlugin::BuildPages(PROPSHEETPAGEW* pages, POEMUIPSPARAM params, DWORD kind) {
  LANGID language = GetUserDefaultUILanguage();
  // Arabic and Hebrew user interface languages select each page's right-to-left template.
  const bool rtl = PRIMARYLANGID(language) == LANG_ARABIC || PRIMARYLANGID(language) == LANG_HEBREW;
  m_featureModel.m_rightToLeft = rtl ? 1 : 0;
  m_featureModel.SetStringModule(m_statusModule);
  HANDLE context = GetActivationContext(kind);
  const bool useContext = context && context != INVALID_HANDLE_VALUE;
  auto fill = [&](PROPSHEETPAGEW& p, TabPageContext& ctx, CTabData* tab, int position, WORD ltr, WORD rtlId,
                  DWORD titleId, LPCWSTR fallback) {
    ctx.position = position;
    ctx.titleId = titleId;
    // A string that is missing or empty is replaced by the English fallback. The title field holds
    // 50 units, so a loaded title is cut after 49 characters.
    if (!m_featureModel.LoadStringById(titleId, ctx.title) || !ctx.title[0]) {
      lstrcpynW(ctx.title, fallback, 50);
    } else {
      ctx.title[49] = 0;
    }
    std::memset(&p, 0, sizeof(p));
    p.dwSize = sizeof(PROPSHEETPAGEW);
    p.dwFlags = PSP_USETITLE | (useContext ? PSP_USEFUSIONCONTEXT : 0);
    p.hActCtx = useContext ? context : nullptr;
    p.hInstance = static_cast<HINSTANCE>(params->hModule);
    p.pszTemplate = MAKEINTRESOURCEW(rtl ? rtlId : ltr);
    // Each tab's page has its own procedure.
    const struct {
      CTabData* tab;
      DLGPROC proc;
    } procs[] = {{m_paperMedia, &PaperMediaPageDlgProc}, {m_color, &ColorPageDlgProc},
                 {m_docCentric, &DocCentricPageDlgProc}, {m_accounting, &AccountingPageDlgProc},
                 {m_jobStorage, &JobStoragePageDlgProc}, {m_about, &AboutPageDlgProc},
                 {m_finishingTab, &FinishingPageDlgProc}, {m_output, &OutputPageDlgProc},
                 {m_effectsTab, &EffectsPageDlgProc}};
    for (const auto& entry : procs) {
      // A tab not found in this table keeps the null pfnDlgProc left by the memset.
      if (tab && tab == entry.tab) p.pfnDlgProc = entry.proc;
    }
    p.lParam = reinterpret_cast<LPARAM>(&ctx);
    p.pszTitle = ctx.title;
  };
  // The context is reset before it is filled. The tab's string module and sheet parameters are
  // also set here, so the tab must not be null.
  auto setContext = [&](TabPageContext& ctx, CTabData* tab) {
    ctx = TabPageContext{};
    ctx.tab = tab;
    ctx.featureModel = &m_featureModel;
    ctx.driverUI = m_driverUI;
    ctx.preview = m_sheetPreview;
    ctx.settings = &m_sheet;
    ctx.rules = &m_helperXml;
    ctx.plugin = this;
    tab->SetStringModule(m_statusModule);
    tab->m_sheetParams = params;
  };
  if (kind == 2) {
    // For the device sheet the tab set is always rebuilt. The About page uses context slot 1.
    if (!CreateTabObjects()) return -1;
    setContext(m_pageContexts[1], m_about);
    fill(pages[0], m_pageContexts[1], m_about, 0, IDD_DLG_ABOUTPAGE, IDD_DLG_ABOUTPAGE_RTL, IDS_TAB_ABOUT, u"About");
    return 1;
  }
  // The document sheet reuses existing tabs, with m_color as the marker, and builds them only when
  // missing.
  if (!m_color && !CreateTabObjects()) return -1;
  auto* pdm = static_cast<BYTE*>(params->pOEMDM);
  if (!pdm) return 0;
  // Every tab gets its context, shown or not.
  setContext(m_pageContexts[0], m_color);
  setContext(m_pageContexts[2], m_effectsTab);
  setContext(m_pageContexts[3], m_jobStorage);
  setContext(m_pageContexts[4], m_paperMedia);
  setContext(m_pageContexts[5], m_accounting);
  setContext(m_pageContexts[6], m_output);
  setContext(m_pageContexts[7], m_docCentric);
  setContext(m_finishingContext, m_finishingTab);

  POEMCUIPPARAM tree = m_featureModel.m_param;
  m_featureModel.m_outputTab = m_featureModel.IsOutputTabNeeded(tree) ? 1 : 0;
  m_featureModel.m_accountingTab = m_featureModel.IsAccountingTabNeeded(tree) ? 1 : 0;
  // The Services page is set up first: one whose set-up failed is not shown and takes no position.
  CHAR servicesName[16] = {};
  PROPSHEETPAGEW services{};
  bool servicesShown = IsServicesTabWanted(params, servicesName) && InitServicesPage(&services, servicesName, params);
  // This also cleans up the partly built host that InitServicesPage leaves when it returns FALSE.
  if (!servicesShown) DeinitServicesPage();

  // One decision per page serves both the positions and the pages added.
  const bool largeFormat = m_featureModel.IsLargeFormatPrinter() != 0;
  struct PageKind {
    bool shown;
    TabPageContext* context;
    CTabData* tab;
    WORD ltr, rtl;
    DWORD titleId;
    LPCWSTR fallback;
  };
  // The alternate colour templates are used for large-format printers whose private devmode PDL is
  // PostScript.
  const bool zrn = largeFormat && Field<DWORD>(pdm, kOffPdl) == PDL_PS;
  // The page order is Shortcuts, Paper/Quality, Effects, Finishing, Output, Job Storage, Color,
  // Accounting. A hidden kind takes no position: with only Shortcuts and Effects hidden,
  // Paper/Quality is page 0 and Finishing page 1.
  PageKind kinds[] = {
      {Field<DWORD>(pdm, kOffShortcutShown) != 0, &m_pageContexts[7], m_docCentric, IDD_DLG_DOC_CENTRIC_UI,
       IDD_DLG_DOC_CENTRIC_UI_RTL, IDS_TAB_SHORTCUTS, u"Printing Shortcuts"},
      {true, &m_pageContexts[4], m_paperMedia, IDD_DLG_PAPER_MEDIA, IDD_DLG_PAPER_MEDIA_RTL, IDS_TAB_PAPER_QUALITY,
       u"Paper/Quality"},
      {Field<DWORD>(pdm, kOffAdvancedMode) == 3 || largeFormat, &m_pageContexts[2], m_effectsTab, IDD_DLG_EFFECTSPAGE,
       IDD_DLG_EFFECTSPAGE_RTL, IDS_TAB_EFFECTS, u"Effects"},
      {true, &m_finishingContext, m_finishingTab, IDD_DLG_FINISHINGPAGE, IDD_DLG_FINISHINGPAGE_RTL, IDS_TAB_FINISHING,
       u"Finishing"},
      {m_featureModel.m_outputTab != 0, &m_pageContexts[6], m_output, IDD_DLG_OUTPUT, IDD_DLG_OUTPUT_RTL,
       IDS_TAB_OUTPUT, u"Output"},
      {CDriverHelper::IsJobStorageActive(pdm) != 0, &m_pageContexts[3], m_jobStorage, IDD_DLG_JOBSTORAGEPAGE,
       IDD_DLG_JOBSTORAGEPAGE_RTL, IDS_TAB_JOB_STORAGE, u"Job Storage"},
      {Field<DWORD>(pdm, kOffColorMode) == 2 && Field<DWORD>(pdm, kOffEnhancedPcl5Tab) != 2, &m_pageContexts[0],
       m_color, WORD(zrn ? IDD_DLG_COLORPAGE_ZRN : IDD_DLG_COLORPAGE),
       WORD(zrn ? IDD_DLG_COLORPAGE_ZRN_RTL : IDD_DLG_COLORPAGE_RTL), IDS_TAB_COLOR, u"Color"},
      {m_featureModel.m_accountingTab != 0, &m_pageContexts[5], m_accounting, IDD_DLG_ACCOUNTINGPAGE,
       IDD_DLG_ACCOUNTINGPAGE_RTL, IDS_TAB_ACCOUNTING, u"Accounting"},
  };
  int count = 0;
  for (PageKind& k : kinds) {
    if (!k.shown) continue;
    if (k.tab == m_color) {
      // In TalvDisableColor, a non-zero low word sets m_colorDisabled. Otherwise a non-zero high
      // word clears print-colour-as-gray in the devmode. A missing value changes neither.
      DWORD disable = 0, size = sizeof(disable);
      if (m_featureModel.ReadPrinterData(params->hPrinter, u"TalvDisableColor", reinterpret_cast<BYTE*>(&disable),
                                         &size) == ERROR_SUCCESS) {
        if (LOWORD(disable)) {
          m_color->m_colorDisabled = 1;
        } else if (HIWORD(disable)) {
          SetField<DWORD>(pdm, kOffPrintColorAsGray, 0);
        }
      }
    }
    // The position passed is count, the page's index in `pages`, so positions run without gaps.
    fill(pages[count], *k.context, k.tab, count, k.ltr, k.rtl, k.titleId, k.fallback);
    if (k.tab == m_effectsTab) m_effects.CheckWatermarkSelection(k.context);
    // Color, Paper/Quality and Job Storage also keep their own copy of the title and their
    // position.
    if (k.tab == m_color) {
      lstrcpynW(m_color->m_title, k.context->title, 50);
      m_color->m_position = static_cast<DWORD>(count);
    }
    if (k.tab == m_paperMedia) {
      lstrcpynW(m_paperMedia->m_title, k.context->title, 50);
      m_paperMedia->m_position = static_cast<DWORD>(count);
    }
    if (k.tab == m_jobStorage) {
      lstrcpynW(m_jobStorage->m_title, k.context->title, 50);
      m_jobStorage->m_position = static_cast<DWORD>(count);
    }
    ++count;
  }
  // Only when this flag is set does CommitPagesToDevmode commit the Effects section.
  m_effectsShown = kinds[2].shown ? 1 : 0;
  // Services, when shown, always comes after the tabs. Its title buffer is taken from the sheet's
  // OEM heap when the pointer is null, and reused while it is set.
  if (servicesShown) {
    PROPSHEETPAGEW& p = pages[count++];
    p = services;
    if (params->hOEMHeap && !m_servicesTitle) {
      m_servicesTitle = static_cast<WCHAR*>(HeapAlloc(params->hOEMHeap, HEAP_ZERO_MEMORY, 256 * sizeof(WCHAR)));
    }
    if (m_servicesTitle) {
      if (!m_featureModel.LoadStringById(IDS_TAB_SERVICES, m_servicesTitle) || !m_servicesTitle[0]) {
        lstrcpynW(m_servicesTitle, u"Services", 256);
      }
      m_servicesTitle[255] = 0;
      p.pszTitle = m_servicesTitle;
    } else {
      p.pszTitle = u"Services";
    }
    // The Services page gets the fusion context here, because its fields came from ServicesInit
    // and not from fill.
    if (useContext) {
      p.dwFlags |= PSP_USEFUSIONCONTEXT;
      p.hActCtx = context;
    }
  }
  // Task selection runs only when the Shortcuts tab is shown and InstallationComplete reads
  // exactly 1.
  if (DWORD complete = 0;
      Field<DWORD>(pdm, kOffShortcutShown) &&
      ReadPrinterDword(params->hPrinter, u"InstallationComplete", &complete) && complete == 1) {
    m_docCentric->InitTaskSelection(&m_pageContexts[7]);
  }
  m_paperMedia->ApplyRollPaperSize(&m_pageContexts[4]);
  return count;
}

// Adds the built pages and records their handles in a SheetPageBlock on the OEM heap, set as
// pOEMUserData. For the document sheet it then picks the start page. The result is 1 when pages
// were added, 0 when there were none, and -1 on failure; a hidden native UI returns 1 without
// adding anything.
LONG_PTR CUIPlugin::OnSheetInit(PPROPSHEETUI_INFO info, POEMUIPSPARAM params, DWORD kind) {
  if (!params) return -1;
  // The conversion state is read once, before the pages are built, and later decides the start
  // page.
  const BOOL ticketConversion = IsProcessingCalvet();
  if (IsNativeUIHidden(params->pPrinterName, params->hPrinter)) return 1;
  m_servicesTitle = nullptr;  // a title of an earlier sheet went with that sheet's heap
  // Ten slots cover at most eight tabs plus Services.
  PROPSHEETPAGEW pages[10];
  int count = BuildPages(pages, params, kind);
  if (count < 0) return -1;
  auto* block = static_cast<SheetPageBlock*>(HeapAlloc(params->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(SheetPageBlock)));
  if (!block) return -1;
  params->pOEMUserData = block;
  m_sheetParams = params;
  auto* pdm = static_cast<BYTE*>(params->pOEMDM);
  if (kind == 1 && pdm) {
    // The help path held in the sheet settings is copied into the private devmode and terminated
    // at unit 255.
    std::memcpy(pdm + kOffHelpPath, m_sheet.helpPath, sizeof(m_sheet.helpPath));
    reinterpret_cast<WCHAR*>(pdm + kOffHelpPath)[255] = 0;
  }
  block->pfnComPropSheet = info->pfnComPropSheet;
  block->hComPropSheet = info->hComPropSheet;
  block->kind = kind;
  LONG_PTR result = 0;
  for (int i = 0; i < count; ++i) {
    // When pfnComPropSheet is missing, page is 0, which fails the whole set-up just as a rejected
    // page does.
    LONG_PTR page = info->pfnComPropSheet
                        ? info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                reinterpret_cast<LPARAM>(&pages[i]), 0)
                        : 0;
    // A null page is no page either.
    if (page <= 0) return -1;
    // The page handles are kept so that CPSFUNC_SET_HSTARTPAGE can name the start page by handle
    // below.
    block->pages[i] = reinterpret_cast<HANDLE>(page);
    result = 1;
  }
  if (m_servicesHost) m_servicesHost->hComPropSheet = info->hComPropSheet;
  info->UserData = reinterpret_cast<ULONG_PTR>(params);
  info->Result = 0;
  if (kind != 1 || !pdm) return result;

  // The start page: chosen once after installation, then the page last used.
  DWORD complete = 1;
  // On the first opening after installation (InstallationComplete 0, no conversion running, no
  // choice made yet), the start page becomes Printing Shortcuts when that tab is shown and
  // Paper/Quality otherwise. The choice is marked as made, so this happens once.
  if (ReadPrinterDword(params->hPrinter, u"InstallationComplete", &complete) && complete == 0 &&
      !ticketConversion && Field<DWORD>(pdm, kOffStartPageChosen) == 0) {
    SetField<DWORD>(pdm, kOffStartPageChosen, 1);
    SetField<DWORD>(pdm, kOffStartPage, Field<DWORD>(pdm, kOffShortcutShown) ? IDS_TAB_SHORTCUTS : IDS_TAB_PAPER_QUALITY);
  }
  WCHAR startTitle[256] = {};
  // The start page is stored as a string id and matched by title. For example, a stored
  // IDS_TAB_PAPER_QUALITY with pages "Printing Shortcuts" and "Paper/Quality" gives found = 1. A
  // string that fails to load matches nothing.
  if (!m_featureModel.LoadStringById(Field<DWORD>(pdm, kOffStartPage), startTitle)) startTitle[0] = 0;
  int found = -1;
  for (int i = 0; i < count && startTitle[0]; ++i) {
    if (pages[i].pszTitle && lstrcmpW(pages[i].pszTitle, startTitle) == 0) {
      found = i;
      break;
    }
  }
  // The standard page is used when no title matches, during a conversion, or while
  // m_startOnStandardPage is set.
  if (found >= 0 && !ticketConversion && !m_featureModel.m_startOnStandardPage) {
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, reinterpret_cast<LPARAM>(block->pages[found]), 0);
  } else {
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, 0, SSP_STDPAGE1);
  }
  // m_pagePosition is -1 when no page matched.
  m_featureModel.m_pagePosition = found;
  return result;
}

namespace {

// A half-open byte range [from, to) within a devmode. For example, {48, 54} copies 6 bytes.
struct Range {
  size_t from, to;
};

// Copies the byte ranges of a section from the working copy into the private devmode.
void CommitSection(BYTE* pdm, const BYTE* work, std::initializer_list<Range> ranges) {
  for (const Range& r : ranges) std::memcpy(pdm + r.from, work + r.from, r.to - r.from);
}

// Copies a job-storage name (user or job, 257 units each) from the working copy into the private
// devmode with the 16 characters the device keeps, never half of a surrogate pair, terminated and
// the rest of the field zero.
void CommitJobStorageName(BYTE* pdm, const BYTE* work, size_t offset) {
  // Only the first 16 units are read from the working copy. The whole 514-byte field is then
  // cleared before the kept characters are written.
  constexpr size_t kKept = 16, kField = 257;
  WCHAR name[kKept] = {};
  std::memcpy(name, work + offset, sizeof(name));
  const size_t length = CDriverHelper::KeptTextLength(name, kKept);
  std::memset(pdm + offset, 0, kField * sizeof(WCHAR));
  std::memcpy(pdm + offset, name, length * sizeof(WCHAR));
}

// The printer's restricted-user store name (at most 37 characters); false without one.
bool ReadUserStoreGuid(HANDLE hPrinter, WCHAR* guid) {
  WCHAR full[260];
  if (!CDriverHelper::ReadStoreGuid(hPrinter, full)) return false;
  // The count in lstrcpynW includes the terminator, which is why 38 is passed for 37 characters.
  lstrcpynW(guid, full, 38);
  return true;
}

}  // namespace

// At Apply, copies each tab's byte ranges from the working devmode into the private devmode in a
// fixed order, with a snapshot of all selections after each committed tab. Without a CommonUIProp
// parameter or a private devmode it does nothing.
void CUIPlugin::CommitPagesToDevmode() {
  POEMCUIPPARAM param = m_featureModel.m_param;
  if (!param || !param->pOEMDM) return;
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  BYTE* work = m_featureModel.m_workingDevmode;
  // While job storage is inactive, each snapshot also commits the user name. The job-storage step
  // passes false because it commits both names itself.
  auto snapshot = [&](bool userName) {
    m_featureModel.SnapshotAllSelections();
    if (userName && !CDriverHelper::IsJobStorageActive(pdm)) CommitJobStorageName(pdm, work, kOffJobUserName);
  };
  // 1. The public paper fields as the paper table gives them; a paper the table does not list
  // (a custom size) keeps its own dimensions.
  if (DEVMODEW* dm = param->pPublicDM) {
    LONG width = 0, height = 0;
    if (m_featureModel.LookupPaperDimensions(static_cast<WORD>(dm->dmPaperSize), &width, &height, &m_sheet)) {
      dm->dmPaperWidth = static_cast<short>(width);
      dm->dmPaperLength = static_cast<short>(height);
    }
    // The private and working devmodes get the same paper fields, so later section copies don't
    // bring back the old size.
    for (BYTE* block : {pdm, work}) {
      SetField<short>(block, kOffPaperSize, dm->dmPaperSize);
      SetField<short>(block, kOffPaperLength, dm->dmPaperLength);
      SetField<short>(block, kOffPaperWidth, dm->dmPaperWidth);
    }
  }
  // 2. Paper/Quality.
  if (m_paperMedia) m_paperMedia->ApplyRollPaperSize(&m_pageContexts[4]);
  CommitSection(pdm, work, {{kOffExtras, kOffExtras + 12}, {kOffDuplex, kOffDuplex + 2}, {3060, 3968},
                            {kOffSourcePairs, 5672}});
  snapshot(true);
  // 3. Finishing: the layout and finishing sections.
  CommitSection(pdm, work, {{48, 54}, {104, 108}, {1852, 1912}, {kOffFinishingFlags, kOffFinishingFlags + 100}});
  snapshot(true);
  // 4. Effects, whenever its page was shown.
  if (m_effectsShown) {
    CommitSection(pdm, work, {{236, 1804}, {1808, 1832}, {1840, 1852}});
    if (m_effects.m_watermarkListChanged) m_effects.m_watermarks.SyncUserPool(param);
    snapshot(true);
  }
  // 5. The settings switches.
  CommitSection(pdm, work, {{kOffSendAsBitmap, kOffSendAsBitmap + 8}});
  // 6. Job storage.
  if (CDriverHelper::IsJobStorageActive(pdm) || Field<DWORD>(pdm, kOffJobRetentionInstalled)) {
    CommitSection(pdm, work, {{1912, 1928}, {2956, 3060}});
    CommitJobStorageName(pdm, work, kOffJobUserName);
    CommitJobStorageName(pdm, work, kOffJobName);
    WCHAR guid[38];
    if (ReadUserStoreGuid(param->hPrinter, guid)) {
      // The store's ShowJobStorageDlg setting becomes 1 or 0, taken from the working copy's DWORD
      // at byte 3044.
      BYTE show = Field<DWORD>(work, 3044) ? 1 : 0;
      CDriverHelper::WriteMakerSetting(guid, u"ShowJobStorageDlg", &show, 1);
    }
    snapshot(false);
  }
  // 7. Colour.
  if (Field<DWORD>(pdm, kOffColorMode) == 2) {
    CommitSection(pdm, work, {{128, 236}});
    snapshot(true);
  }
  // 8. Output: its settings are the core driver's; only the snapshot.
  if (m_featureModel.m_outputTab) snapshot(false);
  // 9. Accounting: the application and accounting texts.
  if (m_featureModel.m_accountingTab) {
    CommitSection(pdm, work, {{kOffAppDescription, kOffHelpPath}});
    snapshot(false);
  }
  // 10. Printing Shortcuts.
  if (Field<DWORD>(pdm, kOffShortcutShown) == 1) {
    // For a custom shortcut, the working copy's name is replaced by string 4265, with "Custom
    // Print Settings" as fallback, before the section is committed.
    if (Field<DWORD>(work, kOffShortcutCustom)) {
      WCHAR custom[256] = {};
      if (!m_featureModel.LoadStringById(4265, custom) || !custom[0]) lstrcpynW(custom, u"Custom Print Settings", 256);
      custom[255] = 0;
      // The field is cleared first, and at most its size minus 2 bytes are copied, so the name
      // stays terminated.
      std::memset(work + kOffShortcutName, 0, kOffShortcutCustom - kOffShortcutName);
      std::memcpy(work + kOffShortcutName, custom,
                  std::min<size_t>(static_cast<size_t>(lstrlenW(custom)) * 2, kOffShortcutCustom - kOffShortcutName - 2));
    }
    CommitSection(pdm, work, {{kOffShortcutShown, kOffAppDescription}});
    snapshot(true);
  }
  // 11. The printer-data switches and the quick-set name.
  m_featureModel.CopySettingsToDevmode();
  // The quick-set field holds 82 units. The name is cut at 81 characters and the field is zeroed
  // first, so it stays terminated.
  WCHAR name[83] = {};
  m_quickSets.CopyCurrentName(name);
  name[81] = 0;
  std::memset(pdm + kOffQuickSetName, 0, 82 * 2);
  std::memcpy(pdm + kOffQuickSetName, name, static_cast<size_t>(lstrlenW(name)) * 2);
}

// Sets the printer's print processor to the component file name without its extension, through
// level 2. The call is made only when the current name differs, compared case-insensitively, and
// the result is TRUE when they already match.
BOOL CUIPlugin::SetDriverPrintProcessor(LPCWSTR printerName) {
  if (!m_devmodeHelper || !printerName) return FALSE;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return FALSE;
  BOOL result = FALSE;
  PRINTER_INFO_2W* info = nullptr;
  if (m_localHelper.GetPrinterInfo2(printer, nullptr, nullptr, &info) && info) {
    WCHAR name[30];
    ReadComponentFileName(printer, u"Component_F_B", u"jobproc.DLL", name);
    if (WCHAR* dot = wcsrchr16(name, u'.')) *dot = 0;
    result = TRUE;
    if (!info->pPrintProcessor || _wcsicmp(info->pPrintProcessor, name) != 0) {
      // name is a local buffer, and SetPrinterW reads it before the function returns.
      info->pPrintProcessor = name;
      result = SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0);
    }
  }
  LocalFree(info);
  ClosePrinter(printer);
  return result;
}

// With InstallationComplete set to 1, runs the printer properties and then a prompted
// document-properties pass on the current default devmode. The edited devmode is stored as the
// default through level 8. The result is TRUE only when that store succeeds.
BOOL CUIPlugin::RebuildDefaultDevmode(LPCWSTR printerName) {
  if (!printerName) return FALSE;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return FALSE;
  BOOL result = FALSE;
  DWORD one = 1;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&one),
                      4) == ERROR_SUCCESS) {
    PrinterPropertiesW(nullptr, printer);
    // With null devmodes and a mode of 0, DocumentPropertiesW returns the size the devmode buffers
    // need.
    LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(printerName), nullptr, nullptr, 0);
    BYTE* current = size > 0 ? static_cast<BYTE*>(LocalAlloc(LPTR, static_cast<size_t>(size))) : nullptr;
    BYTE* edited = size > 0 ? static_cast<BYTE*>(LocalAlloc(LPTR, static_cast<size_t>(size))) : nullptr;
    auto* dmCurrent = reinterpret_cast<DEVMODEW*>(current);
    auto* dmEdited = reinterpret_cast<DEVMODEW*>(edited);
    // DM_IN_PROMPT shows the document properties dialog, and only IDOK lets the edited devmode be
    // stored.
    if (current && edited &&
        DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(printerName), dmCurrent, nullptr, DM_OUT_BUFFER) ==
            IDOK &&
        DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(printerName), dmEdited, dmCurrent,
                            DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) == IDOK) {
      PRINTER_INFO_8W info8{dmEdited};
      result = SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info8), 0);
    }
    LocalFree(current);
    LocalFree(edited);
  }
  // InstallationComplete is set back to 0 even when setting it to 1 failed.
  DWORD zero = 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4);
  if (!m_localHelper.IsPostScriptDevmode(printer)) {
    DWORD type = 0, needed = 0, value = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"TalvUpdateNow"), &type, reinterpret_cast<LPBYTE>(&value),
                        sizeof(value), &needed) == ERROR_SUCCESS &&
        value != 0) {
      value = 0;
      SetPrinterDataW(printer, const_cast<LPWSTR>(u"TalvUpdateNow"), type, reinterpret_cast<LPBYTE>(&value), needed);
    }
  }
  ClosePrinter(printer);
  return result;
}

