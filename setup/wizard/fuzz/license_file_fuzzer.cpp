// libFuzzer target for the licence page's agreement files: the rich-text check and the streaming
// into the rich-edit control.
#include "WizardFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return LicenseFileFuzzOne(data, size); }
