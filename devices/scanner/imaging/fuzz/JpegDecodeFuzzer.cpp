// libFuzzer target for the JPEG decoding transform.
#include "JpegDecodeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return JpegDecodeFuzzOne(data, size); }
