// CSetupApp: the start of a run and the roads without windows — silent installation, script
// installation, silent uninstallation and the port given on the command line or in the setting
// file — and the Plug and Play threads.
#include <memory>
#include <string>

#include "AnsiText.h"
#include "CCopyFile.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CSysRequirement.h"
#include "CUninstInfo.h"
#include "CWizard.h"
#include "SetupGlobals.h"
#include "SetupSystem.h"
#include "SpoolerLists.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"

namespace {

// The setting file's INSTALL key as text (empty when missing).
std::string SettingText(const char* file, const char* key, const char* fallback = "") {
  // Values longer than the 1023 characters that fit the buffer come back cut short, and a missing
  // key gives `fallback`.
  char value[1024] = {};
  GetPrivateProfileStringA("INSTALL", key, fallback, value, sizeof value, file);
  return value;
}

// The setting file's INSTALL key as a number; `fallback` when missing.
long SettingNumber(const char* file, const char* key, long fallback) {
  // The "\x01" fallback tells a missing key apart from one present with any ordinary value: for a
  // missing REINST the text comes back as "\x01" and 0 is returned without parsing.
  std::string text = SettingText(file, key, "\x01");
  if (text == "\x01") return fallback;
  return static_cast<long>(StringToNumber(text.c_str()));
}

}  // namespace

// Returns true only when the run goes on with windows (the mode is kept in m_nMode). Every failure
// returns false, and so does a silent run once it has finished its installation, script,
// reinstallation or uninstallation here.
bool CSetupApp::InitInstance(const char* arguments) {
  m_Wizard = CWizard::Make();
  // m_pWizard is a plain pointer to the wizard owned by m_Wizard, so it stays valid only as long
  // as m_Wizard holds that object.
  m_pWizard = m_Wizard.get();
  CInstallEnv& env = m_InstallEnv;
  if (!env.Init()) {
    GetLog().WriteLog("Initilize global variable fail");
    return false;
  }
  // The network printer manager's device strings and monitor, and its messages, once at start-up.
  m_pNetPrinterMgr->GetNetworkPrinterInfo("NETWORK_PRINTER_INFO");
  m_pNetPrinterMgr->LoadFixedMessages();
  if (!CheckSingleInstance()) {
    GetLog().WriteLog("There is a previous running instance of this application, so it is terminated.");
    return false;
  }
  int id = 0, family = 0;
  GetOSVersion(&id, &family);
  CString notAdmin;
  // The administrator check stops the run only when the profile also has MSG_IS_NOT_ADMIN. If that
  // message is missing, the run goes on even without administrator rights.
  if (env.m_OptionInfo.m_bDeviceInstall && family != OS_FAMILY_9X && !IsAdministrator() &&
      env.m_DataFileInfo.m_DataProfile.GetString("SYSTEM_REQUIREMENT", "MSG_IS_NOT_ADMIN", notAdmin)) {
    SetupMessageBox(nullptr, notAdmin.c_str(), env.m_ProgramInfo.m_cstrProgramName.c_str(), MB_OK);
    return false;
  }
  int mode = ParseCommandLine(arguments);
  CString installed = env.m_RegRootInfo.GetInstalledKey();
  char destination[4097] = {};
  // A readable Dest_Dir value under the Installed key marks an earlier installation. Its directory
  // is reused below when the run is silent.
  bool installedBefore = CRegistry::GetValue(installed.c_str(), "Dest_Dir", destination) == 0;
  std::string settingFile = env.m_DataFileInfo.GetSettingFile().c_str();
  if (mode == SETUP_MODE_INSTALL) {
    // The minimum system requirements are checked only on a first installation, not over an
    // existing one.
    if (!installedBefore) {
      CSysRequirement requirement;
      if (!requirement.CheckSystem(env.m_OptionInfo.m_bUsbOnly, env.m_OptionInfo.m_bNetwork)) {
        GetLog().WriteLog("This system could not satisfy the installer Minimum Requirement!");
        return false;
      }
    }
    // A setting file with SILENT=1 turns a plain install into a silent script run. Other modes
    // never read the setting file here.
    if (!settingFile.empty() && FileExists(settingFile.c_str()) && SettingText(settingFile.c_str(), "SILENT") == "1") {
      m_bSilent = true;
      mode = SETUP_MODE_SCRIPT;
    }
  }
  m_nMode = mode;
  // Without the silent flag nothing is installed here and true is returned.
  if (!m_bSilent) return true;
  if (installedBefore) env.m_InstallInfo.SetDestDir(destination);
  switch (mode) {
    case SETUP_MODE_INSTALL:
      WriteInstallingInfo(true);
      // Called directly on this thread with a null argument instead of being started as a thread.
      PreInstallerThread(nullptr);
      SilentInstallItems(false);
      RunEndCommand();
      break;
    case SETUP_MODE_UNINSTALL:
      SilentUninstall();
      break;
    case SETUP_MODE_REINSTALL:
      SilentInstallItems(true);
      break;
    case SETUP_MODE_SCRIPT:
      WriteInstallingInfo(true);
      PreInstallerThread(nullptr);
      SilentInstall(settingFile.c_str());
      RunEndCommand();
      break;
    default:
      break;
  }
  // The silent branches ignore their own results, so success and failure both end in false.
  return false;
}

int CSetupApp::ExitInstance() {
  GetLog().WriteLog("End of installation");
  ReleaseInstanceMutex();
  // Only device installations stop the Plug and Play threads. Each stop waits for that thread's
  // current call and at most one short sleep step.
  if (m_InstallEnv.m_OptionInfo.m_bDeviceInstall) {
    StopCompressPnPThread();
    StopActivePnPThread();
  }
  return 0;
}

namespace {

// Runs MyInstall for every item marked to be recorded; true when all succeeded.
bool InstallMarkedItems(CItem& items, CMyPrinter* printers, bool uninstall) {
  CInstallEnv& env = GetInstallEnv();
  std::string installing = env.m_RegRootInfo.GetInstallingKey().c_str();
  bool all = true;
  for (int i = 0; i < items.GetCount(); ++i) {
    CItemInfo& item = items.GetItem(i);
    // Uninstalling acts on installed items and installing on selected ones. The other items are
    // skipped without counting as failures.
    if (uninstall ? !item.m_bInstalled : !item.m_bSelected) continue;
    std::string key = FormatAnsi("%s\\Items\\%s", installing.c_str(), item.m_cstrName.c_str());
    // The last argument is 1 for every removal and for an item already installed, and 0 for a
    // fresh one.
    int result = env.m_ExtDll.MyInstall(0, installing.c_str(), key.c_str(), uninstall ? 1 : item.m_bInstalled ? 1 : 0);
    // A nonzero result counts as success. A failure is logged, the loop goes on to the remaining
    // items, and the function then returns false. An empty list returns true.
    if (result) {
      // A removed item is no longer installed: its Installed record goes, as on the wizard's road,
      // so that the removal of everything that follows finds nothing left.
      if (uninstall) {
        item.m_bInstalled = false;
        items.DeleteItemInstallKey(i);
      }
      if (!uninstall && item.IsPrinter() && printers) {
        printers->MarkPrinterInstalled(item.m_cstrDriverName.c_str());
        env.m_InstallInfo.SetPrinterInstalled(true);
      }
      GetLog().WriteLog(" %s Installation/ReInstallation/Uninstallation ==> Success", item.m_cstrDisplayName.c_str());
    } else {
      all = false;
      GetLog().WriteLog(" %s Installation/ReInstallation/Uninstallation ==> Fail", item.m_cstrDisplayName.c_str());
    }
  }
  return all;
}

// The end of a silent installation: with an item now installed the installation is completed
// (and with `dropInstalling` the Installing key goes); otherwise what this run recorded is removed.
bool FinishSilentRun(CItem& items, CWizard& wizard, bool dropInstalling) {
  CRegRootInfo& roots = GetRegRootInfo();
  for (int i = 0; i < items.GetCount(); ++i) {
    // The first item reported installed ends the loop and the installation is completed. Only when
    // none is installed does the Installing history get undone.
    if (items.GetItem(i).CheckInstallation(true)) {
      wizard.RunCommand("CT_INSTALL_UPDATE");
      if (dropInstalling) CRegistry::DeleteKey(roots.GetInstallingKey().c_str(), false);
      return true;
    }
  }
  CUninstInfo history;
  history.Uninstall(roots.m_cstrInstallingHistory.c_str(), false);
  return false;
}

}  // namespace

// The items' result is not returned: success is decided only by whether FinishSilentRun finds an
// installed item. A failed file copy returns false before any item is installed.
bool CSetupApp::SilentInstallItems(bool reinstall) {
  CWizard& wizard = *m_Wizard;
  CInstallEnv& env = m_InstallEnv;
  wizard.RunCommand("CT_SET_INST_TYPE", "SILENT_INST");
  if (!m_ItemList.Init("")) {
    GetLog().WriteLog("Initialize installed item information fail");
    return false;
  }
  m_ItemList.SetPrinterInfo(m_pMyPrinter, true);
  wizard.RunCommand("CT_WRITE_ITEM_INFO");
  CCopyFile copy;
  if (!copy.CopyAll(FormatAnsi("%s\\CopyFiles", env.m_RegRootInfo.GetInstallingKey().c_str()).c_str())) return false;
  // Setup_Type 3 marks a reinstallation; SilentUninstall writes 2.
  if (reinstall) CRegistry::SetValue(env.m_RegRootInfo.GetInstallingKey().c_str(), "Setup_Type", DWORD(3));
  ApplyPortOption();
  InstallMarkedItems(m_ItemList, m_pMyPrinter, false);
  wizard.SaveInstallInfo();
  return FinishSilentRun(m_ItemList, wizard, false);
}

bool CSetupApp::SilentInstall(const char* settingFile) {
  CWizard& wizard = *m_Wizard;
  CInstallEnv& env = m_InstallEnv;
  // A null setting file is read as an empty path, so every setting takes its fallback.
  std::string file = settingFile ? settingFile : "";
  wizard.RunCommand("CT_SET_INST_TYPE", "SILENT_INST");
  if (SettingNumber(file.c_str(), "REINST", 0) != 0) wizard.RunCommand("CT_SET_SETUP_TYPE", "REINST");
  if (!m_ItemList.Init("")) {
    GetLog().WriteLog("Initialize installed item information fail");
    return false;
  }
  wizard.RunCommand("CT_WRITE_ITEM_INFO");
  CCopyFile copy;
  if (!copy.CopyAll(FormatAnsi("%s\\CopyFiles", env.m_RegRootInfo.GetInstallingKey().c_str()).c_str())) return false;
  // One selected printer item: the setting file decides whether it becomes the default printer.
  int printers = 0;
  // When several printers match, `printer` ends on the last one, but it is used only when exactly
  // one matched.
  CItemInfo* printer = nullptr;
  for (int i = 0; i < m_ItemList.GetCount(); ++i) {
    CItemInfo& item = m_ItemList.GetItem(i);
    if (item.m_bSelected && item.IsPrinter() && !item.m_cstrDriverName.IsEmpty()) {
      ++printers;
      printer = &item;
    }
  }
  if (printers == 1) {
    // The key's name ends in a blank.
    long choice = SettingNumber(file.c_str(), "DEFAULT ", 1);
    if (choice == 0) {
      printer->m_bDefault = false;
    } else if (choice == 2) {
      std::vector<SpoolerPrinter> local;
      printer->m_bDefault = EnumLocalPrinters(&local) && local.empty();
    } else {
      printer->m_bDefault = true;
    }
  }
  m_ItemList.SetPrinterInfo(m_pMyPrinter, true);
  // The port comes from the setting file only when there are printers, with LPT1: when PORT is
  // missing. m_bPortGiven is set so that ApplyPortOption acts on it.
  if (m_pMyPrinter->GetCount() > 0) {
    env.m_InstallInfo.SetPort(SettingText(file.c_str(), "PORT", "LPT1:").c_str());
    env.m_bPortGiven = true;
  }
  ApplyPortOption();
  InstallMarkedItems(m_ItemList, m_pMyPrinter, false);
  return FinishSilentRun(m_ItemList, wizard, true);
}

bool CSetupApp::SilentUninstall() {
  CWizard& wizard = *m_Wizard;
  CInstallEnv& env = m_InstallEnv;
  wizard.RunCommand("CT_SET_INST_TYPE", "SILENT_INST");
  if (!m_ItemList.Init("")) {
    GetLog().WriteLog("Initialize installed item information fail");
    return false;
  }
  CRegistry::SetValue(env.m_RegRootInfo.GetInstallingKey().c_str(), "Setup_Type", DWORD(2));
  m_ItemList.SetPrinterInfo(m_pMyPrinter, false);
  wizard.RunCommand("CT_WRITE_ITEM_INFO");
  // An empty item list counts as a full removal. If any item fails, CT_DELETE_ALL is skipped, yet
  // the Installing key still goes and true is returned.
  if (m_ItemList.GetCount() == 0 || InstallMarkedItems(m_ItemList, m_pMyPrinter, true)) {
    wizard.RunCommand("CT_DELETE_ALL");
  }
  CRegistry::DeleteKey(env.m_RegRootInfo.GetInstallingKey().c_str(), false);
  return true;
}

void CSetupApp::ApplyPortOption() {
  CInstallEnv& env = m_InstallEnv;
  if (!env.m_bPortGiven) return;
  std::string port = env.m_InstallInfo.GetPort().c_str();
  if (!port.empty() && port[0] >= '0' && port[0] <= '9') {
    std::string address = port;
    port = FormatAnsi("IP_%s", address.c_str());
    CNetPrinterMgr& network = *m_pNetPrinterMgr;
    network.GetNetworkPrinterInfo("NETWORK_PRINTER_INFO");
    // If the address does not answer or the port cannot be created, the function returns without
    // setting any printer's port or writing the log line.
    if (network.CheckIP(address.c_str(), false, true) == CHECK_IP_NO_ANSWER) return;
    if (!network.CreateTcpIpPort(port.c_str(), address.c_str(), "")) return;
    env.m_InstallInfo.SetIP(address.c_str());
    env.m_InstallInfo.SetPort(port.c_str());
    env.m_InstallInfo.m_bNetworkPort = true;
  }
  GetLog().WriteLog("Set Printer Port : %s", port.c_str());
  // Ports not starting with a digit, such as "LPT1:", and an empty port are given to every printer
  // unchanged.
  m_pMyPrinter->SetAllPrinterPort(port.c_str(), true);
}

// Returns true when any printer item with a driver name matches an installed driver name, ignoring
// case. A missing item list, a failed driver listing, or any exception gives false; the exception
// is also logged.
bool IsInstalledPrinterDriver() {
  CItem* items = GetItemList();
  if (!items) return false;
  try {
    std::vector<std::string> drivers;
    if (!EnumDriverNames(&drivers)) return false;
    for (int i = 0; i < items->GetCount(); ++i) {
      CItemInfo& item = items->GetItem(i);
      if (!item.IsPrinter() || item.m_cstrDriverName.IsEmpty()) continue;
      for (const std::string& driver : drivers) {
        if (EqualNoCaseAnsi(driver, item.m_cstrDriverName.c_str())) return true;
      }
    }
    return false;
  } catch (...) {
    GetLog().WriteLog("GPF !!!! IsInstalledPrinterDriver");
    return false;
  }
}

namespace {

// Plug and Play threads are started only where the system has the new-hardware dialogs they
// handle (not Windows 95, NT 3 or NT 4).
bool PnPThreadsApply() {
  int id = 0, family = 0;
  GetOSVersion(&id, &family);
  return id != OS_WIN95 && id != OS_WIN95_OSR2 && id != OS_NT3 && id != OS_NT4;
}

bool StartPnP(CSetupApp::PnPThread& record, int (CExtDll::*call)(), const char* failure) {
  // Both of these cases return true with no thread running: a system without the dialogs, and a
  // thread already started. The flag is set before the thread starts, so its loop runs at least
  // once.
  if (!PnPThreadsApply()) return true;
  if (record.thread.joinable()) return true;
  record.run.store(true);
  try {
    // The thread keeps a reference to `record`, so the record must outlive it. StopPnP joins it
    // for that reason.
    record.thread = std::thread([&record, call]() {
      while (record.run.load()) {
        (GetExtDll().*call)();
        // The wait ends early when the thread is stopped.
        for (DWORD slept = 0; record.run.load() && slept < kPnPThreadSleepMs; slept += 100) {
          Sleep(ScaledSleepTime(100));
        }
      }
    });
  } catch (...) {
    // Thread creation reports failure by throwing. The error is logged and false returned, with
    // `run` left true.
    GetLog().WriteError(GetLastError(), "%s", failure);
    return false;
  }
  return true;
}

// With no thread running this only clears the flag. After the join the thread is no longer
// joinable, so StartPnP can start it again.
void StopPnP(CSetupApp::PnPThread& record) {
  record.run.store(false);
  if (record.thread.joinable()) record.thread.join();
}

}  // namespace

bool CSetupApp::StartCompressPnPThread() {
  return StartPnP(m_CompressPnP, &CExtDll::RemoveHardwareWizardDialog, "Create Compress PnP Thread error!!");
}

void CSetupApp::StopCompressPnPThread() { StopPnP(m_CompressPnP); }

bool CSetupApp::StartActivePnPThread() {
  return StartPnP(m_ActivePnP, &CExtDll::MySetForegroundNHWdDialog, "Create Active PnP Thread error!!");
}

void CSetupApp::StopActivePnPThread() { StopPnP(m_ActivePnP); }
