// The plug-in object's property sheets: the two sheet entries, the pages they add, the start page
// and the commit of the tabs into the private devmode at Apply.
#include <cstring>
#include <new>

#include "../config/ProcessMarks.h"
#include "../pages/CAboutPage.h"
#include "../pages/CAccountingPage.h"
#include "../pages/CColorPage.h"
#include "../pages/CDocCentricPage.h"
#include "../pages/CJobStoragePage.h"
#include "../pages/COutputPage.h"
#include "../pages/CPaperMediaPage.h"
#include "CModuleRef.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PrivateDevmode.h"

using namespace PrivateDevmode;

namespace {

template <typename T>
T Field(const BYTE* pdm, size_t offset) {
  T v;
  std::memcpy(&v, pdm + offset, sizeof(T));
  return v;
}

template <typename T>
void SetField(BYTE* pdm, size_t offset, T v) {
  std::memcpy(pdm + offset, &v, sizeof(T));
}

DWORD ReadPrinterDword(HANDLE hPrinter, LPCWSTR name, DWORD* value) {
  DWORD type = 0, needed = 0;
  return GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value), sizeof(DWORD),
                         &needed);
}

}  // namespace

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

LONG_PTR CUIPlugin::OnDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  // Extension hooks of the sheet come with the hook-list file; without them the native items stay
  // unless the driver hides them.
  return PropSheetCallback(info, lParam, 1);
}

LONG_PTR CUIPlugin::OnDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (info && info->Reason == PROPSHEETUI_REASON_INIT && lParam && m_featureModel.m_pdl == 0 &&
      m_localHelper.IsPostScriptDevmode(reinterpret_cast<POEMUIPSPARAM>(lParam)->hPrinter)) {
    m_featureModel.m_pdl = PDL_PS;
  }
  return PropSheetCallback(info, lParam, 2);
}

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
      // The core driver frees the option tree of the sheet's CommonUIProp after this: nothing may
      // reach it through the feature model any more.
      m_featureModel.m_param = nullptr;
      result = 1;
      break;
    case PROPSHEETUI_REASON_SET_RESULT:
      result = lParam ? reinterpret_cast<PSETRESULT_INFO>(lParam)->Result : 0;
      break;
    default: result = 0; break;
  }
  info->Result = static_cast<ULONG_PTR>(result);
  return result;
}

int CUIPlugin::BuildPages(PROPSHEETPAGEW* pages, POEMUIPSPARAM params, DWORD kind) {
  auto* pdm = static_cast<BYTE*>(params->pOEMDM);
  LANGID language = GetUserDefaultUILanguage();
  bool rtl = PRIMARYLANGID(language) == LANG_ARABIC || PRIMARYLANGID(language) == LANG_HEBREW;
  m_featureModel.m_rightToLeft = rtl ? 1 : 0;
  int count = 0;
  auto add = [&](TabPageContext& context, CTabData* tab, WORD ltr, WORD rtlId, DWORD titleId, LPCWSTR fallback) {
    context.tab = tab;
    context.featureModel = &m_featureModel;
    context.driverUI = m_driverUI;
    context.preview = m_sheetPreview;
    context.settings = &m_sheet;
    context.rules = &m_helperXml;
    context.plugin = this;
    context.position = count;
    tab->SetStringModule(m_statusModule);
    tab->m_sheetParams = params;
    if (!m_featureModel.LoadStringById(titleId, context.title) || !context.title[0]) {
      lstrcpynW(context.title, fallback, 50);
    } else {
      context.title[49] = 0;
    }
    PROPSHEETPAGEW& p = pages[count++];
    std::memset(&p, 0, sizeof(p));
    p.dwSize = sizeof(PROPSHEETPAGEW);
    p.dwFlags = PSP_USETITLE;
    p.hInstance = static_cast<HINSTANCE>(params->hModule);
    p.pszTemplate = MAKEINTRESOURCEW(rtl ? rtlId : ltr);
    p.pfnDlgProc = &CUIPlugin::TabPageProc;
    p.lParam = reinterpret_cast<LPARAM>(&context);
    p.pszTitle = context.title;
  };
  m_featureModel.SetStringModule(m_statusModule);
  if (kind == 2) {
    if (!CreateTabObjects()) return -1;
    add(m_pageContexts[1], m_about, IDD_DLG_ABOUTPAGE, IDD_DLG_ABOUTPAGE_RTL, IDS_TAB_ABOUT, u"About");
    return count;
  }
  if (!m_color && !CreateTabObjects()) return -1;
  if (!pdm) return count;
  // Pages in their order; the Output, Accounting and Services pages come with the tests that
  // decide them, the Effects page for large-format printers with the model's printer class.
  if (Field<WORD>(pdm, kOffShortcutShown) != 0) {
    add(m_pageContexts[7], m_docCentric, IDD_DLG_DOC_CENTRIC_UI, IDD_DLG_DOC_CENTRIC_UI_RTL, IDS_TAB_SHORTCUTS,
        u"Printing Shortcuts");
  }
  add(m_pageContexts[4], m_paperMedia, IDD_DLG_PAPER_MEDIA, IDD_DLG_PAPER_MEDIA_RTL, IDS_TAB_PAPER_QUALITY,
      u"Paper/Quality");
  if (Field<DWORD>(pdm, kOffAdvancedMode) == 3) {
    add(m_pageContexts[2], m_effectsTab, IDD_DLG_EFFECTSPAGE, IDD_DLG_EFFECTSPAGE_RTL, IDS_TAB_EFFECTS, u"Effects");
  }
  add(m_finishingContext, m_finishingTab, IDD_DLG_FINISHINGPAGE, IDD_DLG_FINISHINGPAGE_RTL, IDS_TAB_FINISHING,
      u"Finishing");
  if (CDriverHelper::IsJobStorageActive(pdm)) {
    add(m_pageContexts[3], m_jobStorage, IDD_DLG_JOBSTORAGEPAGE, IDD_DLG_JOBSTORAGEPAGE_RTL, IDS_TAB_JOB_STORAGE,
        u"Job Storage");
  }
  if (Field<DWORD>(pdm, kOffColorMode) == 2 && Field<DWORD>(pdm, kOffEnhancedPcl5Tab) != 2) {
    DWORD disable = 0;
    if (ReadPrinterDword(params->hPrinter, u"TalvDisableColor", &disable) == ERROR_SUCCESS) {
      if (LOWORD(disable)) {
        m_color->m_colorDisabled = 1;
      } else if (HIWORD(disable)) {
        SetField<DWORD>(pdm, 184, 0);  // PrintColorAsGray
      }
    }
    add(m_pageContexts[0], m_color, IDD_DLG_COLORPAGE, IDD_DLG_COLORPAGE_RTL, IDS_TAB_COLOR, u"Color");
  }
  return count;
}

LONG_PTR CUIPlugin::OnSheetInit(PPROPSHEETUI_INFO info, POEMUIPSPARAM params, DWORD kind) {
  if (!params) return -1;
  const BOOL ticketConversion = IsProcessingCalvet();
  if (IsNativeUIHidden(params->pPrinterName, params->hPrinter)) return 1;
  PROPSHEETPAGEW pages[10];
  int count = BuildPages(pages, params, kind);
  if (count < 0) return -1;
  auto* block = static_cast<SheetPageBlock*>(HeapAlloc(params->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(SheetPageBlock)));
  if (!block) return -1;
  params->pOEMUserData = block;
  auto* pdm = static_cast<BYTE*>(params->pOEMDM);
  if (kind == 1 && pdm) {
    std::memcpy(pdm + kOffHelpPath, m_sheet.helpPath, sizeof(m_sheet.helpPath));
    reinterpret_cast<WCHAR*>(pdm + kOffHelpPath)[255] = 0;
  }
  block->pfnComPropSheet = info->pfnComPropSheet;
  block->hComPropSheet = info->hComPropSheet;
  block->kind = kind;
  LONG_PTR result = 0;
  for (int i = 0; i < count; ++i) {
    LONG_PTR page = info->pfnComPropSheet
                        ? info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                reinterpret_cast<LPARAM>(&pages[i]), 0)
                        : 0;
    // A null page is no page either.
    if (page <= 0) return -1;
    block->pages[i] = reinterpret_cast<HANDLE>(page);
    result = 1;
  }
  info->UserData = reinterpret_cast<ULONG_PTR>(params);
  info->Result = 0;
  if (kind != 1 || !pdm) return result;

  // The start page: chosen once after installation, then the page last used.
  DWORD complete = 1;
  if (ReadPrinterDword(params->hPrinter, u"InstallationComplete", &complete) == ERROR_SUCCESS && complete == 0 &&
      !ticketConversion && Field<DWORD>(pdm, kOffStartPageChosen) == 0) {
    SetField<DWORD>(pdm, kOffStartPageChosen, 1);
    SetField<DWORD>(pdm, kOffStartPage, Field<WORD>(pdm, kOffShortcutShown) ? IDS_TAB_SHORTCUTS : IDS_TAB_PAPER_QUALITY);
  }
  WCHAR startTitle[256] = {};
  if (!m_featureModel.LoadStringById(Field<DWORD>(pdm, kOffStartPage), startTitle)) startTitle[0] = 0;
  int found = -1;
  for (int i = 0; i < count && startTitle[0]; ++i) {
    if (lstrcmpW(pages[i].pszTitle, startTitle) == 0) {
      found = i;
      break;
    }
  }
  if (found >= 0 && !ticketConversion && !m_featureModel.m_startOnStandardPage) {
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, reinterpret_cast<LPARAM>(block->pages[found]), 0);
  } else {
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, 0, SSP_STDPAGE1);
  }
  m_featureModel.m_pagePosition = found;
  return result;
}

void CUIPlugin::CommitPagesToDevmode() {
  POEMCUIPPARAM param = m_featureModel.m_param;
  if (!param || !param->pOEMDM) return;
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  // The public paper fields as the paper table gives them, kept in the private devmode too. The
  // tabs' own sections are committed by the tabs' pages.
  if (DEVMODEW* dm = param->pPublicDM) {
    LONG width = 0, height = 0;
    if (!m_featureModel.LookupPaperDimensions(static_cast<WORD>(dm->dmPaperSize), &width, &height, &m_sheet)) {
      width = height = 0;
    }
    dm->dmPaperWidth = static_cast<short>(width);
    dm->dmPaperLength = static_cast<short>(height);
    SetField<short>(pdm, kOffPaperSize, dm->dmPaperSize);
    SetField<short>(pdm, kOffPaperLength, dm->dmPaperLength);
    SetField<short>(pdm, kOffPaperWidth, dm->dmPaperWidth);
  }
}

INT_PTR CALLBACK CUIPlugin::TabPageProc(HWND page, UINT msg, WPARAM, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
    if (msg == WM_INITDIALOG) {
      context = reinterpret_cast<TabPageContext*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
      if (context && context->tab) context->tab->m_pageWindow = page;
      return TRUE;
    }
    if (msg != WM_NOTIFY || !context || !lParam) return FALSE;
    CFeatureModel& model = *context->featureModel;
    switch (reinterpret_cast<NMHDR*>(lParam)->code) {
      case PSN_SETACTIVE:
        if (context->position > model.m_pagePosition) model.m_pagePosition = context->position;
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return TRUE;
      case PSN_APPLY:
        // Every created page hears Apply; the highest activated one commits, so it runs once.
        if (context->position == model.m_pagePosition) context->plugin->CommitPagesToDevmode();
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      default: return FALSE;
    }
  });
}
