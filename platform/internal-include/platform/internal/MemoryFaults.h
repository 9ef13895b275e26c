// Local, global and heap allocations made to fail on request, for the memory area's test hook.
#pragma once

#include "platform/Types.h"

namespace platform::memory {

// On the calling thread, the `nth` call from now (1 = the next) of LocalAlloc, GlobalAlloc or
// HeapAlloc fails as when memory is exhausted; with `bytes` other than kAnySize only calls asking
// for that many bytes count. `nth` 0 ends the fault.
constexpr SIZE_T kAnySize = SIZE_T(-1);
void SetAllocationFault(unsigned nth, SIZE_T bytes);
// Counts an allocation of `bytes` on the calling thread; true when it is the one to fail.
bool TakeAllocationFault(SIZE_T bytes);
// Whether the call to fail came on the calling thread since the fault was set.
bool AllocationFaultTaken();

}  // namespace platform::memory
