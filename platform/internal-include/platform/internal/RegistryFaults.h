// Registry value writes made to fail on request, for the registry's test hook.
#pragma once

#include "platform/Types.h"

namespace platform::registry {

// From the `fromWrite`-th value write (1 = the next) of this process on, RegSetValueEx fails with
// `error` and writes nothing. `fromWrite` 0 ends the failures.
void SetValueWriteFault(unsigned fromWrite, DWORD error);
// The error the current value write fails with, or 0 (counts the write).
DWORD TakeValueWriteFault();

}  // namespace platform::registry
