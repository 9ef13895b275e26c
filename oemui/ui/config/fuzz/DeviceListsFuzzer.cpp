// libFuzzer target: device answers turned into input slots, media and output-bin lists and rolls.
#include "DeviceListsFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DeviceListsFuzzOne(data, size);
  return 0;
}
