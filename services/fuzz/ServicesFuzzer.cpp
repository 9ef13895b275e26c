// libFuzzer target: what devtools reads from the driver and the device.
#include "ServicesFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ServicesFuzzOne(data, size); }
