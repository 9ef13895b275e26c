// CCmdOperator: dispatch of CT_ commands, command-section lines, section conditions and the
// handlers that steer the wizard.
#include "CCmdOperator.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "SetupGlobals.h"
#include "platform/Windowing.h"

namespace {

using Handler = bool (CCmdOperator::*)(const COMMAND_INFO&);


// Only spaces and tabs are trimmed, so other whitespace such as a carriage return stays in the
// text.
std::string_view Trimmed(std::string_view text) { return TrimChars(text, " \t"); }

// A field trimmed, cut to its room and trimmed again, so that a cut never leaves a blank at its end.
std::string_view Field(std::string_view text) { return Trimmed(Trimmed(text).substr(0, kCommandText - 1)); }

}  // namespace

// The command types in the order in which the dispatcher compares them.
struct CommandEntry {
  // The upper-case command name, compared without regard to case against the upper-cased type of
  // each record.
  const char* type;
  Handler handler;
};

// Holds the dispatch table, which Entries builds once and every CCmdOperator shares.
class CCmdOperatorTable {
 public:
  static const std::vector<CommandEntry>& Entries();
};

CCmdOperator::CCmdOperator() {}

CCmdOperator::~CCmdOperator() {
  // The remote-install thread handle is closed only when one was stored; zero means none.
  if (m_hRemoteThread) CloseHandle(m_hRemoteThread);
}

// Reads CANCEL_TYPE from DLG_COMMON in the configuration profile. A missing key or an unrecognised
// value leaves m_nCancelType unchanged, and the answer is true in every case.
bool CCmdOperator::GetCancelType() {
  CString value;
  if (!GetConfigureProfile().GetString("DLG_COMMON", "CANCEL_TYPE", value)) return true;
  std::string type = ToUpperAnsi(value.c_str());
  if (type == "RESUME_EXIT") {
    m_nCancelType = CANCEL_RESUME_EXIT;
  } else if (type == "OK_CANCEL") {
    m_nCancelType = CANCEL_OK_CANCEL;
  } else if (type == "NULL") {
    m_nCancelType = CANCEL_NULL;
  }
  return true;
}

bool CCmdOperator::CallCommand(const COMMAND_INFO* info) {
  CWaitCursor cursor;  // restored on every way out of a command
  if (!info) return false;
  // Handlers may post or run further commands: they work on a copy of their own.
  auto local = std::make_unique<COMMAND_INFO>();
  std::memcpy(local.get(), info, sizeof *local);
  for (char* field : {local->szCmdType, local->szParam1, local->szParam2, local->szParam3, local->szParam4,
                      local->szParam5}) {
    // The last byte of each field is forced to a terminator, so the log line and the type lookup
    // stop inside the field even when the caller's record is unterminated.
    field[kCommandText - 1] = '\0';
  }
  GetLog().WriteLog("Call Command : Type = %s, Param1=%s,Param2=%s,Param3=%s,Param4=%s,Param5=%s", local->szCmdType,
                    local->szParam1, local->szParam2, local->szParam3, local->szParam4, local->szParam5);
  std::string type = ToUpperAnsi(local->szCmdType);
  // The table is scanned in order, and the first entry whose name matches supplies the answer. An
  // unknown type falls through to the end and still answers true.
  for (const CommandEntry& entry : CCmdOperatorTable::Entries()) {
    if (EqualNoCaseAnsi(type, entry.type)) return (this->*entry.handler)(*local);
  }
  return true;
}

// Splits a line of the form TYPE = a, b, c into the type and at most three parameters; parameters
// four and five stay empty, and a line without '=' is all type. Runs of commas act as one
// separator, but a blank field keeps its slot: "CT_OPEN_DLG = Page2 , ,x" gives Page2, an empty
// field and x. Any text after the third field is dropped.
void CCmdOperator::SplitCommandLine(const char* line, COMMAND_INFO& out) {
  std::memset(&out, 0, sizeof out);
  std::string_view text = line ? line : "";
  // Only the first '=' splits the line, so a later '=' stays inside a parameter.
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    CopyBounded(out.szCmdType, kCommandText, Field(text));
    return;
  }
  CopyBounded(out.szCmdType, kCommandText, Field(text.substr(0, equals)));
  std::string_view rest = text.substr(equals + 1);
  char* params[3] = {out.szParam1, out.szParam2, out.szParam3};
  int count = 0;
  size_t at = rest.find_first_not_of(',');
  while (at != std::string_view::npos && count < 3) {
    size_t end = rest.find(',', at);
    if (end == std::string_view::npos) end = rest.size();
    CopyBounded(params[count++], kCommandText, Field(rest.substr(at, end - at)));
    at = rest.find_first_not_of(',', end);
  }
}

bool CCmdOperator::ParseCommandLine(const char* line) {
  // The record holds six 16384-byte fields (98,304 bytes), so it is allocated on the heap rather
  // than the stack.
  auto record = std::make_unique<COMMAND_INFO>();
  SplitCommandLine(line, *record);
  return CallCommand(record.get());
}

// Each of the four keys is optional, and a missing one passes. The section is accepted only when
// the OS name is in SUPPORTED_OS (if given) and not in UNSUPPORTED_OS, and likewise for the
// language abbreviation. For example, SUPPORTED_OS = A,B with an OS named C answers false.
bool CCmdOperator::CheckSectionCondition(const char* section) {
  CInstallProfile& commands = GetCommandProfile();
  CString os = GetInstallInfo().GetOSName();
  CString lang = GetLangInfo().m_cstrLangAbbr;
  CString list;
  if (commands.GetString(section, "SUPPORTED_OS", list) && !IsInList(list, os, ",")) return false;
  if (commands.GetString(section, "UNSUPPORTED_OS", list) && IsInList(list, os, ",")) return false;
  if (commands.GetString(section, "SUPPORTED_LANG", list) && !IsInList(list, lang, ",")) return false;
  if (commands.GetString(section, "UNSUPPORTED_LANG", list) && IsInList(list, lang, ",")) return false;
  return true;
}

bool CCmdOperator::OnOpenDlg(const COMMAND_INFO& c) {
  // wParam 0 asks the wizard to open the page named in param1. The pointer into the local copy
  // stays valid because SendMessageW returns only after the wizard has handled it. Without a
  // wizard window nothing opens, yet the command still succeeds.
  if (HWND wizard = GetWizardWnd()) SendMessageW(wizard, WM_USER_OPEN_DLG, 0, reinterpret_cast<LPARAM>(c.szParam1));
  return true;
}

bool CCmdOperator::OnDlgBack(const COMMAND_INFO& c) {
  if (HWND wizard = GetWizardWnd()) {
    // wParam -1 tells the wizard to go back.
    SendMessageW(wizard, WM_USER_OPEN_DLG, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.szParam1));
  }
  return true;
}

// Accepted types that do nothing answer true, so they are not logged as unavailable.
bool CCmdOperator::OnNothing(const COMMAND_INFO&) { return true; }

// Runs every line of the section named in param1, found in the configuration profile first and in
// the command profile only when that fails. Lines run in order and their results are ignored, so a
// failing line does not stop the rest, and a CT_COMMAND line finishes its own section before the
// next line runs.
bool CCmdOperator::OnCommand(const COMMAND_INFO& c) {
  if (!*c.szParam1) return false;
  std::vector<CString> lines;
  if (!GetConfigureProfile().GetAllKey(c.szParam1, lines) && !GetCommandProfile().GetAllKey(c.szParam1, lines)) {
    return false;
  }
  for (const CString& line : lines) ParseCommandLine(line.c_str());
  return true;
}

bool CCmdOperator::RunTarget(const char* target) {
  // A target that begins with CT_, in any case, is run as a full command line; anything else is a
  // page name, so "Finish" becomes CT_OPEN_DLG with param1 Finish. A target shorter than three
  // characters counts as a page.
  if (EqualNoCaseAnsi(std::string_view(target).substr(0, 3), "CT_")) return ParseCommandLine(target);
  auto record = std::make_unique<COMMAND_INFO>();
  FillCommandInfo(*record, "CT_OPEN_DLG", target);
  return CallCommand(record.get());
}

bool CCmdOperator::OnFindLocalPrinter(const COMMAND_INFO& c) {
  // Uses param1 when a device port is found and param2 otherwise.
  return RunTarget(GetInstallInfo().FindDevicePort(false) ? c.szParam1 : c.szParam2);
}

bool CCmdOperator::OnCheckItem(const COMMAND_INFO& c) {
  CItem* items = GetItemList();
  int valid = 0;
  for (int i = 0; items && i < items->GetCount(); ++i) {
    CItemInfo& item = items->GetItem(i);
    // Each item counts once when it is valid for install, uninstall or reinstall.
    if (item.m_bInstValid || item.m_bUninstValid || item.m_bReinstValid) ++valid;
  }
  if (valid == 0) {
    SetupMessageBox(GetWizardWnd(), "There is no item to be installed!!!!", GetProgramInfo().m_cstrProgramName, MB_OK);
  }
  // Exactly one valid item picks param1; none or several pick param2, and the message box appears
  // first when there are none.
  return RunTarget(valid == 1 ? c.szParam1 : c.szParam2);
}

bool CCmdOperator::OnOpenTestPage(const COMMAND_INFO& c) {
  // param1 needs both a found device port and an installed printer; otherwise param2 is used,
  // falling back to param1 when param2 is empty.
  const char* page = GetInstallInfo().FindDevicePort(false) && GetInstallInfo().m_bPrinterInstalled ? c.szParam1
                     : *c.szParam2                                                                   ? c.szParam2
                                                                                                     : c.szParam1;
  // The page is handed to PostUserCommand rather than to CallCommand.
  PostUserCommand("CT_OPEN_DLG", page);
  return true;
}

bool CCmdOperator::OnChangeLang(const COMMAND_INFO& c) {
  // The number is cut to 16 bits, so 0x10409 becomes 0x0409. The language changes only when the
  // result differs from m_wOrgLangID.
  WORD langId = static_cast<WORD>(StringToNumber(c.szParam1));
  if (langId != GetLangInfo().m_wOrgLangID) GetInstallEnv().SetLanguage(langId, true);
  return true;
}

bool CCmdOperator::OnSetRemoteInstall(const COMMAND_INFO& c) {
  // A decimal number: its leading digits.
  std::string_view number = Trimmed(c.szParam1);
  bool set = false;
  // Only the leading digits count and no value is built, so a long number cannot overflow. "007x"
  // sets the flag, while "000", an empty field or "-1" clears it.
  for (char digit : number) {
    if (digit < '0' || digit > '9') break;
    if (digit != '0') set = true;
  }
  GetOptionInfo().m_bRemoteInstall = set;
  return true;
}

bool CCmdOperator::OnSetInstType(const COMMAND_INFO& c) {
  // param1 is stored as text, without checks.
  CRegistry::SetValue(GetInstallingKeyPath(), "Install_Type", c.szParam1);
  return true;
}

bool CCmdOperator::OnSetSetupType(const COMMAND_INFO& c) {
  std::string type = ToUpperAnsi(c.szParam1);
  // Case is ignored; any other text, an empty one included, stores 0.
  DWORD value = type == "INSTALL" ? 1 : type == "UNINST" ? 2 : type == "REINST" ? 3 : 0;
  CRegistry::SetValue(GetInstallingKeyPath(), "Setup_Type", value);
  return true;
}

bool CCmdOperator::OnNotAvailable(const COMMAND_INFO& c) {
  GetLog().WriteLog("Command %s is not available", c.szCmdType);
  // Logs the type and answers false, unlike OnNothing.
  return false;
}

// Built once as a function-local static. Names are compared whole and none is listed twice, so
// CT_RUNDLL never matches CT_RUNDLL_AND_TERMINATE, and the order affects only how soon a match is
// found.
const std::vector<CommandEntry>& CCmdOperatorTable::Entries() {
  using C = CCmdOperator;
  // Handlers this engine does not carry yet answer false and log so.
  static const std::vector<CommandEntry> entries = {
      {"CT_OPEN_DLG", &C::OnOpenDlg},
      {"CT_EXE_FILE_WAIT", &C::OnExeFileWait},
      {"CT_EXE_FILE_NOWAIT", &C::OnExeFileNoWait},
      {"CT_EXE_FILE_ACTIVE", &C::OnExeFileActive},
      {"CT_EXE_AND_TERMINATE", &C::OnExeAndTerminate},
      {"CT_RUNDLL", &C::OnNothing},
      {"CT_RUNDLL_AND_TERMINATE", &C::OnNothing},
      {"CT_OPEN_FILE_NOWAIT", &C::OnOpenFile},
      {"CT_OPEN_FILE_WAIT", &C::OnOpenFile},
      {"CT_OPEN_URL", &C::OnOpenUrl},
      {"CT_OPEN_BROWSE", &C::OnOpenBrowse},
      {"CT_APP_TERMINATE", &C::OnAppTerminate},
      {"CT_DLG_HELP", &C::OnNothing},
      {"CT_DLG_BACK", &C::OnDlgBack},
      {"CT_DLG_CANCEL", &C::OnDlgCancel},
      {"CT_FIND_LOCAL_PRINTER", &C::OnFindLocalPrinter},
      {"CT_ADDREG", &C::OnAddReg},
      {"CT_DELREG", &C::OnDelReg},
      {"CT_COMMAND", &C::OnCommand},
      {"CT_PRINT_TEST_PAGE", &C::OnPrintTestPage},
      {"CT_PRINT_META_TEST_PAGE", &C::OnPrintMetaTestPage},
      {"CT_PRINT_PRN_TEST_PAGE", &C::OnPrintPrnTestPage},
      {"CT_DELETE_ALL", &C::OnDeleteAll},
      {"CT_REFRESH_SYSTEM", &C::OnRefreshSystem},
      {"CT_DIAGNOSIS", &C::OnDiagnosis},
      {"CT_START_PREVENT_PNP", &C::OnStartPreventPnP},
      {"CT_END_PREVENT_PNP", &C::OnEndPreventPnP},
      {"CT_COPY_FILE", &C::OnCopyFile},
      {"CT_RUN_REMOTE_INSTALL", &C::OnRunRemoteInstall},
      {"CT_RMHW_DLG", &C::OnRemoveHardwareDialog},
      {"CT_REMOVE_DEV", &C::OnRemoveDevice},
      {"CT_VIEW_LICESNE", &C::OnNothing},
      {"CT_DELETE_FILE", &C::OnDeleteFile},
      {"CT_WRITE_ITEM_INFO", &C::OnWriteItemInfo},
      {"CT_OPEN_TEST_PAGE", &C::OnOpenTestPage},
      {"CT_INSTALL_UPDATE", &C::OnInstallUpdate},
      {"CT_CHANGE_LANG", &C::OnChangeLang},
      {"CT_SET_REMOTE_INSTALL", &C::OnSetRemoteInstall},
      {"CT_CHECK_ITEM", &C::OnCheckItem},
      {"CT_DO_MODAL", &C::OnNotAvailable},
      {"CT_SET_INST_TYPE", &C::OnSetInstType},
      {"CT_SET_SETUP_TYPE", &C::OnSetSetupType},
      {"CT_SHOW_TOGGLE", &C::OnNotAvailable},
      {"CT_OPEN_MANUAL", &C::OnOpenManual},
  };
  return entries;
}
