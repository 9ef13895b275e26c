// Test hook: make allocations fail on the calling thread, to drive the boundary of an export.
#pragma once

#include <cstddef>

namespace platform::testing {

// While an object of this class lives, operator new on the constructing thread succeeds `allowed`
// more times and then throws std::bad_alloc (the nothrow forms return null) until the object is
// destroyed. Other threads are not affected. Nesting is not supported.
//
// The hook replaces the program's operator new and delete (over malloc and free, so the sanitizers
// still see every block); it takes effect in a test program that uses this class.
class FailAllocationsAfter {
 public:
  explicit FailAllocationsAfter(size_t allowed);
  ~FailAllocationsAfter();
  FailAllocationsAfter(const FailAllocationsAfter&) = delete;
  FailAllocationsAfter& operator=(const FailAllocationsAfter&) = delete;

  // How many allocations were refused so far.
  size_t Refused() const;
};

}  // namespace platform::testing
