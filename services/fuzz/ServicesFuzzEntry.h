// Fuzzing entry for what devtools reads from the driver and the device.
#pragma once

#include <cstddef>
#include <cstdint>

// The first byte chooses the reader, the rest is its input (UTF-16LE text, or the device value's
// type byte and bytes): 0 a service entry and its key fields, 1 help-file tokens, 2 an Internet
// service address through the language, country and model rewrites, 3 a web-server address, 4 a
// device value to store (decoded as text and as not text, under the log's and the media list's
// names). 0 always; faults show as sanitizer reports or an abort when a rule is broken (an output
// longer than its buffer, a rewrite that loses the text around it, a stored text without its
// terminator).
int ServicesFuzzOne(const uint8_t* data, size_t size);
