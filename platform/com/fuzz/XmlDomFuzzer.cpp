// libFuzzer target for the XML DOM's parser.
#include "XmlDomFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return XmlDomFuzzOne(data, size); }
