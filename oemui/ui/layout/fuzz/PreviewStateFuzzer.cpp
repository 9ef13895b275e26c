// libFuzzer target: a page picture state from the input, painted.
#include "LayoutFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PreviewStateFuzzOne(data, size);
  return 0;
}
