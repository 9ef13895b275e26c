// The registry's exported ANSI functions: names and string data in the machine's ANSI code page.
#include "RegistryCall.h"
#include "RegistryQueries.h"
#include "RegistryValueData.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using platform::AnsiToUtf16;
using platform::GuardedStatus;
using platform::registry::IsStringType;

namespace {

// A name argument converted to UTF-16 (null stays null).
struct WideArg {
  // present keeps a null argument apart from an empty string, so the W function receives null
  // wherever the caller passed null. get() points into value and stays valid only while this
  // object lives, which covers the W call made in the same lambda.
  explicit WideArg(LPCSTR text) : present(text != nullptr) {
    if (text) value = AnsiToUtf16(text);
  }
  LPCWSTR get() const { return present ? value.c_str() : nullptr; }
  bool present;
  std::u16string value;
};

}  // namespace

PLATFORM_API LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                   PHKEY phkResult) {
  return GuardedStatus([&] {
    WideArg sub(lpSubKey);
    return RegOpenKeyExW(hKey, sub.get(), ulOptions, samDesired, phkResult);
  });
}

PLATFORM_API LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return GuardedStatus([&] {
    WideArg sub(lpSubKey);
    return RegOpenKeyW(hKey, sub.get(), phkResult);
  });
}

PLATFORM_API LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                     PHKEY phkResult, LPDWORD lpdwDisposition) {
  return GuardedStatus([&] {
    WideArg sub(lpSubKey);
    WideArg cls(lpClass);
    // The W form only reads the class through View, so casting away const here does not let it
    // change the converted string.
    return RegCreateKeyExW(hKey, sub.get(), Reserved, const_cast<LPWSTR>(cls.get()), dwOptions, samDesired,
                           lpSecurityAttributes, phkResult, lpdwDisposition);
  });
}

PLATFORM_API LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return GuardedStatus([&] {
    WideArg sub(lpSubKey);
    return RegCreateKeyW(hKey, sub.get(), phkResult);
  });
}

PLATFORM_API LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return GuardedStatus([&] {
    WideArg name(lpValueName);
    return RegDeleteValueW(hKey, name.get());
  });
}

PLATFORM_API LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return GuardedStatus([&] {
    WideArg sub(lpSubKey);
    return RegDeleteKeyW(hKey, sub.get());
  });
}

PLATFORM_API LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                    DWORD cbData) {
  // Null data with a non-zero size is refused before any conversion, with the same error
  // RegSetValueExW gives.
  if (!lpData && cbData) return ERROR_NOACCESS;
  return GuardedStatus([&] {
    WideArg name(lpValueName);
    // Only string types with data are converted; other types, and a null buffer, pass through byte
    // for byte.
    if (!IsStringType(dwType) || !lpData) return RegSetValueExW(hKey, name.get(), Reserved, dwType, lpData, cbData);
    // cbData counts the bytes of the ANSI text, including any terminator the caller counted. The W
    // call then gets the length of the converted text in bytes, two per UTF-16 unit.
    std::u16string text = AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(lpData), cbData));
    return RegSetValueExW(hKey, name.get(), Reserved, dwType, reinterpret_cast<const BYTE*>(text.data()),
                          DWORD(text.size() * sizeof(char16_t)));
  });
}

PLATFORM_API LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  return GuardedStatus([&] {
    WideArg name(lpValueName);
    // The name goes in as value, not get(), so a null name becomes the empty name here.
    return platform::registry::QueryValue<char>(hKey, name.value, lpReserved, lpType, lpData, lpcbData);
  });
}

PLATFORM_API LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  // These functions take no name argument to convert, so they go straight to the char forms of the
  // shared templates.
  return platform::registry::EnumKey<char>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                                           lpftLastWriteTime);
}

PLATFORM_API LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  // The count is a copy because the Ex form writes back through the pointer.
  DWORD count = cchName;
  return RegEnumKeyExA(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}

PLATFORM_API LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return platform::registry::EnumValue<char>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData,
                                             lpcbData);
}

PLATFORM_API LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return platform::registry::QueryInfoKey<char>(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                                                lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                                                lpcbSecurityDescriptor, lpftLastWriteTime);
}
