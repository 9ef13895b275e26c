// The install pages' threads and the result of an installed item.
#include "InstallThreads.h"

#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CommandInfo.h"
#include "platform/Windowing.h"

DWORD ReadSetupType() {
  DWORD type = 1;
  // A nonzero return from GetValue means the value could not be read, and the type falls back to
  // 1.
  if (CRegistry::GetValue(GetInstallingKeyPath().c_str(), "Setup_Type", &type) != 0) type = 1;
  return type;
}

void InstallThread(HWND page, bool perItem) {
  // In whole-run mode the page hears once that installation started; per-item mode announces each
  // item below instead.
  if (!perItem) SendMessageW(page, WM_USER_INSTALL_STATE, 2, 0);
  CItem* items = GetItemList();
  CInstallEnv& env = GetInstallEnv();
  std::string installing = GetInstallingKeyPath().c_str();
  // The count is read again on every pass, and a null list installs nothing but still ends with
  // the final message.
  for (int i = 0; items && i < items->GetCount(); ++i) {
    CItemInfo& item = items->GetItem(i);
    if (!item.m_bSelected) continue;
    if (perItem) SendMessageW(page, WM_USER_INSTALL_STATE, 2, i);
    // Each item's key is the Installing key path, then Items, then the item name, joined by
    // backslashes.
    std::string key = FormatAnsi("%s\\Items\\%s", installing.c_str(), item.m_cstrName.c_str());
    // The last argument tells the installer helper whether the item is already installed (1) or
    // not (0).
    int result = env.m_ExtDll.MyInstall(0, installing.c_str(), key.c_str(), item.m_bInstalled ? 1 : 0);
    GetLog().WriteLog(" %s Installation/ReInstallation/Uninstallation ==> %s", item.m_cstrDisplayName.c_str(),
                      result ? "Success" : "Fail");
    // SendMessageW blocks until the page handles it, so the page's thread must keep taking
    // messages while this runs; PageThread::Wait does that.
    SendMessageW(page, WM_USER_INSTALL_STATE, result ? 1 : 0, i);
  }
  // Posted rather than sent, so it queues behind the per-item results and the worker does not wait
  // for it.
  PostMessageW(page, WM_USER_INSTALL_STATE, 6, 0);
}

void EndOfInstallThread(HWND page, DWORD setupType, bool installingCommand) {
  RunWizardCommand(setupType == 2 ? "CT_DELETE_ALL" : "CT_INSTALL_UPDATE");
  if (installingCommand) RunInstallingCommand();
  PostMessageW(page, WM_USER_END_SYSTEM_UPDATE, 0, 0);
}

void ApplyItemResult(int index, DWORD setupType) {
  CItem* items = GetItemList();
  // An index outside the list, or no list at all, changes nothing.
  if (!items || index < 0 || index >= items->GetCount()) return;
  CItemInfo& item = items->GetItem(index);
  if (setupType == 2) {
    item.m_bInstalled = false;
    // A removal also drops the item's install record.
    items->DeleteItemInstallKey(index);
    return;
  }
  item.m_bInstalled = true;
  if (item.IsPrinter()) {
    if (CMyPrinter* printers = GetMyPrinter()) printers->MarkPrinterInstalled(item.m_cstrDriverName.c_str());
    GetInstallInfo().SetPrinterInstalled(true);
  }
}

void PageThread::Wait() {
  // Nothing to wait for when no thread was started or it was already joined.
  if (!m_Thread.joinable()) return;
  while (!m_bDone) {
    MSG msg;
    // Dispatching here lets a SendMessageW from the worker be answered; without it the two threads
    // would wait on each other forever.
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      // Sleeps a millisecond when the queue is empty instead of spinning at full speed.
      Sleep(1);
    }
  }
  // m_bDone is set only after the worker's function returns, so this join finishes almost at once.
  m_Thread.join();
}
