// CCmdOperator: the command engine, which runs COMMAND_INFO records by their CT_ type.
#pragma once

#include "CommandInfo.h"
#include "platform/Types.h"

// How CT_DLG_CANCEL asks the user.
enum { CANCEL_RESUME_EXIT = 0, CANCEL_OK_CANCEL = 1, CANCEL_NULL = 2 };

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
  // Ending the installer (CCmdOperator-terminate.cpp).
  bool OnAppTerminate(const COMMAND_INFO& c);
  bool OnDlgCancel(const COMMAND_INFO& c);
  bool Terminate(bool cancelled);
  // Runs a chosen target: a "CT_" command line at once, else a page opened as CT_OPEN_DLG.
  bool RunTarget(const char* target);
};
