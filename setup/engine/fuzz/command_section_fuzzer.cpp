// libFuzzer target for the command-section line grammar.
#include "SetupFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return CommandLineFuzzOne(data, size); }
