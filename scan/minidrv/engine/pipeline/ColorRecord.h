// The 24-byte record of the colour request that travels up a chain.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct ColorRecord {
  uint8_t opaque[10];     // not interpreted by the chain
  uint16_t first[3];      // red, green, blue at bytes 10, 12, 14
  uint16_t untouched;     // bytes 16 and 17
  uint16_t second[3];     // red, green, blue at bytes 18, 20, 22
};
#pragma pack(pop)
static_assert(sizeof(ColorRecord) == 24);
