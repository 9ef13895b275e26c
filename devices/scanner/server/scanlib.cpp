// The scanner COM object: creation, aggregation, the interface table and the common method checks.
#include "scanlib.h"

#include "ScannerErrors.h"
#include "platform/Boundary.h"

namespace {
// Number of scanlib objects alive: the constructor raises it, the destructor lowers it, and
// LiveObjects reads it.
std::atomic<LONG> g_liveObjects{0};
}

LONG scanlib::LiveObjects() { return g_liveObjects; }

// owner is set first, so the inner IUnknown can reach this object for its queries and reference
// counts.
scanlib::scanlib() {
  m_inner.owner = this;
  ++g_liveObjects;
  m_pTraceSettings = AcquireTraceSettings(CLSID_scanner);
  m_pTraceLog = new CTraceLog;
  m_pTraceLog->Trace(2, "scanlib::Constructor");
  m_strDefaultDevName = "LV_SCL";
}

scanlib::~scanlib() {
  m_pTraceLog->Trace(2, "scanlib::Destructor");
  delete m_pTraceLog;
  ReleaseTraceSettings();
  --g_liveObjects;
}

// COM permits aggregation only when the outer asks for IUnknown, so any other interface with an
// outer fails with CLASS_E_NOAGGREGATION. The Release after the query drops the creation's own
// reference, so *ppv holds whatever reference the query added.
HRESULT scanlib::Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  scanlib* object = new scanlib;
  object->m_pOuter = outer;
  HRESULT hr = object->InnerQueryInterface(riid, ppv);
  object->m_inner.Release();
  return hr;
}

HRESULT scanlib::InnerQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IID_IUnknown returns the inner, non-delegating object, so an aggregating outer controls this
  // object's lifetime. All other interfaces use scanlib's delegating methods.
  if (IsEqualIID(riid, IID_IUnknown))
    *ppv = static_cast<IUnknown*>(&m_inner);
  else if (IsEqualIID(riid, IID_IScanner))
    *ppv = static_cast<IScanner*>(this);
  else if (IsEqualIID(riid, IID_IADF) || IsEqualIID(riid, IID_IADF2) || IsEqualIID(riid, IID_IADF3))
    *ppv = static_cast<IADF3*>(this);  // one table serves the three feeder interfaces
  else if (IsEqualIID(riid, IID_ICompression))
    *ppv = static_cast<ICompression*>(this);
  else if (IsEqualIID(riid, IID_IHWProperty))
    *ppv = static_cast<IHWProperty*>(this);
  else if (IsEqualIID(riid, IID_IControlPanel))
    *ppv = static_cast<IControlPanel*>(this);
  else if (IsEqualIID(riid, IID_IReserve))
    *ppv = static_cast<IReserve*>(this);
  else if (IsEqualIID(riid, IID_ISPF))
    *ppv = static_cast<ISPF*>(this);
  else
    return E_NOINTERFACE;
  // AddRef goes through the returned pointer, so an aggregated object's delegating interfaces
  // count on the outer.
  static_cast<IUnknown*>(*ppv)->AddRef();
  return S_OK;
}

STDMETHODIMP scanlib::Inner::QueryInterface(REFIID riid, void** ppv) {
  return platform::GuardedHr([&] { return owner->InnerQueryInterface(riid, ppv); });
}
STDMETHODIMP_(ULONG) scanlib::Inner::AddRef() { return ++owner->m_cRef; }
STDMETHODIMP_(ULONG) scanlib::Inner::Release() {
  ULONG left = --owner->m_cRef;
  // Deletes the object when the count reaches zero; the destructor then lowers the live-object
  // count.
  if (left == 0) delete owner;
  return left;
}

// When aggregated, all queries and counts go to the outer object, so the object shows a single
// identity.
STDMETHODIMP scanlib::QueryInterface(REFIID riid, void** ppv) {
  return m_pOuter ? m_pOuter->QueryInterface(riid, ppv) : m_inner.QueryInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) scanlib::AddRef() { return m_pOuter ? m_pOuter->AddRef() : m_inner.AddRef(); }
STDMETHODIMP_(ULONG) scanlib::Release() { return m_pOuter ? m_pOuter->Release() : m_inner.Release(); }

// Common start of the session methods. A null pdwErrorCode gives E_POINTER. Otherwise the code is
// reset to TERR_NONE, and the handle must name a valid session. With needsLock, the caller must
// also hold the session lock. Success returns S_OK without touching scope, so callers go on to
// read scope.GetResult().
HRESULT scanlib::Begin(CTraceScope& scope, unsigned long hSession, unsigned long* pdwErrorCode, bool needsLock,
                       ScannerSessionRef& session) {
  if (!pdwErrorCode) return scope.SetResult(E_POINTER);
  *pdwErrorCode = TERR_NONE;
  session = FindScannerSession(DWORD(hSession));
  if (!IsValidScannerSession(session)) {
    *pdwErrorCode = TERR_INVALID_SESSION;
    return scope.SetResult(E_FAIL);
  }
  if (needsLock && !session->IsLockedByCaller()) {
    *pdwErrorCode = TERR_SCANNER_NOT_LOCKED;
    return scope.SetResult(E_FAIL);
  }
  return S_OK;
}
