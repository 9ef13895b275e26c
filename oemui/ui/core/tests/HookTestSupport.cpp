// The extension-hook peer in a test: installing copies, the hook-list file, recorded calls.
#include "HookTestSupport.h"

#include <gtest/gtest.h>

#include "platform/testing/BuiltModules.h"

namespace hooktest {

namespace {

// Per-user key that these helpers share with the hook peer: HookCalls reads its "Calls" value,
// ClearHookCalls deletes that value, and SetHookAnswer writes under its "Answers" subkey.
constexpr char16_t kHookPeerKey[] = u"Software\\Corvane\\TestPeers\\hooks";

// Uses two calls: the first, with no buffer, only reports the size in `needed`, and the second
// fills a buffer of that size. A zero size or a failed second call leaves the vector empty, so
// callers test empty() rather than a flag.
std::vector<BYTE> DriverInfo(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (!needed || !GetPrinterDriverW(printer, nullptr, level, info.data(), needed, &needed)) info.clear();
  return info;
}

}  // namespace

// Takes the level-3 record and cuts the driver path before its last backslash, so
// "...\\3\\qxdriver.dll" gives "...\\3". A path without a backslash is kept whole, because rfind
// gives npos and substr(0, npos) keeps everything.
std::u16string DriverDirectory(HANDLE printer) {
  std::vector<BYTE> info = DriverInfo(printer, 3);
  if (info.empty()) return {};
  std::u16string path = reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pDriverPath;
  return path.substr(0, path.rfind(u'\\'));
}

// Joins the level-2 record's environment and driver name into an HKLM subkey path under version-3.
// Returns empty when the record cannot be read.
std::u16string DriverKey(HANDLE printer) {
  std::vector<BYTE> info = DriverInfo(printer, 2);
  if (info.empty()) return {};
  auto* d = reinterpret_cast<DRIVER_INFO_2W*>(info.data());
  return std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") + d->pEnvironment +
         u"\\Drivers\\version-3\\" + d->pName;
}

// The built module is always installed under its own name first. Any other `fileName` is a copy of
// it, and CopyFileW with FALSE overwrites an existing file of that name.
bool InstallHookPeer(HANDLE printer, const std::u16string& fileName, const std::u16string& folder) {
  std::u16string dir = folder.empty() ? DriverDirectory(printer) : folder;
  if (!platform::testing::InstallBuiltModule(u"qxhook.dll", dir)) return false;
  if (fileName == u"qxhook.dll") return true;
  return CopyFileW((dir + u"\\qxhook.dll").c_str(), (dir + u"\\" + fileName).c_str(), FALSE) != FALSE;
}

bool WriteHookList(HANDLE printer, const std::string& xml, const std::u16string& fileName,
                   const std::u16string& demName) {
  // The file is written before the registry is touched. A failed open, a failed write or a short
  // write returns false with the DEM value unchanged.
  std::u16string path = DriverDirectory(printer) + u"\\" + fileName;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr) && written == xml.size();
  CloseHandle(file);
  HKEY key = nullptr;
  if (!ok || RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverKey(printer).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return false;
  }
  std::u16string name = demName.empty() ? fileName : demName;
  // The byte count includes the terminator: "hooks.xml" has 9 units, giving (9 + 1) * 2 = 20
  // bytes.
  ok = RegSetValueExW(key, u"DEMFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                      static_cast<DWORD>((name.size() + 1) * 2)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Queries the size first, then reads into size / 2 UTF-16 units. A missing key, or a value shorter
// than 2 bytes, gives an empty list.
std::vector<std::string> HookCalls() {
  std::vector<std::string> lines;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kHookPeerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return lines;
  DWORD size = 0, type = 0;
  std::u16string text;
  if (RegQueryValueExW(key, u"Calls", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size >= 2) {
    text.resize(size / 2);
    RegQueryValueExW(key, u"Calls", nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size);
  }
  RegCloseKey(key);
  std::string line;
  // Reading stops at the first NUL. Lines end at '\n', so a trailing piece without a newline is
  // not returned.
  for (char16_t c : text) {
    if (c == u'\0') break;
    if (c == u'\n') {
      lines.push_back(line);
      line.clear();
    } else {
      // Each UTF-16 unit is narrowed to char, so only units below 0x80 come through unchanged.
      line += static_cast<char>(c);
    }
  }
  return lines;
}

void ClearHookCalls() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kHookPeerKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, u"Calls");
    RegCloseKey(key);
  }
}

std::vector<std::string> HookNames() {
  std::vector<std::string> names;
  // Keeps each line up to its first '('. A line without '(' stays whole, since find gives npos.
  for (const std::string& call : HookCalls()) names.push_back(call.substr(0, call.find('(')));
  return names;
}

// Creates the Answers subkey when it is missing and stores the answer as a REG_DWORD named
// "file:hook". A failing ASSERT here returns only from this helper, and the caller goes on.
void SetHookAnswer(const std::u16string& file, const std::u16string& hook, DWORD answer) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(kHookPeerKey) + u"\\Answers";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            LONG(ERROR_SUCCESS));
  std::u16string name = file + u":" + hook;
  RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&answer), sizeof(answer));
  RegCloseKey(key);
}

std::string HookEvent(const std::string& hook, const std::vector<std::string>& dlls) {
  std::string xml = "<event><name>" + hook + "</name>";
  for (const std::string& dll : dlls) xml += "<dll><file>" + dll + "</file></dll>";
  return xml + "</event>";
}

}  // namespace hooktest
