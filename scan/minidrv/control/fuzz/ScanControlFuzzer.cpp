// libFuzzer target for the session object over device records.
#include "ScanControlFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ScanControlFuzzOne(data, size); }
