// Fuzzing entry for the scan engine's settings and a small page through the front end's calls.
#include "ScanEngineFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "DibRecords.h"
#include "CImageEngine.h"
#include "FrontEndDouble.h"
#include "WiaPropertyIds.h"

namespace {

// These are read as 4 bytes each, in this order, after the flag byte: 20 ids, 80 bytes. An id
// whose 4 bytes run past the input is left unset.
constexpr DWORD kLongIds[] = {WIA_IPS_XPOS,           WIA_IPS_YPOS,          WIA_IPS_XEXTENT,
                              WIA_IPS_YEXTENT,        WIA_IPA_DATATYPE,      WIA_IPS_PRIV_EXPOSURE_METHOD,
                              WIA_IPS_PRIV_HIGHLIGHT, WIA_IPS_PRIV_SHADOW,   WIA_IPS_PRIV_MIDTONE,
                              WIA_IPS_BRIGHTNESS,     WIA_IPS_CONTRAST,      WIA_IPS_PRIV_GAMMA,
                              WIA_IPS_PRIV_HUE_X,     WIA_IPS_PRIV_HUE_Y,    WIA_IPS_PRIV_SATURATION,
                              WIA_IPS_PRIV_SHARPEN,   WIA_IPS_PRIV_SMOOTHING, WIA_IPS_THRESHOLD,
                              WIA_IPS_PRIV_TMA_METHOD, WIA_IPA_TYMED};

// Next, each binary property takes up to its byte count, in table order, 1044 bytes in all. A
// short tail stores a truncated record, and an empty one stores nothing.
constexpr struct {
  DWORD id;
  size_t bytes;
} kRecords[] = {{WIA_IPS_PRIV_SPF_DEFAULTS, 40},   {WIA_IPS_PRIV_SPF_FB_MATRIX, 72},   {WIA_IPS_PRIV_SPF_SLIDE_MATRIX, 72},
                {WIA_IPS_PRIV_SPF_ADF_MATRIX, 72}, {WIA_IPS_PRIV_SPF_NEG6X3, 144},     {WIA_IPS_PRIV_SPF_POST, 72},
                {WIA_IPS_PRIV_SPF_FB_COEFFS, 88},  {WIA_IPS_PRIV_SPF_ADF_COEFFS, 88},  {WIA_IPS_PRIV_SPF_SLIDE_COEFFS, 88},
                {WIA_IPS_PRIV_SPF_NEG_COEFFS, 88}, {WIA_IPS_PRIV_SPF_GRAY, 56},        {WIA_IPS_PRIV_SPF_SHARP_SMOOTH, 36},
                {WIA_IPS_PRIV_SPF_SHARP_SMOOTH_2, 128}};

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : m_data(d), m_size(n) {}
  size_t Take(void* out, size_t n) {
    // m_pos never passes m_size, so this cannot wrap. After the input is used up, Take returns 0
    // and Byte returns 0.
    const size_t k = std::min(n, m_size - m_pos);
    if (k) std::memcpy(out, m_data + m_pos, k);
    m_pos += k;
    return k;
  }
  uint8_t Byte() {
    uint8_t b = 0;
    Take(&b, 1);
    return b;
  }
  const uint8_t* Rest(size_t* n) const {
    *n = m_size - m_pos;
    return m_data + m_pos;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// Builds a top-down bitmap with a gray palette at depths 1 and 8. The pixel area, row padding
// included, is filled by cycling the given bytes, and left zero when n is 0.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, int32_t depth, const uint8_t* pixels, size_t n) {
  const uint32_t palette = depth == 1 ? 2 : depth == 8 ? 256 : 0;
  // Rows are padded to 4 bytes. For example, width 5 at depth 24 is 120 bits, giving 4 words, or
  // 16 bytes.
  const size_t rowBytes = (static_cast<size_t>(depth) * width + 31) / 32 * 4;
  std::vector<uint8_t> bmp(54 + 4 * palette + rowBytes * height, 0);
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER info{};
  fh.bfType = 0x4D42;
  // 54 header bytes (14 + 40) plus 4 per palette entry: 62 at depth 1, and 1078 at depth 8.
  fh.bfOffBits = 54 + 4 * palette;
  fh.bfSize = static_cast<uint32_t>(bmp.size());
  info.biSize = 40;
  info.biWidth = width;
  // A negative height marks a top-down bitmap in the BMP format.
  info.biHeight = -height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<uint16_t>(depth);
  info.biSizeImage = static_cast<uint32_t>(rowBytes * height);
  // 11811 pixels per metre is about 300 dots per inch.
  info.biXPelsPerMeter = info.biYPelsPerMeter = 11811;
  info.biClrUsed = palette;
  std::memcpy(bmp.data(), &fh, 14);
  std::memcpy(bmp.data() + 14, &info, 40);
  for (uint32_t i = 0; i < palette; ++i) {
    // Depth 1 gets black and white. Depth 8 gets a 0..255 gray ramp.
    const uint8_t v = static_cast<uint8_t>(palette == 2 ? i * 255 : i);
    const uint8_t entry[4] = {v, v, v, 0};
    std::memcpy(bmp.data() + 54 + 4 * i, entry, 4);
  }
  for (size_t i = fh.bfOffBits, k = 0; i < bmp.size() && n; ++i, ++k) bmp[i] = pixels[k % n];
  return bmp;
}

}  // namespace

int ScanEngineFuzzOne(const uint8_t* data, size_t size) {
  Reader in(data, size);
  // Flag bits: bits 0 and 1 go to SetDocumentSource, bits 2 to 5 set the band, bit 6 asks for the
  // analyses, and bit 7 forces the data type.
  const uint8_t flags = in.Byte();
  FakeWiaItemProps item;
  for (DWORD id : kLongIds) {
    LONG v = 0;
    if (in.Take(&v, 4) == 4) item.longs[id] = v;
  }
  for (const auto& r : kRecords) {
    std::vector<uint8_t> bytes(r.bytes);
    bytes.resize(in.Take(bytes.data(), r.bytes));
    if (!bytes.empty()) item.binaries[r.id] = bytes;
  }
  // Width is 1 to 48, height 0 to 39, and the depth is one of five. An empty page is possible.
  const int32_t width = 1 + in.Byte() % 48;
  const int32_t height = in.Byte() % 40;
  static constexpr int32_t kDepths[] = {1, 8, 16, 24, 48};
  const int32_t depth = kDepths[in.Byte() % 5];
  size_t restBytes = 0;
  const uint8_t* rest = in.Rest(&restBytes);
  const std::vector<uint8_t> bmp = Bitmap(width, height, depth, rest, restBytes);

  CImageEngine engine;
  engine.Init();
  RecordingCallback callback;
  uint32_t cookie = 0;
  engine.AddCallback(&callback, &cookie);
  FakeImageStream stream;
  stream.engine = &engine;

  // The document source is set before the properties are read.
  engine.SetDocumentSource(flags & 1, (flags >> 1) & 1);
  engine.ReadWiaProperties(&item);
  CAttributePort bus(engine.Bus());
  if (flags & 0x40) {  // the analyses asked for on the analysis-control node
    bus.SetAttributeLong(DV_EVT_ANALYZE_EXPOSURE, 1);
    bus.SetAttributeLong(DV_EVT_ANALYZE_COLOR, 1);
  }
  // The type comes from the same bits 2 to 5 that choose the band below, so the two are not
  // independent.
  if (flags & 0x80) bus.SetAttributeLong(DV_ATTR_DATA_TYPE, (flags >> 2) % 5);  // also types 1 and 4
  FakeWiaItemProps written;
  engine.WriteWiaProperties(&written);

  // Must equal the bfOffBits written by Bitmap: 62 at depth 1, 1078 at depth 8, 54 otherwise.
  const size_t start = 54 + (depth == 1 ? 8 : depth == 8 ? 1024 : 0);
  const size_t rowBytes = (static_cast<size_t>(depth) * width + 31) / 32 * 4;
  const int32_t band = 1 + (flags >> 2) % 16;  // bits 2 to 5
  // The headers and palette arrive alone, before any rows.
  stream.Append({bmp.begin(), bmp.begin() + static_cast<long>(start)});
  // An empty page still gets an append after its headers.
  if (height == 0) stream.Append({});
  // Rows arrive one band at a time, with DataAvailable after each. For example, height 10 with
  // band 4 arrives as 4, 4, then 2 rows.
  for (int32_t y = 0; y < height; y += band) {
    const int32_t n = std::min(band, height - y);
    stream.Append({bmp.begin() + static_cast<long>(start + y * rowBytes),
                   bmp.begin() + static_cast<long>(start + (y + n) * rowBytes)});
    engine.DataAvailable();
  }
  // One more DataAvailable after the last rows, before EndOfData.
  engine.DataAvailable();
  const HRESULT end = engine.EndOfData();
  engine.EndScan();

  // A page that ended well delivered (or padded) exactly the rows its header announced.
  if (SUCCEEDED(end) && !callback.messages.empty()) {
    size_t delivered = 0;
    bool ended = false;
    for (const auto& m : callback.messages) {
      if (m.message == DV_IMAGECALLBACK_DIB_BUFFER) delivered += m.length;
      if (m.message == DV_IMAGECALLBACK_TERM) ended = true;
    }
    // The delivered bytes must divide evenly by the row count. This is checked only when a term
    // message was seen and the page has rows.
    if (ended && height > 0 && delivered % static_cast<size_t>(height) != 0) std::abort();
  }
  return 0;
}
