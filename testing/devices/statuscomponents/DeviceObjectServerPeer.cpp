// mibagent.dll peer: the device-object server as an in-process server (it is only created).
#include "StatusComponentPeer.h"

namespace {

// Set once when the DLL is loaded; DllRegisterServer writes this module's path as the class's
// in-process server.
HMODULE g_deviceObjectModule = nullptr;

// Comes back with one reference. Null makes the factory's CreateInstance answer E_OUTOFMEMORY.
IUnknown* CreateDeviceObjectServer() {
  return new (std::nothrow) qxpeer::PeerObject<IDeviceObjectServer>(IID_IDeviceObjectServer);
}

qxpeer::PeerClassFactory g_deviceObjectFactory(CreateDeviceObjectServer);

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_deviceObjectModule = instance;
  return TRUE;
}

// Zeroes *ppv before checking the class, so a caller never keeps a stale pointer on
// CLASS_E_CLASSNOTAVAILABLE.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(clsid == CLSID_DeviceObjectServer)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_deviceObjectFactory.QueryInterface(riid, ppv);
}

// Unloading is allowed only when no object is alive and no LockServer(TRUE) is outstanding.
STDAPI DllCanUnloadNow() { return qxpeer::g_liveObjects == 0 && qxpeer::g_serverLocks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  return qxpeer::RegisterServerClass(g_deviceObjectModule, CLSID_DeviceObjectServer, u"Device-object server");
}

STDAPI DllUnregisterServer() { return qxpeer::UnregisterServerClass(CLSID_DeviceObjectServer); }
