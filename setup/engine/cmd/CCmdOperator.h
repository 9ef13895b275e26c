// CCmdOperator: the command engine, which runs COMMAND_INFO records by their CT_ type.
#pragma once

#include <string>
#include <string_view>

#include "CommandInfo.h"
#include "platform/Types.h"

// How CT_DLG_CANCEL asks the user.
enum { CANCEL_RESUME_EXIT = 0, CANCEL_OK_CANCEL = 1, CANCEL_NULL = 2 };
// The question before the installer is cancelled when CANCEL_DLG has no CANCEL_MSG.
inline constexpr const char* kCancelQuestion =
    "Setup is not complete. If you quit the setup program now, the components you requested to add/remove will not "
    "be installed/uninstalled.\r\nYou may run the setup program at a later time to complete the operations.\r\nAre "
    "you sure you want to quit the setup?";
// The question's message-box types: warning icon with Resume and Exit, or with Yes and No.
constexpr UINT kCancelAskResumeExit = 0x36;
constexpr UINT kCancelAskYesNo = 0x34;

class CCmdOperator {
 public:
  CCmdOperator();
  virtual ~CCmdOperator();
  CCmdOperator(const CCmdOperator&) = delete;
  CCmdOperator& operator=(const CCmdOperator&) = delete;

  // Reads CANCEL_TYPE of DLG_COMMON (RESUME_EXIT, OK_CANCEL, NULL); another word or none keeps
  // the cancel type. Always true.
  bool GetCancelType();
  // Logs the command and runs the handler of its type on a copy of it; a type that is not known
  // does nothing and answers true. False for a null record, else the handler's answer.
  bool CallCommand(const COMMAND_INFO* info);
  // Turns one command-section line into a record (SplitCommandLine) and runs it.
  bool ParseCommandLine(const char* line);
  // The OS and language condition of a command-profile section (SUPPORTED_OS, UNSUPPORTED_OS,
  // SUPPORTED_LANG, UNSUPPORTED_LANG).
  bool CheckSectionCondition(const char* section);

  // A command-section line as a record: without "=" the whole line is the type; else the type is
  // the text before the first "=" and the rest gives at most three parameters split at ",", runs of
  // commas counting as one. Every field is trimmed of blanks and tabs and cut to its room.
  static void SplitCommandLine(const char* line, COMMAND_INFO& out);

  // A VALUE line's value of a registry section: the type, the value name and the data (the rest
  // after the comma that follows the name, commas included), each trimmed of blanks and tabs.
  struct RegistryValue {
    std::string type, name, data;
  };
  static RegistryValue SplitRegistryValue(std::string_view value);
  // A copy-file line's value: source and destination (trimmed of blanks, tabs and double quotes)
  // and two flags, 1 unless their text reads as the decimal number 0; fields beyond the fourth
  // are ignored.
  struct CopyFileValue {
    std::string source, destination;
    bool flag1 = true, flag2 = true;
  };
  static CopyFileValue SplitCopyFileValue(std::string_view value);

  // Starts a program (szParam1, variables resolved, made a full path; szParam2 its arguments)
  // through the shell, owned by the wizard window; the new process's handle (the caller closes
  // it), or null after showing the system's error text.
  static HANDLE RunProgram(const COMMAND_INFO& c);
  // The shortcut records' shortcuts, through the installer library; recorded for removal when the
  // record asks. True.
  bool CreateShortcut();
  // The printers of the run finished at the end of an installation: default and share under the
  // drivers' names; with a connected device the system refresh, the Plug and Play wait (the active
  // thread in place of the compress thread) and the diagnosis; then ports, final names and the
  // default printer by its final name.
  void FinishPrinters();
  // The system's own test page of the printer (Installing's Default_Printer when empty).
  int PrintTestPageByShell(const char* printer);
  // Ends the installer as CT_APP_TERMINATE does when nothing was cancelled: this run's history
  // joins the installed one, a product without installed items is removed again, the Installing
  // key is deleted and the application is told to quit.
  void TerminateInstaller();

  int m_nCancelType = CANCEL_RESUME_EXIT;

 private:
  friend class CCmdOperatorTable;

  bool OnOpenDlg(const COMMAND_INFO& c);
  bool OnDlgBack(const COMMAND_INFO& c);
  bool OnNothing(const COMMAND_INFO& c);
  bool OnCommand(const COMMAND_INFO& c);
  bool OnFindLocalPrinter(const COMMAND_INFO& c);
  bool OnCheckItem(const COMMAND_INFO& c);
  bool OnOpenTestPage(const COMMAND_INFO& c);
  bool OnChangeLang(const COMMAND_INFO& c);
  bool OnSetRemoteInstall(const COMMAND_INFO& c);
  bool OnSetInstType(const COMMAND_INFO& c);
  bool OnSetSetupType(const COMMAND_INFO& c);
  bool OnNotAvailable(const COMMAND_INFO& c);
  // Programs, files and addresses.
  bool OnExeFileNoWait(const COMMAND_INFO& c);
  bool OnExeFileWait(const COMMAND_INFO& c);
  bool OnExeFileActive(const COMMAND_INFO& c);
  bool OnExeAndTerminate(const COMMAND_INFO& c);
  bool OnOpenFile(const COMMAND_INFO& c);
  bool OnOpenUrl(const COMMAND_INFO& c);
  bool OnOpenBrowse(const COMMAND_INFO& c);
  bool OnOpenManual(const COMMAND_INFO& c);
  // Registry, files and the system.
  bool OnAddReg(const COMMAND_INFO& c);
  bool OnDelReg(const COMMAND_INFO& c);
  bool OnCopyFile(const COMMAND_INFO& c);
  bool OnDeleteFile(const COMMAND_INFO& c);
  bool OnDeleteAll(const COMMAND_INFO& c);
  bool OnInstallUpdate(const COMMAND_INFO& c);
  bool OnWriteItemInfo(const COMMAND_INFO& c);
  bool OnRefreshSystem(const COMMAND_INFO& c);
  bool OnStartPreventPnP(const COMMAND_INFO& c);
  bool OnEndPreventPnP(const COMMAND_INFO& c);
  bool OnRemoveHardwareDialog(const COMMAND_INFO& c);
  bool OnRemoveDevice(const COMMAND_INFO& c);
  // Remote install, test pages and diagnosis.
  bool OnRunRemoteInstall(const COMMAND_INFO& c);
  bool OnPrintTestPage(const COMMAND_INFO& c);
  bool OnPrintMetaTestPage(const COMMAND_INFO& c);
  bool OnPrintPrnTestPage(const COMMAND_INFO& c);
  bool OnDiagnosis(const COMMAND_INFO& c);
  // The registry sections of CT_ADDREG and CT_DELREG.
  bool RegistrySection(const char* section, bool adding);
  // Keeps the wizard disabled until the process ends (then message 2040 with `bringToFront`).
  void WaitForProcess(HANDLE process, bool bringToFront);
  // Ending the installer (CCmdOperator-terminate.cpp).
  bool OnAppTerminate(const COMMAND_INFO& c);
  bool OnDlgCancel(const COMMAND_INFO& c);
  bool Terminate(bool cancelled);
  // Runs a chosen target: a "CT_" command line at once, else a page opened as CT_OPEN_DLG.
  bool RunTarget(const char* target);

  // The remote-install thread of the last CT_RUN_REMOTE_INSTALL (null before one ran).
  HANDLE m_hRemoteThread = nullptr;
};
