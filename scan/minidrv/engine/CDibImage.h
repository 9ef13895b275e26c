// An abstract device-independent bitmap, and the header-only image that describes output lines.
#pragma once

#include <cstdint>
#include <vector>

#include "DibRecords.h"
#include "ImageFormat.h"

class CDibImage {
 public:
  virtual ~CDibImage() = default;
  // Line n counted from the top of a bottom-up bitmap.
  virtual uint8_t* LineAddress(int32_t n);
  virtual uint8_t* Bits() = 0;
  virtual BITMAPINFOHEADER* InfoHeader() = 0;
  virtual RGBQUAD* Palette() = 0;
};

int32_t DibWidth(CDibImage* image);
int32_t DibHeight(CDibImage* image);
int32_t DibBitCount(CDibImage* image);
// 16 and 48 bits per pixel: no alignment; otherwise lines padded to 4 bytes.
int32_t DibBytesPerLine(CDibImage* image);

// biClrUsed, else 2^biBitCount up to 8 bits per pixel, else 0.
uint32_t GetPaletteCount(const BITMAPINFOHEADER& header);
// The palette size for an output format code: 256 (13, 22, 23), 16 (14, 15), 2 (25-27), else 0.
uint32_t PaletteEntriesForFormat(uint32_t formatCode);

class CImageHeader : public CDibImage {
 public:
  CImageHeader();
  uint8_t* Bits() override { return nullptr; }
  BITMAPINFOHEADER* InfoHeader() override { return &m_header; }
  RGBQUAD* Palette() override { return m_palette.empty() ? nullptr : m_palette.data(); }

  // Fills the info header and the palette from the format (bottom-up height). Returns true.
  bool SetFromFormat(const ImageFormat& format);
  // The info header followed by GetPaletteCount palette entries.
  std::vector<uint8_t> CopyDibHeader() const;

 private:
  BITMAPINFOHEADER m_header;
  std::vector<RGBQUAD> m_palette;
};
