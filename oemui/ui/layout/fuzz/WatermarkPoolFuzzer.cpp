// libFuzzer target: stored watermark values and whole pools as the watermark list reads them.
#include "LayoutFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WatermarkPoolFuzzOne(data, size);
  return 0;
}
