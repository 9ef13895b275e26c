// The configuration-library peer (cfgbroker.DLL) as tests see it: its switches and its call record,
// kept under HKLM Software\QxTest\cfgbroker so that the peer, the tests and every process of the
// machine share them.
//
// The peer reads its two trees from a text file, one line each (UTF-8; '#' starts a comment):
//   Printing/PrintQuality=Best             a value (up to three levels below the tree)
//   Printing/Watermarks@Lock=True          an attribute of an item
//   Printing/Finishing/Stapling/Position=TopLeft
// The file is the ticket file DMCStartConfig names when that is a file, else the first "*.cfg"
// beside the module. Accepted DMCSetExport pairs are written as lines of the same form ("Tree/name=
// value"; pairs of a "factory/" context as comments) to the file printer data ExportTicketLocation
// names (ANSI bytes without a terminator, as a devmode conversion writes it), else to
// "cfgbroker-export.txt" beside the module. An export session lists the features of
// the first "*.cfg" (else "*.exp") beside the module: DMCSetContextPRV ("factory/physical/",
// "current/Printing/" …) makes that tree the context of DMCEnumFeatures.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace cfgpeer {

inline constexpr char16_t kKey[] = u"Software\\QxTest\\cfgbroker";

// Switches (values of kKey):
//   "RegisterFails"  DWORD, nonzero: DllRegisterServer answers E_FAIL.
//   "StartAnswer"    DWORD: what DMCStartConfig answers (1 when unset).
//   "RefuseExport"   text "name;name=value;...": DMCSetExport answers 0 for any value of a listed
//                    name, or for that one value.
//   "Unterminated"   text "entry;...": the texts the peer writes for a listed entry fill the
//                    caller's buffer without a terminator: "name" an item's value and attributes,
//                    "token:name" its token, "list:name" its list of sub-items ("list:" the
//                    context's own list).
// The record: "Calls", one line per call: "<entry>(<arguments, comma-separated>)".

inline void SetNumber(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

inline void SetText(const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(key);
}

inline std::u16string GetText(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::u16string text;
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size >= 2) {
    text.resize(size / 2);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) != ERROR_SUCCESS)
      text.clear();
    size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
  }
  RegCloseKey(key);
  return text;
}

inline DWORD GetNumber(const char16_t* name, DWORD fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0, size = sizeof value, type = 0;
  bool read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
              type == REG_DWORD;
  RegCloseKey(key);
  return read ? value : fallback;
}

// The call record so far.
inline std::u16string Calls() { return GetText(u"Calls"); }

// Removes every switch and the record.
inline void Reset() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey); }

}  // namespace cfgpeer
