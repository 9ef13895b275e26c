// Reset callbacks of the areas that cache per-machine state.
#pragma once

#include <cstdint>

namespace platform {

// Registers `onChange`, called with `context` (outside the machine's lock) each time the current
// machine changes (SetCurrentMachine). Registrations last for the life of the process.
void RegisterMachineListener(void (*onChange)(void* context), void* context);

// A number that moves after every change of the current machine's profile (SetProfile, loading
// it) and of the current machine itself: what was read of the profile under one number is still
// true while the number stays.
uint64_t ProfileGeneration();

}  // namespace platform
