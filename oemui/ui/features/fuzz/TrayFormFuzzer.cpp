// libFuzzer target for the input-slot values and the tray-form table.
#include "TrayFormFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrayFormFuzzOne(data, size);
  return 0;
}
