// The process's debug sink: what OutputDebugString wrote, for the test hooks.
#pragma once

#include <string>

namespace platform {

// The texts written in this process since the last clear, as UTF-8, in order. The sink keeps the
// most recent 1 MiB.
std::string DebugSinkContents();
void ClearDebugSink();

}  // namespace platform
