// Process objects for the shell area: the handles of a child process the stand-in started.
#pragma once

#include <sys/types.h>

#include "platform/Types.h"

namespace platform {

// The process and main-thread handles of a started child.
struct ChildHandles {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
};

// Takes over the host child `pid`: a process object and a thread object for its main thread, both
// signalled when the child ends, with its exit code. A host thread waits for the child and reaps
// it, whether or not the handles are still open then, so no child is left a zombie.
ChildHandles AdoptChildProcess(pid_t pid);

}  // namespace platform
