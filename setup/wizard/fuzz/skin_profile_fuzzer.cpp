// libFuzzer target for the wizard's reader of configure profiles (skins and objects).
#include "WizardFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return SkinProfileFuzzOne(data, size); }
