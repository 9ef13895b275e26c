// Fuzzing entry for the conversion of descriptor text, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts the data (up to its first NUL) as descriptor text and aborts when the answer breaks
// its contract: a refusal without ERROR_INVALID_PARAMETER, or a descriptor whose offsets, lists,
// entries or SIDs reach past its block. Returns 0.
int SddlFuzzOne(const uint8_t* data, size_t size);
