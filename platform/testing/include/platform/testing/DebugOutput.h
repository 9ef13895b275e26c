// Test hooks for the debug output of the process (OutputDebugStringW/A).
#pragma once

#include <string>

namespace platform::testing {

// What OutputDebugStringW/A wrote in this process since the last ClearDebugOutput, as UTF-8.
std::string DebugOutput();
void ClearDebugOutput();

}  // namespace platform::testing
