// libFuzzer target for the command-line rules.
#include "CommandLineFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return CommandLineFuzzOne(data, size); }
