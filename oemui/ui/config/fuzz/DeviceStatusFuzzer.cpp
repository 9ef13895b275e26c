// libFuzzer target: the device status string as GetDeviceStatus reads and decodes it.
#include "DeviceStatusFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DeviceStatusFuzzOne(data, size);
  return 0;
}
