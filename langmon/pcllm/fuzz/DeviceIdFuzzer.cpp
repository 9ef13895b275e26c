// libFuzzer target for the device-ID reading and status decoding.
#include "DeviceIdFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return DeviceIdFuzzOne(data, size); }
