// The network rediscovery service as a test peer (netred.dll, an in-process COM server): its device
// list is the registry table of NetDiscoverySettings.h, and every call is recorded there.
#include <atomic>
#include <new>
#include <string>

#include "InprocServerKeys.h"
#include "NetDiscoverySettings.h"
#include "NetRed.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/Text.h"

namespace {

using netpeers::kNetRedKey;

// Set on process attach; DllRegisterServer uses it to register this module's path.
HMODULE g_module = nullptr;
// Counts live device and service objects; DllCanUnloadNow allows unloading only at zero.
std::atomic<LONG> g_objects{0};

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): the list has no such device.
constexpr HRESULT kNotFound = HRESULT(0x80070490L);

// A null BSTR becomes an empty string, so null and empty arguments are recorded and compared
// alike.
std::string Ansi(BSTR text) { return text ? platform::Utf16ToAnsi(std::u16string_view(text)) : std::string(); }

// Returns E_OUTOFMEMORY when the BSTR cannot be allocated, and E_POINTER when there is nowhere to
// put it.
HRESULT ToBstr(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocString(platform::AnsiToUtf16(text).c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

void Record(const std::string& call) { netpeers::RecordCall(kNetRedKey, call); }

// An empty id is rejected before the path is built, because it would name the device table's own
// key.
bool Known(const std::string& id) {
  HKEY key = nullptr;
  if (id.empty() || RegOpenKeyExA(HKEY_LOCAL_MACHINE, netpeers::DevicePath(kNetRedKey, id).c_str(), 0, KEY_READ,
                                  &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The IDispatch part that neither object implements (callers use the interfaces directly).
template <class Base>
struct NoAutomation : Base {
  // Reports zero type infos, so automation clients find no type information.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

// The reference count starts at 1, so a freshly created object already holds the reference that is
// handed out or released.
template <class Interface>
class CObject : public NoAutomation<Interface> {
 public:
  CObject() { ++g_objects; }
  virtual ~CObject() { --g_objects; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown, IDispatch and the object's own interface all return the same pointer. This works
    // because Interface derives from IDispatch, whose methods NoAutomation supplies.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Iid()) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = --m_refs;
    // The object deletes itself on its last Release, and its destructor lowers g_objects.
    if (refs == 0) delete this;
    return refs;
  }

 protected:
  virtual REFIID Iid() const = 0;

 private:
  std::atomic<ULONG> m_refs{1};
};

class CNetDevice final : public CObject<INetDevice> {
 public:
  explicit CNetDevice(std::string id) : m_id(std::move(id)) {}
  STDMETHODIMP get_DeviceID(BSTR* id) override {
    // The id is fixed when the object is made, so it is never read from the registry.
    return platform::GuardedHr([&]() -> HRESULT { return ToBstr(m_id, id); });
  }
  STDMETHODIMP get_MAC(BSTR* mac) override { return Get("MAC", mac); }
  STDMETHODIMP put_MAC(BSTR mac) override { return Put("MAC", mac); }
  STDMETHODIMP get_GUID(BSTR* guid) override { return Get("GUID", guid); }
  STDMETHODIMP put_GUID(BSTR guid) override { return Put("GUID", guid); }

 protected:
  REFIID Iid() const override { return IID_INetDevice; }

 private:
  // Reads the current registry value on each call, so a value written by a test or by put_ after
  // the device was handed out is seen.
  HRESULT Get(const char* name, BSTR* out) {
    return platform::GuardedHr([&]() -> HRESULT { return ToBstr(netpeers::GetText(Path(), name), out); });
  }
  HRESULT Put(const char* name, BSTR value) {
    return platform::GuardedHr([&]() -> HRESULT {
      // The call is recorded as, for example, "put_MAC LEGACY-1 00-11-22-33-44-55", before the
      // value is stored.
      Record(std::string("put_") + name + " " + m_id + " " + Ansi(value));
      netpeers::SetText(Path(), name, Ansi(value));
      return S_OK;
    });
  }
  std::string Path() const { return netpeers::DevicePath(kNetRedKey, m_id); }
  std::string m_id;
};

HRESULT GiveDevice(const std::string& id, IDispatch** device) {
  if (!device) return E_POINTER;
  *device = new CNetDevice(id);
  return S_OK;
}

class CNetRed final : public CObject<INetRed> {
 public:
  STDMETHODIMP Find(BSTR deviceId, IDispatch** device) override {
    return platform::GuardedHr([&]() -> HRESULT {
      if (device) *device = nullptr;
      // Recorded before the lookup, so misses appear in the record too.
      Record("Find " + Ansi(deviceId));
      return Known(Ansi(deviceId)) ? GiveDevice(Ansi(deviceId), device) : kNotFound;
    });
  }
  STDMETHODIMP Lookup(BSTR scope, BSTR key, IDispatch** device) override {
    return platform::GuardedHr([&]() -> HRESULT {
      if (device) *device = nullptr;
      Record(std::string("Lookup ") + (scope ? Ansi(scope) : "(null)") + " " + Ansi(key));
      std::string wanted = Ansi(key);
      // Devices are searched in registry enumeration order, with the fields in the order GUID,
      // MAC, Address. The first case-insensitive match wins, and empty fields are skipped, so an
      // empty key matches nothing.
      for (const std::string& id : netpeers::DeviceNames(kNetRedKey)) {
        std::string path = netpeers::DevicePath(kNetRedKey, id);
        for (const char* field : {"GUID", "MAC", "Address"}) {
          std::string value = netpeers::GetText(path, field);
          if (!value.empty() && lstrcmpiA(value.c_str(), wanted.c_str()) == 0) return GiveDevice(id, device);
        }
      }
      return kNotFound;
    });
  }
  STDMETHODIMP AddDevice(BSTR kind, BSTR guid, BSTR mac, BSTR address, LONG flags, IDispatch** device) override {
    return platform::GuardedHr([&]() -> HRESULT {
      if (device) *device = nullptr;
      Record("AddDevice " + Ansi(kind) + " " + Ansi(guid) + " " + Ansi(mac) + " " + Ansi(address) + " " +
             std::to_string(flags));
      // The id numbers on from the table size; for example, with two devices listed the new one is
      // LEGACY-3.
      std::string id = "LEGACY-" + std::to_string(netpeers::DeviceNames(kNetRedKey).size() + 1);
      // The device is added with a resolve result of 0, so resolving it returns its address.
      netpeers::AddServiceDevice(id.c_str(), Ansi(guid).c_str(), Ansi(mac).c_str(), Ansi(address).c_str());
      return GiveDevice(id, device);
    });
  }
  STDMETHODIMP Resolve(BSTR deviceId, LONG timeoutMs, BSTR* address) override {
    return platform::GuardedHr([&]() -> HRESULT {
      if (!address) return E_POINTER;
      *address = nullptr;
      std::string id = Ansi(deviceId);
      // The timeout is only recorded; it does not change the result.
      Record("Resolve " + id + " " + std::to_string(timeoutMs));
      if (!Known(id)) return kNotFound;
      std::string path = netpeers::DevicePath(kNetRedKey, id);
      // A nonzero ResolveResult stored for the device is returned as the call's HRESULT,
      // unchanged.
      if (HRESULT failure = HRESULT(netpeers::GetNumber(path, "ResolveResult", 0))) return failure;
      return ToBstr(netpeers::GetText(path, "Address"), address);
    });
  }
  STDMETHODIMP NotifyUnresolved(BSTR deviceId) override {
    return platform::GuardedHr([&]() -> HRESULT {
      // Only records the call and always succeeds.
      Record("NotifyUnresolved " + Ansi(deviceId));
      return S_OK;
    });
  }

 protected:
  REFIID Iid() const override { return IID_INetRed; }
};

struct CNetRedFactory final : IClassFactory {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object, so its reference calls count nothing and never free it, and
  // QueryInterface hands it out without AddRef.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return platform::GuardedHr([&]() -> HRESULT {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (outer) return CLASS_E_NOAGGREGATION;
      CNetRed* object = new CNetRed;
      // On success QueryInterface adds a reference and Release drops the creation one, leaving the
      // caller the only holder. On failure the count reaches zero and the object is deleted.
      HRESULT hr = object->QueryInterface(riid, ppv);
      object->Release();
      return hr;
    });
  }
  // The lock is not counted, so only live objects keep DllCanUnloadNow from allowing an unload.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

CNetRedFactory g_factory;

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Only the service's class is served; the factory itself answers for the requested interface.
  if (!(rclsid == CLSID_NetRed)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

// Registers the service's class with this module's platform path as its in-process server.
STDAPI DllRegisterServer() {
  return platform::GuardedHr([] { return testpeers::RegisterInprocServer(g_module, CLSID_NetRed); });
}

STDAPI DllUnregisterServer() {
  return platform::GuardedHr([]() -> HRESULT {
    LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, testpeers::ClassKeyOf(CLSID_NetRed).c_str());
    // A class key that is already gone counts as success, so unregistering twice does not fail.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
  });
}
