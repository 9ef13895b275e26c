// libFuzzer target for the PML set-request encoder.
#include "PmlFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return PmlFuzzOne(data, size); }
