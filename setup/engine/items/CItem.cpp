// CItem: loading the item list, refreshing it, installed checks and the default printer.
#include "CItem.h"

#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "platform/Windowing.h"

namespace {

enum class DriverKind { Plain, Pcl6, Ps };

// Upper-cases the name first. " PCL 6" is checked before " PS", so a name holding both counts as
// PCL 6.
DriverKind KindOf(const CString& driverName) {
  std::string upper = ToUpperAnsi(driverName);
  if (upper.find(" PCL 6") != std::string::npos) return DriverKind::Pcl6;
  if (upper.find(" PS") != std::string::npos) return DriverKind::Ps;
  return DriverKind::Plain;
}

}  // namespace

CItem::CItem() : m_cstrItemSection("ITEM_INFO"), m_cstrOsUninstRegKey("ADD_REG.UNINSTKEY") {}

CItem::~CItem() {}

// Does not empty the list (Refresh does). When the section is missing, the section name is cleared
// and false is returned, yet the uninstall key and the default printer are still processed. The
// start-up window first gets wParam 10 or 70, by the precreate option, with the entry count as
// lParam, then one message per entry. Each entry's key, the text before '=' trimmed of spaces and
// tabs, names an item section. An item that fails to load is dropped without changing the result.
bool CItem::Init(const char* section, HWND startupWnd) {
  try {
    m_cstrItemSection = section && *section ? section : "ITEM_INFO";
    std::vector<CString> entries;
    bool ok = GetDataProfile().GetAllKey(m_cstrItemSection, entries);
    if (!ok) m_cstrItemSection.clear();
    if (startupWnd) {
      SendMessageW(startupWnd, WM_USER_PROGRESS, GetOptionInfo().m_bPrecreateDlg ? 10 : 70,
                   static_cast<LPARAM>(entries.size()));
    }
    for (const CString& entry : entries) {
      std::string name(TrimChars(std::string_view(entry).substr(0, entry.find('=')), " \t"));
      if (!name.empty()) AddItem(name.c_str());
      if (startupWnd) {
        SendMessageW(startupWnd, WM_USER_PROGRESS, 0, 0);
        UpdateWindow(startupWnd);
      }
    }
    CString key;
    if (GetDataProfile().GetString("PROGRAM_INFO", "OS_UNINST_REG_KEY", key)) m_cstrOsUninstRegKey = CutPath(key);
    FindAndSetDefaultPrinter();
    return ok;
  } catch (...) {
    GetLog().WriteLog("GPF occurred in CItem::Init!!!");
    return false;
  }
}

// m_nPosition is the item's list index. The first item whose upper-cased driver name contains "
// PCL" (PCL 6 names included) turns the Tevo option on, unless m_bTevoKey is set.
bool CItem::AddItem(const char* section) {
  auto item = std::make_unique<CItemInfo>();
  if (!item->Load(section)) return false;
  item->m_nPosition = GetCount();
  COptionInfo& options = GetOptionInfo();
  bool pcl = ToUpperAnsi(item->m_cstrDriverName).find(" PCL") != std::string::npos;
  m_items.push_back(std::move(item));
  if (!options.m_bTevoKey && pcl && !options.m_bTevo) {
    options.m_bTevo = true;
    GetLog().WriteLog("TEVO Option is ON");
  }
  return true;
}

// Every index outside the list returns the same m_empty, so changes made through it are kept and
// shared.
CItemInfo& CItem::GetItem(int index) {
  if (index < 0 || index >= GetCount()) return m_empty;
  return *m_items[static_cast<size_t>(index)];
}

// Always reloads ITEM_INFO, not a section given to an earlier Init, and keeps the shortcut list.
bool CItem::Refresh(HWND startupWnd) {
  try {
    m_items.clear();
    return Init("ITEM_INFO", startupWnd);
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::Refresh!!!");
    return false;
  }
}

void CItem::UncheckAll() {
  for (auto& item : m_items) item->m_bSelected = false;
}

bool CItem::IsthereInstalledItem() {
  try {
    char dest[4097] = {};
    // Without a Dest_Dir value under the installed key, no item counts as installed, whatever the
    // flags say.
    if (CRegistry::GetValue(GetInstalledKeyPath(), "Dest_Dir", dest) != 0) return false;
    for (auto& item : m_items) {
      if (item->m_bInstalled) return true;
    }
    return false;
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::IsthereInstalledItem!!!");
    return false;
  }
}

bool CItem::IsAnyItemInstalled() {
  for (auto& item : m_items) {
    if (item->CheckInstallation(true)) return true;
  }
  return false;
}

// Returns at the first printer already marked default. Otherwise it marks the first printer that
// is not a PS driver: every printer seen before it is PS, so the one just added is chosen.
// Example: A (PS), B (PCL 6), C (plain) marks B even though C is plain. With only PS printers,
// none is marked.
void CItem::FindAndSetDefaultPrinter() {
  try {
    std::vector<CItemInfo*> seen;
    for (auto& item : m_items) {
      if (!item->IsPrinter()) continue;
      if (item->m_bDefault) return;
      seen.push_back(item.get());
      CItemInfo* chosen = nullptr;
      for (CItemInfo* s : seen) {
        if (KindOf(s->m_cstrDriverName) == DriverKind::Plain) {
          chosen = s;
          break;
        }
      }
      if (!chosen) {
        for (CItemInfo* s : seen) {
          if (KindOf(s->m_cstrDriverName) == DriverKind::Pcl6) {
            chosen = s;
            break;
          }
        }
      }
      if (chosen) {
        chosen->m_bDefault = true;
        GetLog().WriteLog("%s driver was set as default printer", chosen->m_cstrDriverName.c_str());
        return;
      }
    }
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::FindAndSetDefaultPrinter!!!");
  }
}

bool CItem::GetItemIndex() {
  try {
    std::vector<CString> entries;
    if (!GetDataProfile().GetAllKey("SHORTCUT_INFO", entries)) return false;
    for (const CString& entry : entries) {
      std::string name(TrimChars(std::string_view(entry).substr(0, entry.find('=')), " \t"));
      if (!name.empty()) WriteAShortcutInfo(name.c_str());
    }
    return true;
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::GetItemIndex!!!");
    return false;
  }
}

// Without START_IN, the start folder is TARGET trimmed of spaces, tabs and quotes and cut at the
// last backslash. "C:\App\run.exe" gives C:\App, and a target without a backslash gives an empty
// folder. ICON_INDEX and PERMISSION default to 0 and DELETE to 1, and Group is 1 only for DESKTOP.
// The registry is rewritten on every call, but the section joins m_shortcuts only once, ignoring
// case.
bool CItem::WriteAShortcutInfo(const char* section) {
  try {
    CInstallProfile& commands = GetCommandProfile();
    CString name;
    if (!section || !*section || !commands.GetString(section, "NAME", name)) return false;
    CString key = GetInstallingKeyPath() + "\\Shortcut\\" + section;
    auto text = [&](const char* profileKey) {
      CString value;
      commands.GetString(section, profileKey, value);
      return value;
    };
    auto number = [&](const char* profileKey, DWORD missing) {
      DWORD value = missing;
      if (!commands.GetDword(section, profileKey, &value)) value = missing;
      return value;
    };
    CString target = text("TARGET");
    CString startIn;
    if (!commands.GetString(section, "START_IN", startIn)) {
      std::string trimmed(TrimChars(target, " \t\"'"));
      size_t slash = trimmed.rfind('\\');
      startIn = slash == std::string::npos ? CString() : CString(trimmed.substr(0, slash));
    }
    CRegistry::SetValue(key, "Name", name);
    CRegistry::SetValue(key, "Target", target);
    CRegistry::SetValue(key, "Start_in", startIn);
    CRegistry::SetValue(key, "Argument", text("ARGUMENT"));
    CRegistry::SetValue(key, "Icon_File", text("ICON_FILE"));
    CRegistry::SetValue(key, "Folder_Name", text("FOLDER_NAME"));
    CRegistry::SetValue(key, "Icon_Index", number("ICON_INDEX", 0));
    CRegistry::SetValue(key, "Permission", number("PERMISSION", 0));
    CRegistry::SetValue(key, "Group", static_cast<DWORD>(EqualNoCaseAnsi(text("GROUP"), "DESKTOP") ? 1 : 0));
    CRegistry::SetValue(key, "Icon_Description", text("DESCRIPTION"));
    CRegistry::SetValue(key, "Delete", number("DELETE", 1));
    for (const CString& known : m_shortcuts) {
      if (EqualNoCaseAnsi(known, section)) return true;
    }
    m_shortcuts.push_back(section);
    return true;
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::WriteAShortcutInfo!!!");
    return false;
  }
}

// The pointer refers into m_shortcuts and stays valid only until the list changes.
const char* CItem::GetShortcut(int n) const {
  if (n < 0 || n >= GetShortcutCount()) return nullptr;
  return m_shortcuts[static_cast<size_t>(n)].c_str();
}

void CItem::SelectInstalledForRemoval() {
  for (auto& item : m_items) {
    if (!item->m_bInstalled) continue;
    item->m_bSelected = true;
    item->WriteItemInfo();
  }
  // The switch to removal is sent even when no item is installed.
  RunWizardCommand("CT_SET_SETUP_TYPE", "UNINST");
}
