// The registry's exported functions (UTF-16 forms): argument checks, then one RegistryCall each.
#include <atomic>
#include <cstring>
#include <mutex>

#include "RegistryCall.h"
#include "RegistryQueries.h"
#include "RegistryValueData.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/RegistryFaults.h"

using platform::registry::KeyRef;
using platform::registry::OnKey;
using platform::registry::kMaxValueNameLength;
using platform::registry::RegistryCall;
using platform::registry::RegistryKey;
using platform::registry::ValueEntry;

namespace {

// A null pointer becomes the empty view, so a null name or subkey is treated like an empty one
// unless the caller checks the pointer first, as RegCreateKeyExW and RegDeleteTreeW do.
std::u16string_view View(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// The predefined roots occupy one contiguous range of handle values, from HKEY_CLASSES_ROOT to
// HKEY_DYN_DATA, so one range test recognises all of them.
bool IsPredefinedKey(HKEY key) {
  auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) && v <= reinterpret_cast<ULONG_PTR>(HKEY_DYN_DATA);
}

// Opens or creates a key for the functions that return a handle.
LONG OpenOrCreate(HKEY hKey, std::u16string_view subKey, bool create, std::u16string_view keyClass, REGSAM sam,
                  PHKEY phkResult, LPDWORD disposition) {
  // Shared by the four open/create exports. The new handle is written only on success; the exports
  // clear *phkResult beforehand, so a failure leaves it null. The disposition is filled only when
  // the caller asked for it.
  return OnKey(hKey, [&](RegistryCall& call, const KeyRef& base) -> LONG {
    KeyRef out;
    bool created = false;
    LONG err = create ? call.Create(base, subKey, keyClass, sam, &out, &created) : call.Open(base, subKey, sam, &out);
    if (err != ERROR_SUCCESS) return err;
    *phkResult = RegistryCall::NewHandle(out);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

}  // namespace

PLATFORM_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                                   PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return OpenOrCreate(hKey, View(lpSubKey), false, u"", samDesired, phkResult, nullptr);
}

PLATFORM_API LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // With no subkey the same handle value comes back, not a new one, so closing the result also
  // closes the caller's handle.
  if (!lpSubKey || !*lpSubKey) {
    // The platform hands back the key itself, after checking it is one.
    return OnKey(hKey, [&](RegistryCall&, const KeyRef&) -> LONG {
      *phkResult = hKey;
      return ERROR_SUCCESS;
    });
  }
  *phkResult = nullptr;
  return OpenOrCreate(hKey, View(lpSubKey), false, u"", MAXIMUM_ALLOWED, phkResult, nullptr);
}

PLATFORM_API LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR lpClass,
                                     DWORD /*dwOptions*/, REGSAM samDesired,
                                     const SECURITY_ATTRIBUTES* /*lpSecurityAttributes*/, PHKEY phkResult,
                                     LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return OpenOrCreate(hKey, View(lpSubKey), true, View(lpClass), samDesired, phkResult, lpdwDisposition);
}

PLATFORM_API LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // An empty or null subkey makes this behave exactly like RegOpenKeyW on the key itself; nothing
  // is created.
  if (!lpSubKey || !*lpSubKey) return RegOpenKeyW(hKey, nullptr, phkResult);
  *phkResult = nullptr;
  return OpenOrCreate(hKey, View(lpSubKey), true, u"", MAXIMUM_ALLOWED, phkResult, nullptr);
}

PLATFORM_API LSTATUS RegCloseKey(HKEY hKey) {
  // Predefined roots have no handle-table entry, so closing one succeeds and does nothing.
  if (IsPredefinedKey(hKey)) return ERROR_SUCCESS;
  HANDLE handle = reinterpret_cast<HANDLE>(hKey);
  // Only handles that hold a RegistryKey are removed, so a handle of another kind is refused
  // rather than closed.
  if (!platform::LookupHandleAs<RegistryKey>(handle)) return ERROR_INVALID_HANDLE;
  return platform::RemoveHandle(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

PLATFORM_API LSTATUS RegFlushKey(HKEY hKey) {
  return OnKey(hKey, [&](RegistryCall& call, const KeyRef& ref) { return call.Flush(ref); });
}

PLATFORM_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  return platform::registry::QueryValue<WCHAR>(hKey, View(lpValueName), lpReserved, lpType, lpData, lpcbData);
}

PLATFORM_API LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                  PVOID pvData, LPDWORD pcbData) {
  if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
  // RRF_RT_ANY masks the type-restriction bits. A request with none of them set is an error, and a
  // request for REG_EXPAND_SZ alone is refused unless RRF_NOEXPAND is also set.
  DWORD restriction = dwFlags & RRF_RT_ANY;
  if (restriction == 0) return ERROR_INVALID_PARAMETER;
  if (restriction == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  // The caller's size is saved before the call because CopyValueData receives pcbData and may
  // rewrite it; RRF_ZEROONFAILURE then clears exactly the bytes the caller provided.
  DWORD bufferSize = pvData ? *pcbData : 0;
  LONG result = OnKey(hkey, [&](RegistryCall& call, KeyRef ref) -> LONG {
    LONG err = ERROR_SUCCESS;
    // A non-empty subkey is opened with KEY_QUERY_VALUE alone, and the value is then read from it
    // instead of from the handle's key.
    if (lpSubKey && *lpSubKey) {
      KeyRef sub;
      if ((err = call.Open(ref, View(lpSubKey), KEY_QUERY_VALUE, &sub)) != ERROR_SUCCESS) return err;
      ref = sub;
    }
    const ValueEntry* value = nullptr;
    if ((err = call.FindValue(ref, View(lpValue), &value)) != ERROR_SUCCESS) return err;
    DWORD type = value->type;
    // Type and data are copies, so PrepareGetValue and the type check can change them without
    // touching the stored entry.
    std::string data = value->data;
    if ((err = platform::registry::PrepareGetValue(dwFlags, &type, &data)) != ERROR_SUCCESS) return err;
    if ((err = platform::registry::CheckGetValueType(dwFlags, type, data.size())) != ERROR_SUCCESS) return err;
    return platform::registry::CopyValueData(type, data, pdwType, static_cast<LPBYTE>(pvData), pcbData, false);
  });
  if (result != ERROR_SUCCESS && pvData && (dwFlags & RRF_ZEROONFAILURE)) std::memset(pvData, 0, bufferSize);
  return result;
}

namespace {

// The armed value-write fault of the test hook: writes still allowed, then the error.
struct ValueWriteFault {
  std::mutex lock;
  std::atomic<bool> armed{false};
  unsigned allowed = 0;
  DWORD error = 0;
};

// A static object, not one made at first use: the check runs before a write's guard, where an
// allocation that fails would escape the export.
constinit ValueWriteFault g_valueWriteFault;

ValueWriteFault& TheValueWriteFault() { return g_valueWriteFault; }

}  // namespace

void platform::registry::SetValueWriteFault(unsigned fromWrite, DWORD error) {
  ValueWriteFault& f = TheValueWriteFault();
  std::lock_guard<std::mutex> guard(f.lock);
  // fromWrite counts from 1: SetValueWriteFault(3, e) lets two writes through and fails the third
  // and every later one with e. A zero fromWrite or a zero error disarms it.
  f.allowed = fromWrite ? fromWrite - 1 : 0;
  f.error = fromWrite ? error : 0;
  f.armed = fromWrite && error;
}

DWORD platform::registry::TakeValueWriteFault() {
  ValueWriteFault& f = TheValueWriteFault();
  // The atomic flag is read without the mutex so that unarmed writes never lock. The error is
  // checked again under the lock because a concurrent SetValueWriteFault may have disarmed it in
  // between.
  if (!f.armed) return 0;
  std::lock_guard<std::mutex> guard(f.lock);
  if (!f.error) return 0;
  if (f.allowed > 0) {
    --f.allowed;
    return 0;
  }
  return f.error;
}

PLATFORM_API LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                                    const BYTE* lpData, DWORD cbData) {
  // Checks run in this order: null data with a non-zero size, an overlong name, then the test
  // fault. All of them come before the key is resolved, so a faulted write never touches the
  // handle.
  if (!lpData && cbData) return ERROR_NOACCESS;
  if (platform::WideLength(lpValueName) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  if (DWORD fault = platform::registry::TakeValueWriteFault()) return static_cast<LSTATUS>(fault);
  return OnKey(hKey, [&](RegistryCall& call, const KeyRef& ref) {
    return call.SetValue(ref, View(lpValueName), dwType, lpData, cbData);
  });
}

PLATFORM_API LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return OnKey(hKey, [&](RegistryCall& call, const KeyRef& ref) { return call.DeleteValue(ref, View(lpValueName)); });
}

PLATFORM_API LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return OnKey(hKey, [&](RegistryCall& call, const KeyRef& ref) { return call.DeleteKey(ref, View(lpSubKey)); });
}

PLATFORM_API LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return OnKey(hKey, [&](RegistryCall& call, const KeyRef& ref) {
    // A null subkey reaches DeleteTree as a null pointer, which differs from an empty one: only a
    // given subkey, even an empty one, makes DeleteTree refuse roots and hives.
    std::u16string_view sub = View(lpSubKey);
    return call.DeleteTree(ref, lpSubKey ? &sub : nullptr);
  });
}

PLATFORM_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return platform::registry::EnumKey<WCHAR>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                                            lpftLastWriteTime);
}

PLATFORM_API LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  // The count is a copy because the Ex form takes it by pointer and writes back through it.
  DWORD count = cchName;
  return RegEnumKeyExW(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}

PLATFORM_API LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return platform::registry::EnumValue<WCHAR>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData,
                                              lpcbData);
}

PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return platform::registry::QueryInfoKey<WCHAR>(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                                                 lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                                                 lpcbSecurityDescriptor, lpftLastWriteTime);
}
