// Fork handlers that areas register at their first use, registered ahead of time by an area whose
// lock is taken outside theirs: pthread_atfork runs the prepare handlers in the reverse order of
// registration, so an outer lock's handler must be registered after the inner ones.
#pragma once

namespace platform {

void RegisterRegistryForkHandlers();    // the registry's SQLite gate and store pointer
void RegisterLockFileForkHandlers();    // the files area's lock-file gate
void RegisterFolderIndexForkHandlers();  // the files area's folder name index

}  // namespace platform
