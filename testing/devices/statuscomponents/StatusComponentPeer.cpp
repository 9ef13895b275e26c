// Shared code of the status-component peers.
#include "StatusComponentPeer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "InprocServerKeys.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace qxpeer {

// Raised and lowered by PeerObject's constructor and destructor; DllCanUnloadNow reads it together
// with g_serverLocks.
std::atomic<LONG> g_liveObjects{0};
std::atomic<LONG> g_serverLocks{0};

namespace {

// CHARS_IN_GUID covers the braces and the terminator, so the text is like "{…}" with no
// truncation.
std::u16string GuidText(REFGUID guid) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(guid, text, CHARS_IN_GUID);
  return text;
}

// A null name writes the key's default value. The stored size includes the terminator.
LSTATUS SetPeerText(HKEY root, const std::u16string& subKey, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      DWORD((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc;
}

LSTATUS DeletePeerTree(const std::u16string& subKey) {
  // A key that is already gone counts as success, so unregistering twice succeeds.
  LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, subKey.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? LSTATUS(ERROR_SUCCESS) : rc;
}

}  // namespace

// Writes the description first and then InprocServer32; the second step runs only if the first
// succeeded.
HRESULT RegisterServerClass(HMODULE module, REFCLSID clsid, const char16_t* description) {
  LSTATUS rc = SetPeerText(HKEY_CLASSES_ROOT, testpeers::ClassKeyOf(clsid), nullptr, description);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  return testpeers::RegisterInprocServer(module, clsid);
}

// Removes the whole class key, InprocServer32 included.
HRESULT UnregisterServerClass(REFCLSID clsid) { return HRESULT_FROM_WIN32(DeletePeerTree(testpeers::ClassKeyOf(clsid))); }

// The proxy class is registered as an in-process server of `module`, and then the interface is
// pointed at it.
HRESULT RegisterProxyStub(HMODULE module, REFIID iid, REFCLSID proxy) {
  HRESULT hr = RegisterServerClass(module, proxy, u"Proxy/stub");
  if (FAILED(hr)) return hr;
  return HRESULT_FROM_WIN32(
      SetPeerText(HKEY_CLASSES_ROOT, u"Interface\\" + GuidText(iid) + u"\\ProxyStubClsid32", nullptr, GuidText(proxy)));
}

// Both keys are removed even if the first removal fails; the first error wins.
HRESULT UnregisterProxyStub(REFIID iid, REFCLSID proxy) {
  LSTATUS rc = DeletePeerTree(u"Interface\\" + GuidText(iid));
  LSTATUS rc2 = DeletePeerTree(u"CLSID\\" + GuidText(proxy));
  return HRESULT_FROM_WIN32(rc != ERROR_SUCCESS ? rc : rc2);
}

// Only a REG_DWORD value counts. A value of another type gives `fallback`.
DWORD PeerSetting(const char16_t* name, DWORD fallback) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kPeerKey, name, RRF_RT_REG_DWORD, &type, &value, &size) != ERROR_SUCCESS) {
    return fallback;
  }
  return value;
}

// One character of the buffer is held back, so the text stays terminated even at full length. A
// value that is too long or not REG_SZ gives an empty string.
std::u16string PeerText(const char16_t* name) {
  WCHAR text[512] = {};
  DWORD size = sizeof text - sizeof(WCHAR), type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kPeerKey, name, RRF_RT_REG_SZ, &type, text, &size) != ERROR_SUCCESS) return {};
  return text;
}

// Strips trailing terminators, adds one separator if needed, then appends the line and the double
// terminator. For example, "a\0b\0\0" plus "c" gives "a\0b\0c\0\0". A value of another type is
// replaced by the single new line.
void AppendTranscript(const char16_t* name, const std::u16string& line) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPeerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  DWORD type = 0, size = 0;
  std::vector<char16_t> list;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
    list.resize(size / sizeof(char16_t));
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(list.data()), &size);
    list.resize(size / sizeof(char16_t));
  }
  while (!list.empty() && list.back() == 0) list.pop_back();
  if (!list.empty()) list.push_back(0);
  list.insert(list.end(), line.begin(), line.end());
  list.push_back(0);
  list.push_back(0);
  RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                 DWORD(list.size() * sizeof(char16_t)));
  RegCloseKey(key);
}

// Answers only IUnknown and IClassFactory. No AddRef is needed because the factory's counts are
// fixed.
STDMETHODIMP PeerClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The new object starts with one reference, and QueryInterface adds a second. Releasing the
// creation reference leaves the caller holding the only one; on failure the object is deleted
// here.
STDMETHODIMP PeerClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* object = m_create();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Each lock holds the DLL loaded until a matching unlock.
STDMETHODIMP PeerClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ++g_serverLocks;
  } else {
    --g_serverLocks;
  }
  return S_OK;
}

// Exit codes: 90 no current machine, 91 log not opened, 92 neither switch given, 93 the library,
// its export or the call failed or did not answer S_OK, 0 success.
int RunRegistrationProgram(int argc, char** argv, const char16_t* library) {
  if (!platform::CurrentMachine()) return 90;
  // The environment variable, when present, overrides the application path used below.
  if (const char* path = std::getenv("QX_APPLICATION_PATH")) platform::SetApplicationPath(platform::Utf8ToUtf16(path));
  std::u16string self = platform::ApplicationPath();
  // For "C:\x\statsrv.exe" the folder is "C:\x\" and the stem is "statsrv". A path without a
  // backslash gives an empty folder because npos+1 is 0.
  std::u16string folder = self.substr(0, self.rfind(u'\\') + 1);
  std::u16string stem = self.substr(folder.size());
  stem = stem.substr(0, stem.rfind(u'.'));
  std::string record = platform::Utf16ToUtf8(GetCommandLineW()) + "\n";
  std::u16string log = folder + stem + u"-started.txt";
  // OPEN_ALWAYS plus seeking to the end appends one line per start and keeps earlier lines.
  HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 91;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
  CloseHandle(file);

  std::u16string hold = PeerText(u"Hold");
  if (!hold.empty()) {
    // If the named event cannot be opened, the program does not wait.
    if (HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold.c_str())) {
      WaitForSingleObject(event, INFINITE);
      CloseHandle(event);
    }
  }
  const char* exportName = nullptr;
  // When both switches appear, the later one wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-RegServer") == 0) exportName = "DllRegisterServer";
    if (std::strcmp(argv[i], "-UnregServer") == 0) exportName = "DllUnregisterServer";
  }
  int code = 92;
  if (exportName) {
    HMODULE module = LoadLibraryW((folder + library).c_str());
    using RegistrationExport = HRESULT(STDAPICALLTYPE*)();
    auto call = module ? reinterpret_cast<RegistrationExport>(GetProcAddress(module, exportName)) : nullptr;
    code = call && call() == S_OK ? 0 : 93;
    if (module) FreeLibrary(module);
  }
  if (!hold.empty()) {
    // Signals "<Hold>Done" after the call, only if that event exists, so a test can see that the
    // call finished.
    if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, (hold + u"Done").c_str())) {
      SetEvent(done);
      CloseHandle(done);
    }
  }
  return code;
}

}  // namespace qxpeer
