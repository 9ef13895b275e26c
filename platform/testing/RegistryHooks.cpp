// Test hooks for the registry (platform/testing/Registry.h).
#include "platform/testing/Registry.h"

#include "platform/internal/RegistryFaults.h"

namespace platform::testing {

// Raises a fromWrite of 0 to 1, so it is never confused with the 0 the destructor passes.
FailRegistryValueWrites::FailRegistryValueWrites(unsigned fromWrite, DWORD error) {
  registry::SetValueWriteFault(fromWrite < 1 ? 1 : fromWrite, error);
}

// A start of 0 with no error turns the write fault off.
FailRegistryValueWrites::~FailRegistryValueWrites() { registry::SetValueWriteFault(0, 0); }

}  // namespace platform::testing
