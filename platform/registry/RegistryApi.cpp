// The registry's exported functions (UTF-16 forms): argument checks, then one RegistryCall each.
#include <algorithm>
#include <cstring>

#include "RegistryCall.h"
#include "RegistryValueData.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using platform::registry::Guarded;
using platform::registry::KeyNode;
using platform::registry::KeyRef;
using platform::registry::kMaxValueNameLength;
using platform::registry::RegistryCall;
using platform::registry::RegistryKey;
using platform::registry::SubkeyEntry;
using platform::registry::ValueEntry;

namespace {

std::u16string_view View(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

bool IsPredefinedKey(HKEY key) {
  auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) && v <= reinterpret_cast<ULONG_PTR>(HKEY_DYN_DATA);
}

// Copies a name into a caller's buffer of *count units (terminator included); on success
// *count receives the length without the terminator.
LONG CopyName(std::u16string_view name, LPWSTR buffer, LPDWORD count) {
  if (name.size() + 1 > *count) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = u'\0';
  *count = DWORD(name.size());
  return ERROR_SUCCESS;
}

void SetFileTime64(PFILETIME out, uint64_t value) {
  if (!out) return;
  out->dwLowDateTime = DWORD(value & 0xFFFFFFFFu);
  out->dwHighDateTime = DWORD(value >> 32);
}

// Opens or creates a key for the functions that return a handle.
LONG OpenOrCreate(HKEY hKey, std::u16string_view subKey, bool create, std::u16string_view keyClass, REGSAM sam,
                  PHKEY phkResult, LPDWORD disposition) {
  RegistryCall call;
  if (call.Status() != ERROR_SUCCESS) return call.Status();
  KeyRef base, out;
  LONG err = call.Resolve(hKey, &base);
  if (err != ERROR_SUCCESS) return err;
  bool created = false;
  err = create ? call.Create(base, subKey, keyClass, sam, &out, &created) : call.Open(base, subKey, sam, &out);
  if (err != ERROR_SUCCESS) return err;
  *phkResult = RegistryCall::NewHandle(out);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

}  // namespace

PLATFORM_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                                   PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return Guarded([&] { return OpenOrCreate(hKey, View(lpSubKey), false, u"", samDesired, phkResult, nullptr); });
}

PLATFORM_API LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    // The platform hands back the key itself, after checking it is one.
    return Guarded([&]() -> LONG {
      RegistryCall call;
      if (call.Status() != ERROR_SUCCESS) return call.Status();
      KeyRef ref;
      LONG err = call.Resolve(hKey, &ref);
      if (err == ERROR_SUCCESS) *phkResult = hKey;
      return err;
    });
  }
  *phkResult = nullptr;
  return Guarded([&] { return OpenOrCreate(hKey, View(lpSubKey), false, u"", MAXIMUM_ALLOWED, phkResult, nullptr); });
}

PLATFORM_API LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR lpClass,
                                     DWORD /*dwOptions*/, REGSAM samDesired,
                                     const SECURITY_ATTRIBUTES* /*lpSecurityAttributes*/, PHKEY phkResult,
                                     LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return Guarded([&] {
    return OpenOrCreate(hKey, View(lpSubKey), true, View(lpClass), samDesired, phkResult, lpdwDisposition);
  });
}

PLATFORM_API LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return RegOpenKeyW(hKey, nullptr, phkResult);
  *phkResult = nullptr;
  return Guarded([&] { return OpenOrCreate(hKey, View(lpSubKey), true, u"", MAXIMUM_ALLOWED, phkResult, nullptr); });
}

PLATFORM_API LSTATUS RegCloseKey(HKEY hKey) {
  if (IsPredefinedKey(hKey)) return ERROR_SUCCESS;
  HANDLE handle = reinterpret_cast<HANDLE>(hKey);
  if (!platform::LookupHandleAs<RegistryKey>(handle)) return ERROR_INVALID_HANDLE;
  return platform::RemoveHandle(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

PLATFORM_API LSTATUS RegFlushKey(HKEY hKey) {
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    return err != ERROR_SUCCESS ? err : call.Flush(ref);
  });
}

PLATFORM_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    if (err != ERROR_SUCCESS) return err;
    const ValueEntry* value = nullptr;
    if ((err = call.FindValue(ref, View(lpValueName), &value)) != ERROR_SUCCESS) return err;
    return platform::registry::CopyValueData(value->type, value->data, lpType, lpData, lpcbData, false);
  });
}

PLATFORM_API LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                  PVOID pvData, LPDWORD pcbData) {
  if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
  DWORD restriction = dwFlags & RRF_RT_ANY;
  if (restriction == 0) return ERROR_INVALID_PARAMETER;
  if (restriction == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  DWORD bufferSize = pvData ? *pcbData : 0;
  LONG result = Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hkey, &ref);
    if (err != ERROR_SUCCESS) return err;
    if (lpSubKey && *lpSubKey) {
      KeyRef sub;
      if ((err = call.Open(ref, View(lpSubKey), KEY_QUERY_VALUE, &sub)) != ERROR_SUCCESS) return err;
      ref = sub;
    }
    const ValueEntry* value = nullptr;
    if ((err = call.FindValue(ref, View(lpValue), &value)) != ERROR_SUCCESS) return err;
    DWORD type = value->type;
    std::string data = value->data;
    if ((err = platform::registry::PrepareGetValue(dwFlags, &type, &data)) != ERROR_SUCCESS) return err;
    if ((err = platform::registry::CheckGetValueType(dwFlags, type, data.size())) != ERROR_SUCCESS) return err;
    return platform::registry::CopyValueData(type, data, pdwType, static_cast<LPBYTE>(pvData), pcbData, false);
  });
  if (result != ERROR_SUCCESS && pvData && (dwFlags & RRF_ZEROONFAILURE)) std::memset(pvData, 0, bufferSize);
  return result;
}

PLATFORM_API LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                                    const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  if (platform::WideLength(lpValueName) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    return err != ERROR_SUCCESS ? err : call.SetValue(ref, View(lpValueName), dwType, lpData, cbData);
  });
}

PLATFORM_API LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    return err != ERROR_SUCCESS ? err : call.DeleteValue(ref, View(lpValueName));
  });
}

PLATFORM_API LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    return err != ERROR_SUCCESS ? err : call.DeleteKey(ref, View(lpSubKey));
  });
}

PLATFORM_API LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    if (err != ERROR_SUCCESS) return err;
    std::u16string_view sub = View(lpSubKey);
    return call.DeleteTree(ref, lpSubKey ? &sub : nullptr);
  });
}

PLATFORM_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return Guarded([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(hKey, &ref);
    if (err != ERROR_SUCCESS) return err;
    const SubkeyEntry* subkey = nullptr;
    if ((err = call.SubkeyAt(ref, dwIndex, &subkey)) != ERROR_SUCCESS) return err;
    if (lpClass && subkey->keyClass.size() + 1 > *lpcchClass) return ERROR_MORE_DATA;
    if ((err = CopyName(subkey->name, lpName, lpcchName)) != ERROR_SUCCESS) return err;
    if (lpClass) CopyName(subkey->keyClass, lpClass, lpcchClass);
    else if (lpcchClass) *lpcchClass = DWORD(subkey->keyClass.size());
    SetFileTime64(lpftLastWriteTime, subkey->written);
    return ERROR_SUCCESS;
  });
}

PLATFORM_API LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  DWORD count = cchName;
  return RegEnumKeyExW(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}

PLATFORM_API LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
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
    if ((err = CopyName(value->name, lpValueName, lpcchValueName)) != ERROR_SUCCESS) return err;
    return platform::registry::CopyValueData(value->type, value->data, lpType, lpData, lpcbData, false);
  });
}

PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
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
    if (lpClass) {
      if ((err = CopyName(summary.keyClass, lpClass, lpcchClass)) != ERROR_SUCCESS) {
        *lpcchClass = DWORD(summary.keyClass.size());
        return err;
      }
    } else if (lpcchClass) {
      *lpcchClass = DWORD(summary.keyClass.size());
    }
    if (lpcSubKeys) *lpcSubKeys = summary.subkeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = summary.maxSubkeyName;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = summary.maxSubkeyClass;
    if (lpcValues) *lpcValues = summary.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = summary.maxValueName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = summary.maxValueData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;  // security descriptors are not kept
    SetFileTime64(lpftLastWriteTime, summary.written);
    return ERROR_SUCCESS;
  });
}
