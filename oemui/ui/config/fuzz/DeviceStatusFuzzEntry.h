// Fuzzing entry for the device status string as GetDeviceStatus reads it: the value as stored (cut
// to 512 bytes, its last byte the end of the text), the status pair found among the key:value pairs,
// its field decoded and every query answered.
#pragma once

#include <cstddef>
#include <cstdint>

void DeviceStatusFuzzOne(const uint8_t* data, size_t size);
