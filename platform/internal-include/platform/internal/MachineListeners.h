// Reset callbacks of the areas that cache per-machine state.
#pragma once

namespace platform {

// Registers `onChange`, called with `context` (outside the machine's lock) each time the current
// machine changes (SetCurrentMachine). Registrations last for the life of the process.
void RegisterMachineListener(void (*onChange)(void* context), void* context);

}  // namespace platform
