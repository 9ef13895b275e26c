// Fuzzing entry for the animation control's clip reader, shared by the libFuzzer target and the
// corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads data as a clip from an exact-size copy, so that the sanitizers see any over-read, and
// aborts when an accepted clip breaks the reader's contract (no frame or too many, a frame whose
// pixel count is not the clip's width x height, sides or rate out of bounds). Returns 0.
int AviFuzzOne(const uint8_t* data, size_t size);
