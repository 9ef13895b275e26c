// What the spooler was told about its ports (SetPortW), for the spooler's test hooks.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::spooler {

struct PortStatusRecord {
  std::u16string portName;
  DWORD status = 0;
  std::u16string text;
  DWORD severity = 0;
};

// Every SetPortW of this process, in order.
std::vector<PortStatusRecord> PortStatusLog();
void ClearPortStatusLog();
// Waits until the log holds at least `count` records; false after timeoutMs.
bool WaitPortStatusLog(size_t count, DWORD timeoutMs);

}  // namespace platform::spooler
