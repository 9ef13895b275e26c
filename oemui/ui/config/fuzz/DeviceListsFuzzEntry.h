// Fuzzing entry for the device query's list appliers: any device answers (text, number or raw
// bytes under the names of the input, media, output-bin and roll values) put into the user's
// QXBIDIInfo store, then the input slots, media and output-bin lists and the rolls built from them
// on the large-format printer's Device Settings tree.
#pragma once

#include <cstddef>
#include <cstdint>

void DeviceListsFuzzOne(const uint8_t* data, size_t size);
