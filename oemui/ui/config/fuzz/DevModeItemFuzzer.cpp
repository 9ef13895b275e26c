// libFuzzer target: stored item names and texts written into the private devmode and read back.
#include "DevModeItemFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DevModeItemFuzzOne(data, size);
  return 0;
}
