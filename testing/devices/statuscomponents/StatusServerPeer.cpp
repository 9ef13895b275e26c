// statsrv.dll peer: the status server as an in-process server. IsPrinterServed answers the setting
// "Served" (1 by default) and records the call in the transcript "Calls".
#include "StatusComponentPeer.h"

namespace {

// Set on process attach; DllRegisterServer writes this DLL's path under the status server class.
HMODULE g_statusServerModule = nullptr;

class StatusServerObject final : public qxpeer::PeerObject<IStatusServer> {
 public:
  StatusServerObject() : PeerObject(IID_IStatusServer) {}
  // The call is recorded first, then the Served setting is answered, or 1 when it is missing.
  // reserved is optional and is set to 0 when given.
  STDMETHODIMP IsPrinterServed(LPCWSTR printerName, LPCWSTR portName, LONG* served, LONG* reserved) override {
    if (!printerName || !portName || !served) return E_POINTER;
    qxpeer::AppendTranscript(u"Calls", u"IsPrinterServed " + std::u16string(printerName) + u" " + portName);
    *served = LONG(qxpeer::PeerSetting(u"Served", 1));
    if (reserved) *reserved = 0;
    return S_OK;
  }
};

// Null makes the factory answer E_OUTOFMEMORY.
IUnknown* CreateStatusServer() { return new (std::nothrow) StatusServerObject; }

qxpeer::PeerClassFactory g_statusServerFactory(CreateStatusServer);

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_statusServerModule = instance;
  return TRUE;
}

// Only CLSID_StatusServer is served. *ppv is zeroed before the class check.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsid == CLSID_StatusServer)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_statusServerFactory.QueryInterface(riid, ppv);
}

// Unloading is allowed only with no live objects and no outstanding server locks.
STDAPI DllCanUnloadNow() { return qxpeer::g_liveObjects == 0 && qxpeer::g_serverLocks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  return qxpeer::RegisterServerClass(g_statusServerModule, CLSID_StatusServer, u"Status server");
}

STDAPI DllUnregisterServer() { return qxpeer::UnregisterServerClass(CLSID_StatusServer); }
