// Fuzzing entry for the outside data the colour and imaging dialogs read themselves: the packed
// picture 192 of the UI text module, the range names of QXAdvancedColorSetting and the picture
// numbers in the photo-fix features' item names. Shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a kind byte, then for kind 0 seven adjustment bytes and a packed DIB (40-byte header, the
// colour table or the pixels) adjusted in place; for kind 1 a range name and for kind 2 an item name,
// each UTF-16 little-endian. Aborts when a reading leaves its bounds.
void AdvColorFuzzOne(const uint8_t* data, size_t size);
