// Feeds a bitmap to the engine's source node in pieces, reading between them, and checks every
// line it hands over against the stored rows.
#include "BmpStreamFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CBmpSourceNode.h"
#include "DibRecords.h"
#include "FrontEndDouble.h"

namespace {

constexpr int64_t kMaxBandBytes = 1 << 22;  // lines of one read, so that a huge page stays cheap

// Owns the image source id, as the engine does.
class Host : public CAttributePort {
 public:
  Host(AttributeBus* bus, IStream* stream) : CAttributePort(bus), m_stream(stream) { RegisterAttribute(DV_ATTR_IMAGE_SOURCE); }
  int64_t GetAttribute(int32_t id) override { return id == DV_ATTR_IMAGE_SOURCE ? reinterpret_cast<int64_t>(m_stream) : 0; }

 private:
  IStream* m_stream;
};

}  // namespace

int BmpStreamFuzzOne(const uint8_t* data, size_t size) {
  if (size < 1 + 54) return 0;
  uint32_t pace = data[0] * 2654435761u + 1;
  auto next = [&pace](uint32_t range) {
    pace = pace * 1103515245u + 12345u;
    return (pace >> 16) % range;
  };
  const uint8_t* bmp = data + 1;
  const size_t bytes = size - 1;
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER info;
  std::memcpy(&fh, bmp, 14);
  std::memcpy(&info, bmp + 14, 40);

  // The front end's stream; the bitmap arrives in pieces, the headers and palette first.
  FakeImageStream stream;
  size_t arrivedBytes = 0;
  auto arrive = [&](size_t n) {
    n = std::min(n, bytes - arrivedBytes);
    stream.Append(std::vector<uint8_t>(bmp + arrivedBytes, bmp + arrivedBytes + n));
    arrivedBytes += n;
    return arrivedBytes < bytes;
  };
  arrive(fh.bfOffBits);
  AttributeBus bus;
  Host host(&bus, &stream);
  std::unique_ptr<CBmpSourceNode> source(CSourceNodeFactory(&bus).Create());
  if (!source) return 0;

  // What the source accepted: the rows as stored, packed lines handed over top line first.
  const int64_t r = (static_cast<int64_t>(info.biBitCount) * info.biWidth + 31) / 32 * 4;
  const int64_t p = (static_cast<int64_t>(info.biBitCount) * info.biWidth + 7) / 8;
  const int32_t lines = source->outputFormat.lines;
  const bool bottomUp = info.biHeight > 0;
  if (source->outputFormat.bytesPerLine != p || lines <= 0) std::abort();
  if (p * (bottomUp ? lines : 1) > kMaxBandBytes) return 0;
  const size_t pixels = fh.bfOffBits;

  CLineBand band(&source->outputFormat);
  int32_t delivered = 0;
  bool more = true;
  for (int round = 0; round < 100000; ++round) {
    more = arrive(1 + next(static_cast<uint32_t>(std::min<int64_t>(4 * r, 1 << 20))));
    int32_t want = bottomUp ? lines : static_cast<int32_t>(1 + next(8));
    want = static_cast<int32_t>(std::min<int64_t>(want, kMaxBandBytes / p));
    if (!band.Resize(want)) return 0;
    int32_t n = want;
    if (source->ReadLines(n, &band) != kStatusOk) std::abort();
    if (n < 0 || n > want || delivered + n > lines) std::abort();
    for (int32_t i = 0; i < n; ++i) {
      const int64_t stored = bottomUp ? lines - 1 - (delivered + i) : delivered + i;
      const size_t at = pixels + static_cast<size_t>(stored * r);
      if (at + static_cast<size_t>(p) > bytes) std::abort();  // a line handed over that never arrived
      if (std::memcmp(band.data + static_cast<size_t>(i) * p, bmp + at, static_cast<size_t>(p)) != 0) std::abort();
    }
    delivered += n;
    if (!more && n == 0) break;
  }
  // Every whole line that arrived has been handed over.
  const int64_t arrived = bytes > pixels ? static_cast<int64_t>(bytes - pixels) / r : 0;
  if (delivered != std::min<int64_t>(lines, arrived) && !(bottomUp && arrived < lines && delivered == 0)) std::abort();
  source->Close();
  return 0;
}
