// File operations recorded for the machine's next start (MOVEFILE_DELAY_UNTIL_REBOOT).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform::files {

// The platform keeps this list in the registry value PendingFileRenameOperations; the stand-in keeps
// it in <root>/.machine/pending-file-renames, in the same form: per operation a line with the source
// ("\??\C:\dir\file") and a line with the target (empty for a deletion, "!" before it when an
// existing target is replaced), UTF-8. Every process of the machine appends under a lock.
class PendingOperations {
 public:
  struct Operation {
    std::u16string source;  // full platform path
    std::u16string target;  // full platform path; empty for a deletion
    bool isDelete = false;
    bool replace = false;
  };

  explicit PendingOperations(const Machine& machine);

  // Appends an operation. Returns ERROR_SUCCESS or the error of writing the list.
  DWORD Add(const Operation& op);
  std::vector<Operation> List() const;
  // Carries out every operation in order and empties the list. Returns the number that failed.
  int ApplyAll(Machine& machine);

 private:
  static std::vector<Operation> Parse(const std::string& text);
  std::filesystem::path m_file;
};

}  // namespace platform::files
