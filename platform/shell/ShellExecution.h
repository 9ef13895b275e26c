// One request to the shell to open something, and what became of it: the part of ShellExecuteW
// that its extended form shares.
#pragma once

#include <string>

#include "platform/Types.h"

namespace platform::shell {

struct ShellRequest {
  HWND owner = nullptr;
  std::u16string verb;        // empty: the default verb
  std::u16string file;        // as given
  std::u16string parameters;
  std::u16string directory;   // empty: the current folder
  INT show = 0;
  bool keepProcess = false;   // hand a started program's process handle to the caller
};

// What the target of a request is.
enum class ShellTarget { Missing, Address, Folder, Document, Program };

struct ShellOutcome {
  ShellTarget target = ShellTarget::Missing;
  std::u16string path;  // the full platform path of a file or folder
  UINT_PTR result = 0;  // ShellExecuteW's answer: above 32 on success, else an SE_ERR_* value
  DWORD error = 0;      // the last error of a failure
  HANDLE process = nullptr;  // a started program's process, when the request keeps it
};

// Opens what the request names: checks the target and records the call. A program of the machine
// is started through CreateProcessW; documents, folders and addresses take their answer from the
// UI script.
ShellOutcome Execute(const ShellRequest& request);

// True when `text` starts with a URL scheme and its colon (RFC 3986, 3.1: a letter, then
// letters, digits, '+', '-' or '.'); one letter is a drive, not a scheme.
bool IsAddress(std::u16string_view text);

}  // namespace platform::shell
