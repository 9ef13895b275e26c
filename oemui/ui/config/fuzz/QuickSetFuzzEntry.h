// Fuzzing entry for the stored quick sets: any value read as a stored quick set (the first byte
// chooses whether the default quick set of the helper XML is known), and a value that is accepted
// applied to the settings as a pick applies it (the settings record, the feature list, the
// media-type history) on the inkjet printer's document tree.
#pragma once

#include <cstddef>
#include <cstdint>

void QuickSetFuzzOne(const uint8_t* data, size_t size);
