// Fuzzing entry for the scan engine's settings and a small page through the front end's calls.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a flags byte (feeder, transparency, band height, analyses asked for, data type set on the
// bus), the item's 32-bit property values (little-endian, in a fixed order of ids), the
// scanner-profile records as the raw bytes of their item properties (each may be cut short or
// missing), then a page: width, height, depth selector and pixel bytes (repeated to fill the page).
// The engine, with its processing chains, takes the settings, then the page arrives band by band
// in the front end's order. Aborts when a page that ended well did not deliver exactly the rows it
// announced; returns 0.
int ScanEngineFuzzOne(const uint8_t* data, size_t size);
