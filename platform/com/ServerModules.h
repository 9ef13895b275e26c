// The in-process server modules COM has loaded, and their unloading.
#pragma once

#include <string>

#include "platform/Com.h"

namespace platform::com {

// The process's table of loaded servers. COM holds one module reference per server, taken when
// a class object is first asked from it, and gives it back when the module's DllCanUnloadNow
// answers S_OK at CoFreeUnusedLibraries or when the last COM thread uninitialises.
class ServerModules {
 public:
  // Asks the server at `path` (loaded when not yet loaded) for the class object of `clsid`
  // through its DllGetClassObject. CO_E_DLLNOTFOUND when the module does not load,
  // CO_E_ERRORINDLL when it has no DllGetClassObject; else the module's result.
  static HRESULT GetClassObject(const std::u16string& path, REFCLSID clsid, REFIID riid, void** ppv);
  // Unloads every loaded server whose DllCanUnloadNow answers S_OK (a server without that
  // export stays).
  static void FreeUnused();
};

}  // namespace platform::com
