// Fuzzing entry for the JPEG decoding transform, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes data as a JPEG stream through the transform's slots, once whole and once in chunks of a
// size derived from the data, then through the pipeline's calls, and aborts when a call breaks its
// contract (output beyond the room given, input used beyond what was given, no end within the call
// budget, calls without progress) or when the runs disagree. Returns 0.
int JpegDecodeFuzzOne(const uint8_t* data, size_t size);
