// Fuzzing entry for the BMP and DIB readers, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads data as a BMP file and as a packed DIB (also as an icon image, half height), each from an
// exact-size copy so that the sanitizers see any over-read, and aborts when an accepted image
// breaks its contract (pixel count not width x height, sizes out of bounds). Returns 0.
int BmpFuzzOne(const uint8_t* data, size_t size);
