// Test hook for local, global and heap memory (platform/testing/MemoryFaults.h).
#include "platform/testing/MemoryFaults.h"

#include "platform/internal/MemoryFaults.h"

namespace platform::testing {

static_assert(FailMemoryAllocation::kAnySize == memory::kAnySize);

FailMemoryAllocation::FailMemoryAllocation(unsigned nth, size_t bytes) { memory::SetAllocationFault(nth, bytes); }

FailMemoryAllocation::~FailMemoryAllocation() { memory::SetAllocationFault(0, memory::kAnySize); }

bool FailMemoryAllocation::Refused() const { return memory::AllocationFaultTaken(); }

}  // namespace platform::testing
