// The plug-in object: lifetime, interface slots, colour profiles and document events.
#include "CUIPlugin.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "../pages/CAboutPage.h"
#include "../pages/accounting/CAccountingPage.h"
#include "../pages/CColorPage.h"
#include "../pages/shortcuts/CDocCentricPage.h"
#include "../pages/CJobStoragePage.h"
#include "../pages/COutputPage.h"
#include "../pages/CPaperMediaPage.h"
#include "CDriverIniFile.h"
#include "CFontInstaller.h"
#include "DialogIds.h"
#include "CJobPromptBridge.h"
#include "CModuleRef.h"

using platform::GuardedHr;

// Compared in the destructor so that a UI module that is this module itself is not passed to
// FreeLibrary.
HMODULE g_module = nullptr;
// Raised in each constructor and lowered in each destructor.
LONG g_liveObjects = 0;
// Changed only by LockServer.
LONG g_serverLocks = 0;

CUIPlugin::CUIPlugin() {
  // Zeroing m_sheet leaves the list pointers null, so the destructor's LocalFree loop skips lists
  // that were never filled.
  std::memset(&m_sheet, 0, sizeof(m_sheet));
  // nothrow: if this allocation fails, GetInfo, DevMode and DocumentEvent return E_FAIL instead of
  // using the helper.
  m_devmodeHelper = new (std::nothrow) CDriverHelper();
  InterlockedIncrement(&g_liveObjects);
}

CUIPlugin::~CUIPlugin() {
  if (m_driverUI) m_driverUI->Release();
  if (m_statusModule) FreeLibrary(m_statusModule);
  // m_uiModule is not freed when it is g_module, so this module does not unload its own handle.
  if (m_uiModule && m_uiModule != g_module) FreeLibrary(m_uiModule);
  FreeHookLists();
  for (void* list : {static_cast<void*>(m_sheet.papers), static_cast<void*>(m_sheet.paperSizes),
                     static_cast<void*>(m_sheet.paperNames), static_cast<void*>(m_sheet.bins),
                     static_cast<void*>(m_sheet.binNames), static_cast<void*>(m_sheet.mediaTypes)}) {
    if (list) LocalFree(list);
  }
  delete m_devmodeHelper;
  DeleteTabObjects();
  if (m_coreHelper) m_coreHelper->Release();
  InterlockedDecrement(&g_liveObjects);
}

STDMETHODIMP CUIPlugin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // All three IIDs return the same IPrintOemUI2 pointer and add a reference.
  if (riid == IID_IUnknown || riid == IID_IPrintOemUI || riid == IID_IPrintOemUI2) {
    *ppv = static_cast<IPrintOemUI2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUIPlugin::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CUIPlugin::Release() {
  LONG n = InterlockedDecrement(&m_refs);
  // The return value is the decremented local, so no member is read after delete this.
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP CUIPlugin::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    if (!m_devmodeHelper) return E_FAIL;
    // The request for helper interfaces is answered here with IPrintCoreHelper. Every other mode
    // is passed to the devmode helper.
    if (dwMode == OEMGI_GETREQUESTEDHELPERINTERFACES) {
      if (!pBuffer || cbSize < sizeof(DWORD)) return E_FAIL;
      DWORD wanted = OEMPUBLISH_IPRINTCOREHELPER;
      std::memcpy(pBuffer, &wanted, sizeof(wanted));
      if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
      return S_OK;
    }
    return m_devmodeHelper->GetInfo(dwMode, pBuffer, cbSize, pcbNeeded) ? S_OK : E_FAIL;
  });
}

STDMETHODIMP CUIPlugin::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    if (!m_devmodeHelper) return E_FAIL;
    return m_devmodeHelper->DevMode(dwMode, pOemDMParam) ? S_OK : E_FAIL;
  });
}

STDMETHODIMP CUIPlugin::PublishDriverInterface(IUnknown* pIUnknown) {
  return GuardedHr([&]() -> HRESULT {
    if (!pIUnknown) return E_FAIL;
    HRESULT hr = S_OK;
    // The first call with no driver UI returns S_OK as soon as IPrintOemDriverUI is obtained,
    // without asking for the core helper. A later call then asks for the core helper. If the
    // driver UI query fails, the core helper query still runs, and its success turns hr back into
    // S_OK.
    if (!m_driverUI) {
      hr = pIUnknown->QueryInterface(IID_IPrintOemDriverUI, reinterpret_cast<void**>(&m_driverUI));
      if (SUCCEEDED(hr)) return S_OK;
      m_driverUI = nullptr;
      hr = E_FAIL;
    }
    if (!m_coreHelper) {
      hr = pIUnknown->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&m_coreHelper));
      if (FAILED(hr)) {
        m_coreHelper = nullptr;
        return E_FAIL;
      }
    }
    return hr;
  });
}

STDMETHODIMP CUIPlugin::CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    return OnCommonUIProp(dwMode, pOemCUIPParam) ? S_OK : E_FAIL;
  });
}

STDMETHODIMP CUIPlugin::DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    // A count of zero or less gives E_NOTIMPL here, but E_FAIL for the device sheets below.
    return OnDocumentPropertySheets(pPSUIInfo, lParam) > 0 ? S_OK : E_NOTIMPL;
  });
}

STDMETHODIMP CUIPlugin::DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    return OnDevicePropertySheets(pPSUIInfo, lParam) > 0 ? S_OK : E_FAIL;
  });
}

STDMETHODIMP CUIPlugin::DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, PDEVMODEW, PVOID) {
  g_moduleRef.Touch();
  return S_OK;
}

STDMETHODIMP CUIPlugin::DeviceCapabilities(POEMUIOBJ, HANDLE hPrinter, PWSTR, WORD wCapability, PVOID pOutput,
                                           PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld, DWORD* dwResult) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    DWORD answer = OnDeviceCapabilities(hPrinter, wCapability, pOutput, pPublicDM, pOEMDM, dwOld);
    // Bin queries never report fewer than the core driver's count. For example, dwOld 5 with an
    // answer of 3 gives 5.
    if ((wCapability == DC_BINS || wCapability == DC_BINNAMES) && answer < dwOld) answer = dwOld;
    if (dwResult) *dwResult = answer;
    return S_OK;
  });
}

STDMETHODIMP CUIPlugin::UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) {
  return GuardedHr([&]() -> HRESULT { return OnUpgradePrinter(dwLevel, pDriverUpgradeInfo) ? S_OK : E_FAIL; });
}

STDMETHODIMP CUIPlugin::PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    return OnPrinterEvent(pPrinterName, iDriverEvent, dwFlags, lParam) ? S_OK : E_FAIL;
  });
}

STDMETHODIMP CUIPlugin::DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    // OnDriverEvent's value is returned as the HRESULT unchanged.
    return OnDriverEvent(dwDriverEvent, dwLevel, pDriverInfo, lParam);
  });
}

// An underscore and the next character decode to one character: _0 space, _1 '.', _2 '-', _3 '(',
// _4 ')', _5 '+', and __ an underscore. For example, "My_0Profile_1icc" becomes "My Profile.icc".
// n + 1 < capacity leaves room for the terminator, so capacity must be at least 1.
void CUIPlugin::DecodeProfileKeyword(LPCWSTR keyword, WCHAR* name, size_t capacity) {
  size_t n = 0;
  for (const WCHAR* c = keyword; *c && n + 1 < capacity; ++c) {
    if (*c != u'_') {
      name[n++] = *c;
      continue;
    }
    static const WCHAR from[] = u"012345_";
    static const WCHAR to[] = u" .-()+_";
    // A trailing underscore gives no pair and ends the name like an unknown one.
    const WCHAR* hit = c[1] ? wcschr16(from, c[1]) : nullptr;
    if (!hit) break;  // an unknown pair ends the name
    name[n++] = to[hit - from];
    ++c;
  }
  name[n] = 0;
}

STDMETHODIMP CUIPlugin::QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                          ULONG ulQueryMode, VOID* pvProfileData, ULONG* pcbProfileData,
                                          FLONG* pflProfileData) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    // Only device-profile queries with every pointer present are answered; anything else is
    // E_FAIL.
    if (hPrinter == INVALID_HANDLE_VALUE || !poemuiobj || !poemuiobj->pOemUIProcs || !pPublicDM || !pOEMDM ||
        !pcbProfileData || !pflProfileData || ulQueryMode != QCP_DEVICEPROFILE) {
      return E_FAIL;
    }
    OEMCUIPPARAM temporary{};
    // When no sheet is open, a stack parameter block is installed so the feature lookups work. It
    // is removed before returning because it does not outlive this call.
    bool ownParam = !m_featureModel.m_param;
    if (ownParam) {
      temporary.cbSize = 60;
      temporary.poemuiobj = poemuiobj;
      temporary.hPrinter = hPrinter;
      temporary.pPublicDM = pPublicDM;
      temporary.pOEMDM = pOEMDM;
      m_featureModel.m_param = &temporary;
    }
    HRESULT result = E_FAIL;
    WCHAR* space = nullptr;
    WCHAR* keyword = nullptr;
    // ICM is matched case-insensitively. Any other colour space, or a failed lookup, gives E_FAIL
    // with no profile.
    bool icm = m_featureModel.GetFeatureOption(m_featureModel.m_param, u"QXInputColorSpace", &space) == HR_OK &&
               _wcsicmp(space, u"ICM") == 0;
    // The helper XML's macros of the profile may select another profile first.
    if (icm && LoadFeatureXmlFile()) m_helperXml.RunFeatureMacros(u"ICCProfileFileName", nullptr, m_featureModel.m_param);
    // The 255-character limit keeps the decoded name within the 256-WCHAR buffer.
    if (icm && m_featureModel.GetFeatureOption(m_featureModel.m_param, u"QXICCProfileName", &keyword) == HR_OK &&
        lstrlenW(keyword) <= 255) {
      WCHAR name[256];
      DecodeProfileKeyword(keyword, name, 256);
      // The size in bytes includes the terminator. For example, "A.icc" needs (5 + 1) * 2 = 12.
      ULONG bytes = static_cast<ULONG>((lstrlenW(name) + 1) * 2);
      if (*pcbProfileData >= bytes && pvProfileData) {
        lstrcpynW(static_cast<WCHAR*>(pvProfileData), name, static_cast<int>(*pcbProfileData / 2));
        *pflProfileData = QCP_PROFILEDISK;
        result = S_OK;
      } else {
        *pcbProfileData = bytes;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
      }
    }
    LocalFree(space);
    LocalFree(keyword);
    if (ownParam) m_featureModel.m_param = nullptr;
    return result;
  });
}

DWORD CUIPlugin::LoadFeatureXmlFile() {
  // Cleared first, so any failure below leaves the XML marked unloaded.
  m_helperXml.m_loaded = 0;
  POEMCUIPPARAM param = m_featureModel.m_param;
  WCHAR* fileName = nullptr;
  if (!param || m_featureModel.GetFeatureOption(param, u"QXXMLFileUsed", &fileName) != HR_OK) {
    LocalFree(fileName);
    return 0;
  }
  WCHAR* path = nullptr;
  if (m_featureModel.GetDriverFilePath(param->hPrinter, &path, fileName) && path && m_helperXml.Load(path)) {
    m_helperXml.m_loaded = 1;
  }
  LocalFree(path);
  LocalFree(fileName);
  return m_helperXml.m_loaded;
}

std::u16string CUIPlugin::DescriptionOption(LPCWSTR feature) {
  std::u16string option;
  CHAR* narrow = nullptr;
  PCSTR value = nullptr;
  WCHAR* wide = nullptr;
  // The core helper's answer wins. The sheet's feature option is used only when there is no core
  // helper or any conversion or lookup fails. If both fail, the result is empty.
  if (m_coreHelper && CDriverHelper::WideToNarrow(feature, &narrow, CP_ACP) &&
      SUCCEEDED(m_coreHelper->GetOption(nullptr, 0, narrow, &value)) && value &&
      CDriverHelper::NarrowToWide(&wide, value, CP_ACP)) {
    option = wide;
  } else if (m_featureModel.m_param && m_featureModel.GetFeatureOption(m_featureModel.m_param, feature, &wide) == HR_OK) {
    option = wide;
  }
  LocalFree(wide);
  LocalFree(narrow);
  return option;
}

bool CUIPlugin::IsFontInstallerOffered() { return _wcsicmp(DescriptionOption(u"QXFontInstaller").c_str(), u"TRUE") == 0; }

STDMETHODIMP CUIPlugin::FontInstallerDlgProc(HWND hWnd, UINT, WPARAM, LPARAM lParam) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    if (!IsFontInstallerOffered()) return E_NOTIMPL;
    auto* param = reinterpret_cast<POEMFONTINSTPARAM>(lParam);
    CFontInstaller installer;
    installer.SetStringModule(m_featureModel.StringModule() ? m_featureModel.StringModule() : m_statusModule);
    installer.m_pdl = m_featureModel.m_pdl;
    // m_pdl becomes the index of the entry in kPdls that equals QXPDLType. If none matches it
    // stays 0; if several match, the last one wins.
    if (installer.m_pdl == 0) {
      // Without a sheet's devmode the printer's description names the language.
      std::u16string pdl = DescriptionOption(u"QXPDLType");
      for (DWORD i = 0; i < 6; ++i) {
        if (pdl == FeatureEnums::kPdls[i]) installer.m_pdl = i;
      }
    }
    // Invalid or read-only requests still return S_OK but show no dialog.
    if (!param || param->cbSize < sizeof(OEMFONTINSTPARAM) || param->dwFlags != FG_CANCHANGE || !hWnd) return S_OK;
    // The record lives on this stack frame and is used only while the modal dialog runs.
    FontInstallerRecord record{param, &installer, 0, &m_sheet};
    DialogBoxParamW(g_module,
                    MAKEINTRESOURCEW(m_featureModel.m_rightToLeft ? IDD_DLG_FONTINSTALL_RTL : IDD_DLG_FONTINSTALL),
                    hWnd, &CFontInstaller::DialogProc, reinterpret_cast<LPARAM>(&record));
    return S_OK;
  });
}

STDMETHODIMP CUIPlugin::UpdateExternalFonts(HANDLE, HANDLE, PWSTR) {
  return GuardedHr([&]() -> HRESULT {
    g_moduleRef.Touch();
    return IsFontInstallerOffered() ? S_OK : E_NOTIMPL;
  });
}

STDMETHODIMP CUIPlugin::QueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) { return E_NOTIMPL; }
STDMETHODIMP CUIPlugin::HideStandardUI(DWORD) { return E_NOTIMPL; }

BOOL CUIPlugin::OnDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                                PINT piResult) {
  // The PostScript check runs on every event, overwriting any m_pdl set earlier.
  if (m_localHelper.IsPostScriptDevmode(hPrinter)) m_featureModel.m_pdl = 3;
  // The extension hooks of the event, from the hook lists of the printer's driver.
  int hook = 0;
  // Only these eight events have hooks. Any other event leaves hook at 0, so no hooks run for it.
  switch (iEsc) {
    case DOCUMENTEVENT_STARTDOC: hook = 5; break;
    case DOCUMENTEVENT_CREATEDCPRE: hook = 6; break;
    case DOCUMENTEVENT_CREATEDCPOST: hook = 7; break;
    case DOCUMENTEVENT_STARTDOCPOST: hook = 8; break;
    case DOCUMENTEVENT_STARTPAGE: hook = 9; break;
    case DOCUMENTEVENT_ENDPAGE: hook = 10; break;
    case DOCUMENTEVENT_RESETDCPRE: hook = 11; break;
    case DOCUMENTEVENT_RESETDCPOST: hook = 12; break;
    default: break;
  }
  WCHAR* driverName = nullptr;
  GetDriverName(hPrinter, &driverName);
  // The hook lists are reloaded for the printer's driver on each event.
  const bool hooks = LoadHookLists(hPrinter, driverName) != FALSE;
  LocalFree(driverName);
  if (hooks && hook) RunDocumentEventHooks(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult, hook);
  // STARTDOCPOST returns the bridge's result, after its hooks have run.
  if (iEsc == DOCUMENTEVENT_STARTDOCPOST) {
    CJobPromptBridge bridge;
    return bridge.Run(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult) ? TRUE : FALSE;
  }
  // cbOut must at least cover the header before aDocEventCall.
  if (iEsc == DOCUMENTEVENT_QUERYFILTER && pvOut && cbOut >= offsetof(DOCEVENT_FILTER, aDocEventCall)) {
    static const DWORD events[] = {DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTDOC,     DOCUMENTEVENT_CREATEDCPRE,
                                   DOCUMENTEVENT_CREATEDCPOST, DOCUMENTEVENT_RESETDCPRE,   DOCUMENTEVENT_RESETDCPOST,
                                   DOCUMENTEVENT_STARTPAGE,    DOCUMENTEVENT_ENDPAGE};
    auto* filter = static_cast<DOCEVENT_FILTER*>(pvOut);
    // The list is written within the room the caller has.
    size_t room = (cbOut - offsetof(DOCEVENT_FILTER, aDocEventCall)) / sizeof(DWORD);
    room = std::min<size_t>(room, filter->cElementsAllocated);
    UINT n = static_cast<UINT>(std::min<size_t>(room, 8));
    for (UINT i = 0; i < n; ++i) filter->aDocEventCall[i] = events[i];
    filter->cElementsNeeded = 8;
    filter->cElementsReturned = n;
    if (piResult) *piResult = n == 8 ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
  }
  return TRUE;
}

STDMETHODIMP CUIPlugin::DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                      PVOID pvOut, PINT piResult) {
  return GuardedHr([&]() -> HRESULT {
    if (!m_devmodeHelper) return E_FAIL;
    g_moduleRef.Touch();
    // Events are skipped with S_OK unless InstallationComplete reads successfully as 0.
    DWORD complete = 1, type = 0, needed = 0;
    if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"InstallationComplete"), &type,
                        reinterpret_cast<LPBYTE>(&complete), 4, &needed) != ERROR_SUCCESS ||
        complete != 0) {
      return S_OK;
    }
    if (m_localHelper.IsPostScriptDevmode(hPrinter)) {
      OSVERSIONINFOW v{};
      v.dwOSVersionInfoSize = sizeof(v);
      GetVersionExW(&v);
      // Major 5 counts as later only on NT with a minor version other than 0. So 5.0 gives
      // E_NOTIMPL with *piResult 0, while 5.1 and anything above 5 go on.
      bool later = (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 5 && v.dwMinorVersion != 0) ||
                   v.dwMajorVersion > 5 || v.dwPlatformId > VER_PLATFORM_WIN32_NT;
      if (!later) {
        if (piResult) *piResult = 0;
        return E_NOTIMPL;
      }
    }
    return OnDocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, piResult) ? S_OK : E_FAIL;
  });
}

// ---------------------------------------------------------------------------------------------
// Class factory

STDMETHODIMP CUIPluginClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUIPluginClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CUIPluginClassFactory::Release() {
  LONG n = InterlockedDecrement(&m_refs);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP CUIPluginClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  return GuardedHr([&]() -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused. If QueryInterface fails, *ppv stays null and the Release on the next
    // line is left to free the object.
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* plugin = new (std::nothrow) CUIPlugin();
    if (!plugin) return E_OUTOFMEMORY;
    HRESULT hr = plugin->QueryInterface(riid, ppv);
    plugin->Release();
    return hr;
  });
}

STDMETHODIMP CUIPluginClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    // Only the shared lock counter changes; the factory's own references are untouched.
    InterlockedIncrement(&g_serverLocks);
  } else {
    InterlockedDecrement(&g_serverLocks);
  }
  return S_OK;
}
