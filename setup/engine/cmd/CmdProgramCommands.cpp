// Commands that start programs and open documents, folders, addresses and manuals; the wait for a
// started program that keeps the wizard disabled.
#include <memory>
#include <string>

#include "AnsiText.h"
#include "CCmdOperator.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "SetupSystem.h"
#include "platform/Base.h"
#include "platform/Shell.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"

namespace {

// Starts configured programs through the shell and opens documents, addresses, folders and
// manuals. The handlers resolve szParam1 with FullPathOf, start it with ExecuteKeepingProcess or
// the plain ShellExecuteA call, and treat a plain-call answer above 32 as success. RunProgram
// hands back the process handle, and each handler either closes it at once or passes it to
// WaitForProcess. WaitForProcess disables the wizard and the background window, then gives the
// handle to a thread that waits for it, closes it and sends WM_USER_END_WAIT so the wizard can act
// again.
constexpr INT kNormal = 1;  // SW_SHOWNORMAL

// What the wait thread needs, copied for each thread so that a later command may start another.
struct WaitRecord {
  // Receives WM_USER_END_WAIT when the process ends; null means no message is sent.
  HWND wizard;
  // Owned by the thread from the moment the thread starts; the thread closes it.
  HANDLE process;
  // Sent as the message's wParam: 1 when the wizard is to come to the front, else 0.
  BYTE bringToFront;
};

// The thread owns both the record, which the unique_ptr frees on return, and the process handle.
// SendMessageW blocks until the wizard has handled the message.
DWORD WINAPI WaitProcessThread(LPVOID parameter) {
  std::unique_ptr<WaitRecord> record(static_cast<WaitRecord*>(parameter));
  WaitForSingleObject(record->process, INFINITE);
  CloseHandle(record->process);
  if (record->wizard) SendMessageW(record->wizard, WM_USER_END_WAIT, record->bringToFront, 0);
  return 1;
}

// The full path of a configured name after its variables; empty for an empty name.
CString FullPathOf(const char* name, bool variables) {
  CInstallEnv& env = GetInstallEnv();
  CString text = variables ? env.ConvertVariable(name) : CString(name);
  // An empty result returns here, so GetFullPath never sees an empty name.
  if (text.IsEmpty()) return CString();
  return env.GetFullPath(text, false);
}

// Starts `file` through the shell's extended call, keeping the process; false with the last error.
bool ExecuteKeepingProcess(const char* file, const char* arguments, const char* folder, HANDLE& process) {
  // The zeroed structure leaves every field unused by this call at zero. SEE_MASK_NOCLOSEPROCESS
  // makes the shell fill hProcess, which the caller then owns and must close. hProcess may be null
  // even on success, so callers test it.
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
  info.hwnd = GetWizardWnd();
  info.lpVerb = "open";
  info.lpFile = file;
  // Empty texts are passed as null, so the shell uses no arguments and its default folder.
  info.lpParameters = arguments && *arguments ? arguments : nullptr;
  info.lpDirectory = folder && *folder ? folder : nullptr;
  info.nShow = kNormal;
  BOOL ok = ShellExecuteExA(&info);
  process = ok ? info.hProcess : nullptr;
  return ok != FALSE;
}

// Logs why the shell could not open something.
void LogShellFailure(UINT_PTR result, const char* what) {
  // A plain ShellExecuteA answer of 32 or less is a failure code. Codes other than 0 and
  // SE_ERR_NOASSOC are logged as error codes.
  if (result == 0) {
    GetLog().WriteLog("The system is out of memory or resources.\r\n");
  } else if (result == SE_ERR_NOASSOC) {
    GetLog().WriteLog("There is no association for the specified file type.\r\n");
  } else {
    GetLog().WriteError(static_cast<DWORD>(result), "%s", what);
  }
}

// An answer above 32 means the shell opened the file.
UINT_PTR Open(const char* file, const char* arguments) {
  return reinterpret_cast<UINT_PTR>(ShellExecuteA(GetWizardWnd(), "open", file, arguments, nullptr, kNormal));
}

}  // namespace

HANDLE CCmdOperator::RunProgram(const COMMAND_INFO& c) {
  CString path = FullPathOf(c.szParam1, true);
  // The folder comes from the path stripped of blanks, tabs and quotes. For example,
  // "C:\App\run.exe" in quotes gives folder C:\App, while a bare name gives none. The shell itself
  // still receives the unstripped path.
  std::string trimmed(TrimChars(path, " \t\""));
  size_t slash = trimmed.rfind('\\');
  std::string folder = slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
  // An empty name ends here with no message, so the caller sees only null.
  if (path.IsEmpty()) return nullptr;
  CString arguments = GetInstallEnv().ConvertVariable(c.szParam2);
  HANDLE process = nullptr;
  if (!ExecuteKeepingProcess(path, arguments, folder.c_str(), process)) {
    ShowSystemError(GetLastError(), path);
    return nullptr;
  }
  return process;
}

// The windows are disabled before the thread starts, so the user cannot act on them while the
// program runs.
void CCmdOperator::WaitForProcess(HANDLE process, bool bringToFront) {
  HWND wizard = GetWizardWnd();
  if (wizard) EnableWindow(wizard, FALSE);
  CSetupApp* app = GetSetupApp();
  if (app && app->m_hBackgroundWnd) EnableWindow(app->m_hBackgroundWnd, FALSE);
  auto record = std::make_unique<WaitRecord>(WaitRecord{wizard, process, static_cast<BYTE>(bringToFront ? 1 : 0)});
  HANDLE thread = CreateThread(nullptr, 0, WaitProcessThread, record.get(), 0, nullptr);
  // If the thread cannot start, the windows are enabled again and the handle is closed here,
  // because no one else would do either.
  if (!thread) {
    // Without the thread nobody would enable the wizard again.
    GetLog().WriteError(GetLastError(), "Create wait thread fail");
    CloseHandle(process);
    if (wizard) EnableWindow(wizard, TRUE);
    if (app && app->m_hBackgroundWnd) EnableWindow(app->m_hBackgroundWnd, TRUE);
    return;
  }
  // Ownership of the record passes to the thread only once the thread exists; the thread deletes
  // it.
  record.release();
  CloseHandle(thread);
}

// This is the only program handler that answers false when the program cannot start.
bool CCmdOperator::OnExeFileNoWait(const COMMAND_INFO& c) {
  HANDLE process = RunProgram(c);
  if (!process) return false;
  CloseHandle(process);
  return true;
}

// This handler and OnExeFileActive differ only in bringToFront; both answer true even when nothing
// started.
bool CCmdOperator::OnExeFileWait(const COMMAND_INFO& c) {
  if (HANDLE process = RunProgram(c)) WaitForProcess(process, true);
  return true;
}

bool CCmdOperator::OnExeFileActive(const COMMAND_INFO& c) {
  if (HANDLE process = RunProgram(c)) WaitForProcess(process, false);
  return true;
}

// The installer ends only when the program actually started.
bool CCmdOperator::OnExeAndTerminate(const COMMAND_INFO& c) {
  if (HANDLE process = RunProgram(c)) {
    CloseHandle(process);
    TerminateInstaller();
  }
  return true;
}

bool CCmdOperator::OnOpenFile(const COMMAND_INFO& c) {
  CString path = FullPathOf(c.szParam1, false);
  if (path.IsEmpty()) return false;
  // A failure shows the system's message, but the command still answers true.
  if (Open(path, nullptr) <= 32) ShowSystemError(GetLastError(), path);
  return true;
}

bool CCmdOperator::OnOpenUrl(const COMMAND_INFO& c) {
  // The address is first given as the argument of IEXPLORE.EXE. If that fails, the address itself
  // is opened with its default handler. The handler answers false only when both attempts fail.
  UINT_PTR result = Open("IEXPLORE.EXE", c.szParam1);
  if (result > 32) return true;
  LogShellFailure(result, "Open IEXPLORE.EXE");
  result = Open(c.szParam1, nullptr);
  if (result > 32) return true;
  LogShellFailure(result, "Open");
  return false;
}

bool CCmdOperator::OnOpenBrowse(const COMMAND_INFO& c) {
  std::string folder = FullPathOf(c.szParam1, true);
  // With no folder given, the first three characters of the source directory are used; for
  // example, "D:\Setup" gives "D:\".
  if (folder.empty()) folder = GetInstallEnv().m_cstrSrcDir.substr(0, 3);
  // The trailing backslash makes the shell open the path as a folder. An empty path becomes "\".
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  GetLog().WriteLog("Open Browse : %s", folder.c_str());
  if (Open(folder.c_str(), nullptr) <= 32) ShowSystemError(GetLastError(), "");
  return true;
}

bool CCmdOperator::OnOpenManual(const COMMAND_INFO& c) {
  CString opener = GetExtDll().GetDrimblePath();
  CString manual = FullPathOf(c.szParam1, true);
  CString more = GetInstallEnv().ConvertVariable(c.szParam2);
  if (manual.IsEmpty()) return true;
  // For example, manual C:\m.pdf and no extra text give the arguments "/T C:\m.pdf ".
  CString arguments = FormatAnsi("/T %s %s", manual.c_str(), more.c_str());
  HANDLE process = nullptr;
  // If the viewer cannot start, the manual is opened directly with its own handler. That handle is
  // dropped at once and the command still answers true.
  if (!ExecuteKeepingProcess(opener, arguments, nullptr, process)) {
    GetLog().WriteError(GetLastError(), "Open Manual");
    HANDLE none = nullptr;
    if (!ExecuteKeepingProcess(manual, nullptr, nullptr, none)) ShowSystemError(GetLastError(), manual);
    if (none) CloseHandle(none);
    return true;
  }
  // The wait runs only when both a process handle and the wizard exist; otherwise any handle is
  // closed here.
  if (process && GetWizardWnd()) {
    WaitForProcess(process, false);
  } else if (process) {
    CloseHandle(process);
  }
  return true;
}
