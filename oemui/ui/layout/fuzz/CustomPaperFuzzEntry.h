// Fuzzing entry of the custom paper size dialog's size texts and form names, shared by the
// libFuzzer target and the test that runs its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// The first byte chooses the unit (bit 0: millimetres), the next sixteen are the four limits
// (minimum and maximum width, minimum and maximum length, signed 32-bit little endian, any values),
// the rest is UTF-16 text: a size text, a zero, a form name. The size text goes through the width
// and length field checks and the form size of a save; the name through the oversize-twin rule and
// the borderless-mark lookup. Aborts when a corrected size leaves its limits, a checked text is not
// a number the dialog writes, a form size is not the truncated value, or a twin name is not the
// name without its ending suffix.
void CustomPaperFuzzOne(const uint8_t* data, size_t size);
