// Fuzzing entry for the scanner's interrupt pipe: the channel reply and a packet in each button
// mode, with and without an LCD mask.
#pragma once

#include <cstddef>
#include <cstdint>

// Input layout (missing bytes read as 0): button mode (byte % 6, so 0 and 5 are modes without
// meaning), an LCD flag byte (bit 0), the LCD mask, the record count (byte % 17) and one mask byte
// per record, the 12-byte channel reply, the interrupt block size (u16 little-endian), then the
// packet. Aborts when a contract breaks (a record outside the table, a packet size beyond 16 bits,
// LCD text beyond the bytes received or the block). Returns 0.
int InterruptFuzzOne(const uint8_t* data, size_t size);
