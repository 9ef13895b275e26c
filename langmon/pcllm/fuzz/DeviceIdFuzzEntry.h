// Fuzzing entry for the device-ID reading and status decoding: the libFuzzer target and the
// corpus test run the same function.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes `data` as the bytes a port monitor returned for the device-ID request. Returns 0.
int DeviceIdFuzzOne(const uint8_t* data, size_t size);
