// Test hook: operator new that fails on request, per thread.
#include "platform/testing/AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations still allowed on this thread; negative while no hook is armed.
thread_local long t_allowed = -1;
thread_local size_t t_refused = 0;

bool Refuse() {
  if (t_allowed < 0) return false;
  if (t_allowed == 0) {
    ++t_refused;
    return true;
  }
  --t_allowed;
  return false;
}

void* Allocate(size_t size) {
  if (Refuse()) throw std::bad_alloc();
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateNoThrow(size_t size) noexcept {
  if (Refuse()) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

namespace platform::testing {

FailAllocationsAfter::FailAllocationsAfter(size_t allowed) {
  t_refused = 0;
  t_allowed = long(allowed);
}

FailAllocationsAfter::~FailAllocationsAfter() { t_allowed = -1; }

size_t FailAllocationsAfter::Refused() const { return t_refused; }

}  // namespace platform::testing

// The replaceable allocation functions (the aligned forms stay with the run-time library, which
// pairs them with its own aligned deletes).
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
