// libFuzzer target for the INF reader.
#include "InfFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return InfFuzzOne(data, size); }
