// libFuzzer target for the spooler's stored records (job records and the pending printer change).
#include "JobRecordFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return JobRecordFuzzOne(data, size); }
