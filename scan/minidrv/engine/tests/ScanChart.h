// The chart the engine tests scan: a gray ramp, a hue band, colour patches, gray steps and fine
// lines on white paper, as 8-bit RGB rows and as the 24-bit bitmap the front end writes.
#pragma once

#include <cstdint>
#include <vector>

#include "TestBitmaps.h"

namespace scanchart {

constexpr int32_t kWidth = 192;
constexpr int32_t kHeight = 128;

struct Rgb {
  uint8_t r, g, b;
};

// A chart of 8-bit RGB rows (top first): gray ramp, hue band, colour patches, gray steps, lines.
inline std::vector<std::vector<Rgb>> Chart() {
  std::vector<std::vector<Rgb>> px(kHeight, std::vector<Rgb>(kWidth, Rgb{255, 255, 255}));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      Rgb& p = px[y][x];
      if (y < 24) {
        const auto v = static_cast<uint8_t>(x * 255 / (kWidth - 1));
        p = {v, v, v};
      } else if (y < 48) {
        const int32_t h = x * 6 * 256 / kWidth, seg = h / 256, f = h % 256;
        const auto up = static_cast<uint8_t>(f), down = static_cast<uint8_t>(255 - f);
        const Rgb wheel[6] = {{255, up, 0}, {down, 255, 0}, {0, 255, up}, {0, down, 255}, {up, 0, 255}, {255, 0, down}};
        p = wheel[seg];
      } else if (y < 80) {
        const Rgb patches[8] = {{200, 30, 30},  {30, 170, 40},  {30, 50, 190},  {40, 170, 180},
                                {180, 40, 170}, {230, 210, 40}, {190, 140, 110}, {120, 120, 120}};
        p = patches[x / 24];
      } else if (y < 104) {
        const auto v = static_cast<uint8_t>(20 + (x / 24) * 30);
        p = {v, v, v};
      } else if (x < 96) {
        const bool line = x < 32 ? x % 2 == 0 : x < 64 ? x % 3 == 0 : (x + y) % 6 == 0;
        if (line) p = {0, 0, 0};
      }
    }
  return px;
}

inline std::vector<uint8_t> ToBmp(const std::vector<std::vector<Rgb>>& px) {
  std::vector<std::vector<uint8_t>> rows;
  for (const auto& line : px) {
    std::vector<uint8_t> row;
    for (const Rgb& p : line) row.insert(row.end(), {p.b, p.g, p.r});
    rows.push_back(row);
  }
  return MakeBmp(static_cast<int32_t>(px[0].size()), 24, rows);
}

}  // namespace scanchart
