// Description of the lines a node receives or produces: pixel format code, layout and geometry.
#pragma once

#include <cstdint>

struct PaletteTable;

struct ImageFormat {
  uint32_t formatCode = 12;
  uint32_t layout = 1;
  int32_t channels = 1;
  int32_t bitsPerSample = 8;
  int32_t bitsPerPixel = 8;
  int32_t width = 0;
  int32_t lines = 0;
  int32_t xResolution = 0;
  int32_t yResolution = 0;
  int32_t xScale = 0;
  int32_t yScale = 0;
  int32_t bytesPerPixel = 1;
  int32_t bytesPerLine = 0;
  int32_t bytesPerSample = 1;
  bool rescaled = false;
  bool polarity = true;
  double rescaleFactor = 1.0;
  int32_t region[4] = {0, 0, 0, 0};
  bool reserved = false;
  int32_t orientation = 0;
  const PaletteTable* palette = nullptr;

  void SetFormat(uint32_t code);
  void SetLayout(uint32_t newLayout);
  void SetWidth(int32_t pixels);
  void SetLines(int32_t count);
  // Normalize, then the geometry of the resulting code (nothing for code 10 and codes above 27).
  void Recompute();
  // Replaces the code by the member of its group that the layout selects (layouts 2 to 10).
  void Normalize();
  // Turns to the target orientation by whole quarter turns.
  void Rotate(int32_t degrees);
  // bytesPerLine minus the bytes that carry pixels.
  int16_t PaddingBytes() const;
};
