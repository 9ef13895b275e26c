// statsrvps.dll peer: registers the proxy/stub of the status server's interface (registration only).
#include "StatusComponentPeer.h"

namespace {
HMODULE g_statusProxyModule = nullptr;
}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_statusProxyModule = instance;
  return TRUE;
}

STDAPI DllRegisterServer() {
  return qxpeer::RegisterProxyStub(g_statusProxyModule, IID_IStatusServer, CLSID_StatusServerProxy);
}

STDAPI DllUnregisterServer() { return qxpeer::UnregisterProxyStub(IID_IStatusServer, CLSID_StatusServerProxy); }
