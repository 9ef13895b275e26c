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

bool CCmdOperator::OnDlgCancel(const COMMAND_INFO&) {
  if (m_nCancelType == CANCEL_NULL) return Terminate(true);
  CString question;
  if (!GetConfigureProfile().GetString("CANCEL_DLG", "CANCEL_MSG", question)) question = kCancelQuestion;
  CSetupApp* app = GetSetupApp();
  CWizardLink* wizard = app ? app->m_pWizard : nullptr;
  // Resume and Exit: Exit (2) ends the installer; Yes and No: Yes (1) does. Any other answer keeps it.
  bool okCancel = m_nCancelType == CANCEL_OK_CANCEL;
  INT_PTR answer = wizard ? wizard->AskUser(question.c_str(), okCancel ? kCancelAskYesNo : kCancelAskResumeExit) : 0;
  if (answer == (okCancel ? 1 : 2)) Terminate(true);
  return true;
}
