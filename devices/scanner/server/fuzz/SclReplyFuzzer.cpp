// libFuzzer target for the SCL reply reader.
#include "ScanFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return SclReplyFuzzOne(data, size); }
