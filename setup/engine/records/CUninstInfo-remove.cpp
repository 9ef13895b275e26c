// CUninstInfo: removing what a history records, and carrying a run's history over.
#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CUninstInfo.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "platform/Base.h"
#include "platform/Modules.h"

namespace {

// One kind of history entry: its counter value and the prefix of its numbered entries, such as
// "Value0", "Value1" counted by "NumOfValues".
struct Kind {
  int kind;
  const char* counter;
  const char* prefix;
};
// The order of removal and carry-over.
constexpr Kind kRemovalOrder[] = {{HISTORY_VALUE, "NumOfValues", "Value"},      {HISTORY_KEY, "NumOfKeys", "Key"},
                                  {HISTORY_FILE, "NumOfFiles", "File"},         {HISTORY_DEST_DIR, "NumOfDestDirs", "DestDir"},
                                  {HISTORY_DIR, "NumOfDirs", "Dir"},            {HISTORY_SHORTCUT, "NumOfShortcuts", "Shortcut"}};
// Carry-over differs from removal only in taking folders before destination folders.
constexpr Kind kCarryOrder[] = {{HISTORY_VALUE, "NumOfValues", "Value"},  {HISTORY_KEY, "NumOfKeys", "Key"},
                                {HISTORY_FILE, "NumOfFiles", "File"},     {HISTORY_DIR, "NumOfDirs", "Dir"},
                                {HISTORY_DEST_DIR, "NumOfDestDirs", "DestDir"}, {HISTORY_SHORTCUT, "NumOfShortcuts", "Shortcut"}};

// Maps the first part of a registry path to its root, without regard to case. *root is left as it
// was when no name matches, which lets the key case keep HKEY_LOCAL_MACHINE.
bool RootOf(const std::string& name, HKEY* root) {
  struct Root {
    const char* name;
    HKEY key;
  } roots[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
               {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKEY_USERS", HKEY_USERS}};
  for (const Root& r : roots) {
    if (EqualNoCaseAnsi(name, r.name)) {
      *root = r.key;
      return true;
    }
  }
  return false;
}

void RemoveEntry(int kind, const std::string& text) {
  switch (kind) {
    case HISTORY_VALUE: {
      // "HKEY_LOCAL_MACHINE\Software\App\Mode" splits at its first and last backslash into that
      // root, key "Software\App" and value "Mode". Fewer than two backslashes, or an unknown root,
      // skips the entry.
      size_t first = text.find('\\'), last = text.rfind('\\');
      HKEY root = nullptr;
      if (first == std::string::npos || first == last || !RootOf(text.substr(0, first), &root)) return;
      CRegistry::DeleteValue(text.substr(first + 1, last - first - 1).c_str(), text.substr(last + 1).c_str(), root);
      return;
    }
    case HISTORY_KEY: {
      size_t first = text.find('\\');
      if (first == std::string::npos) return;
      HKEY root = HKEY_LOCAL_MACHINE;
      RootOf(text.substr(0, first), &root);
      CRegistry::DeleteKey(text.substr(first + 1).c_str(), true, root);
      return;
    }
    case HISTORY_FILE: {
      std::string upper = ToUpperAnsi(text);
      // Only names longer than four characters that end in ".INF", without regard to case, go to
      // SetupUninstallOEMInfA. They go as the file name alone: "C:\X\oem3.inf" goes as "oem3.inf",
      // and a path with no backslash goes whole since npos + 1 is 0.
      if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".INF") == 0) {
        HMODULE setupapi = LoadLibraryA("setupapi.dll");
        auto uninstall = setupapi ? reinterpret_cast<BOOL (*)(const char*, DWORD, void*)>(
                                        GetProcAddress(setupapi, "SetupUninstallOEMInfA"))
                                  : nullptr;
        if (uninstall) {
          std::string name = text.substr(text.rfind('\\') + 1);
          if (uninstall(name.c_str(), 1 /*SUOI_FORCEDELETE*/, nullptr)) {
            GetLog().WriteLog("%s file uninstalled", text.c_str());
          } else {
            GetLog().WriteError(GetLastError(), "%s", name.c_str());
          }
        }
        if (setupapi) FreeLibrary(setupapi);
      }
      // The file is deleted whether or not the INF step ran or worked.
      DeleteOneFile(text.c_str());
      return;
    }
    case HISTORY_DEST_DIR:
      DeleteDirectory(text.c_str(), true);
      return;
    case HISTORY_DIR:
      DeleteDirectory(text.c_str(), false);
      return;
    case HISTORY_SHORTCUT:
      DeleteFileAndFolders(text.c_str(), false);
      return;
  }
}

}  // namespace

bool CUninstInfo::Uninstall(const char* historyKey, bool deleteSelf) {
  if (!historyKey || !*historyKey) return false;
  for (const Kind& k : kRemovalOrder) {
    DWORD count = 0;
    if (CRegistry::GetValue(historyKey, k.counter, &count) != 0) continue;
    // n runs from count down to 0, newest first: a counter of 3 reads entries 3, 2, 1 and 0. An
    // entry that cannot be read is skipped.
    for (DWORD n = count + 1; n-- > 0;) {
      char text[4097] = {};
      if (CRegistry::GetValue(historyKey, FormatAnsi("%s%u", k.prefix, n).c_str(), text) != 0) continue;
      RemoveEntry(k.kind, text);
    }
  }
  if (deleteSelf) DeleteOneFile(GetInstallEnv().m_cstrInstallerExe.c_str());
  return true;
}

bool CUninstInfo::RemoveAll(const char* source, const char* target) {
  for (const Kind& k : kCarryOrder) {
    DWORD count = 0;
    if (CRegistry::GetValue(source, k.counter, &count) != 0) continue;
    // Entries are carried oldest first, and Record appends each under the target's own next
    // number, so their order is kept.
    for (DWORD n = 0; n < count; ++n) {
      char text[4097] = {};
      if (CRegistry::GetValue(source, FormatAnsi("%s%u", k.prefix, n).c_str(), text) != 0) continue;
      Record(text, k.kind, target);
    }
  }
  // The source key goes only after every kind has been carried.
  CRegistry::DeleteKey(source, false);
  return true;
}
