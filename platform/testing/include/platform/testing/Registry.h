// Test hooks for the registry.
#pragma once

#include "platform/Types.h"

namespace platform::testing {

// From the `fromWrite`-th value write (1 = the next) of this process on, RegSetValueExW and
// RegSetValueExA fail with `error` and write nothing, until the guard ends.
class FailRegistryValueWrites {
 public:
  FailRegistryValueWrites(unsigned fromWrite, DWORD error);
  ~FailRegistryValueWrites();
  FailRegistryValueWrites(const FailRegistryValueWrites&) = delete;
  FailRegistryValueWrites& operator=(const FailRegistryValueWrites&) = delete;
};

}  // namespace platform::testing
