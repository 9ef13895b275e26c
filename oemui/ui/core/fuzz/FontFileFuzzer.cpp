// libFuzzer target: the font installer's reading of PFM, PCM and installed font files.
#include "FontFileFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FontFileFuzzOne(data, size); }
