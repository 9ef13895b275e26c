// What the scanner's interrupt pipe delivers: the packet size of the channel reply, the button a
// packet's first byte names in each button mode, and the panel text an LCD packet carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace interrupts {

// The packet size of the 12-byte channel reply: the low 16 bits of its first field; 0 when fewer
// than 4 bytes arrived.
uint16_t PacketSize(const uint8_t* reply, size_t received);

// The button a packet reports: `record` is the table position (-1 for none), `signal` says some
// button was pressed without naming it, `lcd` that the packet carries panel text instead.
struct ButtonHit {
  int record = -1;
  bool signal = false;
  bool lcd = false;
};
// Mode 1 the byte is the record's index, 2 any packet signals,
// 3 the first record whose mask bits are all set in the byte, 4 the first whose mask equals it.
// `masks` may hold fewer entries than `records`; a record without one has the mask 0.
ButtonHit Decode(uint32_t mode, uint8_t first, size_t records, const std::vector<uint32_t>& masks, bool lcdFlag,
                 uint32_t lcdMask);

// The text of an LCD packet: byte 1 is its length, the text follows; bounded by the bytes
// received and by the block size less the two header bytes. Empty when nothing is left.
std::string LcdText(const uint8_t* packet, size_t received, uint32_t blockSize);

}  // namespace interrupts
