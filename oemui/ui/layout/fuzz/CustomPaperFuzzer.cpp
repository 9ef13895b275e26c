// libFuzzer target: the custom paper size dialog's size texts under any limits and unit, and form
// names.
#include "CustomPaperFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CustomPaperFuzzOne(data, size);
  return 0;
}
