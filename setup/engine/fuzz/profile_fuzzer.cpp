// libFuzzer target for the text-profile reader.
#include "SetupFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ProfileFuzzOne(data, size); }
