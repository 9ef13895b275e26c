// libFuzzer target for the registry text file reader.
#include "SetupFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RegistryTextFuzzOne(data, size); }
