// Test hook: make one local, global or heap allocation fail, to drive a caller's failure path.
#pragma once

#include <cstddef>

namespace platform::testing {

// While an object of this class lives, the `nth` call from now (1 = the next) of LocalAlloc,
// GlobalAlloc or HeapAlloc on the constructing thread returns null with ERROR_NOT_ENOUGH_MEMORY and
// allocates nothing; the calls before and after it are served. With `bytes`, only the calls that
// ask for exactly that many bytes count (a test names the block it means by its size). Calls of
// the stand-in's own count; calls with flags the function refuses, and reallocations, do not.
// Other threads are not affected. Nesting is not supported.
class FailMemoryAllocation {
 public:
  static constexpr size_t kAnySize = size_t(-1);
  explicit FailMemoryAllocation(unsigned nth, size_t bytes = kAnySize);
  ~FailMemoryAllocation();
  FailMemoryAllocation(const FailMemoryAllocation&) = delete;
  FailMemoryAllocation& operator=(const FailMemoryAllocation&) = delete;

  // Whether the `nth` call came and was refused.
  bool Refused() const;
};

}  // namespace platform::testing
