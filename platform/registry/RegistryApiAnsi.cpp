// The registry's exported ANSI functions: names and string data in the machine's ANSI code page.
#include <cstring>

#include "RegistryCall.h"
#include "RegistryValueData.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using platform::AnsiToUtf16;
using platform::Utf16ToAnsi;
using platform::registry::Guarded;
using platform::registry::IsStringType;
using platform::registry::KeyRef;
using platform::registry::RegistryCall;
using platform::registry::SubkeyEntry;
using platform::registry::ValueEntry;

namespace {

// A name argument converted to UTF-16 (null stays null).
struct WideArg {
  explicit WideArg(LPCSTR text) : present(text != nullptr) {
    if (text) value = AnsiToUtf16(text);
  }
  LPCWSTR get() const { return present ? value.c_str() : nullptr; }
  bool present;
  std::u16string value;
};

// The bytes of string data (UTF-16 as stored) in the ANSI code page; other data unchanged.
std::string AnsiData(DWORD type, const std::string& data) {
  if (!IsStringType(type)) return data;
  std::u16string units(data.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
  return Utf16ToAnsi(units);
}

LONG CopyAnsiName(const std::string& name, LPSTR buffer, LPDWORD count) {
  if (name.size() + 1 > *count) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *count = DWORD(name.size());
  return ERROR_SUCCESS;
}

void SetFileTime64(PFILETIME out, uint64_t value) {
  if (!out) return;
  out->dwLowDateTime = DWORD(value & 0xFFFFFFFFu);
  out->dwHighDateTime = DWORD(value >> 32);
}

}  // namespace

PLATFORM_API LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                   PHKEY phkResult) {
  return Guarded([&] {
    WideArg sub(lpSubKey);
    return RegOpenKeyExW(hKey, sub.get(), ulOptions, samDesired, phkResult);
  });
}

PLATFORM_API LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return Guarded([&] {
    WideArg sub(lpSubKey);
    return RegOpenKeyW(hKey, sub.get(), phkResult);
  });
}

PLATFORM_API LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                     PHKEY phkResult, LPDWORD lpdwDisposition) {
  return Guarded([&] {
    WideArg sub(lpSubKey);
    WideArg cls(lpClass);
    return RegCreateKeyExW(hKey, sub.get(), Reserved, const_cast<LPWSTR>(cls.get()), dwOptions, samDesired,
                           lpSecurityAttributes, phkResult, lpdwDisposition);
  });
}

PLATFORM_API LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return Guarded([&] {
    WideArg sub(lpSubKey);
    return RegCreateKeyW(hKey, sub.get(), phkResult);
  });
}

PLATFORM_API LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return Guarded([&] {
    WideArg name(lpValueName);
    return RegDeleteValueW(hKey, name.get());
  });
}

PLATFORM_API LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&] {
    WideArg sub(lpSubKey);
    return RegDeleteKeyW(hKey, sub.get());
  });
}

PLATFORM_API LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                    DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  return Guarded([&] {
    WideArg name(lpValueName);
    if (!IsStringType(dwType) || !lpData) return RegSetValueExW(hKey, name.get(), Reserved, dwType, lpData, cbData);
    std::u16string text = AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(lpData), cbData));
    return RegSetValueExW(hKey, name.get(), Reserved, dwType, reinterpret_cast<const BYTE*>(text.data()),
                          DWORD(text.size() * sizeof(char16_t)));
  });
}

PLATFORM_API LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    WideArg name(lpValueName);
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    if (err != ERROR_SUCCESS) return err;
    const ValueEntry* value = nullptr;
    if ((err = call.FindValue(ref, name.value, &value)) != ERROR_SUCCESS) return err;
    return platform::registry::CopyValueData(value->type, AnsiData(value->type, value->data), lpType, lpData,
                                             lpcbData, true);
  });
}

PLATFORM_API LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    if (err != ERROR_SUCCESS) return err;
    const SubkeyEntry* subkey = nullptr;
    if ((err = call.SubkeyAt(ref, dwIndex, &subkey)) != ERROR_SUCCESS) return err;
    std::string name = Utf16ToAnsi(subkey->name);
    std::string keyClass = Utf16ToAnsi(subkey->keyClass);
    if (lpClass && keyClass.size() + 1 > *lpcchClass) return ERROR_MORE_DATA;
    if ((err = CopyAnsiName(name, lpName, lpcchName)) != ERROR_SUCCESS) return err;
    if (lpClass) CopyAnsiName(keyClass, lpClass, lpcchClass);
    else if (lpcchClass) *lpcchClass = DWORD(keyClass.size());
    SetFileTime64(lpftLastWriteTime, subkey->written);
    return ERROR_SUCCESS;
  });
}

PLATFORM_API LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  DWORD count = cchName;
  return RegEnumKeyExA(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}

PLATFORM_API LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    if (err != ERROR_SUCCESS) return err;
    const ValueEntry* value = nullptr;
    if ((err = call.ValueAt(ref, dwIndex, &value)) != ERROR_SUCCESS) return err;
    if ((err = CopyAnsiName(Utf16ToAnsi(value->name), lpValueName, lpcchValueName)) != ERROR_SUCCESS) return err;
    return platform::registry::CopyValueData(value->type, AnsiData(value->type, value->data), lpType, lpData,
                                             lpcbData, true);
  });
}

PLATFORM_API LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    if (err != ERROR_SUCCESS) return err;
    platform::registry::KeySummary summary;
    if ((err = call.Summarize(ref, &summary)) != ERROR_SUCCESS) return err;
    std::string keyClass = Utf16ToAnsi(summary.keyClass);
    if (lpClass) {
      if ((err = CopyAnsiName(keyClass, lpClass, lpcchClass)) != ERROR_SUCCESS) {
        *lpcchClass = DWORD(keyClass.size());
        return err;
      }
    } else if (lpcchClass) {
      *lpcchClass = DWORD(keyClass.size());
    }
    // Lengths are counted in UTF-16 units, which is the ANSI length for single-byte code pages.
    if (lpcSubKeys) *lpcSubKeys = summary.subkeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = summary.maxSubkeyName;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = summary.maxSubkeyClass;
    if (lpcValues) *lpcValues = summary.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = summary.maxValueName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = summary.maxValueData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    SetFileTime64(lpftLastWriteTime, summary.written);
    return ERROR_SUCCESS;
  });
}
