// libFuzzer target for the destreak settings file.
#include "StreakFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return StreakFuzzOne(data, size); }
