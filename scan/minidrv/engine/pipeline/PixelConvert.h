// The two conversions of 24-bit lines that every colour page passes: widening to 16-bit samples in
// reversed order, and narrowing back to bytes. Vector code where the processor has it.
#pragma once

#include <cstdint>

// Bytes b0, b1, b2 of each pixel become the words b2 << 8, b1 << 8, b0 << 8.
void WidenReversed24To48(const uint8_t* in, uint16_t* out, int64_t pixels);
// Words s0, s1, s2 of each pixel become the bytes s2 >> 8, s1 >> 8, s0 >> 8.
void NarrowReversed48To24(const uint16_t* in, uint8_t* out, int64_t pixels);
