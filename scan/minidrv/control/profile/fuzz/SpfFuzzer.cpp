// libFuzzer target for the profile unpacker and tokeniser.
#include "SpfFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return SpfFuzzOne(data, size); }
