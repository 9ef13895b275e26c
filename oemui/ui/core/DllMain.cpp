// drvpanel's exports: the entry point, the class object and the unloading test.
#include "CModuleRef.h"
#include "CUIPlugin.h"


namespace {

// The idle interval of the self-reference: HKLM SOFTWARE\Corvane\drvpanel IdleIntervalMs, 1000 ms
// when it is not set.
DWORD IdleInterval() {
  DWORD value = 1000, size = sizeof(value), type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\drvpanel", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    if (RegQueryValueExW(key, u"IdleIntervalMs", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
      value = 1000;
    }
    RegCloseKey(key);
  }
  return value;
}

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    g_module = hinstDLL;
    g_moduleRef.SetInterval(IdleInterval());
    g_moduleRef.Attach(hinstDLL);
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    CUIPlugin::ReleaseActivationContexts();
    if (lpReserved) g_moduleRef.ProcessEnding();  // the process ends: its exit unloads the module
  }
  return TRUE;
}

extern "C" PLATFORM_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return platform::GuardedHr([&]() -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(rclsid == CLSID_OEMUI)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CUIPluginClassFactory();
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  });
}

extern "C" PLATFORM_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_liveObjects != 0 || g_serverLocks != 0 ? S_FALSE : S_OK;
}
