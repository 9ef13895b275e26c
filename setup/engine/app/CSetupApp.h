// CSetupApp: the installer's application object (environment, item list, windows) and what the
// wizard window offers the engine.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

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
  // Asks the person with the wizard's own message box: the text, the icon and button set of the
  // message-box type; 1 for its first button, 2 for its second. 0 where there is no box to ask with.
  virtual INT_PTR AskUser(const char* /*text*/, UINT /*type*/) { return 0; }
};

class CSetupApp {
 public:
  CSetupApp();
  virtual ~CSetupApp();
  CSetupApp(const CSetupApp&) = delete;
  CSetupApp& operator=(const CSetupApp&) = delete;

  // Reads the options of the arguments (the command line without the program; the process's own
  // when null): /A folder, /D, /L language, /P port, /R, /S, /U. "/" always starts an option; "-"
  // only at the start or after a blank; a double-quoted value is never split. Answers the mode
  // (1 install unless an option chose another) and sets the silent flag.
  int ParseCommandLine(const char* arguments = nullptr);
  // Takes the single-instance mutex "<program name> Installer Program". False when another
  // instance holds it and has no window of that class; with a window, that window is sent 2050.
  bool CheckSingleInstance();
  // Releases the single-instance mutex when this instance holds it.
  void ReleaseInstanceMutex();
  // Chooses the start section of the configure profile for the mode, stores Setup_Type and
  // answers the start mode (0 when no start section exists).
  int SetStartSection(int mode);
  // Writes the run's values under the Installing key (model values with `withModel`); nothing
  // with MAIN_ONLY. True.
  bool WriteInstallingInfo(bool withModel);

  // The start of a run without windows (CSetupApp-silent.cpp): environment, single instance,
  // rights, command line, requirements, and the silent modes run to their end. False when the
  // program ends here (every silent run, every failure); true when the wizard takes over.
  bool InitInstance(const char* arguments = nullptr);
  // Logs the end, releases the mutex and stops the Plug and Play threads.
  int ExitInstance();
  bool SilentInstall(const char* settingFile);
  bool SilentInstallItems(bool reinstall);
  bool SilentUninstall();
  void ApplyPortOption();
  bool StartCompressPnPThread();
  void StopCompressPnPThread();
  bool StartActivePnPThread();
  void StopActivePnPThread();

  CInstallEnv m_InstallEnv;
  CItem m_ItemList;
  bool m_bSilent = false;
  HWND m_hMainWnd = nullptr;
  HWND m_hBackgroundWnd = nullptr;
  CWizardLink* m_pWizard = nullptr;
  CMyPrinter* m_pMyPrinter = nullptr;
  CNetPrinterMgr* m_pNetPrinterMgr = nullptr;
  int m_nMode = 1;
  HANDLE m_hMutex = nullptr;
  char m_szStartSection[260] = {};

  // What the application owns besides (created with it).
  std::unique_ptr<CMyPrinter> m_MyPrinter;
  std::unique_ptr<CNetPrinterMgr> m_NetPrinterMgr;
  std::unique_ptr<class CWizard> m_Wizard;
  // A Plug and Play thread: its run flag (cleared to stop it) and its thread.
  struct PnPThread {
    std::atomic<bool> run{true};
    std::thread thread;
  };
  PnPThread m_CompressPnP, m_ActivePnP;
};

// The Plug and Play threads' wait between calls, before the sleep scale (SetupSystem.h).
constexpr DWORD kPnPThreadSleepMs = 5000;
// A printer item's driver is installed already.
bool IsInstalledPrinterDriver();

// Modes of a run (stored as Setup_Type).
enum {
  SETUP_MODE_INSTALL = 1,
  SETUP_MODE_UNINSTALL = 2,
  SETUP_MODE_REINSTALL = 3,
  SETUP_MODE_REINSTALL_LOCAL = 4,
  SETUP_MODE_REINSTALL_CD = 5,
  SETUP_MODE_DELETE_ALL = 6,
  SETUP_MODE_SCRIPT = 7
};

// Hands the run's folders, files and language to the pre-installer helper's Preinstall (with the
// start-up window, or none). Answers 1.
DWORD PreInstallerThread(HWND startupWnd);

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
