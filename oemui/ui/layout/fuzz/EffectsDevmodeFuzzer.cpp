// libFuzzer target: an application's private devmode through the Effects tab's preview state.
#include "EffectsDevmodeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EffectsDevmodeFuzzOne(data, size);
  return 0;
}
