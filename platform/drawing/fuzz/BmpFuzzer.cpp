// libFuzzer target for the BMP and DIB readers.
#include "BmpFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return BmpFuzzOne(data, size); }
