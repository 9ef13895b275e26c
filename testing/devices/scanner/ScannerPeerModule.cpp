// scannerpeer.dll: the scanner peer as an in-process COM server. Its class object makes a new peer
// over scanlib for CreateInstance and for IScannerClassFactory::CreateScannerForModel, prepares it
// with the test's script and keeps it for the test (ScannerPeerClassState).
#include "InprocServerKeys.h"
#include "ScannerPeer.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Modules.h"

namespace {

HMODULE g_peerModule = nullptr;
qxsim::ScannerPeerClass g_peerClass;

// A new scripted peer, kept in the class state, answering `riid` in *ppv.
HRESULT MakePeer(REFIID riid, void** ppv) {
  qxsim::ScannerPeer* peer = qxsim::ScannerPeer::Create();
  if (!peer) return E_FAIL;
  if (g_peerClass.script) g_peerClass.script(*peer);
  HRESULT hr = peer->QueryInterface(riid, ppv);
  g_peerClass.made.push_back(peer);  // the class state keeps the creation reference
  return hr;
}

struct PeerClassObject final : IClassFactory, IScannerClassFactory {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) *ppv = static_cast<IClassFactory*>(this);
    else if (riid == IID_IScannerClassFactory) *ppv = static_cast<IScannerClassFactory*>(this);
    else return E_NOINTERFACE;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return platform::GuardedHr([&]() -> HRESULT {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (outer) return CLASS_E_NOAGGREGATION;
      return MakePeer(riid, ppv);
    });
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  STDMETHODIMP CreateScannerForModel(BSTR model, IUnknown** scanner) override {
    return platform::GuardedHr([&]() -> HRESULT {
      if (!scanner) return E_POINTER;
      *scanner = nullptr;
      g_peerClass.models.emplace_back(model ? model : u"");
      return MakePeer(IID_IUnknown, reinterpret_cast<void**>(scanner));
    });
  }
};

PeerClassObject g_peerClassObject;

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_peerModule = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == CLSID_ScannerPeer)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_peerClassObject.QueryInterface(riid, ppv);
}

// The peers stay with the test until it clears the class state.
STDAPI DllCanUnloadNow() { return g_peerClass.made.empty() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  return platform::GuardedHr([] { return testpeers::RegisterInprocServer(g_peerModule, CLSID_ScannerPeer); });
}

extern "C" PLATFORM_EXPORT qxsim::ScannerPeerClass* ScannerPeerClassState() { return &g_peerClass; }
