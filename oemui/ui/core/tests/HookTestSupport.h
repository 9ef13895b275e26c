// The extension-hook peer in a test: copies of it in the driver's directory, a hook-list file the
// driver names, the peer's recorded calls and its scripted answers.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace hooktest {

// The printer's driver directory and its registry key (under HKLM).
std::u16string DriverDirectory(HANDLE printer);
std::u16string DriverKey(HANDLE printer);
// Installs the peer as `fileName` into `folder` (the driver directory when empty).
bool InstallHookPeer(HANDLE printer, const std::u16string& fileName, const std::u16string& folder = u"");
// Writes `xml` as `fileName` into the driver directory and names it as the driver's hook-list file
// (`demName` when given: the value as the driver key holds it).
bool WriteHookList(HANDLE printer, const std::string& xml, const std::u16string& fileName = u"hooks.xml",
                   const std::u16string& demName = u"");
// Every recorded call, one "<file>:<hook>(<arguments>)" line each; and clearing them.
std::vector<std::string> HookCalls();
void ClearHookCalls();
// The hook names of the recorded calls, as "<file>:<hook>".
std::vector<std::string> HookNames();
// The answer of `file`'s export `hook`.
void SetHookAnswer(const std::u16string& file, const std::u16string& hook, DWORD answer);
// An event element of the hook-list file naming `dlls` for `hook`.
std::string HookEvent(const std::string& hook, const std::vector<std::string>& dlls);

}  // namespace hooktest
