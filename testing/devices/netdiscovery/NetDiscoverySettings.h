// Settings and call records of the two network discovery peers (Netprobe.dll and the rediscovery
// service netred.dll), kept in the machine's registry so that tests, the peers and child
// processes share them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace netpeers {

// HKLM keys of the peers: device tables under Devices\<name>, the call record in Calls.
inline constexpr const char* kNetprobeKey = "Software\\QxTest\\Netprobe";
inline constexpr const char* kNetRedKey = "Software\\QxTest\\NetRed";

inline void SetText(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

inline void SetNumber(const std::string& path, const char* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

inline std::string GetText(const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD size = 0;
  std::string text;
  if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
    text.resize(size);
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
      size = 0;
    text.resize(strnlen(text.data(), size));
  }
  RegCloseKey(key);
  return text;
}

inline DWORD GetNumber(const std::string& path, const char* name, DWORD fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0, size = sizeof value, type = 0;
  bool read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
              type == REG_DWORD;
  RegCloseKey(key);
  return read ? value : fallback;
}

// The names of the devices in a peer's table.
inline std::vector<std::string> DeviceNames(const char* peer) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(peer) + "\\Devices").c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return names;
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
  RegCloseKey(key);
  return names;
}

inline std::string DevicePath(const char* peer, const std::string& name) {
  return std::string(peer) + "\\Devices\\" + name;
}

// One call of a peer, appended to its record.
inline void RecordCall(const char* peer, const std::string& call) {
  SetText(peer, "Calls", GetText(peer, "Calls") + call + "\n");
}

// The calls a peer recorded, oldest first.
inline std::vector<std::string> Calls(const char* peer) {
  std::vector<std::string> calls;
  std::string all = GetText(peer, "Calls");
  for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    calls.push_back(all.substr(start, end - start));
  return calls;
}

// A device that Netprobe.dll finds at `address`, with its GUID and MAC texts.
inline void AddProbeDevice(const char* name, const char* address, const char* guid, const char* mac) {
  std::string path = DevicePath(kNetprobeKey, name);
  SetText(path, "Address", address);
  SetText(path, "GUID", guid);
  SetText(path, "MAC", mac);
}

// A device of the rediscovery service's list; a `resolveResult` other than 0 makes Resolve fail
// with it.
inline void AddServiceDevice(const char* id, const char* guid, const char* mac, const char* address,
                             DWORD resolveResult = 0) {
  std::string path = DevicePath(kNetRedKey, id);
  SetText(path, "GUID", guid);
  SetText(path, "MAC", mac);
  SetText(path, "Address", address);
  SetNumber(path, "ResolveResult", resolveResult);
}

}  // namespace netpeers
