// CWizard: the command engine, the start section's commands and the end-of-installation records.
#include "CWizard.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CUninstInfo.h"
#include "platform/Registry.h"

namespace {

// The subkeys of a key (empty when it cannot be opened).
std::vector<std::string> Subkeys(const char* path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  RegCloseKey(key);
  return names;
}

}  // namespace

namespace {
CWizard::Factory g_factory = nullptr;
}  // namespace

void CWizard::SetFactory(Factory factory) { g_factory = factory; }

std::unique_ptr<CWizard> CWizard::Make() { return g_factory ? g_factory() : std::make_unique<CWizard>(); }

CWizard::CWizard() {}

CWizard::~CWizard() {}

// An empty type is refused here, before the command engine sees the record; the engine's nonzero
// answer becomes TRUE. The parameter overload ends here too, so both share this check.
BOOL CWizard::RunCommand(const COMMAND_INFO& command) {
  if (!*command.szCmdType) return FALSE;
  return m_CmdOperator.CallCommand(&command) ? TRUE : FALSE;
}

BOOL CWizard::RunCommand(const char* type, const char* p1, const char* p2, const char* p3, const char* p4,
                         const char* p5) {
  if (!type || !*type) return FALSE;
  // The record is built on the heap, filled with the type and up to five parameters by
  // FillCommandInfo, and then run through the record overload.
  auto record = std::make_unique<COMMAND_INFO>();
  FillCommandInfo(*record, type, p1, p2, p3, p4, p5);
  return RunCommand(*record);
}

// The name is copied into the 260-byte m_szStartSection with CopyBounded. RunStartCommand's answer
// is dropped, so true only means that a name was given.
bool CWizard::LoadDialogs(const char* startSection) {
  if (!startSection || !*startSection) return false;
  CopyBounded(m_szStartSection, sizeof m_szStartSection, startSection);
  RunStartCommand();
  return true;
}

BOOL CWizard::RunStartCommand() {
  CString section;
  // FALSE when the start section has no START_CMD key. Otherwise that key's value names the
  // section that CT_COMMAND runs.
  if (!GetConfigureProfile().GetString(m_szStartSection, "START_CMD", section)) return FALSE;
  return RunCommand("CT_COMMAND", section.c_str());
}

BOOL CWizard::RunSectionCommand(const char* key, const char* install, const char* uninstall, const char* reinstall) {
  CString section;
  // The start section's own key wins. The Setup_Type fallback is used only when no start section
  // is stored or the section lacks the key.
  if (*m_szStartSection && GetConfigureProfile().GetString(m_szStartSection, key, section)) {
    return RunCommand("CT_COMMAND", section.c_str());
  }
  DWORD setupType = 0;
  // A Setup_Type that cannot be read gives FALSE, and nothing is run.
  if (CRegistry::GetValue(GetInstallingKeyPath().c_str(), "Setup_Type", &setupType) != 0) return FALSE;
  const char* chosen = "";
  // Example: Setup_Type 4 picks the reinstall name, so RunEndCommand runs REINST_END_CMD. A value
  // outside 1 to 5 leaves chosen as the empty string, which is passed on as CT_COMMAND's section.
  switch (setupType) {
    case 1: chosen = install; break;
    case 2: chosen = uninstall; break;
    case 3:
    case 4:
    case 5: chosen = reinstall; break;
    default: break;
  }
  // For an uninstall (type 2), nothing is run and FALSE is returned while any item in the list is
  // still installed.
  if (setupType == 2) {
    CItem* items = GetItemList();
    if (items && items->IsAnyItemInstalled()) return FALSE;
  }
  return RunCommand("CT_COMMAND", chosen);
}

BOOL CWizard::RunInstallingCommand() {
  return RunSectionCommand("INSTALLING_CMD", "INST_INSTALLING_CMD", "UNINST_INSTALLING_CMD", "REINST_INSTALLING_CMD");
}

BOOL CWizard::RunEndCommand() {
  return RunSectionCommand("END_CMD", "INST_END_CMD", "UNINST_END_CMD", "REINST_END_CMD");
}

BOOL CWizard::SaveInstallInfo() {
  CRegRootInfo& roots = GetRegRootInfo();
  std::string installing = roots.GetInstallingKey().c_str(), installed = roots.GetInstalledKey().c_str();
  std::string installingHistory = roots.m_cstrInstallingHistory.c_str();
  std::string installedHistory = roots.m_cstrInstalledHistory.c_str();
  // 1. The run's values and records. The history moves over entry by entry below (a copy would
  // overwrite the entries of earlier runs), and the remote-install record with its password is
  // never kept.
  CRegistry::CopyKey(installing.c_str(), installed.c_str(), false);
  for (const std::string& sub : Subkeys(installing.c_str())) {
    // Subkey names are compared without case, so "instHistory" is skipped as well.
    if (EqualNoCaseAnsi(sub, "InstHistory") || EqualNoCaseAnsi(sub, "Remote_Info")) continue;
    CRegistry::CopyKey((installing + "\\" + sub).c_str(), (installed + "\\" + sub).c_str(), true);
  }
  CItem* items = GetItemList();
  if (items) {
    // 2. The records of the items installed now (InstallNow 2) that can be removed again.
    const CProgramInfo& program = GetProgramInfo();
    std::string uninstallInfo =
        FormatAnsi("Software\\%s\\%s\\UninstallInfo", program.m_cstrMFG.c_str(), program.GetProgramName().c_str());
    for (int i = 0; i < items->GetCount(); ++i) {
      const char* name = items->GetItem(i).m_cstrName.c_str();
      std::string key = FormatAnsi("%s\\Items\\%s", installing.c_str(), name);
      DWORD installNow = 0;
      // Only items whose InstallNow is exactly 2 are copied. An item without the value is skipped
      // as well.
      if (CRegistry::GetValue(key.c_str(), "InstallNow", &installNow) != 0 || installNow != 2) continue;
      char text[4097] = {};
      bool copy = false;
      // A present UninstCmd decides alone: if it is empty, the item is not copied and
      // Uninstall_Value_Name is never read. Otherwise Uninstall_Value_Name must name a non-empty
      // value under Software\<MFG>\<program>\UninstallInfo.
      if (CRegistry::GetValue(key.c_str(), "UninstCmd", text) == 0) {
        copy = *text != '\0';
      } else if (CRegistry::GetValue(key.c_str(), "Uninstall_Value_Name", text) == 0 && *text) {
        char value[4097] = {};
        copy = CRegistry::GetValue(uninstallInfo.c_str(), text, value) == 0 && *value;
      }
      if (copy) CRegistry::CopyKey(key.c_str(), FormatAnsi("%s\\Items\\%s", installed.c_str(), name).c_str(), true);
    }
    // 3. The shortcut records.
    for (int i = 0; i < items->GetShortcutCount(); ++i) {
      // The shortcut name is appended to both roots. For example, shortcut "Readme" copies
      // <Installing>\Shortcut\Readme to <Installed>\Shortcut\Readme.
      std::string sub = FormatAnsi("\\Shortcut\\%s", items->GetShortcut(i));
      CRegistry::CopyKey((installing + sub).c_str(), (installed + sub).c_str(), true);
    }
  }
  // 4. This run's history after the installed one's.
  CUninstInfo::RemoveAll(installingHistory.c_str(), installedHistory.c_str());
  // The results of CopyKey and RemoveAll are not looked at, so the answer is TRUE in every case.
  return TRUE;
}

// The engine-only object has no windows: a refresh reports success, and CreateStartupWindow makes
// no window.
BOOL CWizard::RefreshAllDialogs(HWND) { return TRUE; }

HWND CWizard::CreateStartupWindow(const char*) { return nullptr; }
