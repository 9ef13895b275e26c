// Class objects of the platform's own classes.
#include "PlatformClassFactory.h"

#include "GlobalInterfaceTable.h"
#include "XmlDom.h"
#include "../spooler/bidi/BidiObjects.h"
#include "platform/Boundary.h"

namespace platform::com {

PlatformClassFactory* PlatformClassFactory::Find(REFCLSID clsid) {
  // Function-local statics are built once, on the first call, and live until exit, so the returned
  // pointers stay valid.
  static PlatformClassFactory globalInterfaceTable(&GlobalInterfaceTable::Create);
  static PlatformClassFactory xmlDocument(&CreateXmlDocument);
  static PlatformClassFactory bidiSpl(&platform::bidi::CreateBidiSpl);
  static PlatformClassFactory bidiRequest(&platform::bidi::CreateBidiRequest);
  // Only these four CLSIDs are known here. CoGetClassObject sends any other class on to the
  // registry.
  if (clsid == CLSID_StdGlobalInterfaceTable) return &globalInterfaceTable;
  if (clsid == CLSID_DOMDocument) return &xmlDocument;
  if (clsid == CLSID_BidiSpl) return &bidiSpl;
  if (clsid == CLSID_BidiRequest) return &bidiRequest;
  return nullptr;
}

STDMETHODIMP PlatformClassFactory::QueryInterface(REFIID riid, void** ppvObject) try {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppvObject = static_cast<IClassFactory*>(this);
    // There is no AddRef because the reference count is fixed.
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
} catch (...) {
  return platform::FailedHr();
}

STDMETHODIMP_(ULONG) PlatformClassFactory::AddRef() { return 1; }

STDMETHODIMP_(ULONG) PlatformClassFactory::Release() { return 1; }

STDMETHODIMP PlatformClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) try {
  // Aggregation and interface checks are left to each class's create function. For example,
  // GlobalInterfaceTable::Create refuses an outer object.
  return m_create(pUnkOuter, riid, ppvObject);
} catch (...) {
  return platform::FailedHr();
}

// The factories never go away, so locking the server has no effect.
STDMETHODIMP PlatformClassFactory::LockServer(BOOL) { return S_OK; }

}  // namespace platform::com
