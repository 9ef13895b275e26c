// libFuzzer target: the configuration import's walk over a served tree.
#include "ConfigImportFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConfigImportFuzzOne(data, size);
  return 0;
}
