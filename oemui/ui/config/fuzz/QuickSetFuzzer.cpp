// libFuzzer target: a stored quick set read and, when accepted, applied.
#include "QuickSetFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuickSetFuzzOne(data, size);
  return 0;
}
