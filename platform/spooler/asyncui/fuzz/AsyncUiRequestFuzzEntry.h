// Fuzzing entry for the asynchronous UI host's reading of requests.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads `data` as a request (text, terminator, record) and builds the reply text of its record's
// first units; 0 always (faults show as sanitizer reports).
int AsyncUiRequestFuzzOne(const uint8_t* data, size_t size);
