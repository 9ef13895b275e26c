// libFuzzer target: devmode validation and conversion, public and private parts.
#include "DevmodeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DevmodeFuzzOne(data, size);
  return 0;
}
