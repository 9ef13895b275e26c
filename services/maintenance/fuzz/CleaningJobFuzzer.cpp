// libFuzzer target for the QXCleaningFilesData texts.
#include "CleaningJobFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return CleaningJobFuzzOne(data, size); }
