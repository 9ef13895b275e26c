// libFuzzer target for the conversion of descriptor text.
#include "SddlFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return SddlFuzzOne(data, size); }
