// libFuzzer target for the page bitmap read from the front end's stream while it arrives.
#include "BmpStreamFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return BmpStreamFuzzOne(data, size); }
