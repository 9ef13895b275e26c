// CSetupApp: the installer's application object (environment, item list, windows) and what the
// wizard window offers the engine.
#pragma once

#include "CInstallEnv.h"
#include "CItem.h"
#include "CommandInfo.h"
#include "platform/Types.h"

class CMyPrinter;      // local printer manager
class CNetPrinterMgr;  // network printer manager

// The runners of the wizard window that the engine calls. The wizard implements them.
class CWizardLink {
 public:
  virtual ~CWizardLink() {}
  virtual HWND GetWindow() = 0;
  // Runs the command at once through the command engine; its result.
  virtual BOOL RunCommand(const COMMAND_INFO& command) = 0;
  virtual BOOL RunEndCommand() = 0;
  virtual BOOL RunInstallingCommand() = 0;
  virtual BOOL SaveInstallInfo() = 0;
  // Rebuilds every page in the current language, advancing the progress window.
  virtual BOOL RefreshAllDialogs(HWND progress) = 0;
  // A start-up window laid out from a configure section (null when none can be made).
  virtual HWND CreateStartupWindow(const char* section) = 0;
};

class CSetupApp {
 public:
  CSetupApp();
  virtual ~CSetupApp();
  CSetupApp(const CSetupApp&) = delete;
  CSetupApp& operator=(const CSetupApp&) = delete;

  CInstallEnv m_InstallEnv;
  CItem m_ItemList;
  bool m_bSilent = false;
  HWND m_hMainWnd = nullptr;
  HWND m_hBackgroundWnd = nullptr;
  CWizardLink* m_pWizard = nullptr;
  CMyPrinter* m_pMyPrinter = nullptr;
  CNetPrinterMgr* m_pNetPrinterMgr = nullptr;
};

// Binds the one application object (and its environment); null unbinds.
void BindSetupApp(CSetupApp* app);
// The application object; null before one is bound.
CSetupApp* GetSetupApp();
// The application's item list; null without an application object.
CItem* GetItemList();
// The printer managers; null until they exist.
CMyPrinter* GetMyPrinter();
CNetPrinterMgr* GetNetPrinterMgr();
// Null in silent mode; else the wizard's window when it exists, else the main window.
HWND GetWizardWnd();

// Posts `message` to the wizard with a record of its own as lParam: a copy of `command`, or an
// empty record. The handler of the message takes it with TakePostedCommand. Nothing in silent mode.
void PostCommandInfo(const COMMAND_INFO* command, UINT message);
// Posts WM_USER_COMMAND with the command type and the parameters that are not null.
void PostUserCommand(const char* type, const char* p1 = nullptr, const char* p2 = nullptr, const char* p3 = nullptr,
                     const char* p4 = nullptr, const char* p5 = nullptr);
// The wizard handler's side of a posted command: copies the record that the message's lParam
// carries into `out` and frees it (an empty record for a null lParam).
void TakePostedCommand(LPARAM posted, COMMAND_INFO& out);
// Runs a command at once through the wizard; FALSE without a wizard or an empty type.
BOOL RunWizardCommand(const char* type, const char* p1 = nullptr, const char* p2 = nullptr, const char* p3 = nullptr,
                      const char* p4 = nullptr, const char* p5 = nullptr);
BOOL RunEndCommand();
BOOL RunInstallingCommand();
BOOL SaveInstallInfo();
// Redraws the background window when it is shown.
void UpdateBackgroundWindow();
// The platform's message box; MB_RTLREADING is added when RIGHT_ALIGN is on.
int SetupMessageBox(HWND owner, const char* text, const char* caption, UINT type);
