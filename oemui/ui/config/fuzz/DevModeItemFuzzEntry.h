// Fuzzing entry for the private-devmode items of the driver-data stores: any item name and text
// written into a private devmode (with the fields that steer the writer taken from the input too)
// and every item read back for the export.
#pragma once

#include <cstddef>
#include <cstdint>

void DevModeItemFuzzOne(const uint8_t* data, size_t size);
