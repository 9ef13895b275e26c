// One fuzzing input for devmode validation and conversion (the libFuzzer target and the corpus test).
#pragma once

#include <cstddef>
#include <cstdint>

void DevmodeFuzzOne(const uint8_t* data, size_t size);
