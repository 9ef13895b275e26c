// Palette fills.
#include "Palettes.h"

#include <algorithm>

namespace {

// Descending levels make the cube start at white and end at black.
constexpr int kCubeLevels[] = {255, 204, 153, 102, 51, 0};

void Put(PaletteTable& t, int position, int r, int g, int b) {
  t.entries[position] = PaletteEntry{static_cast<uint16_t>(position), static_cast<uint16_t>(r), static_cast<uint16_t>(g),
                                     static_cast<uint16_t>(b)};
}

// Appends a colour the table does not hold yet; false when the table is full.
bool Append(PaletteTable& t, int r, int g, int b) {
  // A full table refuses the colour. A colour already held is skipped but still counts as success.
  if (t.count >= 256) return false;
  if (!HasColor(t, r, g, b)) {
    Put(t, t.count, r, g, b);
    ++t.count;
  }
  return true;
}

}  // namespace

bool HasColor(const PaletteTable& t, int red, int green, int blue) {
  // Searches only the first count entries, at most 256.
  for (int i = 0; i < std::min<int>(t.count, 256); ++i)
    if (t.entries[i].red == red && t.entries[i].green == green && t.entries[i].blue == blue) return true;
  return false;
}

void FillEmptyPalette(PaletteTable& t) {
  t.count = 0;
  for (int i = 0; i < 256; ++i) Put(t, i, 0, 0, 0);
}

void FillCubePalette(PaletteTable& t) {
  FillEmptyPalette(t);
  int k = 0;
  // Red varies slowest, so position = 36r + 6g + b over level indices: position 0 is (255, 255,
  // 255) and 215 is (0, 0, 0).
  for (int r : kCubeLevels)
    for (int g : kCubeLevels)
      for (int b : kCubeLevels) Put(t, k++, r, g, b);
  t.count = 216;
}

void FillDefaultPalette(PaletteTable& t) {
  FillCubePalette(t);
  int k = 216;
  // The half colours fill 216 to 222, light gray takes 223 and the four ramps take 224 to 255, so
  // the count ends at 256.
  const int half[7][3] = {{128, 128, 128}, {128, 128, 0}, {128, 0, 128}, {128, 0, 0}, {0, 128, 128}, {0, 128, 0}, {0, 0, 128}};
  for (const auto& c : half) Put(t, k++, c[0], c[1], c[2]);
  Put(t, k++, 192, 192, 192);
  const int ramp[] = {221, 187, 170, 136, 119, 85, 68, 34};
  for (int v : ramp) Put(t, k++, v, v, v);
  for (int v : ramp) Put(t, k++, v, 0, 0);
  for (int v : ramp) Put(t, k++, 0, v, 0);
  for (int v : ramp) Put(t, k++, 0, 0, v);
  t.count = static_cast<uint16_t>(k);
}

void FillGrayRamp(PaletteTable& t, int n) {
  n = std::clamp(n, 2, 256);
  FillEmptyPalette(t);
  // n = 2 gives step 256 and levels 0 and 255 (held by the min); n = 16 gives step 17 and levels 0
  // to 255.
  const int step = n == 256 ? 1 : 256 / (n - 1);
  for (int i = 0; i < n; ++i) {
    const int v = std::min(255, i * step);
    Put(t, i, v, v, v);
  }
  t.count = static_cast<uint16_t>(n);
}

void FillStandardPalette(PaletteTable& t) {
  if (t.count > 256) t.count = 256;
  if (!Append(t, 0, 0, 0) || !Append(t, 255, 255, 255) || !Append(t, 192, 192, 192)) return;
  const int half[7][3] = {{128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128}};
  for (const auto& c : half)
    if (!Append(t, c[0], c[1], c[2])) return;
  // Adds 14 grays, from 238 down to 17.
  for (int v = 238; v >= 17; v -= 17)
    if (!Append(t, v, v, v)) return;
  int taken = 0;
  for (int r : kCubeLevels)
    for (int g : kCubeLevels)
      for (int b : kCubeLevels) {
        // This break leaves only the inner loop; the outer loops run on and break again at once.
        if (taken >= 192) break;
        const bool gray = r == g && g == b;
        const bool twoZeros = (r == 0) + (g == 0) + (b == 0) == 2;
        // Grays and pure primaries (21 cube colours) are skipped, leaving 195, of which 192 are
        // taken.
        if (gray || twoZeros) continue;
        if (!Append(t, r, g, b)) return;
        ++taken;
      }
  // Pure red, green and blue ramps of 14 steps each follow.
  for (int c = 0; c < 3; ++c)
    for (int v = 238; v >= 17; v -= 17)
      if (!Append(t, c == 0 ? v : 0, c == 1 ? v : 0, c == 2 ? v : 0)) return;
}
