// A buffer of whole lines laid out by an ImageFormat.
#include "CLineBand.h"

#include <algorithm>
#include <cstring>
#include <new>

CLineBand::CLineBand(const ImageFormat* f) : format(f) {}

// A borrowed band takes its stride from the format when it is made (0 without a format). Release
// and Resize then leave the memory alone.
CLineBand::CLineBand(const ImageFormat* f, int32_t lines, uint8_t* memory)
    : format(f), data(memory), borrowed(true), capacity(lines), stride(f ? f->bytesPerLine : 0) {}

CLineBand::~CLineBand() { Release(); }

void CLineBand::Release() {
  if (borrowed) return;
  delete[] m_block;
  m_block = nullptr;
  m_blockBytes = 0;
  data = nullptr;
  capacity = 0;
  stride = 0;
}

bool CLineBand::Resize(int32_t lines, int32_t extraBytes) {
  const int32_t bytesPerLine = format->bytesPerLine;
  // An unchanged shape keeps the current contents; only a changed shape is refilled with 0xFF
  // below.
  if (lines == capacity && stride == bytesPerLine && data) return true;
  if (lines < 0 || borrowed) return false;
  data = nullptr;
  capacity = 0;
  stride = 0;
  // Zero lines leave data null but keep m_block for a later request.
  if (lines == 0) return true;
  // For example, 3 lines of 1000 bytes plus 16 extra bytes come to 3016 bytes.
  const int64_t bytes = static_cast<int64_t>(extraBytes) + static_cast<int64_t>(lines) * bytesPerLine;
  if (bytes <= 0 || bytes > INT32_MAX || bytesPerLine < 0) return false;
  // The old block is freed before the new allocation, so a failed allocation leaves the band with
  // no block and 0 lines.
  if (bytes > m_blockBytes) {
    delete[] m_block;
    m_blockBytes = 0;
    m_block = new (std::nothrow) uint8_t[bytes];
    if (!m_block) return false;
    m_blockBytes = bytes;
  }
  data = m_block;
  capacity = lines;
  stride = bytesPerLine;
  // Only capacity*stride bytes are filled; the extra bytes are not set.
  std::memset(data, 0xFF, static_cast<size_t>(capacity) * stride);
  return true;
}

uint8_t* CLineBand::ByteAt(int32_t x, int32_t y) const {
  x = std::clamp(x, 0, std::max(0, format->width - 1));
  y = std::clamp(y, 0, std::max(0, capacity - 1));
  int64_t offset = static_cast<int64_t>(y) * format->bytesPerLine;
  const uint32_t code = format->formatCode;
  // Integer division packs pixels: codes 14 and 15 put two pixels in each byte, and codes 24 to 27
  // put eight. For example, x=13 with code 24 lands in byte 1.
  if (code == 14 || code == 15) offset += x / 2;
  else if (code >= 24 && code <= 27) offset += x / 8;
  else offset += static_cast<int64_t>(x) * format->bytesPerPixel;
  return data + offset;
}

uint8_t* CLineBand::SampleAt(int32_t x, int32_t y) const {
  x = std::clamp(x, 0, std::max(0, format->width - 1));
  y = std::clamp(y, 0, std::max(0, capacity - 1));
  // The offset ignores sub-byte packing, so it suits only byte-aligned formats.
  return data + static_cast<int64_t>(y) * format->bytesPerLine + static_cast<int64_t>(x) * format->bytesPerPixel;
}
