// libFuzzer target for the animation control's clip reader.
#include "AviFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return AviFuzzOne(data, size); }
