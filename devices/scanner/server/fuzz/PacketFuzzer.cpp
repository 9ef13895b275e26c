// libFuzzer target for the reader of packetized scan data.
#include "ScanFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return PacketFuzzOne(data, size); }
