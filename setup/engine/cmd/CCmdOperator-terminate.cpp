// CCmdOperator: ending the installer — CT_APP_TERMINATE, which undoes an unfinished first
// installation, and CT_DLG_CANCEL.
#include "CCmdOperator.h"

#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CNetPrinterMgr.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CUninstInfo.h"
#include "platform/Windowing.h"

bool CCmdOperator::Terminate(bool cancelled) {
  CRegRootInfo& roots = GetRegRootInfo();
  // This run's history joins the installed history.
  CUninstInfo::RemoveAll(roots.m_cstrInstallingHistory.c_str(), roots.m_cstrInstalledHistory.c_str());
  CItem* items = GetItemList();
  if (!items || !items->IsthereInstalledItem()) {
    // Nothing is installed: a cancelled first installation leaves nothing behind.
    if (cancelled && GetOptionInfo().m_bNetwork) {
      if (CNetPrinterMgr* network = GetNetPrinterMgr()) network->DeleteNetPorts();
    }
    CUninstInfo history;
    history.Uninstall(roots.m_cstrInstalledHistory.c_str(), false);
    CRegistry::DeleteKey(roots.GetInstalledKey().c_str(), false);
  }
  CRegistry::DeleteKey(roots.GetInstallingKey().c_str(), false);
  CSetupApp* app = GetSetupApp();
  if (app && app->m_hMainWnd) {
    PostMessageW(app->m_hMainWnd, WM_QUIT, 0, 0);
  } else {
    PostQuitMessage(0);
  }
  return true;
}

bool CCmdOperator::OnAppTerminate(const COMMAND_INFO&) { return Terminate(false); }

bool CCmdOperator::OnDlgCancel(const COMMAND_INFO& c) {
  // The question of the other cancel types is the skinned message box of the wizard's pages.
  if (m_nCancelType != CANCEL_NULL) return OnNotAvailable(c);
  return Terminate(true);
}
