// A buffer of whole lines laid out by an ImageFormat that travels through a chain.
#pragma once

#include <cstdint>

#include "ImageFormat.h"

class CLineBand {
 public:
  // A band without memory that owns what Resize gives it.
  explicit CLineBand(const ImageFormat* format);
  // A band over lines of memory that belongs to someone else; it never frees or resizes it.
  CLineBand(const ImageFormat* format, int32_t lines, uint8_t* memory);
  ~CLineBand();
  CLineBand(const CLineBand&) = delete;
  CLineBand& operator=(const CLineBand&) = delete;

  // Holds `lines` lines at the format's current bytesPerLine (+ extra bytes); a band whose shape
  // changed reads 0xFF. The memory is kept for the band's life (a band of 0 lines has no data but
  // keeps its block), so the pages of one scan reuse it instead of faulting in new memory each
  // time; only a larger request allocates. False for a negative count, a borrowed band or failed
  // allocation.
  bool Resize(int32_t lines, int32_t extraBytes = 0);
  // Gives the memory back now (the band then holds 0 lines).
  void Release();
  // Address of the byte holding pixel x of line y (x and y clamped into the band).
  uint8_t* ByteAt(int32_t x, int32_t y) const;
  // Address of byte-aligned pixel x of line y (clamped).
  uint8_t* SampleAt(int32_t x, int32_t y) const;

  const ImageFormat* format;
  uint8_t* data = nullptr;
  bool borrowed = false;
  int32_t capacity = 0;
  int32_t stride = 0;

 private:
  uint8_t* m_block = nullptr;
  int64_t m_blockBytes = 0;
};
