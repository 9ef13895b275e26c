// libFuzzer target: the reply texts of the asynchronous UI channel.
#include "AsyncUIReplyFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return AsyncUIReplyFuzzOne(data, size); }
