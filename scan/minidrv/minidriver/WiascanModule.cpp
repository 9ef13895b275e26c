// Exports of wiascan.dll: entry point, the minidriver's class object, unloading and registration.
#include <atomic>
#include <string>

#include "CImageStream.h"
#include "CQXwiaMiniDrv.h"
#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

namespace {

HMODULE g_module = nullptr;
std::atomic<LONG> g_serverLocks{0};

// The class object: creates one minidriver object per request; an aggregated object may only be
// asked for IUnknown.
class CMiniDrvFactory : public IClassFactory {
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
    return platform::GuardedHr([&] { return CQXwiaMiniDrv::Create(pUnkOuter, riid, ppv); });
  }
  STDMETHOD(LockServer)(BOOL fLock) override {
    if (fLock)
      ++g_serverLocks;
    else
      --g_serverLocks;
    return S_OK;
  }
};

CMiniDrvFactory g_factory;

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

constexpr const char16_t* kProgId = u"wiascan.MiniDrv.1";
constexpr const char16_t* kIndependentProgId = u"wiascan.MiniDrv";
constexpr const char16_t* kClassName = u"MiniDrv Class";

// The type library is not shipped as a file: its key names the module.
HRESULT Register() {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return HRESULT_FROM_WIN32(GetLastError());
  const std::u16string module(path, length), clsid = GuidText(CLSID_MiniDrv), libid = GuidText(LIBID_QXCWSCANLib);
  const std::u16string classKey = u"CLSID\\" + clsid;
  LSTATUS rc = DeleteTree(classKey);
  const struct {
    std::u16string key;
    const char16_t* name;
    std::u16string value;
  } values[] = {
      {kProgId, nullptr, kClassName},
      {std::u16string(kProgId) + u"\\CLSID", nullptr, clsid},
      {kIndependentProgId, nullptr, kClassName},
      {std::u16string(kIndependentProgId) + u"\\CLSID", nullptr, clsid},
      {std::u16string(kIndependentProgId) + u"\\CurVer", nullptr, kProgId},
      {classKey, nullptr, kClassName},
      {classKey + u"\\ProgID", nullptr, kProgId},
      {classKey + u"\\VersionIndependentProgID", nullptr, kIndependentProgId},
      {classKey + u"\\InprocServer32", nullptr, module},
      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {classKey + u"\\TypeLib", nullptr, libid},
      {u"TypeLib\\" + libid + u"\\1.0", nullptr, u"wiascan 1.0 Type Library"},
      {u"TypeLib\\" + libid + u"\\1.0\\0\\win64", nullptr, module},
      {u"TypeLib\\" + libid + u"\\1.0\\FLAGS", nullptr, u"0"},
  };
  for (const auto& v : values)
    if (rc == ERROR_SUCCESS) rc = SetText(v.key, v.name, v.value);
  return HRESULT_FROM_WIN32(rc);
}

HRESULT Unregister() {
  LSTATUS rc = ERROR_SUCCESS;
  for (const std::u16string& key : {u"CLSID\\" + GuidText(CLSID_MiniDrv), std::u16string(kProgId),
                                    std::u16string(kIndependentProgId), u"TypeLib\\" + GuidText(LIBID_QXCWSCANLib)}) {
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
    if (!IsEqualCLSID(rclsid, CLSID_MiniDrv)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
  });
}

STDAPI DllCanUnloadNow() {
  return g_serverLocks == 0 && CQXwiaMiniDrv::ObjectCount() == 0 && CImageStream::LiveCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() { return platform::GuardedHr([] { return Register(); }); }
STDAPI DllUnregisterServer() { return platform::GuardedHr([] { return Unregister(); }); }
