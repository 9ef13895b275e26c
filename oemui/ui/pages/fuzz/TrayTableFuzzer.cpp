// libFuzzer target: the published tray table as the Printing Shortcuts tab reads tray ids.
#include "TrayTableFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrayTableFuzzOne(data, size);
  return 0;
}
