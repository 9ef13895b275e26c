// CUninstInfo: writing entries of the installation history.
#include "CUninstInfo.h"
#include "HistoryKinds.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "platform/Registry.h"

namespace {

constexpr size_t kEntryText = 16383;

}  // namespace

bool CUninstInfo::Record(const char* text, int kind, const char* historyKey) {
  // Kinds 0 to 5 (HISTORY_FILE to HISTORY_DEST_DIR) are accepted.
  if (kind < 0 || kind > HISTORY_DEST_DIR) return false;
  std::string key = historyKey && *historyKey ? std::string(historyKey) : std::string(GetRegRootInfo().m_cstrInstallingHistory);
  std::string entry(text ? text : "");
  // Longer texts are cut to 16383 characters before they are stored.
  if (entry.size() > kEntryText) entry.resize(kEntryText);
  // On a 64-bit system a file entry is upper-cased and each "\SYSTEM32\" becomes "\SYSWOW64\". So
  // "c:\windows\system32\x.dll" is stored as "C:\WINDOWS\SYSWOW64\X.DLL".
  if (kind == HISTORY_FILE && GetSystemDirInfo().Is64Bit()) {
    entry = ToUpperAnsi(entry);
    ReplaceAll(entry, "\\SYSTEM32\\", "\\SYSWOW64\\");
  }
  HKEY handle = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_WRITE | KEY_READ, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) {
    GetLog().WriteError(static_cast<DWORD>(status), "CUtl-Open or Create Key");
    return false;
  }
  DWORD counter = 0, type = 0, size = sizeof counter;
  // A missing counter, or one not stored as REG_DWORD, starts the numbering at 0.
  if (RegQueryValueExA(handle, kHistoryKinds[kind].counter, nullptr, &type, reinterpret_cast<BYTE*>(&counter), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    counter = 0;
  }
  // With a counter of 3, the entry is the kind's prefix followed by 3, and the counter becomes 4.
  // The counter is written only when the entry was.
  std::string name = FormatAnsi("%s%u", kHistoryKinds[kind].prefix, static_cast<unsigned>(counter));
  DWORD next = counter + 1;
  bool ok = RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.c_str()),
                           static_cast<DWORD>(entry.size() + 1)) == ERROR_SUCCESS &&
            RegSetValueExA(handle, kHistoryKinds[kind].counter, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next),
                           sizeof next) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}
