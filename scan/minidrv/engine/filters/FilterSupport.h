// Helpers shared by the spatial filters: 16-bit sample access, clamping and the tables built once
// per pass (sharpen strength, gamma-domain transfer).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "CToneMap.h"
#include "ImageFormat.h"

namespace filters {

inline const uint16_t* Samples(const uint8_t* line) { return reinterpret_cast<const uint16_t*>(line); }
inline uint16_t* Samples(uint8_t* line) { return reinterpret_cast<uint16_t*>(line); }

inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

// 16-bit samples (layout 2) that are not bilevel: the only lines the kernels work on.
inline bool IsDeep(const ImageFormat& f) { return f.layout == 2 && f.formatCode != 24 && f.formatCode != 26; }

// Samples of one line: width × channels, never negative.
inline int32_t LineSamples(const ImageFormat& f) { return std::max(0, f.width) * std::max(1, f.channels); }

// Factor of a sharpen strength in percent: (|s| / 100)^1.5, negative strengths smooth at half the
// magnitude; a rescaled image multiplies it by the square root of its factor.
double SharpenFactor(int32_t strength, const ImageFormat& input);

// Table of 131072 corrections, entry 65536 + L for a Laplacian L in -65536 .. 65535, built through
// ramp (65536 entries, min(trunc(|f| × i), 16384)). Positive factors push away from the
// neighbours, negative ones towards them.
void BuildStrengthTable(double factor, CToneMap& ramp, int32_t* table);

constexpr int32_t kStrengthEntries = 131072;
constexpr int32_t kTransferEntries = 262143;
constexpr int32_t kTransferCentre = 131071;

// Transfer of a second difference D (entry 131071 + D) in the gamma domain: within threshold t
// (in 8-bit units) the pixel moves by slope m towards its neighbours; beyond it the move turns with
// slope h, limited to cap. The result is a ninth of the move (four directions over a 3 × 3 mean).
void FillTransferTable(int32_t* table, double m, double h, double t, double cap);

// A 65536-entry curve or null when it cannot be allocated.
std::unique_ptr<CToneMap> NewCurve();

// The pair of curves the gamma-domain filters work through: toGamma is gamma 2.2 with its slope
// limited to 4, toLinear its inverse. Built at open, dropped at close.
struct GammaCurves {
  std::unique_ptr<CToneMap> toLinear;
  std::unique_ptr<CToneMap> toGamma;
  // False when memory runs out (then neither is kept).
  bool Build();
  void Release() {
    toLinear.reset();
    toGamma.reset();
  }
};

// Copies the centre line unchanged (filters that leave a line alone).
void CopyLine(uint8_t* out, const uint8_t* centre, const ImageFormat& f);

}  // namespace filters
