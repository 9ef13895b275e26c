// libFuzzer target: printer data and store values turned into the About tab's status list.
#include "AboutStatusFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AboutStatusFuzzOne(data, size);
  return 0;
}
