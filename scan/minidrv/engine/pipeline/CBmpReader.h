// Readers of a device-independent bitmap: headers, then whole lines top line first.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "DibRecords.h"
#include "platform/Com.h"

// The text of the runtime error raised for a bitmap that cannot be used.
extern const char kBadBmpText[];

// Largest width and height accepted; a line and a page must also stay below 2 GiB.
constexpr int64_t kMaxBmpDimension = 65536;

class CBmpReader {
 public:
  virtual void Close() {}
  virtual bool ReaderQuery() { return false; }
  virtual ~CBmpReader() = default;
  // Fills count lines, top line first, each packed to the bitmap's pixel bytes (no row padding).
  virtual bool ReadLines(uint8_t* memory, int32_t first, int32_t count) = 0;

  int64_t RowBytes() const { return (static_cast<int64_t>(infoHeader.biBitCount) * infoHeader.biWidth + 31) / 32 * 4; }
  int64_t PackedBytes() const { return (static_cast<int64_t>(infoHeader.biBitCount) * infoHeader.biWidth + 7) / 8; }
  int32_t LineCount() const { return infoHeader.biHeight < 0 ? -infoHeader.biHeight : infoHeader.biHeight; }
  bool BottomUp() const { return infoHeader.biHeight > 0; }
  uint32_t PaletteEntries() const;
  // Dots per inch of a pels-per-metre value; 72 for 0.
  static int32_t Resolution(int32_t pelsPerMetre);

  BITMAPFILEHEADER fileHeader{};
  BITMAPINFOHEADER infoHeader{};

 protected:
  // Positive, bounded width and height with a depth the engine reads; sizes in 64 bits.
  bool HeadersUsable() const;
};

// Reads the front end's image stream strictly in sequence (not owned).
class CBmpStreamReader : public CBmpReader {
 public:
  explicit CBmpStreamReader(IStream* stream);
  bool ReadLines(uint8_t* memory, int32_t first, int32_t count) override;

 private:
  IStream* m_pStream;
  int32_t m_nextLine = 0;
};

// Reads a 24-bit bitmap file by line number.
class CBmpFileReader : public CBmpReader {
 public:
  explicit CBmpFileReader(const char16_t* path);
  ~CBmpFileReader() override;
  void Close() override;
  bool ReadLines(uint8_t* memory, int32_t first, int32_t count) override;

 private:
  HANDLE m_hFile;
};
