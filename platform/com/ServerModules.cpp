// The in-process server modules COM has loaded.
#include "ServerModules.h"

#include <mutex>
#include <vector>

#include "ServerCalls.h"

namespace platform::com {

namespace {

struct Server {
  HMODULE module;
  LPFNCANUNLOADNOW canUnloadNow;
};

struct Table {
  // Recursive: a server's DllGetClassObject, DllCanUnloadNow or DllMain may use COM again.
  std::recursive_mutex lock;
  std::vector<Server> servers;
};

Table& Servers() {
  static Table* table = new Table;  // never destroyed: modules may call COM while they unload
  return *table;
}

}  // namespace

HRESULT ServerModules::GetClassObject(const std::u16string& path, REFCLSID clsid, REFIID riid, void** ppv) {
  Table& t = Servers();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  HMODULE module = LoadServerModule(path);
  if (!module) return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(ServerExport(module, "DllGetClassObject"));
  if (!getClassObject) {
    FreeServerModule(module);
    return CO_E_ERRORINDLL;
  }
  bool known = false;
  for (const Server& s : t.servers) known = known || s.module == module;
  if (known) {
    FreeServerModule(module);  // the table already holds this module's reference
  } else {
    t.servers.push_back(Server{module, reinterpret_cast<LPFNCANUNLOADNOW>(ServerExport(module, "DllCanUnloadNow"))});
  }
  return getClassObject(clsid, riid, ppv);
}

void ServerModules::FreeUnused() {
  Table& t = Servers();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  for (size_t i = 0; i < t.servers.size();) {
    Server s = t.servers[i];
    if (s.canUnloadNow && s.canUnloadNow() == S_OK) {
      t.servers.erase(t.servers.begin() + static_cast<std::ptrdiff_t>(i));
      FreeServerModule(s.module);
    } else {
      ++i;
    }
  }
}

}  // namespace platform::com
