// PCL soft-font metric files for font-installer fixtures: PFM files (the fields the installer reads)
// and PCM cartridge files bundling them.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <string>
#include <vector>

namespace qxtest {

struct PfmFields {
  std::string face = "Courier";
  std::string escape = "\x1B(s0p10h12v0s0b3T";  // the selection escape (driver information)
  uint8_t firstChar = 32;
  uint8_t lastChar = 126;
  uint8_t pitchAndFamily = 0;  // bit 0: a width table follows the header
  uint16_t weight = 400;
  uint16_t horizRes = 300;
  uint16_t vertRes = 300;
  int16_t ascent = 40;
  int16_t pixHeight = 50;
  uint16_t pixWidth = 0;
  int16_t internalLeading = 5;
  int16_t externalLeading = 2;
  int16_t avgWidth = 20;
  int16_t maxWidth = 30;
  uint8_t charSet = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t defaultChar = 0;  // relative to firstChar
  uint8_t breakChar = 0;    // relative to firstChar
  std::vector<uint16_t> widths;  // the width table (when asked): these, else 20 for every entry
  bool withEtm = true;
  // The extended text metrics (26 i16 in their order: etmSize, etmPointSize, …, etmKernPairs,
  // etmKernTracks).
  std::array<int16_t, 26> etm = {52, 0, 0, 0, 8, 8, 1000};
  // Kerning pairs (first, second, amount); a pair-kern table only when not empty.
  std::vector<std::tuple<uint8_t, uint8_t, int16_t>> kerning;
};

// A PFM of those fields: header, width table (when asked), extension, extended text metrics,
// driver information with the escape, face name, pair-kern table; dfSize its length.
std::vector<uint8_t> BuildPfm(const PfmFields& fields);
// A PCM: magic, total size, title and the PFMs one after the other.
std::vector<uint8_t> BuildPcm(const std::string& title, const std::vector<std::vector<uint8_t>>& pfms);

}  // namespace qxtest
