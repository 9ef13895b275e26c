// Fuzzing entry for the readers of the bin and media tables and of the values DeviceCapabilities
// answers from (tray-to-form table, input-slot map and display names, user-defined media).
#pragma once

#include <cstddef>
#include <cstdint>

void BinTableFuzzOne(const uint8_t* data, size_t size);
