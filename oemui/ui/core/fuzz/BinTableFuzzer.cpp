// libFuzzer target: the readers of the bin and media tables and of the tray values.
#include "BinTableFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BinTableFuzzOne(data, size);
  return 0;
}
