// Case-blind name lookup in host folders, with an index per folder so that creating many files in
// one folder does not read the whole folder for each.
#pragma once

#include <string>
#include <string_view>

namespace platform::files {

// The name of the entry of folder `dirFd` that matches `name` without regard to case; empty when
// none does. An exact match is found without the index. Otherwise the folder's index of folded
// names answers: it is read from the folder once and then kept up to date from the kernel's
// change notifications for that folder (whichever process changed it); where notifications are
// not to be had, the folder is read for each lookup.
std::string FindFolderEntry(int dirFd, std::u16string_view name);

}  // namespace platform::files
