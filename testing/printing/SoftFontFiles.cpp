// PFM and PCM fixtures (SoftFontFiles.h).
#include "SoftFontFiles.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace qxtest {

namespace {

// Writes the low 16 bits of `v` little-endian and drops any higher bits. `b` must already reach at
// + 1.
void PokeFont16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Writes a 32-bit value as two little-endian halves, low half first.
void PokeFont32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PokeFont16(b, at, v & 0xFFFF);
  PokeFont16(b, at + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> BuildPfm(const PfmFields& f) {
  // The 117-byte fixed header starts zeroed, so every field not poked below reads as 0.
  std::vector<uint8_t> b(117, 0);
  PokeFont16(b, 0, 0x0100);
  PokeFont16(b, 66, 10);  // points
  PokeFont16(b, 70, f.vertRes);
  PokeFont16(b, 72, f.horizRes);
  PokeFont16(b, 74, static_cast<uint16_t>(f.ascent));
  PokeFont16(b, 76, static_cast<uint16_t>(f.internalLeading));
  PokeFont16(b, 78, static_cast<uint16_t>(f.externalLeading));
  b[81] = f.underline;
  b[82] = f.strikeOut;
  PokeFont16(b, 83, f.weight);
  b[85] = f.charSet;
  PokeFont16(b, 86, f.pixWidth);
  PokeFont16(b, 88, static_cast<uint16_t>(f.pixHeight));
  b[90] = f.pitchAndFamily;
  PokeFont16(b, 91, static_cast<uint16_t>(f.avgWidth));
  PokeFont16(b, 93, static_cast<uint16_t>(f.maxWidth));
  b[95] = f.firstChar;
  b[96] = f.lastChar;
  b[97] = f.defaultChar;
  b[98] = f.breakChar;
  if (f.pitchAndFamily & 1) {
    // The int counter lets lastChar 255 reach 256 without wrapping. The table has lastChar -
    // firstChar + 2 entries: 32..126 gives 96 entries, or 192 bytes. Entries past `widths` default
    // to 20.
    for (int c = f.firstChar; c <= f.lastChar + 1; ++c) {
      size_t i = static_cast<size_t>(c - f.firstChar);
      uint16_t w = i < f.widths.size() ? f.widths[i] : 20;
      b.push_back(static_cast<uint8_t>(w));
      b.push_back(static_cast<uint8_t>(w >> 8));
    }
  }
  size_t ext = b.size();
  b.resize(ext + 26, 0);
  // A 26-byte extension block whose first word is its size. Its dwords at +2, +14 and +22 receive
  // the offsets of the extended metrics, the kerning table and the driver information, and stay 0
  // when absent.
  PokeFont16(b, ext, 26);
  if (f.withEtm) {
    PokeFont32(b, ext + 2, static_cast<uint32_t>(b.size()));
    size_t etm = b.size();
    // The extended metrics take 52 bytes, or 26 int16 values. Entries of `etm` not given in its
    // initializer stay 0.
    b.resize(etm + 52, 0);
    for (size_t i = 0; i < f.etm.size(); ++i) PokeFont16(b, etm + 2 * i, static_cast<uint16_t>(f.etm[i]));
  }
  if (!f.kerning.empty()) {
    PokeFont32(b, ext + 14, static_cast<uint32_t>(b.size()));
    for (const auto& [first, second, amount] : f.kerning) {
      b.push_back(first);
      b.push_back(second);
      b.push_back(static_cast<uint8_t>(amount));
      b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(amount) >> 8));
    }
    // Each pair takes 4 bytes, with the amount little-endian, and 4 zero bytes end the table.
    b.insert(b.end(), 4, 0);
  }
  PokeFont32(b, ext + 22, static_cast<uint32_t>(b.size()));
  size_t driverInfo = b.size();
  b.resize(driverInfo + 12, 0);
  // A 12-byte driver-information block whose dword at +8 points to the escape string placed right
  // after it, terminated by a NUL.
  PokeFont32(b, driverInfo + 8, static_cast<uint32_t>(b.size()));
  b.insert(b.end(), f.escape.begin(), f.escape.end());
  b.push_back(0);
  PokeFont32(b, 105, static_cast<uint32_t>(b.size()));
  b.insert(b.end(), f.face.begin(), f.face.end());
  b.push_back(0);
  // The total length is written last, after every append, so it covers the whole file.
  PokeFont32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint8_t> BuildPcm(const std::string& title, const std::vector<std::vector<uint8_t>>& pfms) {
  // The title starts at 16 and ends with a NUL from the zero-filled buffer. Example: a 5-character
  // title puts the first PFM at 22, the offset stored at 12.
  size_t first = 16 + title.size() + 1;
  size_t total = first;
  for (const auto& p : pfms) total += p.size();
  std::vector<uint8_t> b(total, 0);
  PokeFont32(b, 0, 0x0CAC);
  PokeFont32(b, 4, static_cast<uint32_t>(total));
  PokeFont32(b, 8, 16);
  PokeFont32(b, 12, static_cast<uint32_t>(first));
  std::copy(title.begin(), title.end(), b.begin() + 16);
  size_t at = first;
  for (const auto& p : pfms) {
    std::copy(p.begin(), p.end(), b.begin() + static_cast<long>(at));
    at += p.size();
  }
  return b;
}

}  // namespace qxtest
