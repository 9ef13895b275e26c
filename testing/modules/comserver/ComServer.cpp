// Exports of the test COM server module: entry point, class object, unloading and registration.
#include <string>

#include "CTestCounterFactory.h"
#include "ServerState.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

namespace comserver {

// Set by DllMain on process attach; DllRegisterServer needs it to find this module's own file
// path.
HMODULE g_module = nullptr;
std::atomic<LONG> g_liveObjects{0};
std::atomic<LONG> g_serverLocks{0};

namespace {

// HKCR subkey "CLSID\" followed by the braced GUID text StringFromGUID2 writes for the test class.
std::u16string ClassKey() {
  OLECHAR clsid[CHARS_IN_GUID];
  StringFromGUID2(CLSID_TestCounter, clsid, CHARS_IN_GUID);
  return std::u16string(u"CLSID\\") + clsid;
}

// Creates subKey under HKCR when missing and writes a REG_SZ; a null name writes the key's default
// value. The byte size counts the terminator, so a 5-unit text writes 12 bytes.
LSTATUS SetText(const std::u16string& subKey, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc;
}

}  // namespace

}  // namespace comserver

using namespace comserver;

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) g_module = hinstDLL;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == CLSID_TestCounter)) return CLASS_E_CLASSNOTAVAILABLE;
  return CTestCounterFactory::Instance().QueryInterface(riid, ppv);
}

// S_OK only when no counter objects are alive and no LockServer(TRUE) is outstanding.
STDAPI DllCanUnloadNow() { return g_liveObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE; }

// Writes the class under HKCR\CLSID (with this module's platform path as its in-process server)
// and its ProgID.
STDAPI DllRegisterServer() {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
  // Zero means failure, and a length of MAX_PATH means the path was cut off; both are reported as
  // the last error.
  if (length == 0 || length >= MAX_PATH) return HRESULT_FROM_WIN32(GetLastError());
  OLECHAR clsid[CHARS_IN_GUID];
  StringFromGUID2(CLSID_TestCounter, clsid, CHARS_IN_GUID);
  const std::u16string key = ClassKey();
  const std::u16string progId = kProgId;
  // Each step runs only after the previous one succeeded, so the first failing status is the
  // result; ERROR_SUCCESS turns into S_OK.
  LSTATUS rc = SetText(key, nullptr, u"QX Test Counter");
  if (rc == ERROR_SUCCESS) rc = SetText(key + u"\\InprocServer32", nullptr, std::u16string(path, length));
  if (rc == ERROR_SUCCESS) rc = SetText(key + u"\\InprocServer32", u"ThreadingModel", u"Both");
  if (rc == ERROR_SUCCESS) rc = SetText(key + u"\\ProgID", nullptr, progId);
  if (rc == ERROR_SUCCESS) rc = SetText(progId, nullptr, u"QX Test Counter");
  if (rc == ERROR_SUCCESS) rc = SetText(progId + u"\\CLSID", nullptr, clsid);
  return HRESULT_FROM_WIN32(rc);
}

// Removes what DllRegisterServer wrote; keys already gone are not an error.
STDAPI DllUnregisterServer() {
  LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
  if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  LSTATUS rc2 = RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
  if (rc2 == ERROR_FILE_NOT_FOUND) rc2 = ERROR_SUCCESS;
  // Both trees are always deleted; the class key's error is reported ahead of the ProgID's.
  return HRESULT_FROM_WIN32(rc != ERROR_SUCCESS ? rc : rc2);
}
