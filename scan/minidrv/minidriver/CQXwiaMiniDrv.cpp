// The minidriver object: construction, interfaces, the small IStiUSD and IWiaMiniDrv methods,
// drvInitializeWia and drvUnInitializeWia, destruction.
#include "CQXwiaMiniDrv.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "CQXScanModel.h"
#include "CTraceLog.h"
#include "CTraceScope.h"
#include "CTraceSettings.h"
#include "ModuleBanner.h"
#include "platform/Boundary.h"
#include "platform/Text.h"

namespace {

// Counts live objects. It is raised in the constructor and lowered as the last step of the
// destructor.
std::atomic<LONG> g_objects{0};
using wiatrace::kTraceLevel;
// The storage family's access refusal, which drvDeleteItem answers.
constexpr HRESULT kStgAccessDenied = HRESULT(0x80030005);
using wiatrace::kErrorLevel;

// The scope trace every interface method opens; the method's result is the scope's.
class Scope : public CTraceScope {
 public:
  explicit Scope(const char* name) : CTraceScope(name, 0, nullptr, kTraceLevel) {}
};

}  // namespace

LONG CQXwiaMiniDrv::ObjectCount() { return g_objects.load(); }

HRESULT CQXwiaMiniDrv::Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregating caller may ask only for IUnknown.
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  CQXwiaMiniDrv* object = new (std::nothrow) CQXwiaMiniDrv(outer);
  if (!object) return E_OUTOFMEMORY;
  // A failed stop event counts as out of memory. The object is deleted directly because no
  // reference is held yet.
  if (!object->m_hStopEvent) {
    delete object;
    return E_OUTOFMEMORY;
  }
  {
    // This block only writes the trace pair for the construction step.
    Scope scope("CQXwiaMiniDrv::FinalConstruct");
  }
  // The temporary reference keeps the object alive through QueryInterface. On success the count is
  // back at 1 after Release, and that reference belongs to the caller. On failure it drops to 0
  // and the object deletes itself.
  object->m_inner.AddRef();
  HRESULT hr = object->m_inner.QueryInterface(riid, ppv);
  object->m_inner.Release();
  return hr;
}

CQXwiaMiniDrv::CQXwiaMiniDrv(IUnknown* outer) : m_outer(outer) {
  ++g_objects;
  // Inner's methods reach the object through self.
  m_inner.self = this;
  // Auto-reset and initially unsignalled.
  m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_pTraceSettings = AcquireTraceSettings(CLSID_MiniDrv);
  // Trace does nothing while this is null.
  m_pTrace = new (std::nothrow) CTraceLog();
  if (m_pTrace) TraceModuleBanner(m_pTrace, 0);
  Scope scope("CQXwiaMiniDrv::Constructor");
}

CQXwiaMiniDrv::~CQXwiaMiniDrv() {
  {
    Scope scope("CQXwiaMiniDrv::Destructor");
    SetNotificationHandle(nullptr);
    m_buttonEvents.clear();
    m_buttonMasks.clear();
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
    if (m_pDeviceControl) m_pDeviceControl->Release();
    if (m_pRootItem) DeleteItemTree();
    if (m_pFormatInfo) CoTaskMemFree(m_pFormatInfo);
    if (m_pQXScan) {
      Trace(kTraceLevel, "CQXwiaMiniDrv::Destructor: Call m_pQXScan->closeDriver()");
      // The destructor closes with true, while drvUnInitializeWia closes with false.
      m_pQXScan->closeDriver(true);
    }
  }
  // The scanner control object normally goes with the last drvUnInitializeWia; one that a service
  // never uninitialised goes here, after its session was closed.
  delete m_pQXScan;
  delete m_pImageEngine;
  if (m_pImageStream) m_pImageStream->Release();
  delete m_pTrace;
  if (m_pTraceSettings) ReleaseTraceSettings();
  // The session is closed before the scanner is released.
  ReleaseScanner();
  SysFreeString(m_bstrDeviceID);
  SysFreeString(m_bstrRootItemName);
  --g_objects;
}

// Clearing m_pScanner makes a second call do nothing. The close error is ignored.
void CQXwiaMiniDrv::ReleaseScanner() {
  if (!m_pScanner) return;
  unsigned long error = 0;
  m_pScanner->CloseScannerSession(m_hSession, &error);
  m_pScanner->Release();
  m_pScanner = nullptr;
}

void CQXwiaMiniDrv::Trace(DWORD level, const char* format, ...) {
  if (!m_pTrace) return;
  va_list args;
  va_start(args, format);
  m_pTrace->VTrace(level, format, args);
  va_end(args);
}

std::string CQXwiaMiniDrv::Narrow(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

// ---------------------------------------------------------------------------------------------
// IUnknown

STDMETHODIMP CQXwiaMiniDrv::Inner::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown returns Inner itself and never delegates. The other interfaces are the object's,
  // whose IUnknown methods go to the controlling unknown.
  if (IsEqualIID(riid, IID_IUnknown))
    *ppv = static_cast<IUnknown*>(this);
  else if (IsEqualIID(riid, IID_IMiniDrv))
    *ppv = static_cast<IMiniDrv*>(self);
  else if (IsEqualIID(riid, IID_IStiUSD))
    *ppv = static_cast<IStiUSD*>(self);
  else if (IsEqualIID(riid, IID_IWiaMiniDrv))
    *ppv = static_cast<IWiaMiniDrv*>(self);
  else
    return E_NOINTERFACE;
  // AddRef goes through the returned pointer, so an interface of the object adds its reference to
  // the outer object when aggregated.
  static_cast<IUnknown*>(*ppv)->AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CQXwiaMiniDrv::Inner::AddRef() { return ++self->m_refs; }

STDMETHODIMP_(ULONG) CQXwiaMiniDrv::Inner::Release() {
  ULONG refs = --self->m_refs;
  // The last release deletes the object.
  if (refs == 0) delete self;
  return refs;
}

STDMETHODIMP CQXwiaMiniDrv::QueryInterface(REFIID riid, void** ppv) { return Controlling()->QueryInterface(riid, ppv); }
STDMETHODIMP_(ULONG) CQXwiaMiniDrv::AddRef() { return Controlling()->AddRef(); }
STDMETHODIMP_(ULONG) CQXwiaMiniDrv::Release() { return Controlling()->Release(); }

// ---------------------------------------------------------------------------------------------
// IStiUSD: the small methods.

STDMETHODIMP CQXwiaMiniDrv::GetCapabilities(PSTI_USD_CAPS pDevCaps) {
  Scope scope("STI:CQXwiaMiniDrv::GetCapabilities");
  if (!pDevCaps) return scope.SetResult(E_INVALIDARG);
  // Every capability field except the version stays zero.
  std::memset(pDevCaps, 0, sizeof *pDevCaps);
  pDevCaps->dwVersion = 2;
  return scope.SetResult(S_OK);
}

STDMETHODIMP CQXwiaMiniDrv::DeviceReset() {
  Scope scope("STI:CQXwiaMiniDrv::DeviceReset");
  return scope.SetResult(S_OK);
}

STDMETHODIMP CQXwiaMiniDrv::Diagnostic(LPSTI_DIAG pBuffer) {
  Scope scope("STI:CQXwiaMiniDrv::Diagnostic");
  if (!pBuffer) return scope.SetResult(E_INVALIDARG);
  std::memset(pBuffer, 0, sizeof *pBuffer);
  return scope.SetResult(S_OK);
}

STDMETHODIMP CQXwiaMiniDrv::Escape(STI_RAW_CONTROL_CODE, LPVOID, DWORD, LPVOID, DWORD, LPDWORD) {
  Scope scope("STI:CQXwiaMiniDrv::Escape");
  return scope.SetResult(E_NOTIMPL);
}

STDMETHODIMP CQXwiaMiniDrv::GetLastError(LPDWORD pdwLastDeviceError) {
  Scope scope("STI:CQXwiaMiniDrv::GetLastError");
  if (!pdwLastDeviceError) return scope.SetResult(E_INVALIDARG);
  *pdwLastDeviceError = m_dwLastDeviceError;
  return scope.SetResult(S_OK);
}

STDMETHODIMP CQXwiaMiniDrv::GetLastErrorInfo(STI_ERROR_INFO* pLastErrorInfo) {
  Scope scope("STI:CQXwiaMiniDrv::GetLastErrorInfo");
  if (!pLastErrorInfo) return scope.SetResult(E_INVALIDARG);
  pLastErrorInfo->dwGenericError = m_dwLastDeviceError;
  pLastErrorInfo->szExtendedErrorText[0] = 0;
  return scope.SetResult(S_OK);
}

STDMETHODIMP CQXwiaMiniDrv::LockDevice() {
  Scope scope("STI:CQXwiaMiniDrv::LockDevice");
  return scope.SetResult(S_OK);
}
// The trace line carries LockDevice's name.
STDMETHODIMP CQXwiaMiniDrv::UnLockDevice() { return LockDevice(); }

STDMETHODIMP CQXwiaMiniDrv::RawReadData(LPVOID, LPDWORD, LPOVERLAPPED) {
  Scope scope("STI:CQXwiaMiniDrv::RawReadData");
  return scope.SetResult(E_NOTIMPL);
}
// The trace line carries RawReadData's name.
STDMETHODIMP CQXwiaMiniDrv::RawReadCommand(LPVOID buffer, LPDWORD count, LPOVERLAPPED overlapped) {
  return RawReadData(buffer, count, overlapped);
}
STDMETHODIMP CQXwiaMiniDrv::RawWriteData(LPVOID, DWORD, LPOVERLAPPED) {
  Scope scope("STI:CQXwiaMiniDrv::RawWriteData");
  return scope.SetResult(E_NOTIMPL);
}
STDMETHODIMP CQXwiaMiniDrv::RawWriteCommand(LPVOID buffer, DWORD count, LPOVERLAPPED overlapped) {
  return RawWriteData(buffer, count, overlapped);
}

// ---------------------------------------------------------------------------------------------
// IWiaMiniDrv: the small methods.

STDMETHODIMP CQXwiaMiniDrv::drvLockWiaDevice(BYTE* pWiasContext, LONG, LONG*) {
  Scope scope("CQXwiaMiniDrv::drvLockWiaDevice");
  return scope.SetResult(pWiasContext ? S_OK : E_INVALIDARG);
}

STDMETHODIMP CQXwiaMiniDrv::drvUnLockWiaDevice(BYTE* pWiasContext, LONG, LONG*) {
  Scope scope("CQXwiaMiniDrv::drvUnLockWiaDevice");
  return scope.SetResult(pWiasContext ? S_OK : E_INVALIDARG);
}

STDMETHODIMP CQXwiaMiniDrv::drvDeleteItem(BYTE*, LONG, LONG* plDevErrVal) {
  Scope scope("CQXwiaMiniDrv::drvDeleteItem");
  if (plDevErrVal) *plDevErrVal = 0;
  // Item deletion is always refused with the storage access-denied code.
  return scope.SetResult(kStgAccessDenied);
}

STDMETHODIMP CQXwiaMiniDrv::drvFreeDrvItemContext(LONG, BYTE*, LONG* plDevErrVal) {
  Scope scope("CQXwiaMiniDrv::drvFreeDrvItemContext");
  if (plDevErrVal) *plDevErrVal = 0;
  return scope.SetResult(S_OK);
}

STDMETHODIMP CQXwiaMiniDrv::drvGetDeviceErrorStr(LONG, LONG lDevErrVal, LPOLESTR* ppszDevErrStr, LONG* plDevErr) {
  Scope scope("CQXwiaMiniDrv::drvGetDeviceErrorStr");
  if (!ppszDevErrStr) return scope.SetResult(E_INVALIDARG);
  // The mapper's result is ignored, and S_OK is returned even for a code without text. For a value
  // of 0, the text pointer is left as the caller passed it.
  MapErrorStr(HRESULT(lDevErrVal), ppszDevErrStr);
  if (plDevErr) *plDevErr = 0;
  return scope.SetResult(S_OK);
}

STDMETHODIMP CQXwiaMiniDrv::drvAnalyzeItem(BYTE*, LONG, LONG* plDevErrVal) {
  Scope scope("CQXwiaMiniDrv::drvAnalyzeItem");
  if (plDevErrVal) *plDevErrVal = 0;
  return scope.SetResult(E_NOTIMPL);
}

STDMETHODIMP CQXwiaMiniDrv::drvNotifyPnPEvent(const GUID*, BSTR, ULONG) {
  Scope scope("CQXwiaMiniDrv::drvNotifyPnPEvent");
  return scope.SetResult(S_OK);
}

// ---------------------------------------------------------------------------------------------
// drvInitializeWia and drvUnInitializeWia

STDMETHODIMP CQXwiaMiniDrv::drvInitializeWia(BYTE* pWiasContext, LONG, BSTR bstrDeviceID, BSTR bstrRootFullItemName,
                                             IUnknown* pStiDevice, IUnknown*, IWiaDrvItem** ppIDrvItemRoot,
                                             IUnknown** ppIUnknownInner, LONG* plDevErrVal) {
  Scope scope("CQXwiaMiniDrv::drvInitializeWia");
  if (!pWiasContext || !plDevErrVal) return scope.SetResult(E_INVALIDARG);
  return scope.SetResult(platform::GuardedHr([&] {
    return InitializeWia(bstrDeviceID, bstrRootFullItemName, pStiDevice, ppIDrvItemRoot, ppIUnknownInner, plDevErrVal);
  }));
}

HRESULT CQXwiaMiniDrv::InitializeWia(BSTR deviceId, BSTR rootName, IUnknown* stiDevice, IWiaDrvItem** root,
                                     IUnknown** inner, LONG* deviceError) {
  *deviceError = 0;
  HRESULT hr = S_OK;
  // An ID or root name already held and not empty is kept, so a later call cannot change it.
  if (!m_bstrDeviceID || !*m_bstrDeviceID) {
    SysFreeString(m_bstrDeviceID);
    m_bstrDeviceID = SysAllocString(deviceId ? deviceId : u"");
  }
  if (!m_bstrRootItemName || !*m_bstrRootItemName) {
    SysFreeString(m_bstrRootItemName);
    m_bstrRootItemName = SysAllocString(rootName ? rootName : u"");
  }
  // The root stays null unless BuildItemTree succeeds below.
  if (root) *root = nullptr;
  // The object itself, as the service expects it: no reference is added.
  if (inner) *inner = static_cast<IUnknown*>(&m_inner);
  // Stored without AddRef.
  m_pStiDevice = stiDevice;
  const std::string idText = Narrow(m_bstrDeviceID ? m_bstrDeviceID : u"");
  const std::string rootText = Narrow(m_bstrRootItemName ? m_bstrRootItemName : u"");
  Trace(kTraceLevel, "CQXwiaMiniDrv::drvInitializeWia: m_bstrDeviceID %s", idText.c_str());
  Trace(kTraceLevel, "CQXwiaMiniDrv::drvInitializeWia: Device Name1:  %s", Narrow(m_portName).c_str());
  Trace(kTraceLevel, "CQXwiaMiniDrv::drvInitializeWia: m_dwIOType %d", int(m_dwIOType));

  // The session is made only once; later calls reuse it.
  if (!m_pQXScan) {
    IUnknown* scanner = nullptr;
    hr = CreateScannerInterface(&scanner);
    if (FAILED(hr) || !scanner) {
      Trace(kErrorLevel, "CreateScannerInterface failed bstrRootFullItemName = %s", rootText.c_str());
      // A success that returns no scanner still fails, with E_FAIL.
      return FAILED(hr) ? hr : E_FAIL;
    }
    // The scanner object answers IUnknown with its IScanner interface; asking for it says so.
    IScanner* scannerIntf = nullptr;
    hr = scanner->QueryInterface(IID_IScanner, reinterpret_cast<void**>(&scannerIntf));
    // The factory's IUnknown is released whether or not the query succeeded.
    scanner->Release();
    if (FAILED(hr)) {
      Trace(kErrorLevel, "CreateScannerInterface failed bstrRootFullItemName = %s", rootText.c_str());
      return hr;
    }
    CQXScan* scan = nullptr;
    // A throwing factory is treated as one that returned null.
    try {
      scan = MakeScanSession(scannerIntf);
    } catch (...) {
      scan = nullptr;
    }
    if (!scan) {
      scannerIntf->Release();
      *deviceError = E_OUTOFMEMORY;
      Trace(kErrorLevel, "WIA: drvInitializeWia: QXScanClassFactory failed bstrRootFullItemName = %s", rootText.c_str());
      return E_FAIL;
    }
    m_pQXScan = scan;
    hr = m_pQXScan->initDriver(m_portName.c_str(), WORD(m_dwIOType));
    // The local IScanner reference is dropped after initDriver, on both outcomes.
    scannerIntf->Release();
    if (FAILED(hr)) {
      Trace(kErrorLevel, "initDriver failed m_szDeviceName = %s ", Narrow(m_portName).c_str());
      return MapErrorStr(hr, deviceError);
    }
  }

  // A failed item tree is not fatal; the root is simply not handed out.
  if (SUCCEEDED(BuildItemTree()) && root) *root = m_pRootItem;
  hr = BuildCapabilities();
  if (FAILED(hr)) return hr;
  // Only a call whose capabilities were built counts toward the uninitialise count.
  ++m_initCount;

  // A new image stream replaces the old one on every call, while the engine is made once.
  if (m_pImageStream) m_pImageStream->Release();
  m_pImageStream = new CImageStream();
  m_pImageStream->AddRef();

  if (!m_pImageEngine) {
    m_pImageEngine = new CImageEngine();
    m_pImageEngine->Init();
    m_pImageEngine->AddCallback(this, &m_callbackCookie);
  }
  return hr;
}

STDMETHODIMP CQXwiaMiniDrv::drvUnInitializeWia(BYTE*) {
  Scope scope("CQXwiaMiniDrv::drvUnInitializeWia");
  // The count never goes below 0. The engine, the session and the stream are freed only when the
  // count reaches 0, so with two initialisations only the second uninitialise tears them down.
  if (m_initCount > 0) --m_initCount;
  if (m_initCount == 0) {
    if (m_pImageEngine) {
      // The callback is removed before the scan ends and the engine is deleted.
      m_pImageEngine->RemoveCallback(m_callbackCookie);
      m_pImageEngine->EndScan();
      delete m_pImageEngine;
      m_pImageEngine = nullptr;
      m_callbackCookie = 0;
    }
    if (m_pQXScan) {
      Trace(kTraceLevel, "CQXScan::drvUnInitializeWia free m_pQXScan");
      m_pQXScan->closeDriver(false);
      delete m_pQXScan;
      m_pQXScan = nullptr;
    } else {
      Trace(kTraceLevel, "CQXScan::drvUnInitializeWia NO m_pQXScan to free");
    }
    if (m_pImageStream) {
      m_pImageStream->Release();
      m_pImageStream = nullptr;
    }
  }
  return scope.SetResult(S_OK);
}
