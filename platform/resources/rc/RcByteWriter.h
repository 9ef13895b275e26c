// Little-endian byte buffer used to lay out resource data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxrc {

class RcByteWriter {
 public:
  void U8(uint32_t v) { m_bytes.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  // UTF-16 units, followed by a zero unit when `terminate` is set.
  void Wide(const std::u16string& text, bool terminate = true) {
    for (char16_t c : text) U16(c);
    if (terminate) U16(0);
  }
  void Bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  void Bytes(const std::vector<uint8_t>& data) { m_bytes.insert(m_bytes.end(), data.begin(), data.end()); }
  // Pads with zero bytes up to a multiple of `alignment`.
  void Align(size_t alignment) {
    while (m_bytes.size() % alignment != 0) m_bytes.push_back(0);
  }
  void PatchU16(size_t offset, uint32_t v) {
    m_bytes[offset] = static_cast<uint8_t>(v);
    m_bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  void PatchU32(size_t offset, uint32_t v) {
    PatchU16(offset, v);
    PatchU16(offset + 2, v >> 16);
  }
  size_t Size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& Data() const { return m_bytes; }
  std::vector<uint8_t> Take() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace qxrc
