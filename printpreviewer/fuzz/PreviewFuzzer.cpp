// libFuzzer target for the preview's request, page entries and page files.
#include "PreviewFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return PreviewFuzzOne(data, size); }
