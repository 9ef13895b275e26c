// Fuzzing entry for the device status string as the feature model reads it: the status field is
// found among the key:value pairs and its digits decoded, within the value's size.
#pragma once

#include <cstddef>
#include <cstdint>

void StatusStringFuzzOne(const uint8_t* data, size_t size);
