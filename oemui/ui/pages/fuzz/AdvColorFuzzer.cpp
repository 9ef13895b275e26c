// libFuzzer target for picture 192, range names and picture-number names.
#include "AdvColorFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AdvColorFuzzOne(data, size);
  return 0;
}
