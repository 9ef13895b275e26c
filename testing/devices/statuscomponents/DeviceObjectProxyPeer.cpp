// mibagentps.dll peer: registers the proxy/stub of the device-object server's interface
// (registration only).
#include "StatusComponentPeer.h"

namespace {
HMODULE g_deviceObjectProxyModule = nullptr;
}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_deviceObjectProxyModule = instance;
  return TRUE;
}

STDAPI DllRegisterServer() {
  return qxpeer::RegisterProxyStub(g_deviceObjectProxyModule, IID_IDeviceObjectServer, CLSID_DeviceObjectServerProxy);
}

STDAPI DllUnregisterServer() {
  return qxpeer::UnregisterProxyStub(IID_IDeviceObjectServer, CLSID_DeviceObjectServerProxy);
}
