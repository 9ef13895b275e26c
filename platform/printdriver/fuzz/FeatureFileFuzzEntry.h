// One fuzzing input for the feature file reader (shared by the libFuzzer target and the corpus test).
#pragma once

#include <cstddef>
#include <cstdint>

void FeatureFileFuzzOne(const uint8_t* data, size_t size);
