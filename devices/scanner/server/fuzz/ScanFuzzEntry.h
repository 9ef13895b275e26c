// Fuzzing entries of the scanner device server: device replies to inquiries, and packetized scan data.
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds `data` as the device's replies to a run of numeric and string inquiries. Returns 0.
int SclReplyFuzzOne(const uint8_t* data, size_t size);
// Feeds `data` as a page of packetized scan data to the packet reader, then drains the rest.
int PacketFuzzOne(const uint8_t* data, size_t size);
