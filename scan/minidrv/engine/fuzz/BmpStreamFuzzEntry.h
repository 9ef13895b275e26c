// Fuzzing entry for the scan engine's page bitmap read from the front end's stream.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: one byte that paces the stream (how many bytes arrive between reads and how many lines
// each read asks for), then the bitmap as the front end writes it. The page arrives piece by
// piece while the source reads it; every line handed over must be the stored row it stands for,
// in order, and never more lines than arrived or than the page holds. Aborts on a violation;
// returns 0.
int BmpStreamFuzzOne(const uint8_t* data, size_t size);
