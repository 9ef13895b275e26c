// The test tick clock of the base area, reached only through platform/testing.
#pragma once

#include "platform/Base.h"

namespace platform {

// While on, GetTickCount and GetTickCount64 answer a counter that starts at the host's tick count
// and moves only through AdvanceTestTicks; Sleep advances it by its argument instead of waiting.
// `onAdvance` (may be null) is called with every advance, so that other clocks can follow.
void SetTestTickClock(bool on, void (*onAdvance)(DWORD));
void AdvanceTestTicks(DWORD ms);

}  // namespace platform
