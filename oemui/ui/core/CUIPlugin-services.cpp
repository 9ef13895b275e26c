// The plug-in object's services bridge: whether the document sheet shows the Services page,
// devtools loaded for it and unloaded with the sheet, the printer fields of the sheet settings,
// the release of a sheet's buffers and the activation contexts of drvpanel's manifest.
#include <cstring>
#include <new>

#include "CDriverIniFile.h"
#include "CUIPlugin.h"

namespace {

// These are two slots, indexed by sheet kind minus one; kind 1 is the document sheet and kind 2
// the device sheet. INVALID_HANDLE_VALUE marks an empty slot. The slots are globals in the module,
// so every CUIPlugin object shares them.
HANDLE g_activationContexts[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};

// The read succeeds only when exactly four bytes come back. A value of any other size fails, and
// *value is left as it was.
bool ReadDword(HANDLE hPrinter, LPCWSTR name, DWORD* value) {
  DWORD type = 0, needed = 0, v = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&v), sizeof(v), &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof(v)) {
    return false;
  }
  *value = v;
  return true;
}

}  // namespace

// The Services page is wanted only when all of these hold: the driver UI interface is there,
// InstallationComplete reads exactly 0, the PSAlignmentFile setting is non-empty and names a
// dependent file, and TalvServicesTab does not have a low word of 0. Further checks on the
// feature's keywords follow.
BOOL CUIPlugin::IsServicesTabWanted(POEMUIPSPARAM params, CHAR* baseName) {
  if (!m_driverUI || !params || !baseName) return FALSE;
  // baseName is cleared before the checks. Once the setting has been read it keeps the name, even
  // if a later check turns the page off.
  baseName[0] = 0;
  DWORD complete = 1;
  if (!ReadDword(params->hPrinter, u"InstallationComplete", &complete) || complete != 0) return FALSE;
  DWORD needed = 0, options = 0;
  CHAR name[16] = {};
  if (FAILED(m_driverUI->DrvGetDriverSetting(params->poemuiobj, "PSAlignmentFile", name, sizeof(name), &needed,
                                             &options))) {
    return FALSE;
  }
  // The setting may fill all 16 bytes. Forcing the last one to zero keeps the name terminated for
  // the copy and the conversion.
  name[15] = 0;
  if (!name[0]) return FALSE;
  std::memcpy(baseName, name, sizeof(name));
  WCHAR wide[16] = {};
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 16);
  BOOL wanted = m_localHelper.IsDependentFile(params->hPrinter, wide) ? TRUE : FALSE;
  DWORD servicesTab = 0;
  // A missing TalvServicesTab value leaves the page on. Only a value that is present with a low
  // word of 0 turns it off.
  if (wanted && ReadDword(params->hPrinter, u"TalvServicesTab", &servicesTab) && LOWORD(servicesTab) == 0) {
    wanted = FALSE;
  }
  POEMCUIPPARAM tree = m_featureModel.m_param;
  if (!wanted || !tree) return wanted;
  // Nothing but the web server and the colour log would be left without the web server's address.
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  // Only whether this query succeeds matters. The keyword list is freed at once, and both
  // variables are reset before they are reused for the next feature.
  bool lumbrook = m_localHelper.GetFeatureOptionKeywords(tree, u"QXLumbrook", &keywords, &count, 1) == HR_OK;
  CDriverHelper::FreeStringArray(keywords, count);
  keywords = nullptr;
  count = 0;
  m_localHelper.GetFeatureOptionKeywords(tree, u"PSServicesOption", &keywords, &count, 1);
  // For example, if the only keywords are EmbeddedServer and QXColorUsageLogFile1 and no address
  // can be offered, `other` stays false and the page is dropped. Any other keyword keeps the page.
  // The 19 is the length of the "QXColorUsageLogFile" prefix.
  if (!lumbrook && !m_localHelper.CanOfferEwsAddress(params->hPrinter)) {
    bool other = false;
    for (DWORD i = 0; i < count && !other; ++i) {
      other = _wcsicmp(keywords[i], u"EmbeddedServer") != 0 && _wcsicmp(keywords[i], u"QXServiceFileNameEnd") != 0 &&
              _wcsnicmp(keywords[i], u"QXColorUsageLogFile", 19) != 0;
    }
    if (!other) wanted = FALSE;
  }
  // A LaunchToolBox option keeps the page only when a toolbox path exists. The loop stops at the
  // first such keyword.
  for (DWORD i = 0; i < count && wanted; ++i) {
    if (_wcsicmp(keywords[i], u"LaunchToolBox") == 0) {
      if (!m_localHelper.HasToolboxPath(params->hPrinter)) wanted = FALSE;
      break;
    }
  }
  CDriverHelper::FreeStringArray(keywords, count);
  return wanted;
}

// Loads the services module for the printer and lets its ServicesInit export fill the page. An
// earlier host is torn down first. When this returns FALSE, the partly built m_servicesHost stays
// in place until DeinitServicesPage runs, which BuildPages does at once.
BOOL CUIPlugin::InitServicesPage(PROPSHEETPAGEW* page, LPCSTR baseName, POEMUIPSPARAM params) {
  if (!params) return FALSE;
  DeinitServicesPage();
  m_servicesHost = new (std::nothrow) ServicesHostRecord{};
  if (!m_servicesHost) return FALSE;
  m_servicesHost->module = new (std::nothrow) CServicesModule(params->pPrinterName, baseName);
  if (!m_servicesHost->module || !m_servicesHost->module->IsValid()) return FALSE;
  auto init = reinterpret_cast<PFN_ServicesInit>(m_servicesHost->module->GetProc("ServicesInit"));
  auto deInit = reinterpret_cast<PFN_ServicesDeInit>(m_servicesHost->module->GetProc("ServicesDeInit"));
  if (!page) return FALSE;
  std::memset(page, 0, sizeof(*page));
  page->dwSize = sizeof(PROPSHEETPAGEW);
  page->dwFlags = PSP_USEICONID;
  if (!init || !deInit) return FALSE;
  LPCWSTR given = nullptr;
  // ServicesInit writes the page's instance, dialog procedure and lParam directly into the
  // PROPSHEETPAGEW.
  BOOL answered = init(m_servicesHost->module, params, m_featureModel.m_param, m_driverUI, &page->hInstance,
                       &page->pfnDlgProc, &page->lParam, &given);
  // devtools' own template choice is not used: the page always shows template 206.
  page->pszTemplate = MAKEINTRESOURCEW(206);
  page->dwFlags |= PSP_USETITLE;
  // The lParam that ServicesInit chose is kept so that DeinitServicesPage can pass the same value
  // back to ServicesDeInit.
  m_servicesHost->deInit = deInit;
  m_servicesHost->pageParam = page->lParam;
  return answered ? TRUE : FALSE;
}

// ServicesDeInit runs before Unload, because that function's code lives in the module being
// unloaded.
void CUIPlugin::DeinitServicesPage() {
  if (!m_servicesHost) return;
  if (m_servicesHost->deInit) m_servicesHost->deInit(m_servicesHost->pageParam);
  if (m_servicesHost->module) {
    m_servicesHost->module->Unload();
    delete m_servicesHost->module;
  }
  delete m_servicesHost;
  m_servicesHost = nullptr;
}

// Resets all of these sheet fields before filling them. A failed printer query then leaves empty
// strings and zero attributes, and a missing version block leaves both version words at 0.
void CUIPlugin::GetStatusDllVersion(HANDLE hPrinter) {
  m_sheet.portName[0] = m_sheet.printProcessor[0] = m_sheet.helpPath[0] = 0;
  m_sheet.serverName[0] = m_sheet.printProcessorName[0] = 0;
  m_sheet.attributes = 0;
  PRINTER_INFO_2W* info = nullptr;
  if (m_localHelper.GetPrinterInfo2(hPrinter, nullptr, nullptr, &info) && info) {
    if (info->pPortName) lstrcpynW(m_sheet.portName, info->pPortName, 256);
    // The limit of 252 characters plus the 4 of ".dll" stays under 256, the copy limit used for
    // the other names.
    if (info->pPrintProcessor && lstrlenW(info->pPrintProcessor) < 252) {
      lstrcpynW(m_sheet.printProcessor, info->pPrintProcessor, std::size(m_sheet.printProcessor));
      StrCatBuffW(m_sheet.printProcessor, u".dll", std::size(m_sheet.printProcessor));
    }
    if (info->pPrintProcessor) lstrcpynW(m_sheet.printProcessorName, info->pPrintProcessor, 256);
    m_sheet.attributes = info->Attributes;
    if (info->pServerName) lstrcpynW(m_sheet.serverName, info->pServerName, 256);
  }
  LocalFree(info);
  WCHAR* help = nullptr;
  if (m_localHelper.GetHtmlHelpPath(hPrinter, &help) == 1 && help) lstrcpynW(m_sheet.helpPath, help, 256);
  LocalFree(help);

  m_sheet.statusVersionMS = m_sheet.statusVersionLS = 0;
  WCHAR name[30];
  ReadComponentFileName(hPrinter, u"Component_R_B", u"statres.DLL", name);
  WCHAR* path = nullptr;
  if (m_localHelper.GetDriverFilePath(hPrinter, &path, name) && path) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    BYTE* block = size ? static_cast<BYTE*>(LocalAlloc(LPTR, size)) : nullptr;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\" yields VS_FIXEDFILEINFO. Checking its length keeps the code from reading
    // past a short block.
    if (block && GetFileVersionInfoW(path, 0, size, block) &&
        VerQueryValueW(block, u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) && fixed &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
      m_sheet.statusVersionMS = fixed->dwFileVersionMS;
      m_sheet.statusVersionLS = fixed->dwFileVersionLS;
    }
    LocalFree(block);
  }
  LocalFree(path);
}

// Frees the per-sheet buffers and the OEM user-data block in every case and forgets m_sheetParams.
// Only kind 1 also frees the baseline node list and tears down the Services page.
void CUIPlugin::ReleaseSheetBuffers(DWORD kind) {
  // Each member is reached through a void**, so one loop can free and null pointers of different
  // types.
  for (void** list : {reinterpret_cast<void**>(&m_sheet.papers), reinterpret_cast<void**>(&m_sheet.paperSizes),
                      reinterpret_cast<void**>(&m_sheet.bins), reinterpret_cast<void**>(&m_sheet.binNames),
                      reinterpret_cast<void**>(&m_sheet.mediaTypes), reinterpret_cast<void**>(&m_sheet.mediaTypeNames)}) {
    LocalFree(*list);
    *list = nullptr;
  }
  m_sheet.paperCount = m_sheet.binCount = m_sheet.mediaTypeCount = 0;
  if (kind == 1) CFeatureModel::FreeNodeList(&m_featureModel.m_baselineHead, &m_featureModel.m_baselineTail);
  LocalFree(m_featureModel.m_textBuffer1);
  LocalFree(m_featureModel.m_textBuffer2);
  m_featureModel.m_textBuffer1 = m_featureModel.m_textBuffer2 = nullptr;
  m_effects.FreeWatermarkLists();
  if (kind == 1) DeinitServicesPage();
  // OnSheetInit allocated this block on the sheet's OEM heap. Its pointer is cleared so the sheet
  // parameters hold no freed block.
  if (m_sheetParams && m_sheetParams->pOEMUserData && m_sheetParams->hOEMHeap) {
    HeapFree(m_sheetParams->hOEMHeap, HEAP_NO_SERIALIZE, m_sheetParams->pOEMUserData);
    m_sheetParams->pOEMUserData = nullptr;
  }
  m_sheetParams = nullptr;
}

// Builds an activation context from the manifest resource `resourceId` of `module`. While
// GetModuleFileNameW truncates the path, the buffer doubles, from 260 units up to 133120 over ten
// tries. The result is INVALID_HANDLE_VALUE on failure.
HANDLE CUIPlugin::CreateModuleActivationContext(HMODULE module, WORD resourceId) {
  DWORD capacity = MAX_PATH;
  WCHAR* path = nullptr;
  for (int attempt = 0; attempt < 10; ++attempt, capacity *= 2) {
    delete[] path;
    path = new (std::nothrow) WCHAR[capacity];
    if (!path) return INVALID_HANDLE_VALUE;
    DWORD length = GetModuleFileNameW(module, path, capacity);
    if (length == 0) break;
    // A length equal to the capacity means the path was truncated, so only a shorter result is
    // used.
    if (length < capacity) {
      ACTCTXW context{};
      context.cbSize = sizeof(context);
      context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
      context.lpSource = path;
      context.lpResourceName = MAKEINTRESOURCEW(resourceId);
      HANDLE handle = CreateActCtxW(&context);
      delete[] path;
      return handle;
    }
  }
  delete[] path;
  return INVALID_HANDLE_VALUE;
}

// TRUE means a context was created by this call. FALSE covers both an invalid kind and a slot that
// is already filled.
BOOL CUIPlugin::EnsureActivationContext(DWORD kind) {
  if (kind != 1 && kind != 2) return FALSE;
  HANDLE& slot = g_activationContexts[kind - 1];
  if (slot != INVALID_HANDLE_VALUE) return FALSE;
  slot = CreateModuleActivationContext(g_module, 2);
  return slot != INVALID_HANDLE_VALUE;
}

// Returns the context for the kind, creating it on first use. A failed creation leaves the slot
// empty, so each later call tries again, and the caller may receive INVALID_HANDLE_VALUE.
HANDLE CUIPlugin::GetActivationContext(DWORD kind) {
  if (kind != 1 && kind != 2) return nullptr;
  EnsureActivationContext(kind);
  return g_activationContexts[kind - 1];
}

void CUIPlugin::ReleaseActivationContexts() {
  for (HANDLE& context : g_activationContexts) {
    // Only real handles are released. Every slot goes back to empty, so a later
    // GetActivationContext creates a new context.
    if (context != INVALID_HANDLE_VALUE && context) ReleaseActCtx(context);
    context = INVALID_HANDLE_VALUE;
  }
}
