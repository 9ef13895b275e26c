// Readers of a device-independent bitmap: headers, then whole lines top line first.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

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
  // Fills up to count lines from line `first`, top line first, each packed to the bitmap's pixel
  // bytes (no row padding); count comes back as the lines filled. False when the lines cannot be
  // read at all.
  virtual bool ReadLines(uint8_t* memory, int32_t first, int32_t& count) = 0;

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

// Reads the front end's image stream strictly in sequence (not owned). The stream holds what the
// front end has written so far: a read hands over the whole lines that have arrived (none is an
// answer, not the end of the page) and keeps the bytes of a line that has begun to arrive for the
// next read. A bottom-up page is handed over once all of it has arrived.
class CBmpStreamReader : public CBmpReader {
 public:
  explicit CBmpStreamReader(IStream* stream);
  bool ReadLines(uint8_t* memory, int32_t first, int32_t& count) override;

 private:
  IStream* m_pStream;
  int32_t m_nextLine = 0;
  // Bytes read from the stream and not yet handed over: part of one line, or of a bottom-up page.
  std::vector<uint8_t> m_pending;
};

// Reads a 24-bit bitmap file by line number.
class CBmpFileReader : public CBmpReader {
 public:
  explicit CBmpFileReader(const char16_t* path);
  ~CBmpFileReader() override;
  void Close() override;
  bool ReadLines(uint8_t* memory, int32_t first, int32_t& count) override;

 private:
  HANDLE m_hFile;
};
