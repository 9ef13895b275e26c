// Fuzzing entry of the published tray table as the Printing Shortcuts tab reads it for tray ids,
// shared by the libFuzzer target and the test that runs its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// The first four bytes are the stored record count (QXTrayCount), the next four the record index
// asked for, the rest the table's bytes (QXTRAYINFOREGDATA), copied into a block of exactly that
// size. Aborts when an id is found for an index the count does not cover or the records up to it
// do not lie within the bytes.
void TrayTableFuzzOne(const uint8_t* data, size_t size);
