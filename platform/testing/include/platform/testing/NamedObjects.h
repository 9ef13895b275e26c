// Fault injection for the machine's table of named kernel objects.
#pragma once

namespace platform::testing {

// Makes the next creation of a new named object in this process end the process with SIGKILL
// halfway through, after the table has taken a slot for the object and before the creation is
// complete, as a process killed at that moment would end.
void KillDuringNextNamedObjectCreation();

}  // namespace platform::testing
