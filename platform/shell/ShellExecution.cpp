// ShellExecuteW: documents, folders and addresses opened on a machine without a desktop. Each call
// goes into the UI call record and is answered from the UI script.
#include "ShellExecution.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/Boundary.h"
#include "platform/Shell.h"
#include "platform/Threads.h"
#include "platform/Text.h"
#include "platform/internal/HostDescriptor.h"
#include "platform/internal/Paths.h"
#include "platform/internal/UiScript.h"

namespace platform::shell {

namespace {

// What a person's machine answers when the application opened the target (any value above 32).
constexpr UINT_PTR kOpened = 42;

// The shell's answer for a failure with a platform error, and the error of a failing answer. The
// first row of an error is the answer for it.
struct ResultError {
  UINT_PTR result;
  DWORD error;
};
// Both lookups scan from the top, so the first row for an error gives its answer and the first row
// for an answer gives its error. For example, ERROR_DDE_FAIL gives SE_ERR_DDEFAIL, while
// SE_ERR_DDEBUSY maps back to ERROR_DDE_FAIL.
constexpr ResultError kResultErrors[] = {
    {0, ERROR_NOT_ENOUGH_MEMORY},
    {SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
    {SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
    {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
    {SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY},
    {ERROR_BAD_FORMAT, ERROR_BAD_FORMAT},
    {ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT},
    {SE_ERR_SHARE, ERROR_SHARING_VIOLATION},
    {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
    {SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION},
    {SE_ERR_DDEFAIL, ERROR_DDE_FAIL},
    {SE_ERR_DDETIMEOUT, ERROR_DDE_FAIL},
    {SE_ERR_DDEBUSY, ERROR_DDE_FAIL},
    {SE_ERR_DLLNOTFOUND, ERROR_DLL_NOT_FOUND},
};

UINT_PTR ResultOfError(DWORD error) {
  // This case is checked before the table because the table's first row would otherwise turn it
  // into the answer 0.
  if (error == ERROR_NOT_ENOUGH_MEMORY) return SE_ERR_OOM;  // the answer 0 is the one for resources
  for (const auto& row : kResultErrors) {
    if (row.error == error) return row.result;
  }
  // Errors that have no row, such as ERROR_INVALID_NAME, are answered with SE_ERR_FNF.
  return SE_ERR_FNF;  // a name that names nothing the machine has
}

// Answers that have no row, such as 7, give ERROR_GEN_FAILURE. An answer of 0 gives
// ERROR_NOT_ENOUGH_MEMORY.
DWORD ErrorOfResult(UINT_PTR result) {
  for (const auto& row : kResultErrors) {
    if (row.result == result) return row.error;
  }
  return ERROR_GEN_FAILURE;
}

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The extension is the text from the last dot, and only when no backslash follows that dot.
// "C:\a.b\tool" has none, while "C:\x\Tool.EXE" matches without regard to case.
bool HasProgramExtension(const std::u16string& path) {
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || path.find(u'\\', dot) != std::u16string::npos) return false;
  std::u16string_view extension = std::u16string_view(path).substr(dot);
  return CompareNoCase(extension, u".exe") == 0 || CompareNoCase(extension, u".com") == 0;
}

// A name whose second character is a colon, or that starts with a slash or backslash, is absolute.
// An empty name counts as relative.
bool IsRelative(std::u16string_view path) {
  if (path.size() >= 2 && path[1] == u':') return false;
  return path.empty() || (path[0] != u'\\' && path[0] != u'/');
}

// Finds the file or folder a request names.
void Locate(const ShellRequest& request, ShellOutcome& out) {
  // Addresses are never looked up as files; they leave no path and no error.
  if (IsAddress(request.file)) {
    out.target = ShellTarget::Address;
    return;
  }
  std::u16string name = request.file;
  // The directory is put in front of relative names only, and a separating backslash is added only
  // when the directory does not already end in one.
  if (!request.directory.empty() && IsRelative(name)) {
    name = request.directory + (request.directory.back() == u'\\' ? u"" : u"\\") + name;
  }
  DWORD error = ERROR_FILE_NOT_FOUND;
  // An empty name skips the lookup, so the error stays ERROR_FILE_NOT_FOUND.
  std::u16string full = name.empty() ? std::u16string() : FullPlatformPath(name, &error);
  HostDescriptor found;
  if (!full.empty()) found = HostDescriptor(OpenPlatformFile(full, O_RDONLY, nullptr, &error));
  struct stat st {};
  // If the file cannot be opened or examined, the lookup's error is kept, with
  // ERROR_FILE_NOT_FOUND used when that error is 0. The target stays unset.
  if (!found.Valid() || ::fstat(found.Get(), &st) != 0) {
    out.error = error ? error : ERROR_FILE_NOT_FOUND;
    return;
  }
  out.path = full;
  // Folders are tested first, so a folder named "x.exe" is opened as a folder, not started.
  out.target = S_ISDIR(st.st_mode)         ? ShellTarget::Folder
               : HasProgramExtension(full) ? ShellTarget::Program
                                           : ShellTarget::Document;
}

// Starts a program the request named: its quoted path, a blank and the parameters.
void StartProgram(const ShellRequest& request, ShellOutcome& out) {
  // The path is quoted so that blanks in it stay part of the program's name when CreateProcessW
  // splits the line.
  std::u16string line = u"\"" + out.path + u"\"";
  if (!request.parameters.empty()) line += u" " + request.parameters;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No handle inheritance, environment or start folder is passed, since StartProcess refuses each
  // of them.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    out.error = GetLastError();
    out.result = ResultOfError(out.error);
    return;
  }
  // The thread handle is never handed out. The process handle is kept only when the request asks
  // for it, and then the caller owns it.
  CloseHandle(started.hThread);
  if (request.keepProcess) {
    out.process = started.hProcess;
  } else {
    CloseHandle(started.hProcess);
  }
  out.result = kOpened;
}

}  // namespace

bool IsAddress(std::u16string_view text) {
  size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos || colon < 2 || !IsLetter(text[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    char16_t c = text[i];
    if (!IsLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
  }
  return true;
}

ShellOutcome Execute(const ShellRequest& request) {
  ShellOutcome out;
  Locate(request, out);
  // Programs are started here. Other targets are answered by the UI script or counted as opened,
  // and a failed lookup turns its error into the shell's answer.
  if (!out.error && out.target == ShellTarget::Program) {
    StartProgram(request, out);
  } else if (!out.error) {
    UiAnswer answer;
    out.result = NextUiAnswer("ShellExecute", answer) ? UINT_PTR(answer.result) : kOpened;
    // Any answer of 32 or less counts as a failure, and its error is taken from the table.
    if (out.result <= 32) out.error = ErrorOfResult(out.result);
  } else {
    out.result = ResultOfError(out.error);
  }
  UiCall call;
  call.kind = "ShellExecute";
  call.owner = request.owner;
  call.title = request.verb;
  call.text = request.file;
  call.detail = request.parameters;
  call.flags = UINT(request.show);
  call.error = out.error;
  // If recording throws, a process handle kept for the caller would reach no one, so it is closed
  // before the exception goes on.
  try {
    RecordUiCall(std::move(call));
  } catch (...) {
    if (out.process) CloseHandle(out.process);
    throw;
  }
  return out;
}

}  // namespace platform::shell

// Null strings leave their request fields empty.
PLATFORM_API HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                     LPCWSTR lpDirectory, INT nShowCmd) try {
  using namespace platform::shell;
  ShellRequest request;
  request.owner = hwnd;
  if (lpOperation) request.verb = lpOperation;
  if (lpFile) request.file = lpFile;
  if (lpParameters) request.parameters = lpParameters;
  if (lpDirectory) request.directory = lpDirectory;
  request.show = nShowCmd;
  ShellOutcome outcome = Execute(request);
  // On success the outcome's error is 0, so the last error is cleared.
  SetLastError(outcome.error);
  return reinterpret_cast<HINSTANCE>(outcome.result);
} catch (...) {
  return reinterpret_cast<HINSTANCE>(platform::FailedWith<UINT_PTR>(SE_ERR_OOM));
}

namespace {

std::u16string Wide(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }
std::u16string Wide(LPCSTR text) { return text ? platform::AnsiToUtf16(text) : std::u16string(); }

// One body serves both the A and W structures. cbSize must equal that exact structure's size, and
// any mask bit outside the three known ones is refused.
template <class Info>
BOOL ExecuteRecord(Info* info) {
  using namespace platform::shell;
  constexpr ULONG kKnownMasks = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  if (!info || info->cbSize != sizeof(Info) || (info->fMask & ~kKnownMasks) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ShellRequest request;
  request.owner = info->hwnd;
  request.verb = Wide(info->lpVerb);
  request.file = Wide(info->lpFile);
  request.parameters = Wide(info->lpParameters);
  request.directory = Wide(info->lpDirectory);
  request.show = info->nShow;
  request.keepProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  ShellOutcome outcome = Execute(request);
  info->hInstApp = reinterpret_cast<HINSTANCE>(outcome.result);
  // hProcess is written only when NOCLOSEPROCESS is set, and it stays null unless a program was
  // started.
  if (request.keepProcess) info->hProcess = outcome.process;
  SetLastError(outcome.error);
  return outcome.result > 32 ? TRUE : FALSE;
}

}  // namespace

PLATFORM_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                     LPCSTR lpDirectory, INT nShowCmd) try {
  // The converted strings live until ShellExecuteW returns. Null inputs are passed on as null.
  std::u16string verb = Wide(lpOperation), file = Wide(lpFile), parameters = Wide(lpParameters),
                 directory = Wide(lpDirectory);
  return ShellExecuteW(hwnd, lpOperation ? verb.c_str() : nullptr, lpFile ? file.c_str() : nullptr,
                       lpParameters ? parameters.c_str() : nullptr, lpDirectory ? directory.c_str() : nullptr, nShowCmd);
} catch (...) {
  return reinterpret_cast<HINSTANCE>(platform::FailedWith<UINT_PTR>(SE_ERR_OOM));
}

PLATFORM_API BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW pExecInfo) try {
  return ExecuteRecord(pExecInfo);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA pExecInfo) try {
  return ExecuteRecord(pExecInfo);
} catch (...) {
  return platform::FailedWith(FALSE);
}
