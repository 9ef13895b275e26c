// libFuzzer target for the scan engine's settings and a small page through the front end's calls.
#include "ScanEngineFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ScanEngineFuzzOne(data, size); }
