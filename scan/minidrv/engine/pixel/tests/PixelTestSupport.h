// A source of lines held in memory and a reader that pulls a chain through in bands.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "CLineBand.h"
#include "CTransformNode.h"

namespace pixeltest {

// code 9 (16-bit RGB) and 19 (16-bit gray) come with layout 2, the engine's working layout.
inline ImageFormat Format(uint32_t code, int32_t width, int32_t lines) {
  ImageFormat f;
  f.SetFormat(code);
  if (code == 9 || code == 19) f.SetLayout(2);
  f.SetWidth(width);
  f.SetLines(lines);
  return f;
}

// Delivers the bytes of its image, packed lines of outputFormat.bytesPerLine, in order.
class MemorySource : public CTransformNode {
 public:
  MemorySource(AttributeBus* bus, const ImageFormat& format, std::vector<uint8_t> bytes)
      : CTransformNode(bus), m_bytes(std::move(bytes)) {
    outputFormat = format;
    inputFormat = format;
  }
  PipelineStatus PreOpen() override {
    m_next = 0;
    return kStatusOk;
  }
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    if (count < 0 || !band) return kStatusBadArgument;
    const int32_t n = std::max(0, std::min(count, outputFormat.lines - m_next));
    const int64_t bpl = outputFormat.bytesPerLine;
    for (int32_t y = 0; y < n; ++y)
      std::memcpy(band->data + static_cast<int64_t>(y) * band->stride, m_bytes.data() + (m_next + y) * bpl,
                  static_cast<size_t>(bpl));
    m_next += n;
    count = n;
    return kStatusOk;
  }

 private:
  std::vector<uint8_t> m_bytes;
  int32_t m_next = 0;
};

// Opens the chain ending in last, reads every line in bands of `band` lines and closes it; the
// packed output lines.
inline std::vector<uint8_t> Pull(CTransformNode& last, int32_t bandLines, PipelineStatus* openStatus = nullptr) {
  PipelineStatus s = last.Open();
  if (openStatus) *openStatus = s;
  std::vector<uint8_t> out;
  if (s != kStatusOk) return out;
  const ImageFormat f = *last.GetOutputFormat();
  CLineBand band(&f);
  EXPECT_TRUE(band.Resize(bandLines) || f.bytesPerLine == 0);
  for (int32_t guard = 0; guard <= f.lines + 1; ++guard) {
    int32_t n = bandLines;
    const PipelineStatus read = last.ReadLines(n, &band);
    EXPECT_EQ(read, kStatusOk);
    if (read != kStatusOk || n <= 0) break;
    for (int32_t y = 0; y < n; ++y)
      out.insert(out.end(), band.data + static_cast<int64_t>(y) * band.stride,
                 band.data + static_cast<int64_t>(y) * band.stride + f.bytesPerLine);
  }
  EXPECT_EQ(last.Close(), kStatusOk);
  return out;
}

inline std::vector<uint8_t> Words(const std::vector<uint16_t>& w) {
  std::vector<uint8_t> b(w.size() * 2);
  std::memcpy(b.data(), w.data(), b.size());
  return b;
}

inline std::vector<uint16_t> ToWords(const std::vector<uint8_t>& b) {
  std::vector<uint16_t> w(b.size() / 2);
  std::memcpy(w.data(), b.data(), w.size() * 2);
  return w;
}

// A 16-bit RGB ramp image: pixel (x, y) = (x * 997 + y * 31, x * 401 + y * 1009, 65535 - x * 613 - y * 7) mod 65536.
inline std::vector<uint16_t> Ramp(int32_t width, int32_t lines, int32_t channels = 3) {
  std::vector<uint16_t> w(static_cast<size_t>(width) * lines * channels);
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        const uint32_t v = c == 0 ? x * 997u + y * 31u : c == 1 ? x * 401u + y * 1009u : 65535u - x * 613u - y * 7u;
        w[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint16_t>(v);
      }
  return w;
}

constexpr int32_t kBands[] = {1, 3, 40};

// The folder the pictures of the engine's tests go to: scan-engine/ in $QX_TEST_TMP (or ./tmp).
inline std::filesystem::path OutputFolder() {
  const char* tmp = std::getenv("QX_TEST_TMP");
  std::filesystem::path dir = tmp ? tmp : "tmp";
  dir /= "scan-engine";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace pixeltest
