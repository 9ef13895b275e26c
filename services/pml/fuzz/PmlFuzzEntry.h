// Fuzzing entry for the PML set-request encoder, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes a service code, a count, four values and the room of the buffer from the data (missing
// bytes read as 0), encodes the code's frames and reads them back with the simulated printer's
// PCL reader. Aborts when the encoder writes outside its room, a frame does not decode, a decoded
// object or value differs from what was encoded, or a known code with enough room fails.
// Returns 0.
int PmlFuzzOne(const uint8_t* data, size_t size);
