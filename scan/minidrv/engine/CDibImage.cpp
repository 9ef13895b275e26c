// Device-independent bitmap description of the output: info header and palette from a format.
#include "CDibImage.h"

#include <algorithm>
#include <cstring>

#include "PaletteTable.h"

uint8_t* CDibImage::LineAddress(int32_t n) {
  uint8_t* bits = Bits();
  if (!bits) return nullptr;
  return bits + static_cast<int64_t>(DibHeight(this) - n - 1) * DibBytesPerLine(this);
}

int32_t DibWidth(CDibImage* image) { return image->InfoHeader()->biWidth; }
int32_t DibHeight(CDibImage* image) { return image->InfoHeader()->biHeight; }
int32_t DibBitCount(CDibImage* image) { return image->InfoHeader()->biBitCount; }

// For 16 and 48 bits a line is width times 2 or 6 bytes, unpadded. Otherwise the bits are rounded
// up to a multiple of 32: 24 bits and width 10 give (240 + 31) / 32 * 4 = 28 bytes.
int32_t DibBytesPerLine(CDibImage* image) {
  const BITMAPINFOHEADER* h = image->InfoHeader();
  if (h->biBitCount == 48 || h->biBitCount == 16) return h->biBitCount / 8 * h->biWidth;
  return (h->biBitCount * h->biWidth + 31) / 32 * 4;
}

uint32_t GetPaletteCount(const BITMAPINFOHEADER& header) {
  // A non-zero biClrUsed wins at any bit count.
  if (header.biClrUsed != 0) return header.biClrUsed;
  if (header.biBitCount <= 8) return 1u << header.biBitCount;
  return 0;
}

uint32_t PaletteEntriesForFormat(uint32_t code) {
  if (code == 13 || code == 22 || code == 23) return 256;
  if (code == 14 || code == 15) return 16;
  if (code >= 25 && code <= 27) return 2;
  return 0;
}

CImageHeader::CImageHeader() { std::memset(&m_header, 0, sizeof m_header); }

// The palette size comes from the format code, while biClrUsed comes from bitsPerPixel.
// CopyDibHeader writes biClrUsed entries and zero-fills any the palette lacks.
bool CImageHeader::SetFromFormat(const ImageFormat& format) {
  const uint32_t entries = PaletteEntriesForFormat(format.formatCode);
  m_palette.assign(entries, RGBQUAD{0, 0, 0, 0});
  BITMAPINFOHEADER& h = m_header;
  h.biSize = 40;
  h.biWidth = format.width;
  h.biHeight = format.lines;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(format.bitsPerPixel);
  h.biCompression = 0;
  h.biSizeImage = static_cast<uint32_t>(((h.biBitCount * h.biWidth + 31) / 32 * 4) * h.biHeight);
  // Dots per inch become pixels per metre, and both axes take the x resolution: 300 dpi gives 300
  // * 39.37 + 0.5 = 11811.5, truncated to 11811.
  h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<int32_t>(format.xResolution * 39.37 + 0.5);
  uint32_t used = 0;
  if (format.bitsPerPixel == 1) used = 2;
  else if (format.bitsPerPixel == 4) used = 16;
  else if (format.bitsPerPixel == 8) used = 256;
  h.biClrUsed = h.biClrImportant = used;

  // Two entries give black at 0, from the zero fill, and white at 1.
  if (entries == 2) {
    m_palette[1] = RGBQUAD{255, 255, 255, 0};
  } else if (entries == 16 || entries == 256) {
    if (const PaletteTable* table = format.palette) {
      // A format palette supplies at most entries colours. Its red-green-blue order is turned into
      // the blue-green-red of RGBQUAD, and entries beyond its count stay black.
      for (uint32_t i = 0; i < table->count && i < entries && i < 256; ++i) {
        const PaletteEntry& e = table->entries[i];
        m_palette[i] = RGBQUAD{static_cast<uint8_t>(e.blue), static_cast<uint8_t>(e.green), static_cast<uint8_t>(e.red), 0};
      }
    } else {
      // Without a format palette a gray ramp is built: 16 entries step by 17 (0, 17, ..., 255),
      // and 256 entries take their own index.
      for (uint32_t i = 0; i < entries; ++i) {
        uint8_t v = static_cast<uint8_t>(entries == 16 ? i * 17 : i);
        m_palette[i] = RGBQUAD{v, v, v, 0};
      }
    }
  }
  return true;
}

// Builds the 40-byte info header plus 4 bytes per announced entry. At 8 bits with biClrUsed 256
// the vector is 40 + 1024 = 1064 bytes.
std::vector<uint8_t> CImageHeader::CopyDibHeader() const {
  const uint32_t count = GetPaletteCount(m_header);
  std::vector<uint8_t> bytes(40 + 4 * static_cast<size_t>(count), 0);
  std::memcpy(bytes.data(), &m_header, 40);
  // The palette the header announces; entries the sink did not build stay zero.
  const size_t entries = std::min<size_t>(count, m_palette.size());
  if (entries) std::memcpy(bytes.data() + 40, m_palette.data(), 4 * entries);
  return bytes;
}
