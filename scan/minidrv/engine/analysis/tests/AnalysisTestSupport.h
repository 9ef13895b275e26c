// Histograms of synthetic pages for the analyser tests: levels and how many pixels hold them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "CAnalysisBase.h"

namespace analysistest {

// A run of pixels of one colour.
struct Patch {
  uint16_t red, green, blue;
  uint32_t count;
};

// Counts the patches into the analyser's three histograms as the feeding nodes do (bin v >> 4).
inline void Count(CAnalysisBase& analyser, const std::vector<Patch>& patches) {
  for (const Patch& p : patches)
    for (uint32_t i = 0; i < p.count; ++i) {
      analyser.Histogram(0)->AddValue(p.red >> 4);
      analyser.Histogram(1)->AddValue(p.green >> 4);
      analyser.Histogram(2)->AddValue(p.blue >> 4);
    }
}

inline Patch Gray(uint16_t v, uint32_t count) { return Patch{v, v, v, count}; }

}  // namespace analysistest
