// Small helpers of the engine's tests: a node that delivers given lines, and bitmap streams built
// byte by byte the way the front end writes them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "CTransformNode.h"
#include "DibRecords.h"

// Delivers the given bytes as lines of one format (bytesPerLine each), then nothing.
class FixedSource : public CTransformNode {
 public:
  FixedSource(uint32_t code, int32_t width, std::vector<uint8_t> bytes) : CTransformNode(nullptr), m_bytes(std::move(bytes)) {
    outputFormat.SetFormat(code);
    outputFormat.SetWidth(width);
    outputFormat.SetLines(static_cast<int32_t>(m_bytes.size() / outputFormat.bytesPerLine));
  }
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    const int32_t bpl = outputFormat.bytesPerLine;
    count = std::min(count, outputFormat.lines - m_next);
    if (count > 0) std::memcpy(band->data, m_bytes.data() + static_cast<size_t>(m_next) * bpl, static_cast<size_t>(count) * bpl);
    m_next += count;
    return kStatusOk;
  }

 private:
  std::vector<uint8_t> m_bytes;
  int32_t m_next = 0;
};

// A bitmap as the front end writes it: file header, info header, palette, rows (each padded to 4
// bytes). rows holds the packed pixel bytes of each line, top line first; topDown picks the order
// in which they are stored.
inline std::vector<uint8_t> MakeBmp(int32_t width, int32_t bitCount, const std::vector<std::vector<uint8_t>>& rows,
                                    bool topDown = true, uint32_t paletteEntries = 0, int32_t pelsPerMetre = 11811) {
  const int32_t lines = static_cast<int32_t>(rows.size());
  const size_t rowBytes = (static_cast<size_t>(bitCount) * width + 31) / 32 * 4;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER info{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = 54 + 4 * paletteEntries;
  fh.bfSize = static_cast<uint32_t>(fh.bfOffBits + rowBytes * lines);
  info.biSize = 40;
  info.biWidth = width;
  info.biHeight = topDown ? -lines : lines;
  info.biPlanes = 1;
  info.biBitCount = static_cast<uint16_t>(bitCount);
  info.biSizeImage = static_cast<uint32_t>(rowBytes * lines);
  info.biXPelsPerMeter = info.biYPelsPerMeter = pelsPerMetre;
  info.biClrUsed = paletteEntries;
  std::vector<uint8_t> bytes(fh.bfOffBits + rowBytes * lines, 0);
  std::memcpy(bytes.data(), &fh, 14);
  std::memcpy(bytes.data() + 14, &info, 40);
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    uint8_t v = static_cast<uint8_t>(paletteEntries == 2 ? i * 255 : i * 255 / (paletteEntries - 1));
    uint8_t entry[4] = {v, v, v, 0};
    std::memcpy(bytes.data() + 54 + 4 * i, entry, 4);
  }
  for (int32_t y = 0; y < lines; ++y) {
    const std::vector<uint8_t>& row = rows[topDown ? y : lines - 1 - y];
    std::memcpy(bytes.data() + fh.bfOffBits + y * rowBytes, row.data(), std::min(row.size(), rowBytes));
  }
  return bytes;
}
