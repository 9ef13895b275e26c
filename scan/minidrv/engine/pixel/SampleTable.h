// A table of up to 256 RGB sample values that the colour requests map along a chain.
#pragma once

#include <cstdint>

struct SampleTable {
  int16_t count = 0;  // entries 0 .. count - 1 are in use (0 to 256)
  uint16_t red[256] = {};
  uint16_t green[256] = {};
  uint16_t blue[256] = {};
};
