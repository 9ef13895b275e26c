// Fault injection: points where the stand-in runs a test's action between checking a file and
// using it, as another process changing the machine's files at that moment would.
#pragma once

#include <functional>

namespace platform::testing {

// The next LoadLibrary of a module image in this process: after the module's file was found,
// opened and read, and before the host loader maps it.
void BeforeNextModuleMapping(std::function<void()> action);

// The next CreateProcessW in this process that found its program: after the program's file was
// checked, and before the program is started.
void BeforeNextProgramStart(std::function<void()> action);

}  // namespace platform::testing
