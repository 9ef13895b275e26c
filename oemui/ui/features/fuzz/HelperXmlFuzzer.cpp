// libFuzzer target for the helper XML rule engine.
#include "HelperXmlFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HelperXmlFuzzOne(data, size);
  return 0;
}
