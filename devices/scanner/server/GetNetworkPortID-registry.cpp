// The network values of a device's keys: bounded readers, the writer, the small text tests and
// the texts of the check's results.
#include <cstring>

#include "GetNetworkPortID.h"

// Copies at most size - 1 bytes and always ends the buffer with NUL; a null text gives an empty
// buffer. Example: size 4 with "abcdef" gives "abc".
void CopyBounded(char* buffer, DWORD size, const char* text) {
  if (!buffer || size == 0) return;
  size_t n = text ? strnlen(text, size - 1) : 0;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

// A null or empty text passes. Only the characters are tested, not the form of the address.
bool IsDigitsAndDots(const char* text) {
  for (; text && *text; ++text)
    if (!(*text >= '0' && *text <= '9') && *text != '.') return false;
  return true;
}

// Reads a value of any type into buffer. The result is S_OK only when the key opens and the value
// fits in size bytes, because a larger value makes the query fail. No terminator is added here.
HRESULT GetRegistryData(HKEY root, const char* path, const char* name, void* buffer, DWORD size, CTraceLog* log) {
  log->Trace(0x40, "Entry:   GetRegistryData");
  log->Trace(0x40, "hKeyRoot: 0x%08X, Path:", DWORD(reinterpret_cast<uintptr_t>(root)));
  log->Trace(0x40, "Keyword:   ");
  HRESULT hr = E_FAIL;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD bytes = size;
    if (RegQueryValueExA(key, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &bytes) == ERROR_SUCCESS) hr = S_OK;
    RegCloseKey(key);
  }
  log->Trace(0x40, "Exit:    GetRegistryData");
  return hr;
}

HRESULT GetRegistryText(HKEY root, const char* path, const char* name, char* buffer, DWORD size, CTraceLog* log) {
  // Zeroing first makes any value shorter than the buffer end in NUL, even one stored without it.
  std::memset(buffer, 0, size);
  HRESULT hr = GetRegistryData(root, path, name, buffer, size, log);
  // A stored text need not end in NUL: one that fills the buffer is cut to its last byte.
  if (FAILED(hr)) buffer[0] = 0;
  buffer[size - 1] = 0;
  return hr;
}

// Looks in the settings key first, then in the device's key; an empty value counts as missing.
// foundInSettings tells later writers which key the value came from.
HRESULT GetRegistryDataWithFallback(const NetworkKeys& keys, const char* name, char* buffer, DWORD size,
                                    BOOL* foundInSettings, CTraceLog* log) {
  *foundInSettings = FALSE;
  GetRegistryText(keys.settingsKey, keys.settingsSubkey, name, buffer, size, log);
  if (buffer[0]) {
    *foundInSettings = TRUE;
    return S_OK;
  }
  GetRegistryText(keys.classKey, keys.devicePath, name, buffer, size, log);
  return buffer[0] ? S_OK : E_FAIL;
}

// Reports the StaticIP value. A string sets flag to 1 and copies the text. A 4-byte DWORD becomes
// the flag and leaves the text empty. A missing value or any other type gives E_FAIL with flag 0.
HRESULT GetStaticIP(const NetworkKeys& keys, DWORD* flag, char* text, DWORD size, CTraceLog*) {
  *flag = 0;
  text[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(keys.classKey, keys.devicePath, 0, KEY_READ, &key) != ERROR_SUCCESS) return E_FAIL;
  char value[kNetValueSize] = {};
  DWORD type = 0, bytes = sizeof value;
  LSTATUS status = RegQueryValueExA(key, "StaticIP", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return E_FAIL;
  value[sizeof value - 1] = 0;  // a stored text need not end in NUL
  if (type == REG_SZ) {
    *flag = 1;
    CopyBounded(text, size, value);
    return S_OK;
  }
  if (type == REG_DWORD && bytes == sizeof(DWORD)) {
    std::memcpy(flag, value, sizeof(DWORD));
    return S_OK;
  }
  return E_FAIL;
}

// Creates the key when it is missing, and stores the text together with its NUL, hence strlen + 1
// bytes.
HRESULT SetRegistryString(HKEY root, const char* path, const char* name, const char* text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  LSTATUS status =
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Each known rediscovery code gets a fixed text, with success codes at level 0x40 and failures at
// 0x80000000. Any other HRESULT, S_OK included, is logged in hex followed by its system message.
void LogRediscoveryResult(HRESULT result, CTraceLog* log) {
  switch (result) {
    case REDISCOVERY_SAME_IP: log->Trace(0x40, "  (OK) Device at same IP"); return;
    case REDISCOVERY_NOT_SAVED:
      log->Trace(0x40, "  (OK) First time or device rediscovered but parameters could not be saved in registry");
      return;
    case REDISCOVERY_REDISCOVERED: log->Trace(0x40, "  (OK) Device Rediscovered"); return;
    case REDISCOVERY_HOSTNAME: log->Trace(0x40, "  (OK) PortID not IP, hostname and DNS assumed"); return;
    case REDISCOVERY_STATIC_IP: log->Trace(0x40, "  (OK) No MAC or GUID parameter, static IP assumed"); return;
    case REDISCOVERY_E_MUTEX:
      log->Trace(0x80000000, "  (FAIL) Unable to create or lock rediscovery mutex");
      return;
    case REDISCOVERY_E_DLL: log->Trace(0x80000000, "  (FAIL) Exception: Unable to load rediscovery DLL"); return;
    case REDISCOVERY_E_OFFLINE: log->Trace(0x80000000, "  (FAIL) Device no longer online or reachable"); return;
    case REDISCOVERY_E_NO_DATA: log->Trace(0x80000000, "  (FAIL) No network data found in registry"); return;
    default: break;
  }
  log->Trace(0x80000000, "hr=0x%08X", DWORD(result));
  TraceSystemText(DWORD(result), log);
}

// Only codes that have a system message are logged. The trailing CR/LF that FormatMessageA appends
// is stripped before logging.
void TraceSystemText(DWORD code, CTraceLog* log) {
  char text[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                     nullptr)) {
    size_t n = std::strlen(text);
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
    log->Trace(0x80000000, "%s", text);
  }
}
