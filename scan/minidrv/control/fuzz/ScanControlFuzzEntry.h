// Fuzzing entry for the session object: device records from the input, through the scanner peer
// over scanlib and the simulated scanner, into initDriver and the scan preparation.
#pragma once

#include <cstddef>
#include <cstdint>

// Input layout (little-endian, missing bytes read as 0): a flag byte naming the records the peer
// replaces or answers (1 scanner capabilities, 2 feeder, 4 feeder 3, 8 compression, 16 adapter
// with templates, 32 non-volatile memory, 64 sensor tables, 128 device profile), then the records
// in that order (SCANNER_CAPABILITIES, ADF2_CAPABILITIES, ADF3_CAPABILITIES,
// COMPRESSION_CAPABILITIES, XPA_CAPABILITIES, a template count and four XPA_TEMPLATEs,
// NVRAM_CAPABILITIES with values 1 and 8, three RESCCD_TABLEs), the profile size, bytes per line,
// the image-type record, the six scan-property bytes, resolution, width and height (u16 each), and
// the profile text. Runs initDriver, initImtyp, initGeom2, getGeomControl, createScannerTonemap,
// setJpegQFactor and a short scan; aborts when a contract breaks. Returns 0.
int ScanControlFuzzOne(const uint8_t* data, size_t size);
