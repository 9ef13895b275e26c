// libFuzzer target: the feature file reader.
#include "FeatureFileFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeatureFileFuzzOne(data, size);
  return 0;
}
