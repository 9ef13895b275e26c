// Class object of the test server's counter class.
#include "CTestCounterFactory.h"

#include <new>

#include "CTestCounter.h"
#include "ServerState.h"

namespace comserver {

// Function-local static: built on the first call and never deleted, so DllGetClassObject hands out
// this one object every time.
CTestCounterFactory& CTestCounterFactory::Instance() {
  static CTestCounterFactory factory;
  return factory;
}

STDMETHODIMP CTestCounterFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Fixed answers, because the object is static and never freed; references to it do not keep the
// module loaded, only LockServer does.
STDMETHODIMP_(ULONG) CTestCounterFactory::AddRef() { return 2; }

STDMETHODIMP_(ULONG) CTestCounterFactory::Release() { return 1; }

STDMETHODIMP CTestCounterFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  CTestCounter* object = new (std::nothrow) CTestCounter;
  if (!object) return E_OUTOFMEMORY;
  // QueryInterface adds the caller's reference and the Release below balances the reference the
  // new object holds from creation, so when riid is not supported the object is dropped and hr
  // reports the error.
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Each TRUE must be matched by a FALSE; DllCanUnloadNow answers S_OK only while this count and the
// live-object count are both zero.
STDMETHODIMP CTestCounterFactory::LockServer(BOOL fLock) {
  if (fLock) {
    ++g_serverLocks;
  } else {
    --g_serverLocks;
  }
  return S_OK;
}

}  // namespace comserver
