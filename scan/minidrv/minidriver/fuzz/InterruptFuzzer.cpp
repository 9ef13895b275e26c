// libFuzzer target for the scanner's interrupt packets.
#include "InterruptFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return InterruptFuzzOne(data, size); }
