// Ids of the calling process and thread as the platform reports them, and liveness checks of
// other processes and threads of the host.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace platform {

// A process of the host: its id and its start time (clock ticks after boot), which tells a living
// process from a later one that reuses the id.
struct ProcessIdentity {
  int32_t pid = 0;
  uint64_t startTime = 0;
};

// The calling process (refreshed in a forked child).
ProcessIdentity CurrentProcessIdentity();
// The host thread id of the calling thread; unique on the host while the thread lives.
DWORD CurrentThreadIdentity();

// In a forked child: forgets the parent's ids.
void ResetIdentityAfterFork();

// The identity of process `pid` of the host (a zombie included); false when it cannot be read.
bool ProcessIdentityOf(int32_t pid, ProcessIdentity& out);

// True while the process runs (a zombie counts as ended, as does a reused id).
bool ProcessAlive(const ProcessIdentity& process);
// True while thread `tid` of process `pid` runs.
bool ThreadAlive(int32_t pid, DWORD tid);

}  // namespace platform
