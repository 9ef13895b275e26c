// Test hooks for the debug output of the process.
#include "platform/testing/DebugOutput.h"

#include "platform/internal/DebugSink.h"

namespace platform::testing {

std::string DebugOutput() { return DebugSinkContents(); }

void ClearDebugOutput() { ClearDebugSink(); }

}  // namespace platform::testing
