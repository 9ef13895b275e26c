// File operations recorded for the machine's next start (MOVEFILE_DELAY_UNTIL_REBOOT).
#pragma once

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform::files {

// The list lives where the platform keeps it: the REG_MULTI_SZ value PendingFileRenameOperations
// of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, per operation a source ("\??\C:\dir\file")
// and a target (empty for a deletion, "!" before it when an existing target is replaced). Every
// change of the list is one registry transaction, so processes recording at once lose nothing.
class PendingOperations {
 public:
  struct Operation {
    std::u16string source;  // full platform path
    std::u16string target;  // full platform path; empty for a deletion
    bool isDelete = false;
    bool replace = false;
  };

  // Appends an operation as the current user: ERROR_ACCESS_DENIED for a user who may not write
  // the machine's keys, else ERROR_SUCCESS or the registry's error.
  static DWORD Add(const Operation& op);
  // Takes the whole list out of the registry (as the system does while it starts), carries out
  // every operation in order and reports each one in `report` when given. Returns the number of
  // operations that failed.
  static int ApplyAll(Machine& machine, std::vector<PendingFileOperation>* report);

  // The value's strings (source, target, source, target ...) and back. Entries are NUL-terminated
  // and the list ends with one more NUL; empty targets (deletions) count, so the list is read by
  // its size, up to an empty source or a source without target.
  static std::vector<std::u16string> SplitList(const std::string& data);
  static std::string JoinList(const std::vector<std::u16string>& entries);
};

}  // namespace platform::files
