// Fuzzing entry for the destreak settings file: one input is the whole file.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the input as the settings file; returns 0, aborts when a setting comes out of its range.
int StreakFuzzOne(const uint8_t* data, size_t size);
