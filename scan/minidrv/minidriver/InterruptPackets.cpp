// The scanner's interrupt packets.
#include "InterruptPackets.h"

#include <algorithm>
#include <cstring>

namespace interrupts {

// The first field is copied in the host's byte order; on a little-endian host the bytes 00 02 00
// 00 give 512.
uint16_t PacketSize(const uint8_t* reply, size_t received) {
  if (!reply || received < 4) return 0;
  uint32_t size = 0;
  std::memcpy(&size, reply, 4);
  return uint16_t(size & 0xFFFF);
}

ButtonHit Decode(uint32_t mode, uint8_t first, size_t records, const std::vector<uint32_t>& masks, bool lcdFlag,
                 uint32_t lcdMask) {
  ButtonHit hit;
  // A record past the end of masks gets mask 0. In mode 3 a mask of 0 matches every byte, so the
  // first such record wins. In mode 4 it matches only byte 0.
  auto maskOf = [&](size_t i) { return i < masks.size() ? masks[i] : 0u; };
  switch (mode) {
    case 1:
      // In mode 1 the LCD test needs an exact match; a byte at or beyond records names no record.
      if (lcdFlag && first == lcdMask) hit.lcd = true;
      else if (first < records) hit.record = first;
      break;
    case 2:
      hit.signal = true;
      break;
    case 3:
      // A mask wider than 8 bits can never be fully set in the byte, and an LCD mask of 0 with the
      // flag set makes every packet an LCD packet.
      if (lcdFlag && (first & lcdMask) == lcdMask) {
        hit.lcd = true;
        break;
      }
      for (size_t i = 0; i < records; ++i)
        if ((first & maskOf(i)) == maskOf(i)) {
          hit.record = int(i);
          break;
        }
      break;
    case 4:
      if (lcdFlag && first == lcdMask) {
        hit.lcd = true;
        break;
      }
      for (size_t i = 0; i < records; ++i)
        if (maskOf(i) == first) {
          hit.record = int(i);
          break;
        }
      break;
    default:
      break;
  }
  return hit;
}

std::string LcdText(const uint8_t* packet, size_t received, uint32_t blockSize) {
  if (!packet || received < 2 || blockSize < 3) return {};
  // The length is the least of the three; for example, length byte 10, block size 8 and 20 bytes
  // received give 6 bytes of text.
  const int64_t n = std::min<int64_t>({int64_t(packet[1]), int64_t(blockSize) - 2, int64_t(received) - 2});
  if (n <= 0) return {};
  return std::string(reinterpret_cast<const char*>(packet + 2), size_t(n));
}

}  // namespace interrupts
