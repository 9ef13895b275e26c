// CoGetClassObject and CoCreateInstance through the registry's class entries, ProgIDs and
// CoFreeUnusedLibraries.
#include <string>

#include "Apartment.h"
#include "PlatformClassFactory.h"
#include "ServerCalls.h"
#include "ServerModules.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Com.h"

namespace {

// Builds the class's key under the classes root: the CLSID's 38-character braced form with
// "CLSID\" in front, braces kept. A buffer of CHARS_IN_GUID always fits, so the result of
// StringFromGUID2 is not checked.
std::u16string ClassKey(REFCLSID clsid) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(clsid, text, CHARS_IN_GUID);
  return std::u16string(u"CLSID\\") + text;
}

}  // namespace

PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                                      LPVOID* ppv) try {
  (void)pvReserved;  // server information only matters for remote servers
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // Checked before any lookup, so even the platform's own classes need COM on the calling thread.
  if (!platform::com::ThreadHasCom()) return CO_E_NOTINITIALIZED;
  // Only in-process servers exist here; a class asked for in another context is not registered.
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // The platform's built-in classes are looked up first, so a registry entry with the same CLSID
  // is never read for them.
  if (platform::com::PlatformClassFactory* factory = platform::com::PlatformClassFactory::Find(rclsid)) {
    return factory->QueryInterface(riid, ppv);
  }
  std::u16string path;
  // A class with no InprocServer32 default value counts as unregistered. The value read is the
  // server module's path, which ServerModules is asked to load and query.
  if (!platform::com::ReadClassesRootDefault(ClassKey(rclsid) + u"\\InprocServer32", path)) return REGDB_E_CLASSNOTREG;
  return platform::com::ServerModules::GetClassObject(path, rclsid, riid, ppv);
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      LPVOID* ppv) try {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  // Goes through CoGetClassObject, so the same thread, context and registry checks apply. For
  // example, flags without CLSCTX_INPROC_SERVER fail here with REGDB_E_CLASSNOTREG.
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;  // a server that claimed success without an object
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The class object is needed only for this one call. Its reference is dropped whether or not
  // creation succeeded.
  factory->Release();
  // Clears any pointer a failing CreateInstance may have left, so a failure always returns null.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
} catch (...) {
  return platform::FailedHr();
}

// This function has no result to report, so an exception only sets the thread's last error.
PLATFORM_API void CoFreeUnusedLibraries() try {
  platform::com::ServerModules::FreeUnused();
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) try {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  std::u16string text;
  // An empty ProgID is refused without reading the registry.
  if (lpszProgID[0] == 0 || !platform::com::ReadClassesRootDefault(std::u16string(lpszProgID) + u"\\CLSID", text)) {
    return CO_E_CLASSSTRING;
  }
  // The stored value must be a GUID's registry form; IIDFromString parses exactly that.
  CLSID clsid;
  if (IIDFromString(text.c_str(), &clsid) != S_OK) return CO_E_CLASSSTRING;
  *lpclsid = clsid;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) try {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::u16string progId;
  if (!platform::com::ReadClassesRootDefault(ClassKey(clsid) + u"\\ProgID", progId) || progId.empty()) {
    return REGDB_E_CLASSNOTREG;
  }
  // The caller owns the returned string and frees it with CoTaskMemFree.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((progId.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return E_OUTOFMEMORY;
  // std::u16string::copy writes no terminator, hence the explicit one after it.
  progId.copy(copy, progId.size());
  copy[progId.size()] = 0;
  *lplpszProgID = copy;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}
