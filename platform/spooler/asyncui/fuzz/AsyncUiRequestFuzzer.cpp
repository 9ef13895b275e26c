// libFuzzer target: the asynchronous UI host's reading of requests.
#include "AsyncUiRequestFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return AsyncUiRequestFuzzOne(data, size); }
