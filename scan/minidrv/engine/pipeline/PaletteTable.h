// A palette as the indexed-colour nodes keep it: a count, then index, red, green, blue words.
#pragma once

#include <cstdint>

struct PaletteEntry {
  uint16_t index;
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

struct PaletteTable {
  uint16_t count;
  PaletteEntry entries[256];
};
