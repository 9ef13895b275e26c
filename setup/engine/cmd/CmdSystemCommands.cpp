// Commands that change the system: registry, copy and delete sections of the command profile, the
// completion and the removal of an installation, the item records and the Plug and Play calls.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiText.h"
#include "CCmdOperator.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CUninstInfo.h"
#include "SetupFiles.h"
#include "SetupGlobals.h"
#include "SetupSystem.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"

namespace {

// Runs the command-profile sections that change the system and the steps that complete or remove
// an installation. RegistrySection, OnCopyFile, OnDeleteFile and CreateShortcut first test
// CheckSectionCondition, and treat a failed condition as success with nothing done. The section
// handlers then read every line through ReadLines as key and value and parse the values with
// SplitRegistryValue or SplitCopyFileValue. OnInstallUpdate completes an installation in a fixed
// order: shortcuts, the OS uninstall registry section, the destination folder's history entry,
// FinishPrinters for a device install, then SaveInstallInfo. OnDeleteAll starts a copied
// uninstaller and then removes this product's history and registry keys. The Plug and Play
// handlers pass ModelName and the VID/PID text to the library.
std::string Trim(std::string_view text, std::string_view chars = " \t") { return std::string(TrimChars(text, chars)); }

// A command-profile line as key and value (split at the first "=").
struct ProfileLine {
  std::string key, value;
};

// Returns false only when the section cannot be read; an empty section gives no lines and true.
bool ReadLines(const char* section, std::vector<ProfileLine>& out) {
  std::vector<CString> lines;
  if (!GetCommandProfile().GetAllKey(section, lines)) return false;
  for (const CString& line : lines) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      // A line without "=" becomes a key with an empty value.
      out.push_back({Trim(line), std::string()});
    } else {
      // Only the key is trimmed. The value keeps its blanks, and the split functions trim them.
      out.push_back({Trim(std::string_view(line).substr(0, equals)), std::string(line.substr(equals + 1))});
    }
  }
  return true;
}

// A flag field: 0 only when it reads as the decimal number 0.
bool FlagOf(std::string_view field) {
  std::string text = Trim(field);
  // An empty field, or one not starting with a digit, is 1, so a missing field keeps the flag set.
  if (text.empty() || text[0] < '0' || text[0] > '9') return true;
  // Only the leading run of digits is read: "0" and "00" give 0, "01" gives 1, and "0x" gives 0.
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (c != '0') return true;
  }
  return false;
}

// The two texts are joined without a separator.
std::string ModelName() { return std::string(GetProgramInfo().m_cstrMFG) + std::string(GetProgramInfo().m_cstrMDL); }

// This is true only on the NT platform with major version 4 or lower, so non-NT systems count as
// newer.
bool IsNt4OrOlder() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion <= 4;
}

// A file copy whose destination may name a folder (an existing one, or one ending in "\").
bool CopyFileTo(const std::string& source, std::string destination, bool record) {
  DWORD attributes = GetFileAttributesA(destination.c_str());
  // The destination names a folder if it ends in "\" or is an existing directory.
  bool folder = (!destination.empty() && destination.back() == '\\') ||
                (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  if (folder) {
    if (destination.back() != '\\') destination += '\\';
    // The source's file name is appended; a source without "\" is appended whole. For example,
    // C:\a\b.txt to D:\dst gives D:\dst\b.txt.
    destination += source.substr(source.rfind('\\') + 1);
  }
  return CopyOneFile(source.c_str(), destination.c_str(), record);
}

}  // namespace

CCmdOperator::RegistryValue CCmdOperator::SplitRegistryValue(std::string_view value) {
  RegistryValue out;
  // For example, "REG_SZ, Path, a,b" gives type REG_SZ, name Path and data "a,b".
  size_t first = value.find(',');
  out.type = Trim(value.substr(0, first));
  // Without a comma only the type is set, and name and data stay empty.
  if (first == std::string_view::npos) return out;
  std::string_view rest = value.substr(first + 1);
  size_t second = rest.find(',');
  out.name = Trim(rest.substr(0, second));
  if (second != std::string_view::npos) out.data = Trim(rest.substr(second + 1));
  return out;
}

CCmdOperator::CopyFileValue CCmdOperator::SplitCopyFileValue(std::string_view value) {
  CopyFileValue out;
  std::string_view text = TrimChars(value, " ");
  std::string_view fields[4];
  // At most four fields are taken. The fourth ends at the next comma, and whatever follows is
  // dropped.
  for (int n = 0; n < 4 && !text.empty(); ++n) {
    size_t comma = text.find(',');
    fields[n] = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  // For example, "C:\a.txt" in quotes, then D:\dst\, then 0 gives source C:\a.txt, destination
  // D:\dst\, flag1 false and flag2 true.
  out.source = Trim(fields[0], " \t\"");
  out.destination = Trim(fields[1], " \t\"");
  out.flag1 = FlagOf(fields[2]);
  out.flag2 = FlagOf(fields[3]);
  return out;
}

bool CCmdOperator::RegistrySection(const char* section, bool adding) {
  const char* what = adding ? "Add" : "Delete";
  if (!section || !*section) {
    GetLog().WriteLog("Get %s registry section error!", what);
    return false;
  }
  // A failed section condition skips the section, and the command still answers true.
  if (!CheckSectionCondition(section)) return true;
  CInstallProfile& commands = GetCommandProfile();
  CString rootName, keyName;
  commands.GetString(section, "ROOTKEY", rootName);
  // The root is HKEY_CURRENT_USER only if ROOTKEY contains HKCU in any letter case. A missing
  // ROOTKEY gives HKEY_LOCAL_MACHINE.
  HKEY root = ToUpperAnsi(rootName).find("HKCU") != std::string::npos ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  if (!commands.GetString(section, "KEYNAME", keyName) || keyName.IsEmpty()) {
    GetLog().WriteLog("Get %s registry Key Name error!", what);
    return false;
  }
  std::vector<ProfileLine> lines;
  if (!ReadLines(section, lines)) {
    GetLog().WriteLog(adding ? "Get value fail!" : "Delete value fail!");
    return false;
  }
  for (const ProfileLine& line : lines) {
    // Only VALUE lines are acted on, matched ignoring case.
    if (!EqualNoCaseAnsi(line.key, "VALUE")) continue;
    RegistryValue value = SplitRegistryValue(line.value);
    if (adding) {
      if (value.name.empty()) continue;
      // REG_DWORD data is stored as a number; every other type, including an unknown one, is
      // stored as text.
      if (EqualNoCaseAnsi(value.type, "REG_DWORD")) {
        CRegistry::SetValue(keyName, value.name.c_str(), StringToNumber(value.data.c_str()), root);
      } else {
        CRegistry::SetValue(keyName, value.name.c_str(), value.data.c_str(), root);
      }
    } else {
      // With a single field, that field names the value; for example, VALUE=Foo deletes Foo.
      const std::string& name = value.name.empty() ? value.type : value.name;
      if (!name.empty()) CRegistry::DeleteValue(keyName, name.c_str(), root);
    }
  }
  DWORD deleteKey = 0;
  // A nonzero DELETE_KEY removes the whole key, after its values were deleted.
  if (!adding && commands.GetDword(section, "DELETE_KEY", &deleteKey) && deleteKey != 0) {
    CRegistry::DeleteKey(keyName, false, root);
    GetLog().WriteLog("Delete Key (%s) ", keyName.c_str());
  }
  return true;
}

bool CCmdOperator::OnAddReg(const COMMAND_INFO& c) { return RegistrySection(c.szParam1, true); }

bool CCmdOperator::OnDelReg(const COMMAND_INFO& c) { return RegistrySection(c.szParam1, false); }

bool CCmdOperator::OnCopyFile(const COMMAND_INFO& c) {
  if (!*c.szParam1) return false;
  if (!CheckSectionCondition(c.szParam1)) return true;
  std::vector<ProfileLine> lines;
  if (!ReadLines(c.szParam1, lines)) return false;
  for (const ProfileLine& line : lines) {
    std::string type = ToUpperAnsi(line.key);
    // Keys are compared whole after upper-casing, so "File" matches but "FILES" does not.
    if (type != "FILE" && type != "DIRECTORY") continue;
    CopyFileValue value = SplitCopyFileValue(line.value);
    if (type == "FILE") {
      // A single file is recorded for removal only when both flags are set; directories get the
      // two flags separately.
      CopyFileTo(value.source, value.destination, value.flag1 && value.flag2);
    } else {
      CopyDirectory(value.source.c_str(), value.destination.c_str(), value.flag1, value.flag2);
    }
  }
  return true;
}

bool CCmdOperator::OnDeleteFile(const COMMAND_INFO& c) {
  if (!*c.szParam1) return false;
  if (!CheckSectionCondition(c.szParam1)) return true;
  std::vector<ProfileLine> lines;
  if (!ReadLines(c.szParam1, lines)) return false;
  for (const ProfileLine& line : lines) {
    std::string type = ToUpperAnsi(line.key);
    std::string target = Trim(line.value, " ");
    // Keys match by substring, and FILE is tested first, so a key containing both words deletes a
    // file.
    if (type.find("FILE") != std::string::npos) {
      DeleteOneFile(target.c_str());
    } else if (type.find("DIRECTORY") != std::string::npos) {
      DeleteDirectory(target.c_str(), true);
    }
  }
  return true;
}

bool CCmdOperator::OnDeleteAll(const COMMAND_INFO&) {
  CItem* items = GetItemList();
  for (int i = 0; items && i < items->GetCount(); ++i) {
    // If any item's CheckInstallation(true) answers true, nothing is removed and the command
    // answers false.
    if (items->GetItem(i).CheckInstallation(true)) return false;
  }
  // The uninstall-everything program runs from a copy, so that it can remove the installed one.
  std::string uninstaller(GetExtDll().GetUninstallerPath());
  std::string name = uninstaller.substr(uninstaller.rfind('\\') + 1);
  std::string temp(GetSystemDirInfo().GetTempDir());
  if (!temp.empty() && temp.back() != '\\') temp += '\\';
  std::string copy = temp + name;
  if (!CopyOneFile(uninstaller.c_str(), copy.c_str(), true)) {
    // If the temp copy fails, a copy under a fixed name in the Windows folder is tried instead.
    copy = std::string(GetSystemDirInfo().GetWindowsDir()) + "\\Ulvraxe.exe";
    if (!CopyOneFile(uninstaller.c_str(), copy.c_str(), true)) copy.clear();
  }
  if (copy.empty()) {
    GetLog().WriteLog("Copy uninstaller fail. create uninstall process fail!!");
  } else {
    auto record = std::make_unique<COMMAND_INFO>();
    CopyBounded(record->szParam1, kCommandText, copy);
    // The arguments carry the destination folder and the process id in hex; for example, id 4660
    // gives /I0x1234.
    CopyBounded(record->szParam2, kCommandText,
                FormatAnsi("/P\"%s\" /I0x%x", GetInstallInfo().GetDestInstDir().c_str(),
                           static_cast<unsigned>(GetCurrentProcessId())));
    if (HANDLE process = RunProgram(*record)) CloseHandle(process);
  }
  // The history is removed even when the uninstaller could not be copied or started.
  CUninstInfo history;
  history.Uninstall(GetRegRootInfo().GetInstalledHistoryKey(), false);
  if (items) RegistrySection(items->m_cstrOsUninstRegKey, false);
  CRegistry::DeleteKey(GetInstalledKeyPath());
  SetSourcePath();
  return true;
}

bool CCmdOperator::CreateShortcut() {
  CItem* items = GetItemList();
  CString installing = GetInstallingKeyPath();
  // Sections whose condition fails, and shortcuts the library answers 0 for, are skipped.
  for (int n = 0; items && n < items->GetShortcutCount(); ++n) {
    const char* section = items->GetShortcut(n);
    if (!CheckSectionCondition(section)) continue;
    CString record = FormatAnsi("%s\\Shortcut\\%s", installing.c_str(), section);
    if (GetExtDll().MyCreateShortCut(0, installing, record) == 0) continue;
    GetLog().WriteLog("Create Shorcut [%s]", record.c_str());
    DWORD remove = 0;
    char path[4097] = {};
    // The shortcut is recorded for removal only when Delete is nonzero and Shortcut_Path can be
    // read.
    if (CRegistry::GetValue(record, "Delete", &remove) == 0 && remove != 0 &&
        CRegistry::GetValue(record, "Shortcut_Path", path) == 0) {
      CUninstInfo::Record(path, HISTORY_SHORTCUT);
    }
  }
  return true;
}

bool CCmdOperator::OnInstallUpdate(const COMMAND_INFO&) {
  CreateShortcut();
  // The OS uninstall registry section is written only after the shortcuts exist.
  if (CItem* items = GetItemList()) RegistrySection(items->m_cstrOsUninstRegKey, true);
  GetLog().WriteLog("Save Installed Registry Key");
  // The installation folder is removed with all it holds only when the installation made it (this
  // run, whose history a silent run has already moved over, or an earlier one): a folder the user
  // already had (or a drive root) keeps what was there before.
  CString folder = GetInstallInfo().GetDestInstDir();
  if (CUninstInfo::HasEntry(folder, HISTORY_DIR) ||
      CUninstInfo::HasEntry(folder, HISTORY_DIR, GetRegRootInfo().GetInstalledHistoryKey())) {
    CUninstInfo::Record(folder, HISTORY_DEST_DIR);
  } else {
    GetLog().WriteLog("Installation folder [%s] existed before, its files are removed one by one", folder.c_str());
  }
  // Printers are finished only for a device install, and SaveInstallInfo then stores the final
  // state.
  if (GetOptionInfo().m_bDeviceInstall) FinishPrinters();
  SaveInstallInfo();
  return true;
}

void CCmdOperator::FinishPrinters() {
  CMyPrinter* printers = GetMyPrinter();
  CInstallInfo& info = GetInstallInfo();
  // Until they are renamed at the end, the printers carry their drivers' names.
  if (printers && info.m_bPrinterInstalled) {
    printers->ApplyDefaultPrinter(false);
    printers->SharePrinters();
  }
  // The refresh, the wait and the diagnosis run only when a device port is found.
  if (info.FindDevicePort(false)) {
    // The system installs the connected device now: the compress thread would hide its dialogs.
    CSetupApp* app = GetSetupApp();
    if (app) app->StopCompressPnPThread();
    // OnRefreshSystem ignores its record, so an empty one is enough.
    auto refresh = std::make_unique<COMMAND_INFO>();
    OnRefreshSystem(*refresh);
    if (app) app->StartActivePnPThread();
    // The wait comes after the active thread starts, so the thread runs while the system installs
    // the device.
    WaitForPnP(false);
    if (printers && info.m_bPrinterInstalled) printers->DiagnosePrinters();
  }
  if (printers && info.m_bPrinterInstalled) {
    printers->SetPrinterPorts();
    printers->RenamePrinters();
    // The default printer is applied again after renaming, so it is set under the final name.
    printers->ApplyDefaultPrinter(true);
  }
}

bool CCmdOperator::OnWriteItemInfo(const COMMAND_INFO&) {
  CItem* items = GetItemList();
  if (!items) return true;
  for (int i = 0; i < items->GetCount(); ++i) {
    CItemInfo& item = items->GetItem(i);
    int state = item.GetItemState(false);
    // Only INST_ALL, INST_CHK and INST_GRAYCHK mark an item as selected; every other state clears
    // the mark before all records are written.
    item.m_bSelected = state == INST_ALL || state == INST_CHK || state == INST_GRAYCHK;
  }
  items->WriteAllInfo();
  return true;
}

bool CCmdOperator::OnRefreshSystem(const COMMAND_INFO&) {
  // On NT 4 or older the refresh is skipped, and the command still answers true.
  if (!IsNt4OrOlder()) GetExtDll().SystemRefresh(ModelName().c_str(), GetProgramInfo().m_cstrVIDPID);
  return true;
}

bool CCmdOperator::OnStartPreventPnP(const COMMAND_INFO&) {
  GetExtDll().StartPreventPnP(ModelName().c_str());
  return true;
}

bool CCmdOperator::OnEndPreventPnP(const COMMAND_INFO&) {
  GetExtDll().EndPreventPnP(ModelName().c_str());
  return true;
}

bool CCmdOperator::OnRemoveHardwareDialog(const COMMAND_INFO&) {
  GetExtDll().RemoveHardwareWizardDialog();
  return true;
}

bool CCmdOperator::OnRemoveDevice(const COMMAND_INFO&) {
  GetExtDll().RemoveUnknownDev(ModelName().c_str(), GetProgramInfo().m_cstrVIDPID);
  return true;
}

// The argument false means nothing was cancelled.
void CCmdOperator::TerminateInstaller() { Terminate(false); }
