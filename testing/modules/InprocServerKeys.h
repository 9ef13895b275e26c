// The class key of a test peer that is an in-process COM server, for its DllRegisterServer.
#pragma once

#include <string>

#include "platform/Com.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

namespace testpeers {

// HKCR\CLSID\{clsid}.
inline std::u16string ClassKeyOf(REFCLSID clsid) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(clsid, text, CHARS_IN_GUID);
  return std::u16string(u"CLSID\\") + text;
}

// Writes HKCR\CLSID\{clsid}\InprocServer32: the module's platform path, threading model Both.
inline HRESULT RegisterInprocServer(HMODULE module, REFCLSID clsid) {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return HRESULT_FROM_WIN32(GetLastError());
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, (ClassKeyOf(clsid) + u"\\InprocServer32").c_str(), 0, nullptr, 0,
                               KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), (length + 1) * sizeof(WCHAR));
  const char16_t model[] = u"Both";
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExW(key, u"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof model);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace testpeers
