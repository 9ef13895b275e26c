// Fault injection: points where the stand-in runs a test's action between checking a file and
// using it, as another process changing the machine's files at that moment would.
#pragma once

#include <functional>

namespace platform::testing {

// The next LoadLibrary(Ex) in this process that finds a module file not loaded yet: after the file
// was found and opened, and before it is read and mapped.
void BeforeNextModuleRead(std::function<void()> action);

// The next CreateProcessW in this process that found its program: after the program's file was
// checked, and before the program is started.
void BeforeNextProgramStart(std::function<void()> action);

}  // namespace platform::testing
