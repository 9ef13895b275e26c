// The shared exports of scanlib.dll and wiascan.dll: entry point, class object, unloading and
// registration of the class that the module's ServedClass() describes.
#include "ComServerModule.h"

#include <atomic>
#include <string>

#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

namespace {

HMODULE g_module = nullptr;
std::atomic<LONG> g_serverLocks{0};

// The universal marshaler that serves interfaces described by a type library.
DEFINE_GUID(CLSID_PSOAInterface, 0x00020424, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The class object: lives as long as the module; its references and LockServer count as locks of
// the server. An aggregated object may only be asked for IUnknown (the class's create function
// checks that).
class CComServerFactory : public IClassFactory {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override {
    ++g_serverLocks;
    return 2;
  }
  STDMETHOD_(ULONG, Release)() override {
    --g_serverLocks;
    return 1;
  }
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    return platform::GuardedHr([&] { return ServedClass().create(pUnkOuter, riid, ppv); });
  }
  STDMETHOD(LockServer)(BOOL fLock) override {
    if (fLock)
      ++g_serverLocks;
    else
      --g_serverLocks;
    return S_OK;
  }
};

CComServerFactory g_factory;

std::u16string GuidText(REFGUID guid) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(guid, text, CHARS_IN_GUID);
  return text;
}

LSTATUS SetText(const std::u16string& subKey, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      DWORD((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc;
}

LSTATUS DeleteTree(const std::u16string& subKey) {
  LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, subKey.c_str());
  return rc == LSTATUS(ERROR_FILE_NOT_FOUND) ? LSTATUS(ERROR_SUCCESS) : rc;
}

// The type library is not shipped as a file: its key names the module.
HRESULT Register(const ComServerClass& served) {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return HRESULT_FROM_WIN32(GetLastError());
  const std::u16string module(path, length), clsid = GuidText(*served.clsid), libid = GuidText(*served.libid);
  const std::u16string progId = served.progId, independent = served.independentProgId, name = served.className;
  const std::u16string classKey = u"CLSID\\" + clsid;
  // Interfaces, marshalled through the type library.
  for (size_t i = 0; i < served.interfaceCount; ++i) {
    const std::u16string key = u"Interface\\" + GuidText(*served.interfaces[i].iid);
    LSTATUS rc = SetText(key, nullptr, served.interfaces[i].name);
    if (rc == ERROR_SUCCESS) rc = SetText(key + u"\\ProxyStubClsid32", nullptr, GuidText(CLSID_PSOAInterface));
    if (rc == ERROR_SUCCESS) rc = SetText(key + u"\\TypeLib", nullptr, libid);
    if (rc == ERROR_SUCCESS) rc = SetText(key + u"\\TypeLib", u"Version", u"1.0");
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  }
  LSTATUS rc = DeleteTree(classKey);
  const struct {
    std::u16string key;
    const char16_t* name;
    std::u16string value;
  } values[] = {
      {progId, nullptr, name},
      {progId + u"\\CLSID", nullptr, clsid},
      {independent, nullptr, name},
      {independent + u"\\CLSID", nullptr, clsid},
      {independent + u"\\CurVer", nullptr, progId},
      {classKey, nullptr, name},
      {classKey + u"\\ProgID", nullptr, progId},
      {classKey + u"\\VersionIndependentProgID", nullptr, independent},
      {classKey + u"\\InprocServer32", nullptr, module},
      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {classKey + u"\\TypeLib", nullptr, libid},
      {u"TypeLib\\" + libid + u"\\1.0", nullptr, served.typeLibName},
      {u"TypeLib\\" + libid + u"\\1.0\\0\\win64", nullptr, module},
      {u"TypeLib\\" + libid + u"\\1.0\\FLAGS", nullptr, u"0"},
  };
  for (const auto& v : values)
    if (rc == ERROR_SUCCESS) rc = SetText(v.key, v.name, v.value);
  return HRESULT_FROM_WIN32(rc);
}

// Removes every key Register writes; a key already gone is no failure, the first other one is
// reported after all were tried.
HRESULT Unregister(const ComServerClass& served) {
  LSTATUS rc = ERROR_SUCCESS;
  for (size_t i = 0; i < served.interfaceCount; ++i) {
    LSTATUS r = DeleteTree(u"Interface\\" + GuidText(*served.interfaces[i].iid));
    if (rc == ERROR_SUCCESS) rc = r;
  }
  for (const std::u16string& key : {u"CLSID\\" + GuidText(*served.clsid), std::u16string(served.progId),
                                    std::u16string(served.independentProgId), u"TypeLib\\" + GuidText(*served.libid)}) {
    LSTATUS r = DeleteTree(key);
    if (rc == ERROR_SUCCESS) rc = r;
  }
  return HRESULT_FROM_WIN32(rc);
}

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) g_module = hinstDLL;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return platform::GuardedHr([&]() -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, *ServedClass().clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
  });
}

STDAPI DllCanUnloadNow() { return g_serverLocks == 0 && !ServedClass().objectsAlive() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return platform::GuardedHr([] { return Register(ServedClass()); }); }

STDAPI DllUnregisterServer() { return platform::GuardedHr([] { return Unregister(ServedClass()); }); }
