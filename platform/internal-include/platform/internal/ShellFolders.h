// The machine's shell folders: the CSIDL and FOLDERID tables and the profile folders they lie in.
// Pure names, computed from the machine and its profile (the files area creates the folders).
#pragma once

#include <string>

#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform {

// The folder of a CSIDL value (flags removed) on this machine; empty for a value the machine does
// not answer. The folders follow the profile's version: "Documents and Settings" layouts before
// major version 6, "Users" and "ProgramData" from it.
std::u16string ShellFolder(const Machine& machine, int csidl);
// The CSIDL value that a FOLDERID names, or -1 for one the machine does not answer.
int CsidlOfKnownFolder(const GUID& id);
// The profile folder shared by all users (%ALLUSERSPROFILE%).
std::u16string AllUsersProfileDirectory(const Machine& machine);

}  // namespace platform
