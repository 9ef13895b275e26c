// Test hooks for the spooler: who may administer a printer, and where a job's data lies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::testing {

// Names the users who may administer the printer besides the machine's administrators.
void SetPrinterAdministrators(std::u16string_view printer, const std::vector<std::u16string>& users);

// The platform path of a job's spool file, and its bytes (empty when it cannot be read).
std::u16string SpoolFilePath(DWORD jobId);
std::string ReadSpoolFile(DWORD jobId);

}  // namespace platform::testing
