// Fuzzing entries of the page picture and the watermark pools, shared by the libFuzzer targets and
// the tests that run their seed corpora.
#pragma once

#include <cstddef>
#include <cstdint>

// The first byte chooses: even, the rest is one stored watermark value (read, and when it reads,
// written and read back unchanged); odd, the rest is values with a two-byte length (little endian)
// before each, stored as the printer-wide pool up to the first empty one and as the user's pool
// after it; the list is then loaded in both modes and written back. Aborts when a read leaves its
// value, a round trip changes it, or the list breaks its limits.
void WatermarkPoolFuzzOne(const uint8_t* data, size_t size);

// The bytes fill a PreviewState (the window handles are the test dialog's buttons, paper sizes
// within ten metres and the watermark size within 0..999), which is then painted as a tab paints.
void PreviewStateFuzzOne(const uint8_t* data, size_t size);
