// libFuzzer target: the device status string as the feature model reads it.
#include "StatusStringFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StatusStringFuzzOne(data, size);
  return 0;
}
