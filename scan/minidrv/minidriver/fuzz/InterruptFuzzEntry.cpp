// Fuzzing entry for the interrupt packets.
#include "InterruptFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "InterruptPackets.h"

namespace {

// Reads past the end yield 0 without moving at, so at never passes size.
struct InterruptInput {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

}  // namespace

int InterruptFuzzOne(const uint8_t* data, size_t size) {
  InterruptInput in{data, size};
  // Six values, so 0 and 5 reach Decode's default case.
  const uint32_t mode = in.Byte() % 6;
  const bool lcdFlag = in.Byte() & 1;
  const uint32_t lcdMask = in.Byte();
  // Up to 16 records, each taking one mask byte.
  const size_t records = in.Byte() % 17;
  std::vector<uint32_t> masks;
  for (size_t i = 0; i < records; ++i) masks.push_back(in.Byte());
  uint8_t reply[12];
  // replyBytes counts the reply bytes the input actually held, 0 to 12; any missing ones are 0 in
  // reply.
  const size_t replyStart = in.at;
  for (uint8_t& b : reply) b = in.Byte();
  const size_t replyBytes = in.at - replyStart;
  // Little-endian: the first byte is the low half.
  const uint32_t blockSize = uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8;
  const size_t packetAt = std::min(in.at, size);
  const uint8_t* packet = data + packetAt;
  // The packet is whatever input remains; it may be empty.
  const size_t received = size - packetAt;
  // The packet in a buffer of exactly its size, so that a read beyond it shows.
  std::vector<uint8_t> copy(packet, packet + received);

  const uint16_t packetSize = interrupts::PacketSize(reply, replyBytes);
  // With fewer than 4 real reply bytes, PacketSize must report 0.
  if (replyBytes < 4 && packetSize != 0) std::abort();
  const interrupts::ButtonHit hit =
      interrupts::Decode(mode, received ? copy[0] : 0, records, masks, lcdFlag, lcdMask);
  if (hit.record < -1 || hit.record >= int(records)) std::abort();
  if (hit.lcd && !lcdFlag) std::abort();
  const std::string text = interrupts::LcdText(copy.data(), copy.size(), blockSize);
  if (!text.empty()) {
    // Text that is not empty means received is at least 3, so copy[1] exists. The text must fit
    // the bytes received and the block, each less the 2 header bytes, and no longer than the
    // length byte.
    if (text.size() + 2 > received || text.size() + 2 > blockSize || text.size() > copy[1]) std::abort();
    if (std::memcmp(text.data(), copy.data() + 2, text.size()) != 0) std::abort();
  }
  return 0;
}
