// The item list's records: item records for the installer library, copy records for the copy
// step, the install-fail record, the OS uninstall entry and the installation of one item.
#include <atomic>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "ItemGuard.h"

namespace {

std::atomic<ItemPortLookup> g_portLookup{nullptr};

// The names of a profile section's lines (the text before "=", trimmed).
std::vector<std::string> LineNames(CInstallProfile& profile, const char* section, bool& found) {
  std::vector<CString> lines;
  std::vector<std::string> names;
  found = profile.GetAllKey(section, lines);
  for (const CString& line : lines) {
    std::string name(TrimChars(std::string_view(line).substr(0, line.find('=')), " \t"));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

CString ItemsKey(const CString& root, const CString& item) { return root + "\\Items\\" + item; }

}  // namespace

void SetItemPortLookup(ItemPortLookup lookup) { g_portLookup = lookup; }

// CItemInfo -------------------------------------------------------------------------------------

bool CItemInfo::WriteItemInfo() {
  return Caught("GPF in CItemInfo::WriteItemInfo", false, [&] {
    CString key = ItemsKey(GetInstallingKeyPath(), m_cstrName);
    auto text = [&](const char* name, const CString& value) {
      if (!value.IsEmpty()) CRegistry::SetValue(key, name, value);
    };
    CRegistry::SetValue(key, "Item_Name", m_cstrName);
    text("InstCmd", GetRealData(m_cstrInstCmd, true));
    text("UninstCmd", GetRealData(m_cstrUninstCmd, true));
    text("InstParam", GetRealData(m_cstrInstParam, true));
    text("UninstParam", GetRealData(m_cstrUninstParam, true));
    text("ReinstParam", GetRealData(m_cstrReinstParam, true));
    text("Uninstall_Value_Name", m_cstrUninstKey);
    text("Reinstall_Value_Name", m_cstrReinstKey);
    CRegistry::SetValue(key, "Success_Return", static_cast<DWORD>(m_nSuccessRet));
    if (m_bSelected) CRegistry::SetValue(key, "InstallNow", static_cast<DWORD>(1));
    if (m_cstrDriverName.IsEmpty()) return true;
    CRegistry::SetValue(key, "Driver_Name", m_cstrDriverName);
    CRegistry::SetValue(key, "Printer", static_cast<DWORD>(1));
    CString params = m_cstrInstParam;
    if (ModifyPrinterPortCommand(params)) CRegistry::SetValue(key, "InstParam", GetRealData(params, true));
    text("Printer_Name", m_cstrPrinterName);
    text("Inf_Path", GetRealData(m_cstrTargetInf, true));
    const std::pair<const char*, const CString*> infs[] = {
        {"Win_9x_Inf", &m_cstrInf9x}, {"Win_NT_Inf", &m_cstrInfNT}, {"Win_32_Inf", &m_cstrInf32}, {"Win_64_Inf", &m_cstrInf64}};
    for (const auto& [name, inf] : infs) {
      if (inf->IsEmpty()) continue;
      CString destination;
      ConvertToDestination(*inf, destination);
      text(name, GetRealData(destination, false));
    }
    text("Share_Name", m_cstrShareName);
    CRegistry::SetValue(key, "Share", static_cast<DWORD>(m_bShare ? 1 : 0));
    CRegistry::SetValue(key, "UniDrv", static_cast<DWORD>(m_bUniDrv ? 1 : 0));
    return true;
  });
}

bool CItemInfo::ModifyPrinterPortCommand(CString& params) {
  return Caught(FormatAnsi("GPF in CItemInfo::ModifyPrinterPortCommand(%s)", params.c_str()), false, [&] {
    CString port;
    ItemPortLookup lookup = g_portLookup;
    if (!lookup || !lookup(m_nPosition, port) || port.IsEmpty()) return false;
    CString result = WithoutSwitch(params, "/P") + " " + FormatAnsi("/P\"%s\"", port.c_str());
    GetLog().WriteLog("Modify install param of printer[%s] from [%s] to [%s]", m_cstrDisplayName.c_str(),
                      params.c_str(), result.c_str());
    params = result;
    return true;
  });
}

bool CItemInfo::WriteCopyFileInfo() {
  return Caught("GPF in CItemInfo::WriteCopyFileInfo()", false, [&] {
    if (!m_bCopyAlways && !(m_bCopySelected && m_bSelected)) return true;
    CString source = GetRealData(m_cstrCompDir, false), destination;
    ConvertToDestination(source, destination);
    SetRegCopyFileInfo(source, destination, -1);
    if (!IsPrinter()) return true;
    int n = 0;
    for (const CString* inf : {&m_cstrInf9x, &m_cstrInfNT, &m_cstrInf32, &m_cstrInf64}) {
      int slash = inf->ReverseFind('\\');
      if (inf->IsEmpty() || slash < 0) continue;
      CString folder = GetRealData(inf->Left(slash), false), target;
      ConvertToDestination(folder, target);
      SetRegCopyFileInfo(folder, target, n++);
    }
    return true;
  });
}

bool CItemInfo::SetRegCopyFileInfo(const char* source, const char* destination, int number) {
  return Caught("GPF in CItemInfo::SetRegCopyFileInfo()", false, [&] {
    if (!source || !*source || !destination || !*destination) return false;
    CString name = number < 0 ? m_cstrName : CString(FormatAnsi("%s_%d", m_cstrName.c_str(), number));
    CString key = GetInstallingKeyPath() + "\\CopyFiles\\" + name;
    CRegistry::SetValue(key, "Description", m_cstrDisplayName);
    CRegistry::SetValue(key, "Src", source);
    CRegistry::SetValue(key, "Dest", destination);
    CRegistry::SetValue(key, "CopySubDir", static_cast<DWORD>(1));
    CRegistry::SetValue(key, "Delete", static_cast<DWORD>(1));
    return true;
  });
}

bool CItemInfo::DeleteInstallKey() {
  return Caught("GPF in CItemInfo::DeleteInstallKey", false,
                [&] { return CRegistry::DeleteKey(ItemsKey(GetInstalledKeyPath(), m_cstrName)) == 0; });
}

// CItem -----------------------------------------------------------------------------------------

bool CItem::WriteAllInfo() {
  WriteAllItemInfo();
  WriteAllCopyFileInfo();
  WriteDefaultCopyFileInfo();
  GetItemIndex();
  SetPrinterInfo(GetMyPrinter(), true);
  return true;
}

bool CItem::WriteAllItemInfo() {
  for (auto& item : m_items) item->WriteItemInfo();
  return true;
}

bool CItem::WriteAllCopyFileInfo() {
  for (auto& item : m_items) item->WriteCopyFileInfo();
  return true;
}

bool CItem::WriteDefaultCopyFileInfo() {
  try {
    bool found = false;
    for (const std::string& name : LineNames(GetCommandProfile(), "COPY_FILE_INFO", found)) {
      WriteCopyFileInfo(name.c_str());
    }
    return found;
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::WriteDefaultCopyFileInfo!!!");
    return false;
  }
}

bool CItem::WriteCopyFileInfo(const char* section) {
  try {
    CInstallProfile& commands = GetCommandProfile();
    CString name(TrimChars(section ? section : "", " \t"));
    if (name.IsEmpty()) return false;
    CString specific = FormatAnsi("%s.%s", name.c_str(), GetInstallInfo().GetOSName().c_str());
    if (commands.HasSection(specific)) name = specific;
    CString key = GetInstallingKeyPath() + "\\CopyFiles\\" + name;
    for (const auto& [profileKey, value] : {std::pair{"DESCRIPTION", "Description"}, std::pair{"SOURCE", "Src"},
                                            std::pair{"DESTINATION", "Dest"}}) {
      CString text;
      if (commands.GetString(name, profileKey, text)) CRegistry::SetValue(key, value, text);
    }
    DWORD number = 0;
    if (commands.GetDword(name, "COPY_SUBDIR", &number)) CRegistry::SetValue(key, "CopySubDir", number);
    if (!commands.GetDword(name, "DELETE", &number)) number = 1;
    CRegistry::SetValue(key, "Delete", number);
    return true;
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::WriteCopyFileInfo!!!");
    return false;
  }
}

bool CItem::WriteFailItem(int index) {
  try {
    if (index < 0 || index >= GetCount()) return false;
    CString key = GetInstallingKeyPath() + "\\InstallFail";
    DWORD count = static_cast<DWORD>(GetFailItemCount()) + 1;
    CRegistry::SetValue(key, FormatAnsi("%u", static_cast<unsigned>(count - 1)).c_str(), GetItem(index).m_cstrName);
    CRegistry::SetValue(key, "Count", count);
    return true;
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::WriteFailItem!!!");
    return false;
  }
}

int CItem::GetFailItemCount() {
  DWORD count = 0;
  if (CRegistry::GetValue(CString(GetInstallingKeyPath() + "\\InstallFail"), "Count", &count) != 0) return 0;
  return static_cast<int>(count);
}

CString CItem::GetFailItemName(int n) {
  try {
    char name[4097] = {};
    if (CRegistry::GetValue(CString(GetInstallingKeyPath() + "\\InstallFail"), FormatAnsi("%d", n).c_str(), name) != 0) {
      return CString();
    }
    for (auto& item : m_items) {
      if (EqualNoCaseAnsi(item->m_cstrName, name)) return item->m_cstrDisplayName;
    }
    return CString();
  } catch (...) {
    GetLog().WriteLog("GPF occurrred in CItem::GetFailItemName!!!");
    return CString();
  }
}

bool CItem::DeleteItemInstallKey(int index) {
  if (index < 0 || index >= GetCount()) return false;
  return GetItem(index).DeleteInstallKey();
}

bool CItem::AddUninstallRegistry() {
  RunWizardCommand("CT_ADDREG", m_cstrOsUninstRegKey);
  return true;
}

bool CItem::DeleteUninstallRegistry() {
  RunWizardCommand("CT_DELREG", m_cstrOsUninstRegKey);
  return true;
}

bool CItem::InstallItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  CItemInfo& item = GetItem(index);
  if (!item.m_bSelected) return false;
  CString installing = GetInstallingKeyPath();
  CString key = ItemsKey(installing, item.m_cstrName);
  bool ok = GetExtDll().MyInstall(0, installing, key, item.m_bInstalled ? 1 : 0) != 0;
  GetLog().WriteLog(" %s Installation/ReInstallation/Uninstallation ==> %s", item.m_cstrDisplayName.c_str(),
                    ok ? "Success" : "Fail");
  if (!ok) {
    WriteFailItem(index);
    return false;
  }
  DWORD setupType = 0;
  CRegistry::GetValue(installing, "Setup_Type", &setupType);
  if (setupType == SETUP_MODE_UNINSTALL) {
    item.m_bInstalled = false;
    DeleteItemInstallKey(index);
  } else {
    item.m_bInstalled = true;
    if (item.IsPrinter()) GetInstallInfo().SetPrinterInstalled(true);
  }
  return true;
}
