// Fuzzing entry for the device status string as GetDeviceStatus reads it: the value as stored (cut
// to 512 bytes, its last byte the end of the text), the status pair found among the key:value pairs,
// its field decoded and every query answered; and a device's answer to a query as the device query
// decodes it before storing it: byte 0 the answer's type code, byte 1 bit 0 "the value stored now is
// a text" and bit 1 "the value is MEDIA-NAMES-AVAILABLE", the rest the answer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

void DeviceStatusFuzzOne(const uint8_t* data, size_t size);
