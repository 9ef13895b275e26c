// Fuzzing entry for the input-slot values and the tray-form table, shared by the libFuzzer target
// and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a flag byte (bit 0 the PostScript printer, bit 1 an update pending), then the values
// InputSlot, QXMInputSlotHCIMap, TrayFormTable, InputSlotDisplayNames, TrayFormFirstAndLastTrays,
// TrayFormSizeQX's table and the per-user UserDefinedMedia, each a 16-bit little-endian length and
// that many bytes (cut at the input's end). They are stored as the device query and the core driver
// would, then the installed slots are probed and renamed, the table rebuilt, the tray items of the
// Device Settings tree renamed, the table copies saved and restored, and the device lists read.
// Aborts when a written value leaves its bound or cannot be walked back.
void TrayFormFuzzOne(const uint8_t* data, size_t size);
