// CSetupApp: the application object's accessors, the command buffer and the calls into the wizard.
#include "CSetupApp.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "AnsiText.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CWizard.h"
#include "platform/Text.h"
#include "platform/Windowing.h"

namespace {

// The bound application is stored and read atomically; the destructor clears it only while it
// still points at that object.
std::atomic<CSetupApp*> g_app{nullptr};


}  // namespace

CSetupApp::CSetupApp()
    : m_MyPrinter(std::make_unique<CMyPrinter>()), m_NetPrinterMgr(std::make_unique<CNetPrinterMgr>()) {
  // The raw pointers mirror the owned objects so the global getters can hand them out; both live
  // exactly as long as the application.
  m_pMyPrinter = m_MyPrinter.get();
  m_pNetPrinterMgr = m_NetPrinterMgr.get();
}

CSetupApp::~CSetupApp() {
  // The Plug and Play threads are stopped first, while the application and its environment are
  // still bound.
  StopCompressPnPThread();
  StopActivePnPThread();
  ReleaseInstanceMutex();
  CSetupApp* self = this;
  // A different application bound later is left alone; only unbinding this one also unbinds the
  // environment.
  if (g_app.compare_exchange_strong(self, nullptr)) BindInstallEnv(nullptr);
}

void BindSetupApp(CSetupApp* app) {
  g_app.store(app);
  // The environment is bound or unbound together with the application.
  BindInstallEnv(app ? &app->m_InstallEnv : nullptr);
}

CSetupApp* GetSetupApp() { return g_app.load(); }

CItem* GetItemList() {
  CSetupApp* app = GetSetupApp();
  return app ? &app->m_ItemList : nullptr;
}

CMyPrinter* GetMyPrinter() {
  CSetupApp* app = GetSetupApp();
  return app ? app->m_pMyPrinter : nullptr;
}

CNetPrinterMgr* GetNetPrinterMgr() {
  CSetupApp* app = GetSetupApp();
  return app ? app->m_pNetPrinterMgr : nullptr;
}

HWND GetWizardWnd() {
  CSetupApp* app = GetSetupApp();
  // Silent mode answers null even when a wizard exists, which is what turns every post below into
  // nothing.
  if (!app || app->m_bSilent) return nullptr;
  if (app->m_pWizard) {
    HWND wizard = app->m_pWizard->GetWindow();
    // A wizard whose window is gone falls back to the main window.
    if (wizard && IsWindow(wizard)) return wizard;
  }
  return app->m_hMainWnd;
}

namespace {

// Posts a record of its own; the handler of the message frees it, or this does when no window
// takes the post.
void PostRecord(std::unique_ptr<COMMAND_INFO> record, UINT message) {
  HWND wizard = GetWizardWnd();
  // Without a window nothing is posted (a null window would make a thread message).
  if (!wizard) return;
  // Ownership passes to the message here; when there is no window at all, the unique_ptr frees the
  // record on return instead.
  COMMAND_INFO* posted = record.release();
  if (!PostMessageW(wizard, message, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

}  // namespace

void PostCommandInfo(const COMMAND_INFO* command, UINT message) {
  CSetupApp* app = GetSetupApp();
  if (!app || app->m_bSilent) return;
  // make_unique value-initialises the record, so a null `command` posts an all-zero one.
  auto record = std::make_unique<COMMAND_INFO>();
  if (command) {
    std::memcpy(record.get(), command, sizeof *record);
    // Every field ends inside its room whatever the caller's record held.
    for (char* field : {record->szCmdType, record->szParam1, record->szParam2, record->szParam3, record->szParam4,
                        record->szParam5}) {
      field[kCommandText - 1] = '\0';
    }
  }
  PostRecord(std::move(record), message);
}

void PostUserCommand(const char* type, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5) {
  CSetupApp* app = GetSetupApp();
  if (!app || app->m_bSilent) return;
  auto record = std::make_unique<COMMAND_INFO>();
  FillCommandInfo(*record, type, p1, p2, p3, p4, p5);
  PostRecord(std::move(record), WM_USER_COMMAND);
}

void TakePostedCommand(LPARAM posted, COMMAND_INFO& out) {
  // The record is taken over and freed on return, so `posted` must be an lParam made by PostRecord
  // and must be taken only once.
  std::unique_ptr<COMMAND_INFO> record(reinterpret_cast<COMMAND_INFO*>(posted));
  if (record) {
    std::memcpy(&out, record.get(), sizeof out);
  } else {
    std::memset(&out, 0, sizeof out);
  }
}

BOOL RunWizardCommand(const char* type, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5) {
  CSetupApp* app = GetSetupApp();
  // An empty type is rejected before any record is built.
  if (!app || !app->m_pWizard || !type || !*type) return FALSE;
  auto record = std::make_unique<COMMAND_INFO>();
  FillCommandInfo(*record, type, p1, p2, p3, p4, p5);
  return app->m_pWizard->RunCommand(*record);
}

BOOL RunEndCommand() {
  CSetupApp* app = GetSetupApp();
  return app && app->m_pWizard ? app->m_pWizard->RunEndCommand() : FALSE;
}

BOOL RunInstallingCommand() {
  CSetupApp* app = GetSetupApp();
  return app && app->m_pWizard ? app->m_pWizard->RunInstallingCommand() : FALSE;
}

BOOL SaveInstallInfo() {
  CSetupApp* app = GetSetupApp();
  return app && app->m_pWizard ? app->m_pWizard->SaveInstallInfo() : FALSE;
}

void UpdateBackgroundWindow() {
  CSetupApp* app = GetSetupApp();
  if (!app || !app->m_hBackgroundWnd || !IsWindowVisible(app->m_hBackgroundWnd)) return;
  RedrawWindow(app->m_hBackgroundWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

int SetupMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  // RIGHT_ALIGN adds right-to-left reading to whatever type the caller gave.
  if (GetOptionInfo().m_bRightAlign) type |= MB_RTLREADING;
  std::u16string wideText = platform::AnsiToUtf16(text ? text : "");
  std::u16string wideCaption = platform::AnsiToUtf16(caption ? caption : "");
  // A null caption is passed on as null, so the system's default title is shown rather than an
  // empty one.
  return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}
