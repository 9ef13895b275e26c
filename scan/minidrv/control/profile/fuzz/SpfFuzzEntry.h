// Fuzzing entry for the profile unpacker and tokeniser, shared by the libFuzzer target and the
// corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Unpacks data as a profile blob from a stream, then looks every section keyword up in the data
// taken as profile text (cut to what the text area holds), and aborts when a result breaks its
// contract (text not terminated inside the area, a look-up that reads past the text). Returns 0.
int SpfFuzzOne(const uint8_t* data, size_t size);
