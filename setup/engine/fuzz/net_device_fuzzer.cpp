// libFuzzer target for the readers of what network devices report through the helpers.
#include "SetupFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return NetDeviceFuzzOne(data, size); }
