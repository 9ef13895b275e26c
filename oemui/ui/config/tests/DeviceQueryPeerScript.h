// Scripting the device-query peer (devquery.dll) and the status server's peer from a test: their
// table of answers and settings under HKLM\Software\QxTest\StatusComponents, and the transcript of
// what they were asked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qxpeerscript {

inline constexpr char16_t kPeerRoot[] = u"Software\\QxTest\\StatusComponents";

// The device's answer to `oid`: type code, bytes and status (0 answered).
inline void PeerRow(const std::u16string& oid, DWORD type, const std::vector<BYTE>& data, DWORD status = 0) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(kPeerRoot) + u"\\Oids\\" + oid;
  ASSERT_EQ(LSTATUS(ERROR_SUCCESS),
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
  RegSetValueExW(key, u"Data", 0, REG_BINARY, data.data(), DWORD(data.size()));
  RegSetValueExW(key, u"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), 4);
  RegCloseKey(key);
}

// The bytes the peer's table holds for `oid` (after a Set, the value set).
inline std::vector<BYTE> PeerRowData(const std::u16string& oid) {
  std::u16string path = std::u16string(kPeerRoot) + u"\\Oids\\" + oid;
  std::vector<BYTE> data(256);
  DWORD size = DWORD(data.size()), type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), u"Data", RRF_RT_REG_BINARY, &type, data.data(), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  data.resize(size);
  return data;
}

// A setting of the peers: a DWORD, or a text.
inline void PeerSettingNumber(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(LSTATUS(ERROR_SUCCESS),
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPeerRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(key);
}

inline void PeerSettingText(const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(LSTATUS(ERROR_SUCCESS),
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPeerRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 DWORD((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// Every call the peers recorded, in order.
inline std::vector<std::u16string> PeerCalls() {
  std::vector<char16_t> list(65536);
  DWORD size = DWORD(list.size() * 2), type = 0;
  std::vector<std::u16string> calls;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kPeerRoot, u"Calls", RRF_RT_REG_MULTI_SZ, &type, list.data(), &size) !=
      ERROR_SUCCESS) {
    return calls;
  }
  for (const char16_t* at = list.data(); *at; at += std::char_traits<char16_t>::length(at) + 1) calls.emplace_back(at);
  return calls;
}

inline void ClearPeerCalls() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPeerRoot, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, u"Calls");
  RegCloseKey(key);
}

}  // namespace qxpeerscript
