// Fuzzing entry for the INF reader, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes and parses data as an INF file and aborts when the result breaks the reader's bounds
// (a section name, line or field longer than allowed, a field index answering past the line).
// Returns 0.
int InfFuzzOne(const uint8_t* data, size_t size);
